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

bool PageDeflater::submit(std::string& content, std::vector<size_t>& ends) {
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
    jobEnds_.swap(ends);
    ends.swap(spareEnds_);
    ends.clear();
    working_ = true;
    finished_ = false;
  }
  pending_ = true;
  wake_.notify_one();
  return true;
}

size_t PageDeflater::collect() {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return finished_; });
  pending_ = false;
  finished_ = false;
  // The batch's buffers become the spare ones the next submit() gives back.
  spare_.swap(job_);
  spareEnds_.swap(jobEnds_);
  return outEnds_.size();
}

const char* PageDeflater::page(size_t i, size_t& length) const {
  const size_t begin = i ? outEnds_[i - 1] : 0;
  length = outEnds_[i] - begin;
  return out_.data() + begin;
}

void PageDeflater::deflateBatch() {
  outEnds_.clear();
  if (!zip_ && !(zip_ = libdeflate_alloc_compressor(level_))) return;
  try {
    outEnds_.reserve(jobEnds_.size());
    size_t begin = 0, at = 0;
    for (size_t end : jobEnds_) {
      const size_t length = end - begin;
      const size_t bound = libdeflate_zlib_compress_bound(zip_, length);
      if (out_.size() < at + bound) out_.resize(at + bound);
      const size_t n = libdeflate_zlib_compress(zip_, job_.data() + begin, length, out_.data() + at, bound);
      if (n == 0) return;
      at += n;
      outEnds_.push_back(at);
      begin = end;
    }
  } catch (const std::bad_alloc&) {
    // The pages deflated so far are answered; the writer fails the rest.
  }
}

void PageDeflater::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return working_ || stop_; });
    if (stop_) return;
    // The batch and the output are the worker's until it finishes; the
    // thread that submitted them waits for finished_ before it looks.
    lock.unlock();
    deflateBatch();
    lock.lock();
    working_ = false;
    finished_ = true;
    done_.notify_one();
  }
}

}  // namespace kes::gdi
