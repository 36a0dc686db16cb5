// The band-semantics suite's shared part: generated orders written as a
// dBASE table with its memo file (kxb) and as a table of the tests' SQLite
// source (ksq); a report built from a script of tagged band lines, with
// what the script cannot say done in the program's window as a user does
// it (Group Order, Band Line Properties) and saved; the saved report
// printed unattended (/G) by each program; its PDF read back page by page
// and line by line (pdftotext's word boxes); and the checks of every
// printed band against the rows as sqlite3 reads them.
//
// A case is a row of a table (BandCase): the layout's options, the steps
// a user takes in the window before the report is saved (group options,
// line conditions, a record selection, a parameter, a chart ...), and the
// check (by default checkBands, which knows every band of the standard
// layout). Each printed line starts with its band's tag (PH, H1, R, F1, S,
// PF ...), so a check finds each band's values without knowing where pages
// break. A case of another kind (a chart, totals of totals) adds its own
// sections and tags (Layout::extra, Layout::tags) and its own check, which
// reads the same Printed pages and asks sqlite3 what they must show; a
// selection's rows are sqlite3's under Layout::where. A case may also
// export the saved report to the viewer file from a window opened on it
// (a PDF, checked as the print is), or expect the run to refuse it.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dialogs/charts/chart_entries.h"
#include "dialogs/fields/ruler_pages.h"
#include "dialogs/fields/place_field.h"
#include "layout/band_view.h"
#include "layout/layout_views.h"
#include "layout/ruler_bar.h"
#include "platform/gdi/dc.h"
#include "platform/ui/property_sheet.h"
#include "samples/writers/dbf_writer.h"
#include "tests/app/program_start.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/support/odbc_sandbox.h"
#include "tests/support/pg_sandbox.h"
#include "tests/support/program_run.h"
#include "tests/support/recording_program.h"
#include "tests/support/sqlite_rows.h"
#include "tests/support/testsupport.h"

namespace kes::test::bands {

// ---- The rows ----

// STATUS groups level 1, CUST level 2, D3 to D7 (a letter each) levels 3
// to 7 and ORDNO level 8; SHIPPED (logical, a boolean column in SQLite) is
// true for the statuses "billed" and "shipped"; NOTES is empty, blank or a
// text; NAME one of kNames.
struct Row {
  std::string ordno, status, cust;
  std::string deep;  // D3 to D7, a letter each
  int cents = 0;
  bool shipped = false;
  std::string note;
  int name = 0;
  bool hasAmount = true;  // false: no amount (NULL in SQLite, blanks in the dBASE table)
};

inline const char* const kStatuses[] = {"billed", "held", "open", "shipped"};

// Names that differ in case alone, in ASCII and in accented letters
// (Windows-1252 in the dBASE table, UTF-8 in SQLite).
struct Name {
  const char* cp1252;
  const char* utf8;
};
inline const Name kNames[] = {{"anna smith", "anna smith"},
                              {"Andrew Jones", "Andrew Jones"},
                              {"\xC9mile Dupont", "\xC3\x89mile Dupont"},
                              {"\xE9mile dupont", "\xC3\xA9mile dupont"},
                              {"Zo\xEB Baker", "Zo\xC3\xAB Baker"},
                              {"ZO\xCB BAKER", "ZO\xC3\x8B BAKER"}};

// What a data set holds: its row count and its rows' seed; with drawn,
// the rows' shape drawn from that seed too (rowShape); the share of rows
// without an amount, in percent.
struct DataKey {
  int rows = 48;
  uint32_t seed = 2024;
  bool drawn = false;
  int noAmounts = 0;
  auto operator<=>(const DataKey&) const = default;
};

// How rows are shaped: how many statuses (from the first one given,
// round kStatuses) and customers they use, how many letters each deeper
// level takes (0: two or three by level), the range of their amounts in
// cents, and which of them carry a note (a share in percent, -1: every
// third row a note, every seventh a note of blanks only).
struct RowShape {
  int statuses = 4, firstStatus = 0, customers = 3, letters = 0;
  int amountSpan = 90000, amountLow = 100;
  int notePercent = -1;
};

// A shape drawn from the rows' seed: one to four statuses, one to twelve
// customers, one to four letters a level, amounts within a dollar or up
// to 499.99 (two hundred of them sum to no more than the footers' sums
// and running sums show apart from the fields beside them), no notes or
// notes on some rows or on all.
inline RowShape rowShape(uint32_t seed) {
  uint32_t s = seed ^ 0x9E3779B9u;
  auto next = [&s] {
    s = s * 1103515245u + 12345u;
    return s >> 8;
  };
  static const int kSpans[] = {100, 1000, 10000, 49900}, kNotes[] = {0, 25, 60, 100};
  RowShape r;
  r.statuses = int(1 + next() % 4);
  r.firstStatus = int(next() % 4);
  r.customers = int(1 + next() % 12);
  r.letters = int(1 + next() % 4);
  r.amountSpan = kSpans[next() % 4];
  r.amountLow = next() % 2 ? 100 : 0;
  r.notePercent = kNotes[next() % 4];
  return r;
}

// A row's own draw, apart from the rows' sequence: the same row of the
// same seed draws the same, whatever else the shape asks.
inline uint32_t rowDraw(uint32_t seed, int row, uint32_t salt) {
  uint32_t h = (uint32_t(row + 1) * 2246822519u) ^ (seed * 3266489917u) ^ salt;
  h ^= h >> 15, h *= 2654435761u, h ^= h >> 13;
  return h;
}

// The rows in no order, statuses, customers and amounts at random
// (seeded); by the standard shape every third row with a note, every
// seventh a note of blanks only; a drawn shape notes its share of rows,
// one note in six of blanks only, the others "Note of" the row's number
// or a few words.
inline std::vector<Row> makeRows(const DataKey& k) {
  const RowShape shape = k.drawn ? rowShape(k.seed) : RowShape{};
  uint32_t seed = k.seed;
  std::vector<Row> rows;
  for (int i = 0; i < k.rows; ++i) {
    seed = seed * 1103515245u + 12345u;
    Row r;
    char no[8];
    std::snprintf(no, sizeof no, "O%04d", i + 1);
    r.ordno = no;
    r.status = kStatuses[(uint32_t(shape.firstStatus) + (seed >> 16) % uint32_t(shape.statuses)) % 4];
    char cust[8];
    std::snprintf(cust, sizeof cust, "c%02u", unsigned((seed >> 8) % uint32_t(shape.customers) + 1));
    r.cust = cust;
    r.cents = int((seed >> 4) % uint32_t(shape.amountSpan)) + shape.amountLow;
    r.shipped = r.status == "billed" || r.status == "shipped";
    r.name = int((seed >> 24) % 6);
    // The deeper levels' letters by a hash of their own: the other
    // columns stay as they were.
    uint32_t h = uint32_t(i + 1) * 2654435761u ^ seed;
    for (int level = 0; level < 5; ++level) {
      h = h * 1103515245u + 12345u;
      r.deep += char('a' + (h >> 16) % uint32_t(shape.letters ? shape.letters : 2 + level % 2));
    }
    if (shape.notePercent < 0) {
      if (i % 3 == 1) r.note = "Note of " + r.ordno;
      else if (i % 7 == 5) r.note = "   ";
    } else if (const uint32_t n = rowDraw(k.seed, i, 0x6E6F7465u); int(n % 100) < shape.notePercent) {
      static const char* const kWords[] = {"call", "first", "rush", "gift", "wrap", "fragile",
                                           "north", "depot", "late", "paid", "again", "soon"};
      const uint32_t kind = (n >> 8) % 6;
      if (kind == 0) r.note = "   ";
      else if (kind == 1) r.note = "Note of " + r.ordno;
      else
        for (uint32_t w = 0, words = 1 + (n >> 12) % 3; w < words; ++w)
          r.note += std::string(w ? " " : "") + kWords[(n >> (16 + 4 * w)) % 12];
    }
    r.hasAmount = int(rowDraw(k.seed, i, 0x616D6F75u) % 100) >= k.noAmounts;
    if (!r.hasAmount) r.cents = 0;
    rows.push_back(r);
  }
  // The tables hold them out of order: the reports sort.
  for (size_t i = rows.size(); i > 1; --i) {
    seed = seed * 1103515245u + 12345u;
    std::swap(rows[i - 1], rows[(seed >> 8) % i]);
  }
  return rows;
}

// The rows as BANDS.DBF with BANDS.DBT in dir, and as the table of that
// name in the tests' SQLite source KesTest; statements make that table in
// PostgreSQL too.
struct DataSet {
  std::string dir, table;
  std::vector<Row> rows;
  std::string statements;
};

// The table's name says what it holds: its row count and seed, "d" for a
// drawn shape, "n" and the share of rows without an amount.
inline DataSet writeDataSet(const DataKey& k) {
  DataSet d{scratchDir("band_data"),
            "bands" + std::to_string(k.rows) + "_" + std::to_string(k.seed) + (k.drawn ? "d" : "") +
                (k.noAmounts ? "n" + std::to_string(k.noAmounts) : ""),
            makeRows(k), {}};
  std::vector<std::string> notes;
  for (const Row& r : d.rows) notes.push_back(r.note);
  const ixw::MemoFile memo = ixw::dbt3File(notes);
  writeFile(d.dir + "/BANDS.DBT", memo.bytes);
  ixw::DbfLayout layout{0x83,
                        {{"ORDNO", 'C', 5}, {"STATUS", 'C', 8}, {"CUST", 'C', 3}, {"AMOUNT", 'N', 9, 2},
                         {"SHIPPED", 'L', 1}, {"NOTES", 'M', 10}, {"NAME", 'C', 14}, {"D3", 'C', 1},
                         {"D4", 'C', 1}, {"D5", 'C', 1}, {"D6", 'C', 1}, {"D7", 'C', 1}}};
  std::vector<std::string> records;
  std::string values;
  for (size_t i = 0; i < d.rows.size(); ++i) {
    const Row& r = d.rows[i];
    // No amount: the field's blanks, as python3-dbf writes an empty
    // number (and reads blanks back as None).
    records.push_back(ixw::recordBytes(
        false, {ixw::charValue(r.ordno, 5), ixw::charValue(r.status, 8), ixw::charValue(r.cust, 3),
                r.hasAmount ? ixw::numberValue(r.cents / 100.0, 9, 2) : std::string(9, ' '),
                ixw::logicalValue(r.shipped), ixw::memoValue(r.note.empty() ? 0 : memo.blocks[i]),
                ixw::charValue(kNames[r.name].cp1252, 14), ixw::charValue(r.deep.substr(0, 1), 1),
                ixw::charValue(r.deep.substr(1, 1), 1), ixw::charValue(r.deep.substr(2, 1), 1),
                ixw::charValue(r.deep.substr(3, 1), 1), ixw::charValue(r.deep.substr(4, 1), 1)}));
    char amount[32];
    std::snprintf(amount, sizeof amount, "%d.%02d", r.cents / 100, r.cents % 100);
    values += std::string(i ? "," : "") + "('" + r.ordno + "','" + r.status + "','" + r.cust + "'," +
              (r.hasAmount ? amount : "NULL") + "," + (r.shipped ? "true" : "false") + "," +
              (r.note.empty() ? std::string("NULL") : "'" + r.note + "'") + ",'" + kNames[r.name].utf8 + "'";
    for (char letter : r.deep) values += std::string(",'") + letter + "'";
    values += ")";
  }
  // The table's code page mark: Windows ANSI, as its names are written.
  std::string table = ixw::dbfFile(layout, records);
  table[29] = 0x03;
  writeFile(d.dir + "/BANDS.DBF", table);
  const std::string& statements = d.statements = "drop table if exists " + d.table + "; create table " + d.table +
                                 " (ordno varchar(5), status varchar(8), cust varchar(3), amount decimal(9,2),"
                                 " shipped boolean, notes text, name varchar(14), d3 varchar(1), d4 varchar(1),"
                                 " d5 varchar(1), d6 varchar(1), d7 varchar(1)); insert into " + d.table +
                                 " values " + values + ";" +
                                 // The same rows with the notes declared VARCHAR(300).
                                 " drop table if exists " + d.table + "v; create table " + d.table +
                                 "v (ordno varchar(5), status varchar(8), cust varchar(3), amount decimal(9,2),"
                                 " shipped boolean, notes varchar(300), name varchar(14), d3 varchar(1),"
                                 " d4 varchar(1), d5 varchar(1), d6 varchar(1), d7 varchar(1)); insert into " +
                                 d.table + "v select * from " + d.table + ";";
  EXPECT_TRUE(sqliteScript(odbcSandbox().testDb, d.dir + "/rows.sql", statements));
  return d;
}

// The data set, written once per test process.
inline const DataSet& dataSet(const DataKey& k) {
  static std::map<DataKey, DataSet> made;
  auto it = made.find(k);
  if (it == made.end()) it = made.emplace(k, writeDataSet(k)).first;
  return it->second;
}

// The data set's table in the private PostgreSQL server (data source
// KesPg), made once per test process; false where no server runs.
inline bool pgDataSet(const DataSet& d) {
  static std::set<std::string> made;
  if (!pgSandbox().available) return false;
  if (!made.count(d.table) && pgExecute(pgSandbox(), d.statements)) made.insert(d.table);
  return made.count(d.table) > 0;
}

// ---- What sqlite3 says of the rows ----

// A row as sqlite3 reads it back, in the report's order.
struct Record {
  std::string ordno, status, cust, amount;  // amount with two decimals
  bool shipped = false, noted = false;      // noted: the note is not blank
  int cents = 0;
  std::string note;  // without its blanks: empty for a NULL or blank note
  std::string deep;  // D3 to D7
  bool hasAmount = true;  // false: NULL (amount empty, cents 0)
};

// The group fields of levels 1 to 8, and their key as sqlite3 writes it.
inline const char* const kGroupColumns[] = {"status", "cust", "d3", "d4", "d5", "d6", "d7", "ordno"};
inline std::string groupKeySql(int level) {
  // (sqlite3's columns are split at '|': the key's parts are kept apart by '/'.)
  std::string s = "status";
  if (level >= 2) s += " || '/' || cust";
  if (level >= 3) s += " || '/'";
  for (int k = 3; k <= std::min(level, 7); ++k) s += std::string(" || ") + kGroupColumns[k - 1];
  if (level == 8) s += " || '/' || ordno";
  return s;
}

// A group's key, the count of its amounts and their sum (a record
// without an amount counts for neither, as the count total leaves it out).
struct GroupSum {
  int count = 0;
  std::string sum;
};

struct Truth {
  std::string table, where;                       // the rows' table, the selection's condition (sqlite3)
  // The rows the summary's totals cover where they are not these (a
  // burst file's summary closes the whole report).
  std::optional<std::string> allWhere;
  std::vector<Record> records;                    // in the report's order
  std::map<std::string, int> index;               // ordno -> place in records
  std::map<std::string, GroupSum> level1, level2;  // by status; by status|cust
  std::map<std::string, GroupSum> byLevel[9];       // by the key of each level (1 to 8)
  std::map<std::string, GroupSum> customers;      // by cust, all statuses
  GroupSum all;
};

// What sqlite3 answers over the rows the report selects: one row a line,
// its columns.
inline std::vector<std::vector<std::string>> ask(const Truth& t, const std::string& select,
                                                 const std::string& rest = "") {
  return sqliteColumns(odbcSandbox().testDb, select + " from " + t.table +
                                                 (t.where.empty() ? "" : " where " + t.where) + " " + rest);
}

// The rows in the report's order, and its groups' counts and sums: all of
// them, or those the condition where (sqlite3's) selects.
inline Truth truthOf(const DataSet& d, int levels, const std::string& where = "") {
  Truth t;
  t.table = d.table;
  t.where = where;
  // Without groups the report reads the table in its own order.
  std::string order = levels == 0 ? "rowid" : "";
  for (int g = 1; g <= levels; ++g) order += std::string(g > 1 ? ", " : "") + kGroupColumns[g - 1];
  if (levels > 0 && levels < 8) order += ", ordno";
  for (const auto& c : ask(t, "select ordno, status, cust, iif(amount is null, '', printf('%.2f', amount)), shipped,"
                              " coalesce(trim(notes), '') <> '', coalesce(cast(round(amount * 100) as integer), 0),"
                              " coalesce(trim(notes), ''), d3 || d4 || d5 || d6 || d7, amount is not null",
                           "order by " + order)) {
    Record r{c[0], c[1], c[2], c[3], c[4] == "1", c[5] == "1", std::atoi(c[6].c_str()), c[7], c[8], c[9] == "1"};
    t.index[r.ordno] = int(t.records.size());
    t.records.push_back(r);
  }
  // A group's count of amounts and their sum, 0.00 when it has none.
  const std::string sums = "count(amount), printf('%.2f', coalesce(sum(amount), 0))";
  for (const auto& c : ask(t, "select status, " + sums, "group by status"))
    t.level1[c[0]] = {std::atoi(c[1].c_str()), c[2]};
  for (const auto& c : ask(t, "select status, cust, " + sums, "group by status, cust"))
    t.level2[c[0] + "|" + c[1]] = {std::atoi(c[2].c_str()), c[3]};
  for (int g = 1; g <= levels; ++g)
    for (const auto& c : ask(t, "select " + groupKeySql(g) + ", " + sums, "group by 1"))
      t.byLevel[g][c[0]] = {std::atoi(c[1].c_str()), c[2]};
  for (const auto& c : ask(t, "select cust, " + sums, "group by cust"))
    t.customers[c[0]] = {std::atoi(c[1].c_str()), c[2]};
  const auto all = ask(t, "select " + sums);
  if (!all.empty()) t.all = {std::atoi(all[0][0].c_str()), all[0][1]};
  return t;
}

// ---- The report ----

// Band kinds as the band sections of a script name them.
inline std::string sectionOf(int kind) {
  switch (kind) {
    case kBandTitle: return "Title";
    case kBandPageHeader: return "PageHeader";
    case kBandRecord: return "Record";
    case kBandSummary: return "Summary";
    case kBandPageFooter: return "PageFooter";
    default:
      if (isGroupHeaderKind(kind)) return "GroupHeader" + std::to_string(kind - kBandGroupHeader1 + 1);
      return "GroupFooter" + std::to_string(kind - kBandGroupFooter1 + 1);
  }
}

// A band line a case adds, tagged, with the record's number, status and
// customer on it, printed under a condition set in Band Line Properties
// (field empty: none); with note, the memo NOTES after them.
struct ExtraLine {
  int kind;
  std::string tag;
  std::string field;  // the condition field, empty for none
  bool whenFalse = false;
  bool note = false;
};

struct Layout {
  int rows = 48;         // the data set's size
  int levels = 2;        // group levels: 1 STATUS, 2 CUST, 3 to 7 D3 to D7, 8 ORDNO
  // The group options ticked in Group Order, by level (kGroupResetPage ...).
  uint8_t options[8] = {};
  double top = 4.0, bottom = 4.0;  // the page's margins, inches: the page is short
  bool title = false, summary = true;
  // Headers/Footers in Summary: the page header and footer on the
  // summary's page too.
  bool headFootSummary = false;
  // The summary begins with a New Page Line.
  bool summaryNewPage = false;
  // Lines of the page header and footer read records; the page footer
  // keeps totals of the page.
  bool pageHeader = true, pageFooter = true;
  std::vector<ExtraLine> lines;
  // Keys of [RecordFormat] (RecordsAcross, RecordWidth, BreakRecordArea ...).
  std::string recordFormat;
  // Lines of the record band after the standard one ("NewPage=T" ...).
  std::string recordExtra;
  // Sections a case of another kind adds, and the tags its lines start
  // with, each with its band's kind (the case's own check reads them).
  std::string extra;
  std::map<std::string, int> tags;
  // The rows the report's selection keeps, as a condition of sqlite3's
  // over the table (empty: all of them).
  std::string where;
  // The sort definition file the programs find where they print (empty:
  // none).
  std::string sortFile;
  // Copies of each record (Format > Record Layout, Number): 1 none.
  int copies = 1;
  // The record band begins with a New Page Line.
  bool recordNewPageFirst = false;
  // Records in Down order: the width of a column, inches (0: not in
  // Down order). A page reads column by column.
  double downWidth = 0;
  // ksq reads the table of the rows whose notes are VARCHAR(300), not
  // TEXT.
  bool varcharNotes = false;
  // Each group footer prints the running sum of the amounts from the
  // report's first record (not in Down order).
  bool runningSums = false;
  // Each group footer has a line (F1V ...) of its group's average, least
  // and greatest amount.
  bool footerStats = false;
  // The rows' seed; with drawnRows their shape drawn from it (rowShape);
  // the share of rows without an amount, percent.
  uint32_t dataSeed = 2024;
  bool drawnRows = false;
  int noAmounts = 0;
  // Each group footer has a line (F1W ...) of its group's standard
  // deviation and variance of the amounts, and the summary one (SW) of
  // all the rows'.
  bool deviations = false;
  // Empty band lines after the line of a tag (its band's section), and
  // the fixed heights (points) typed in Band Line Properties for the
  // lines of tags.
  std::map<std::string, int> blanksAfter;
  std::map<std::string, double> heights;
};

// The layout's data set.
inline const DataSet& dataSet(const Layout& l) {
  return dataSet(DataKey{l.rows, l.dataSeed, l.drawnRows, l.noAmounts});
}

// The fields every line of a band shows: the page number in all but the
// record line; the record's number, status and customer where a band
// reads the record at hand.
inline std::string pageNoField(const std::string& name, double x) {
  char s[96];
  std::snprintf(s, sizeof s, "CalcNum=%s,F,%.2f,0,,4,0,0,\"PAGENO()\"\n", name.c_str(), x);
  return s;
}

// A line of the standard deviation and the variance of AMOUNT over the
// group of a level (or G: all the rows), narrow enough for a column of
// records in Down order.
inline std::string deviationLine(const std::string& section, const std::string& tag, const std::string& level) {
  return "[" + section + "]\nTextField=\"" + tag + "\",F,0\nCalcNum=" + tag + "Dev,F,0.3,2,,9,2,0,5,AMOUNT," + level +
         ",E,T\nCalcNum=" + tag + "Var,F,2.3,2,,9,2,0,6,AMOUNT," + level + ",E,T\n";
}

// The script with empty lines of the line's band after the line of each
// tag of blanksAfter.
inline std::string withBlankLines(std::string s, const std::map<std::string, int>& blanksAfter) {
  for (const auto& [tag, blanks] : blanksAfter) {
    const size_t at = s.find("TextField=\"" + tag + "\",");
    if (at == std::string::npos) continue;
    const size_t section = s.rfind("\n[", at) + 1, close = s.find(']', section);
    std::string lines;
    for (int b = 0; b < blanks; ++b) lines += s.substr(section, close - section + 1) + "\n";
    const size_t next = s.find("\n[", at);
    s.insert(next == std::string::npos ? s.size() : next + 1, lines);
  }
  return s;
}

inline std::string scriptOf(const Layout& l, const DataSet& d, Edition e, const std::string& source = "KesTest") {
  std::string s = "[Report]\n";
  s += e == Edition::Sql ? "DataSource=" + source + "\nMasterTable=" + d.table + (l.varcharNotes ? "v" : "") + "\n"
                         : "MasterTable=" + d.dir + "/BANDS.DBF\n";
  char margins[128];
  std::snprintf(margins, sizeof margins, "[PageFormat]\nTopMargin=%.2f\nBottomMargin=%.2f\nLeftMargin=0.50\n"
                "RightMargin=0.50\n", l.top, l.bottom);
  s += margins;
  s += std::string("[RecordFormat]\nHeadFootSummary=") + (l.headFootSummary ? "T" : "F") + "\n" + l.recordFormat;
  if (l.title)
    s += "[Title]\nTextField=\"T\",F,0\nCharField=ORDNO,F,0.5\nCharField=STATUS,F,1.2\n" + pageNoField("TNo", 3.0);
  if (l.pageHeader)
    s += "[PageHeader]\nTextField=\"PH\",F,0\n" + pageNoField("PHNo", 0.5) +
         "TextField=\"of\",F,1.0\nCalcNum=PHOf,F,1.3,0,,4,0,0,\"LASTPAGE()\"\n"
         "CharField=ORDNO,F,2.0\nCharField=STATUS,F,2.7\n";
  // In Down order the group bands and the summary print in the records'
  // columns: their items stand within a column's 3 inches.
  const bool narrow = l.downWidth > 0;
  const std::string status = narrow ? "0.35" : "0.8", cust = narrow ? "1.0" : "1.5";
  for (int g = 0; g < l.levels; ++g) {
    const std::string n = std::to_string(g + 1);
    s += "[GroupHeader" + n + "]\nTextField=\"H" + n + "\",F,0\nCharField=STATUS,F," + status + "\n" +
         (g ? "CharField=CUST,F," + cust + "\n" : "") + pageNoField("H" + n + "No", narrow ? 2.6 : 3.0);
  }
  if (l.recordNewPageFirst) s += "[Record]\nNewPage=T\n";
  s += "[Record]\nTextField=\"R\",F,0\nCharField=ORDNO,F,0.2\nCharField=STATUS,F,0.8\nCharField=CUST,F,1.5\n"
       "NumField=AMOUNT,F,2.4,2,,6,2,0\n";
  s += l.recordExtra;
  for (int g = l.levels - 1; g >= 0; --g) {
    const std::string n = std::to_string(g + 1);
    s += "[GroupFooter" + n + "]\nTextField=\"F" + n + "\",F,0\nCharField=STATUS,F," + status + "\n" +
         (g ? "CharField=CUST,F," + cust + "\n" : "") + "CalcNum=F" + n + "Count,F," + (narrow ? "1.6" : "2.2") +
         ",2,,4,0,0,0,AMOUNT," + n + ",E,T\nCalcNum=F" + n + "Sum,F," + (narrow ? "2.45" : "3.3") +
         ",2,,8,2,0,1,AMOUNT," + n + ",E,T\n" + pageNoField("F" + n + "No", narrow ? 2.6 : 4.0) +
         (l.runningSums && !narrow ? "CalcNum=F" + n + "Run,F,5.0,2,,9,2,0,1,AMOUNT,G,E,T\n" : "");
    if (l.footerStats)
      s += "[GroupFooter" + n + "]\nTextField=\"F" + n + "V\",F,0\nCalcNum=F" + n + "Avg,F,1.4,2,,9,2,0,2,AMOUNT," + n +
           ",E,T\nCalcNum=F" + n + "Min,F,2.3,2,,9,2,0,3,AMOUNT," + n + ",E,T\nCalcNum=F" + n +
           "Max,F,3.2,2,,9,2,0,4,AMOUNT," + n + ",E,T\n";
    if (l.deviations) s += deviationLine("GroupFooter" + n, "F" + n + "W", n);
  }
  if (l.summary)
    s += std::string(l.summaryNewPage ? "[Summary]\nNewPage=T\n" : "") +
         "[Summary]\nTextField=\"S\",F,0\nCalcNum=SCount,F," + (narrow ? "0.6" : "2.2") +
         ",2,,4,0,0,0,AMOUNT,G,E,T\nCalcNum=SSum,F," + (narrow ? "1.5" : "3.3") + ",2,,8,2,0,1,AMOUNT,G,E,T\n" +
         pageNoField("SNo", narrow ? 1.65 : 4.0) + "TextField=\"of\",F," + (narrow ? "2.05" : "4.4") +
         "\nCalcNum=SOf,F," + (narrow ? "2.35" : "4.7") + ",0,,4,0,0,\"LASTPAGE()\"\n";
  // (After the summary's New Page Line.)
  if (l.deviations && l.summary) s += deviationLine("Summary", "SW", "G");
  if (l.pageFooter)
    s += "[PageFooter]\nTextField=\"PF\",F,0\n" + pageNoField("PFNo", 0.5) +
         "TextField=\"of\",F,1.0\nCalcNum=PFOf,F,1.3,0,,4,0,0,\"LASTPAGE()\"\n"
         "CharField=ORDNO,F,2.0\nCharField=STATUS,F,2.7\nCalcNum=PCount,F,4.2,2,,4,0,0,0,AMOUNT,P,E,T\n"
         "CalcNum=PSum,F,5.3,2,,8,2,0,1,AMOUNT,P,E,T\n";
  for (const ExtraLine& x : l.lines)
    s += "[" + sectionOf(x.kind) + "]\nTextField=\"" + x.tag +
         "\",F,0\nCharField=ORDNO,F,0.6\nCharField=STATUS,F,1.2\nCharField=CUST,F,1.9\n" +
         (x.note ? "CharField=NOTES,F,2.6,0,,30\n" : "");
  s += l.extra;
  if (l.levels == 0) return withBlankLines(s, l.blanksAfter);
  s += "[Sort]\n";
  std::string sort;
  for (int g = 1; g <= l.levels; ++g) {
    std::string column = kGroupColumns[g - 1];
    for (char& ch : column) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    s += "GroupField" + std::to_string(g) + "=" + column + "\n";
    sort += "SortField" + std::to_string(g) + "=" + column + "\n";
  }
  if (l.levels < 8) sort += "SortField" + std::to_string(l.levels + 1) + "=ORDNO\n";
  return withBlankLines(s + sort, l.blanksAfter);
}

// ---- What a user does in the window before the report is saved ----

using Step = std::function<void(ProgramStart&)>;

inline constexpr uint32_t kBandSuiteGroupOrder = 30630, kBandSuiteProperties = 30504, kBandSuiteSaveAs = 30020;

// Database > Group Order: the boxes of each level's options ticked.
inline Step groupOptions(const uint8_t (&options)[8]) {
  std::vector<uint8_t> o(std::begin(options), std::end(options));
  return [o](ProgramStart& p) {
    // The option boxes' first ids, by bit: Print Once, Reset Page, Swap
    // Header, Swap Footer, Repeat Header.
    const std::pair<uint8_t, int> boxes[] = {{0x04, 229}, {0x02, 237}, {0x10, 245}, {0x08, 253}, {0x20, 261}};
    p.host.onDialog("#10098", [&](Dialog& d) {
      for (int level = 0; level < 8; ++level)
        for (auto [bit, first] : boxes)
          if (o[size_t(level)] & bit) d.userClick(first + level);
      d.userClick(kIdOk);
    });
    ASSERT_TRUE(p.choose(kBandSuiteGroupOrder));
    for (size_t level = 0; level < 8; ++level) EXPECT_EQ(p.doc().m_groups[level].settings & 0x3E, o[level]);
  };
}

// Format > Record Layout: each record printed copies times.
inline Step recordCopies(int copies) {
  return [copies](ProgramStart& p) {
    p.host.onDialog("DRecOpts", [copies](Dialog& d) {
      d.userClick(216);
      d.userType(218, std::to_string(copies));
      d.userClick(kIdOk);
    });
    ASSERT_TRUE(p.choose(30514));
    EXPECT_TRUE(p.host.messages().empty()) << p.firstMessage();
  };
}

// Whether a field's name is name, in any case.
inline bool sameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The band line whose first item is the text tag.
inline int lineOfTag(CKesDoc& doc, const std::string& tag) {
  for (LayoutItem* i = doc.composite()->readingHead(); i; i = i->nextInReading)
    if (i->isText() && static_cast<TextItem*>(i)->text == tag) return i->bandLine;
  return -1;
}

// A click in the band pane on the band line that starts with tag (a line
// below the window's sight scrolled to by the bar's arrow): *picked the
// line picked, -1 when it is not.
inline void clickTaggedLine(ProgramStart& p, const std::string& tag, int* picked) {
  *picked = -1;
  CKesDoc& doc = p.doc();
  const int line = lineOfTag(doc, tag);
  ASSERT_GE(line, 0) << tag;
  p.frame().show();
  CBandView* pane = p.frame().bandPane();
  const BandLine& b = doc.bandLine(line);
  auto lineAt = [&] {
    return QPoint(pane->width() / 2, b.bottom - b.pixelHeight / 2 - doc.m_cursor.scrollY + pane->GetRulerOffset());
  };
  QScrollBar* bar = p.frame().layoutView()->verticalBar();
  for (int step = 0; step < 1000 && !pane->rect().contains(lineAt()); ++step)
    bar->triggerAction(lineAt().y() < 0 ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd);
  const QPoint at = lineAt();
  ASSERT_TRUE(pane->rect().contains(at)) << tag << ": the line is out of the pane's sight";
  QTest::mouseClick(pane, Qt::LeftButton, {}, at);
  ASSERT_TRUE(doc.bandLine(line).flags & kBandLineSelected) << tag;
  *picked = line;
}

// The band line that starts with tag clicked, then Format > Properties:
// the condition field chosen with "..." in Select Logical Field, Print
// When True or False, OK.
inline Step lineCondition(const std::string& tag, const std::string& field, bool whenFalse) {
  return [=](ProgramStart& p) {
    CKesDoc& doc = p.doc();
    int line = -1;
    clickTaggedLine(p, tag, &line);
    if (line < 0) return;
    // The SQL edition names its columns in lower case.
    p.host.onDialog("#10099", [field](Dialog& d) {
      for (int row = 0; row < d.rowCount(1241); ++row)
        if (sameName(d.rowText(1241, row, 0).substr(2), field)) d.userSelectRow(1241, row);
      d.userClick(kIdOk);
    });
    p.host.onSheet("Band Line Properties", [whenFalse](PropertySheet& s) {
      ASSERT_TRUE(s.userSelectPage(2));
      Dialog& condition = *s.page(2);
      condition.userClick(1027);
      condition.userClick(whenFalse ? 61 : 60);
      s.userOk();
    });
    ASSERT_TRUE(p.choose(kBandSuiteProperties));
    const FieldRecord* chosen = doc.composite()->FieldByIndex(uint32_t(doc.bandLine(line).conditionField));
    EXPECT_TRUE(chosen && sameName(chosen->name.str(), field)) << tag;
    EXPECT_EQ(bool(doc.bandLine(line).flags & 0x08), whenFalse) << tag;
  };
}

// A click on the band line that starts with tag, then Format >
// Properties: on the Height page Freeform, points, the height typed, OK.
inline Step lineHeight(const std::string& tag, double points) {
  return [=](ProgramStart& p) {
    int line = -1;
    clickTaggedLine(p, tag, &line);
    if (line < 0) return;
    char typed[32];
    std::snprintf(typed, sizeof typed, "%.1f", points);
    p.host.onSheet("Band Line Properties", [typed](PropertySheet& s) {
      ASSERT_TRUE(s.userSelectPage(1));
      Dialog& height = *s.page(1);
      height.userClick(61);
      height.userClick(63);
      height.userType(1264, typed);
      s.userOk();
    });
    ASSERT_TRUE(p.choose(kBandSuiteProperties));
    EXPECT_NE(p.doc().bandLine(line).heightMode, 0) << tag;
  };
}

// The field picker's row of the field named name, chosen with OK.
inline void pickField(ProgramStart& p, const std::string& name) {
  p.host.onDialog("#10099", [name](Dialog& f) {
    for (int row = 0; row < f.rowCount(1241); ++row)
      if (sameName(f.rowText(1241, row, 0).substr(2), name)) f.userSelectRow(1241, row);
    f.userClick(kIdOk);
  });
}

// Database > Record Selection (Filter, or the Xbase edition's Query)
// over an empty selection: the condition editor picks the field with its
// button, the operator, and the value typed or (other set) the field
// picked with the compared-to button; the list's OK keeps the clause. The
// Xbase edition offers no "like": its "equal to" takes the wildcards.
inline Step recordSelection(const std::string& field, const std::string& op, const std::string& value,
                            const std::string& other = "") {
  return [=](ProgramStart& p) {
    const bool xbase = edition() == Edition::Xbase;
    const std::string shown = xbase && op == "like" ? "equal to" : xbase && op == "not like" ? "not equal to" : op;
    p.host.onDialog("DQEdit", [&p, field, shown, value, other](Dialog& d) {
      pickField(p, field);
      d.userClick(1259);
      EXPECT_TRUE(d.userSelect(204, d.findStringExact(204, -1, shown))) << shown;
      if (other.empty()) {
        d.userType(1079, value);
      } else {
        pickField(p, other);
        d.userClick(1284);
      }
      d.userClick(kIdOk);
    });
    std::vector<std::string> lines;
    p.host.onDialog("DQList", [&lines](Dialog& d) {
      for (int i = 0; i < d.count(200); ++i) lines.push_back(d.itemText(200, i));
      d.userClick(kIdOk);
    });
    ASSERT_TRUE(p.choose(30640));
    EXPECT_EQ(lines.size(), 1u) << p.firstMessage();
    EXPECT_TRUE(p.host.messages().empty()) << p.firstMessage();
  };
}

// Calculations > Parameter Fields, New: the sheet names a character
// parameter, turns Prompt at Runtime off and takes first as its default;
// then the parameter's row, Edit, and the default typed over with then.
inline Step characterParameter(const std::string& name, const std::string& first, const std::string& then) {
  return [=](ProgramStart& p) {
    for (const bool edit : {false, true}) {
      const std::string& value = edit ? then : first;
      p.host.onDialog("#10094", [&](Dialog& d) {
        if (edit) {
          for (int i = 0; i < d.rowCount(1241); ++i)
            if (d.rowText(1241, i, 0) == name) d.userSelectRow(1241, i);
        }
        d.userClick(edit ? 1270 : 1033);
        d.userClick(kIdCancel);
      });
      p.host.onSheet("Parameter Field", [&](PropertySheet& s) {
        if (!edit) s.page(0)->userType(1268, name);
        ASSERT_TRUE(s.userSelectPage(1));
        Dialog& v = *s.page(1);
        if (!edit) {
          v.userSelect(1186, v.findStringExact(1186, -1, "Character"));
          v.userClick(1187);
        }
        v.userType(1015, value);
        EXPECT_TRUE(s.userOk());
      });
      ASSERT_TRUE(p.choose(32808));
    }
    EXPECT_TRUE(p.host.messages().empty()) << p.firstMessage();
  };
}

// The field named name (a parameter, a calculation) dropped on the band
// line that starts with tag, inches from the band's left edge.
inline Step placeField(const std::string& tag, const std::string& name, double inches) {
  return [=](ProgramStart& p) {
    CKesDoc& doc = p.doc();
    FieldRecord* f = nullptr;
    for (FieldRecord* g = doc.composite()->firstField(); g; g = g->nextInList)
      if (sameName(g->name.str(), name)) f = g;
    ASSERT_NE(f, nullptr) << name;
    const int line = lineOfTag(doc, tag);
    ASSERT_GE(line, 0) << tag;
    doc.m_cursor.line = line;
    doc.m_cursor.x = int(inches * doc.m_pixelsPerInchX);
    doc.m_cursor.y = doc.bandLine(line).baseline;
    ASSERT_NE(PlaceFieldOnLayout(doc, nullptr, f, false), nullptr) << name;
  };
}

// A chart: its title (a word the pages are searched for), where it
// stands (its band's tag, inches across), and the field it plots and the
// one that labels and sorts its bars.
struct ChartPlace {
  std::string title, tag;
  double left, right;
  std::string value, label;
};

// Band lines a chart covers below its band's tagged line.
inline constexpr int kChartLines = 12;

// The chart drawn over the empty lines below its band's tagged line (as
// the chart tool's drag places it), and the chart editor answered: the
// value field added with Add, the label and sort field chosen, Combine
// Dups on; the title typed, the points labelled, no legend.
inline Step chart(const ChartPlace& c) {
  return [c](ProgramStart& p) {
    CKesDoc& doc = p.doc();
    const int line = lineOfTag(doc, c.tag);
    ASSERT_GE(line, 0) << c.tag;
    ASSERT_EQ(doc.bandLine(line + kChartLines).kind, doc.bandLine(line).kind) << c.title << ": too few lines";
    auto choose = [](Dialog& d, int combo, const std::string& field) {
      for (int i = 0; i < d.count(combo); ++i) {
        std::string item = d.itemText(combo, i);
        item.erase(0, item.find_first_not_of(' '));
        if (sameName(item, field)) return d.userSelect(combo, i);
      }
      return false;
    };
    bool answered = false;
    p.host.onSheet("Chart", [&](PropertySheet& s) {
      for (int i = 0; i < s.pageCount(); ++i) {
        Dialog& page = *s.page(i);
        if (page.dialogTemplate().number == 939) {
          ASSERT_TRUE(s.userSelectPage(i));
          pickField(p, c.value);
          page.userClick(1079);
          EXPECT_EQ(page.count(1051), 1) << c.title << ": " << c.value << " not added";
          EXPECT_TRUE(choose(page, 1065, c.label)) << c.title << ": no label " << c.label;
          EXPECT_TRUE(choose(page, 1069, c.label)) << c.title << ": no sort " << c.label;
          if (!page.isChecked(1085)) page.userClick(1085);
        } else if (page.dialogTemplate().number == 938) {
          ASSERT_TRUE(s.userSelectPage(i));
          page.userType(1042, c.title);
          if (page.isChecked(1087)) page.userClick(1087);
          if (!page.isChecked(1089)) page.userClick(1089);
        }
      }
      answered = s.userOk();
    });
    const int inch = doc.m_pixelsPerInchX;
    const BandLine& top = doc.bandLine(line + 1);
    const int placed = InsertChart(doc, 0, int(c.left * inch), top.bottom - top.pixelHeight + 1, int(c.right * inch),
                                   doc.bandLine(line + kChartLines).bottom - 2);
    EXPECT_TRUE(answered) << c.title;
    ASSERT_EQ(placed, 1) << c.title << ": " << p.firstMessage();
  };
}

// ---- The printed report ----

// One band's part of a printed line: its tag, its words after the tag
// and where each begins (points from the page's left edge), where the
// tag begins and where the segment stands (points from the page's top),
// and its page (0-based).
struct Segment {
  std::string tag;
  std::vector<std::string> words;
  std::vector<double> lefts;
  double left = 0, top = 0, bottom = 0;
  int page = 0;
};

// A printed report: its pages' segments and words, and what the program
// said on stderr. boxes: the words' boxes are a PDF's (false: a page
// export's words, placed by the file's own grid or styles, their extent
// only estimated: the checks of where a line stands and of text over
// text leave such pages alone).
struct Printed {
  std::vector<std::vector<Segment>> pages;
  std::vector<std::vector<PdfWord>> words;
  std::string messages;
  bool boxes = true;
};

// KES_BAND_KEEP names a folder that keeps every file read, to look at a
// failure's pages.
inline void keepForLooking(const std::string& file) {
  if (const char* keep = std::getenv("KES_BAND_KEEP")) {
    static int kept = 0;
    const std::string name = std::filesystem::path(file).filename().string();
    std::filesystem::copy_file(file, std::string(keep) + "/" + std::to_string(++kept) + "-" + name,
                               std::filesystem::copy_options::overwrite_existing);
  }
}

// Pages of words line by line (words whose tops lie within two points),
// each line split into segments where a tag stands; words before a line's
// first tag go under the tag "?".
inline Printed printedOfWords(std::vector<std::vector<PdfWord>> pages, const std::set<std::string>& tags) {
  Printed printed;
  printed.words = std::move(pages);
  for (size_t p = 0; p < printed.words.size(); ++p) {
    std::vector<PdfWord> words = printed.words[p];
    std::stable_sort(words.begin(), words.end(), [](const PdfWord& a, const PdfWord& b) { return a.yMin < b.yMin; });
    std::vector<std::vector<PdfWord>> lines;
    for (const PdfWord& w : words) {
      if (lines.empty() || std::fabs(w.yMin - lines.back().front().yMin) > 2.0) lines.emplace_back();
      lines.back().push_back(w);
    }
    std::vector<Segment> segments;
    for (auto& line : lines) {
      std::stable_sort(line.begin(), line.end(), [](const PdfWord& a, const PdfWord& b) { return a.xMin < b.xMin; });
      bool open = false;
      for (const PdfWord& w : line) {
        if (tags.count(w.text) || !open) {
          segments.push_back({tags.count(w.text) ? w.text : "?", {}, {}, w.xMin, line.front().yMin, w.yMax, int(p)});
          open = true;
          if (tags.count(w.text)) continue;
        }
        segments.back().words.push_back(w.text);
        segments.back().lefts.push_back(w.xMin);
        segments.back().bottom = std::max(segments.back().bottom, w.yMax);
      }
    }
    printed.pages.push_back(std::move(segments));
  }
  return printed;
}

// The PDF's words read back (pdftotext's word boxes), as printedOfWords
// splits them.
inline Printed readPrinted(const std::string& pdf, const std::set<std::string>& tags) {
  keepForLooking(pdf);
  return printedOfWords(pdfWords(pdf), tags);
}

// Windows-1252 bytes in UTF-8, as pdftotext gives a PDF's words (the
// code points of 0x80 to 0x9F from the code page's table).
inline std::string utf8OfWindows1252(const std::string& bytes) {
  static const char16_t kHigh[32] = {0x20AC, 0x81,   0x201A, 0x192,  0x201E, 0x2026, 0x2020, 0x2021,
                                     0x2C6,  0x2030, 0x160,  0x2039, 0x152,  0x8D,   0x17D,  0x8F,
                                     0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x2DC,  0x2122, 0x161,  0x203A, 0x153,  0x9D,   0x17E,  0x178};
  std::string out;
  for (unsigned char b : bytes) {
    const char32_t u = b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : b;
    if (u < 0x80) {
      out += char(u);
    } else if (u < 0x800) {
      out += {char(0xC0 | (u >> 6)), char(0x80 | (u & 0x3F))};
    } else {
      out += {char(0xE0 | (u >> 12)), char(0x80 | ((u >> 6) & 0x3F)), char(0x80 | (u & 0x3F))};
    }
  }
  return out;
}

// The pages of a text export: a page ends at a form feed, a line at its
// line end; the export's grid has pitch characters to the inch and six
// lines, from the page's top left corner, which places each word (a run
// of characters without a blank) in points. The bytes are Windows-1252
// as the export writes them, each a character of the grid.
inline Printed readTextExport(const std::string& file, const std::set<std::string>& tags, int pitch) {
  keepForLooking(file);
  const std::string text = readFile(file);
  std::vector<std::vector<PdfWord>> pages;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\f', at);
    if (end == std::string::npos) end = text.size();
    pages.emplace_back();
    const std::string page = text.substr(at, end - at);
    int row = 0;
    for (size_t from = 0; from < page.size(); ++row) {
      size_t stop = page.find('\n', from);
      if (stop == std::string::npos) stop = page.size();
      std::string line = page.substr(from, stop - from);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      for (size_t col = 0; col < line.size();) {
        if (line[col] == ' ') {
          ++col;
          continue;
        }
        const size_t last = std::min(line.find(' ', col), line.size());
        pages.back().push_back({72.0 * double(col) / pitch, 12.0 * row, 72.0 * double(last) / pitch,
                                12.0 * (row + 1), utf8OfWindows1252(line.substr(col, last - col))});
        col = last;
      }
      from = stop + 1;
    }
    at = end + 1;
  }
  Printed printed = printedOfWords(std::move(pages), tags);
  printed.boxes = false;
  return printed;
}

// The pages of an HTML export as Python's html.parser reads them: each
// page a div of class "pg", each text box a span of class "t" placed by
// its style's left and top (pixels of 96 to the inch); a box translated
// by -100% (-50%) ends (is centred) at its left. Each word of a box is
// placed after the characters before it, half its font's size each; the
// words in UTF-8, as pdftotext gives a PDF's.
inline Printed readHtmlExport(const std::string& file, const std::set<std::string>& tags) {
  keepForLooking(file);
  static const char* const kReader = R"(
import html.parser, re, sys
class Pages(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.out, self.box, self.depth = [], None, 0
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        style = a.get('style') or ''
        if tag == 'div' and a.get('class') == 'pg':
            self.out.append('P')
        elif tag == 'span' and self.box is None and a.get('class') == 't':
            px = lambda name: float(re.search(name + r':(-?[0-9.]+)px', style).group(1))
            shift = 1.0 if 'translateX(-100%)' in style else 0.5 if 'translateX(-50%)' in style else 0.0
            self.box, self.depth = {'left': px('left'), 'top': px('top'), 'shift': shift, 'size': 10.0, 'text': ''}, 1
        elif tag == 'span' and self.box is not None:
            self.depth += 1
            size = re.search(r'font-size:([0-9.]+)pt', style)
            if size: self.box['size'] = float(size.group(1))
    def handle_endtag(self, tag):
        if tag != 'span' or self.box is None: return
        self.depth -= 1
        if self.depth: return
        b, self.box = self.box, None
        width = b['size'] / 2
        x = b['left'] * 0.75 - b['shift'] * width * len(b['text'])
        y = b['top'] * 0.75
        for m in re.finditer(r'\S+', b['text']):
            x0 = x + width * m.start()
            self.out.append('W\t%.2f\t%.2f\t%.2f\t%.2f\t%s' % (x0, y, x0 + width * len(m.group()), y + b['size'], m.group()))
    def handle_data(self, d):
        if self.box is not None: self.box['text'] += d
p = Pages()
p.feed(open(sys.argv[1], encoding='windows-1252', errors='replace').read())
sys.stdout.buffer.write(('\n'.join(p.out) + '\n').encode('utf-8'))
)";
  Command python;
  python.program = "/usr/bin/python3";
  python.args = {"-c", kReader, file};
  python.out = file + ".words";
  EXPECT_EQ(run(python), 0) << file;
  std::vector<std::vector<PdfWord>> pages;
  const std::string words = readFile(python.out);
  for (size_t from = 0; from < words.size();) {
    size_t stop = words.find('\n', from);
    if (stop == std::string::npos) stop = words.size();
    const std::string line = words.substr(from, stop - from);
    from = stop + 1;
    if (line == "P") {
      pages.emplace_back();
    } else if (line.rfind("W\t", 0) == 0 && !pages.empty()) {
      double box[4];
      size_t field = 2;
      for (double& v : box) {
        v = std::strtod(line.c_str() + field, nullptr);
        field = line.find('\t', field) + 1;
      }
      pages.back().push_back({box[0], box[1], box[2], box[3], line.substr(field)});
    }
  }
  Printed printed = printedOfWords(std::move(pages), tags);
  printed.boxes = false;
  return printed;
}

// ---- A case ----

struct BandCase;
using Check = std::function<void(const BandCase&, const Printed&, const Truth&)>;

struct BandCase {
  std::string name;
  Layout layout;
  // What the user does in the window beyond the layout's group options
  // and line conditions (which the suite sets itself).
  std::vector<Step> steps;
  Check check;
  // The saved report opened again in a window and exported from File >
  // Export to the viewer file (a PDF): checked as the print is, page by
  // page with the print's records.
  bool exported = false;
  // The message the run refuses the report with (exit 3, no PDF); empty:
  // it prints.
  std::string refusal = {};
  // Printed by ksq over PostgreSQL too (where the private server runs).
  bool postgres = false;
  // The saved report opened again in a window and exported from File >
  // Export to a text file and to HTML (the page exports): each file's
  // pages read back and checked as the print is, without the checks of
  // where a line stands, page by page with the print's records.
  bool pageExports = false;
  // The saved report exported from a window as text burst files on level
  // 1 (which has Reset Page), mailed by a recording sendmail: each file
  // holds one group of level 1, checked against that group's rows.
  bool burst = false;
  // The saved report shown in File > Print Preview from a window: each
  // page the preview shows printed from it (Print Page) into a PDF of its
  // own and read back, the pages checked as the print's are.
  bool previewed = false;
};

// Records laid across in rows (not in Down order).
inline bool recordsLaidAcross(const Layout& l) {
  return l.recordFormat.find("RecordsAcross") != std::string::npos && l.downWidth == 0;
}

// The tags of the case's lines: the standard bands', the extra lines' and
// those a case of another kind names.
inline std::set<std::string> tagsOf(const Layout& l) {
  std::set<std::string> tags = {"PH", "R", "S", "PF"};
  for (int g = 1; g <= std::max(l.levels, 2); ++g) tags.insert({"H" + std::to_string(g), "F" + std::to_string(g)});
  if (l.title) tags.insert("T");
  for (const ExtraLine& x : l.lines) tags.insert(x.tag);
  for (const auto& [tag, kind] : l.tags) tags.insert(tag);
  for (int g = 1; g <= l.levels && l.footerStats; ++g) tags.insert("F" + std::to_string(g) + "V");
  for (int g = 1; g <= l.levels && l.deviations; ++g) tags.insert("F" + std::to_string(g) + "W");
  if (l.deviations && l.summary) tags.insert("SW");
  return tags;
}

// What one program made of a case: its print, and its exports when the
// case asks for them (no pages: none, or a failure): the viewer file,
// the text file and HTML, and each burst file in the order mailed.
struct Outputs {
  Printed print, exported, text, html, preview;
  std::vector<Printed> burst;
  std::string pdf;  // the print's file
};

// The export types' buttons on the Export sheet's first page.
inline constexpr int kExportText = 1192, kExportHtml = 1194, kExportViewer = 1195;

// File > Export of the report open in the window: the type's button, the
// file's name typed, and what else the user does in the sheet (more)
// before Export.
inline void exportFromWindow(ProgramStart& p, int type, const std::string& file,
                             const std::function<void(PropertySheet&)>& more = {}) {
  p.host.onSheet("Export", [&](PropertySheet& s) {
    s.page(0)->userClick(type);
    s.page(0)->userType(1197, file);
    if (more) more(s);
    EXPECT_TRUE(s.userOk());
  });
  EXPECT_TRUE(p.choose(30060));
  EXPECT_TRUE(p.host.messages().empty()) << p.firstMessage();
}

// File > Export to the viewer file named file (without its extension);
// the PDF written.
inline std::string exportViewerFile(ProgramStart& p, const std::string& file) {
  exportFromWindow(p, kExportViewer, file);
  return file + ".pdi";
}

// The text export's grid: as many characters to the inch as the rulers'
// horizontal spacing gives (the Rulers sheet of a right click on the top
// ruler, its Spacing tab), of the finest, 30, so that fields that stand
// apart in the print's faces stand apart in the text too (at ten to the
// inch "c01" and an amount of six figures after it meet).
inline constexpr int kTextPitch = 30;
inline void textGridOfFinestPitch(ProgramStart& p) {
  p.host.onSheet("Rulers", [](PropertySheet& s) {
    ASSERT_TRUE(s.userSelectPage(1));
    static_cast<RulerSpacingPage*>(s.page(1))->userSlide(RulerSpacingPage::kIdHorizontal, kTextPitch);
    s.userOk();
  });
  QTest::mouseClick(p.frame().layoutView()->topRuler(), Qt::RightButton, {}, QPoint(5, 5));
  EXPECT_EQ(p.doc().m_nPitch, kTextPitch);
}

// File > Export to text burst files: on the Mail Options tab Send Via
// MAPI, Address and Auto-Send Burst Files, the burst level's first entry
// (level 1) and STATUS as the send-to field. Each file as mailed.
inline std::vector<std::string> exportBurstFiles(ProgramStart& p, const std::string& file,
                                                 const RecordingProgram& sendmail) {
  pickField(p, "STATUS");
  exportFromWindow(p, kExportText, file, [](PropertySheet& s) {
    ASSERT_TRUE(s.userSelectPage(1));
    Dialog& mail = *s.page(1);
    mail.userClick(1200);
    mail.userClick(1203);
    EXPECT_TRUE(mail.userSelect(1204, 0));
    mail.userClick(1029);
  });
  std::vector<std::string> files;
  for (const MailRecorded& m : mailsRecorded(readFile(sendmail.input))) files.push_back(m.attachment);
  // The last file stays where it was written.
  EXPECT_TRUE(!files.empty() && readFile(file) == files.back()) << file;
  return files;
}

// The saved report's page exports the case asks for, each made from a
// window opened on the report and read back into out: the text file and
// HTML; the text burst files, mailed by a recording sendmail (the mail
// page offers bursting where a mail program is at hand: a recording
// xdg-email), the copies of the mail in a folder of the case's.
inline void exportPagesOfCase(const BandCase& c, Edition e, const std::string& report, Outputs& out) {
  const std::string dir = std::filesystem::path(report).parent_path().string();
  const std::string program = e == Edition::Sql ? "ksq" : "kxb";
  if (c.pageExports) {
    ProgramStart p(e, {}, report);
    EXPECT_TRUE(p.started && p.doc().m_bReportLoaded) << p.firstMessage();
    if (p.started) {
      const std::string text = dir + "/pages.txt", html = dir + "/pages.htm";
      textGridOfFinestPitch(p);
      exportFromWindow(p, kExportText, text);
      exportFromWindow(p, kExportHtml, html);
      if (fileExists(text)) out.text = readTextExport(text, tagsOf(c.layout), kTextPitch);
      else ADD_FAILURE() << program << " exported no text file";
      if (fileExists(html)) out.html = readHtmlExport(html, tagsOf(c.layout));
      else ADD_FAILURE() << program << " exported no HTML";
    }
  }
  if (c.burst) {
    ScopedEnv tmp("TMPDIR", dir);
    RecordingProgram mailer("xdg-email", 0), sendmail("sendmail", 0);
    ProgramStart p(e, {{"Mail", "Sendmail", sendmail.path()}}, report);
    EXPECT_TRUE(p.started && p.doc().m_bReportLoaded) << p.firstMessage();
    if (!p.started) return;
    textGridOfFinestPitch(p);
    const std::vector<std::string> files = exportBurstFiles(p, dir + "/burst.txt", sendmail);
    for (size_t i = 0; i < files.size(); ++i) {
      const std::string copy = dir + "/burst" + std::to_string(i + 1) + ".txt";
      writeFile(copy, files[i]);
      out.burst.push_back(readTextExport(copy, tagsOf(c.layout), kTextPitch));
    }
  }
}

// The saved report in File > Print Preview from a window opened on it:
// each page the preview shows printed from it with Print Page (a PDF of
// the page, the file the printer is made for) and read back, Next until
// the last page is shown.
inline Printed previewPagesOfCase(const BandCase& c, Edition e, const std::string& report) {
  const std::string page = std::filesystem::path(report).parent_path().string() + "/preview-page.pdf";
  ProgramStart p(e, {}, report);
  EXPECT_TRUE(p.started && p.doc().m_bReportLoaded) << p.firstMessage();
  if (!p.started) return {};
  // A printer of the system (Print Page prints on it; a printer that
  // prints to a file has it greyed), here printing into a PDF.
  CKesDoc& doc = p.doc();
  doc.m_printerDevice = "Office";
  doc.m_printerPort = "lp0";
  doc.m_printerExists = [](const std::string& name) { return name == "Office"; };
  doc.m_createPrinterDC = [page](const std::string&, const gdi::PrinterSettings& s, const std::string&) {
    return gdi::DeviceContext::forPdf(page, s);
  };
  std::vector<std::vector<PdfWord>> pages;
  bool closed = false;
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    CPreview* v = dynamic_cast<CPreview*>(p.frame().previewView());
    // (The counting pass lays out its pages before the preview shows any.)
    if (!v || !v->m_waiting || v->m_busy || closed || p.doc().m_runSettings.startPage != 1) return;
    const OutputJobRecord& job = *p.doc().output().m_pJobRecord;
    const size_t shown = size_t(job.get(kJobPreviewPage));
    if (shown == pages.size()) {
      std::remove(page.c_str());
      v->OnCommand(kCmdPreviewPrintPage);
      keepForLooking(page);
      const auto words = pdfWords(page);
      EXPECT_EQ(words.size(), 1u) << "preview page " << shown + 1 << " printed";
      pages.push_back(words.empty() ? std::vector<PdfWord>() : words[0]);
    }
    if (v->m_lastPageReached && shown + 1 >= size_t(job.get(kJobStoredPages))) {
      closed = true;
      v->OnCommand(kCmdPreviewClose);
    } else {
      v->OnCommand(kCmdPreviewNext);
    }
  });
  user.start(10);
  EXPECT_TRUE(p.choose(CKesView::kCmdFilePrintPreview));
  ProgramStart::waitFor([&] { return closed && !p.doc().m_bPreviewOpen; });
  user.stop();
  EXPECT_TRUE(closed) << "the preview showed no last page";
  EXPECT_TRUE(p.host.messages().empty()) << p.firstMessage();
  return printedOfWords(std::move(pages), tagsOf(c.layout));
}

// Builds the case's report in the program's window (one edition), saves
// it and prints the saved report with /G (in a folder with the case's
// sort definition file); with exported, opens the saved report in a
// window again and exports it. The printed pages (none after a failure
// or a refusal).
inline Outputs printCase(const BandCase& c, Edition e, const std::string& source = "KesTest") {
  const DataSet& d = dataSet(c.layout);
  const std::string dir = scratchDir("band_case");
  const std::string program = e == Edition::Sql ? "ksq" : "kxb";
  writeFile(dir + "/report.kss", scriptOf(c.layout, d, e, source));
  if (!c.layout.sortFile.empty()) writeFile(dir + "/" + program + ".srt", c.layout.sortFile);
  const std::string report = dir + "/report.rep";
  // The window says nothing, or (a refused report) only the refusal.
  auto quiet = [&c](ProgramStart& p) {
    for (const auto& m : p.host.messages())
      if (c.refusal.empty() || m.text.find(c.refusal) == std::string::npos) return false;
    return true;
  };
  {
    ProgramStart p(e, {}, dir + "/report.kss");
    EXPECT_TRUE(p.started && quiet(p)) << p.firstMessage();
    if (!p.started) return {};
    p.frame().resize(1000, 1200);
    if (std::any_of(std::begin(c.layout.options), std::end(c.layout.options), [](uint8_t o) { return o != 0; }))
      groupOptions(c.layout.options)(p);
    if (c.layout.copies > 1) recordCopies(c.layout.copies)(p);
    for (const ExtraLine& x : c.layout.lines)
      if (!x.field.empty()) lineCondition(x.tag, x.field, x.whenFalse)(p);
    for (const auto& [tag, points] : c.layout.heights) lineHeight(tag, points)(p);
    for (const Step& s : c.steps) s(p);
    if (::testing::Test::HasFatalFailure()) return {};
    p.host.answerFile(report);
    EXPECT_TRUE(p.choose(kBandSuiteSaveAs));
    EXPECT_TRUE(fileExists(report) && quiet(p)) << p.firstMessage();
  }
  Command command = buildProgram(program, dir + "/home", {"/G", report}, dir + "/stdout", dir + "/stderr");
  command.folder = dir;
  const int exit = run(command);
  const std::string pdf = dir + "/report.pdf";
  if (!c.refusal.empty()) {
    EXPECT_EQ(exit, 3) << command.text();
    // Said once.
    const std::string err = readFile(command.err), said = program + ": " + c.refusal;
    const size_t first = err.find(said);
    EXPECT_NE(first, std::string::npos) << err;
    if (first != std::string::npos) EXPECT_EQ(err.find(said, first + 1), std::string::npos) << "said twice: " << err;
    EXPECT_FALSE(fileExists(pdf)) << "a refused report printed";
    return {};
  }
  EXPECT_EQ(exit, 0) << command.text() << "\n" << readFile(command.err);
  if (!fileExists(pdf)) {
    ADD_FAILURE() << program << " printed no PDF";
    return {};
  }
  Outputs out;
  out.pdf = pdf;
  out.print = readPrinted(pdf, tagsOf(c.layout));
  out.print.messages = readFile(command.err);
  exportPagesOfCase(c, e, report, out);
  if (c.previewed) out.preview = previewPagesOfCase(c, e, report);
  if (c.exported) {
    ProgramStart p(e, {}, report);
    EXPECT_TRUE(p.started && p.doc().m_bReportLoaded) << p.firstMessage();
    if (!p.started) return out;
    const std::string file = exportViewerFile(p, dir + "/exported");
    if (!fileExists(file)) {
      ADD_FAILURE() << program << " exported no viewer file";
      return out;
    }
    out.exported = readPrinted(file, tagsOf(c.layout));
  }
  return out;
}

// The records of each page, by the tag R.
inline std::vector<std::vector<std::string>> recordsByPage(const Printed& p);

// The export's pages hold the print's records, page by page.
inline void expectThePrintsPages(const Printed& print, const Printed& exported) {
  const auto printed = recordsByPage(print), pages = recordsByPage(exported);
  auto list = [](const std::vector<std::vector<std::string>>& of, size_t p) {
    std::string s;
    if (p < of.size())
      for (const std::string& r : of[p]) s += " " + r;
    return p < of.size() ? s : " (no page)";
  };
  for (size_t p = 0; p < std::max(printed.size(), pages.size()); ++p)
    if (p >= printed.size() || p >= pages.size() || printed[p] != pages[p])
      ADD_FAILURE() << "page " << p + 1 << ": the export's records" << list(pages, p) << ", the print's"
                    << list(printed, p);
}

// The page exports and the preview's pages read back, each checked as
// the print is: the text file, HTML and the preview against the whole
// report's rows (the exports lay out their own pages: a text line is a
// sixth of an inch), the preview's pages with the print's records; each
// burst file against the rows of its group of
// level 1 (the groups in the report's order, one file each), numbered
// and counted by its own pages. A burst run prints no title, and the
// summary, with the whole report's totals, ends the last file only.
inline void checkPageExports(const BandCase& c, const Outputs& out, const Truth& truth) {
  if (!out.text.pages.empty()) {
    SCOPED_TRACE("the text file exported");
    c.check(c, out.text, truth);
  }
  // HTML keeps no page requests of the group settings: a Reset Page
  // level's group goes on down its page, its pages numbered on (the run
  // asks for a page only where it prints, previews or exports text, RTF
  // or the viewer file). A swapped header or footer still stands in for
  // the page's own there, on no page of its own: the model leaves such
  // HTML alone.
  const bool swaps = std::any_of(std::begin(c.layout.options), std::end(c.layout.options),
                                 [](uint8_t o) { return o & (kGroupSwapHeader | kGroupSwapFooter); });
  if (!out.html.pages.empty() && !swaps) {
    SCOPED_TRACE("the HTML exported");
    BandCase html = c;
    for (uint8_t& o : html.layout.options) o &= uint8_t(~kGroupResetPage);
    html.check(html, out.html, truth);
  }
  if (!out.preview.pages.empty()) {
    SCOPED_TRACE("the preview");
    c.check(c, out.preview, truth);
    if (!out.print.pages.empty()) expectThePrintsPages(out.print, out.preview);
  }
  if (!c.burst) return;
  std::vector<std::string> groups;
  for (const Record& r : truth.records)
    if (groups.empty() || groups.back() != r.status) groups.push_back(r.status);
  EXPECT_EQ(out.burst.size(), groups.size()) << "burst files, one a status";
  for (size_t i = 0; i < out.burst.size() && i < groups.size(); ++i) {
    SCOPED_TRACE("burst file " + std::to_string(i + 1) + " (" + groups[i] + ")");
    BandCase file = c;
    Layout& l = file.layout;
    const bool last = i + 1 == groups.size();
    l.title = false;
    l.summary = l.summary && last;
    l.summaryNewPage = l.summaryNewPage && last;
    l.where = (l.where.empty() ? "" : "(" + l.where + ") and ") + "status = '" + groups[i] + "'";
    Truth own = truthOf(dataSet(l), l.levels, l.where);
    own.all = truth.all;
    own.allWhere = truth.where;
    file.check(file, out.burst[i], own);
  }
}

// Runs the case in both programs and checks what each printed, and what
// each exported: the export's pages hold the print's records.
inline void runCase(const BandCase& c) {
  const Truth truth = truthOf(dataSet(c.layout), c.layout.levels, c.layout.where);
  if (c.postgres) {
    if (pgDataSet(dataSet(c.layout))) {
      SCOPED_TRACE("ksq over PostgreSQL, " + c.name);
      const Outputs out = printCase(c, Edition::Sql, pgSandbox().dsn);
      if (!out.print.pages.empty()) c.check(c, out.print, truth);
    } else {
      std::printf("PostgreSQL part skipped: %s\n", pgSandbox().why.c_str());
    }
  }
  // Both programs print the same records on the same pages.
  std::vector<std::vector<std::string>> pagesOf[2];
  for (Edition e : {Edition::Xbase, Edition::Sql}) {
    SCOPED_TRACE(std::string(e == Edition::Sql ? "ksq, " : "kxb, ") + c.name);
    const Outputs out = printCase(c, e);
    pagesOf[e == Edition::Sql ? 1 : 0] = recordsByPage(out.print);
    if (e == Edition::Sql && !pagesOf[0].empty() && !pagesOf[1].empty() && pagesOf[0] != pagesOf[1]) {
      size_t p = 0;
      while (p < pagesOf[0].size() && p < pagesOf[1].size() && pagesOf[0][p] == pagesOf[1][p]) ++p;
      ADD_FAILURE() << "page " << p + 1 << ": kxb and ksq print other records ("
                    << (p < pagesOf[0].size() ? pagesOf[0][p].size() : 0) << " and "
                    << (p < pagesOf[1].size() ? pagesOf[1][p].size() : 0) << ")";
    }
    if (!out.print.pages.empty()) c.check(c, out.print, truth);
    checkPageExports(c, out, truth);
    if (!c.exported || out.exported.pages.empty()) continue;
    SCOPED_TRACE("the viewer file exported");
    c.check(c, out.exported, truth);
    expectThePrintsPages(out.print, out.exported);
  }
}

// ---- Reading a segment ----

inline bool allDigits(const std::string& w, size_t from = 0) {
  return w.size() > from &&
         std::all_of(w.begin() + long(from), w.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// A segment's values by their shapes: the order number (O0001), the
// status (a word of kStatuses), the customer (c01), whole numbers in
// order (page numbers, counts) and amounts (two decimals, no thousands
// separators) in order.
struct Values {
  std::string ordno, status, cust;
  std::vector<int> numbers;
  std::vector<std::string> amounts;
};

inline Values valuesOf(const Segment& s) {
  Values v;
  for (std::string w : s.words) {
    w.erase(std::remove(w.begin(), w.end(), ','), w.end());
    if (w.size() == 5 && w[0] == 'O' && allDigits(w, 1)) v.ordno = w;
    else if (std::find(std::begin(kStatuses), std::end(kStatuses), w) != std::end(kStatuses)) v.status = w;
    else if (w.size() == 3 && w[0] == 'c' && allDigits(w, 1)) v.cust = w;
    else if (allDigits(w)) v.numbers.push_back(std::atoi(w.c_str()));
    else if (w.size() > 3 && w[w.size() - 3] == '.' && allDigits(w.substr(0, w.size() - 3) + w.substr(w.size() - 2)))
      v.amounts.push_back(w);
  }
  return v;
}

// ---- The standard check ----

// The population standard deviation and variance of the amounts of each
// group of levels 1 to levels ("level|key") and of all the rows ("G"),
// "deviation variance" with two decimals, as python's statistics gives
// them over the rows sqlite3 reads (rows without an amount left out; a
// group without one shows 0.00, as the totals start).
inline std::map<std::string, std::string> deviationsOf(const Truth& t, int levels) {
  const std::string all = t.allWhere ? *t.allWhere : t.where;
  std::string selects = "select 'G', amount from " + t.table + (all.empty() ? "" : " where " + all);
  for (int g = 1; g <= levels; ++g)
    selects += "\nselect '" + std::to_string(g) + "|' || " + groupKeySql(g) + ", amount from " + t.table +
               (t.where.empty() ? "" : " where " + t.where);
  const std::string dir = scratchDir("band_deviations");
  Command python;
  python.program = "/usr/bin/python3";
  python.args = {"-c",
                 "import sqlite3, statistics, sys\n"
                 "db = sqlite3.connect(sys.argv[1])\n"
                 "groups = {}\n"
                 "for q in sys.argv[2].split('\\n'):\n"
                 "    for key, amount in db.execute(q):\n"
                 "        v = groups.setdefault(key, [])\n"
                 "        if amount is not None: v.append(amount)\n"
                 "for key, v in groups.items():\n"
                 "    if not v: print('%s\\t0.00 0.00' % key)\n"
                 "    else: print('%s\\t%.2f %.2f' % (key, statistics.pstdev(v), statistics.pvariance(v)))\n",
                 odbcSandbox().testDb, selects};
  python.out = dir + "/python.out";
  std::map<std::string, std::string> out;
  EXPECT_EQ(run(python), 0) << readFile(python.err);
  const std::string text = readFile(python.out);
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = text.substr(at, end - at);
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) out[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return out;
}

// Whether two amounts of two decimals differ by a cent at most (a half
// cent rounded either way).
inline bool withinACent(const std::string& a, const std::string& b) {
  return std::fabs(std::atof(a.c_str()) - std::atof(b.c_str())) < 0.0101;
}

// The printed segments in order, each with its values and band kind, and
// the places of the records among them.
struct Sequence {
  std::vector<const Segment*> segments;
  std::vector<Values> values;
  std::vector<int> kinds;
  std::vector<int> record;     // per segment: the record of an R segment, else -1
  std::vector<size_t> pageStart;  // per page: its first segment
};

inline int kindOfTag(const std::string& tag, const Layout& l) {
  if (tag == "T") return kBandTitle;
  if (tag == "PH") return kBandPageHeader;
  if (tag == "R") return kBandRecord;
  if (tag == "S") return kBandSummary;
  if (tag == "PF") return kBandPageFooter;
  if (tag.size() == 2 && tag[0] == 'H' && tag[1] >= '1' && tag[1] <= '8') return kBandGroupHeader1 + tag[1] - '1';
  if (tag.size() == 2 && tag[0] == 'F' && tag[1] >= '1' && tag[1] <= '8') return kBandGroupFooter1 + tag[1] - '1';
  for (const ExtraLine& x : l.lines)
    if (x.tag == tag) return x.kind;
  if (l.footerStats && tag.size() == 3 && tag[0] == 'F' && tag[1] >= '1' && tag[1] <= '8' && tag[2] == 'V')
    return kBandGroupFooter1 + tag[1] - '1';
  if (l.deviations && tag.size() == 3 && tag[0] == 'F' && tag[1] >= '1' && tag[1] <= '8' && tag[2] == 'W')
    return kBandGroupFooter1 + tag[1] - '1';
  if (l.deviations && tag == "SW") return kBandSummary;
  const auto own = l.tags.find(tag);
  return own == l.tags.end() ? -1 : own->second;
}

// A record's group key at a level (1 STATUS, 2 STATUS and CUST, then D3
// to D7 and ORDNO), as groupKeySql writes it.
inline std::string groupKey(const Record& r, int level) {
  std::string key = r.status;
  if (level >= 2) key += "/" + r.cust;
  if (level >= 3) key += "/" + r.deep.substr(0, size_t(std::min(level, 7) - 2));
  if (level == 8) key += "/" + r.ordno;
  return key;
}

// Whether the record begins a group of the level.
inline bool startsGroup(const Truth& t, int record, int level) {
  return record == 0 || groupKey(t.records[size_t(record)], level) != groupKey(t.records[size_t(record - 1)], level);
}

inline std::string where(const Segment& s) { return "page " + std::to_string(s.page + 1) + ", " + s.tag; }

inline std::vector<std::vector<std::string>> recordsByPage(const Printed& p) {
  std::vector<std::vector<std::string>> pages;
  for (const auto& page : p.pages) {
    pages.emplace_back();
    for (const Segment& s : page)
      if (s.tag == "R") pages.back().push_back(valuesOf(s).ordno);
  }
  return pages;
}

// Down order: whether each line of a page (its band kind and top) stands
// at the page's bottom below the first column, closing the page's last
// column: a swapped footer, and the footers of outer levels printed after
// it, below every line but footers.
inline std::vector<bool> downPageBottom(const Layout& l, const std::vector<std::pair<int, double>>& lines) {
  int swappedDeepest = 0;
  for (int g = 0; g < l.levels; ++g)
    if (l.options[g] & kGroupSwapFooter) swappedDeepest = g + 1;
  auto footer = [](int kind) {
    return kind == kBandPageFooter || (kind >= kBandGroupFooter1 && kind < kBandGroupFooter1 + 8);
  };
  double lowestOther = 0;
  for (const auto& [kind, top] : lines)
    if (!footer(kind)) lowestOther = std::max(lowestOther, top);
  std::vector<bool> out;
  for (const auto& [kind, top] : lines)
    out.push_back(kind >= kBandGroupFooter1 && kind < kBandGroupFooter1 + swappedDeepest && top > lowestOther);
  return out;
}

// Every band of the standard layout against the rows:
// - the records print once each, in order, with their values;
// - every header shows the group of the record it comes with (the next
//   record, or the last one when footers follow it), every footer the
//   group of the last record and that group's count and sum; each group
//   has one footer, and one header where it begins;
// - the page header and a page's top show the record at hand there (the
//   page's first record, or its last one before when the page goes on
//   with footers or the summary); the page footer the last record printed
//   by then, and the count and sum of the amounts on its page;
// - a record without an amount shows none and counts in no total: not
//   in a count, a sum, a running sum, an average, a least or greatest;
// - PAGENO() the page's number (1 again where a group of a Reset Page
//   level begins), LASTPAGE() the PDF's page count;
// - Reset Page, Swap Header and Swap Footer start a page for each group
//   of their level; Swap Header prints the group's headers in place of
//   the page header, Swap Footer the group's footer at the page's bottom
//   in place of the page footer; Repeat Header prints the header once at
//   the top of each page the group goes on to; Print Once shows the
//   group's field on a band's first line of the group and of each page;
// - an extra line prints under its band where its condition holds for
//   the band's record at hand, and shows that record.
inline void checkBands(const BandCase& c, const Printed& printed, const Truth& t) {
  const Layout& l = c.layout;
  // In Down order, the column a line stands in: the page header before
  // the first, footers at the page's bottom and the page footer after the
  // last.
  std::vector<bool> atBottom;  // per segment of the page at hand
  auto columnOf = [&l, &atBottom](const Segment& s, size_t at) {
    const int kind = kindOfTag(s.tag, l);
    if (kind == kBandPageHeader) return -1.0;
    if (kind == kBandPageFooter) return 1e9;
    if (atBottom[at]) return 1e9 - 1;
    return double(std::lround((s.left - 36.0) / (l.downWidth * 72.0)));
  };
  Sequence q;
  std::vector<double> columns;  // per segment, in Down order
  for (const auto& page : printed.pages) {
    q.pageStart.push_back(q.segments.size());
    std::vector<const Segment*> order;
    std::vector<std::pair<int, double>> lines;
    for (const Segment& s : page) order.push_back(&s), lines.push_back({kindOfTag(s.tag, l), s.top});
    atBottom = downPageBottom(l, lines);
    std::map<const Segment*, size_t> index;
    for (size_t i = 0; i < page.size(); ++i) index[&page[i]] = i;
    if (l.downWidth > 0) {
      // Down order: the page header, each column top to bottom, the page
      // footer.
      std::stable_sort(order.begin(), order.end(), [&](const Segment* a, const Segment* b) {
        const double ca = columnOf(*a, index[a]), cb = columnOf(*b, index[b]);
        return ca != cb ? ca < cb : a->top < b->top;
      });
    }
    for (const Segment* sp : order) {
      const Segment& s = *sp;
      columns.push_back(l.downWidth > 0 ? columnOf(s, index[sp]) : 0.0);
      q.segments.push_back(&s);
      q.values.push_back(valuesOf(s));
      q.kinds.push_back(kindOfTag(s.tag, l));
      q.record.push_back(-1);
    }
  }
  q.pageStart.push_back(q.segments.size());
  const size_t n = q.segments.size();
  const int pages = int(printed.pages.size());
  for (size_t i = 0; i < n; ++i)
    if (q.kinds[i] < 0) {
      std::string words;
      for (const std::string& w : q.segments[i]->words) words += " " + w;
      ADD_FAILURE() << where(*q.segments[i]) << ": a line of no band:" << words;
    }

  // The records, once each and in order (each as many times as it has
  // copies, one after the other); a record's first copy is the one its
  // page counts.
  std::vector<std::string> printedOrder, expectedOrder;
  std::vector<bool> firstCopy(n, false);
  for (size_t i = 0; i < n; ++i)
    if (q.segments[i]->tag == "R") {
      const auto at = t.index.find(q.values[i].ordno);
      if (at == t.index.end()) {
        ADD_FAILURE() << where(*q.segments[i]) << ": no record " << q.values[i].ordno;
        continue;
      }
      q.record[i] = at->second;
      firstCopy[i] = printedOrder.empty() || printedOrder.back() != q.values[i].ordno;
      printedOrder.push_back(q.values[i].ordno);
    }
  for (const Record& r : t.records)
    for (int k = 0; k < std::max(l.copies, 1); ++k) expectedOrder.push_back(r.ordno);
  if (printedOrder != expectedOrder) {
    size_t k = 0;
    while (k < printedOrder.size() && k < expectedOrder.size() && printedOrder[k] == expectedOrder[k]) ++k;
    ADD_FAILURE() << "record " << k + 1 << " printed " << (k < printedOrder.size() ? printedOrder[k] : "nothing")
                  << ", expected " << (k < expectedOrder.size() ? expectedOrder[k] : "nothing") << " ("
                  << printedOrder.size() << " of " << expectedOrder.size() << " records printed)";
    return;
  }
  // A record's copies stand on one page where the next page holds more
  // than that many record lines (a New Page Line of the record band sends
  // each copy on). Records across fill a row's cells in turn: the copies
  // past the row's last cell start the next row, which goes on the next
  // page when it does not fit; the row, not the record, is kept whole.
  if (l.copies > 1 && !recordsLaidAcross(l) && l.recordExtra.find("NewPage=T") == std::string::npos && !l.recordNewPageFirst)
    for (int p = 0; p + 1 < pages; ++p) {
      std::string last, first;
      int next = 0;
      for (size_t i = q.pageStart[size_t(p)]; i < q.pageStart[size_t(p) + 1]; ++i)
        if (q.record[i] >= 0) last = q.values[i].ordno;
      for (size_t i = q.pageStart[size_t(p) + 1]; i < q.pageStart[size_t(p) + 2]; ++i)
        if (q.record[i] >= 0 && (++next, first.empty())) first = q.values[i].ordno;
      if (!last.empty() && last == first && next > l.copies)
        ADD_FAILURE() << "pages " << p + 1 << " and " << p + 2 << ": the copies of " << last
                      << " split where the next page holds " << next << " record lines";
    }
  auto lastBefore = [&](size_t i) {
    int r = -1;
    for (size_t j = 0; j < i; ++j)
      if (q.record[j] >= 0) r = q.record[j];
    return r;
  };
  // The bands around a page's and a group's content.
  auto isFrame = [&](size_t i) {
    const int k = q.kinds[i];
    return k == kBandTitle || k == kBandPageHeader || k == kBandPageFooter || isGroupHeaderKind(k);
  };
  // The record a header comes with: the next one, or the last one when
  // footers or the summary come first.
  auto headerRecord = [&](size_t i) {
    for (size_t j = i + 1; j < n; ++j) {
      if (isFrame(j)) continue;
      if (q.record[j] >= 0) return q.record[j];
      // Footers, the summary, or the rest of a record that broke across
      // pages: the header stands above the record before.
      break;
    }
    return lastBefore(i);
  };
  // A page's first band that is not a page header or group header.
  auto topContent = [&](int page) {
    for (size_t j = q.pageStart[size_t(page)]; j < q.pageStart[size_t(page) + 1]; ++j)
      if (!isFrame(j)) return int(j);
    return -1;
  };
  auto topRecord = [&](int page) {
    const int j = topContent(page);
    return j >= 0 && q.record[size_t(j)] >= 0 ? q.record[size_t(j)] : lastBefore(q.pageStart[size_t(page)]);
  };
  auto bottomRecord = [&](int page) { return lastBefore(q.pageStart[size_t(page) + 1]); };
  auto recordAtHand = [&](size_t i) {
    const int k = q.kinds[i];
    const int page = q.segments[i]->page;
    if (k == kBandRecord) {
      // Records laid across: the record of the line's own column (in Down
      // order the last before it: a record's lines go on at the next
      // column's top).
      const bool across = recordsLaidAcross(l);
      for (size_t j = i + 1; j-- > 0;)
        if (q.record[j] >= 0 && (!across || std::fabs(q.segments[j]->left - q.segments[i]->left) < 1.0))
          return q.record[j];
      return -1;
    }
    if (k == kBandTitle) return 0;
    if (k == kBandPageHeader) return topRecord(page);
    if (k == kBandPageFooter) return bottomRecord(page);
    if (isGroupHeaderKind(k)) return headerRecord(i);
    return lastBefore(i);
  };

  // Where each group of a level begins and the pages that start one.
  auto level = [](int kind) {
    return isGroupHeaderKind(kind) ? kind - kBandGroupHeader1 + 1
           : isGroupFooterKind(kind) ? kind - kBandGroupFooter1 + 1 : 0;
  };
  std::vector<int> pageNo(size_t(pages), 1);
  std::vector<bool> pageBegins(size_t(pages) * 9, false);  // page x level: a group begins at its top
  for (int p = 0; p < pages; ++p) {
    const int j = topContent(p);
    const int r = j >= 0 ? q.record[size_t(j)] : -1;
    bool reset = false;
    for (int g = 1; g <= l.levels; ++g) {
      pageBegins[size_t(p) * 9 + size_t(g)] = r >= 0 && firstCopy[size_t(j)] && startsGroup(t, r, g);
      if (pageBegins[size_t(p) * 9 + size_t(g)] && (l.options[g - 1] & kGroupResetPage)) reset = true;
    }
    if (p > 0) pageNo[size_t(p)] = reset ? 1 : pageNo[size_t(p) - 1] + 1;
  }

  std::map<std::string, int> footers[9], headersBeginning[9];
  std::map<std::string, std::string> deviations;
  if (l.deviations) deviations = deviationsOf(t, l.levels);
  for (size_t i = 0; i < n; ++i) {
    const Segment& s = *q.segments[i];
    const Values& v = q.values[i];
    const int k = q.kinds[i];
    const int atHand = recordAtHand(i);
    const int page = s.page;
    const Record* r = atHand >= 0 ? &t.records[size_t(atHand)] : nullptr;
    // Print Once: a group field shows on the first line of its tag since
    // its group's footer or the page's top (in Down order, its column's
    // top: each column starts as a page does).
    auto shows = [&](int g) {
      if (!(l.options[g - 1] & kGroupPrintOnce)) return true;
      for (size_t j = i; j-- > q.pageStart[size_t(page)];) {
        if (q.kinds[j] == kBandGroupFooter1 + g - 1 && j != i) return true;
        if (l.downWidth > 0 && columns[j] != columns[i]) return true;
        if (q.segments[j]->tag == s.tag) return false;
      }
      return true;
    };
    auto expectField = [&](const char* what, const std::string& printedValue, const std::string& expected, int g) {
      const bool shown = g == 0 || g > l.levels || shows(g);
      if (printedValue != (shown ? expected : std::string()))
        ADD_FAILURE() << where(s) << ": " << what << " \"" << printedValue << "\", expected \""
                      << (shown ? expected : std::string()) << "\"";
    };
    auto expectNumber = [&](const char* what, size_t at, int expected) {
      if (at >= v.numbers.size() || v.numbers[at] != expected)
        ADD_FAILURE() << where(s) << ": " << what << " "
                      << (at < v.numbers.size() ? std::to_string(v.numbers[at]) : "missing") << ", expected "
                      << expected;
    };
    // (An amount expected empty is none: nothing printed there.)
    auto expectAmount = [&](const char* what, size_t at, const std::string& expected) {
      if (expected.empty() ? at < v.amounts.size() : at >= v.amounts.size() || v.amounts[at] != expected)
        ADD_FAILURE() << where(s) << ": " << what << " " << (at < v.amounts.size() ? v.amounts[at] : "missing")
                      << ", expected " << expected;
    };
    if (!r && k != kBandSummary) {
      ADD_FAILURE() << where(s) << ": no record at hand";
      continue;
    }
    // A footer's line of its group's average, least and greatest amount.
    if (l.footerStats && k == kindOfTag(s.tag, l) && s.tag.size() == 3 && s.tag[2] == 'V' && isGroupFooterKind(k)) {
      const int g = level(k);
      int count = 0, least = 0, most = 0;
      int64_t cents = 0;
      // Of the amounts there are: a group without one shows the average
      // 0.00 and no least or greatest.
      for (const Record& o : t.records)
        if (o.hasAmount && groupKey(o, g) == groupKey(*r, g)) {
          least = count ? std::min(least, o.cents) : o.cents;
          most = count ? std::max(most, o.cents) : o.cents;
          cents += o.cents, ++count;
        }
      auto text = [](int c) {
        char b[32];
        std::snprintf(b, sizeof b, "%d.%02d", c / 100, c % 100);
        return std::string(b);
      };
      // The average to the cent, either way of a half cent.
      const double average = count ? double(cents) / count : 0;
      const bool near = !v.amounts.empty() && std::fabs(std::atof(v.amounts[0].c_str()) * 100 - average) <= 0.51;
      if (!near)
        ADD_FAILURE() << where(s) << ": average " << (v.amounts.empty() ? "missing" : v.amounts[0]) << ", expected "
                      << average / 100;
      expectAmount("least amount", 1, count ? text(least) : "");
      expectAmount("greatest amount", 2, count ? text(most) : "");
      continue;
    }
    // A line of the deviation and the variance of a footer's group or of
    // all the rows.
    if (l.deviations && k == kindOfTag(s.tag, l) && s.tag.size() >= 2 && s.tag.back() == 'W' &&
        (isGroupFooterKind(k) || k == kBandSummary)) {
      const std::string key = k == kBandSummary ? "G" : std::to_string(level(k)) + "|" + groupKey(*r, level(k));
      const std::string want = deviations[key];
      std::string got;
      for (const std::string& w : s.words) got += " " + w;
      const size_t space = want.find(' ');
      if (v.amounts.size() != 2 || space == std::string::npos || !withinACent(v.amounts[0], want.substr(0, space)) ||
          !withinACent(v.amounts[1], want.substr(space + 1)))
        ADD_FAILURE() << where(s) << ": deviation and variance" << got << ", python's statistics give " << want;
      continue;
    }
    // A numbered summary line (SN): its page's number, as the model
    // numbers pages.
    if (s.tag == "SN") expectNumber("page number", 0, pageNo[size_t(page)]);
    // A line of a case of another kind: its own check reads it.
    if (l.tags.count(s.tag)) continue;
    const auto extra = std::find_if(l.lines.begin(), l.lines.end(), [&](const ExtraLine& x) { return x.tag == s.tag; });
    if (extra != l.lines.end()) {
      // An extra line shows its band's record at hand, and with its note
      // that record's note (the words from the note's column on).
      if (extra->note) {
        // (A page export's words stand where its own grid or styles put
        // them: the text and HTML exports place items at five sixths of
        // their distance from the margin. Its note is told from the
        // customer by the gap between them either way.)
        const double column = printed.boxes ? 72.0 * (0.5 + 2.6) - 1.0 : 185.0;
        Segment fields = s;
        std::string note;
        fields.words.clear();
        for (size_t w = 0; w < s.words.size(); ++w)
          if (s.lefts[w] < column) fields.words.push_back(s.words[w]);
          else note += (note.empty() ? "" : " ") + s.words[w];
        const Values own = valuesOf(fields);
        expectField("record", own.ordno, r->ordno, 0);
        expectField("status", own.status, r->status, 1);
        expectField("customer", own.cust, r->cust, 2);
        expectField("note", note, r->note, 0);
        continue;
      }
      expectField("record", v.ordno, r->ordno, 0);
      expectField("status", v.status, r->status, 1);
      expectField("customer", v.cust, r->cust, 2);
      continue;
    }
    if (k == kBandRecord) {
      expectField("status", v.status, r->status, 1);
      expectField("customer", v.cust, r->cust, 2);
      expectAmount("amount", 0, r->amount);
    } else if (k == kBandTitle) {
      expectField("record", v.ordno, r->ordno, 0);
      expectNumber("page number", 0, pageNo[size_t(page)]);
    } else if (k == kBandPageHeader || k == kBandPageFooter) {
      expectNumber("page number", 0, pageNo[size_t(page)]);
      expectNumber("page count", 1, pages);
      expectField("record", v.ordno, r->ordno, 0);
      expectField("status", v.status, r->status, 1);
      if (k == kBandPageFooter) {
        int count = 0, cents = 0;
        for (size_t j = q.pageStart[size_t(page)]; j < q.pageStart[size_t(page) + 1]; ++j)
          if (q.record[j] >= 0 && firstCopy[j] && t.records[size_t(q.record[j])].hasAmount)
            ++count, cents += t.records[size_t(q.record[j])].cents;
        char sum[32];
        std::snprintf(sum, sizeof sum, "%d.%02d", cents / 100, cents % 100);
        expectNumber("page's count of amounts", 2, count);
        expectAmount("page's sum", 0, sum);
      }
    } else if (isGroupHeaderKind(k)) {
      const int g = level(k);
      expectField("status", v.status, r->status, 1);
      if (g >= 2) expectField("customer", v.cust, r->cust, 2);
      expectNumber("page number", 0, pageNo[size_t(page)]);
      // (A header above a later copy of its group's first record is a
      // repeat, not where the group begins.)
      if (startsGroup(t, atHand, g) && headerRecord(i) == atHand && atHand == [&] {
            for (size_t j = i + 1; j < n; ++j)
              if (q.record[j] >= 0) return firstCopy[j] ? q.record[j] : -1;
            return -1;
          }())
        ++headersBeginning[g][groupKey(*r, g)];
    } else if (isGroupFooterKind(k)) {
      const int g = level(k);
      expectField("status", v.status, r->status, 1);
      if (g >= 2) expectField("customer", v.cust, r->cust, 2);
      const auto& sums = t.byLevel[g];
      const auto sum = sums.find(groupKey(*r, g));
      if (sum == sums.end()) ADD_FAILURE() << "sqlite3 gave no group " << groupKey(*r, g);
      else expectNumber("count", 0, sum->second.count), expectAmount("sum", 0, sum->second.sum);
      expectNumber("page number", 1, pageNo[size_t(page)]);
      if (l.runningSums && l.downWidth == 0) {
        // The running sum: every amount up to the group's last record, once.
        int cents = 0;
        for (int j = 0; j <= atHand; ++j) cents += t.records[size_t(j)].cents;
        char running[32];
        std::snprintf(running, sizeof running, "%d.%02d", cents / 100, cents % 100);
        expectAmount("running sum", 1, running);
      }
      ++footers[g][groupKey(*r, g)];
    } else if (k == kBandSummary) {
      expectNumber("count", 0, t.all.count);
      expectAmount("sum", 0, t.all.sum);
      expectNumber("page number", 1, pageNo[size_t(page)]);
      expectNumber("page count", 2, pages);
    }
  }
  // Each group: one footer, one header where it begins.
  for (int g = 1; g <= l.levels; ++g) {
    std::set<std::string> keys;
    for (const Record& r : t.records) keys.insert(groupKey(r, g));
    for (const std::string& key : keys) {
      if (footers[g][key] != 1) ADD_FAILURE() << "group " << key << ": " << footers[g][key] << " F" << g << " lines";
      if (headersBeginning[g][key] != 1)
        ADD_FAILURE() << "group " << key << ": " << headersBeginning[g][key] << " H" << g << " lines where it begins";
    }
  }

  // Nothing stands in a margin: every line lies between the top margin
  // and the bottom margin of its Letter page (within a point).
  for (size_t i = 0; i < n && printed.boxes; ++i) {
    const Segment& s = *q.segments[i];
    if (s.top < 72.0 * l.top - 1.0 || s.bottom > 72.0 * (11.0 - l.bottom) + 1.0)
      ADD_FAILURE() << where(s) << ": stands in a margin (" << s.top << " to " << s.bottom << " pt, the margins at "
                    << 72.0 * l.top << " and " << 72.0 * (11.0 - l.bottom) << " pt)";
  }

  // Each page's top, and its bottom.
  for (int p = 0; p < pages; ++p) {
    const size_t from = q.pageStart[size_t(p)], to = q.pageStart[size_t(p) + 1];
    const std::string page = "page " + std::to_string(p + 1);
    const int j = topContent(p);
    const int r = j >= 0 ? q.record[size_t(j)] : -1;
    bool swapped = false;
    for (int g = 1; g <= l.levels; ++g) {
      const uint8_t o = l.options[g - 1];
      const bool begins = pageBegins[size_t(p) * 9 + size_t(g)];
      if ((o & kGroupSwapHeader) && begins) swapped = true;
      // The group headers at the page's top: one where the group begins,
      // one repeated where it goes on (from the second page on).
      int top = 0;
      for (size_t i = from; i < to && isFrame(i); ++i) top += q.segments[i]->tag == "H" + std::to_string(g);
      const bool goesOn = p > 0 && (j < 0 ? false : r >= 0 ? !begins : q.kinds[size_t(j)] != kBandSummary);
      const int expected = begins ? 1 : (goesOn && (o & kGroupRepeatHeader) && !(o & kGroupSwapHeader)) ? 1 : 0;
      if (top != expected)
        ADD_FAILURE() << page << ": " << top << " H" << g << " lines at its top, expected " << expected;
      // A group of a level that starts pages begins at a page's top.
      if (o & (kGroupResetPage | kGroupSwapHeader | kGroupSwapFooter))
        for (size_t i = from; i < to; ++i)
          if (q.record[i] >= 0 && firstCopy[i] && startsGroup(t, q.record[i], g) && int(i) != j)
            ADD_FAILURE() << page << ": group " << groupKey(t.records[size_t(q.record[i])], g)
                          << " begins below the page's top";
    }
    // The summary's own page has the page header and footer only with
    // Headers/Footers in Summary, and so has the summary's page footer.
    const bool summaryPage = j >= 0 && q.kinds[size_t(j)] == kBandSummary;
    const bool header = std::any_of(q.segments.begin() + long(from), q.segments.begin() + long(to),
                                    [](const Segment* s) { return s->tag == "PH"; });
    // The group headers at the top go from the outer level in.
    for (size_t i = from, last = 0; i < to && isFrame(i); ++i)
      if (q.segments[i]->tag.size() == 2 && q.segments[i]->tag[0] == 'H') {
        const size_t g = size_t(q.segments[i]->tag[1] - '0');
        if (g < last) ADD_FAILURE() << page << ": H" << g << " below H" << last << " at its top";
        last = g;
      }
    if (l.pageHeader && header != (!swapped && (!summaryPage || l.headFootSummary)))
      ADD_FAILURE() << page << (header ? ": a page header" : ": no page header");
    size_t first = from;
    while (first < to && q.kinds[first] == kBandTitle) ++first;
    if (swapped && first < to && !isGroupHeaderKind(q.kinds[first]))
      ADD_FAILURE() << page << ": begins with " << q.segments[first]->tag << ", not the swapped group header";
    // Swapped footers stand at the page's bottom in place of the page
    // footer: the last one ends there (within a line).
    const bool footer = std::any_of(q.segments.begin() + long(from), q.segments.begin() + long(to),
                                    [](const Segment* s) { return s->tag == "PF"; });
    const Segment* swappedFooter = nullptr;
    for (size_t i = from; i < to; ++i) {
      const int g = level(q.kinds[i]);
      if (isGroupFooterKind(q.kinds[i]) && (l.options[g - 1] & kGroupSwapFooter)) swappedFooter = q.segments[i];
    }
    const double bottom = 72.0 * (11.0 - l.bottom);
    // (Lines of the swapped footers taller than their text, and empty
    // lines after them, stand the text higher.)
    double slack = 16.0;
    for (const auto& [tag, points] : l.heights)
      if (isGroupFooterKind(kindOfTag(tag, l)) && (l.options[level(kindOfTag(tag, l)) - 1] & kGroupSwapFooter))
        slack += points;
    for (const auto& [tag, blanks] : l.blanksAfter)
      if (isGroupFooterKind(kindOfTag(tag, l)) && (l.options[level(kindOfTag(tag, l)) - 1] & kGroupSwapFooter))
        slack += 14.0 * blanks;
    if (swappedFooter && printed.boxes && (swappedFooter->bottom < bottom - slack || swappedFooter->bottom > bottom + 1.0))
      ADD_FAILURE() << page << ": the swapped footer " << swappedFooter->tag << " ends at " << swappedFooter->bottom
                    << " pt, the page's printable bottom is " << bottom << " pt";
    if (l.pageFooter && footer != (!swappedFooter && (!summaryPage || l.headFootSummary) &&
                                   (p + 1 < pages || !l.summary || l.headFootSummary)))
      ADD_FAILURE() << page << (footer ? ": a page footer" : ": no page footer");
  }

  // The title and the summary print once, each of their lines once for
  // each time it stands in the layout.
  std::map<std::string, int> printedLines;
  for (size_t i = 0; i < n; ++i) ++printedLines[q.segments[i]->tag];
  if (printedLines["T"] != (l.title ? 1 : 0)) ADD_FAILURE() << printedLines["T"] << " title lines (T)";
  if (printedLines["S"] != (l.summary ? 1 : 0)) ADD_FAILURE() << printedLines["S"] << " summary lines (S)";
  if (l.deviations && printedLines["SW"] != (l.summary ? 1 : 0))
    ADD_FAILURE() << printedLines["SW"] << " summary lines of the deviation (SW)";
  auto linesInLayout = [&l](const std::string& tag) {
    int count = 0;
    const std::string item = "TextField=\"" + tag + "\",";
    for (const std::string* text : {&l.extra, &l.recordExtra})
      for (size_t at = 0; (at = text->find(item, at)) != std::string::npos; at += item.size()) ++count;
    return count;
  };
  for (const auto& [tag, kind] : l.tags)
    if ((kind == kBandTitle && l.title) || (kind == kBandSummary && l.summary))
      if (printedLines[tag] != linesInLayout(tag))
        ADD_FAILURE() << printedLines[tag] << " " << tag << " lines, the layout has " << linesInLayout(tag);

  // Each extra line prints under its band where its condition holds (a
  // line without a condition, and a case's own line of a band, under each
  // time its band prints), and nowhere else.
  std::vector<ExtraLine> bandLines = l.lines;
  // (RWC: a word-wrapped field's later lines, as many as its text needs.)
  for (const auto& [tag, kind] : l.tags)
    if (kind != kBandTitle && kind != kBandSummary && tag != "RWC") bandLines.push_back({kind, tag, "", false});
  for (int g = 1; g <= l.levels && l.footerStats; ++g)
    bandLines.push_back({kBandGroupFooter1 + g - 1, "F" + std::to_string(g) + "V", "", false});
  for (int g = 1; g <= l.levels && l.deviations; ++g)
    bandLines.push_back({kBandGroupFooter1 + g - 1, "F" + std::to_string(g) + "W", "", false});
  if (l.summary && l.deviations) bandLines.push_back({kBandSummary, "SW", "", false});
  for (const ExtraLine& x : bandLines) {
    int expected = 0;
    for (size_t i = 0; i < n; ++i) {
      if (q.kinds[i] != x.kind || q.segments[i]->tag == x.tag || l.tags.count(q.segments[i]->tag) ||
          std::any_of(bandLines.begin(), bandLines.end(),
                      [&](const ExtraLine& o) { return o.tag == q.segments[i]->tag; }))
        continue;
      const int atHand = recordAtHand(i);
      if (atHand < 0) continue;
      const Record& r = t.records[size_t(atHand)];
      const bool holds = (x.field == "SHIPPED" ? r.shipped : x.field == "NOTES" ? r.noted : true) != x.whenFalse;
      expected += holds;
      // The band's lines follow its first one, across a page break too.
      // Records laid across: the lines of the record's own column.
      const bool across =
          x.kind == kBandRecord && recordsLaidAcross(l);
      auto column = [&](size_t j) {
        return !across || std::fabs(q.segments[j]->left - q.segments[i]->left) < 1.0;
      };
      bool present = false;
      for (size_t j = i + 1; j < n && !present; ++j) {
        if (!column(j)) continue;
        if (q.segments[j]->tag == q.segments[i]->tag) break;
        present = q.segments[j]->tag == x.tag;
        if (q.kinds[j] != x.kind && !isFrame(j)) break;
      }
      if (present != holds)
        ADD_FAILURE() << where(*q.segments[i]) << " of " << r.ordno << " (" << (x.field.empty() ? "always" : x.field)
                      << " " << (x.field == "NOTES" ? r.noted : r.shipped) << "): " << x.tag
                      << (present ? " printed" : " missing");
    }
    if (printedLines[x.tag] != expected)
      ADD_FAILURE() << printedLines[x.tag] << " " << x.tag << " lines, expected " << expected << " (under "
                    << sectionOf(x.kind) << ")";
  }
}

// No text over other text: no two words' boxes on a page overlap (by more
// than a point across, and down within the middle half of each box: a
// word's box, ascent to descent, reaches into the lines next to it).
inline void checkNoTextOverText(const Printed& printed) {
  // (A page export's words have no boxes of their own.)
  if (!printed.boxes) return;
  for (size_t p = 0; p < printed.words.size(); ++p) {
    const auto& words = printed.words[p];
    auto top = [](const PdfWord& w) { return w.yMin + (w.yMax - w.yMin) / 4; };
    auto bottom = [](const PdfWord& w) { return w.yMax - (w.yMax - w.yMin) / 4; };
    for (size_t a = 0; a < words.size(); ++a)
      for (size_t b = a + 1; b < words.size(); ++b) {
        const PdfWord &u = words[a], &v = words[b];
        const double across = std::min(u.xMax, v.xMax) - std::max(u.xMin, v.xMin);
        const double down = std::min(bottom(u), bottom(v)) - std::max(top(u), top(v));
        if (across > 1.0 && down > 1.0)
          ADD_FAILURE() << "page " << p + 1 << ": \"" << v.text << "\" (" << v.xMin << ", " << v.yMin
                        << " pt) printed over \"" << u.text << "\" (" << u.xMin << ", " << u.yMin << " pt)";
      }
  }
}

}  // namespace kes::test::bands
