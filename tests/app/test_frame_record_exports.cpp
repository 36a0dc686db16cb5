// Record exports of the sample orders from File > Export, in both
// programs: a dBASE table and a worksheet of the record line's ORDNO,
// NOTES and TOTAL, read back by independent readers (python3-dbf, xlrd)
// and compared with sqlite3 over the same rows. kxb's NOTES is a memo
// field, which neither file type has a column for: the export leaves it
// out and says so. ksq's notes is a long text column, kept as a text
// column as wide as its field, in a fixed-width file too. A delimited
// text file holds both.
//
// Burst mail from File > Export in both programs, whose send-to field is
// on no band: customers grouped by region (Reset Page), the region on the
// group header and the name on the record line; EMAIL, which no band
// shows, chosen as the send-to field on the Mail Options tab (its chooser
// offers every character field). A recording sendmail takes the mails:
// each region's file goes to its address, in text, RTF and HTML alike; a
// region without an address keeps its file, and the run says so.
#include <gtest/gtest.h>

#include <QProcess>
#include <set>

#include "tests/app/program_frame.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/support/dbf_code_pages.h"
#include "tests/support/odbc_sandbox.h"
#include "tests/support/program_run.h"
#include "tests/support/recording_program.h"

using namespace kes;

namespace {

constexpr int kIdXbase = 1196, kIdWorksheet = 1181, kIdTextData = 1198, kIdFixed = 1180;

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

// Runs a Python text that makes a test's table: kxb's a DBF in dir, ksq's
// in the test database (its arguments: dir, "ksq" or "kxb", the
// database's file, then the more given). What it printed.
std::string makeTable(const std::string& dir, bool sql, const char* python, const QStringList& more = {}) {
  test::writeFile(dir + "/make.py", python);
  return test::programOutput("/usr/bin/python3", QStringList{QString::fromStdString(dir + "/make.py"),
                                                             QString::fromStdString(dir), sql ? "ksq" : "kxb",
                                                             QString::fromStdString(test::odbcSandbox().testDb)} +
                                                     more);
}

// A table of rows (a Python expression), for makeTable: kxb's file of
// dBASE III with python3-dbf's columns in a code page, ksq's table of SQL
// columns. Prints "made".
const char* const kPlainTable = R"py(
import sys, dbf, sqlite3
folder, edition, database, rows, name, columns, page, table, sql_columns = sys.argv[1:]
rows = eval(rows)
if edition == 'kxb':
    t = dbf.Table(folder + '/' + name, columns, dbf_type='db3', codepage=page)
    t.open(mode=dbf.READ_WRITE)
    for row in rows: t.append(row)
    t.close()
else:
    db = sqlite3.connect(database)
    db.execute('DROP TABLE IF EXISTS ' + table)
    db.execute('CREATE TABLE %s (%s)' % (table, sql_columns))
    db.executemany('INSERT INTO %s VALUES (%s)' % (table, ', '.join('?' * len(rows[0]))), rows)
    db.commit()
print('made')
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
    const std::string file = dir + "/" + name;
    ASSERT_TRUE(p.exportFromSheet(type, file)) << testing::PrintToString(p.messages());
    EXPECT_EQ(p.messages(), sql ? std::vector<std::string>{} : std::vector<std::string>{leftOut});
    EXPECT_EQ(test::programOutput("/usr/bin/python3", {"-c", kRecordsDump, QString::fromStdString(file)}), expected);
  }

  // A delimited text file holds the notes: kxb's memo whole (it lost
  // every other character), ksq's long text as its field shows it; a
  // line break a blank. Read back by Python's csv reader.
  const std::string csv = dir + "/orders.csv";
  ASSERT_TRUE(p.exportFromSheet(kIdTextData, csv)) << testing::PrintToString(p.messages());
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
  ASSERT_TRUE(p.exportFromSheet(kIdTextData, sdf, kIdFixed)) << testing::PrintToString(p.messages());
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

// A word-wrapped field goes whole into every record export, in the
// letters stored: 60-character Polish firm names placed word-wrapped 15
// wide beside their cities, from a kxb table of Windows-1250 (written by
// python3-dbf) and a ksq table (written by Python's sqlite3). Exported from File > Export to a DBF, a worksheet and a delimited file
// and read back by python3-dbf (through the code page the header names:
// kxb's the table's own, ksq's the first the marks' order gives that
// holds the letters, as Python finds it), xlrd and Python's csv: every
// value whole, nothing said.
TEST_P(FrameRecordExports, AWrappedFieldGoesWholeInItsOwnLetters) {
  const bool sql = GetParam() == Edition::Sql;
  const std::string dir = test::scratchDir(sql ? "wrapped_exports_ksq" : "wrapped_exports_kxb");
  const char* const kRows = R"py(
rows = [('Przedsiębiorstwo Handlowo-Usługowe „Żółw” i Wspólnicy Spółka', 'Łódź'),
        ('Zakład Produkcyjno-Usługowy Łódź Gęślą Jaźń Wójcik i Synowie', 'Kraków'),
        ('Krótka nazwa', 'Zielona Góra')]
)py";
  // The table: kxb's of Windows-1250, ksq's in the test database.
  const char* const kMakeTable = R"py(
import sys, json, dbf, sqlite3
exec(open(sys.argv[1] + '/rows.py', encoding='utf-8').read())
json.dump(rows, open(sys.argv[1] + '/rows.json', 'w', encoding='utf-8'))
if sys.argv[2] == 'kxb':
    t = dbf.Table(sys.argv[1] + '/FIRMS.DBF', 'NAME C(60); CITY C(20)', dbf_type='db3', codepage='cp1250')
    t.open(mode=dbf.READ_WRITE)
    for row in rows: t.append(row)
    t.close()
else:
    db = sqlite3.connect(sys.argv[3])
    db.execute('DROP TABLE IF EXISTS firms')
    db.execute('CREATE TABLE firms (name VARCHAR(60), city VARCHAR(20))')
    db.executemany('INSERT INTO firms VALUES (?, ?)', rows)
    db.commit()
)py";
  test::writeFile(dir + "/rows.py", kRows);
  makeTable(dir, sql, kMakeTable);
  ASSERT_TRUE(test::fileExists(dir + "/rows.json"));
  const std::string script = dir + "/firms.kss";
  test::writeFile(script, sql ? "[Report]\nDataSource=KesTest\nMasterTable=firms\n[Record]\nCharField=name,F,0,3,,15\n"
                                "CharField=city,F,2.0\n"
                              : "[Report]\nMasterTable=" + dir + "/FIRMS.DBF\n[Record]\nCharField=NAME,F,0,3,,15\n"
                                "CharField=CITY,F,2.0\n");
  test::ProgramFrame p(GetParam(), {}, script);
  ASSERT_TRUE(p.started);
  ASSERT_TRUE(p.doc().m_bReportLoaded);
  // Reads a file back: its kind, the file, the rows, the table's page
  // ("-" for none); "ok" or what differs.
  const std::string kReadBack = std::string(test::kDbfCodePagesPy) + R"py(
import sys, json, csv
kind, path, rows, table = sys.argv[1], sys.argv[2], json.load(open(sys.argv[3], encoding='utf-8')), sys.argv[4]
want = [list(r) for r in rows]
problems = []
if kind == 'dbf':
    page = streamed_page(dbf_page_order(table if table != '-' else None), [v for r in want for v in r])
    t = dbf.Table(path); t.open()
    if t.codepage.name != page: problems.append('page %s, not %s' % (t.codepage.name, page))
    got = [[v.rstrip() for v in r] for r in t]
elif kind == 'xls':
    import xlrd
    sh = xlrd.open_workbook(path).sheet_by_index(0)
    got = [[str(c.value) for c in sh.row(i)] for i in range(1, sh.nrows)]
else:
    text = open(path, 'rb').read()
    text = text.decode('utf-8-sig') if text.startswith(b'\xef\xbb\xbf') else text.decode('cp1252')
    got = list(csv.reader(text.splitlines()))[1:]
if got != want:
    problems.append('%r' % [(len(g), g[:40]) for r, w in zip(got, want) for g, x in zip(r, w) if g != x][:4])
print('; '.join(problems) or 'ok')
)py";
  for (const auto& [type, name] : {std::pair{kIdXbase, "export.dbf"}, {kIdWorksheet, "export.xls"},
                                    {kIdTextData, "export.csv"}}) {
    SCOPED_TRACE(name);
    const std::string file = dir + "/" + name;
    ASSERT_TRUE(p.exportFromSheet(type, file)) << testing::PrintToString(p.messages());
    EXPECT_EQ(p.messages(), std::vector<std::string>{});
    const std::string kind = std::string(name).substr(7);
    EXPECT_EQ(test::programOutput("/usr/bin/python3", {"-c", QString::fromStdString(kReadBack), QString::fromStdString(kind),
                                                       QString::fromStdString(file),
                                                       QString::fromStdString(dir + "/rows.json"), sql ? "-" : "cp1250"}),
              "ok\n");
  }
}

// A byte Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) is a
// character of its own wherever kxb reads it: in a character field and a
// memo of a table of that page, in a text file attached as a table and in
// the script, a byte such as 0x81 followed by 0xA1-0xBF is never taken
// for the program's own code of another letter. The fields, their
// lengths and the length of the script's literal go to a delimited file
// from File > Export, read back by Python's csv against Python's
// Windows-1252 reading of the same bytes (each undefined byte as the
// private-use character U+F700 + the byte); a DBF export of the same run
// holds the table's very bytes again.
TEST(FrameRecordExportsOfBytes, BytesWindows1252LeavesUndefinedGoThroughAsThemselves) {
  const std::string dir = test::scratchDir("record_exports_undefined");
  const char* const kMake = R"py(
import sys, json, dbf
names = [b'\x81\xa1\xa2\xa3', b'\x8f\xa1\xa1\xa1', b'\x9d\xa1\xa1\xa1\xa1\xa1', b'a\x8d\x90b']
notes = [b'one \x81\xa1\xa2\xa3', b'\x8f\xa1\xa1\xa1 two', b'x\x9d\xa1\xa1\xa1\xa1\xa1', b'\x90\x81\xbf end']
letter = b'Dear \x81\xa1\xa2\xa3 and \x8f\xa1\xa1\xa1'
t = dbf.Table(sys.argv[1] + '/W1252.DBF', 'NAME C(8); NOTE M', dbf_type='db3', codepage='cp1252')
t.open(mode=dbf.READ_WRITE)
for i in range(len(names)):
    t.append(('N' * (len(names[i]) - 1) + str(i), 'M' * (len(notes[i]) - 1) + str(i)))
t.close()
# The placeholders become the bytes themselves.
for ext, texts, mark in (('DBF', names, b'N'), ('DBT', notes, b'M')):
    path = sys.argv[1] + '/W1252.' + ext
    data = open(path, 'rb').read()
    for i, text in enumerate(texts):
        placeholder = mark * (len(text) - 1) + str(i).encode()
        assert data.count(placeholder) == 1
        data = data.replace(placeholder, text)
    open(path, 'wb').write(data)
open(sys.argv[1] + '/LETTER.TXT', 'wb').write(letter)
import codecs
codecs.register_error('own', lambda e: (chr(0xF700 + e.object[e.start]), e.start + 1))
read = lambda b: b.decode('cp1252', 'own')
json.dump({'names': [n.hex() for n in names],
           'rows': [[read(n), len(read(n)), read(m), read(letter), 4] for n, m in zip(names, notes)]},
          open(sys.argv[1] + '/expected.json', 'w'))
)py";
  test::programOutput("/usr/bin/python3", {"-c", kMake, QString::fromStdString(dir)});
  ASSERT_TRUE(test::fileExists(dir + "/expected.json"));
  // The script's literal holds 0x81 0xA1 0xA2 0xA3 too: no UTF-8, so read
  // as Windows-1252.
  const std::string script = dir + "/bytes.kss";
  test::writeFile(script, "[Report]\nMasterTable=" + dir + "/W1252.DBF\nTextFile=" + dir +
                              "/LETTER.TXT\n[Record]\nCharField=NAME,F,0\nCalcNum=Length,F,1.0,0,,4,0,0,\"LEN(TRIM(NAME))\"\n"
                              "CharField=NOTE,F,2.0,0,,30\nCharField=LETTER,F,4.0,0,,30\n"
                              "CalcNum=Literal,F,6.5,0,,4,0,0,\"LEN('\x81\xA1\xA2\xA3')\"\n");
  test::ProgramFrame p(Edition::Xbase, {}, script);
  ASSERT_TRUE(p.started);
  ASSERT_TRUE(p.doc().m_bReportLoaded);

  const std::string csv = dir + "/bytes.csv";
  ASSERT_TRUE(p.exportFromSheet(kIdTextData, csv)) << testing::PrintToString(p.messages());
  EXPECT_EQ(p.messages(), std::vector<std::string>{});
  const char* const kCsvBack = R"py(
import csv, json, sys
text = open(sys.argv[1], 'rb').read()
text = text.decode('utf-8-sig') if text.startswith(b'\xef\xbb\xbf') else text.decode('cp1252')
got = [[r[0].rstrip(), int(float(r[1])), r[2], r[3], int(float(r[4]))] for r in list(csv.reader(text.splitlines()))[1:]]
want = json.load(open(sys.argv[2]))['rows']
print('ok' if got == want else '%r\n%r' % (got, want))
)py";
  EXPECT_EQ(test::programOutput("/usr/bin/python3", {"-c", kCsvBack, QString::fromStdString(csv),
                                                     QString::fromStdString(dir + "/expected.json")}),
            "ok\n");

  // The DBF export writes the table's page and its bytes (the memo and the
  // text file's field are left out, as a DBF has no column for them).
  const std::string dbf = dir + "/bytes.dbf";
  ASSERT_TRUE(p.exportFromSheet(kIdXbase, dbf)) << testing::PrintToString(p.messages());
  for (const std::string& said : p.messages()) EXPECT_NE(said.find("is left out of the export"), std::string::npos) << said;
  const char* const kDbfBack = R"py(
import json, struct, sys
data = open(sys.argv[1], 'rb').read()
header, length = struct.unpack('<HH', data[8:12])
count = struct.unpack('<I', data[4:8])[0]
fields, at, offset = {}, 32, 1
while data[at] != 0x0D:
    name = data[at:at + 11].split(b'\0')[0].decode()
    fields[name] = (offset, data[at + 16])
    offset += data[at + 16]
    at += 32
start, width = fields['NAME']
got = [data[header + i * length + start:header + i * length + start + width].rstrip(b' ').hex() for i in range(count)]
want = json.load(open(sys.argv[2]))['names']
print('ok' if got == want and data[29] == 0x03 else '%r %r mark %d' % (got, want, data[29]))
)py";
  EXPECT_EQ(test::programOutput("/usr/bin/python3", {"-c", kDbfBack, QString::fromStdString(dbf),
                                                     QString::fromStdString(dir + "/expected.json")}),
            "ok\n");
}

// One record a record, whatever the lines of its band: 20 orders whose
// record band has three lines (the number, the customer, the amount)
// give 20 records in a dBASE table, a worksheet and a delimited file,
// each with the three values of its order. The amounts are those of an
// N(20,8) column (kxb's table written by python3-dbf, ksq's a
// NUMERIC(20,8) column written by Python's sqlite3), among them
// 123456789012.346 and -98765432109.5, which the DBF's numeric column
// holds as the report prints them. Read back by python3-dbf, xlrd and
// Python's csv, and compared with the rows as Python wrote them.
TEST_P(FrameRecordExports, ARecordOfSeveralLinesIsOneRecordItsFiguresWhole) {
  const bool sql = GetParam() == Edition::Sql;
  const std::string dir = test::scratchDir(sql ? "band_lines_ksq" : "band_lines_kxb");
  const char* const kMakeTable = R"py(
import sys, json, dbf, sqlite3
amounts = ['123456789012.346', '-98765432109.5', '0.00000001', '12.25', '-7']
rows = [('A%03d' % i, 'Customer %d' % i, amounts[i % len(amounts)]) for i in range(1, 21)]
json.dump(rows, open(sys.argv[1] + '/rows.json', 'w'))
if sys.argv[2] == 'kxb':
    # python3-dbf makes numeric columns at most 19 wide: AMOUNT is written
    # as a text column of 20 holding each figure right-aligned, and its
    # descriptor then made N(20,8).
    t = dbf.Table(sys.argv[1] + '/ORDERS.DBF', 'ORDNO C(6); CUST C(20); AMOUNT C(20)', dbf_type='db3')
    t.open(mode=dbf.READ_WRITE)
    for n, c, a in rows: t.append((n, c, '%20s' % a))
    t.close()
    data = bytearray(open(sys.argv[1] + '/ORDERS.DBF', 'rb').read())
    at = 32 + 2 * 32
    assert data[at:at + 6] == b'AMOUNT' and data[at + 11:at + 12] == b'C' and data[at + 16] == 20
    data[at + 11:at + 12], data[at + 17] = b'N', 8
    open(sys.argv[1] + '/ORDERS.DBF', 'wb').write(bytes(data))
else:
    db = sqlite3.connect(sys.argv[3])
    db.execute('DROP TABLE IF EXISTS band_orders')
    db.execute('CREATE TABLE band_orders (ordno VARCHAR(6), cust VARCHAR(20), amount NUMERIC(20,8))')
    db.executemany('INSERT INTO band_orders VALUES (?, ?, ?)', [(n, c, float(a)) for n, c, a in rows])
    db.commit()
print('made')
)py";
  ASSERT_EQ(makeTable(dir, sql, kMakeTable), "made\n");
  const std::string script = dir + "/orders.kss";
  test::writeFile(script, sql ? "[Report]\nDataSource=KesTest\nMasterTable=band_orders\n[Record]\nCharField=ordno,F,0\n"
                                "[Record]\nCharField=cust,F,0.5\n[Record]\nNumField=amount,F,1.0,0,,12,8,0\n"
                              : "[Report]\nMasterTable=" + dir + "/ORDERS.DBF\n[Record]\nCharField=ORDNO,F,0\n"
                                "[Record]\nCharField=CUST,F,0.5\n[Record]\nNumField=AMOUNT,F,1.0,0,,12,8,0\n");
  test::ProgramFrame p(GetParam(), {}, script);
  ASSERT_TRUE(p.started);
  ASSERT_TRUE(p.doc().m_bReportLoaded);
  // Reads a file back and compares it with the rows: "ok", or what differs.
  const char* const kReadBack = R"py(
import sys, json, csv
from decimal import Decimal
kind, path, rows = sys.argv[1], sys.argv[2], json.load(open(sys.argv[3]))
def figure(v):
    return Decimal(str(v)).normalize() if v not in (None, '') else None
want = [(n, c, Decimal(a).normalize()) for n, c, a in rows]
if kind == 'dbf':
    import dbf
    t = dbf.Table(path); t.open()
    got = [(r[0].strip(), r[1].strip(), figure(r[2])) for r in t]
elif kind == 'xls':
    import xlrd
    sh = xlrd.open_workbook(path).sheet_by_index(0)
    got = [(sh.cell_value(i, 0), sh.cell_value(i, 1), figure(sh.cell_value(i, 2))) for i in range(1, sh.nrows)]
else:
    got = [(r[0], r[1], figure(r[2].replace(',', ''))) for r in list(csv.reader(open(path, newline='')))[1:]]
print('ok' if got == want else '%d records: %r' % (len(got), [g for g, w in zip(got, want) if g != w][:3]))
)py";
  for (const auto& [type, name] : {std::pair{kIdXbase, "export.dbf"}, {kIdWorksheet, "export.xls"},
                                    {kIdTextData, "export.csv"}}) {
    SCOPED_TRACE(name);
    const std::string file = dir + "/" + name;
    ASSERT_TRUE(p.exportFromSheet(type, file)) << testing::PrintToString(p.messages());
    EXPECT_EQ(p.messages(), std::vector<std::string>{});
    EXPECT_EQ(test::programOutput("/usr/bin/python3", {"-c", kReadBack, QString::fromStdString(std::string(name).substr(7)),
                                                       QString::fromStdString(file),
                                                       QString::fromStdString(dir + "/rows.json")}),
              "ok\n");
  }
}

// A long text goes into a delimited file to the same limit in any
// script, counted in characters: the 8,000 characters the program holds
// in a text (ksq's limit as it reads a column), and the export says so,
// naming the field. Notes of 12,000 Latin and 12,000 Cyrillic letters and
// a short one: kxb's a memo of a table of code page 1251 (python3-dbf),
// ksq's a TEXT column (Python's sqlite3) placed word-wrapped. Read back
// by Python's csv.
TEST_P(FrameRecordExports, ALongTextIsCutToOneLimitInAnyScriptWithAWord) {
  const bool sql = GetParam() == Edition::Sql;
  const std::string dir = test::scratchDir(sql ? "long_texts_ksq" : "long_texts_kxb");
  ASSERT_EQ(makeTable(dir, sql, kPlainTable,
                      {"[('latin', 'a' * 12000), ('cyrillic', '\\u0436' * 12000), ('short', '\\u0436' * 100 + ' end')]",
                       "NOTES.DBF", "NAME C(10); NOTES M", "cp1251", "long_notes", "name VARCHAR(10), notes TEXT"}),
            "made\n");
  const std::string script = dir + "/notes.kss";
  const std::string table = sql ? "long_notes" : dir + "/NOTES.DBF";
  test::writeFile(script, std::string(sql ? "[Report]\nDataSource=KesTest\n" : "[Report]\n") + "MasterTable=" + table +
                              (sql ? "\n[Record]\nCharField=name,F,0\nCharField=notes,F,1.0,3,,60\n"
                                   : "\n[Record]\nCharField=NAME,F,0\nCharField=NOTES,F,1.0,3,,60\n"));
  test::ProgramFrame p(GetParam(), {}, script);
  ASSERT_TRUE(p.started);
  ASSERT_TRUE(p.doc().m_bReportLoaded);
  const std::string csv = dir + "/notes.csv";
  ASSERT_TRUE(p.exportFromSheet(kIdTextData, csv)) << testing::PrintToString(p.messages());
  // ksq cuts the Cyrillic text as it reads the column, and says so; the
  // export cuts the other, in the same words.
  const std::string cut = std::string("Field '") + (sql ? "notes" : "NOTES") +
                          "' holds at most 8000 characters: longer texts were cut";
  const std::vector<std::string> said = p.messages();
  EXPECT_EQ(std::set<std::string>(said.begin(), said.end()), std::set<std::string>{cut});
  if (!sql) EXPECT_EQ(said.size(), 1u);
  const char* const kLengths = R"py(
import sys, csv
text = open(sys.argv[1], 'rb').read()
text = text.decode('utf-8-sig') if text.startswith(b'\xef\xbb\xbf') else text.decode('cp1252')
for r in list(csv.reader(text.splitlines()))[1:]:
    print(r[0], len(r[1]), r[1][:1], r[1][-3:])
)py";
  EXPECT_EQ(test::programOutput("/usr/bin/python3", {"-c", kLengths, QString::fromStdString(csv)}),
            "latin 8000 a aaa\ncyrillic 8000 \u0436 \u0436\u0436\u0436\nshort 104 \u0436 end\n");
}

INSTANTIATE_TEST_SUITE_P(Programs, FrameRecordExports, testing::Values(Edition::Sql, Edition::Xbase),
                         [](const testing::TestParamInfo<Edition>& info) {
                           return std::string(info.param == Edition::Sql ? "ksq" : "kxb");
                         });

namespace {

// Burst mail from File > Export.
constexpr int kIdText = 1192, kIdRtf = 1193, kIdHtml = 1194;
constexpr int kMailPage = 1, kIdSendViaMapi = 1200, kIdBurst = 1203, kIdBurstLevel = 1204, kIdChooseSendTo = 1029;
constexpr uint8_t kResetPage = 0x02;

}  // namespace

class FrameBurstMail : public testing::TestWithParam<Edition> {};

TEST_P(FrameBurstMail, EachRegionsFileGoesToItsAddressThoughNoBandShowsIt) {
  const bool sql = GetParam() == Edition::Sql;
  const std::string dir = test::scratchDir(sql ? "burst_mail_ksq" : "burst_mail_kxb");
  ASSERT_EQ(makeTable(dir, sql, kPlainTable,
                      {"[('North', 'Ann Smith', 'ann@example.org'), ('North', 'Al Jones', 'ann@example.org'),"
                       " ('South', 'Bob Brown', 'bob@example.org'), ('West', 'Walt White', '')]",
                       "CUST.DBF", "REGION C(8); NAME C(20); EMAIL C(30)", "cp1252", "cust",
                       "region VARCHAR(8), name VARCHAR(20), email VARCHAR(30)"}),
            "made\n");
  const std::string script = dir + "/cust.kss";
  test::writeFile(script, sql ? "[Report]\nDataSource=KesTest\nMasterTable=cust\n[GroupHeader1]\nCharField=region,F,0\n"
                                "[Record]\nCharField=name,F,0.5\n[Sort]\nGroupField1=region\n"
                              : "[Report]\nMasterTable=" + dir + "/CUST.DBF\n[GroupHeader1]\nCharField=REGION,F,0\n"
                                "[Record]\nCharField=NAME,F,0.5\n[Sort]\nGroupField1=REGION\n");
  test::ScopedEnv tmp("TMPDIR", dir);
  test::RecordingProgram mailer("xdg-email", 0);
  struct Kind {
    int radio;
    const char* name;
  };
  for (const Kind& k : {Kind{kIdText, "regions.txt"}, Kind{kIdRtf, "regions.rtf"}, Kind{kIdHtml, "regions.htm"}}) {
    SCOPED_TRACE(k.name);
    test::RecordingProgram sendmail("sendmail", 0);
    test::ProgramFrame p(GetParam(), {{"Mail", "Sendmail", sendmail.path()}}, script);
    ASSERT_TRUE(p.started);
    ASSERT_TRUE(p.doc().m_bReportLoaded);
    p.doc().m_groups[0].settings |= kResetPage;
    const std::string file = dir + "/" + k.name;
    p.host.onDialog("#10099", [](Dialog& f) {
      for (int row = 0; row < f.rowCount(1241); ++row)
        if (f.rowText(1241, row, 0).find("EMAIL") != std::string::npos ||
            f.rowText(1241, row, 0).find("email") != std::string::npos)
          f.userSelectRow(1241, row);
      f.userClick(kIdOk);
    });
    p.host.clearMessages();
    p.host.onSheet("Export", [&](PropertySheet& s) {
      s.page(0)->userClick(k.radio);
      s.page(0)->userType(1197, file);
      ASSERT_TRUE(s.userSelectPage(kMailPage));
      Dialog& mail = *s.page(kMailPage);
      mail.userClick(kIdSendViaMapi);
      mail.userClick(kIdBurst);
      EXPECT_TRUE(mail.userSelect(kIdBurstLevel, 0));
      mail.userClick(kIdChooseSendTo);
      EXPECT_TRUE(s.userOk());
    });
    ASSERT_TRUE(p.choose(30060));
    const std::vector<test::MailRecorded> seen = test::mailsRecorded(test::readFile(sendmail.input));
    std::vector<std::string> to;
    for (const test::MailRecorded& m : seen) to.push_back(m.to);
    ASSERT_EQ(to, (std::vector<std::string>{"ann@example.org", "bob@example.org"}))
        << testing::PrintToString(p.messages());
    // Each file holds its region's names.
    auto textOf = [&](const std::string& bytes) {
      if (k.radio != kIdRtf) return bytes;
      test::writeFile(dir + "/read.rtf", bytes);
      return test::rtfPlainText(dir + "/read.rtf");
    };
    EXPECT_NE(textOf(seen[0].attachment).find("Al Jones"), std::string::npos);
    EXPECT_NE(textOf(seen[1].attachment).find("Bob Brown"), std::string::npos);
    // West has no address: its file, the last, stays unmailed, and is said.
    EXPECT_NE(textOf(test::readFile(file)).find("Walt White"), std::string::npos);
    EXPECT_EQ(p.messages(), std::vector<std::string>{"No address for 1 of the burst files: it was not mailed and is "
                                                     "kept as " + file + "."});
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, FrameBurstMail, testing::Values(Edition::Sql, Edition::Xbase),
                         [](const testing::TestParamInfo<Edition>& info) {
                           return std::string(info.param == Edition::Sql ? "ksq" : "kxb");
                         });
