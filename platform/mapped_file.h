/*
** A file mapped for reading: its first bytes, up to the length given when
** it was mapped, read by copying them, without a system call a read.
**
** A read outside that length fails. So does a read of a page the file lost
** after it was mapped (another program shortened it): the fault is caught
** and the read fails as a short read would, never ending the program.
** The pages a long run of reads has touched are given back to the system
** every so many reads, so the mapping holds at most the pages of that many
** reads however long the run.
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kes {

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile() { Unmap(); }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps the first length bytes of the file at path; false (and nothing
  // mapped) when it cannot be mapped or holds fewer bytes.
  bool Map(const std::string& path, int64_t length);
  void Unmap();
  bool IsMapped() const { return m_base != nullptr; }
  int64_t Length() const { return m_length; }

  // Copies count bytes from offset; false when they are not all there.
  bool Read(int64_t offset, void* out, size_t count);

 private:
  uint8_t* m_base = nullptr;
  int64_t m_length = 0;
  uint32_t m_readsSinceTrim = 0;
};

}  // namespace kes
