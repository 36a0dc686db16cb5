// Totals of particular kinds made with the Total Field sheet (kxb, the
// sheet reached from Calculations > Total Fields and the report printed in
// a new process): the least and greatest of a logical field, and a grand
// sum made with the sheet's defaults, against sqlite3 over the same rows.
// (The band suite prints the same kinds made by a script, and the
// deviation and variance of large values, in both programs.)
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "composite/composite.h"
#include "dialogs/fields/place_field.h"
#include "model/band_line.h"
#include "platform/ui/property_sheet.h"
#include "samples/writers/dbf_writer.h"
#include "tests/app/program_frame.h"
#include "tests/app/program_print.h"
#include "tests/support/sqlite_rows.h"

using namespace kes;
using namespace kes::test;

namespace {

constexpr uint32_t kCmdTotalFields = 30710;
constexpr int kIdNewTotal = 202, kIdTotalName = 1268, kIdTargetButton = 1027, kIdPickerRows = 1241;
constexpr int kIdTypeFirst = 60;  // Count, Sum, Average, Minimum, Maximum, ...

using Rows = std::vector<std::vector<std::string>>;

// Rows of a number and a flag: amounts of up to 9,999.99 in a field of
// nine, many more than the width of the field leaves room for in a sum.
struct Amounts {
  std::vector<double> values;
  std::vector<bool> flags;
};

Amounts amounts(int count) {
  Amounts a;
  uint32_t seed = 99;
  for (int i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    a.values.push_back(double((seed >> 8) % 1000000) / 100.0);
    a.flags.push_back((seed >> 4) % 3 != 0);
  }
  return a;
}

void writeTable(const std::string& dir, const Amounts& a) {
  ixw::DbfLayout layout{0x03, {{"AMOUNT", 'N', 9, 2}, {"PAID", 'L', 1}}};
  std::vector<std::string> records;
  std::string values;
  for (size_t i = 0; i < a.values.size(); ++i) {
    records.push_back(ixw::recordBytes(false, {ixw::numberValue(a.values[i], 9, 2), ixw::logicalValue(a.flags[i])}));
    char v[32];
    std::snprintf(v, sizeof v, "%.2f", a.values[i]);
    values += std::string(i ? "," : "") + "(" + v + ")";
  }
  writeFile(dir + "/AMOUNTS.DBF", ixw::dbfFile(layout, records));
  const std::string statements = "drop table if exists kind_amounts; create table kind_amounts (amount numeric(9,2));"
                                 " insert into kind_amounts values " + values + ";";
  ASSERT_TRUE(sqliteScript(odbcSandbox().testDb, dir + "/rows.sql", statements));
}

// Calculations > Total Fields, New: the sheet names the total, picks its
// target with "..." and its kind on the Target/Type page, and keeps its
// other defaults (a grand total counted for every record).
void newTotal(ProgramFrame& p, const char* name, const char* target, int kind) {
  p.host.onDialog("#10092", [](Dialog& d) {
    d.userClick(kIdNewTotal);
    d.userClick(kIdCancel);
  });
  p.host.onSheet("Total Field", [&](PropertySheet& s) {
    s.page(0)->userType(kIdTotalName, name);
    ASSERT_TRUE(s.userSelectPage(1));
    p.host.onDialog("#10099", [&](Dialog& f) {
      for (int row = 0; row < f.rowCount(kIdPickerRows); ++row)
        if (f.rowText(kIdPickerRows, row, 0).substr(2) == target) f.userSelectRow(kIdPickerRows, row);
      f.userClick(kIdOk);
    });
    s.page(1)->userClick(kIdTargetButton);
    s.page(1)->userClick(kIdTypeFirst + kind);
    EXPECT_TRUE(s.userOk());
  });
  ASSERT_TRUE(p.choose(kCmdTotalFields));
  ASSERT_TRUE(p.host.problems().empty()) << p.host.problems()[0];
}

// The field placed on the summary at inches across.
void placeOnSummary(ProgramFrame& p, const char* name, double inches) {
  CKesDoc& doc = p.doc();
  FieldRecord* f = nullptr;
  for (FieldRecord* g = doc.composite()->firstField(); g; g = g->nextInList)
    if (g->name == name) f = g;
  ASSERT_NE(f, nullptr) << name;
  int line = 0;
  while (doc.bandLine(line).kind != kBandSummary) ++line;
  doc.m_cursor.line = line;
  doc.m_cursor.x = int(inches * doc.m_pixelsPerInchX);
  doc.m_cursor.y = doc.bandLine(line).baseline;
  ASSERT_NE(PlaceFieldOnLayout(doc, nullptr, f, false), nullptr);
}

}  // namespace

// The least and greatest of the flags print F and T; the sum the sheet
// made with its default width prints its figures, as sqlite3 sums them.
TEST(TotalKindsRun, TheSheetsLogicalExtremesAndSumPrintTheirValues) {
  const std::string dir = scratchDir("total_kinds");
  const Amounts a = amounts(3000);
  writeTable(dir, a);
  writeFile(dir + "/kinds.kss", "[Report]\nMasterTable=" + dir + "/AMOUNTS.DBF\n[Summary]\nTextField=\"All\",F,0\n");
  ProgramFrame p(Edition::Xbase, {}, dir + "/kinds.kss");
  ASSERT_TRUE(p.started);
  newTotal(p, "Least", "PAID", 3);
  newTotal(p, "Most", "PAID", 4);
  newTotal(p, "Summed", "AMOUNT", 1);
  placeOnSummary(p, "Least", 1.0);
  placeOnSummary(p, "Most", 1.5);
  placeOnSummary(p, "Summed", 4.0);
  ASSERT_TRUE(p.doc().OnSaveDocument(dir + "/kinds.kxb"));
  const std::vector<std::string> lines = printWithProgram("kxb", dir, "kinds.kxb");
  const Rows sum = sqliteColumns(odbcSandbox().testDb, "select printf('%.2f', sum(amount)) from kind_amounts");
  EXPECT_EQ(lineFigures(lines, "All F T ([0-9,]+\\.[0-9]{2})"), sum);
}
