// Record exports of the sample orders from File > Export, in both
// programs: a dBASE table and a worksheet of the record line's ORDNO,
// NOTES and TOTAL, read back by independent readers (python3-dbf, xlrd)
// and compared with sqlite3 over the same rows. kxb's NOTES is a memo
// field, which neither file type has a column for: the export leaves it
// out and says so. ksq's notes is a long text column, kept as a text
// column as wide as its field, in a fixed-width file too. A delimited
// text file holds both.
#include <gtest/gtest.h>

#include <QProcess>

#include "export/export_sheet.h"
#include "tests/app/program_frame.h"
#include "tests/support/odbc_sandbox.h"
#include "tests/support/program_run.h"

using namespace kes;

namespace {

constexpr uint32_t kCmdExport = 30060;
constexpr int kIdXbase = 1196, kIdWorksheet = 1181, kIdFileName = 1197, kIdTextData = 1198, kIdFixed = 1180;

// The columns' names (lower case), then a line per record: texts trimmed,
// numbers with two decimals.
const char* const kRecordsDump = R"py(
import sys
path = sys.argv[1]
def cell(v):
    if isinstance(v, float) or isinstance(v, int):
        return '%.2f' % v
    return str(v or '').strip()
if path.lower().endswith('.dbf'):
    import dbf
    t = dbf.Table(path); t.open()
    print('|'.join(n.lower() for n in t.field_names))
    for r in t:
        print('|'.join(cell(r[n]) for n in t.field_names))
else:
    import xlrd
    sh = xlrd.open_workbook(path).sheet_by_index(0)
    print('|'.join(str(c.value).lower() for c in sh.row(0)))
    for i in range(1, sh.nrows):
        print('|'.join(cell(c.value) for c in sh.row(i)))
)py";

}  // namespace

class FrameRecordExports : public testing::TestWithParam<Edition> {};

TEST_P(FrameRecordExports, AMemoColumnIsLeftOutWithAWordALongTextIsKept) {
  ASSERT_TRUE(test::sampleDatabase());
  const Edition e = GetParam();
  const bool sql = e == Edition::Sql;
  const std::string dir = test::scratchDir(sql ? "record_exports_ksq" : "record_exports_kxb");
  const std::string script = dir + "/orders.kss";
  test::writeFile(script, std::string("[Report]\n") +
                              (sql ? "DataSource=KesSamples\nMasterTable=orders\n"
                                   : "MasterTable=" + test::sampleOrdersTable() + "\n") +
                              (sql ? "[Record]\nCharField=ordno,F,0\nCharField=notes,F,1.0\nNumField=total,F,5.0,0,,9,2,0\n"
                                   : "[Record]\nCharField=ORDNO,F,0\nCharField=NOTES,F,1.0\nNumField=TOTAL,F,5.0,0,,9,2,0\n"));
  test::ProgramFrame p(e, {}, script);
  ASSERT_TRUE(p.started);
  ASSERT_TRUE(p.doc().m_bReportLoaded);
  // sqlite3 over the same rows: kxb's file has no notes; ksq's has them
  // as the report's field shows them, 30 characters wide ([Database]
  // MemoLimit), a line break a blank.
  const std::string expected = test::programOutput("/usr/bin/sqlite3",
      {"-separator", "|", QString::fromStdString(test::odbcSandbox().samplesDb),
       sql ? "SELECT 'ordno|notes|total'; SELECT ordno, rtrim(substr(replace(ifnull(notes, ''), char(13) || char(10), ' '), "
             "1, 30)), printf('%.2f', total) FROM orders ORDER BY rowid;"
           : "SELECT 'ordno|total'; SELECT ordno, printf('%.2f', total) FROM orders ORDER BY rowid;"});
  const std::string leftOut = "ORDERS->NOTES is left out of the export: a dBASE table or a worksheet has no column "
                              "for a memo field.";
  for (const auto& [type, name] : {std::pair{kIdXbase, "orders.dbf"}, {kIdWorksheet, "orders.xls"}}) {
    SCOPED_TRACE(name);
    const int radio = type;
    const std::string file = dir + "/" + name;
    p.host.clearMessages();
    p.host.onSheet("Export", [&](PropertySheet& sheet) {
      auto& s = static_cast<CExportSheet&>(sheet);
      s.page(0)->userClick(radio);
      s.page(0)->userType(kIdFileName, file);
      EXPECT_TRUE(s.userOk());
    });
    ASSERT_TRUE(p.choose(kCmdExport));
    ASSERT_TRUE(test::fileExists(file)) << testing::PrintToString(p.messages());
    EXPECT_EQ(p.messages(), sql ? std::vector<std::string>{} : std::vector<std::string>{leftOut});
    EXPECT_EQ(test::programOutput("/usr/bin/python3", {"-c", kRecordsDump, QString::fromStdString(file)}), expected);
  }

  // A delimited text file holds the notes: kxb's memo whole (it lost
  // every other character), ksq's long text as its field shows it; a
  // line break a blank. Read back by Python's csv reader.
  const std::string csv = dir + "/orders.csv";
  p.host.clearMessages();
  p.host.onSheet("Export", [&](PropertySheet& sheet) {
    auto& s = static_cast<CExportSheet&>(sheet);
    s.page(0)->userClick(kIdTextData);
    s.page(0)->userType(kIdFileName, csv);
    EXPECT_TRUE(s.userOk());
  });
  ASSERT_TRUE(p.choose(kCmdExport));
  ASSERT_TRUE(test::fileExists(csv)) << testing::PrintToString(p.messages());
  EXPECT_EQ(p.messages(), std::vector<std::string>{});
  const char* const kCsvRows = R"py(
import csv, sys
for n, r in enumerate(csv.reader(open(sys.argv[1], encoding='latin-1', newline=''))):
    print('|'.join([r[0].lower() if n == 0 else r[0], r[1].lower() if n == 0 else r[1], r[2].lower() if n == 0 else '%.2f' % float(r[2])]))
)py";
  const std::string notes = sql ? "rtrim(substr(replace(ifnull(notes, ''), char(13) || char(10), ' '), 1, 30))"
                                : "replace(ifnull(notes, ''), char(13) || char(10), ' ')";
  EXPECT_EQ(test::programOutput("/usr/bin/python3", {"-c", kCsvRows, QString::fromStdString(csv)}),
            test::programOutput("/usr/bin/sqlite3", {"-separator", "|", QString::fromStdString(test::odbcSandbox().samplesDb),
                                        QString::fromStdString("SELECT 'ordno|notes|total'; SELECT ordno, " + notes +
                                                               ", printf('%.2f', total) FROM orders ORDER BY rowid;")}));

  // ksq's fixed width (SDF): each column as wide as the values it is
  // given, the notes' 30 characters (not the long text column's 65,535),
  // so every line, the names' line first, holds 7 + 30 + 13 characters;
  // read back column by column.
  if (!sql) return;
  const std::string sdf = dir + "/orders.sdf";
  p.host.clearMessages();
  p.host.onSheet("Export", [&](PropertySheet& sheet) {
    auto& s = static_cast<CExportSheet&>(sheet);
    s.page(0)->userClick(kIdTextData);
    s.page(0)->userClick(kIdFixed);
    s.page(0)->userType(kIdFileName, sdf);
    EXPECT_TRUE(s.userOk());
  });
  ASSERT_TRUE(p.choose(kCmdExport));
  ASSERT_TRUE(test::fileExists(sdf)) << testing::PrintToString(p.messages());
  EXPECT_EQ(p.messages(), std::vector<std::string>{});
  const char* const kSdfColumns = R"py(
import sys
lines = open(sys.argv[1], encoding='latin-1', newline='').read().split('\r\n')
if lines and lines[-1] == '': lines.pop()
print(sorted(set(len(l) for l in lines)))
for n, l in enumerate(lines):
    cells = [l[0:7].rstrip(), l[7:37].rstrip(), l[37:50].strip()]
    print('|'.join(c.lower() if n == 0 else c for c in cells))
)py";
  const std::string rows = test::programOutput("/usr/bin/sqlite3",
      {"-separator", "|", QString::fromStdString(test::odbcSandbox().samplesDb),
       "SELECT '[50]'; SELECT 'ordno|notes|total'; SELECT ordno, rtrim(substr(replace(ifnull(notes, ''), char(13) || "
       "char(10), ' '), 1, 30)), printf('%.2f', total) FROM orders ORDER BY rowid;"});
  EXPECT_EQ(test::programOutput("/usr/bin/python3", {"-c", kSdfColumns, QString::fromStdString(sdf)}), rows);
}

INSTANTIATE_TEST_SUITE_P(Programs, FrameRecordExports, testing::Values(Edition::Sql, Edition::Xbase),
                         [](const testing::TestParamInfo<Edition>& info) {
                           return std::string(info.param == Edition::Sql ? "ksq" : "kxb");
                         });
