/*
** CFile: a framework-style binary file over a POSIX descriptor, for the
** readers of tables, index files and memo files.
**
** Open flags keep the framework's values (read 0x0000, write 0x0001,
** read-write 0x0002, the share bits 0x10-0x40, create 0x1000, no-truncate
** 0x2000), so a stored open mode such as 0x40 (read, share deny none)
** means the same here. The share bits are accepted and not enforced:
** Linux has no mandatory share modes.
**
** Failures are results, not exceptions: open answers false, length and
** read answer -1, and cause() tells why (the file-exception causes the
** callers trace). Only regular files open; a directory, a device or a
** pipe is refused without blocking.
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kes {

class CFile {
 public:
  enum : unsigned {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
  };

  // File-exception causes.
  enum Cause : int {
    none = 0,
    generic = 1,
    fileNotFound = 2,
    badPath = 3,
    tooManyOpenFiles = 4,
    accessDenied = 5,
    invalidFile = 6,
    badSeek = 12,
    hardIO = 13,
    endOfFile = 14,
  };

  CFile() = default;
  ~CFile() { Close(); }
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  bool Open(const std::string& path, unsigned flags);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Moves to an absolute offset; false on failure.
  bool Seek(int64_t offset);
  // Length in bytes, or -1.
  int64_t GetLength();
  // Reads up to count bytes at the current position: the number read
  // (fewer at the end of the file), or -1 on an error.
  int64_t Read(void* buffer, size_t count);
  // Reads up to count bytes at an absolute offset in one call, leaving the
  // current position where it was: as Read, and -1 for a negative offset.
  int64_t ReadAt(int64_t offset, void* buffer, size_t count);

  const std::string& GetFilePath() const { return path_; }
  Cause cause() const { return cause_; }
  // The system's errno of the last failure (EISDIR or ENODEV for a file
  // that is no regular file), 0 after a successful open.
  int error() const { return error_; }
  // The last failure as a reason a message gives: "it is not a file" for
  // a file that is no regular file, else the system's text.
  std::string problem() const;

 private:
  bool fail(int err);
  int64_t readLoop(void* buffer, size_t count, int64_t offset);

  int fd_ = -1;
  std::string path_;
  Cause cause_ = none;
  int error_ = 0;
};

// Why the file at path cannot be read: empty when it opens as a regular
// file; "it is not a file" for a folder, a FIFO or a device (which are
// never opened so as to wait); else the system's reason.
std::string fileReadProblem(const std::string& path);

// What tells a file's content changed without reading it: the node, the
// size and the times of its last change. Equal states of a path at two
// moments mean nobody wrote it in between.
struct FileState {
  uint64_t device = 0, node = 0;
  int64_t size = -1;
  int64_t modified = 0, changed = 0;  // nanoseconds
  bool operator==(const FileState&) const = default;
};
// The state of the file at path; a missing file has the default state.
FileState fileStateOf(const std::string& path);

// Opens path for reading only when it is a regular file: a FIFO, a
// device, a socket or a folder is refused without being waited on or
// read. The descriptor (close-on-exec, blocking), or -1 with the reason
// in *problem as fileReadProblem gives it.
int openRegularForReading(const std::string& path, std::string* problem = nullptr);
// The same as a stdio stream for binary reading; null with *problem.
std::FILE* openRegularStream(const std::string& path, std::string* problem = nullptr);

}  // namespace kes
