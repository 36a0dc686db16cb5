// The "Contents" stream of a report file for the reader's tests: read out
// of a written file, written into a new one, and split into records.
#pragma once

#include <gtest/gtest.h>

#include <string>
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

}  // namespace kes::test
