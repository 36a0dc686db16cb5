#include "platform/profile.h"

#include <pwd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/char_case.h"
#include "platform/edition.h"
#include "platform/file.h"
#include "platform/library_manager.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace kes {

namespace {

std::string_view trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

// One line of the file, with what the reader made of it.
struct Line {
  enum Kind { Other, Section, Entry } kind = Other;
  std::string raw;      // the line as stored, without its line end
  std::string name;     // section or key name
  std::string value;    // value of an entry, trimmed
};

struct IniDocument {
  std::vector<Line> lines;
  std::string eol = "\n";

  void parse(std::string_view text) {
    if (text.find("\r\n") != std::string_view::npos) eol = "\r\n";
    size_t pos = 0;
    while (pos < text.size()) {
      size_t nl = text.find('\n', pos);
      std::string_view raw = text.substr(pos, nl == std::string_view::npos ? text.size() - pos : nl - pos);
      pos = nl == std::string_view::npos ? text.size() : nl + 1;
      if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
      lines.push_back(classify(raw));
    }
  }

  static Line classify(std::string_view raw) {
    Line l;
    l.raw = std::string(raw);
    std::string_view t = trim(raw);
    if (t.empty() || t[0] == ';') return l;
    if (t[0] == '[') {
      size_t close = t.find(']');
      if (close == std::string_view::npos) return l;
      l.kind = Line::Section;
      l.name = std::string(trim(t.substr(1, close - 1)));
      return l;
    }
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return l;
    l.kind = Line::Entry;
    l.name = std::string(trim(t.substr(0, eq)));
    l.value = std::string(trim(t.substr(eq + 1)));
    if (l.name.empty()) l.kind = Line::Other;
    return l;
  }

  std::string serialize() const {
    std::string out;
    for (const Line& l : lines) {
      out += l.raw;
      out += eol;
    }
    return out;
  }

  // Index of the first section header of that name, or -1.
  long findSection(std::string_view section) const {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].kind == Line::Section && equalNoCaseAscii(lines[i].name, section)) return long(i);
    return -1;
  }
  // End of the section that starts at s (index of the next header or size).
  size_t sectionEnd(long s) const {
    size_t i = size_t(s) + 1;
    while (i < lines.size() && lines[i].kind != Line::Section) ++i;
    return i;
  }
  long findKey(long s, std::string_view key) const {
    if (s < 0) return -1;
    size_t end = sectionEnd(s);
    for (size_t i = size_t(s) + 1; i < end; ++i)
      if (lines[i].kind == Line::Entry && equalNoCaseAscii(lines[i].name, key)) return long(i);
    return -1;
  }
};

// Parsed files kept between reads. A program reads its settings a key at
// a time (a driver profile is some hundred reads), so each file is parsed
// once and kept while its device, inode, size and times are unchanged; it
// is kept only when its change time is settled (see settledBefore), so a
// later write, ours or another program's, always shows in those times.
struct ParsedFile {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{}, changed{};
  std::shared_ptr<const IniDocument> doc;

  bool matches(const struct stat& st) const {
    return device == st.st_dev && inode == st.st_ino && size == st.st_size &&
           sameTime(modified, st.st_mtim) && sameTime(changed, st.st_ctim);
  }
};

std::mutex parsedFilesLock;
std::vector<ParsedFile> parsedFiles;  // most recent first
constexpr size_t kParsedFilesKept = 8;

// The parsed file at path, or null when it cannot be read.
std::shared_ptr<const IniDocument> loadShared(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return nullptr;
  {
    std::lock_guard<std::mutex> hold(parsedFilesLock);
    for (auto it = parsedFiles.begin(); it != parsedFiles.end(); ++it) {
      if (it->path != path) continue;
      if (it->matches(st)) return it->doc;
      parsedFiles.erase(it);
      break;
    }
  }
  timespec start{};
  clock_gettime(CLOCK_REALTIME_COARSE, &start);  // the clock file times are taken from
  // A settings file that is no regular file is taken as missing, never
  // waited on (the start refuses one of the program's own).
  FILE* f = openRegularStream(path);
  if (!f) return nullptr;
  std::string text;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  const bool ok = !std::ferror(f);
  const bool settled = ok && fstat(fileno(f), &st) == 0 && settledBefore(st.st_ctim, start);
  std::fclose(f);
  if (!ok) return nullptr;
  // A file the settings come from takes no output of a run.
  noteSettingsFileRead(path);
  auto doc = std::make_shared<IniDocument>();
  doc->parse(text);
  if (settled) {
    ParsedFile kept{path, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, doc};
    std::lock_guard<std::mutex> hold(parsedFilesLock);
    parsedFiles.insert(parsedFiles.begin(), std::move(kept));
    if (parsedFiles.size() > kParsedFilesKept) parsedFiles.pop_back();
  }
  return doc;
}

// The settings of a run (see SettingsRun): the paths bare names were
// found at, and what was read of each file of the settings folder and of
// the program's folder (null for one that could not be read). A write
// forgets both.
struct RunSettings {
  int depth = 0;
  std::string folder, programFolder;
  std::map<std::string, std::string, std::less<>> paths;
  std::map<std::string, std::shared_ptr<const IniDocument>, std::less<>> docs;
};

std::mutex runLock;
RunSettings& runSettings() {
  static RunSettings run;
  return run;
}

std::string resolvedPath(const std::string& folder, std::string_view file) {
  std::string found = findFileNoCase(folder, file);
  return found.empty() ? folder + std::string(file) : found;
}

// Whether path names a file directly in folder.
bool inFolder(std::string_view path, std::string_view folder) {
  return !folder.empty() && path.size() > folder.size() && path.substr(0, folder.size()) == folder &&
         path.find('/', folder.size()) == std::string_view::npos;
}

// What make gives for key, kept in one of the run's maps while a
// SettingsRun is alive; asked each time without one.
template <class Value, class Make>
Value keptForRun(std::map<std::string, Value, std::less<>> RunSettings::*kept, std::string_view key,
                 const Make& make) {
  {
    std::lock_guard<std::mutex> hold(runLock);
    RunSettings& run = runSettings();
    if (run.depth == 0) return make();
    if (auto it = (run.*kept).find(key); it != (run.*kept).end()) return it->second;
  }
  Value made = make();
  std::lock_guard<std::mutex> hold(runLock);
  if (runSettings().depth > 0) (runSettings().*kept).emplace(std::string(key), made);
  return made;
}

// Whether path names a file of the folders a run keeps what it read of.
bool keptByRun(std::string_view path) {
  std::lock_guard<std::mutex> hold(runLock);
  const RunSettings& run = runSettings();
  return run.depth > 0 && (inFolder(path, run.folder) || inFolder(path, run.programFolder));
}

std::shared_ptr<const IniDocument> load(std::string_view file) {
  const std::string path = profilePath(file);
  if (!keptByRun(path)) return loadShared(path);
  return keptForRun(&RunSettings::docs, path, [&] { return loadShared(path); });
}

// Writes the file; whatever comes of it, the run's next reads look at
// the files again.
bool store(const std::string& path, const IniDocument& doc) {
  const bool written = writeWholeFile(path, doc.serialize());
  std::lock_guard<std::mutex> hold(runLock);
  runSettings().paths.clear();
  runSettings().docs.clear();
  return written;
}

// An empty document for a file that cannot be read.
const IniDocument& orEmpty(const std::shared_ptr<const IniDocument>& doc) {
  static const IniDocument empty;
  return doc ? *doc : empty;
}

std::string unquote(const std::string& v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

// Copies a NUL-separated list into the caller's buffer the way the
// profile functions do.
uint32_t copyList(const std::vector<std::string>& items, char* buffer, uint32_t size) {
  if (!buffer || size == 0) return 0;
  if (size == 1) {
    buffer[0] = 0;
    return 0;
  }
  uint32_t pos = 0;
  for (const std::string& it : items) {
    if (pos + it.size() + 2 > size) {
      // Cut: as much of this name as fits, then the double NUL.
      uint32_t room = size - 2 - pos;
      if (room) std::memcpy(buffer + pos, it.data(), room);
      pos += room;
      buffer[pos] = 0;
      buffer[pos + 1] = 0;
      return size - 2;
    }
    if (!it.empty()) std::memcpy(buffer + pos, it.data(), it.size());
    pos += uint32_t(it.size());
    buffer[pos++] = 0;
  }
  buffer[pos] = 0;
  return pos == 0 ? 0 : pos;
}

// A default value as a missing key answers it: without trailing blanks.
std::string_view answeredDefault(std::string_view def) {
  while (!def.empty() && def.back() == ' ') def.remove_suffix(1);
  return def;
}

uint32_t copyValue(std::string_view v, char* buffer, uint32_t size) {
  if (!buffer || size == 0) return 0;
  uint32_t n = uint32_t(v.size());
  if (n > size - 1) n = size - 1;
  if (n) std::memcpy(buffer, v.data(), n);
  buffer[n] = 0;
  return n;
}

}  // namespace

std::string settingsFileProblem(std::string_view file) {
  const std::string path = profilePath(file);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {};
  const std::string why = fileReadProblem(path);
  return why.empty() ? std::string() : "the settings file " + path + " cannot be read: " + why;
}

std::string profilePath(std::string_view file) {
  if (file.find('/') != std::string_view::npos) return std::string(file);
  // A run looks a bare name up in the settings folder it started with.
  std::string folder;
  {
    std::lock_guard<std::mutex> hold(runLock);
    if (runSettings().depth > 0) folder = runSettings().folder;
  }
  if (folder.empty()) return resolvedPath(settingsFolder(), file);
  return keptForRun(&RunSettings::paths, file, [&] { return resolvedPath(folder, file); });
}

std::string settingsRunLookup(std::string_view key, const std::function<std::string()>& find) {
  // Kept beside the bare names' paths, under keys no file name takes.
  return keptForRun(&RunSettings::paths, "\n" + std::string(key), find);
}

SettingsRun::SettingsRun() {
  std::string folder = settingsFolder(), program = programFolder();
  std::lock_guard<std::mutex> hold(runLock);
  RunSettings& run = runSettings();
  if (run.depth++ > 0) return;
  run.folder = std::move(folder);
  run.programFolder = std::move(program);
}

SettingsRun::~SettingsRun() {
  std::lock_guard<std::mutex> hold(runLock);
  RunSettings& run = runSettings();
  if (--run.depth > 0) return;
  run.paths.clear();
  run.docs.clear();
}

int profileIntFromText(std::string_view t) {
  size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
  bool neg = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
  long long v = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
    v = v * 10 + (t[i++] - '0');
    if (v > 0xFFFFFFFFLL) v = 0xFFFFFFFFLL;  // wraps like the 32-bit original
  }
  return int(uint32_t(neg ? -v : v));
}

uint32_t getPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                 char* buffer, uint32_t size, std::string_view file) {
  const auto shared = load(file);
  const bool loaded = shared != nullptr;
  const IniDocument& doc = orEmpty(shared);
  if (!section) {
    std::vector<std::string> names;
    if (loaded)
      for (const Line& l : doc.lines)
        if (l.kind == Line::Section) names.push_back(l.name);
    return copyList(names, buffer, size);
  }
  long s = loaded ? doc.findSection(section) : -1;
  if (!key) {
    std::vector<std::string> names;
    if (s >= 0) {
      size_t end = doc.sectionEnd(s);
      for (size_t i = size_t(s) + 1; i < end; ++i)
        if (doc.lines[i].kind == Line::Entry) names.push_back(doc.lines[i].name);
    }
    return copyList(names, buffer, size);
  }
  long k = doc.findKey(s, key);
  if (k >= 0) return copyValue(unquote(doc.lines[size_t(k)].value), buffer, size);
  return copyValue(answeredDefault(defaultValue ? std::string_view(defaultValue) : std::string_view()), buffer, size);
}

int getPrivateProfileInt(const char* section, const char* key, int defaultValue,
                         std::string_view file) {
  if (!section || !key) return defaultValue;
  auto v = profileValue(file, section, key);
  if (!v) return defaultValue;
  return profileIntFromText(*v);
}

bool writePrivateProfileString(const char* section, const char* key, const char* value,
                               std::string_view file) {
  if (!section) return false;
  std::string path = profilePath(file);
  IniDocument doc;
  if (pathExists(path)) {
    const auto stored = loadShared(path);
    if (!stored) return false;
    doc = *stored;
  }
  long s = doc.findSection(section);
  if (!key) {
    if (s < 0) return true;
    doc.lines.erase(doc.lines.begin() + s, doc.lines.begin() + long(doc.sectionEnd(s)));
    return store(path, doc);
  }
  long k = doc.findKey(s, key);
  if (!value) {
    if (k < 0) return true;
    doc.lines.erase(doc.lines.begin() + k);
    return store(path, doc);
  }
  Line entry;
  entry.kind = Line::Entry;
  entry.name = key;
  entry.value = value;
  entry.raw = std::string(key) + "=" + value;
  if (k >= 0) {
    // A key that already reads as the value is left as it stands: no
    // rewrite of the file (and of its folder) for what is there.
    if (doc.lines[size_t(k)].value == trim(value)) return true;
    doc.lines[size_t(k)] = entry;
  } else if (s >= 0) {
    // After the last entry of the section (comments below it belong to
    // what follows).
    size_t at = doc.sectionEnd(s);
    while (at > size_t(s) + 1 && doc.lines[at - 1].kind != Line::Entry) --at;
    doc.lines.insert(doc.lines.begin() + long(at), entry);
  } else {
    if (!doc.lines.empty() && !trim(doc.lines.back().raw).empty()) doc.lines.push_back(Line{});
    Line head;
    head.kind = Line::Section;
    head.name = section;
    head.raw = std::string("[") + section + "]";
    doc.lines.push_back(head);
    doc.lines.push_back(entry);
  }
  return store(path, doc);
}

std::string profileString(std::string_view file, std::string_view section, std::string_view key,
                          std::string_view defaultValue, uint32_t size) {
  std::string buf(size ? size : 1, '\0');
  std::string sec(section), k(key), def(defaultValue);
  uint32_t n = getPrivateProfileString(sec.c_str(), k.c_str(), def.c_str(), buf.data(), size, file);
  buf.resize(n);
  return buf;
}

std::optional<std::string> profileValue(std::string_view file, std::string_view section,
                                        std::string_view key) {
  const auto shared = load(file);
  if (!shared) return std::nullopt;
  const IniDocument& doc = *shared;
  long k = doc.findKey(doc.findSection(section), key);
  if (k < 0) return std::nullopt;
  return unquote(doc.lines[size_t(k)].value);
}

std::vector<std::string> profileSections(std::string_view file) {
  std::vector<std::string> out;
  if (const auto doc = load(file))
    for (const Line& l : doc->lines)
      if (l.kind == Line::Section) out.push_back(l.name);
  return out;
}

std::vector<std::string> profileKeys(std::string_view file, std::string_view section) {
  std::vector<std::string> out;
  const auto shared = load(file);
  if (!shared) return out;
  const IniDocument& doc = *shared;
  long s = doc.findSection(section);
  if (s < 0) return out;
  size_t end = doc.sectionEnd(s);
  for (size_t i = size_t(s) + 1; i < end; ++i)
    if (doc.lines[i].kind == Line::Entry) out.push_back(doc.lines[i].name);
  return out;
}

bool writeProfileInt(std::string_view file, std::string_view section, std::string_view key,
                     long value) {
  std::string sec(section), k(key), v = std::to_string(value);
  return writePrivateProfileString(sec.c_str(), k.c_str(), v.c_str(), file);
}

std::string ProfileSection::value(std::string_view key, std::string_view defaultValue, uint32_t size) const {
  std::string_view v = answeredDefault(defaultValue);
  for (const auto& [name, value] : entries)
    if (equalNoCaseAscii(name, key)) {
      v = value;
      break;
    }
  return std::string(v.substr(0, size ? size - 1 : 0));
}

namespace {

// One line of a file read for the entries of a section (its line end
// taken off): false once the line ends the section.
bool takeSectionLine(std::string_view raw, std::string_view section, bool& inSection, ProfileSection& out) {
  if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  const Line line = IniDocument::classify(raw);
  if (line.kind == Line::Section) {
    if (inSection) return false;
    inSection = equalNoCaseAscii(line.name, section);
  } else if (inSection && line.kind == Line::Entry) {
    out.entries.emplace_back(line.name, unquote(line.value));
  }
  return true;
}

}  // namespace

ProfileSection readProfileSection(std::string_view file, std::string_view section) {
  ProfileSection out;
  const std::string path = profilePath(file);
  FILE* f = openRegularStream(path);
  if (!f) return out;
  noteSettingsFileRead(path);
  char* buffer = nullptr;
  size_t capacity = 0;
  bool inSection = false;
  for (ssize_t n; (n = getline(&buffer, &capacity, f)) >= 0;) {
    std::string_view raw(buffer, size_t(n));
    if (!raw.empty() && raw.back() == '\n') raw.remove_suffix(1);
    if (!takeSectionLine(raw, section, inSection, out)) break;
  }
  std::free(buffer);
  std::fclose(f);
  return out;
}

ProfileSection profileSectionOfText(std::string_view text, std::string_view section) {
  ProfileSection out;
  bool inSection = false;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    if (!takeSectionLine(text.substr(at, end - at), section, inSection, out)) break;
    at = end + 1;
  }
  return out;
}

uint32_t getProfileString(const char* section, const char* key, const char* defaultValue,
                          char* buffer, uint32_t size) {
  return getPrivateProfileString(section, key, defaultValue, buffer, size, kWinIni);
}
int getProfileInt(const char* section, const char* key, int defaultValue) {
  return getPrivateProfileInt(section, key, defaultValue, kWinIni);
}
bool writeProfileString(const char* section, const char* key, const char* value) {
  return writePrivateProfileString(section, key, value, kWinIni);
}

namespace {

// The user's data sources where the driver manager looks without ODBCINI.
std::string defaultUserOdbcIni() {
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const passwd* pw = getpwuid(getuid());
    home = pw ? pw->pw_dir : nullptr;
  }
  return home && *home ? std::string(home) + "/.odbc.ini" : std::string();
}

constexpr const char* kSystemOdbcFolder = "/etc";

}  // namespace

OdbcSettingsFiles odbcSettingsFiles() {
  OdbcSettingsFiles files;
  if (const char* user = std::getenv("ODBCINI"); user && *user) files.user = user;
  else files.user = defaultUserOdbcIni();
  const char* system = std::getenv("ODBCSYSINI");
  const std::string folder = system && *system ? system : kSystemOdbcFolder;
  files.system = folder + "/odbc.ini";
  const char* drivers = std::getenv("ODBCINSTINI");
  const std::string name = drivers && *drivers ? drivers : "odbcinst.ini";
  files.drivers = name[0] == '/' ? name : folder + "/" + name;
  return files;
}

std::vector<std::string> programSettingsFiles() {
  std::vector<std::string_view> names = {kWinIni, kRegistryStore, kSqlIni, kLabelsIni};
  for (Edition e : {Edition::Sql, Edition::Xbase}) {
    const EditionNames& n = editionNamesOf(e);
    names.insert(names.end(), {n.mainIni, n.frameIni, n.fifIni, n.linkIni});
  }
  std::vector<std::string> files;
  std::vector<std::string> folders = {settingsFolder()};
  if (const std::string program = programFolder(); program != folders.front()) folders.push_back(program);
  for (const std::string& folder : folders)
    for (std::string_view name : names) files.push_back(resolvedPath(folder, name));
  // The sort definition files, which the programs also read from the
  // current folder.
  for (Edition e : {Edition::Sql, Edition::Xbase})
    files.push_back(resolvedPath(currentFolder(), editionNamesOf(e).sortFile));
  // The data sources' set-up files this run's environment names, and
  // those the driver manager reads without it (another run's, or this
  // user's in another shell).
  const OdbcSettingsFiles odbc = odbcSettingsFiles();
  const std::string system = kSystemOdbcFolder;
  for (const std::string& f : {odbc.user, odbc.system, odbc.drivers, defaultUserOdbcIni(), system + "/odbc.ini",
                               system + "/odbcinst.ini"})
    if (!f.empty()) files.push_back(f);
  return files;
}

}  // namespace kes
