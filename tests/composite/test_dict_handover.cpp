/*
 * Tests how table, field and calculation descriptions reach other programs, either as a text file
 * whose name is passed on or directly as arguments. A test registers a recording program under the
 * expected name, builds slots and fields by hand, calls the engine through c and compares the
 * written file or the recorded arguments. Registration has to come before the call, because a
 * program that is not found counts as not installed. Qualified names, path shortening and the
 * drive mask of the data are checked without starting a program.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/paths.h"
#include "platform/tempfiles.h"
#include "tests/document/expr_doc_fixture.h"
#include "tests/document/outside_programs.h"

using namespace kes;
using kes::test::ExprFixture;
using kes::test::readFile;

namespace {

// recorder() returns the string that waitFor() later needs to read back what the program received,
// one argument per line, so a test keeps it across the call.
struct Handover : ExprFixture {
  kes::test::ProgramRecorder programs;
  std::string recorder(const char* name) { return programs.add(name); }
  static std::string waitFor(const std::string& program) { return kes::test::ProgramRecorder::argsOf(program); }
};

// The buffer has 260 bytes, so size must not exceed that; a smaller size shows how the result is
// cut.
std::string abbreviated(std::string_view path, size_t size = 260) {
  char buffer[260];
  EXPECT_TRUE(CKesDoc::AbbreviatePath(path, buffer, size));
  return buffer;
}

}  // namespace

TEST_F(Handover, QualifiedNamesAndShortPaths) {
  slot(0, "ORD")->dataSource = -1;
  FieldRecord* amount = field("AMOUNT", kKindNumeric, 0);
  FieldRecord* calc = field("NET", kKindCalculated | kKindNotColumn, 254);
  EXPECT_EQ(c->QualifiedFieldName(calc), "NET");
  EXPECT_EQ(c->QualifiedFieldName(amount), "ORD.AMOUNT");
  setEdition(Edition::Xbase);
  EXPECT_EQ(c->QualifiedFieldName(amount), "ORD->AMOUNT");
  setEdition(Edition::Sql);

  // Of three or more folders the first and last stay, of two the first, and a single one gives way
  // to the dots even if the path grows, as with C:\A\file.txt. A server name counts as the first
  // folder.
  struct Case {
    const char *path, *shortPath;
  } cases[] = {
      {"C:\\A\\file.txt", "C:\\...\\file.txt"},
      {"C:\\A\\B\\file.txt", "C:\\A\\...\\file.txt"},
      {"C:\\A\\B\\C\\file.txt", "C:\\A\\...\\C\\file.txt"},
      {"\\\\server\\share\\a\\b\\c\\file.dat", "\\\\server\\...\\c\\file.dat"},
      {"C:\\file.txt", "C:\\file.txt"},
      {"/home/ann/reports/2024/sales.ksq", "/home/.../2024/sales.ksq"},
      {"/data/sales.ksq", "/.../sales.ksq"},
      {"sales.ksq", "\\sales.ksq"},
  };
  for (const Case& k : cases) EXPECT_EQ(abbreviated(k.path), k.shortPath) << k.path;
  // Eight bytes hold seven characters and the terminator, so C:\A\...\file.txt is cut in the
  // middle of the dots.
  EXPECT_EQ(abbreviated("C:\\A\\B\\file.txt", 8), "C:\\A\\..");
}

TEST_F(Handover, TableHandOverFileAndProgram) {
  std::string args = recorder("hollisk");
  doc.m_szCatalogueText = "Sales catalogue";
  TableSlot* t = slot(0, "ORD");
  std::strcpy(t->path, "C:\\DATA\\orders.dbf");
  FieldRecord* name = field("Name", 0, 0);
  name->width = 12;
  FieldRecord* amount = field("AMOUNT", kKindNumeric, 0);
  amount->width = 10;
  amount->decimals = 2;
  field("WHEN", kKindDate, 0)->width = 8;
  // Neither this calculation nor the duplicate of AMOUNT may appear in the file.
  field("NET", kKindCalculated | kKindNotColumn, 0);
  c->CreateDuplicateField(amount);
  name->dictWidth = 20;

  ASSERT_EQ(c->DumpTableFields(0, ""), 1);
  std::string file = c->dictFile();
  // Beside the private folder, which goes when the program ends.
  EXPECT_EQ(file.rfind(tempFolder(), 0), 0u);
  // rfind from position 0 can match only at the start, which makes this a prefix test.
  EXPECT_NE(file.rfind(privateTempFolder(), 0), 0u);
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Names are upper-cased and padded to 80 columns, then come a type letter and two right-aligned
  // numbers of ten columns, width and decimals. NAME shows 12, its width before the dictionary's
  // 20 is taken over, and the date leaves both numbers blank although its width is 8.
  std::string expected = "Sales catalogue\r\nORDERS.DBF\r\nS\r\n\r\n" + std::string("NAME") + std::string(76, ' ') +
                         "C        12" + std::string(10, ' ') + "\r\n" + "AMOUNT" + std::string(74, ' ') +
                         "N        10         2\r\n" + "WHEN" + std::string(76, ' ') + "D" + std::string(20, ' ') + "\r\n";
  EXPECT_EQ(readFile(file), expected);
  // The dictionary's width is taken by a field not needed in the pass.
  EXPECT_EQ(name->width, 20);
  EXPECT_EQ(waitFor(args), file + "\n");

  // Switched off: nothing written, nothing started.
  doc.m_settings.dictionary = 0;
  std::string before = c->dictFile();
  EXPECT_EQ(c->DumpTableFields(0, ""), 0);
  EXPECT_EQ(c->dictFile(), before);
}

// The dictionary program not installed: the file handed to nobody goes.
TEST_F(Handover, AFileNobodyReadsIsNotLeftBehind) {
  TableSlot* t = slot(0, "ORD");
  std::strcpy(t->path, "orders.dbf");
  field("NAME", 0, 0)->width = 12;
  // The result is 1 even without a program, and dictFile() keeps the name of the removed file.
  ASSERT_EQ(c->DumpTableFields(0, ""), 1);
  ASSERT_FALSE(c->dictFile().empty());
  struct stat st {};
  EXPECT_NE(stat(c->dictFile().c_str(), &st), 0) << c->dictFile();
}

TEST_F(Handover, CalculationHandOverInPiecesOf254) {
  recorder("travenel");
  TableSlot* t = slot(0, "ORD");
  std::strcpy(t->path, "orders");
  FieldRecord* calc = field("net", kKindCalculated | kKindNotColumn | kKindNumeric, 0);
  calc->width = 9;
  calc->decimals = 2;
  calc->comment = "Net amount";
  // The trailing blanks are dropped before the text is split: 254 + 254 + 92 = 600.
  calc->expressionText = std::string(600, 'X') + "   ";
  ASSERT_EQ(c->DumpCalcDefinition(calc), 1);
  std::string expected = "\r\nORDERS\r\nNET\r\n\r\nNet amount\r\nN\r\n9\r\n2\r\n" + std::string(254, 'X') + "\r\n" +
                         std::string(254, 'X') + "\r\n" + std::string(92, 'X') + "\r\n";
  EXPECT_EQ(readFile(c->dictFile()), expected);
  FieldRecord* free = field("FREE", kKindCalculated | kKindNotColumn, 254);
  EXPECT_EQ(c->DumpCalcDefinition(free), 0);
}

TEST_F(Handover, ViewersGetEachValueAsOneArgument) {
  std::string args = recorder("marrowin");
  // The blanks and the semicolon would split this text if a shell saw it; it has to arrive as one
  // argument.
  doc.m_szCatalogueText = "My catalogue; rm -rf x";
  TableSlot* t = slot(0, "ORD");
  std::strcpy(t->path, "/data/orders");
  FieldRecord* f = field("amount", kKindNumeric, 0);
  ASSERT_TRUE(c->ShowFieldInViewer(f));
  // The last empty line is a fourth, empty argument, which is still passed.
  EXPECT_EQ(waitFor(args), "My catalogue; rm -rf x\nORDERS\nAMOUNT\n\n");
  std::string links = recorder("quillet");
  ASSERT_TRUE(c->ShowTableLinksViewer("C:\\A\\one.dbf", "/b/two.dbf"));
  EXPECT_EQ(waitFor(links), "one.dbf\ntwo.dbf\n");
  // Not installed: no message, nothing started.
  EXPECT_FALSE(c->StartDictProgram("bristane"));
  EXPECT_TRUE(messages.empty());
}

namespace {

// A data layer over files whose database lies on drive D:.
struct FileTables : DataAccess {
  bool files = true;
  // Null means that the report has no statement of its own.
  std::unique_ptr<std::string> statement;
  bool UsesFileTables() const override { return files; }
  // Bit 0 is drive A:, so bit 3 is D:.
  uint32_t DatabaseDriveMask() override { return 1u << 3; }
  const std::string* ReportStatement() const override { return statement.get(); }
};

}  // namespace

// The drives of the report's data: each table's own drive, the
// database's for a table without a drive letter; only the database's for
// a report's own statement; none when the source works on no files.
TEST_F(Handover, DataDrivesOfAFileSource) {
  FileTables data;
  c->SetDataAccess(&data);
  std::strcpy(slot(0, "ORD")->path, "C:\\DATA\\ORDERS.DBF");
  EXPECT_EQ(c->DataDriveMask(), 1u << 2);
  std::strcpy(slot(1, "CUS")->path, "/srv/customer.dbf");
  EXPECT_EQ(c->DataDriveMask(), (1u << 2) | (1u << 3));
  data.statement = std::make_unique<std::string>("select * from orders");
  EXPECT_EQ(c->DataDriveMask(), 1u << 3);
  // The statement is still set here, so this also shows that a source without files wins over it.
  data.files = false;
  EXPECT_EQ(c->DataDriveMask(), 0u);
  // data is a local object and the fixture outlives it, so the pointer is taken back first.
  c->SetDataAccess(nullptr);
}
