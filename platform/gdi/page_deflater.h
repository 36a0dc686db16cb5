/*
** Pages' content deflated on a worker thread while the next pages are
** drawn.
**
** Pages go over in batches, one batch in flight at a time: submit() hands
** over a buffer holding several pages' content one after another and the
** end of each page in it (both are swapped with the deflater's spare ones,
** so nothing is copied or allocated per page), and collect() waits for the
** batch and answers how many pages it deflated; page() then gives each
** page's deflated bytes, valid until the next submit(). Handing pages over
** a batch at a time keeps the thread's wake-ups few: on a virtual machine
** a wake-up per page cost more than deflating the page. The worker keeps
** its own compressor; it is started by the first submit().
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

  // Starts deflating the pages of content, page i ending at ends[i]; both
  // are left empty. The batch before must have been collected. False when
  // no worker could be started (both are then unchanged).
  bool submit(std::string& content, std::vector<size_t>& ends);
  // Whether a batch was submitted and not yet collected.
  bool pending() const { return pending_; }
  // Waits for the batch in flight: the number of its pages deflated (all
  // of them, or fewer when memory ran short).
  size_t collect();
  // The deflated bytes of page i of the batch collected, in zlib's wrapper.
  const char* page(size_t i, size_t& length) const;

 private:
  void run();
  void deflateBatch();

  const int level_;
  std::thread worker_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  bool started_ = false, pending_ = false, working_ = false, finished_ = false, stop_ = false;
  std::string job_, spare_;
  std::vector<size_t> jobEnds_, spareEnds_;
  std::vector<char> out_;
  std::vector<size_t> outEnds_;   // the end of each page's deflated bytes in out_
  libdeflate_compressor* zip_ = nullptr;
};

}  // namespace kes::gdi
