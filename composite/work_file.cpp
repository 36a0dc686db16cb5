/*
 * Reads and writes one file through a single 64 KB buffer, which holds either bytes read ahead or
 * bytes waiting to be written; m_dirty tells which. Transfers name their file offset, so
 * m_position alone says where the next read or write goes. Reading flushes pending writes first,
 * and writing drops what was read ahead. Both ways of making a file end in Open, which resets this
 * state.
 */
#include "composite/work_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"
#include "platform/tempfiles.h"

namespace kes {

namespace {
constexpr char kWorkFilePrefix[] = "KES";
}

bool WorkFile::fail(int error, const std::string* path) {
  // The first failure wins, since later ones often just follow from it.
  if (!m_problem.empty()) return false;
  if (!error) error = EIO;
  std::string name = path ? *path : std::string();
  // The open file names itself.
  if (name.empty() && m_fd >= 0) {
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", m_fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n > 0) name.assign(target, size_t(n));
  }
  // No file made: the private temporary folder, or the folder it could
  // not be made in.
  if (name.empty()) name = privateTempFolder();
  m_problem = name.empty() ? privateTempFolderProblem() : fileProblem(name, error);
  return false;
}

std::string WorkFile::Problem() const { return m_problem; }

bool WorkFile::Create(std::string_view extension, std::string* path) {
  Close();
  m_problem.clear();
  std::string name = createTempFile(kWorkFilePrefix, extension);
  if (name.empty()) return fail(errno);
  if (!Open(name, false)) {
    ::unlink(name.c_str());
    return false;
  }
  if (path) *path = name;
  return true;
}

bool WorkFile::CreateAt(const std::string& path) {
  Close();
  if (path.empty()) return false;
  m_problem.clear();
  ::unlink(path.c_str());
  // O_EXCL refuses a name that exists, hence the unlink before it; if the name is taken again in
  // between, the call fails instead of using that file.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(errno, &path);
  ::close(fd);
  if (Open(path, false)) return true;
  ::unlink(path.c_str());
  return false;
}

bool WorkFile::Open(const std::string& path, bool readOnly) {
  Close();
  if (path.empty()) return false;
  m_problem.clear();
  if (!m_buffer) {
    m_buffer.reset(new (std::nothrow) uint8_t[kBufferSize]);
    if (!m_buffer) return fail(ENOMEM, &path);
  }
  // O_NONBLOCK keeps the open from waiting on a pipe. The check below then refuses whatever is not
  // a regular file, and the flag is taken off again.
  int fd = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(errno, &path);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(ENODEV, &path);
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  m_fd = fd;
  m_readOnly = readOnly;
  m_bufferStart = 0;
  m_bufferFill = 0;
  m_dirty = false;
  m_position = 0;
  m_failAfter = -1;
  return true;
}

// The result of the last flush is not returned; a caller learns of its failure from Problem.
void WorkFile::Close() {
  if (m_fd < 0) return;
  Flush();
  ::close(m_fd);
  m_fd = -1;
  m_bufferFill = 0;
  m_dirty = false;
}

bool WorkFile::Flush() {
  if (!m_dirty) return m_fd >= 0;
  // Cleared before writing, so a failed flush is not tried again by the next call or by Close; the
  // pending bytes are dropped.
  m_dirty = false;
  size_t done = 0;
  while (done < m_bufferFill) {
    ssize_t n = ::pwrite(m_fd, m_buffer.get() + done, m_bufferFill - done, m_bufferStart + int64_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      m_bufferFill = 0;
      return fail(n < 0 ? errno : ENOSPC);
    }
    // A short write continues where it stopped: with 100 bytes due at offset 500 and 60 taken, the
    // next call writes 40 at 560.
    done += size_t(n);
  }
  m_bufferFill = 0;
  return true;
}

bool WorkFile::Seek(int64_t offset) {
  if (m_fd < 0 || offset < 0) return false;
  // Staying where it is keeps the buffer: a writer that seeks back to its
  // end after each record makes no write of its own.
  if (offset == m_position) return true;
  if (m_dirty && !Flush()) return false;
  m_position = offset;
  return true;
}

bool WorkFile::fillBuffer() {
  m_bufferStart = m_position;
  m_bufferFill = 0;
  for (;;) {
    ssize_t n = ::pread(m_fd, m_buffer.get(), kBufferSize, m_bufferStart);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno);
    m_bufferFill = size_t(n);
    return true;
  }
}

int64_t WorkFile::Read(void* buffer, size_t count) {
  if (m_fd < 0) return -1;
  if (m_failAfter >= 0) {
    // A refused request does not lower the allowance: from 100, a read of 60 leaves 40, then one
    // of 50 fails.
    if (int64_t(count) > m_failAfter) {
      fail(EIO);
      return -1;
    }
    m_failAfter -= int64_t(count);
  }
  if (m_dirty && !Flush()) return -1;
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    // With bytes 1000 to 1099 buffered and the position at 1090, a read of 30 copies 10, refills
    // from 1100 and copies the other 20.
    bool inside = m_position >= m_bufferStart && m_position < m_bufferStart + int64_t(m_bufferFill);
    if (!inside) {
      if (!fillBuffer()) return -1;
      if (m_bufferFill == 0) break;  // end of the file
    }
    size_t at = size_t(m_position - m_bufferStart);
    size_t n = std::min(count - done, m_bufferFill - at);
    std::memcpy(out + done, m_buffer.get() + at, n);
    done += n;
    m_position += int64_t(n);
  }
  return int64_t(done);
}

bool WorkFile::Write(const void* data, size_t count) {
  if (m_fd < 0 || m_readOnly) return false;
  if (m_failAfter >= 0) {
    if (int64_t(count) > m_failAfter) return fail(ENOSPC);
    m_failAfter -= int64_t(count);
  }
  if (!m_dirty) {
    m_bufferFill = 0;  // drop what was read ahead
  } else if (m_position != m_bufferStart + int64_t(m_bufferFill)) {
    if (!Flush()) return false;
  }
  auto* in = static_cast<const uint8_t*>(data);
  while (count > 0) {
    if (m_bufferFill == 0) m_bufferStart = m_position;
    size_t n = std::min(count, kBufferSize - m_bufferFill);
    std::memcpy(m_buffer.get() + m_bufferFill, in, n);
    m_bufferFill += n;
    m_dirty = true;
    m_position += int64_t(n);
    in += n;
    count -= n;
    // Writing 70000 bytes into an empty buffer flushes 65536 and leaves 4464 pending.
    if (m_bufferFill == kBufferSize && !Flush()) return false;
  }
  return true;
}

int64_t WorkFile::Length() {
  if (m_fd < 0) return -1;
  // fstat does not see bytes still in the buffer, so they are written out first.
  if (m_dirty && !Flush()) return -1;
  struct stat st;
  if (fstat(m_fd, &st) != 0) return -1;
  return int64_t(st.st_size);
}

}  // namespace kes
