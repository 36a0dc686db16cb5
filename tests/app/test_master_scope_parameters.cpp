// The Xbase edition's master scope bounded by parameters: in the program's
// window, Database > Master Table takes the parameters FromRec and ToRec
// as the scope's start and end ("Parameter", "..."); File > Print asks for
// them and prints the records between the two values asked for; the saved
// report keeps the bounds, and an unattended run prints the records
// between the parameters' defaults. The records expected are read from the
// same rows in SQLite by their row numbers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "composite/compile_request.h"
#include "composite/composite.h"
#include "dialogs/calc/parameter_entry.h"
#include "document/parameters.h"
#include "document/rep_io.h"
#include "samples/writers/dbf_writer.h"
#include "tests/app/program_print.h"
#include "tests/app/program_start.h"
#include "tests/support/odbc_sandbox.h"
#include "tests/support/sqlite_rows.h"

using namespace kes;
using namespace kes::test;

namespace {

constexpr uint32_t kScopeMasterTable = 30600;

// ROWS.DBF of thirty names in record order, and the same names in the
// SQLite table scoperows in the same order.
void writeScopeRows(const std::string& dir) {
  ixw::DbfLayout layout{0x03, {{"NAME", 'C', 10}}};
  std::vector<std::string> records;
  std::string values;
  for (int i = 1; i <= 30; ++i) {
    const std::string name = "Row" + std::to_string(i * 7 % 31);
    records.push_back(ixw::recordBytes(false, {ixw::charValue(name, 10)}));
    values += std::string(i > 1 ? "," : "") + "('" + name + "')";
  }
  writeFile(dir + "/ROWS.DBF", ixw::dbfFile(layout, records));
  const std::string statements = "drop table if exists scoperows; create table scoperows (name varchar(10));"
                                 " insert into scoperows values " + values + ";";
  ASSERT_TRUE(sqliteScript(odbcSandbox().testDb, dir + "/rows.sql", statements));
}

// The names of the records numbered from..to, as sqlite3 reads them.
std::vector<std::string> namesBetween(int from, int to) {
  return sqliteRows(odbcSandbox().testDb, "select name from scoperows where rowid between " + std::to_string(from) +
                                              " and " + std::to_string(to) + " order by rowid");
}

// The printed names, in order.
std::vector<std::string> printedNames(const std::vector<std::string>& lines) {
  std::vector<std::string> names;
  for (const auto& row : lineFigures(lines, "(Row[0-9]+)")) names.push_back(row[0]);
  return names;
}

// A numeric parameter asked for at run time, with its default.
FieldRecord* addParameter(CKesComposite& c, const char* name, const char* value) {
  CompileRequest request;
  request.kind = kCompileParameter;
  request.name = name;
  request.text = value;
  int dependants = 0;
  EXPECT_EQ(c.CompileExpression(&request, &dependants), 0);
  c.CommitExpressionEdit(nullptr, &request);
  if (request.field) request.field->paramFlags = kParamPromptAtRuntime;
  return request.field;
}

}  // namespace

TEST(MasterScopeParameters, TheDialogBoundsTheScopeByParametersAskedForAtRunTime) {
  const std::string dir = scratchDir("scope_parameters");
  writeScopeRows(dir);
  writeFile(dir + "/rows.kss", "[Report]\nMasterTable=" + dir + "/ROWS.DBF\n[Record]\nCharField=NAME,F,0\n");
  ProgramStart p(Edition::Xbase, {}, dir + "/rows.kss");
  ASSERT_TRUE(p.started) << p.firstMessage();
  CKesComposite& c = *p.doc().composite();
  FieldRecord* from = addParameter(c, "FromRec", "10");
  FieldRecord* to = addParameter(c, "ToRec", "20");
  ASSERT_TRUE(from && to);

  // Each bound: "Parameter", then "..." and the parameter in Select
  // Parameter Field, which lists parameters only.
  auto pick = [&p](const char* name) {
    p.host.onDialog("#10099", [name](Dialog& d) {
      std::vector<std::string> listed;
      for (int row = 0; row < d.rowCount(1241); ++row) {
        listed.push_back(d.rowText(1241, row, 0).substr(2));
        if (listed.back() == name) d.userSelectRow(1241, row);
      }
      EXPECT_EQ(listed, (std::vector<std::string>{"FromRec", "ToRec"}));
      EXPECT_EQ(d.caption(), "Select Parameter Field");
      d.userClick(kIdOk);
    });
  };
  p.host.onDialog("Database", [&](Dialog& d) {
    EXPECT_FALSE(d.isEnabled(1027));
    d.userClick(206);
    ASSERT_TRUE(d.isEnabled(1027));
    EXPECT_FALSE(d.isEnabled(205));
    pick("FromRec");
    d.userClick(1027);
    d.userClick(211);
    pick("ToRec");
    d.userClick(1028);
    EXPECT_EQ(d.text(1015), "FromRec");
    EXPECT_EQ(d.text(1016), "ToRec");
    d.userClick(kIdOk);
  });
  ASSERT_TRUE(p.choose(kScopeMasterTable));
  EXPECT_TRUE(p.host.messages().empty()) << p.firstMessage();

  // Printed: the two asked for, 12 and 15 in place of the defaults.
  p.host.onDialog("#10138", [](Dialog& d) {
    for (int row = 0; row < d.rowCount(ParameterEntryDialog::kIdParameters); ++row) {
      d.userSelectRow(ParameterEntryDialog::kIdParameters, row);
      const bool first = d.rowText(ParameterEntryDialog::kIdParameters, row, 0) == "FromRec";
      d.userType(ParameterEntryDialog::kIdEntry, first ? "12" : "15");
      d.userClick(ParameterEntryDialog::kIdAccept);
    }
    d.userClick(kIdOk);
  });
  const std::string printed = p.printToPdf(dir + "/asked.pdf");
  EXPECT_EQ(printedNames(wordsByLine(printed)), namesBetween(12, 15)) << printed;

  // The dialog opens on the two parameters again.
  p.host.onDialog("Database", [](Dialog& d) {
    EXPECT_EQ(d.isChecked(206), 1);
    EXPECT_EQ(d.isChecked(211), 1);
    EXPECT_EQ(d.text(1015), "FromRec");
    EXPECT_EQ(d.text(1016), "ToRec");
    d.userClick(kIdCancel);
  });
  ASSERT_TRUE(p.choose(kScopeMasterTable));

  // Saved with the parameters' defaults not asked for: an unattended run
  // prints records 10 to 20.
  from->paramFlags = to->paramFlags = 0;
  ASSERT_TRUE(p.doc().OnSaveDocument(dir + "/rows.rep") && p.doc().repIO()->m_bSaved);
  EXPECT_EQ(printedNames(printWithProgram("kxb", dir, "rows.rep")), namesBetween(10, 20));
}
