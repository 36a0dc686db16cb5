/*
** KesRecentFileList: the reports and report libraries last worked with,
** most recent first, shown in the File menu before Exit and kept in the
** program's own profile file ([Recent File List] File1..File6).
**
** Only a report file or a report library is taken: the test looks at the
** file's own extension (.KSQ .KP6 .KP3, in the Xbase edition .KXB .KP5
** .KP1), so a folder named like a report does not make its files reports.
** Entries are compared without case; a path that is already listed moves
** to the top, a new one pushes the oldest out. Entries read from the
** profile are cut to the path size, never overrun.
**
** The menu shows "&N name" (N the entry's number modulo 10) with every
** "&" of the name doubled, so that a name shows as it is; a long path is
** shortened by abbreviatePath.
*/
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QMenu;

namespace kes {

class CommandRouter;

// The File menu's entries of the list (the framework's first recent-file
// command and those after it), six entries of 40 characters at most.
inline constexpr uint32_t kCmdRecentFile1 = 57616;
inline constexpr int kRecentFileCount = 6;
inline constexpr int kRecentFileDisplayLength = 40;

// True when the path names a report file or report library of the
// running edition (by the extension of its file name).
bool isRecentFileCandidate(std::string_view path);

// The path shortened to at most maxLength characters for a menu: the
// volume part (drive, server and share, or with "/" the first folder),
// "\..." (or "/...") and the trailing folders that fit, else the file
// name alone, cut with "..." when even that is too long (atLeastName).
std::string abbreviatePath(std::string_view path, size_t maxLength, bool atLeastName);

class KesRecentFileList {
 public:
  // firstCommand: the command id of entry 0, the others following.
  KesRecentFileList(uint32_t firstCommand, std::string section, std::string entryFormat, int size,
                    int maxDisplayLength);

  // Takes a report or library path (made full), most recent first.
  void Add(const std::string& path);
  void Remove(int index);
  // [section] File1..FileN of the profile file.
  void ReadList(std::string_view profileFile);
  // False when the profile file could not be written.
  bool WriteList(std::string_view profileFile) const;

  // The menu text's name of entry index: the file name alone when the
  // entry lies in currentFolder (compared without case), else the path
  // shortened to the display length. False for an empty entry.
  bool GetDisplayName(std::string& out, int index, std::string_view currentFolder, bool atLeastName = true) const;
  // The File menu's entries: the list's commands in menu are replaced by
  // one per named entry ("&N name"), sent through router; with an empty
  // list one disabled entry stays.
  void UpdateMenu(QMenu* menu, const CommandRouter& router, std::string_view currentFolder) const;

  int size() const { return int(m_paths.size()); }
  const std::string& operator[](int index) const { return m_paths[size_t(index)]; }
  uint32_t firstCommand() const { return m_firstCommand; }

 private:
  uint32_t m_firstCommand;
  std::string m_section, m_entryFormat;
  int m_maxDisplayLength;
  std::vector<std::string> m_paths;
};

}  // namespace kes
