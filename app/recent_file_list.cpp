/*
 * Keeps a fixed number of path slots, newest at index 0, with unused slots as empty strings behind
 * the filled ones. Paths enter through Add, which filters and reorders them, or through ReadList,
 * which takes the profile's entries as stored. WriteList and UpdateMenu both walk from slot 0 and
 * stop at the first empty one, so a gap would hide whatever follows it. A slot's index also fixes
 * its command id and its profile key, which counts from 1.
 */
#include "app/recent_file_list.h"

#include <QAction>
#include <QMenu>
#include <cstdio>
#include <span>

#include "platform/char_case.h"
#include "platform/codepage.h"
#include "platform/commands/commands.h"
#include "platform/commands/menus.h"
#include "platform/edition.h"
#include "platform/helpers.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace kes {

namespace {

// A stored path is at most this long, as the profile's entries are.
constexpr uint32_t kMaxRecentPath = 260;

constexpr std::string_view kSqlRecentExts[] = {"KSQ", "KP6", "KP3"};
constexpr std::string_view kXbaseRecentExts[] = {"KXB", "KP5", "KP1"};

bool isRecentPathSeparator(char c) { return c == '/' || c == '\\'; }

// Paths of other systems (a drive, a share) are taken as they stand.
bool isFullPath(std::string_view p) {
  return (!p.empty() && isRecentPathSeparator(p[0])) || (p.size() >= 2 && p[1] == ':');
}

// Qt menus take a single "&" as the mark of a shortcut letter, so "R&D" has to go in as "R&&D".
std::string doubledAmpersands(std::string_view s) {
  std::string out;
  for (char c : s) {
    out += c;
    if (c == '&') out += '&';
  }
  return out;
}

}  // namespace

bool isRecentFileCandidate(std::string_view path) {
  const std::string_view name = fileNamePart(path);
  const std::string_view ext = extensionPart(path);
  // A name that is only an extension (".KSQ") is no report.
  if (ext.empty() || name.size() <= ext.size() + 1) return false;
  for (std::string_view e : isXbase() ? std::span(kXbaseRecentExts) : std::span(kSqlRecentExts))
    if (equalNoCaseAscii(ext, e)) return true;
  return false;
}

// With a limit of 30, "C:\Reports\2024\Sales\march.ksq" (31 characters) keeps "C:\Reports" as its
// volume, loses "\2024" and becomes "C:\Reports\...\Sales\march.ksq", exactly 30.
std::string abbreviatePath(std::string_view path, size_t maxLength, bool atLeastName) {
  if (path.size() <= maxLength) return std::string(path);
  const std::string_view name = fileNamePart(path);
  if (name.size() > maxLength) {
    if (!atLeastName) return {};
    return maxLength > 3 ? std::string(name.substr(0, maxLength - 3)) + "..." : std::string(name.substr(0, maxLength));
  }
  const size_t nameStart = path.size() - name.size();
  // The volume: a drive, or a share's server and share names.
  size_t cur = 0;
  if (path.size() >= 2 && path[1] == ':') {
    cur = 2;
  } else if (path.size() >= 2 && isRecentPathSeparator(path[0]) && isRecentPathSeparator(path[1])) {
    cur = 2;
    for (int part = 0; part < 2 && cur < nameStart; ++part) {
      // The second pass starts one character further on, or it would find the separator after the
      // server name again. For "\\srv\share\x.ksq" cur goes from 2 to 5 and then to 11.
      const size_t next = path.find_first_of("/\\", cur + (part ? 1 : 0));
      cur = next == std::string_view::npos || next > nameStart ? nameStart : next;
    }
  }
  // With more folders than the root, the first one belongs to the volume.
  if (nameStart > cur + 1) {
    const size_t next = path.find_first_of("/\\", cur + 1);
    if (next != std::string_view::npos && next < nameStart) cur = next;
  }
  // The 5 counts a separator, the three dots and the separator before the name. Passing this test
  // means the loop below can reach a fit by dropping leading folders.
  if (cur + name.size() + 5 > maxLength) return atLeastName ? std::string(name) : std::string();
  std::string_view rest = path.substr(cur);
  while (cur + 4 + rest.size() > maxLength) {
    const size_t next = rest.find_first_of("/\\", 1);
    if (next == std::string_view::npos) break;
    rest = rest.substr(next);
  }
  const char sep = nameStart > 0 ? path[nameStart - 1] : '\\';
  return std::string(path.substr(0, cur)) + sep + "..." + std::string(rest);
}

// At least one slot is made whatever size says, because Add and UpdateMenu use slot 0 without
// checking.
KesRecentFileList::KesRecentFileList(uint32_t firstCommand, std::string section, std::string entryFormat, int size,
                                     int maxDisplayLength)
    : m_firstCommand(firstCommand),
      m_section(std::move(section)),
      m_entryFormat(std::move(entryFormat)),
      m_maxDisplayLength(maxDisplayLength),
      m_paths(size_t(size > 0 ? size : 1)) {}

void KesRecentFileList::Add(const std::string& path) {
  if (path.empty() || !isRecentFileCandidate(path)) return;
  std::string full = isFullPath(path) ? path : absolutePath(path);
  if (full.size() > kMaxRecentPath) return;
  // An unlisted path takes over the last slot, which drops the oldest entry. A match at slot 2
  // moves only slots 0 and 1 down and leaves the later ones alone.
  size_t at = m_paths.size() - 1;
  for (size_t i = 0; i + 1 < m_paths.size(); ++i)
    if (equalNoCaseAscii(m_paths[i], full)) {
      at = i;
      break;
    }
  for (size_t i = at; i > 0; --i) m_paths[i] = std::move(m_paths[i - 1]);
  m_paths[0] = std::move(full);
}

void KesRecentFileList::Remove(int index) {
  if (index < 0 || index >= size()) return;
  m_paths.erase(m_paths.begin() + index);
  // The empty slot added at the end keeps the list's length, and with it the command range
  // UpdateMenu searches.
  m_paths.emplace_back();
}

void KesRecentFileList::ReadList(std::string_view profileFile) {
  char key[64];
  for (size_t i = 0; i < m_paths.size(); ++i) {
    std::snprintf(key, sizeof key, m_entryFormat.c_str(), int(i + 1));
    m_paths[i] = profileString(profileFile, m_section, key, "", kMaxRecentPath + 1);
  }
}

bool KesRecentFileList::WriteList(std::string_view profileFile) const {
  const std::string file = profilePath(profileFile);
  // The section is written anew, so that no entry of a longer list stays.
  bool ok = writePrivateProfileString(m_section.c_str(), nullptr, nullptr, file);
  if (m_paths.empty() || m_paths[0].empty()) return ok;
  char key[64];
  for (size_t i = 0; i < m_paths.size() && !m_paths[i].empty(); ++i) {
    std::snprintf(key, sizeof key, m_entryFormat.c_str(), int(i + 1));
    // The write stands before "&& ok" so that the remaining entries are still written after one
    // has failed.
    ok = writePrivateProfileString(m_section.c_str(), key, m_paths[i].c_str(), file) && ok;
  }
  return ok;
}

// On false, out is left as it was. A display length of -1 turns shortening off.
bool KesRecentFileList::GetDisplayName(std::string& out, int index, std::string_view currentFolder,
                                       bool atLeastName) const {
  if (index < 0 || index >= size() || m_paths[size_t(index)].empty()) return false;
  const std::string& path = m_paths[size_t(index)];
  const std::string_view folder = folderPart(path);
  if (!currentFolder.empty() && equalNoCaseAscii(folder, currentFolder)) out = std::string(fileNamePart(path));
  else if (m_maxDisplayLength != -1) out = abbreviatePath(path, size_t(m_maxDisplayLength), atLeastName);
  else out = path;
  return true;
}

void KesRecentFileList::UpdateMenu(QMenu* menu, const CommandRouter& router, std::string_view currentFolder) const {
  if (!menu) return;
  const uint32_t last = m_firstCommand + uint32_t(m_paths.size()) - 1;
  QAction* before = nullptr;
  std::vector<QAction*> old;
  for (QAction* a : menu->actions()) {
    const uint32_t id = actionCommand(a);
    // The first foreign action after the list's own marks where new entries go; if there is none,
    // before stays null and insertAction appends.
    if (id >= m_firstCommand && id <= last) old.push_back(a);
    else if (!old.empty() && !before) before = a;
  }
  // The existing entries are the only marker of the list's place, which is why an empty list still
  // leaves one disabled entry for the next update to find.
  if (old.empty()) return;
  auto addEntry = [&](uint32_t id, const std::string& text, bool enabled) {
    auto* a = new QAction(toQString(text), menu);
    a->setData(QVariant::fromValue<uint>(id));
    a->setProperty("kesMenuText", toQString(text));
    a->setEnabled(enabled);
    // The connection holds only the router's address, so the router must outlive the menu's
    // entries.
    const CommandRouter* r = &router;
    QObject::connect(a, &QAction::triggered, a, [r, id] { r->send(id); });
    menu->insertAction(before, a);
  };
  for (QAction* a : old) {
    menu->removeAction(a);
    // Deletion waits for the event loop, since the update may run from within the triggered signal
    // of one of these actions.
    a->deleteLater();
  }
  if (m_paths[0].empty()) {
    const CommandInfo* c = findCommand(m_firstCommand);
    addEntry(m_firstCommand, c ? std::string(c->menuText) : std::string(), false);
    return;
  }
  std::string name;
  char number[16];
  for (int i = 0; i < size() && GetDisplayName(name, i, currentFolder, true); ++i) {
    // The tenth entry gets "&0", so the shortcut stays a single digit.
    std::snprintf(number, sizeof number, "&%d ", (i + 1) % 10);
    addEntry(m_firstCommand + uint32_t(i), number + doubledAmpersands(name), true);
  }
}

}  // namespace kes
