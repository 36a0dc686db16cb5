#include "platform/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <mutex>


namespace kes {

namespace {

// Reads between two trims. A fault maps the one page read (the mapping is
// marked for random reads), so at most this many pages stay mapped.
constexpr uint32_t kReadsPerTrim = 4096;

// The read of this thread that a lost page would fault, if any. Only the
// handler reads it, so to the optimiser its stores around the copy look
// dead: volatile keeps them, and the signal fences keep the copy between
// them.
thread_local sigjmp_buf* volatile t_guardedRead = nullptr;
struct sigaction g_previousBusAction = {};

void onBusError(int signal, siginfo_t* info, void* context) {
  if (sigjmp_buf* read = t_guardedRead) {
    t_guardedRead = nullptr;
    siglongjmp(*read, 1);
  }
  // Not one of ours: the handler installed before takes it, or the
  // default action when there was none (the fault happens again).
  if (g_previousBusAction.sa_flags & SA_SIGINFO) {
    if (g_previousBusAction.sa_sigaction) return g_previousBusAction.sa_sigaction(signal, info, context);
  } else if (g_previousBusAction.sa_handler != SIG_DFL && g_previousBusAction.sa_handler != SIG_IGN &&
             g_previousBusAction.sa_handler != nullptr) {
    return g_previousBusAction.sa_handler(signal);
  }
  std::signal(SIGBUS, SIG_DFL);
}

void catchBusErrors() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action = {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &g_previousBusAction);
  });
}

}  // namespace

bool MappedFile::Map(const std::string& path, int64_t length) {
  Unmap();
  if (length <= 0 || uint64_t(length) > SIZE_MAX) return false;
  // Opened without waiting: only a regular file is mapped, never a FIFO
  // or a device.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  // A file shorter than the length would read zeros past its end within
  // its last page: it is read from the file, where a short read shows.
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < length) {
    close(fd);
    return false;
  }
  void* base = mmap(nullptr, size_t(length), PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  if (base == MAP_FAILED) return false;
  madvise(base, size_t(length), MADV_RANDOM);
  catchBusErrors();
  m_base = static_cast<uint8_t*>(base);
  m_length = length;
  m_readsSinceTrim = 0;
  return true;
}

void MappedFile::Unmap() {
  if (m_base) munmap(m_base, size_t(m_length));
  m_base = nullptr;
  m_length = 0;
}

bool MappedFile::Read(int64_t offset, void* out, size_t count) {
  if (!m_base || offset < 0 || offset > m_length || int64_t(count) > m_length - offset) return false;
  if (++m_readsSinceTrim >= kReadsPerTrim) {
    m_readsSinceTrim = 0;
    madvise(m_base, size_t(m_length), MADV_DONTNEED);
  }
  sigjmp_buf read;
  if (sigsetjmp(read, 0) != 0) return false;
  t_guardedRead = &read;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(out, m_base + offset, count);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  t_guardedRead = nullptr;
  return true;
}

}  // namespace kes
