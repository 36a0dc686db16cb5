/*
** Folders the program works with: the settings folder (stands for the
** Windows directory of the original: ini files, win.ini and the registry
** store live there), the program's folder, the system folders where
** drivers are installed, the temporary folder; and file tests.
*/
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace kes {

// KES_HOME when set, else the program's folder when writable, else
// $XDG_CONFIG_HOME/kestrin (~/.config/kestrin). Created when missing.
// Ends with '/'.
std::string settingsFolder();
// The folder KES_HOME names, with '/'; empty when it is not set. A folder
// named so wins over every other place of the settings.
std::string explicitSettingsFolder();
// Why the settings folder cannot serve: it is a file, cannot be made or
// gives no right to write. Empty when it can serve.
std::string settingsFolderProblem();

// Folder of the running program, with a trailing '/'.
std::string programFolder();
// Full path of the running program.
std::string programPath();
// Current directory with a trailing '/'.
std::string currentFolder();
// System folders searched for drivers and plug-ins, each with '/'.
std::vector<std::string> systemFolders();
// The user's temporary folder ($TMPDIR, else /tmp), with '/'.
std::string tempFolder();

// Whether a regular file or folder exists at the path.
bool pathExists(const std::string& path);
bool isDirectory(const std::string& path);
// The path of an existing file whose name matches case-insensitively in
// the named folder (exact match first); empty when there is none. Files
// written by the original program carry names in any case.
std::string findFileNoCase(const std::string& folder, std::string_view name);
// Whether two file times are the same.
bool sameTime(const timespec& a, const timespec& b);
// Whether a file's change time lies before start (taken from the coarse
// real-time clock before the file was read) by more than the file system's
// timestamp step: then any later change carries another time, and what was
// read may be kept while the time is unchanged. A sub-millisecond time
// proves a fine-grained file system; any other is given two seconds.
bool settledBefore(const timespec& changed, const timespec& start);
// Absolute form of a path (relative to the current directory).
std::string absolutePath(const std::string& path);
// Ensures a trailing '/' on a non-empty folder text.
std::string withSlash(std::string folder);
// Reads a whole file; false when it cannot be read.
bool readWholeFile(const std::string& path, std::string& out);
// Makes a fresh file beside path (same folder, a unique name) for a
// file that will replace path by a rename: its descriptor, or -1 with
// errno. mode as for writeWholeFile. The name is path and a unique
// suffix; with hidden set it is ".NAME.XXXXXX.EXT" in path's folder
// instead (a hidden name that keeps path's extension, its stem cut as far
// as the system's limits on a name and a path ask).
int createFileBeside(const std::string& path, std::string* tempName, int mode = -1, bool hidden = false);
// The longest name (in bytes) the file system of folder takes: its own
// answer, or that of the nearest folder above it that exists.
size_t longestNameIn(const std::string& folder);
// Writes a file through a temporary beside it and a rename, so that a
// failed write never leaves a half-written file in its place. mode -1
// keeps the mode of the file replaced (0644 for a new one); another mode
// is set before any byte is written.
bool writeWholeFile(const std::string& path, std::string_view bytes, int mode = -1);
// A file and why it failed, as messages name them: "PATH (REASON)"; the
// reason of an errno value is the system's text for it.
std::string fileProblem(std::string_view path, std::string_view reason);
std::string fileProblem(std::string_view path, int error);

}  // namespace kes
