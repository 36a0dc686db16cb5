#include "platform/gdi/page_deflater.h"

#include <libdeflate.h>

#include <new>
#include <system_error>

namespace kes::gdi {

PageDeflater::~PageDeflater() {
  if (started_) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    worker_.join();
  }
  if (zip_) libdeflate_free_compressor(zip_);
}

bool PageDeflater::submit(std::string& content) {
  if (!started_) {
    try {
      worker_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      return false;
    }
    started_ = true;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_.swap(content);
    content.swap(spare_);
    content.clear();
    working_ = true;
    finished_ = false;
  }
  pending_ = true;
  wake_.notify_one();
  return true;
}

const char* PageDeflater::collect(size_t& length) {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return finished_; });
  pending_ = false;
  finished_ = false;
  // The page's content becomes the spare buffer the next submit() gives back.
  spare_.swap(job_);
  length = outLength_;
  return outLength_ ? out_.data() : nullptr;
}

void PageDeflater::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return working_ || stop_; });
    if (stop_) return;
    // The job buffer and the output are the worker's until it finishes;
    // the thread that submitted them waits for finished_ before it looks.
    lock.unlock();
    size_t length = 0;
    if (zip_ || (zip_ = libdeflate_alloc_compressor(level_))) {
      const size_t bound = libdeflate_zlib_compress_bound(zip_, job_.size());
      try {
        if (out_.size() < bound) out_.resize(bound);
        length = libdeflate_zlib_compress(zip_, job_.data(), job_.size(), out_.data(), out_.size());
      } catch (const std::bad_alloc&) {
        length = 0;   // the page is reported as not deflated
      }
    }
    lock.lock();
    outLength_ = length;
    working_ = false;
    finished_ = true;
    done_.notify_one();
  }
}

}  // namespace kes::gdi
