// The Xbase edition's hand-over to the dictionary programs: the table's
// fields from the engine's file slot, then its index (kind letter, key
// type, tag or key expression) in a second file for bristane.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "tests/data/xbase/xbase_fixture.h"
#include "platform/paths.h"
#include "platform/tempfiles.h"
#include "tests/document/outside_programs.h"

using namespace kes;
using namespace kes::test;

namespace {

struct XbaseHandover : XbaseTables {
  ProgramRecorder programs;
  int slot = -1;

  std::string ordersTable() {
    ixw::DbfLayout layout{0x03, {{"Name", 'C', 12}, {"AMOUNT", 'N', 10, 2}}};
    return table("orders.dbf", layout,
                 {ixw::recordBytes(false, {ixw::charValue("Bob", 12), ixw::numberValue(2, 10, 2)}),
                  ixw::recordBytes(false, {ixw::charValue("Ann", 12), ixw::numberValue(1, 10, 2)})});
  }
  // The file a recorded program was given.
  static std::string handedOver(const std::string& program) {
    std::string args = ProgramRecorder::argsOf(program);
    if (!args.empty() && args.back() == '\n') args.pop_back();
    return readFile(args);
  }
};

// The report's width of an N(10,2) column is 7 digits and 2 decimals.
const std::string kFieldLines = "NAME" + std::string(76, ' ') + "C        12" + std::string(10, ' ') + "\r\n" +
                                "AMOUNT" + std::string(74, ' ') + "N         9         2\r\n";

}  // namespace

TEST_F(XbaseHandover, TableThenItsTagIndex) {
  const std::string hollisk = programs.add("hollisk"), bristane = programs.add("bristane");
  doc.m_szCatalogueText = "Orders catalogue";
  ASSERT_EQ(open(ordersTable(), &slot, "ORD"), 0);
  ixw::TagSpec tag;
  tag.name = "BYNAME";
  tag.entries = {{ixw::textKey("Ann", 12), 2}, {ixw::textKey("Bob", 12), 1}};
  tag.fox.keyLength = 12;
  tag.fox.expression = "NAME";
  const std::string cdx = write("orders.cdx", ixw::cdxFile({tag}));
  ASSERT_EQ(c->xbase().OpenMasterIndex(cdx, 0, "BYNAME"), 0);

  ASSERT_EQ(c->DumpTableFields(0, "NAME"), 1);
  EXPECT_EQ(handedOver(hollisk), "Orders catalogue\r\nORDERS.DBF\r\nX\r\n" + kFieldLines);
  EXPECT_EQ(handedOver(bristane),
            "Orders catalogue\r\nORDERS.DBF\r\nORDERS.CDX\r\nNAME\r\nF\r\nC\r\nBYNAME\r\n");
}

TEST_F(XbaseHandover, SingleKeyIndexGivesItsExpressionAndNoIndexNoSecondFile) {
  const std::string hollisk = programs.add("hollisk"), bristane = programs.add("bristane");
  ASSERT_EQ(open(ordersTable(), &slot, "ORD"), 0);
  // Without an index only the table is handed over.
  ASSERT_EQ(c->DumpTableFields(0, ""), 1);
  const std::string tableFile = c->dictFile();
  EXPECT_EQ(handedOver(hollisk), "\r\nORDERS.DBF\r\nX\r\n" + kFieldLines);
  EXPECT_FALSE(fileExists(bristane + ".args"));

  const std::string ntx = write("amount.ntx", ixw::ntxFile({{ixw::ntxNumberKey(1, 10, 2), 2}, {ixw::ntxNumberKey(2, 10, 2), 1}},
                                                           {10, 2, false, "AMOUNT", {}}));
  ASSERT_EQ(c->xbase().OpenMasterIndex(ntx, 0, ""), 0);
  ASSERT_EQ(c->DumpTableFields(0, "by amount"), 1);
  EXPECT_NE(c->dictFile(), tableFile);
  EXPECT_EQ(handedOver(bristane), "\r\nORDERS.DBF\r\nAMOUNT.NTX\r\nby amount\r\nS\r\nN\r\nAMOUNT\r\n");

  // Switched off: nothing is written.
  doc.m_settings.dictionary = 0;
  const std::string before = c->dictFile();
  EXPECT_EQ(c->DumpTableFields(0, "x"), 0);
  EXPECT_EQ(c->dictFile(), before);
}

// A calculation over the master file: named with the file's alias, and
// handed over with the file's name as the SQL edition hands it over; the
// file stays in the user's temporary folder for the program to read.
TEST_F(XbaseHandover, CalculationOfTheMasterFileWithQualifiedNames) {
  const std::string travenel = programs.add("travenel");
  ASSERT_EQ(open(ordersTable(), &slot), 0);
  std::strcpy(c->xbase().fileSlot(slot)->alias, "ORD");
  FieldRecord* amount = nullptr;
  for (FieldRecord* f : fields(slot))
    if (f->name == "AMOUNT") amount = f;
  ASSERT_NE(amount, nullptr);
  EXPECT_EQ(c->QualifiedFieldName(amount), "ORD->AMOUNT");
  ASSERT_EQ(c->expr().StartExpressionEngine(), 0);
  FieldRecord* net = calculation("Net", "AMOUNT * 2");
  ASSERT_EQ(net->tableSlot, slot);
  net->width = 10;
  net->decimals = 2;
  EXPECT_EQ(c->QualifiedFieldName(net), "ORD->Net");

  ASSERT_EQ(c->DumpCalcDefinition(net), 1);
  EXPECT_EQ(handedOver(travenel), "\r\nORDERS.DBF\r\nNET\r\n\r\n\r\nN\r\n10\r\n2\r\nAMOUNT * 2\r\n");
  const std::string file = c->dictFile();
  EXPECT_EQ(file.rfind(tempFolder(), 0), 0u);
  EXPECT_NE(file.rfind(privateTempFolder(), 0), 0u);
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}
