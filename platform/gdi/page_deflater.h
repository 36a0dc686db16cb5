/*
** Page content deflated on a worker thread while the next page is drawn.
**
** One page is in flight at a time: submit() hands the page's content over
** (the caller's buffer is swapped with the deflater's spare one, so no
** buffer is copied or allocated per page), and collect() waits for it and
** gives the deflated bytes, which stay valid until the next submit(). The
** worker keeps its own compressor; it is started by the first submit().
*/
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct libdeflate_compressor;

namespace kes::gdi {

class PageDeflater {
 public:
  explicit PageDeflater(int level) : level_(level) {}
  ~PageDeflater();
  PageDeflater(const PageDeflater&) = delete;
  PageDeflater& operator=(const PageDeflater&) = delete;

  // Starts deflating content, which is left holding an empty buffer. The
  // page before must have been collected. False when no worker could be
  // started (content is then unchanged).
  bool submit(std::string& content);
  // Whether a page was submitted and not yet collected.
  bool pending() const { return pending_; }
  // Waits for the page in flight: its deflated bytes in zlib's wrapper,
  // or a null pointer when it could not be deflated.
  const char* collect(size_t& length);

 private:
  void run();

  const int level_;
  std::thread worker_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  bool started_ = false, pending_ = false, working_ = false, finished_ = false, stop_ = false;
  std::string job_, spare_;
  std::vector<char> out_;
  size_t outLength_ = 0;
  libdeflate_compressor* zip_ = nullptr;
};

}  // namespace kes::gdi
