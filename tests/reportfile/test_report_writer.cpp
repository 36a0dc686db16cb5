// The report writer over a host standing in for the document: the write
// order, the report-level records, data sources, tables and fields, layout
// items, in both forms; report files and library entries.
#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/compound_file.h"
#include "reportfile/report_reader.h"
#include "reportfile/report_writer.h"
#include "tests/reportfile/writer_fixture.h"

using namespace kes;
using namespace kes::test;

namespace {

// This flag is ORed onto a type number in the expected lists. In the file form records such as 52,
// 4, 91, 22 and 23 carry it, while the library form writes the same types bare, so a lookup by
// type has to include it for one form and leave it out for the other.
constexpr unsigned T = kRecordTextFlag;

// The smallest report: one master table with one field.
void minimalReport(FakeHost& h) {
  h.addTable(0, "orders", "ORD", 0, 0);
  FieldRecord& id = h.addField("ID", 0, kKindNumeric);
  id.width = 6;
  id.typeface = 0;
  // The copy takes ten characters and leaves out the literal's terminating NUL, and record 147 is
  // later expected to hold these ten characters and nothing more.
  std::memcpy(h.data.serial, "AB12CD34EF", 10);
}

}  // namespace

TEST(ReportWriter, WriteOrderAndReportLevelRecords) {
  WriterBench b;
  minimalReport(b.host);
  std::vector<Record> file = b.fileForm();
  ASSERT_EQ(b.result, 0);
  // The order is part of the format under test: 1 opens the file and 2 closes it. The source group
  // 139, 138, 108, 91 comes before the table's records, and the field's 122 comes after them.
  EXPECT_EQ(typesOf(file), (std::vector<unsigned>{1, 33, 81, 97, 147, 150, 139 | T, 138 | T, 108, 91 | T, 118, 105,
                                                  52 | T, 76, 4 | T, 122, 10, 17, 21, 22 | T, 23 | T, 129, 88, 2}));
  // The first two bytes, 08 and 02, are the revision and minor revision that the round-trip test
  // at the end reads back as 8 and 2. The tail is a NUL-terminated text.
  EXPECT_EQ(hex(file[0].data), "08 02 D1 07 03 09 0E 05 07 57 69 6E 64 6F 77 73 00");
  EXPECT_EQ(hex(ofType(file, 97)[0]), "00 00 01 00 B7 00 00 00");
  EXPECT_EQ(ofType(file, 147)[0], "AB12CD34EF");
  // With every text empty the record is 29 bytes, and the three NULs after the first 12 bytes are
  // three empty strings. The long-text test builds its sizes and offsets on this layout.
  EXPECT_EQ(hex(ofType(file, 150)[0]), "00 00 00 00 FF FF FF FF FF FF FF FF 00 00 00 "  // three NULs
                                       "00 00 00 00 00 00 FF FF FF FF FF FF FF FF");
  EXPECT_EQ(hex(ofType(file, 21)[0]), "01 24");
  // The screen, the grid, and a last byte: picture sizes are in the measure.
  EXPECT_EQ(hex(ofType(file, 88)[0]), "60 00 60 00 01 0A 01");
  // The count is taken before the library save below, which runs on the same host.
  EXPECT_EQ(b.host.refreshes, 1);

  std::vector<Record> lib = b.libraryForm();
  ASSERT_EQ(b.result, 0);
  // Compared with the file form, 139 and 138 are gone, the text flags are gone, the field is split
  // into 113, 62 and 87 instead of one 122, and 79 stands where 129 stood.
  EXPECT_EQ(typesOf(lib), (std::vector<unsigned>{1, 33, 81, 97, 147, 150, 108, 91, 118, 105, 52, 76, 4, 113, 62, 87,
                                                 10, 17, 21, 22, 23, 79, 88, 2}));
  EXPECT_EQ(lib[0].data, file[0].data);
  EXPECT_EQ(ofType(lib, 150)[0], ofType(file, 150)[0]);
}

TEST(ReportWriter, CommentPasswordsAndFonts) {
  struct Case {
    const char* what;
    std::string comment, designer, runtime;
    // In the runtime password case, record 154 reads "D:", NUL, "R:ab", NUL, so the empty designer
    // password still takes its place. The same case turns the first byte of record 97 from 00 to
    // 10.
    std::string r98, r97, r154;  // hex; "-" for no record
  } cases[] = {
      {"nothing set", "", "", "", "-", "00 00 01 00 B7 00 00 00", "-"},
      {"one-character comment", "x", "", "", "78 00", "00 00 01 00 B7 00 00 00", "-"},
      {"runtime password", "", "", "ab", "-", "10 00 01 00 B7 00 00 00", "44 3A 00 52 3A 61 62 00"},
  };
  for (const Case& c : cases) {
    WriterBench b;
    minimalReport(b.host);
    b.host.data.comment = c.comment;
    b.host.data.designerPassword = c.designer;
    b.host.data.runtimePassword = c.runtime;
    // Both forms are held to the same bytes, so the comment keeps its closing NUL in the library
    // form too.
    for (bool fileForm : {true, false}) {
      std::vector<Record> r = fileForm ? b.fileForm() : b.libraryForm();
      // A missing record becomes "-", which lets the table tell "not written" from "written but
      // empty". When a type occurs more than once, the first one is compared.
      auto one = [&](unsigned type) {
        std::vector<std::string> v = ofType(r, type);
        return v.empty() ? std::string("-") : hex(v[0]);
      };
      EXPECT_EQ(one(98), c.r98) << c.what;
      EXPECT_EQ(one(97), c.r97) << c.what;
      EXPECT_EQ(one(154), c.r154) << c.what;
    }
  }
}

TEST(ReportWriter, AtMost256FontsAreWrittenAndUnusedFontsGetIndexZero) {
  WriterBench b;
  minimalReport(b.host);
  b.host.fonts.clear();
  for (int i = 0; i < 300; ++i) b.host.fonts.push_back("F" + std::to_string(i));
  // The old value 77 is neither 0 nor an index expected below, so a 0 found later was put there by
  // the save and was not left over.
  b.host.written.assign(300, 77);
  // This replaces the typeface 0 set by minimalReport, so the field uses the last font, which lies
  // beyond the 256 that get written.
  b.host.fields[0]->typeface = 299;
  // Text items use the others, except font 5.
  std::vector<std::unique_ptr<TextItem>> texts;
  for (int i = 0; i < 299; ++i) {
    if (i == 5) continue;
    texts.push_back(std::make_unique<TextItem>());
    texts.back()->typeface = i;
    texts.back()->itemFlags = kItemCut;  // used, though not written
    // The list links are raw pointers into objects held by unique_ptr. Growing the vector moves
    // the owners but not the items, so earlier links stay valid.
    if (texts.size() > 1) texts[texts.size() - 2]->nextInList = texts.back().get();
  }
  b.host.data.textItems = texts[0].get();
  std::vector<Record> r = b.fileForm();
  ASSERT_EQ(b.result, 0);
  std::vector<std::string> faces = ofType(r, 76);
  ASSERT_EQ(faces.size(), 256u);
  EXPECT_EQ(faces[0], "F0");
  // Font 5 has no user, so every later font moves down one place: F6 takes slot 5 and F256 takes
  // slot 255, the last one. The written table maps each font number to its slot.
  EXPECT_EQ(faces[5], "F6");
  EXPECT_EQ(faces[255], "F256");
  EXPECT_EQ(b.host.written[0], 0);
  EXPECT_EQ(b.host.written[5], 0);  // unused
  EXPECT_EQ(b.host.written[6], 5);
  EXPECT_EQ(b.host.written[256], 255);
  // Going past the limit does not fail the save. The fonts left over share index 0, so the field
  // with typeface 299 ends up with F0's slot.
  EXPECT_EQ(b.host.written[257], 0);  // past the 256 written
  EXPECT_EQ(b.host.written[299], 0);
  EXPECT_TRUE(ofType(r, 126).empty());
}

namespace {

// Two tables joined by three pairs, a table without a join, a table whose
// join is unresolved, a text file, a calculation, a parameter with value
// lists of both layouts and a total with a condition.
struct SalesReport {
  // The parameter field keeps a pointer to this vector, so the SalesReport must stay alive and in
  // place for as long as the host is being written.
  std::vector<ValueListItem> values;
  explicit SalesReport(FakeHost& h) {
    h.addTable(0, "cust", "CUST", 0, 0);
    TableSlot& orders = h.addTable(1, "orders", "ORD", 1, 0);
    orders.relationFlags = 0x02;
    // Each pair holds two field indexes, which follow the order of the addField calls below: 0 to
    // 2 are ID, REGION and NO of the first table, and 3 to 5 are CUSTID, OREGION and ONO of the
    // second.
    orders.joinPairs[0] = {0, 3};
    orders.joinPairs[1] = {1, 4};
    orders.joinPairs[2] = {2, 5};
    // The 255 marks the join as unresolved. Neither this table nor its field X may leave a trace
    // in the output.
    h.addTable(2, "lost", "LOST", 255, 0);
    h.addTable(3, "extra", "EXT", 1, 0);
    FieldRecord& id = h.addField("ID", 0, kKindNumeric);
    id.itemFlags = kItemField;
    id.pointSize = 100;
    id.left = 10;
    id.right = 69;
    id.bandLine = 1;
    id.bottom = 90;
    id.descent = 5;
    id.colour = 3;
    id.length = 6;
    id.style = 0x11;
    id.column = 2;
    id.width = 6;
    h.addField("REGION", 0, 0);
    h.addField("NO", 0, kKindNumeric);
    h.addField("CUSTID", 1, kKindNumeric);
    h.addField("OREGION", 1, 0);
    h.addField("ONO", 1, kKindNumeric);
    h.addField("X", 2, 0);
    h.addField("LINE", kSlotResultTable, 0);
    FieldRecord& calc = h.addField("CALC", kSlotTotalFromFile, kKindCalculated | kKindNumeric | kKindNeeded);
    calc.code = {1};
    // The trailing blanks are deliberate: the record must drop them while the field in memory
    // keeps them. The validation and condition texts below end in blanks for the same purpose.
    calc.expressionText = "ID*2   ";
    calc.comment = "c";
    FieldRecord& param = h.addField("PARAM", kSlotTotalFromFile, kKindCalculated);
    param.options2 = kOpt2Parameter | kOpt2ValueList;
    param.expressionText = "5";
    param.prompt = "Caption";
    param.paramText1 = "Instr";
    param.paramText2 = "Err";
    param.validationText = "P > 0  ";
    param.paramFlags = 1;
    // The first number of an entry is its layout. Layout 1 writes two texts, while layout 2 adds a
    // number and three more texts.
    values.push_back({1, 0, "A", "Alpha", "", "", ""});
    values.push_back({2, 3, "B", "Beta", "x", "", "z"});
    param.valueList = &values;
    FieldRecord& total = h.addField("SUMID", 0, kKindNumeric);
    total.flags = kFlagTotal;
    total.linkedField = 0;
    total.totalType = kTotalSum;
    total.conditionText = "ID > 1 ";
    total.conditionKind = kKindLogical;
    // The list a field hangs on decides where it is written: the calculation comes before the
    // master table's own fields, the parameter after them, and the total after all the tables.
    h.data.prePass1 = &calc;
    h.data.prePass2 = &param;
    h.data.levelLists[9] = &total;
    h.data.textFilePath = "notes.txt";
    h.data.textFileAlias = "NOTES";
  }
};

// The item part of an item at 0 with no size: its width is 1.
const std::string kZeroItemPart =
    "1F 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00";

}  // namespace

TEST(ReportWriter, TablesInJoinOrderWithTheirFieldsInTheFileForm) {
  WriterBench b;
  SalesReport report(b.host);
  std::vector<Record> r = b.fileForm();
  ASSERT_EQ(b.result, 0);
  const std::vector<unsigned> source = {139 | T, 138 | T, 108, 91 | T};
  std::vector<unsigned> expected = {1, 33, 81, 97, 147, 150};
  expected.insert(expected.end(), source.begin(), source.end());
  // In order: the table's own records, then 59, LINE and 60 for the text file, then the
  // calculation, the three fields ID, REGION and NO, and last the parameter with its 149 and one
  // 155 for each list value.
  for (unsigned t : {118u, 105u, 52u | T, 76u, 4u | T, 59u, 122u, 60u, 124u, 122u, 122u, 122u, 124u, 149u, 155u, 155u})
    expected.push_back(t);
  expected.insert(expected.end(), source.begin(), source.end());
  // The second table writes 114 for its first join pair and a 115 for each of the other two,
  // before its own 111 and its three fields.
  for (unsigned t : {105u, 114u, 115u, 115u, 111u, 122u, 122u, 122u}) expected.push_back(t);
  expected.insert(expected.end(), source.begin(), source.end());
  // The table without a join has just 105 and 111, having no pairs and no fields. The total's 125
  // follows once the last table is done.
  for (unsigned t : {105u, 111u, 125u, 10u, 17u, 21u, 22u | T, 23u | T, 129u, 88u, 2u}) expected.push_back(t);
  EXPECT_EQ(typesOf(r), expected);

  // Index 1 is ID, since LINE of the text file came first. Left is 10 (0A) and the width 69 - 10 +
  // 1 = 60 (3C). The vertical value is the distance from the band line at 100 to the baseline: 100
  // - (90 - 5) = 15 (0F).
  EXPECT_EQ(hex(ofType(r, 122)[1]),
            "1F 00 80 00 00 00 64 00 00 00 00 00 00 00 0A 00 00 00 3C 00 00 00 0F 00 00 00 00 03 01 06 11 "
            "20 00 00 00 00 00 04 80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 06 00 00 00 00 00 "
            "49 44 00");
  EXPECT_EQ(hex(ofType(r, 139 | T)[0]), hex("SQLite3 ODBC Driver" + std::string(1, '\0')));
  EXPECT_EQ(hex(ofType(r, 108)[0]), "22");
  EXPECT_EQ(ofType(r, 91 | T)[0], std::string("Sales\0", 6));
  EXPECT_EQ(hex(ofType(r, 105)[1]), "08 00");  // same source as the master
  // The first pair is spread over two records: CUSTID goes here in 114, and its partner ID goes
  // into the table's 111. A later pair has both names together in one 115.
  EXPECT_EQ(hex(ofType(r, 114)[0]), "04 00 00 00 43 55 53 54 49 44 00");
  EXPECT_EQ(hex(ofType(r, 115)[0]), "00 00 00 00 00 00 52 45 47 49 4F 4E 00 4F 52 45 47 49 4F 4E 00");
  EXPECT_EQ(hex(ofType(r, 111)[0]), "01 02 00 04 00 00 00 49 44 00 6F 72 64 65 72 73 00 00 4F 52 44 00");
  // With no join, FF bytes fill the places that describe the first pair in the record above, and
  // the key name is an empty string.
  EXPECT_EQ(hex(ofType(r, 111)[1]), "03 00 FF FF FF FF FF 00 65 78 74 72 61 00 00 45 58 54 00");
  EXPECT_EQ(hex(ofType(r, 59)[0]), hex(std::string("notes.txt\0NOTES\0", 16)));
  EXPECT_TRUE(ofType(r, 60)[0].empty());
  // The calculation: its expression without the trailing blanks, which it
  // keeps in memory; the needed bit inverted in the record only.
  EXPECT_EQ(hex(ofType(r, 124)[0]), kZeroItemPart +
                                        " 20 00 08 00 00 00 0C 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                                        "00 00 00 00 00 00 00 00 00 00 "
                                        "FD 43 41 4C 43 00 63 00 49 44 2A 32 00");
  EXPECT_EQ(b.host.fields[8]->expressionText, "ID*2   ");
  EXPECT_EQ(b.host.fields[8]->kind, kKindCalculated | kKindNumeric | kKindNeeded);
  EXPECT_EQ(hex(ofType(r, 149)[0]), "01 00 00 00 00 43 61 70 74 69 6F 6E 00 49 6E 73 74 72 00 45 72 72 00 "
                                    "50 20 3E 20 30 00");
  // The leading numbers are the entry's position, the number of entries and its layout. Here they
  // are 0, 2 and 1, followed by "A" and "Alpha".
  EXPECT_EQ(hex(ofType(r, 155)[0]), "00 00 00 00 02 00 00 00 01 00 00 00 41 00 41 6C 70 68 61 00");
  EXPECT_EQ(hex(ofType(r, 155)[1]), "01 00 00 00 02 00 00 00 02 00 00 00 03 00 00 00 42 00 42 65 74 61 00 "
                                    "78 00 00 7A 00");
  EXPECT_EQ(hex(ofType(r, 125)[0]), kZeroItemPart +
                                        " 20 00 0A 00 00 00 04 80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                                        "00 00 00 00 00 00 00 00 02 00 "
                                        "00 00 00 00 01 FF FC 00 01 00 00 49 44 20 3E 20 31 00 53 55 4D 49 44 00 00");
  EXPECT_EQ(b.host.fields[10]->conditionText, "ID > 1 ");
  // Nothing of the unresolved table.
  for (const Record& rec : r) EXPECT_EQ(rec.data.find("lost"), std::string::npos) << rec.type;
}

TEST(ReportWriter, TablesAndFieldsInTheLibraryForm) {
  WriterBench b;
  SalesReport report(b.host);
  std::vector<Record> r = b.libraryForm();
  ASSERT_EQ(b.result, 0);
  std::vector<unsigned> types = typesOf(r);
  // No 139 or 138; records 62 and 87 after each field; the parameter keeps
  // no 149 or value list; the total's condition comes first as 117.
  EXPECT_EQ(std::count(types.begin(), types.end(), 139u), 0);
  EXPECT_EQ(std::count(types.begin(), types.end(), 149u), 0);
  EXPECT_EQ(std::count(types.begin(), types.end(), 155u), 0);
  // The ten are LINE, CALC, ID, REGION, NO, PARAM, CUSTID, OREGION, ONO and SUMID. X of the
  // unresolved table is missing.
  EXPECT_EQ(std::count(types.begin(), types.end(), 62u), 10);
  EXPECT_EQ(hex(ofType(r, 113)[1]), "00 00 04 80 00 00 00 00 00 00 01 02 01 06 00 49 44");
  // Index 2 is ID, as LINE and CALC are written before it. The 02 is its column, and 64 is the
  // point size 100.
  EXPECT_EQ(hex(ofType(r, 62)[2]), "80 00 00 64 00 00 00 02 00 00 00 00 00 00 00");
  // These are the file form's figures narrowed to 16 bits: left 10, width 60 and distance 15,
  // followed by the colour 3 in one byte.
  EXPECT_EQ(hex(ofType(r, 87)[2]), "0A 00 3C 00 0F 00 03");
  // Texts have a length byte in front instead of a NUL behind, except the last, which runs to the
  // end of the record: 02 "ID", 06 "orders", 00 for the empty one, then "ORD" without a length.
  EXPECT_EQ(hex(ofType(r, 111)[0]), "01 02 00 04 00 00 00 02 49 44 06 6F 72 64 65 72 73 00 4F 52 44");
  EXPECT_EQ(hex(ofType(r, 115)[0]), "00 00 00 00 00 00 06 52 45 47 49 4F 4E 4F 52 45 47 49 4F 4E");
  EXPECT_EQ(hex(ofType(r, 109)[0]), "08 00 0C 00 00 00 00 00 00 00 00 00 00 00 00 FD 04 43 41 4C 43 49 44 2A 32");
  auto calc = std::find(types.begin(), types.end(), 109u) - types.begin();
  EXPECT_EQ(types[size_t(calc) + 1], 62u);
  EXPECT_EQ(types[size_t(calc) + 2], 87u);
  // The comment gets a record of its own, 99, after the field's 62 and 87, whereas the file form
  // carries it inside 124.
  EXPECT_EQ(types[size_t(calc) + 3], 99u);
  EXPECT_EQ(r[size_t(calc) + 3].data, std::string("c\0", 2));
  EXPECT_EQ(hex(ofType(r, 117)[0]), "00 01 00 00 06 49 44 20 3E 20 31");
  EXPECT_EQ(hex(ofType(r, 110 | kRecordVariantFlag)[0]), "0A 00 04 80 00 00 02 00 00 00 00 00 00 00 00 00 00 01 FF FC "
                                                         "53 55 4D 49 44");
}

TEST(ReportWriter, DataSourceRecords) {
  {
    // Joins across directories: the table's own source, 107.
    WriterBench b;
    minimalReport(b.host);
    b.host.sources.joinAcross = 1;
    std::vector<Record> r = b.fileForm();
    ASSERT_EQ(b.result, 0);
    EXPECT_EQ(hex(ofType(r, 107)[0]), hex(std::string("Sales\0/data\0", 12)));
    EXPECT_EQ(hex(ofType(r, 105)[0]), "05 00");  // "orders" has no folder: in the database's
    r = b.libraryForm();
    // The escape \x05 ends before the S, which is not a hex digit, so it gives one length byte.
    // With "Sales" and "/data" that makes 11 bytes.
    EXPECT_EQ(hex(ofType(r, 107)[0]), hex(std::string("\x05Sales/data", 11)));
  }
  struct Case {
    const char* what;
    std::function<void(FakeHost&)> change;
  } failing[] = {
      {"no connection layer", [](FakeHost& h) { h.hasSources = false; }},
      {"no current source", [](FakeHost& h) { h.sources.current.clear(); }},
      {"empty slot across folders", [](FakeHost& h) { h.sources.joinAcross = 1, h.sources.table.clear(); }},
      {"empty database across folders", [](FakeHost& h) { h.sources.joinAcross = 1, h.sources.table[0].second.clear(); }},
  };
  for (const Case& c : failing) {
    WriterBench b;
    minimalReport(b.host);
    c.change(b.host);
    std::vector<Record> r = b.fileForm();
    EXPECT_EQ(b.result, 1) << c.what;
    // A failed save must stop before the end record, so that output cut short is not mistaken for
    // a complete report.
    EXPECT_TRUE(ofType(r, 2).empty()) << c.what;
  }
}

namespace {

// The host receives raw pointers to these items, so an Items object has to outlive every save made
// from that host.
struct Items {
  std::vector<std::unique_ptr<TextItem>> texts;
  std::vector<std::unique_ptr<BoxItem>> boxes;
  std::vector<std::unique_ptr<PictureItem>> pictures;
  std::vector<std::unique_ptr<ChartEntry>> charts;

  // The first picture's left edge is the test's lever: 7 fits both forms, while 70000 needs more
  // than 16 bits and fits just the file form.
  Items(FakeHost& h, int32_t pictureLeft) {
    auto text = [&](const char* s, uint32_t flags) {
      auto t = std::make_unique<TextItem>();
      t->text = s;
      t->length = uint8_t(t->text.size());
      t->itemFlags = flags;
      t->bandLine = 1;
      t->left = 5;
      t->right = 24;
      t->column = 3;
      t->textFlags = 0x20;
      // The link is set before the move below, because t is empty once ownership has passed to the
      // vector.
      if (!texts.empty()) texts.back()->nextInList = t.get();
      texts.push_back(std::move(t));
    };
    text("Hi", 0);
    // The cut item stands between two that are written, which proves that the writer steps over it
    // and goes on along the list.
    text("cut", kItemCut);
    text("", 0);
    h.data.textItems = texts[0].get();
    for (int line : {1, 2}) {
      auto x = std::make_unique<BoxItem>();
      x->itemFlags = kItemBox;
      x->bandLine = uint8_t(line);
      x->left = 10;
      x->right = 209;
      x->top = 60;
      x->bottom = 109;  // as high as the automatic band line 1
      x->height = 7;
      x->alignment = 0x10;
      x->borderFlags = 0x0F;
      x->lineWidth = 2;
      x->lineStyle = 1;
      x->pattern = 3;
      x->lineColour = 4;
      x->fillColour = 5;
      h.data.boxes.push_back(x.get());
      boxes.push_back(std::move(x));
    }
    auto cutBox = std::make_unique<BoxItem>(*boxes[0]);
    cutBox->itemFlags |= kItemCut;
    h.data.boxes.push_back(cutBox.get());
    boxes.push_back(std::move(cutBox));
    // A field index of -1 means the picture comes from its path and gives record 128. The other
    // picture comes from field 0, has no path and gives 151.
    for (int32_t field : {-1, 0}) {
      auto p = std::make_unique<PictureItem>();
      p->itemFlags = kItemPicture;
      p->left = field == -1 ? pictureLeft : 1;
      p->xinch = 100;
      p->yinch = 50;
      p->frame[0] = 1, p->frame[1] = 2, p->frame[2] = 3, p->frame[3] = 4;
      p->fitMode = 2;
      p->path = field == -1 ? "/rep/logo.bmp" : "";
      p->fieldIndex = field;
      h.data.pictures.push_back(p.get());
      pictures.push_back(std::move(p));
    }
    h.data.reportPath = "/rep/r.ksq";
    auto c = std::make_unique<ChartEntry>();
    c->itemFlags = kItemChart;
    c->left = 1, c->top = 120, c->right = 3, c->bottom = 4;
    c->bandLine = 1;
    c->chartWidth = 9, c->chartHeight = 8;
    h.data.charts.push_back(c.get());
    charts.push_back(std::move(c));
  }
};

}  // namespace

TEST(ReportWriter, LayoutItemsInTheFileForm) {
  WriterBench b;
  minimalReport(b.host);
  Items items(b.host, 70000);
  std::vector<Record> r = b.fileForm();
  ASSERT_EQ(b.result, 0);
  std::vector<std::string> texts = ofType(r, 126);
  ASSERT_EQ(texts.size(), 2u);  // the cut item is not written
  // Left is 5 and the width 24 - 5 + 1 = 20 (14). The bottom and descent are 0, so the distance to
  // the band line is the full 100 (64). After the 31-byte item part come the text flags, 20, and
  // "Hi" with its NUL.
  EXPECT_EQ(hex(texts[0]), "1F 00 00 00 00 00 00 00 00 00 00 00 00 00 05 00 00 00 14 00 00 00 64 00 00 00 00 00 01 02 00 "
                           "20 48 69 00");
  EXPECT_EQ(hex(texts[1].substr(31)), "20 00");
  std::vector<std::string> boxes = ofType(r, 127);
  ASSERT_EQ(boxes.size(), 2u);
  // The box on the automatic band line stores height -1.
  EXPECT_EQ(hex(boxes[0]), "00 01 00 00 0A 00 00 00 28 00 00 00 10 FF FF FF FF C8 00 00 00 0F 12 03 04 05 FF 01");
  EXPECT_EQ(hex(boxes[1].substr(13, 4)), "07 00 00 00");
  EXPECT_EQ(hex(boxes[1].substr(8, 4)), "8C 00 00 00");  // band line 2 at 200
  // The picture at 70,000 whole, its path relative to the report's folder.
  EXPECT_EQ(hex(ofType(r, 128)[0]), "70 11 01 00 00 00 00 00 00 64 00 00 00 32 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 "
                                    "04 00 00 00 02 00 00 00 " + hex(std::string("/rep/logo.bmp\0", 14)));
  EXPECT_EQ(hex(ofType(r, 151)[0].substr(35)), "00 00 00 00 00 00 00");  // line, flag, an empty path, field 0
  // The chart's top of 120 lies below the band line at 100, so the distance is 100 - 120 = -20,
  // stored as EC FF FF FF.
  EXPECT_EQ(hex(ofType(r, 146)[0]), "06 00 00 00 00 04 00 00 01 00 00 00 EC FF FF FF 00 09 00 00 00 08 00 00 00 "
                                    "01 00 00 00 78 00 00 00 03 00 00 00 04 00 00 00 01 CC");
}

TEST(ReportWriter, LayoutItemsInTheLibraryForm) {
  WriterBench b;
  minimalReport(b.host);
  Items items(b.host, 7);
  std::vector<Record> r = b.libraryForm();
  ASSERT_EQ(b.result, 0);
  std::vector<unsigned> types = typesOf(r);
  auto first = std::find(types.begin(), types.end(), 65u) - types.begin();
  // Each text brings its own 62 and 87, but boxes and pictures are single records. Both pictures
  // have type 77 here, where the file form tells them apart as 128 and 151.
  EXPECT_EQ(std::vector<unsigned>(types.begin() + first, types.begin() + first + 12),
            (std::vector<unsigned>{65, 62, 87, 65, 62, 87, 78, 78, 77, 77, 146, 21}));
  EXPECT_EQ(hex(r[size_t(first)].data), "01 03 02 00 20 48 69");
  EXPECT_EQ(hex(r[size_t(first) + 1].data), "00 00 00 00 00 00 00 03 00 00 00 00 00 00 00");
  EXPECT_EQ(hex(r[size_t(first) + 2].data), "05 00 14 00 64 00 00");
  // An empty text leaves just the five fixed bytes, with no terminator.
  EXPECT_EQ(r[size_t(first) + 3].data.size(), 5u);
  EXPECT_EQ(hex(ofType(r, 78)[0]), "00 01 0A 00 28 00 10 FF FF C8 00 0F 00 12 03 04 05 FF 01");
  EXPECT_EQ(hex(ofType(r, 77)[0]), "07 00 00 00 00 64 00 32 00 01 00 02 00 03 00 04 00 02 00 00 " +
                                       hex("/rep/logo.bmp"));
  EXPECT_EQ(ofType(r, 77)[1].size(), 20u);  // the field's picture: no path, no field
  // The chart record is the same in both forms, its values staying 32 bits wide even in the
  // library.
  EXPECT_EQ(ofType(r, 146)[0], ofType(b.fileForm(), 146)[0]);
}

TEST(ReportWriter, NarrowedValuesRefuseTheLibrarySave) {
  WriterBench b;
  minimalReport(b.host);
  Items items(b.host, 70000);
  b.libraryForm();
  EXPECT_EQ(b.result, 1);
  // The count of one shows that the left edge of 70000 was the single value that did not fit.
  EXPECT_EQ(b.stream.m_nOverflow, 1);
  // The library form counts a text's bytes in one byte: 63 Cyrillic
  // letters (252 bytes) are written whole, 64 refuse the save, never cut.
  for (const int letters : {63, 64}) {
    // Each letter ends up as four bytes, so 63 give 252, which one byte can count, and 64 give
    // 256, which it cannot. The stored length counts letters and not bytes, so it fits in both
    // cases.
    WriterBench w;
    minimalReport(w.host);
    Items held(w.host, 7);
    std::string text;
    for (int i = 0; i < letters; ++i) text += "\xD0\x96";
    held.texts[0]->text = utf8ToCp1252(text);
    held.texts[0]->length = uint8_t(letters);
    std::vector<Record> r = w.libraryForm();
    EXPECT_EQ(w.result, letters == 63 ? 0 : 1) << letters;
    if (letters == 63) EXPECT_EQ(ofType(r, 65)[0].substr(5), held.texts[0]->text);
  }
}

TEST(ReportWriter, LongTextsAreWrittenWholeUpToTheRecordLimit) {
  WriterBench b;
  minimalReport(b.host);
  b.host.data.mail.message = std::string(40000, 'm');
  b.host.data.mail.subject = std::string(300, 's');
  b.host.data.comment = std::string(5000, 'c');
  std::vector<Record> r = b.fileForm();
  ASSERT_EQ(b.result, 0);
  EXPECT_EQ(ofType(r, 150)[0].size(), 29u + 40000 + 300);
  // The message is the third text. It starts after the 12 fixed bytes, the NUL of the empty first
  // text, and the subject's 300 characters with their NUL.
  EXPECT_TRUE(ofType(r, 150)[0].substr(12 + 1 + 301, 40000) == b.host.data.mail.message);
  EXPECT_EQ(ofType(r, 98)[0].size(), 5001u);

  // The 29 bytes of the empty record, the 300 of the subject and this message add up to 65536, one
  // more than the record limit of 65535.
  b.host.data.mail.message = std::string(65535 - 29 - 300 + 1, 'm');
  r = b.fileForm();
  EXPECT_EQ(b.result, 1);
  EXPECT_TRUE(b.stream.m_bRecordTooLong);
  // The record that is too long is left out altogether, not cut, and the file gets no end record.
  EXPECT_TRUE(ofType(r, 150).empty());
  EXPECT_TRUE(ofType(r, 2).empty());
}

TEST(ReportWriter, FormatsPrinterExportRecordsAndCommands) {
  WriterBench b;
  minimalReport(b.host);
  ReportWriteData& d = b.host.data;
  d.longDate = "dddd";
  d.shortDate = "M/d";
  d.am = "am";
  d.pm = "";
  d.timePicture = 0x07;
  d.printerDevice = "P";
  d.printerDriver = "D";
  d.printerPort = "LPT1";
  d.exportType = 101;
  d.textExportOptions = 3;
  // The two bands differ so that a mix-up would show: 60 (3C) belongs in record 100 and 70 (46) in
  // record 101.
  d.exportBand1 = 60;
  d.exportBand2 = 70;
  d.viewerOptions = 1;
  d.fileText = "t";
  d.fileXbase = "x";
  d.fileWorksheet = "w";
  d.fileRtf = "r";
  d.fileViewer = "v";
  d.fileDelimited6 = "6";
  d.fileDelimited7 = "7";
  d.delimited6 = {60, 4, 0x03, ";"};
  d.html.backgroundKind = 0;
  d.html.borderWidth = 0;
  d.html.backgroundColour = 0;
  d.html.openInBrowser = 0;
  d.html.imageFormat.clear();
  d.html.backgroundImage = "a";
  d.html.outputName = std::string(300, 'h');
  d.html.viewSettingB = 7;
  d.exportCommands[1] = {"cmd", "run", {9, 8}};
  // This slot has a name and a text but no data, so it must not produce a 103 record.
  d.exportCommands[2] = {"empty", "x", {}};
  std::vector<Record> r = b.fileForm();
  ASSERT_EQ(b.result, 0);
  std::vector<unsigned> types = typesOf(r);
  auto at = std::find(types.begin(), types.end(), 129u) - types.begin();
  EXPECT_EQ(std::vector<unsigned>(types.begin() + at, types.end()),
            (std::vector<unsigned>{129, 75, 88, 89, 101, 100, 119, 145, 142, 121, 120, 103, 2}));
  // The date and am/pm texts are NUL-terminated, so the empty pm is a single 00. The time picture
  // 7 fills four bytes at the end.
  EXPECT_EQ(hex(ofType(r, 129)[0]), "2E 2C 00 64 64 64 64 00 4D 2F 64 00 61 6D 00 00 3A 07 00 00 00");
  EXPECT_EQ(hex(ofType(r, 75)[0]), "50 00 44 00 4C 50 54 31 00");
  EXPECT_EQ(hex(ofType(r, 89)[0]), "65 03 00 74 00");
  EXPECT_EQ(hex(ofType(r, 101)[0]), "65 46 77 00");
  EXPECT_EQ(hex(ofType(r, 100)[0]), "65 3C 78 00");
  EXPECT_EQ(hex(ofType(r, 119)[0]), "65 72 00");
  EXPECT_EQ(hex(ofType(r, 142)[0]), "65 01 76 00");
  EXPECT_EQ(hex(ofType(r, 121)[0]), "65 3C 04 03 3B 00 36 00");
  EXPECT_EQ(hex(ofType(r, 120)[0]), "65 00 01 00 00 37 00");
  // The HTML options in the archive form: the long second string has the
  // 0xFF and u16 prefix.
  const std::string html = ofType(r, 145)[0];
  EXPECT_EQ(hex(html.substr(0, 20)), "65 00 00 00 00 00 00 00 00 00 00 00 00 01 61 00 00 00 00 FF");
  // The length 300 is 0x012C, stored low byte first. The one-character text before it needed just
  // the single length byte 01.
  EXPECT_EQ(hex(html.substr(20, 2)), "2C 01");
  EXPECT_EQ(hex(html.substr(22 + 300)), "00 00 00 00 00 00 00 00 00 00 07 00 00 00 00");
  // One command record for the slot with data, selected by export type 101.
  EXPECT_EQ(hex(ofType(r, 103)[0]), "01 00 63 6D 64 00 72 75 6E 00 09 08");

  std::vector<Record> lib = b.libraryForm();
  ASSERT_EQ(b.result, 0);
  // The library counterpart of 129 puts a length before each date and am/pm text, and gives the
  // time picture two bytes instead of four.
  EXPECT_EQ(hex(ofType(lib, 79)[0]), "2E 2C 00 04 64 64 64 64 03 4D 2F 64 02 61 6D 00 3A 07 00");
  EXPECT_EQ(hex(ofType(lib, 75)[0]), "01 50 01 44 4C 50 54 31");
  EXPECT_EQ(ofType(lib, 145)[0], html);
  // A time picture word over 16 bits refuses the library save.
  d.timePicture = 0x10007;
  b.libraryForm();
  EXPECT_EQ(b.result, 1);
}

TEST(ReportWriter, DuplicatesAreWrittenUnlessCutOrDeleted) {
  WriterBench b;
  minimalReport(b.host);
  FieldRecord& dup = b.host.addField("ID2", 0, kKindDuplicate | kKindNumeric);
  dup.linkedField = 0;
  FieldRecord& cut = b.host.addField("ID3", 0, kKindDuplicate);
  cut.itemFlags = kItemCut;
  // The cut duplicate follows the good one in the list, so the writer reaches it and has to leave
  // it out.
  dup.nextInOrder = &cut;
  b.host.data.levelLists[0] = &dup;
  std::vector<Record> r = b.fileForm();
  ASSERT_EQ(b.result, 0);
  ASSERT_EQ(ofType(r, 123).size(), 1u);
  // The 67 bytes are the item part of 31, a field part of 32 and the four-byte index of the linked
  // field, here 0.
  EXPECT_EQ(ofType(r, 123)[0].size(), 67u);
  EXPECT_EQ(hex(ofType(r, 123)[0].substr(31, 10)), "20 00 01 00 00 00 06 80 00 00");
  EXPECT_EQ(hex(ofType(r, 123)[0].substr(63)), "00 00 00 00");
  std::vector<Record> lib = b.libraryForm();
  ASSERT_EQ(b.result, 0);
  ASSERT_EQ(ofType(lib, 116 | kRecordVariantFlag).size(), 1u);
  EXPECT_EQ(hex(ofType(lib, 116 | kRecordVariantFlag)[0]), "01 00 06 80 00 00 00 00 00 00 00 00 00 00 00 00 00");
}

// ---- Read back through the reader's loop ----

namespace {

// Keeps every record the loop hands to a handler.
struct KeepingReaderHost : ReportReaderHost {
  std::vector<Record> records;
  std::vector<std::string> messages;
  void BeginRead() override {}
  void ResetReaderState(bool) override {}
  void ClearDataModel() override {}
  void InstallFieldDeletedCallback() override {}
  void RestoreFieldDeletedCallback() override {}
  int HandleRecord(RecordHandler h, uint32_t type, const uint8_t* data, uint32_t length,
                   ReadContext&) override {
    // None would mean that the loop passed on a type it has no handler for, so each record the
    // writer produces must map to a real one.
    EXPECT_NE(h, RecordHandler::None);
    records.push_back({type, std::string(reinterpret_cast<const char*>(data), length)});
    return 0;
  }
  int FinishRecords(ReadContext&) override { return 0; }
  void EndReadState() override {}
  void DiscardReport() override {}
  void ShowWarning(const std::string& t) override { messages.push_back(t); }
  void ShowError(const std::string& t) override { messages.push_back(t); }
  void SetWaitCursor(bool) override {}
  bool IsXbase() override { return false; }
};

// The written records the loop hands on: all but the header and the end
// record, text flags cleared.
std::vector<Record> handedOn(const std::vector<Record>& written, bool fileForm) {
  std::vector<Record> out;
  for (const Record& r : written) {
    // The flag is cleared for the file form alone, to match the types the loop reports. Library
    // types are compared just as they were written.
    unsigned type = fileForm ? r.type & ~kRecordTextFlag : r.type;
    if (type != 1 && type != kRecordEnd) out.push_back({type, r.data});
  }
  return out;
}

void expectSameRecords(const std::vector<Record>& a, const std::vector<Record>& b) {
  // Unequal counts end the helper here, before the loop could index past the end of the shorter
  // list.
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].type, b[i].type) << i;
    EXPECT_EQ(a[i].data, b[i].data) << i;
  }
}

}  // namespace

// Every record the writer writes, in either form, reaches a handler whole
// and none is taken for a type of a newer revision.
TEST(ReportWriter, WrittenReportsGoWholeThroughTheReaderLoop) {
  WriterBench b;
  SalesReport report(b.host);
  // The same report is saved in both forms, so the picture's left edge has to be one that the
  // library form accepts.
  Items items(b.host, 7);
  b.host.data.comment = std::string(3000, 'c');

  std::vector<Record> written = b.fileForm();
  ASSERT_EQ(b.result, 0);
  {
    KeepingReaderHost host;
    ReportReader reader(host, b.files);
    MemoryRecordSource source(b.contents.bytes.data(), b.contents.bytes.size());
    EXPECT_EQ(reader.ReadReport(source, false), 0);
    EXPECT_EQ(reader.m_nRevision, 8);
    EXPECT_EQ(reader.m_nMinorRevision, 2);
    EXPECT_TRUE(host.messages.empty());
    expectSameRecords(host.records, handedOn(written, true));
  }

  written = b.libraryForm();
  ASSERT_EQ(b.result, 0);
  {
    KeepingReaderHost host;
    // The library is opened again for reading after the save, and the chain kept by the bench
    // tells the source which entry to read.
    b.files.m_pReportLibrary = b.files.OpenLibrary(b.libraryPath, kLibShareDenyWrite, kLibReadWrite, nullptr, 512);
    ReportReader reader(host, b.files);
    LibraryRecordSource source(b.files, b.files.m_pReportLibrary, b.chain);
    EXPECT_EQ(reader.ReadReport(source, false), 0);
    EXPECT_TRUE(host.messages.empty());
    expectSameRecords(host.records, handedOn(written, false));
    b.files.CloseLibrary(b.files.m_pReportLibrary);
    // Clearing the pointer keeps later code from reaching the closed library through it.
    b.files.m_pReportLibrary = nullptr;
  }
}
