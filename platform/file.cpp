/*
 * Opens and reads regular files only, through CFile or as a plain descriptor or stdio stream. Both
 * ways open without blocking, check the type with fstat on the open descriptor, then restore
 * blocking mode. CFile keeps the last failure as a cause and an errno, which problem() turns into
 * text; the free functions hand their text back through a string.
 */
#include "platform/file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kes {

// Always answers false, so a bool method can return it directly; methods that answer a number
// write "fail(err), -1".
bool CFile::fail(int err) {
  error_ = err;
  switch (err) {
    case ENOENT: cause_ = fileNotFound; break;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: cause_ = badPath; break;
    case EMFILE:
    case ENFILE: cause_ = tooManyOpenFiles; break;
    case EACCES:
    case EPERM:
    case EROFS: cause_ = accessDenied; break;
    case EISDIR: cause_ = invalidFile; break;
    case EINVAL:
    case ESPIPE:
    case EOVERFLOW: cause_ = badSeek; break;
    case EIO: cause_ = hardIO; break;
    default: cause_ = generic; break;
  }
  return false;
}

bool CFile::Open(const std::string& path, unsigned flags) {
  Close();
  cause_ = none;
  error_ = 0;
  int oflags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  // The low two bits choose the access mode; any value but the two named here opens for reading.
  switch (flags & 3) {
    case modeWrite: oflags |= O_WRONLY; break;
    case modeReadWrite: oflags |= O_RDWR; break;
    default: oflags |= O_RDONLY; break;
  }
  if (flags & modeCreate) {
    oflags |= O_CREAT;
    if (!(flags & modeNoTruncate)) oflags |= O_TRUNC;
  }
  int fd = ::open(path.c_str(), oflags, 0644);
  if (fd < 0) return fail(errno);
  // Only regular files: a pipe or device would block or never end.
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    // When fstat itself failed, st is still all zero and the answer is ENODEV.
    error_ = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
    cause_ = invalidFile;
    return false;
  }
  int fl = fcntl(fd, F_GETFL);
  if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  fd_ = fd;
  path_ = path;
  return true;
}

// Leaves cause_ and error_ alone, so a failure can still be asked about after closing.
void CFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool CFile::Seek(int64_t offset) {
  if (fd_ < 0) return fail(EBADF);
  if (offset < 0) return fail(EINVAL);
  if (lseek(fd_, off_t(offset), SEEK_SET) < 0) return fail(errno);
  return true;
}

int64_t CFile::GetLength() {
  if (fd_ < 0) return fail(EBADF), -1;
  struct stat st;
  if (fstat(fd_, &st) != 0) return fail(errno), -1;
  return int64_t(st.st_size);
}

int64_t CFile::Read(void* buffer, size_t count) { return readLoop(buffer, count, -1); }

int64_t CFile::ReadAt(int64_t offset, void* buffer, size_t count) {
  // Refused here because readLoop takes a negative offset to mean the current position.
  if (offset < 0) return fail(EINVAL), -1;
  return readLoop(buffer, count, offset);
}

// Reads from the current position (offset < 0) or at offset with pread,
// on through short reads until count bytes or the end of the file.
int64_t CFile::readLoop(void* buffer, size_t count, int64_t offset) {
  if (fd_ < 0) return fail(EBADF), -1;
  size_t done = 0;
  char* p = static_cast<char*>(buffer);
  // With 60 bytes left, a request for 100 answers 60. A failure answers -1 even if some bytes had
  // already arrived.
  while (done < count) {
    ssize_t n = offset < 0 ? ::read(fd_, p + done, count - done)
                           : ::pread(fd_, p + done, count - done, off_t(offset + int64_t(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno), -1;
    }
    if (n == 0) break;
    done += size_t(n);
  }
  return int64_t(done);
}

// An errno of 0 would read as success, so EIO's text stands in for it.
std::string CFile::problem() const {
  if (cause_ == invalidFile) return "it is not a file";
  return std::strerror(error_ ? error_ : EIO);
}

// Empty when the file can be opened; no byte is read, so later read errors do not show here.
std::string fileReadProblem(const std::string& path) {
  std::string problem;
  const int fd = openRegularForReading(path, &problem);
  if (fd >= 0) ::close(fd);
  return problem;
}

// A path that cannot be examined gives a default FileState.
FileState fileStateOf(const std::string& path) {
  FileState state;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return state;
  state.device = uint64_t(st.st_dev);
  state.node = uint64_t(st.st_ino);
  state.size = int64_t(st.st_size);
  // Nanoseconds in one number: 2 s and 5 ns give 2000000005.
  state.modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  state.changed = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return state;
}

int openRegularForReading(const std::string& path, std::string* problem) {
  // Opened without waiting (a FIFO's open waits for a writer), looked at,
  // and only a regular file is kept.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (problem) *problem = std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    // Set after the close, which might change errno, so the caller can rely on it.
    errno = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
    if (problem) *problem = "it is not a file";
    return -1;
  }
  const int fl = fcntl(fd, F_GETFL);
  if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

// The stream owns the descriptor: fclose closes both. If fdopen fails the descriptor is closed
// here.
std::FILE* openRegularStream(const std::string& path, std::string* problem) {
  const int fd = openRegularForReading(path, problem);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "rb");
  if (!f) {
    if (problem) *problem = std::strerror(errno);
    ::close(fd);
  }
  return f;
}

}  // namespace kes
