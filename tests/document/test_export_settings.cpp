// The export settings: defaults, file names and extensions, the refusal
// of a report's own tables, the record drivers' job block.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "document/kes_doc.h"
#include "document/kes_export.h"
#include "model/table_slot.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

// Gives each test a document with its report objects, the document's own export settings and a
// scratch folder. The settings are fetched after CreateReportObjects, and the fixture doesn't free
// them.
struct Settings : ::testing::Test {
  CKesDoc doc;
  CKesExport* x = nullptr;
  std::string dir;
  void SetUp() override {
    ASSERT_TRUE(doc.CreateReportObjects());
    x = doc.exportSettings();
    ASSERT_NE(x, nullptr);
    dir = test::scratchDir("export");
  }
  // Makes a path one of the report's tables by filling a new slot of the composite; the file
  // itself need not exist. The copy stops one byte short of the field, so a path that fills it
  // relies on the slot's last byte being zero already.
  void table(const std::string& path) {
    CKesComposite* c = doc.composite();
    int slot = c->NewTableSlot();
    std::strncpy(c->tableSlot(slot)->path, path.c_str(), sizeof c->tableSlot(slot)->path - 1);
  }
};

}  // namespace

TEST_F(Settings, ConstructedAndResetValues) {
  // Built apart from the document's own settings, to see the constructor's values before any
  // reset. They differ from the reset ones in one respect: the delimited options start at 0 here
  // and become 1 in ResetDefaults.
  CKesExport fresh(&doc);
  EXPECT_EQ(fresh.m_exportType, 0);
  EXPECT_EQ(fresh.m_textFlags, 1);
  EXPECT_EQ(fresh.m_viewerOptions, 1u);
  for (const DelimitedExportSettings* d : {&fresh.m_merge, &fresh.m_textData}) {
    EXPECT_EQ(d->band, 60);
    EXPECT_EQ(d->kind, 1);
    EXPECT_EQ(d->options, 0);
  }
  EXPECT_EQ(fresh.m_dbfBand, 60);
  EXPECT_EQ(fresh.m_worksheetBand, 60);
  EXPECT_EQ(fresh.m_bandOnly, 1);

  // Values away from the defaults are stored first, so that the checks after ResetDefaults can't
  // pass on values that were simply never touched.
  for (int type = 0; type <= 10; ++type) x->FileOfType(type) = "file" + std::to_string(type);
  x->m_exportType = 7;
  x->m_textFlags = 0x02;
  x->m_merge = {70, 4, 0x12, ";"};
  x->m_textData = {20, 3, 0, "|"};
  x->m_dbfBand = x->m_worksheetBand = 5;
  x->m_viewerOptions = 0;
  x->m_html.imageFormat = "png";
  x->ResetDefaults();
  for (int type = 0; type <= 10; ++type) EXPECT_EQ(x->FileOfType(type), "") << type;
  EXPECT_EQ(x->m_exportType, 0);
  EXPECT_EQ(x->m_textFlags, 1);
  for (const DelimitedExportSettings* d : {&x->m_merge, &x->m_textData}) {
    EXPECT_EQ(d->band, 60);
    EXPECT_EQ(d->kind, 1);
    EXPECT_EQ(d->options, 1);  // field names on the first line
    EXPECT_EQ(d->separator, "");
  }
  EXPECT_EQ(x->m_dbfBand, 60);
  EXPECT_EQ(x->m_worksheetBand, 60);
  EXPECT_EQ(x->m_viewerOptions, 1u);
  EXPECT_TRUE(x->m_html == HtmlExportOptions());
}

TEST_F(Settings, TypesShareTheirDriversFiles) {
  // FileOfType returns a reference into storage that several types share. A name stored for type 1
  // is read back for 10, one for 2 also for 3 and 4, and the one for 8 lies in the HTML options.
  x->FileOfType(1) = "a.dbf";
  x->FileOfType(2) = "a.xls";
  x->FileOfType(8) = "a.htm";
  EXPECT_EQ(x->FileOfType(10), "a.dbf");
  EXPECT_EQ(x->FileOfType(3), "a.xls");
  EXPECT_EQ(x->FileOfType(4), "a.xls");
  EXPECT_EQ(x->m_html.outputName, "a.htm");
  // A type outside the range falls back to the name of type 0 rather than reaching past the stored
  // names.
  EXPECT_EQ(x->FileOfType(200), x->FileOfType(0));
  EXPECT_TRUE(CKesExport::IsPageType(0) && CKesExport::IsPageType(5) && CKesExport::IsPageType(8) &&
              CKesExport::IsPageType(9));
  for (int type : {1, 2, 3, 4, 6, 7, 10}) EXPECT_FALSE(CKesExport::IsPageType(type)) << type;
  EXPECT_EQ(CKesExport::DriverVersion(8), 2);
  EXPECT_EQ(CKesExport::DriverVersion(0), 1);
}

TEST_F(Settings, OutputNamesGetTheTypesExtension) {
  struct Case {
    uint8_t type, textKind, mergeKind;
    const char* name;
    const char* expected;
  } cases[] = {
      {0, 1, 1, "out", "out.TXT"},
      {0, 1, 1, "out.prn", "out.prn"},
      {1, 1, 1, "out", "out.DBF"},
      {2, 1, 1, "out", "out.XLS"},
      {5, 1, 1, "out", "out.RTF"},
      {6, 1, 3, "out", "out.CSV"},
      {6, 3, 1, "out", "out.SDF"},
      {6, 2, 1, "out", "out.TXT"},
      {6, 4, 1, "out", "out.TXT"},
      {7, 3, 1, "out", "out.CSV"},
      {7, 1, 4, "out", "out.TXT"},
      {8, 1, 1, "out", "out.HTM"},
      {9, 1, 1, "out", "out.pdi"},
      {10, 1, 1, "out", "out.DBF"},
      {3, 1, 1, "out", "out.TXT"},
  };
  // The name is changed in place and 1 means it was accepted. An extension already present is
  // kept. Type 6 goes by the text data kind and type 7 by the merge kind: with kinds 3 and 1, type
  // 6 gives SDF but type 7 gives CSV.
  for (const Case& k : cases) {
    x->m_exportType = k.type;
    x->m_textData.kind = k.textKind;
    x->m_merge.kind = k.mergeKind;
    std::string name = dir + "/" + k.name;
    EXPECT_EQ(x->GetOutputName(name), 1);
    EXPECT_EQ(name, dir + "/" + k.expected) << int(k.type);
  }
}

// A report's own table is never an export file: by name ignoring case,
// and by file identity whatever the name says.
TEST_F(Settings, OutputNameOfAReportTableIsRefused) {
  const std::string customer = dir + "/CUSTOMER.DBF";
  test::writeFile(customer, "table");
  // ORDERS.DBF is never created on disk, so it can be refused by its name alone. CUSTOMER.DBF
  // exists, which lets the link be recognised as the same file.
  table(dir + "/ORDERS.DBF");
  table(customer);
  ASSERT_EQ(::symlink(customer.c_str(), (dir + "/link.txt").c_str()), 0);
  // The folder must exist for the path that goes into sub and back out to lead to the customer
  // table.
  ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0700), 0);
  struct Case {
    uint8_t type;
    std::string name;
    int expected;
  } cases[] = {
      {1, dir + "/CUSTOMER.DBF", 0},
      {1, dir + "/customer", 0},
      {1, dir + "/orders", 0},
      {1, dir + "/./sub/../CUSTOMER.DBF", 0},
      {0, dir + "/link.txt", 0},
      {0, dir + "/CUSTOMER", 1},
      {1, dir + "/OTHER.DBF", 1},
  };
  // The extension is added before the comparison. With type 1, customer becomes a DBF name and
  // matches the table, while CUSTOMER with type 0 becomes a TXT file and is accepted.
  for (const Case& k : cases) {
    x->m_exportType = k.type;
    std::string name = k.name;
    EXPECT_EQ(x->GetOutputName(name), k.expected) << k.name;
  }
}

TEST_F(Settings, TextDataOptionsInTheJobBlock) {
  struct Case {
    uint8_t type;
    DelimitedExportSettings settings;
    const char* separator;
    uint32_t namesFirst, dos, quote;
  } cases[] = {
      {6, {60, 1, 0x13, ";"}, ",", 1, 1, 1},
      {6, {60, 2, 0x01, ";"}, "\t", 1, 0, 0},
      {6, {60, 3, 0x02, ";"}, "", 0, 0, 1},
      {6, {60, 4, 0x10, ";;"}, ";;", 0, 1, 0},
      {7, {60, 4, 0x00, "0123456789ABCDEF"}, "0123456789A", 0, 0, 0},
  };
  for (const Case& k : cases) {
    x->m_exportType = k.type;
    x->DelimitedOf(k.type) = k.settings;
    // The other delimited type gets different settings, so reading the wrong set would show up in
    // the kind, the flags or the separator.
    x->DelimitedOf(k.type == 6 ? 7 : 6) = {60, 2, 0, "x"};
    // The filler makes each byte the call has to write visible, zeros and the terminator included.
    x->m_recordJob.bytes.fill(0xEE);
    x->SetTextDataOptions();
    const uint8_t* b = x->m_recordJob.bytes.data();
    EXPECT_EQ(b[321], k.settings.kind);
    // Three 32-bit flags lie back to back at 309, 313 and 317, followed by the kind at 321. They
    // come from single option bits: 0x01 for names first, 0x10 for dos and 0x02 for quote, so 0x13
    // sets all three.
    EXPECT_EQ(loadU32(b + 309), k.namesFirst);
    EXPECT_EQ(loadU32(b + 313), k.dos);
    EXPECT_EQ(loadU32(b + 317), k.quote);
    // Kinds 1 to 3 bring their own separator, a comma, a tab or none, and ignore the stored one.
    // Kind 4 uses the stored text, cut to 11 characters: these fill bytes 322 to 332 and leave 333
    // for the zero.
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 322), k.separator);
    EXPECT_EQ(b[333], 0);
  }
}

TEST_F(Settings, JobBlockFileNameAndStatus) {
  RecordJobBlock& j = x->m_recordJob;
  EXPECT_EQ(j.bytes.size(), 334u);
  j.bytes.fill(0xEE);
  // The name field takes bytes 36 to 295: 259 characters and a zero. The filler at 35 and 296 must
  // survive, since 35 is the last byte of the status and 296 lies behind the field.
  j.setFileName(std::string(300, 'n'));
  EXPECT_EQ(j.fileName(), std::string(259, 'n'));
  EXPECT_EQ(j.bytes[36 + 259], 0);
  EXPECT_EQ(j.bytes[35], 0xEE);
  EXPECT_EQ(j.bytes[296], 0xEE);
  // A short name over a long one must end at its own zero, or the rest of the old name would be
  // read back with it.
  j.setFileName("/tmp/x.dbf");
  EXPECT_EQ(j.fileName(), "/tmp/x.dbf");
  j.setStatus(4);
  EXPECT_EQ(loadU32(j.bytes.data() + 32), 4u);
  EXPECT_EQ(j.status(), 4);
}

TEST(ExportMail, RecipientsOfAnAddressText) {
  using V = std::vector<std::string>;
  // Blanks, commas and semicolons part plain addresses, and runs of them give no empty names.
  // Quotes, with escaped ones inside, and parentheses protect the separators within them, and a
  // display name stays with its address. The text ends at the first line break, and when nothing
  // is left the result is one empty name, not an empty list.
  struct Case {
    std::string text;
    V names;
  } cases[] = {
      {"a@x.org b@x.org,c@x.org", {"a@x.org", "b@x.org", "c@x.org"}},
      {"a@x.org, b@x.org;;c@x.org;", {"a@x.org", "b@x.org", "c@x.org"}},
      {"a@x.org", {"a@x.org"}},
      {" ", {""}},
      {"", {""}},
      {" a@x.org", {"a@x.org"}},
      {"\"Smith, John\" <js@x.org>, b@x.org", {"\"Smith, John\" <js@x.org>", "b@x.org"}},
      {"John Smith <js@x.org>;(Ann; A.) ann@x.org", {"John Smith <js@x.org>", "(Ann; A.) ann@x.org"}},
      {"\"a\\\"b, c\" <ab@x.org>", {"\"a\\\"b, c\" <ab@x.org>"}},
      {"a@x.org\r\nBcc: eve@x.org", {"a@x.org"}},
      {"\nb@x.org", {""}},
      {std::string(600, 'n') + "," + std::string(300, 'm'), {std::string(600, 'n'), std::string(300, 'm')}},
  };
  for (const Case& k : cases) EXPECT_EQ(CKesExport::MailRecipients(k.text), k.names) << k.text.substr(0, 40);
}

// The chosen burst level decides, not only the outermost group.
TEST(ExportMail, BurstFileBreaks) {
  // Codes from 10 up name a level, code minus 10, and lower levels are further out. A break at the
  // chosen level or outside it starts a new file: with code 11 levels 0 and 1 do, level 2 doesn't.
  // Code 0 acts like level 0, -1 breaks nothing, and 99 isn't taken as level 89, which would make
  // level 1 break.
  struct Case {
    int outermostBroken, code;
    bool breaks;
  } cases[] = {
      {0, 10, true},  {1, 10, false}, {0, 11, true},  {1, 11, true},
      {2, 11, false}, {7, 17, true},  {3, 12, false}, {-1, 10, false},
      {0, 0, true},   {1, 0, false},  {1, 99, false},
  };
  for (const Case& k : cases)
    EXPECT_EQ(CKesExport::BurstFileBreaks(k.outermostBroken, k.code), k.breaks) << k.outermostBroken << " " << k.code;
}
