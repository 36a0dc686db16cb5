/*
** WorkFile: a run's work file (the components file, the totals file,
** the totals index), read and written through one buffer taken when the
** file is opened, so the per-record reads and writes of a pass allocate
** nothing and make no system call for most records.
**
** New work files are private temporary files made exclusively in the
** process's private temporary folder (platform/tempfiles.h). Failures
** are results: Read answers the bytes read (fewer at the end of the file)
** or -1, Write and Seek answer false.
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kes {

class WorkFile {
 public:
  WorkFile() = default;
  ~WorkFile() { Close(); }
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;

  // Makes a fresh private file with the extension and opens it for
  // reading and writing; its name goes to *path. False on failure.
  bool Create(std::string_view extension, std::string* path);
  // Makes the file of a fixed name in the private temporary folder
  // (platform/helpers.h makeTempFileName), replacing one left there.
  bool CreateAt(const std::string& path);
  // Opens an existing file (a regular file only).
  bool Open(const std::string& path, bool readOnly);
  void Close();
  bool IsOpen() const { return m_fd >= 0; }

  bool Seek(int64_t offset);
  bool Rewind() { return Seek(0); }
  int64_t Tell() const { return m_position; }
  int64_t Read(void* buffer, size_t count);
  bool Write(const void* data, size_t count);
  bool Flush();
  int64_t Length();

  // Tests: the next write or read (and every one after) fails, as on a
  // full disk.
  void FailAfterForTesting(int64_t bytes) { m_failAfter = bytes; }

  // The first failure since the file was made or opened, as a message
  // names it: "PATH (REASON)"; empty when nothing failed. Kept after
  // Close, so that a caller that closed the file still tells why.
  std::string Problem() const;

 private:
  bool fillBuffer();
  // Keeps the first failure as Problem gives it, naming path, else the
  // open file; answers false. Nothing is kept (or allocated) until a
  // failure, so a pass's many work files cost no memory for it.
  bool fail(int error, const std::string* path = nullptr);

  static constexpr size_t kBufferSize = 1 << 16;
  int m_fd = -1;
  bool m_readOnly = false;
  std::unique_ptr<uint8_t[]> m_buffer;
  // The buffer holds bytes of the file from m_bufferStart: m_bufferFill
  // bytes read, or m_dirty bytes written and not yet flushed.
  int64_t m_bufferStart = 0;
  size_t m_bufferFill = 0;
  bool m_dirty = false;
  int64_t m_position = 0;
  int64_t m_failAfter = -1;
  std::string m_problem;  // the first failure since the file was made or opened
};

}  // namespace kes
