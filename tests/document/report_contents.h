// The "Contents" stream of a report file for the reader's tests: read out
// of a written file, written into a new one, and split into records.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/compound_file.h"
#include "tests/reportfile/writer_fixture.h"

namespace kes::test {

inline std::string contentsOf(const std::string& path) {
  auto r = CompoundFileReader::Open(path);
  std::string contents;
  EXPECT_TRUE(r && r->ReadStream("Contents", contents));
  return contents;
}

inline void writeContents(const std::string& path, const std::string& contents) {
  int error = 0;
  auto w = CompoundFileWriter::Create(path, &error);
  ASSERT_TRUE(w);
  ASSERT_TRUE(w->BeginStream("Contents") && w->Write(contents.data(), contents.size()) && w->EndStream());
  ASSERT_TRUE(w->Commit());
}

// The records after the header (which holds the time of the save).
inline std::vector<Record> afterHeader(const std::string& contents) {
  std::vector<Record> records = splitRecords(contents);
  records.erase(records.begin());
  return records;
}

// One record of the file form: type, length, body.
inline std::string record(unsigned type, const std::string& body) {
  std::string out{char(type & 0xFF), char(type >> 8), char(body.size() & 0xFF), char(body.size() >> 8)};
  return out + body;
}

// Opens the library for reading as the report library and finds the
// entry: the handle and the entry's first slot (0 when it is missing).
inline std::pair<LibraryHandle*, int32_t> openEntry(ReportFiles& rf, const std::string& path, const char* name) {
  LibraryHandle* h = rf.OpenLibrary(path, kLibShareDenyWrite, kLibRead, nullptr, 512);
  LibraryDirectoryNode* node = rf.FindLibraryEntry(h, name);
  EXPECT_TRUE(node);
  rf.m_pReportLibrary = h;
  const int32_t first = node ? node->firstSlot : 0;
  delete node;
  return std::make_pair(h, first);
}

}  // namespace kes::test
