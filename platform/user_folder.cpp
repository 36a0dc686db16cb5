/*
 * Makes or reuses a private folder below the system's temporary path. The folder is created first
 * and examined only when it already existed, so no separate test for existence comes before the
 * creation.
 */
#include "platform/user_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <cerrno>

#include "platform/codepage.h"

namespace kes {

std::string userTempFolder(std::string_view userName) {
  if (userName.empty() || userName == "." || userName == ".." ||
      userName.find_first_of("/\\") != std::string_view::npos || userName.find('\0') != std::string_view::npos)
    return {};
  std::string base = QDir::tempPath().toStdString();
  if (base.empty() || base.back() != '/') base += '/';
  // The name is the report's code page; the file system's is UTF-8.
  const std::string path = base + toQString(userName).toStdString();
  if (mkdir(path.c_str(), 0700) != 0) {
    if (errno != EEXIST) return {};
    struct stat st {};
    // lstat does not follow links, so a symbolic link fails the S_ISDIR test here.
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return {};
    if ((st.st_mode & 0077) != 0 && chmod(path.c_str(), 0700) != 0) return {};
  }
  return path + "/";
}

}  // namespace kes
