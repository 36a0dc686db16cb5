/*
** Little-endian byte reader and writer for the packed records of report
** files, tables, index files and driver records.
**
** A reader never reads outside its span: a read past the end yields zero
** (or leaves the destination zeroed) and marks the reader failed, so a
** caller can read a whole record and test ok() once at the end.
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace kes {

// The first and the last word of n bytes, n at least a word and at most two:
// together they cover all n.
template <typename Word>
inline void copyHeadAndTail(unsigned char* d, const unsigned char* s, size_t n) {
  Word head, tail;
  std::memcpy(&head, s, sizeof head);
  std::memcpy(&tail, s + n - sizeof tail, sizeof tail);
  std::memcpy(d, &head, sizeof head);
  std::memcpy(d + n - sizeof tail, &tail, sizeof tail);
}

// Whole blocks of Block bytes of n (more than one block), the last one
// ending at the last byte.
template <size_t Block>
inline void copyInBlocks(unsigned char* d, const unsigned char* s, size_t n) {
  for (size_t k = 0; k + Block < n; k += Block) std::memcpy(d + k, s + k, Block);
  std::memcpy(d + n - Block, s + n - Block, Block);
}

// Copies n bytes of regions that do not overlap; the short runs of field
// values (up to 128 bytes) without a call.
inline void copyBytes(void* to, const void* from, size_t n) {
  auto* d = static_cast<unsigned char*>(to);
  const auto* s = static_cast<const unsigned char*>(from);
  if (n > 128) {
    std::memcpy(d, s, n);
  } else if (n > 64) {
    copyInBlocks<32>(d, s, n);
  } else if (n > 16) {
    copyInBlocks<16>(d, s, n);
  } else if (n >= 8) {
    copyHeadAndTail<uint64_t>(d, s, n);
  } else if (n >= 4) {
    copyHeadAndTail<uint32_t>(d, s, n);
  } else {
    for (size_t i = 0; i < n; ++i) d[i] = s[i];
  }
}

inline uint16_t loadU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t loadU32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t loadU64(const uint8_t* p) { return uint64_t(loadU32(p)) | (uint64_t(loadU32(p + 4)) << 32); }
inline void storeU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void storeU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void storeU64(uint8_t* p, uint64_t v) {
  storeU32(p, uint32_t(v));
  storeU32(p + 4, uint32_t(v >> 32));
}
inline uint16_t loadU16be(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t loadU32be(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

class ByteReader {
 public:
  ByteReader() = default;
  ByteReader(const void* data, size_t size) : p_(static_cast<const uint8_t*>(data)), n_(size) {}
  explicit ByteReader(std::string_view s) : ByteReader(s.data(), s.size()) {}
  explicit ByteReader(const std::vector<uint8_t>& v) : ByteReader(v.data(), v.size()) {}

  bool ok() const { return ok_; }
  size_t pos() const { return pos_; }
  size_t size() const { return n_; }
  size_t remaining() const { return n_ - pos_; }
  bool atEnd() const { return pos_ >= n_; }
  const uint8_t* data() const { return p_; }

  // Moves to an absolute offset; an offset past the end fails the reader.
  bool seek(size_t pos) {
    if (pos > n_) return fail();
    pos_ = pos;
    return true;
  }
  bool skip(size_t count) {
    if (count > remaining()) return fail();
    pos_ += count;
    return true;
  }

  uint8_t u8() {
    if (!need(1)) return 0;
    return p_[pos_++];
  }
  int8_t i8() { return int8_t(u8()); }
  uint16_t u16() {
    if (!need(2)) return 0;
    uint16_t v = loadU16(p_ + pos_);
    pos_ += 2;
    return v;
  }
  int16_t i16() { return int16_t(u16()); }
  uint32_t u32() {
    if (!need(4)) return 0;
    uint32_t v = loadU32(p_ + pos_);
    pos_ += 4;
    return v;
  }
  int32_t i32() { return int32_t(u32()); }
  uint64_t u64() {
    if (!need(8)) return 0;
    uint64_t v = loadU64(p_ + pos_);
    pos_ += 8;
    return v;
  }
  int64_t i64() { return int64_t(u64()); }
  double f64() {
    uint64_t bits = u64();
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
  }
  float f32() {
    uint32_t bits = u32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  // Copies count bytes; on a short read the destination is zero-filled.
  bool bytes(void* dst, size_t count) {
    if (!need(count)) {
      std::memset(dst, 0, count);
      return false;
    }
    std::memcpy(dst, p_ + pos_, count);
    pos_ += count;
    return true;
  }
  // A view of the next count bytes (empty and failed on a short read).
  std::string_view view(size_t count) {
    if (!need(count)) return {};
    std::string_view v(reinterpret_cast<const char*>(p_ + pos_), count);
    pos_ += count;
    return v;
  }
  // A fixed-width text field up to its first NUL.
  std::string text(size_t width) {
    std::string_view v = view(width);
    size_t nul = v.find('\0');
    return std::string(nul == std::string_view::npos ? v : v.substr(0, nul));
  }

 private:
  bool need(size_t count) {
    if (!ok_ || count > n_ - pos_) return fail();
    return true;
  }
  bool fail() {
    ok_ = false;
    return false;
  }

  const uint8_t* p_ = nullptr;
  size_t n_ = 0;
  size_t pos_ = 0;
  bool ok_ = true;
};

class ByteWriter {
 public:
  ByteWriter() = default;

  void u8(uint8_t v) { buf_.push_back(v); }
  void i8(int8_t v) { u8(uint8_t(v)); }
  void u16(uint16_t v) {
    size_t at = grow(2);
    storeU16(buf_.data() + at, v);
  }
  void i16(int16_t v) { u16(uint16_t(v)); }
  void u32(uint32_t v) {
    size_t at = grow(4);
    storeU32(buf_.data() + at, v);
  }
  void i32(int32_t v) { u32(uint32_t(v)); }
  void u64(uint64_t v) {
    size_t at = grow(8);
    storeU64(buf_.data() + at, v);
  }
  void i64(int64_t v) { u64(uint64_t(v)); }
  void f64(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    u64(bits);
  }
  void f32(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    u32(bits);
  }
  void bytes(const void* src, size_t count) {
    const uint8_t* s = static_cast<const uint8_t*>(src);
    buf_.insert(buf_.end(), s, s + count);
  }
  void bytes(std::string_view s) { bytes(s.data(), s.size()); }
  void zeros(size_t count) { buf_.insert(buf_.end(), count, 0); }
  // A text in a fixed-width field: cut to width, padded with NULs.
  void text(std::string_view s, size_t width) {
    size_t n = s.size() < width ? s.size() : width;
    bytes(s.data(), n);
    zeros(width - n);
  }
  // Overwrites already written bytes (lengths filled in afterwards).
  void patchU16(size_t at, uint16_t v) { storeU16(buf_.data() + at, v); }
  void patchU32(size_t at, uint32_t v) { storeU32(buf_.data() + at, v); }

  size_t size() const { return buf_.size(); }
  const std::vector<uint8_t>& buffer() const { return buf_; }
  std::vector<uint8_t>& buffer() { return buf_; }
  std::string str() const { return std::string(buf_.begin(), buf_.end()); }
  void clear() { buf_.clear(); }

 private:
  size_t grow(size_t count) {
    size_t at = buf_.size();
    buf_.resize(at + count);
    return at;
  }
  std::vector<uint8_t> buf_;
};

}  // namespace kes
