// The spreadsheet add-ins from the File menu of both programs, in their
// real windows: the demo's orders report opened from its saved file, File
// > Excel Pivot Table and File > Excel Chart each ask in their dialog (the
// report's first group field for the rows, the field its totals sum for
// the values) and write a workbook. A spreadsheet reader finds the pivot
// table's group totals equal to what the sample database (ksq) or the
// orders table (kxb) hold, the records beside it, and, from the chart
// add-in, a column chart of the totals whose series refers to them.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>

#include "dialogs/calc/expression_editor.h"
#include "tests/app/program_frame.h"
#include "tests/app/user_steps.h"
#include "tests/support/odbc_sandbox.h"
#include "tests/support/program_run.h"

using namespace kes;

namespace {

constexpr uint32_t kCmdExport = 30060, kCmdChart = 32827, kCmdPivot = 32828;

// The demo's orders report as the demo builds it: its script of
// samples/reports, over the tests' copy of the sample data, run and saved
// as a report file.
std::string demoOrdersReport(Edition e) {
  const char* program = e == Edition::Sql ? "ksq" : "kxb";
  std::string text =
      test::readFile(std::string(KES_FIXTURES) + "/../../samples/reports/" + program + "/orders.kss");
  auto replace = [&](const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  };
  if (e == Edition::Sql)
    replace("DataSource=Samples", "DataSource=KesSamples");
  else
    replace("MasterTable=dbase3/ORDERS.DBF", "MasterTable=" + test::sampleOrdersTable());
  const std::string dir = test::scratchDir("demo_orders");
  const std::string script = dir + "/orders.kss", report = dir + "/orders." + program;
  test::writeFile(script, text);
  test::ProgramFrame built(e, {}, script);
  EXPECT_TRUE(built.started && built.doc().m_bReportLoaded);
  EXPECT_TRUE(built.doc().OnSaveDocument(report)) << report;
  return report;
}

// What a program prints.
std::string output(const std::string& program, const std::vector<std::string>& args) {
  QProcess p;
  QStringList list;
  for (const std::string& a : args) list << QString::fromStdString(a);
  p.start(QString::fromStdString(program), list);
  EXPECT_TRUE(p.waitForFinished(test::kHangBoundMs)) << program;
  EXPECT_EQ(p.exitCode(), 0) << program << " " << p.readAllStandardError().toStdString();
  return p.readAllStandardOutput().toStdString();
}

// A cell as the readers below print it: a logical as T or F, a whole
// number without decimals.
const std::string kCellText = R"py(
import sys, xlrd
def text(c):
    if c.ctype == xlrd.XL_CELL_BOOLEAN:
        return 'T' if c.value else 'F'
    if c.ctype == xlrd.XL_CELL_NUMBER and float(c.value).is_integer():
        return str(int(c.value))
    return str(c.value)
)py";

// The pivot sheet's rows as xlrd reads them: the value, the sum to the
// cent, the count; then the number of record rows and the records
// sheet's names.
const std::string kPivotDump = kCellText + R"py(
book = xlrd.open_workbook(sys.argv[1])
sh = book.sheet_by_name('Pivot Table')
print('|'.join(text(c) for c in sh.row(0)))
for r in range(1, sh.nrows):
    row = sh.row(r)
    print('%s|%.2f|%d' % (text(row[0]), row[2].value, int(row[1].value)))
records = book.sheet_by_name('Records')
print('records %d: %s' % (records.nrows - 1, '|'.join(c.value for c in records.row(0))))
)py";

// The same from the sample data: SQLite's sums by shipped state.
std::string expectedFromDatabase() {
  return output("/usr/bin/sqlite3",
                {"-separator", "|", test::odbcSandbox().samplesDb,
                 "SELECT shipped, printf('%.2f', sum(total)), count(*) FROM orders GROUP BY shipped ORDER BY shipped;"
                 "SELECT 'Grand Total', printf('%.2f', sum(total)), count(*) FROM orders;"});
}
// And python3-dbf's over the orders table (logicals F before T).
std::string expectedFromTable() {
  const char* script = R"py(
import sys, dbf
t = dbf.Table(sys.argv[1]); t.open()
sums = {}
for r in t:
    k = 'T' if r.shipped else 'F'
    s = sums.setdefault(k, [0.0, 0]); s[0] += float(r.total); s[1] += 1
for k in sorted(sums):
    print('%s|%.2f|%d' % (k, sums[k][0], sums[k][1]))
print('Grand Total|%.2f|%d' % (sum(v[0] for v in sums.values()), sum(v[1] for v in sums.values())))
)py";
  return output("/usr/bin/python3", {"-c", script, test::sampleOrdersTable()});
}

// The chart sheet as its records give it, read from the workbook's stream
// (xlrd's reader of the compound file; xlrd itself passes charts over):
// the sheets with their kinds, the chart's plot kind and series name, and
// for each category the referenced pivot cells' value and sum, as xlrd
// reads those cells; then whether the values kept with the chart are the
// referenced sums.
const std::string kChartDump = kCellText + R"py(
import struct
from xlrd.compdoc import CompDoc
stream = CompDoc(open(sys.argv[1], 'rb').read()).get_named_stream('Workbook')
def records(at):
    while at + 4 <= len(stream):
        kind, n = struct.unpack_from('<HH', stream, at)
        yield kind, stream[at + 4:at + 4 + n]
        at += 4 + n
        if kind == 0x000A:
            return
def string(b, at, length_bytes):
    n = b[at] if length_bytes == 1 else struct.unpack_from('<H', b, at)[0]
    wide = b[at + length_bytes] & 1
    at += length_bytes + 1
    return b[at:at + n * (2 if wide else 1)].decode('utf-16-le' if wide else 'latin-1')
sheets, refs = [], []
for kind, b in records(0):
    if kind == 0x0085:
        sheets.append((string(b, 6, 1), b[5], struct.unpack_from('<I', b)[0]))
    elif kind == 0x0017:
        refs = [struct.unpack_from('<HHH', b, 2 + 6 * i) for i in range(struct.unpack_from('<H', b)[0])]
print(' '.join('%s:%s' % (s[0], 'chart' if s[1] == 2 else 'sheet') for s in sheets))
book = xlrd.open_workbook(sys.argv[1])
for name, kind, at in sheets:
    if kind != 2:
        continue
    chart = records(at)
    areas, kept, index, plot, series = {}, [], 0, '?', '?'
    if struct.unpack_from('<H', next(chart)[1], 2)[0] != 0x20:
        print('no chart substream')
    for kind, b in chart:
        if kind == 0x100D:
            series = string(b, 2, 1)
        elif kind == 0x1017:
            plot = 'bars' if struct.unpack_from('<H', b, 4)[0] & 1 else 'columns'
        elif kind == 0x1051 and b[1] == 2 and b[8] == 0x3B:
            ixti, first, last, column, _ = struct.unpack_from('<HHHHH', b, 9)
            areas[b[0]] = (sheets[refs[ixti][1]][0], first, last, column)
        elif kind == 0x1065:
            index = struct.unpack_from('<H', b)[0]
        elif kind == 0x0203 and index == 1:
            kept.append(struct.unpack_from('<d', b, 6)[0])
    print('%s of %s: %s' % (plot, series, ' '.join('%d=%s!%d:%d,%d' % ((i,) + areas[i]) for i in sorted(areas))))
    values, categories = areas[1], areas[2]
    sheet = book.sheet_by_name(values[0])
    sums = [sheet.cell(r, values[3]).value for r in range(values[1], values[2] + 1)]
    for r, s in zip(range(categories[1], categories[2] + 1), sums):
        print('%s|%.2f' % (text(book.sheet_by_name(categories[0]).cell(r, categories[3])), s))
    print('kept values ' + ('as the sheet' if kept == sums else 'differ: %r' % kept))
)py";

}  // namespace

class FrameExportAddIns : public testing::TestWithParam<Edition> {
 protected:
  // The demo's orders report opened in the program's window; none after
  // a failure.
  std::unique_ptr<test::ProgramFrame> openDemoOrders() {
    if (!test::sampleDatabase()) return nullptr;
    const std::string report = demoOrdersReport(GetParam());
    if (HasFailure()) return nullptr;
    auto p = std::make_unique<test::ProgramFrame>(GetParam(), std::vector<test::ProgramFrame::Setting>{}, report, true);
    return p->started && p->doc().m_bReportLoaded ? std::move(p) : nullptr;
  }
};

// A message box of the add-in instead of its dialog: the test fails with
// what it says.
bool refusedByAddIn(QWidget& w) {
  auto* box = qobject_cast<QMessageBox*>(&w);
  if (!box) return false;
  ADD_FAILURE() << box->text().toStdString();
  box->reject();
  return true;
}

TEST_P(FrameExportAddIns, PivotTableAndChartOfTheDemoOrdersFromTheFileMenu) {
  const Edition e = GetParam();
  auto opened = openDemoOrders();
  ASSERT_TRUE(opened);
  test::ProgramFrame& p = *opened;

  // The two entries follow Export... on the File menu, as the command
  // table names them, enabled with a report.
  QMenu* file = test::openMenu(p.frame()->menuBar(), "&File");
  ASSERT_NE(file, nullptr);
  std::vector<uint32_t> ids;
  for (QAction* a : file->actions()) ids.push_back(actionCommand(a));
  file->close();
  const auto exportAt = std::find(ids.begin(), ids.end(), kCmdExport);
  ASSERT_LE(exportAt + 3, ids.end());
  EXPECT_EQ(exportAt[1], kCmdChart);
  EXPECT_EQ(exportAt[2], kCmdPivot);
  EXPECT_EQ(p.menuAction(kCmdChart)->text(), "Excel Chart");
  EXPECT_EQ(p.menuAction(kCmdPivot)->text(), "Excel Pivot Table");

  // The names as the edition's report names the fields.
  const QString shipped = e == Edition::Sql ? "shipped" : "SHIPPED", total = e == Edition::Sql ? "total" : "TOTAL";
  const std::string dir = test::scratchDir("addin_books");
  struct Run {
    uint32_t command;
    QString title;
    std::string target;  // typed without its extension
  };
  for (const Run& run : {Run{kCmdPivot, "Excel Pivot Table", dir + "/pivot"}, Run{kCmdChart, "Excel Chart", dir + "/chart"}}) {
    SCOPED_TRACE(run.title.toStdString());
    QString rows, columns, values;
    test::UserSteps steps;
    steps.add(run.title, [&](QWidget& w) {
      if (refusedByAddIn(w)) return true;
      auto* target = w.findChild<QLineEdit*>("target");
      auto* buttons = w.findChild<QDialogButtonBox*>();
      auto *rowBox = w.findChild<QComboBox*>("rows"), *columnBox = w.findChild<QComboBox*>("columns"),
           *valueBox = w.findChild<QComboBox*>("values");
      auto* open = w.findChild<QCheckBox*>("open");
      if (!target || !buttons || !rowBox || !columnBox || !valueBox || !open) return false;
      // Each label's "&" marks its key: none is shown as it stands.
      for (auto* label : w.findChildren<QLabel*>())
        EXPECT_TRUE(!label->text().contains('&') || label->buddy()) << label->text().toStdString();
      rows = rowBox->currentText();
      columns = columnBox->currentText();
      values = valueBox->currentText();
      EXPECT_FALSE(open->isChecked());
      target->selectAll();
      QTest::keyClicks(target, QString::fromStdString(run.target));
      QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
      return true;
    });
    test::chooseMenu(p.frame()->menuBar(), steps, "&File", run.command);
    EXPECT_EQ(rows, shipped);
    EXPECT_EQ(columns, "(none)");
    EXPECT_EQ(values, total);
    ASSERT_TRUE(test::fileExists(run.target + ".xls"));
    // Nothing of the run is left in the temporary folder.
    EXPECT_TRUE(QDir(QDir::tempPath()).entryList({"kesaddin*"}, QDir::AllEntries).isEmpty());
  }

  const std::string expected = e == Edition::Sql ? expectedFromDatabase() : expectedFromTable();
  const std::string head = shipped.toStdString() + "|Count|Sum of " + total.toStdString() + "\n";
  const std::string records =
      "records " + std::to_string(test::kSampleDatabaseOrders) + ": " + shipped.toStdString() + "|" + total.toStdString() + "\n";
  for (const std::string& book : {dir + "/pivot.xls", dir + "/chart.xls"})
    EXPECT_EQ(output("/usr/bin/python3", {"-c", kPivotDump, book}), head + expected + records) << book;

  // The chart: a column chart of the pivot sheet's group sums by their
  // values, the grand total left out.
  std::string groups;
  size_t count = 0;
  for (size_t at = 0, end; (end = expected.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = expected.substr(at, end - at);
    if (line.rfind("Grand Total|", 0) == 0) continue;
    groups += line.substr(0, line.rfind('|')) + "\n";
    ++count;
  }
  const std::string rowsRange = "!1:" + std::to_string(count);
  EXPECT_EQ(output("/usr/bin/python3", {"-c", kChartDump, dir + "/chart.xls"}),
            "Pivot Table:sheet Chart:chart Records:sheet\ncolumns of Sum of " + total.toStdString() + ": 1=Pivot Table" +
                rowsRange + ",2 2=Pivot Table" + rowsRange + ",0\n" + groups + "kept values as the sheet\n");
  EXPECT_EQ(output("/usr/bin/python3", {"-c", kChartDump, dir + "/pivot.xls"}), "Pivot Table:sheet Records:sheet\n");
}

// Excel Pivot Table with a Columns field, the fields chosen in another
// order than the report lays them out (SHIPPED heads each group, before
// the records' CUSTNO and TOTAL): each cell of the pivot sheet, as xlrd
// reads it, is the sum sqlite3 gives for its row and column value over
// the same rows. Rows ORDNO has more values (300) than a sheet has
// columns.
TEST_P(FrameExportAddIns, PivotTableWithColumnsSumsEachRowAndColumnValue) {
  const Edition e = GetParam();
  auto opened = openDemoOrders();
  ASSERT_TRUE(opened);
  test::ProgramFrame& p = *opened;
  auto name = [&](const char* field) {
    return e == Edition::Sql ? QString(field).toLower() : QString(field);
  };
  // The cells of the value columns: row value, column value, sum.
  const std::string cells = kCellText + R"py(
book = xlrd.open_workbook(sys.argv[1])
sh = book.sheet_by_name('Pivot Table')
heads = sh.row(0)
for r in range(1, sh.nrows - 1):
    row = sh.row(r)
    for c in range(1, sh.ncols - 2):
        if row[c].ctype != xlrd.XL_CELL_EMPTY:
            print('%s|%s|%.2f' % (text(row[0]), text(heads[c]), row[c].value))
)py";
  auto sortedLines = [](const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(text.substr(at, end - at));
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  // kxb's SHIPPED is a logical, ksq's an integer, as each prints it.
  const std::string shipped = e == Edition::Sql ? "shipped" : "CASE shipped WHEN 1 THEN 'T' ELSE 'F' END";
  const std::string dir = test::scratchDir("addin_columns");
  for (const char* rowField : {"CUSTNO", "ORDNO"}) {
    SCOPED_TRACE(rowField);
    const std::string target = dir + "/" + rowField + ".xls";
    test::UserSteps steps;
    steps.add("Excel Pivot Table", [&](QWidget& w) {
      if (refusedByAddIn(w)) return true;
      auto* target_ = w.findChild<QLineEdit*>("target");
      auto* buttons = w.findChild<QDialogButtonBox*>();
      if (!target_ || !buttons) return false;
      for (auto [box, field] : {std::pair{"rows", rowField}, {"columns", "SHIPPED"}, {"values", "TOTAL"}}) {
        auto* combo = w.findChild<QComboBox*>(box);
        if (!combo) return false;
        const int at = combo->findData(name(field));
        EXPECT_GE(at, 0) << box << " " << field;
        combo->setCurrentIndex(at);
      }
      target_->selectAll();
      QTest::keyClicks(target_, QString::fromStdString(target));
      QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
      return true;
    });
    test::chooseMenu(p.frame()->menuBar(), steps, "&File", kCmdPivot);
    ASSERT_TRUE(test::fileExists(target));
    const std::string column = std::string(rowField) == "CUSTNO" ? "custno" : "ordno";
    const std::string expected = output(
        "/usr/bin/sqlite3", {"-separator", "|", test::odbcSandbox().samplesDb,
                             "SELECT " + column + ", " + shipped + ", printf('%.2f', sum(total)) FROM orders GROUP BY " +
                                 column + ", shipped;"});
    const std::vector<std::string> got = sortedLines(output("/usr/bin/python3", {"-c", cells, target}));
    EXPECT_EQ(got, sortedLines(expected));
    EXPECT_GE(got.size(), std::string(rowField) == "CUSTNO" ? 30u : size_t(test::kSampleDatabaseOrders));
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, FrameExportAddIns, testing::Values(Edition::Sql, Edition::Xbase),
                         [](const testing::TestParamInfo<Edition>& info) {
                           return std::string(info.param == Edition::Sql ? "ksq" : "kxb");
                         });

// The pivot table's rows taken from a calculation, which is then renamed
// in Calculations > Calculated Field (Edit): the report saved and opened
// again, the add-in offers its rows by the new name, and the workbook
// sums by the calculation's values as sqlite3 does.
TEST(FrameExportAddInsRenamed, ARenamedCalculationStaysThePivotRows) {
  ASSERT_TRUE(test::sampleDatabase());
  const std::string dir = test::scratchDir("addin_renamed");
  const std::string report = dir + "/renamed.ksq";
  // File > Excel Pivot Table: the rows it offers, then its rows (when
  // given) and the values chosen and a workbook written.
  auto pivot = [&](test::ProgramFrame& p, const char* rowsField, const std::string& book) {
    QString offered;
    test::UserSteps steps;
    steps.add("Excel Pivot Table", [&](QWidget& w) {
      if (refusedByAddIn(w)) return true;
      auto* target = w.findChild<QLineEdit*>("target");
      auto* buttons = w.findChild<QDialogButtonBox*>();
      auto *rows = w.findChild<QComboBox*>("rows"), *values = w.findChild<QComboBox*>("values");
      if (!target || !buttons || !rows || !values) return false;
      offered = rows->currentText();
      if (rowsField) rows->setCurrentIndex(rows->findData(QString(rowsField)));
      values->setCurrentIndex(values->findData(QString("total")));
      target->selectAll();
      QTest::keyClicks(target, QString::fromStdString(book));
      QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
      return true;
    });
    test::chooseMenu(p.frame()->menuBar(), steps, "&File", kCmdPivot);
    EXPECT_TRUE(test::fileExists(book + ".xls")) << book;
    return offered.toStdString();
  };
  {
    test::ProgramFrame p(Edition::Sql, {},
                         test::sampleOrdersScript(Edition::Sql, "[Record]\nCharField=ORDNO,F,0\n"
                                                                "CalcNum=Stat,F,1,0,,3,0,0,\"SHIPPED+10\"\n"
                                                                "NumField=TOTAL,F,3,2,,9,2,0\n"));
    ASSERT_TRUE(p.started && p.doc().m_bReportLoaded);
    pivot(p, "Stat", dir + "/before");
    p.host.onDialog("#10097", [](Dialog& d) {
      d.userType(ExpressionEditorDialog::kIdName, "Status2");
      d.userClick(kIdOk);
    });
    p.host.onDialog("#10091", [](Dialog& d) {
      for (int row = 0; row < d.rowCount(1241); ++row)
        if (d.rowText(1241, row, 0).find("Stat") != std::string::npos) d.userSelectRow(1241, row);
      d.userClick(201);  // Edit...
      d.userClick(kIdCancel);
    });
    ASSERT_TRUE(p.choose(30700));
    EXPECT_TRUE(p.host.messages().empty());
    p.host.answerFile(report);
    ASSERT_TRUE(p.choose(30020));  // Save As
    ASSERT_TRUE(test::fileExists(report));
  }
  test::ProgramFrame again(Edition::Sql, {}, report);
  ASSERT_TRUE(again.started && again.doc().m_bReportLoaded);
  ASSERT_EQ(pivot(again, nullptr, dir + "/after"), "Status2");
  const std::string expected = output(
      "/usr/bin/sqlite3", {"-separator", "|", test::odbcSandbox().samplesDb,
                           "SELECT shipped + 10, printf('%.2f', sum(total)), count(*) FROM orders GROUP BY shipped;"
                           "SELECT 'Grand Total', printf('%.2f', sum(total)), count(*) FROM orders;"});
  const std::string dumped = output("/usr/bin/python3", {"-c", kPivotDump, dir + "/after.xls"});
  EXPECT_EQ(dumped.substr(0, dumped.find("records ")), "Status2|Count|Sum of total\n" + expected);
}
