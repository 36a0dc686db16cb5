/*
 * Checks the bytes that a report save produces and the cases in which it is refused. The fixture
 * runs one writer body against either of two targets: an in-memory file stream, or a freshly
 * allocated chain in a scratch library on disk. Tests compare the two results as hex text, since
 * the file form holds some values in 32 bits that the library form narrows to 16 or fewer. Both
 * targets share the stream's overflow and too-long flags, which the body sets and WriteVerdict
 * afterwards turns into a message and a result. The last tests take the criteria conversion on its
 * own, without a document.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <unistd.h>

#include <QWidget>

#include "platform/helpers.h"
#include "platform/edition.h"
#include "expr/criteria_stream.h"
#include "platform/ui/scripted_host.h"
#include "document/kes_doc.h"
#include "document/rep_io.h"
#include "tests/support/testsupport.h"
#include "tests/reportfile/stream_helpers.h"

using namespace kes;
using kes::test::hex;
using kes::test::MemoryStream;
using kes::test::recordsOf;

namespace {

// A document, its report I/O object and both targets of the stream.
struct Writer {
  // Member order matters here: files and io are initialised from doc, so doc must stay declared
  // above them. Destruction runs the other way, so io goes before the document it points to.
  ScriptedDialogHost host;
  std::unique_ptr<QWidget> frame;
  CKesDoc doc;
  ReportFiles& files = doc.reportFiles();
  CKesRepIO io{&doc};
  MemoryStream stream;
  std::string libPath;
  int32_t chain = 0;

  // The application object has to exist before the QWidget is built, as Qt aborts otherwise. The
  // report library is opened last and becomes the target of each library-form write.
  Writer() {
    kes::test::ensureApp();
    frame = std::make_unique<QWidget>();
    doc.dialogs().SetFrameWindow(frame.get());
    doc.CreateReportObjects();
    libPath = kes::test::scratchDir("stream") + "/r.kp6";
    files.m_pReportLibrary = files.CreateLibrary(libPath, kLibShareDenyWrite, nullptr, kLibraryReports, 512);
  }
  // Runs the writer in one form and gives the bytes it wrote.
  std::string write(bool fileForm, const std::function<int(CKesRepIO&)>& body, int* result = nullptr) {
    // Both flags are cleared first, so what a test reads after the call belongs to this write
    // alone. They are left standing on return because WriteVerdict needs them.
    io.stream().m_nOverflow = 0;
    io.stream().m_bRecordTooLong = false;
    if (fileForm) {
      stream.bytes.clear();
      // A non-null stream pointer selects the file form. It is set back to null after the body, or
      // the next library-form write would land in the memory stream instead of its chain.
      io.stream().m_pStreamFile = &stream;
      int r = body(io);
      if (result) *result = r;
      io.stream().m_pStreamFile = nullptr;
      return stream.bytes;
    }
    // Each library-form write gets a new chain, and its number stays in the member so that the
    // test can hand it to WriteVerdict. The bytes are read back before any verdict, which may free
    // the chain.
    chain = files.AllocLibraryChain(files.m_pReportLibrary);
    int r = body(io);
    if (result) *result = r;
    return readChain(chain);
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& m : host.messages()) out.push_back(m.text);
    return out;
  }
  std::string readChain(int32_t first) { return kes::test::readChain(files, first); }
};

}  // namespace

TEST(RecordStream, LengthLimitsRefuseTheSave) {
  Writer w;
  std::string big(65536, 'x');
  // 65,535 data bytes fit both forms.
  int r = -1;
  std::string file = w.write(true, [&](CKesRepIO& io) { return io.stream().yxput(86, 65535, big.data()); }, &r);
  EXPECT_EQ(r, 0);
  // The size is a 4-byte header plus 65,535 data bytes. The header is type 86 (56 00) and the
  // length (FF FF), both little-endian, so 65,535 is the largest length it can express.
  EXPECT_EQ(file.size(), 65539u);
  EXPECT_EQ(hex(file.substr(0, 4)), "56 00 FF FF");
  w.write(false, [&](CKesRepIO& io) { return io.stream().yxput(86, 65535, big.data()); }, &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(w.io.stream().m_nOverflow, 0);

  // 65,536 do not: the file form refuses the record with its own message,
  file = w.write(true, [&](CKesRepIO& io) { return io.stream().PutStringRecord(98, std::string(65535, 'c')); }, &r);
  // The text has 65,535 characters, and its terminating NUL makes the record one byte too long.
  // Nothing reaches the stream, not even the header.
  EXPECT_EQ(r, 1);
  EXPECT_TRUE(file.empty());
  // write() has already cleared the stream pointer, so it is set again for the verdict to be given
  // in the file form. The chain argument is 0 because this form has none.
  w.io.stream().m_pStreamFile = &w.stream;
  EXPECT_EQ(w.io.WriteVerdict(r, 0), 1);
  w.io.stream().m_pStreamFile = nullptr;
  ASSERT_EQ(w.messages().size(), 1u);
  EXPECT_NE(w.messages()[0].find("65,535"), std::string::npos);

  // and the library form refuses the whole save with the same message,
  // freeing the new chain.
  w.write(false, [&](CKesRepIO& io) { return io.stream().yxput(86, 65536, big.data()); }, &r);
  EXPECT_EQ(r, 1);
  EXPECT_TRUE(w.io.stream().m_bRecordTooLong);
  int32_t chain = w.chain;
  EXPECT_EQ(w.io.WriteVerdict(r, chain), 1);
  EXPECT_EQ(w.messages().back(), "This report cannot be saved: one of its records is longer than 65,535 bytes.");
  // The freed chain becomes the head of the library's free list, which shows that a refused save
  // leaves no slots allocated to it.
  EXPECT_EQ(w.files.m_pReportLibrary->freeHead, chain);

  // A counted text over 255 characters refuses it too.
  w.write(false, [&](CKesRepIO& io) {
    // The buffer has room for all 256 characters, so the refusal comes from the count, which is a
    // single byte and ends at 255.
    uint8_t buf[400];
    RecordBuffer b(buf, sizeof buf);
    io.stream().PutCountedString(b, std::string(256, 'n'));
    return io.stream().PutRecord(75, b);
  });
  EXPECT_EQ(w.io.stream().m_nOverflow, 1);
}

TEST(RecordStream, XbaseOverflowMessageNamesItsExtension) {
  Writer w;
  setEdition(Edition::Xbase);
  w.write(false, [](CKesRepIO& io) { return io.stream().yxput(0x10000, 0, nullptr); });
  // The body's own result is passed as 0, yet the verdict is 1: record type 0x10000 does not fit
  // the 16-bit type, and the overflow noted during the write is enough to refuse the save.
  EXPECT_EQ(w.io.WriteVerdict(0, w.chain), 1);
  // The edition lives outside the fixture, so it is set back before the ASSERT below, which could
  // leave the test early and pass Xbase on to later tests.
  setEdition(Edition::Sql);
  ASSERT_FALSE(w.messages().empty());
  EXPECT_NE(w.messages().back().find("(.KXB)"), std::string::npos);
}

TEST(RecordStream, FailedLibraryFlushIsAFailedSave) {
  Writer w;
  LibraryDirectoryNode node;
  node.SetName("Report");
  // The entry's present contents.
  node.firstSlot = w.files.AllocLibraryChain(w.files.m_pReportLibrary);
  // The call names no chain. The bytes go to the one allocated just above, as the read through
  // firstSlot at the end confirms, so the two calls must stay in this order.
  ASSERT_EQ(w.files.WriteLibraryEntry(w.files.m_pReportLibrary, 4, "OLD!", true, false), 0);
  ASSERT_EQ(w.files.AddLibraryEntry(w.files.m_pReportLibrary, &node), 0);

  int r = -1;
  // Each put returns 0 on success, so || runs the second only if the first worked, and the whole
  // is 0 only if both did.
  w.write(false, [](CKesRepIO& io) { return io.stream().PutStringRecord(22, "T") || io.stream().yxput(kRecordEnd, 0, nullptr); }, &r);
  ASSERT_EQ(r, 0);
  int fd = w.files.m_pReportLibrary->file;
  // The library keeps its descriptor number while the file behind it is swapped for a read-only
  // one, so writes through it fail. The duplicate holds the writable file open until the second
  // dup2 puts it back, ahead of the checks that read the library again.
  int saved = dup(fd);
  int ro = ::open(w.libPath.c_str(), O_RDONLY);
  dup2(ro, fd);
  ::close(ro);
  int verdict = w.io.WriteVerdict(r, w.chain);
  dup2(saved, fd);
  ::close(saved);
  EXPECT_EQ(verdict, 1);
  ASSERT_FALSE(w.messages().empty());
  EXPECT_EQ(w.messages().back(), "Library error (disk full) writing report");
  EXPECT_EQ(w.host.messages().back().type, kMsgError);
  // The entry still holds its old report.
  LibraryDirectoryNode* found = w.files.FindLibraryEntry(w.files.m_pReportLibrary, "report");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(w.readChain(found->firstSlot).substr(0, 4), "OLD!");
  // The node returned by the lookup belongs to the caller and has to be freed here. The lookup
  // also ignored case: the entry was added as "Report" and found as "report".
  ReportFiles::FreeLibraryNodes(found);
}

// ---- Band lines, groups, sort fields ----

namespace {
void setUpBands(CKesDoc& doc) {
  doc.bandLine(0).kind = kBandPageHeader;
  doc.bandLine(1).kind = kBandRecord;
  doc.bandLine(1).conditionField = 3;
  doc.bandLine(1).options = 2;  // belongs to table slot 2
  doc.bandLine(1).heightMode = 1;
  doc.bandLine(1).height = 300;
  doc.bandLine(2).kind = kBandPageFooter;
  doc.bandLine(2).flags = 0x1F;  // the selected bit is not stored
  doc.RecountBandLines();
  doc.m_groups[0].field = 5;
  doc.m_groups[0].settings = 0x22;
  doc.m_sortFields[0] = 4;
  doc.m_sortDirections[0] = 0x0100;
}
// Builds the expected text for eight group or sort records, one per level. Level 0 carries the
// given values; the others are empty, with field -1 and a last byte of 1 for sorts (133, 11) or 0
// for groups. A wide record holds 6 data bytes (level, 4-byte field, byte), a narrow one 4. Each
// byte starts with a space, so the result can be appended directly to other hex text.
std::string eightFrom(unsigned type, bool wide, unsigned firstField, unsigned firstByte) {
  std::string out;
  char buf[64];
  for (int i = 0; i < 8; ++i) {
    unsigned field = i == 0 ? firstField : 0xFFFFFFFF;
    unsigned byte = i == 0 ? firstByte : (type == 133 || type == 11 ? 1 : 0);
    if (wide)
      std::snprintf(buf, sizeof buf, " %02X 00 06 00 %02X %02X %02X %02X %02X %02X", type, i, field & 0xFF,
                    (field >> 8) & 0xFF, (field >> 16) & 0xFF, field >> 24, byte);
    else
      std::snprintf(buf, sizeof buf, " %02X 00 04 00 %02X %02X %02X %02X", type, i, field & 0xFF,
                    (field >> 8) & 0xFF, byte);
    out += buf;
  }
  return out;
}
}  // namespace

TEST(BandRecords, BothFormsByteForByte) {
  Writer w;
  setUpBands(w.doc);
  auto body = [](CKesRepIO& io) { return io.PutBandSortRecords(); };
  // The file form uses types of its own for wide values: 82 holds field 3 as 03 00 00 00 and 83
  // holds height 300 as 2C 01 00 00. The library form writes the same values under 23 and 46 in
  // two bytes. Records 0A, 25 and 33 are alike in both.
  EXPECT_EQ(hex(w.write(true, body)),
            "0A 00 03 00 0A 3C 78 "
            "25 00 03 00 00 00 19 "
            "82 00 05 00 01 03 00 00 00 "
            "33 00 02 00 01 02 "
            "83 00 06 00 01 01 2C 01 00 00" +
                eightFrom(132, true, 5, 0x22) + eightFrom(133, true, 4, 0));
  // A chain read back holds more than the records written to it, so recordsOf reduces it to them
  // before the comparison.
  EXPECT_EQ(hex(recordsOf(w.write(false, body))),
            "0A 00 03 00 0A 3C 78 "
            "25 00 03 00 00 00 19 "
            "23 00 03 00 01 03 00 "
            "33 00 02 00 01 02 "
            "46 00 04 00 01 01 2C 01" +
                eightFrom(12, false, 5, 0x22) + eightFrom(11, false, 4, 0));
  EXPECT_EQ(w.io.stream().m_nOverflow, 0);  // empty levels (-1) are not an overflow
}

TEST(BandRecords, PlainLinesWriteOnlyKindsAndFlags) {
  Writer w;
  w.doc.bandLine(0).kind = kBandRecord;
  w.doc.RecountBandLines();
  std::string out = w.write(true, [](CKesRepIO& io) { return io.PutBandSortRecords(); });
  EXPECT_EQ(hex(out.substr(0, 12)), "0A 00 01 00 3C 25 00 01 00 00 84 00");
  // The first 10 bytes are the kinds and flags records, 4 + 1 bytes each for the single line.
  // Eight group and eight sort records of 10 bytes follow even when no level is used.
  EXPECT_EQ(out.size(), 10 + 16 * 10u);
}

// The offsets build on the 10 bytes of kinds and flags. A field then sits after a 4-byte header
// and an index byte, at 15; a height has a mode byte before it too, so 16; the first sort field
// comes after eight 10-byte group records, at 95. 70000 is 0x11170, hence 70 11 01 00. A height of
// -5 is refused by the library as well, although -1 in an empty level is not.
TEST(BandRecords, WideValuesRefuseOnlyTheLibrary) {
  struct Case {
    const char* what;
    std::function<void(CKesDoc&)> set;
    size_t at;          // where the file form holds the value
    const char* wide;   // the value's bytes there
  } cases[] = {
      {"condition", [](CKesDoc& d) { d.bandLine(0).conditionField = 70000; }, 15, "70 11 01 00"},
      {"height", [](CKesDoc& d) { d.bandLine(0).heightMode = 2, d.bandLine(0).height = 70000; }, 16,
       "70 11 01 00"},
      {"negative height", [](CKesDoc& d) { d.bandLine(0).heightMode = 2, d.bandLine(0).height = -5; }, 16,
       "FB FF FF FF"},
      {"group", [](CKesDoc& d) { d.m_groups[0].field = 70000; }, 15, "70 11 01 00"},
      {"sort", [](CKesDoc& d) { d.m_sortFields[0] = 0x10000; }, 15 + 80, "00 00 01 00"},
  };
  for (const Case& c : cases) {
    Writer w;
    w.doc.bandLine(0).kind = kBandRecord;
    w.doc.RecountBandLines();
    c.set(w.doc);
    std::string file = w.write(true, [](CKesRepIO& io) { return io.PutBandSortRecords(); });
    EXPECT_EQ(hex(file.substr(c.at, 4)), c.wide) << c.what;
    EXPECT_EQ(w.io.stream().m_nOverflow, 0) << c.what;
    w.write(false, [](CKesRepIO& io) { return io.PutBandSortRecords(); });
    EXPECT_EQ(w.io.stream().m_nOverflow, 1) << c.what;
  }
}

// ---- Page settings ----

TEST(PageRecords, BothFormsByteForByte) {
  Writer w;
  PageSettings& p = w.doc.m_page;
  p.paperLength = 2794;
  p.paperWidth = 2159;
  p.topMargin = 50;
  p.bottomMargin = 60;
  p.leftMargin = 70;
  p.rightMargin = 80;
  p.landscape = 1;
  p.paperSource = 7;
  p.fieldIndex = -1;
  p.paperCode = 9;
  p.measureMode = 1;
  w.doc.m_nPitch = 12;
  // The print dialog's settings are the document's.
  p.copies = 2;
  p.collate = 1;
  p.printDestination = 2;
  w.doc.m_printFileName = "out.prn";
  w.doc.m_runSettings.startPage = 1;
  w.doc.m_runSettings.endPage = 9999;
  PageRecordSettings& r = w.files.m_pageRecord;
  r.compress = 1;
  r.outputSelector = 0;
  r.recordLines = 1;
  r.pitchCode = 1;
  r.semicolon = 1;
  r.convertedFonts = 1;
  r.recordBreak = 0;
  r.recordHeight = 100;
  r.linesPerInch = 6;
  r.recordColumnsLess1 = 1;
  r.recordWidth = 400;
  r.recordCopies = 3;
  r.summary = 1;
  r.labelColumns = 2;
  r.labelStockName = "Avery 5160";
  auto body = [](CKesRepIO& io) { return io.PutPageRecords(); };
  // These records are the same in both forms, so they are written once and spliced between those
  // that differ.
  const std::string common1 =
      "31 00 02 00 02 00 "              // 49 copies
      "1F 00 01 00 02 "                 // 31 record lines
      "44 00 03 00 0D 00 00 ";          // 68 pitch code | landscape | semicolon
  // Lengths and margins are 16-bit here: paper length 2794 is EA 0A and width 2159 is 6F 08. The
  // stock name in record 93 has a two-byte count, 0A 00, and no terminator.
  const std::string common2 =
      "28 00 03 00 06 EA 0A "           // 40 lines per inch, paper length
      "45 00 0C 00 32 00 3C 00 46 00 50 00 0C 00 6F 08 "
      "30 00 09 00 01 90 01 FF FF 03 00 01 02 "
      "5D 00 11 00 00 00 00 00 00 0A 00 41 76 65 72 79 20 35 31 36 30 ";
  // The print file name ends in a NUL here, while the library form puts the count 07 in front;
  // either way record 17 has 12 data bytes. Paper code 9 takes four bytes in record 87 and two in
  // 5A.
  EXPECT_EQ(hex(w.write(true, body)),
            "11 00 0C 00 02 98 02 00 6F 75 74 2E 70 72 6E 00 " + common1 +
                "86 00 08 00 01 00 07 00 00 00 64 00 " + common2 +
                "87 00 05 00 01 09 00 00 00 "
                "3F 00 08 00 01 00 00 00 0F 27 00 00");
  EXPECT_EQ(hex(recordsOf(w.write(false, body))),
            "11 00 0C 00 02 98 02 00 07 6F 75 74 2E 70 72 6E " + common1 +
                "22 00 06 00 01 00 00 07 64 00 " + common2 +
                "5A 00 03 00 01 09 00 "
                "3F 00 08 00 01 00 00 00 0F 27 00 00");

  // Printing to the printer: the name is not stored; no stock, no 93.
  p.printDestination = 0;
  r.labelStockName.clear();
  std::string plain = w.write(true, body);
  // The name is still set in the document, but the record shrinks from 12 data bytes to 4.
  EXPECT_EQ(hex(plain.substr(0, 8)), "11 00 04 00 02 98 00 00");
  // The explicit length of 2 is needed because the literal contains a NUL, at which the string
  // would otherwise end.
  EXPECT_EQ(plain.find(std::string("\x5D\x00", 2)), std::string::npos);
}

// ---- Selection criteria ----

TEST(CriteriaRecords, MemoryFormInFilesNarrowInLibraries) {
  Writer w;
  // (field 3 = "AB") AND field 70000 between 1 and 2
  const uint8_t stream[] = {'(', 32, 3, 0, 0, 0, 1, '"', 'A', 'B', 0, '*', ')', 24,
                            32, 0x70, 0x11, 1, 0, 7, '%', 1, '%', 0, '*', 0};
  w.doc.composite()->m_criteria.assign(std::begin(stream), std::end(stream));
  auto body = [](CKesRepIO& io) { return io.PutCriteriaRecords(); };
  std::string file = w.write(true, body);
  // All 26 bytes (1A) are stored unchanged. In the library form each of the two field references,
  // token 32, loses two bytes, which gives 22 (16).
  EXPECT_EQ(hex(file.substr(0, 4)), "88 00 1A 00");
  EXPECT_EQ(file.substr(4), std::string(reinterpret_cast<const char*>(stream), sizeof stream));
  EXPECT_EQ(w.io.stream().m_nOverflow, 0);

  std::string lib = recordsOf(w.write(false, body));
  EXPECT_EQ(hex(lib),
            "12 00 16 00 28 20 03 00 01 22 41 42 00 2A 29 18 20 70 11 07 25 01 25 00 2A 00");
  EXPECT_EQ(w.io.stream().m_nOverflow, 1);  // 70,000 does not fit 16 bits

  w.doc.composite()->m_criteria[15] = 0;  // field 0x10000 -> 0
  w.doc.composite()->m_criteria[16] = 0;
  w.doc.composite()->m_criteria[17] = 0;
  w.write(false, body);
  EXPECT_EQ(w.io.stream().m_nOverflow, 0);

  // No criteria, no record; no conversion buffer, no record either.
  int r = -1;
  failHeapAllocationAfter(1);
  // Two zero bytes at the start of the chain mean that no record header was written. The failure
  // setting is taken back right after, before the checks and later writes allocate again.
  EXPECT_EQ(w.write(false, body, &r).substr(0, 2), std::string(2, '\0'));
  failHeapAllocationAfter(0);
  EXPECT_NE(r, 0);
  w.doc.composite()->m_criteria.clear();
  EXPECT_TRUE(w.write(true, body, &r).empty());
  EXPECT_EQ(r, 0);
}

TEST(CriteriaRecords, NarrowAndWidenAreInverse) {
  // The eight bytes after '#' contain zeros, so the walk has to go by token lengths and cannot
  // stop at the first zero byte.
  const uint8_t stream[] = {32, 7, 0, 0, 0, 3, '#', 0, 0, 0, 0, 0, 0, 0x59, 0x40, '*', 24,
                            32, 0xFF, 0xFF, 0xFF, 0xFF, 13, '%', 1, '*', 0};
  size_t narrowLength = KesCompositeCriteria::CriteriaConvertedLength(stream, sizeof stream, 0);
  // The last argument 0 narrows and 1 widens. Two references at two bytes each make the narrow
  // form 4 bytes shorter, 23 instead of 27.
  EXPECT_EQ(narrowLength, sizeof stream - 4);
  std::vector<uint8_t> narrow(narrowLength), wide(sizeof stream);
  ASSERT_EQ(KesCompositeCriteria::ConvertCriteriaRefs(stream, sizeof stream, narrow.data(), narrow.size(), 0), 0);
  EXPECT_EQ(KesCompositeCriteria::CriteriaConvertedLength(narrow.data(), narrow.size(), 1), sizeof stream);
  ASSERT_EQ(KesCompositeCriteria::ConvertCriteriaRefs(narrow.data(), narrow.size(), wide.data(), wide.size(), 1), 0);
  // A deleted field (-1) comes back as the key 0xFFFF, which no field has.
  EXPECT_EQ(hex(std::string_view(reinterpret_cast<const char*>(wide.data()), 6)), "20 07 00 00 00 03");
  // Widening fills the upper half with zeros and does not extend the sign, so -1 is the one value
  // here that does not survive the round trip. Offset 17 is where the second reference starts.
  EXPECT_EQ(hex(std::string_view(reinterpret_cast<const char*>(wide.data()) + 17, 5)), "20 FF FF 00 00");

  // A token cut off by the end, a target too small, no source: refused.
  EXPECT_EQ(KesCompositeCriteria::ConvertCriteriaRefs(stream, 9, wide.data(), wide.size(), 0), 1);
  EXPECT_EQ(KesCompositeCriteria::ConvertCriteriaRefs(stream, sizeof stream, narrow.data(), 5, 0), 1);
  EXPECT_EQ(KesCompositeCriteria::ConvertCriteriaRefs(nullptr, 0, wide.data(), wide.size(), 1), 1);
  const uint8_t text[] = {'"', 'A', 'B'};  // no NUL
  // A length of 0 marks a token that does not end within the given bytes, so a caller stepping
  // through a stream must stop on it or it would never advance.
  EXPECT_EQ(CriteriaTokenLength(text, sizeof text), 0u);
}
