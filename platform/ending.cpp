#include "platform/ending.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/tempfiles.h"

namespace kes {

namespace {

// Requests noted by the handler and seen by the program: counts, so that
// a request that comes after the program saw the ones before is watched
// afresh.
std::atomic<unsigned> g_noted{0}, g_seen{0};
std::atomic<int> g_watches{0};
std::atomic<bool> g_ending{false};
int g_wake[2] = {-1, -1};

// What a forced end says and gives, and the temporaries it removes.
std::mutex g_lock;
std::string g_text;
int g_code = 1;
std::vector<std::string> g_temporaries;

[[noreturn]] void endNow() {
  std::lock_guard<std::mutex> hold(g_lock);
  for (const std::string& path : g_temporaries) unlink(path.c_str());
  RemovePrivateTempFolder();
  for (size_t done = 0; done < g_text.size();) {
    const ssize_t n = write(STDERR_FILENO, g_text.data() + done, g_text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  _exit(g_code);
}

// Waits for requests; each is given kEndGrace to be seen while a watch is
// on, and ends the process when it is not.
void watch() {
  char bytes[64];
  for (;;) {
    if (g_seen.load() == g_noted.load()) {
      const ssize_t n = read(g_wake[0], bytes, sizeof bytes);
      if (n < 0 && errno != EINTR && errno != EAGAIN) return;
      continue;
    }
    const unsigned request = g_noted.load();
    auto waited = std::chrono::steady_clock::duration::zero();
    auto last = std::chrono::steady_clock::now();
    while (int(g_seen.load() - request) < 0) {
      const auto now = std::chrono::steady_clock::now();
      // Time counts only while a watch is on: outside one the program is
      // in no run and sees the request in its event loop.
      if (g_watches.load() > 0) waited += now - last;
      last = now;
      if (waited >= kEndGrace) {
        g_ending.store(true);
        endNow();
      }
      pollfd p{g_wake[0], POLLIN, 0};
      if (poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
        [[maybe_unused]] const ssize_t n = read(g_wake[0], bytes, sizeof bytes);
      }
    }
  }
}

}  // namespace

void ArmEndWatchdog(std::string text, int code) {
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_text = std::move(text);
    g_code = code;
  }
  static std::once_flag started;
  std::call_once(started, [] {
    // Not blocking for the handler: a burst of signals never stops it.
    if (pipe2(g_wake, O_CLOEXEC) != 0) return;
    fcntl(g_wake[1], F_SETFL, fcntl(g_wake[1], F_GETFL) | O_NONBLOCK);
    std::thread(watch).detach();
  });
}

void NoteEndRequest() {
  g_noted.fetch_add(1);
  if (g_wake[1] < 0) return;
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] ssize_t n = write(g_wake[1], &byte, 1);
  errno = saved;
}

void AcknowledgeEndRequests() {
  const unsigned noted = g_noted.load();
  if (g_seen.load() != noted) g_seen.store(noted);
  // The process is being ended: nothing more is done here.
  while (g_ending.load()) pause();
}

EndWatch::EndWatch() { g_watches.fetch_add(1); }
EndWatch::~EndWatch() { g_watches.fetch_sub(1); }

void RegisterTemporaryFile(const std::string& path) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (std::find(g_temporaries.begin(), g_temporaries.end(), path) == g_temporaries.end())
    g_temporaries.push_back(path);
}

void ForgetTemporaryFile(const std::string& path) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_temporaries.erase(std::remove(g_temporaries.begin(), g_temporaries.end(), path), g_temporaries.end());
}

}  // namespace kes
