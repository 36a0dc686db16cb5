// Helpers of the index reader tests: files in a scratch folder, an opened
// index with its reader, and walks over every key.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "data/files/index_reader.h"
#include "samples/writers/index_files.h"
#include "tests/support/testsupport.h"

namespace kes::test {

inline std::string writeScratch(const std::string& name, const std::string& bytes) {
  std::string path = scratchDir("ix") + "/" + name;
  writeFile(path, bytes);
  return path;
}

// A key and record as the reader hands them back.
struct Step {
  int result = -1;
  std::string key;  // keyLength bytes (text keys)
  double number = 0;  // numeric keys
  uint32_t record = 0;
};

// The reader with one open index and its buffers prepared.
struct OpenedIndex {
  KesCompositeIndexReader reader;
  IndexFile* index = nullptr;
  int openResult = -1;

  OpenedIndex(const std::string& path, const std::string& tag = {}, char keyType = 0) {
    openResult = reader.OpenIndex(path, &index, 0, tag);
    if (openResult == 0) {
      if (keyType) index->keyType = uint8_t(keyType);
      IndexFile* list[1] = {index};
      reader.PrepareIndexBuffers(list, false);
    }
  }
  ~OpenedIndex() {
    if (index) {
      IndexFile* list[1] = {index};
      reader.FreeIndexKeyBuffers(list, false);
      reader.CloseIndex(index);
    }
  }
  OpenedIndex(const OpenedIndex&) = delete;
  OpenedIndex& operator=(const OpenedIndex&) = delete;

  bool numericKey() const {
    char t = char(index->keyType & 0xFF);
    if (index->kind == IndexKindKesx) return (index->keyType >> 8) != 1;
    if (index->kind == IndexKindNtx) return false;
    return t != 'C' && t != 0;
  }

  Step take(int result, const char* buffer, uint32_t record) const {
    Step s;
    s.result = result;
    s.record = record;
    if (numericKey())
      std::memcpy(&s.number, buffer, 8);
    else
      s.key.assign(buffer, size_t(index->keyLength));
    return s;
  }

  int seekText(const std::string& text, uint32_t* record = nullptr) {
    uint32_t r = 0;
    int d = reader.SeekIndexValue(index, text.data(), &r, int(text.size()));
    if (record) *record = r;
    return d;
  }
  int seekNumber(double v, uint32_t* record = nullptr) {
    uint32_t r = 0;
    char value[8];
    std::memcpy(value, &v, 8);
    int d = reader.SeekIndexKey(index, value, &r);
    if (record) *record = r;
    return d;
  }
  Step next() {
    char buf[kIndexKeyBufferSize] = {};
    uint32_t rec = 0;
    int d = reader.IndexSkipNext(index, buf, &rec);
    return take(d, buf, rec);
  }
  Step previous() {
    char buf[kIndexKeyBufferSize] = {};
    uint32_t rec = 0;
    int d = reader.IndexSkipPrevious(index, buf, &rec);
    return take(d, buf, rec);
  }
  Step current() {
    char buf[kIndexKeyBufferSize] = {};
    uint32_t rec = 0;
    int d = reader.IndexCurrentKey(index, buf, &rec);
    return take(d, buf, rec);
  }
};

// Every record number from the current position on, stepping forward.
inline std::vector<uint32_t> recordsForward(OpenedIndex& o, Step first) {
  std::vector<uint32_t> out;
  for (Step s = first; s.result == 0; s = o.next()) out.push_back(s.record);
  return out;
}

}  // namespace kes::test
