/*
 * Makes one private folder per process on first request and creates uniquely named, empty files in
 * it or beside it. The folder is a function-local static whose destructor removes it, and g_made
 * lets an explicit removal see whether it exists without creating it. Failures come back as empty
 * names.
 */
#include "platform/tempfiles.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "platform/paths.h"

namespace kes {

namespace {
// The folder's path once it is made, for a removal that must not make it.
std::atomic<const std::string*> g_made{nullptr};

struct PrivateFolder {
  std::string path;
  int error = 0;  // why it could not be made
  PrivateFolder() {
    // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
    std::string pattern = tempFolder() + "kes-" + std::to_string(getpid()) + "-XXXXXX";
    if (mkdtemp(pattern.data())) path = pattern + "/";
    else error = errno ? errno : EIO;
    if (!path.empty()) g_made.store(&path);
  }
  ~PrivateFolder() {
    if (!path.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  }
};

PrivateFolder& privateFolder() {
  static PrivateFolder folder;
  return folder;
}
}  // namespace

const std::string& privateTempFolder() { return privateFolder().path; }

void RemovePrivateTempFolder() {
  if (const std::string* made = g_made.load()) {
    std::error_code ec;
    std::filesystem::remove_all(*made, ec);
  }
}

std::string privateTempFolderProblem() {
  const PrivateFolder& folder = privateFolder();
  return folder.path.empty() ? fileProblem(tempFolder(), folder.error) : std::string();
}

namespace {
// A fresh file made exclusively (owner-only) in a folder.
std::string createFileIn(const std::string& dir, std::string_view prefix, std::string_view extension) {
  std::string name = dir + std::string(prefix) + "XXXXXX";
  int suffix = 0;
  if (!extension.empty()) {
    name += "." + std::string(extension);
    // mkstemps counts the dot too: "txt" gives 4.
    suffix = int(extension.size()) + 1;
  }
  int fd = mkstemps(name.data(), suffix);
  if (fd < 0) return {};
  close(fd);
  return name;
}
}  // namespace

std::string createTempFile(std::string_view prefix, std::string_view extension) {
  const std::string& dir = privateTempFolder();
  if (dir.empty()) {
    // The folder may have failed in a much earlier call, so its saved error is put back into
    // errno.
    errno = privateFolder().error;
    return {};
  }
  return createFileIn(dir, prefix, extension);
}

std::string createKeptTempFile(std::string_view prefix, std::string_view extension) {
  return createFileIn(tempFolder(), prefix, extension);
}

}  // namespace kes
