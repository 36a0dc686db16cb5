#include "platform/paths.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "platform/char_case.h"
#include "platform/ending.h"
#include "platform/file.h"

namespace kes {

std::string withSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

static bool makeFolders(const std::string& path) {
  std::string cur;
  for (size_t i = 0; i < path.size(); ++i) {
    cur += path[i];
    if ((path[i] == '/' && i > 0) || i + 1 == path.size()) {
      if (mkdir(cur.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
  }
  return isDirectory(path);
}

std::string programPath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, size_t(n));
}

std::string programFolder() {
  std::string p = programPath();
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

std::string explicitSettingsFolder() {
  const char* home = std::getenv("KES_HOME");
  return home && *home ? withSlash(home) : std::string();
}

// The settings folder's place, not yet made.
static std::string settingsFolderPlace() {
  if (std::string named = explicitSettingsFolder(); !named.empty()) return named;
  std::string prog = programFolder();
  if (!prog.empty() && access(prog.c_str(), W_OK) == 0) return prog;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
    return withSlash(std::string(xdg) + "/kestrin");
  if (const char* h = std::getenv("HOME"); h && *h) return withSlash(std::string(h) + "/.config/kestrin");
  return tempFolder() + "kestrin/";
}

std::string settingsFolder() {
  std::string dir = settingsFolderPlace();
  if (!isDirectory(dir)) makeFolders(dir);
  return dir;
}

std::string settingsFolderProblem() {
  std::string dir = settingsFolderPlace();
  std::string name = "the settings folder " + dir;
  if (!explicitSettingsFolder().empty()) name += " (KES_HOME)";
  std::string bare = dir.size() > 1 ? dir.substr(0, dir.size() - 1) : dir;
  if (pathExists(bare) && !isDirectory(bare)) return name + " is a file, not a folder";
  if (!makeFolders(dir)) return name + " cannot be made: " + std::strerror(errno);
  // The right to write as the system grants it: nothing is made there to
  // find out.
  if (access(dir.c_str(), W_OK) != 0) return name + " gives no right to write: " + std::strerror(errno);
  return {};
}

std::string currentFolder() {
  char buf[4096];
  if (!getcwd(buf, sizeof buf)) return {};
  return withSlash(buf);
}

std::vector<std::string> systemFolders() { return {"/usr/lib/kestrin/", "/usr/local/lib/kestrin/"}; }

std::string tempFolder() {
  const char* t = std::getenv("TMPDIR");
  std::string dir = (t && *t) ? t : "/tmp";
  return withSlash(dir);
}

bool pathExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// The names of a folder as last listed, kept while the folder is the same
// one (device, inode) with the same status change time, which every
// added, removed or renamed entry sets and no program can set back. A
// listing is kept only when that time lies before the moment the listing
// began by more than the file system's timestamp step, so that a change
// made after it can never carry the same time: a sub-millisecond time
// proves a fine-grained file system, any other is given two seconds.
struct FolderListing {
  std::string dir;
  dev_t device = 0;
  ino_t inode = 0;
  timespec changed{};
  std::vector<std::string> names;
};

std::mutex folderListingsLock;
std::vector<FolderListing> folderListings;  // most recent first
constexpr size_t kFolderListingsKept = 8;

const std::string* matchNoCase(const std::vector<std::string>& names, std::string_view name) {
  for (const std::string& n : names)
    if (equalNoCaseAscii(n, name)) return &n;
  return nullptr;
}

}  // namespace

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool settledBefore(const timespec& changed, const timespec& start) {
  const long long stepNs = changed.tv_nsec % 1000000 != 0 ? 1000 : 2000000000LL;
  const long long changedNs = changed.tv_sec * 1000000000LL + changed.tv_nsec;
  const long long startNs = start.tv_sec * 1000000000LL + start.tv_nsec;
  return changedNs + stepNs <= startNs;
}

std::string findFileNoCase(const std::string& folder, std::string_view name) {
  std::string dir = folder.empty() ? std::string("./") : withSlash(folder);
  std::string exact = dir + std::string(name);
  if (pathExists(exact)) return exact;
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) return {};
  std::lock_guard<std::mutex> hold(folderListingsLock);
  for (auto it = folderListings.begin(); it != folderListings.end(); ++it) {
    if (it->dir != dir) continue;
    if (it->device == st.st_dev && it->inode == st.st_ino && sameTime(it->changed, st.st_ctim)) {
      const std::string* n = matchNoCase(it->names, name);
      return n ? dir + *n : std::string();
    }
    folderListings.erase(it);
    break;
  }
  timespec start{};
  clock_gettime(CLOCK_REALTIME_COARSE, &start);  // the clock file times are taken from
  DIR* d = opendir(dir.c_str());
  if (!d) return {};
  FolderListing listing;
  listing.dir = dir;
  while (dirent* e = readdir(d)) listing.names.emplace_back(e->d_name);
  const bool settled = fstat(dirfd(d), &st) == 0 && settledBefore(st.st_ctim, start);
  closedir(d);
  const std::string* n = matchNoCase(listing.names, name);
  std::string found = n ? dir + *n : std::string();
  if (settled) {
    listing.device = st.st_dev;
    listing.inode = st.st_ino;
    listing.changed = st.st_ctim;
    folderListings.insert(folderListings.begin(), std::move(listing));
    if (folderListings.size() > kFolderListingsKept) folderListings.pop_back();
  }
  return found;
}

std::string absolutePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  std::string cur = currentFolder();
  std::string p = path;
  while (p.rfind("./", 0) == 0) p.erase(0, 2);
  return cur + p;
}

bool readWholeFile(const std::string& path, std::string& out) {
  out.clear();
  // Only a regular file: a FIFO or a device is never waited on or read
  // without end.
  FILE* f = openRegularStream(path);
  if (!f) return false;
  // Room for the whole file at once: grown as it is read, a large file
  // was copied into each larger buffer in turn.
  struct stat st;
  if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    try {
      out.reserve(size_t(st.st_size));
    } catch (const std::exception&) {
    }
  }
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

size_t longestNameIn(const std::string& folder) {
  // The nearest folder there is answers for its file system.
  std::string f = folder.empty() ? std::string(".") : folder;
  for (;;) {
    const long most = pathconf(f.c_str(), _PC_NAME_MAX);
    if (most > 0) return size_t(most);
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    const size_t slash = f.rfind('/');
    if (f == "/" || f == ".") break;
    f = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : f.substr(0, slash);
  }
  return NAME_MAX;
}

int createFileBeside(const std::string& path, std::string* tempName, int mode, bool hidden) {
  std::string tmp = path + ".XXXXXX";
  int suffix = 0;
  if (hidden) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = path.substr(folder.size());
    const size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    std::string stem = name.substr(0, name.size() - ext.size());
    // A name the system takes keeps a temporary it takes too: what the
    // temporary adds is cut from its stem, between characters.
    constexpr size_t kAdded = 8;  // the leading point and ".XXXXXX"
    const size_t nameMost = longestNameIn(folder), pathMost = size_t(PATH_MAX - 1);
    size_t over = 0;
    if (name.size() + kAdded > nameMost) over = name.size() + kAdded - nameMost;
    if (path.size() + kAdded > pathMost) over = std::max(over, path.size() + kAdded - pathMost);
    if (over) {
      size_t keep = stem.size() > over ? stem.size() - over : 0;
      while (keep > 0 && (uint8_t(stem[keep]) & 0xC0) == 0x80) --keep;
      stem.resize(keep);
    }
    tmp = folder + "." + stem + ".XXXXXX" + ext;
    suffix = int(ext.size());
  }
  int fd = mkstemps(tmp.data(), suffix);
  if (fd < 0) return -1;
  struct stat st;
  if (mode >= 0) fchmod(fd, mode_t(mode));
  else if (stat(path.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
  else fchmod(fd, 0644);
  *tempName = std::move(tmp);
  return fd;
}

bool writeWholeFile(const std::string& path, std::string_view bytes, int mode) {
  std::string tmp;
  int fd = createFileBeside(path, &tmp, mode);
  if (fd < 0) return false;
  RegisterTemporaryFile(tmp);
  size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) ok = false;
    else done += size_t(w);
  }
  if (close(fd) != 0) ok = false;
  if (ok && rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) unlink(tmp.c_str());
  ForgetTemporaryFile(tmp);
  return ok;
}

std::string fileProblem(std::string_view path, std::string_view reason) {
  std::string text(path);
  text += " (";
  text += reason;
  text += ')';
  return text;
}

std::string fileProblem(std::string_view path, int error) { return fileProblem(path, std::strerror(error)); }

}  // namespace kes
