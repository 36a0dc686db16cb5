// Parameter fields in the report that made them and in the same report
// saved and opened again, in each program's main window (the sheets and
// lists scripted): a character parameter made with one default and
// edited to a shorter one, placed on the title and compared with ORDNO by
// the selection; a date parameter compared with ORDDATE. The preview of
// the designing session takes each selection as it is edited (a
// parameter, then a typed date, then the parameter's default edited
// again); the session's print and the report opened again show the
// parameter's value as typed and select the same orders, as many as
// sqlite3 selects over the same rows. (The band suite prints such a
// report in a new process after the save.)
#include <gtest/gtest.h>

#include <QTimer>
#include <cstring>
#include <string>
#include <vector>

#include "app/preview.h"
#include "composite/composite.h"
#include "composite/criteria_clauses.h"
#include "dialogs/calc/parameter_sheet.h"
#include "dialogs/fields/place_field.h"
#include "dialogs/report/print_command.h"
#include "document/parameters.h"
#include "expr/criteria_stream.h"
#include "model/band_line.h"
#include "platform/ui/property_sheet.h"
#include "tests/app/program_frame.h"
#include "tests/app/program_print.h"
#include "tests/support/sqlite_rows.h"

using namespace kes;
using namespace kes::test;

namespace {

constexpr uint32_t kCmdParameters = 32808;
constexpr int kIdNew = 1033, kIdEdit = 1270, kIdParameters = 1241, kIdName = 1268, kIdType = 1186,
              kIdDefault = 1015, kIdPrompt = 1187;

class ParametersReopened : public ::testing::TestWithParam<Edition> {};

FieldRecord* named(CKesComposite& c, const char* name) {
  for (FieldRecord* f = c.firstField(); f; f = f->nextInList)
    if (equalNoCaseAscii(f->name.str(), name)) return f;
  return nullptr;
}

// Calculations > Parameter Fields, then New (or, with a name, the row of
// that parameter and Edit): the sheet takes the name, the type's entry of
// the Value page, the default typed over the one shown, and Prompt at
// Runtime off.
void defineParameter(ProgramFrame& p, const char* name, const char* type, const char* value, bool edit) {
  p.host.onDialog("#10094", [&](Dialog& d) {
    if (edit) {
      for (int i = 0; i < d.rowCount(kIdParameters); ++i)
        if (d.rowText(kIdParameters, i, 0) == name) d.userSelectRow(kIdParameters, i);
      d.userClick(kIdEdit);
    } else {
      d.userClick(kIdNew);
    }
    d.userClick(kIdCancel);
  });
  p.host.onSheet("Parameter Field", [&](PropertySheet& s) {
    if (!edit) s.page(0)->userType(kIdName, name);
    ASSERT_TRUE(s.userSelectPage(1));
    Dialog& v = *s.page(1);
    if (!edit) {
      v.userSelect(kIdType, v.findStringExact(kIdType, -1, type));
      v.userClick(kIdPrompt);
    }
    v.userType(kIdDefault, value);
    EXPECT_TRUE(s.userOk());
  });
  ASSERT_TRUE(p.choose(kCmdParameters));
}

// The selection as the Filter (Query) dialog stores it: one clause.
void select(CKesComposite& c, const char* field, uint8_t op, const char* values) {
  CriteriaClause clause;
  clause.field = c.IndexOfField(named(c, field));
  clause.op = op;
  std::strcpy(clause.values, values);
  int code = 0, position = 0;
  ASSERT_EQ(c.TestCriteriaClause(&clause, &code, &position), 1) << code;
  bool changed = false;
  ASSERT_EQ(c.BuildCriteriaStream(1, &clause, &code, &changed), 1);
}

CPreview* previewOf(QWidget& frame) {
  for (QWidget* w : frame.findChildren<QWidget*>())
    if (auto* view = dynamic_cast<CPreview*>(w)) return view;
  return nullptr;
}

// File > Print Preview to its last page and closed: the records it printed
// (0 after a message).
long previewed(ProgramFrame& p) {
  const size_t messages = p.host.messages().size();
  bool closed = false;
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    CPreview* v = previewOf(*p.frame());
    if (!v || !v->m_waiting || v->m_busy || closed) return;
    if (!v->m_lastPageReached) {
      v->OnCommand(kCmdPreviewLast);
      return;
    }
    closed = true;
    v->OnCommand(kCmdPreviewClose);
  });
  user.start(20);
  EXPECT_TRUE(p.choose(CKesView::kCmdFilePrintPreview));
  EXPECT_TRUE(waitUntil([&] {
    return !p.doc().m_bPreviewOpen && p.doc().m_busy == 0 && (closed || p.host.messages().size() > messages);
  }));
  user.stop();
  for (size_t i = messages; i < p.host.messages().size(); ++i) ADD_FAILURE() << p.host.messages()[i].text;
  return p.doc().m_runRecordsProcessed;
}

std::string sqliteCount(const std::string& where) {
  return sqliteRows(odbcSandbox().samplesDb, "select count(*) from orders where " + where)[0];
}

// The title's value and the number of orders of lines printed.
std::pair<std::string, size_t> titleAndOrders(const std::vector<std::string>& lines) {
  std::string title;
  size_t orders = 0;
  for (const std::string& l : lines) {
    if (l.rfind("From", 0) == 0) title = l;
    else if (!lineFigures({l}, "[0-9]{7} .*").empty()) ++orders;
  }
  return {title, orders};
}

}  // namespace

TEST_P(ParametersReopened, TheyPrintAndSelectAsTheyWereEdited) {
  ASSERT_TRUE(sampleDatabase());
  const Edition e = GetParam();
  const std::string program = e == Edition::Sql ? "ksq" : "kxb";
  ProgramFrame p(e, {}, sampleOrdersScript(e, "[Title]\nTextField=\"From\",F,0\n[Record]\nCharField=ORDNO,F,0\n"
                                              "DateField=ORDDATE,F,1.5,0,,17\n"));
  ASSERT_TRUE(p.started);
  CKesComposite& c = *p.doc().composite();
  defineParameter(p, "FROMD", "Date", "06/01/2022", false);
  defineParameter(p, "FROMNO", "Character", "0000290000", false);
  defineParameter(p, "FROMNO", nullptr, "0000290", true);
  EXPECT_TRUE(p.host.problems().empty()) << p.host.problems()[0];
  ASSERT_NE(named(c, "FROMNO"), nullptr);
  EXPECT_EQ(parameterDefaultText(named(c, "FROMNO")), "0000290");
  int title = 0;
  while (p.doc().bandLine(title).kind != kBandTitle) ++title;
  p.doc().m_cursor.line = title;
  p.doc().m_cursor.x = 2 * p.doc().m_pixelsPerInchX;
  p.doc().m_cursor.y = p.doc().bandLine(title).baseline;
  ASSERT_NE(PlaceFieldOnLayout(p.doc(), nullptr, named(c, "FROMNO"), false), nullptr);

  // The preview takes each selection as it is edited.
  EXPECT_EQ(std::to_string(previewed(p)), sqliteCount("1"));
  select(c, "ORDDATE", kCritGreaterEqual, "FROMD");
  EXPECT_EQ(std::to_string(previewed(p)), sqliteCount("orddate >= '2022-06-01'"));
  select(c, "ORDDATE", kCritLess, "{03/01/2022}");
  EXPECT_EQ(std::to_string(previewed(p)), sqliteCount("orddate < '2022-03-01'"));

  // The session's print and the report opened again.
  select(c, "ORDNO", kCritGreaterEqual, "FROMNO");
  const std::string orders = sqliteCount("ordno >= '0000290'");
  ASSERT_NE(orders, "0");
  const std::string dir = scratchDir("parameters_reopened");
  const std::string pdf = dir + "/session.pdf";
  p.host.answerFile(pdf);
  PrintReport(p.doc(), 0, 0);
  ASSERT_TRUE(waitUntil([&] { return fileExists(pdf) && p.doc().m_busy == 0; }));
  ASSERT_EQ(std::system(("pdftotext -layout '" + pdf + "' '" + pdf + ".txt'").c_str()), 0);
  const auto session = titleAndOrders(wordsByLine(readFile(pdf + ".txt")));
  EXPECT_EQ(session.first, "From 0000290");
  EXPECT_EQ(std::to_string(session.second), orders);

  // The default edited again in the session: the preview selects by the
  // new one.
  defineParameter(p, "FROMNO", nullptr, "0000297", true);
  EXPECT_EQ(std::to_string(previewed(p)), sqliteCount("ordno >= '0000297'"));
  defineParameter(p, "FROMNO", nullptr, "0000290", true);

  const std::string file = "reopened." + program;
  ASSERT_TRUE(p.doc().OnSaveDocument(dir + "/" + file));
  ASSERT_EQ(p.doc().OnOpenDocument(dir + "/" + file), 1);
  EXPECT_EQ(parameterDefaultText(named(*p.doc().composite(), "FROMNO")), "0000290");
  EXPECT_EQ(std::to_string(previewed(p)), orders);
}

INSTANTIATE_TEST_SUITE_P(Programs, ParametersReopened, ::testing::Values(Edition::Xbase, Edition::Sql),
                         [](const ::testing::TestParamInfo<Edition>& info) {
                           return info.param == Edition::Sql ? "ksq" : "kxb";
                         });
