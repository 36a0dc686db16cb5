// The record stream alone: records written into a report library or a
// stream file with no document (the document's records and the verdict of
// a save are tested in tests/document/test_report_records.cpp).
#include <gtest/gtest.h>

#include <functional>

#include "reportfile/record_stream.h"
#include "reportfile/report_files.h"
#include "tests/support/testsupport.h"
#include "tests/reportfile/stream_helpers.h"

using namespace kes;
using kes::test::hex;
using kes::test::MemoryStream;
using kes::test::recordsOf;

namespace {

// A report library and a stream writing either form.
struct StreamWriter {
  ReportFiles files;
  RecordStream stream{files};
  MemoryStream file;

  StreamWriter() {
    std::string path = kes::test::scratchDir("stream") + "/r.kp6";
    files.m_pReportLibrary = files.CreateLibrary(path, kLibShareDenyWrite, nullptr, kLibraryReports, 512);
  }
  // Runs the body in one form and gives the bytes it wrote.
  std::string write(bool fileForm, const std::function<int(RecordStream&)>& body) {
    stream.m_nOverflow = 0;
    stream.m_bRecordTooLong = false;
    if (fileForm) {
      file.bytes.clear();
      stream.m_pStreamFile = &file;
      body(stream);
      stream.m_pStreamFile = nullptr;
      return file.bytes;
    }
    int32_t chain = files.AllocLibraryChain(files.m_pReportLibrary);
    body(stream);
    return kes::test::readChain(files, chain);
  }
};

}  // namespace

TEST(RecordStream, TextsAndEndRecordInBothForms) {
  StreamWriter w;
  auto body = [](RecordStream& s) {
    uint8_t buf[64];
    RecordBuffer b(buf, sizeof buf);
    s.PutCountedString(b, "");
    s.PutCountedString(b, "AB");
    s.PutString(b, "C");
    return s.PutRecord(75, b) || s.PutStringRecord(22, "") || s.PutStringRecord(23, "F") ||
           s.yxput(kRecordEnd, 0, nullptr);
  };
  EXPECT_EQ(hex(w.write(true, body)),
            "4B 00 06 00 00 41 42 00 43 00 "  // counted texts as plain texts
            "16 40 01 00 00 17 40 02 00 46 00 02 00 00 00");
  EXPECT_EQ(hex(recordsOf(w.write(false, body))),
            "4B 00 05 00 00 02 41 42 43 "
            "16 00 00 00 17 00 01 00 46 02 00 00 00");
  EXPECT_EQ(w.stream.m_nOverflow, 0);
}

TEST(RecordStream, PiecesMakeOneRecord) {
  StreamWriter w;
  auto body = [](RecordStream& s) {
    RecordPiece pieces[] = {{2, "\x01\x00"}, {3, "abc"}, {1, "\0"}, {0, nullptr}};
    return s.yxMultiPut(103, pieces);
  };
  EXPECT_EQ(hex(w.write(true, body)), "67 00 06 00 01 00 61 62 63 00");
  EXPECT_EQ(hex(recordsOf(w.write(false, body))), "67 00 06 00 01 00 61 62 63 00");
}
