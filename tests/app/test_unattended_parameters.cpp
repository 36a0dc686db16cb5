// A report whose record selection compares TOTAL with a parameter field,
// printed by each program unattended (/G). Asked for at run time, the
// parameter cannot be asked for: the run names it, says why and what to
// do, prints nothing and ends with 3. With Prompt at Runtime off the run
// prints the orders the parameter's default selects (500, then 0), as many
// as sqlite3 counts for the same condition.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "composite/compile_request.h"
#include "composite/composite.h"
#include "composite/criteria_clauses.h"
#include "document/parameters.h"
#include "document/rep_io.h"
#include "expr/criteria_stream.h"
#include "tests/app/program_frame.h"
#include "tests/app/program_print.h"
#include "tests/support/sqlite_rows.h"

using namespace kes;
using namespace kes::test;

namespace {

const char* programOf(Edition e) { return e == Edition::Sql ? "ksq" : "kxb"; }

// The program's run of dir/file without a window: its exit code, stderr
// into err.
int runUnattended(const char* program, const std::string& dir, const std::string& file, std::string& err) {
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM KES_HOME='" + dir + "/home-" +
                              program + "' timeout 300 '" + KES_BINARY_DIR + "/bin/" + program + "' /G '" + dir +
                              "/" + file + "' >'" + dir + "/stdout' 2>'" + dir + "/stderr'";
  const int rc = std::system(command.c_str());
  err = readFile(dir + "/stderr");
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

class UnattendedParameters : public ::testing::TestWithParam<Edition> {};

}  // namespace

TEST_P(UnattendedParameters, APromptedParameterIsNamedAndADefaultOnePrints) {
  ASSERT_TRUE(sampleDatabase());
  const Edition e = GetParam();
  const bool sql = e == Edition::Sql;
  const char* program = programOf(e);
  ProgramFrame p(e, {}, sampleOrdersScript(e, "[Record]\nCharField=ORDNO,F,0\nNumField=TOTAL,F,3.0,2,,9,2,0\n"));
  ASSERT_TRUE(p.started);
  CKesComposite& c = *p.doc().composite();
  FieldRecord* total = nullptr;
  for (FieldRecord* f = c.firstField(); f; f = f->nextInList)
    if (f->name == (sql ? "total" : "TOTAL")) total = f;
  ASSERT_NE(total, nullptr);

  // MinTotal, 500 by default and asked for at run time; the selection:
  // TOTAL greater than or equal to MinTotal.
  CompileRequest request;
  request.kind = kCompileParameter;
  request.name = "MinTotal";
  request.text = "500";
  int dependants = 0;
  ASSERT_EQ(c.CompileExpression(&request, &dependants), 0);
  c.CommitExpressionEdit(nullptr, &request);
  FieldRecord* minTotal = request.field;
  ASSERT_NE(minTotal, nullptr);
  minTotal->paramFlags = kParamPromptAtRuntime;
  CriteriaClause clause;
  clause.field = c.IndexOfField(total);
  clause.op = kCritGreaterEqual;
  clause.comparedTo = c.IndexOfField(minTotal);
  std::strcpy(clause.values, "MinTotal");
  int code = 0;
  bool changed = false;
  ASSERT_EQ(c.BuildCriteriaStream(1, &clause, &code, &changed), 1);

  const std::string dir = scratchDir("unattended_parameters");
  const std::string file = std::string("selected.") + program;
  const struct {
    bool prompted;
    const char* value;
  } runs[] = {{true, "500"}, {false, "500"}, {false, "0"}};
  for (const auto& run : runs) {
    const bool prompted = run.prompted;
    SCOPED_TRACE(std::string(prompted ? "prompted, " : "not prompted, ") + run.value);
    CompileRequest value;
    value.kind = kCompileParameter;
    value.name = "MinTotal";
    value.text = run.value;
    value.field = minTotal;
    ASSERT_EQ(c.CompileExpression(&value, &dependants), 0);
    c.CommitExpressionEdit(nullptr, &value);
    minTotal->paramFlags = prompted ? kParamPromptAtRuntime : 0;
    ASSERT_TRUE(p.doc().OnSaveDocument(dir + "/" + file) && p.doc().repIO()->m_bSaved);
    const std::string pdf = dir + "/selected.pdf";
    std::remove(pdf.c_str());
    std::string err;
    if (prompted) {
      EXPECT_EQ(runUnattended(program, dir, file, err), 3);
      EXPECT_EQ(err, std::string(program) +
                         ": The report asks for the parameter MinTotal when it runs (Prompt at Runtime), and a run "
                         "without a window cannot ask for it: nothing is printed. An unattended run prints a "
                         "parameter's default value when its Prompt at Runtime is off (Calculations > Parameter "
                         "Field).\n");
      EXPECT_FALSE(fileExists(pdf));
      continue;
    }
    const std::vector<std::string> lines = printWithProgram(program, dir, file);
    const size_t records = lineFigures(lines, "([0-9]{7}) [0-9.,]+").size();
    EXPECT_EQ(std::to_string(records), sqliteRows(odbcSandbox().samplesDb,
                                                  std::string("select count(*) from orders where total >= ") +
                                                      run.value)[0]);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, UnattendedParameters, ::testing::Values(Edition::Xbase, Edition::Sql),
                         [](const ::testing::TestParamInfo<Edition>& info) { return programOf(info.param); });
