// A disk that takes no more than a few bytes of any file, for the tests of
// writes that fail half way: the process's file-size limit lowered while
// the object lives (SIGXFSZ ignored, so a write past it fails with EFBIG,
// "File too large", as a write to a full disk fails with ENOSPC).
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace kes::test {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    m_handler = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_old);
    rlimit limit = m_old;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_handler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit m_old{};
  void (*m_handler)(int) = nullptr;
};

}  // namespace kes::test
