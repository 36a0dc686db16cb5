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
#include <deque>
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
#include "dialogs/report/print_dialog.h"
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
  int day = 0;            // ODATE: the day of 2024 from 1 January (0)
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
    // A date within the first six weeks of 2024, by a draw of its own.
    r.day = int(rowDraw(k.seed, i, 0x64617465u) % 42);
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
                         {"D4", 'C', 1}, {"D5", 'C', 1}, {"D6", 'C', 1}, {"D7", 'C', 1}, {"ODATE", 'D', 8}}};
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
                ixw::charValue(r.deep.substr(3, 1), 1), ixw::charValue(r.deep.substr(4, 1), 1),
                ixw::dateValue(2024, r.day < 31 ? 1 : 2, r.day < 31 ? r.day + 1 : r.day - 30)}));
    char amount[32];
    std::snprintf(amount, sizeof amount, "%d.%02d", r.cents / 100, r.cents % 100);
    values += std::string(i ? "," : "") + "('" + r.ordno + "','" + r.status + "','" + r.cust + "'," +
              (r.hasAmount ? amount : "NULL") + "," + (r.shipped ? "true" : "false") + "," +
              (r.note.empty() ? std::string("NULL") : "'" + r.note + "'") + ",'" + kNames[r.name].utf8 + "'";
    for (char letter : r.deep) values += std::string(",'") + letter + "'";
    char date[16];
    std::snprintf(date, sizeof date, "2024-%02d-%02d", r.day < 31 ? 1 : 2, r.day < 31 ? r.day + 1 : r.day - 30);
    values += std::string(",'") + date + "')";
  }
  // The table's code page mark: Windows ANSI, as its names are written.
  std::string table = ixw::dbfFile(layout, records);
  table[29] = 0x03;
  writeFile(d.dir + "/BANDS.DBF", table);
  const std::string& statements = d.statements = "drop table if exists " + d.table + "; create table " + d.table +
                                 " (ordno varchar(5), status varchar(8), cust varchar(3), amount decimal(9,2),"
                                  " shipped boolean, notes text, name varchar(14), d3 varchar(1), d4 varchar(1),"
                                 " d5 varchar(1), d6 varchar(1), d7 varchar(1), odate date); insert into " + d.table +
                                 " values " + values + ";" +
                                 // The same rows with the notes declared VARCHAR(300).
                                 " drop table if exists " + d.table + "v; create table " + d.table +
                                 "v (ordno varchar(5), status varchar(8), cust varchar(3), amount decimal(9,2),"
                                 " shipped boolean, notes varchar(300), name varchar(14), d3 varchar(1),"
                                 " d4 varchar(1), d5 varchar(1), d6 varchar(1), d7 varchar(1), odate date); insert into " +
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
  std::string keys[9];    // its group key at each level (1 to 8), as groupKeySql gives it
};

// The group fields of levels 1 to 8 by default.
inline const char* const kGroupColumns[] = {"status", "cust", "d3", "d4", "d5", "d6", "d7", "ordno"};

// Each level's group field, a column of the rows (empty: the level's of
// kGroupColumns), and whether the level sorts down.
struct GroupOrder {
  std::string columns[8];
  bool descending[8] = {};
  std::string column(int level) const {
    return columns[level - 1].empty() ? kGroupColumns[level - 1] : columns[level - 1];
  }
};

// A group's key at a level as sqlite3 writes it: the values of the group
// fields of levels 1 to level, kept apart by '/' (sqlite3's columns are
// split at '|'); a number with two decimals, a logical 0 or 1.
inline std::string groupKeySql(const GroupOrder& o, int level) {
  std::string s;
  for (int g = 1; g <= level; ++g) {
    const std::string c = o.column(g);
    s += std::string(g > 1 ? " || '/' || " : "") +
         (c == "amount" ? "printf('%.2f', amount)" : c == "shipped" ? "cast(shipped as integer)" : c);
  }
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
  GroupOrder order;                               // the levels' group fields and sorts
  // The rows the summary's totals cover where they are not these (a
  // burst file's summary closes the whole report).
  std::optional<std::string> allWhere;
  std::vector<Record> records;                    // in the report's order
  std::map<std::string, int> index;               // ordno -> place in records
  // The program reads a table of dBASE's: a number left blank is its null
  // number, which reckons as 0 (a calculation over it shows 0, where SQL's
  // NULL leaves it empty).
  bool blankNumberIsZero = false;
  // A burst file's: the whole report's rows, which its summary closes.
  std::vector<Record> allRecords;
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
// them, or those the condition where (sqlite3's) selects; the groups by
// the group fields order names.
inline Truth truthOf(const DataSet& d, int levels, const std::string& where = "", const GroupOrder& groups = {}) {
  Truth t;
  t.table = d.table;
  t.where = where;
  t.order = groups;
  // Without groups the report reads the table in its own order.
  std::string order = levels == 0 ? "rowid" : "";
  for (int g = 1; g <= levels; ++g)
    order += std::string(g > 1 ? ", " : "") + groups.column(g) + (groups.descending[g - 1] ? " desc" : "");
  if (levels > 0 && levels < 8) order += ", ordno";
  std::string keys;
  for (int g = 1; g <= levels; ++g) keys += ", " + groupKeySql(groups, g);
  for (const auto& c : ask(t, "select ordno, status, cust, iif(amount is null, '', printf('%.2f', amount)), shipped,"
                              " coalesce(trim(notes), '') <> '', coalesce(cast(round(amount * 100) as integer), 0),"
                              " coalesce(trim(notes), ''), d3 || d4 || d5 || d6 || d7, amount is not null" + keys,
                           "order by " + order)) {
    Record r{c[0], c[1], c[2], c[3], c[4] == "1", c[5] == "1", std::atoi(c[6].c_str()), c[7], c[8], c[9] == "1", {}};
    for (int g = 1; g <= levels && size_t(9 + g) < c.size(); ++g) r.keys[g] = c[size_t(9 + g)];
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
    for (const auto& c : ask(t, "select " + groupKeySql(groups, g) + ", " + sums, "group by 1"))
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
  double left = 0.5, right = 0.5;
  // The paper (0 Letter, 1 Legal, 2 Executive, 3 A4) and whether it lies
  // in landscape.
  int paper = 0;
  bool landscape = false;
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
  // The word-wrapped field of the record line RW (where the layout has
  // one): its column, its width in characters and how its lines align
  // (3 left, 4 right, 5 justified).
  std::string wrapColumn = "NAME";
  int wrapWidth = 6, wrapAlign = 3;
  // The levels' group fields and sorts (by default kGroupColumns, each
  // sorting up).
  GroupOrder groups;
  // A New Page Line in the title after its first line, with a line (TN)
  // after it; one in the summary after its first lines (and the
  // deviation's), with a line (SX) after it.
  bool titleNewPage = false, summaryBreak = false;
  // Each group footer but the deepest's has a line (F1Q ...) of the count
  // and the sum of its group's amounts taken on the records where the
  // next level begins a group, and the summary one (SQ) taken where level
  // 1 begins one.
  bool evaluated = false;
  // Each record printed as many times as the calculation Copies (on a
  // record line RK of its own) gives: its amount's cents modulo 4 (below
  // 2, and no amount: once).
  bool copiesField = false;
  // The print dialog's copies of the whole report, and its page range
  // (fromPage 0: all pages): a report saved with the range prints beside
  // the whole one.
  int reportCopies = 1, fromPage = 0, toPage = 0;
  // A title line TE that prints only when no records are found; the
  // record selection ORDNO equal to "none", which finds none.
  bool titleWhenEmpty = false, noneFound = false;
  // Suppress Record Lines: the record band prints nothing.
  bool suppress = false;
  // A record line RT of items trimmed to the text before them: the
  // number, then the status and the customer, each a calculation that
  // begins with a blank (placed after the number, as the line's items
  // are read left to right).
  bool trimmed = false;
  // The label stock of keslabels.ini the records are laid out by (empty:
  // none): its columns across, its pitches and margins, Letter paper.
  std::string labelStock;
};

// A Letter label stock of keslabels.ini as the program keeps it
// (hundredths of an inch): labels across, the horizontal and vertical
// pitch, the top and bottom margin, the left and right margin.
struct LabelStock {
  const char* name;
  int across;
  double pitch, height, topBottom, leftRight;
};
inline constexpr LabelStock kLabelStocks[] = {{"Address 1x2-5/8", 3, 2.75, 1.0, 0.5, 0.19},
                                             {"Address 1x4", 2, 4.19, 1.0, 0.5, 0.16},
                                             {"Shipping 2x4", 2, 4.19, 2.0, 0.5, 0.16}};
inline const LabelStock* labelStockOf(const Layout& l) {
  for (const LabelStock& k : kLabelStocks)
    if (l.labelStock == k.name) return &k;
  return nullptr;
}

// The page's width and height, points.
inline std::pair<double, double> pageSize(const Layout& l) {
  static const double kSizes[][2] = {{8.5, 11.0}, {8.5, 14.0}, {7.25, 10.5}, {210.0 / 25.4, 297.0 / 25.4}};
  const double* size = kSizes[l.paper >= 0 && l.paper < 4 ? l.paper : 0];
  const double w = 72.0 * size[0], h = 72.0 * size[1];
  return l.landscape ? std::pair{h, w} : std::pair{w, h};
}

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
  return "[" + section + "]\nTextField=\"" + tag + "\",F,0\nCalcNum=" + tag + "Dev,F,1.2,2,,9,2,0,5,AMOUNT," + level +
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

// Three Down-order columns of 2.5 inches: the group bands' lines hold
// fewer items (a footer no customer and no page number).
inline bool thinColumns(const Layout& l) { return l.downWidth > 0 && l.downWidth < 3.0; }

inline std::string scriptOf(const Layout& l, const DataSet& d, Edition e, const std::string& source = "KesTest") {
  std::string s = "[Report]\n";
  s += e == Edition::Sql ? "DataSource=" + source + "\nMasterTable=" + d.table + (l.varcharNotes ? "v" : "") + "\n"
                         : "MasterTable=" + d.dir + "/BANDS.DBF\n";
  char margins[160];
  std::snprintf(margins, sizeof margins, "[PageFormat]\nTopMargin=%.2f\nBottomMargin=%.2f\nLeftMargin=%.2f\n"
                "RightMargin=%.2f\n", l.top, l.bottom, l.left, l.right);
  s += margins;
  if (l.paper) s += "PageSize=" + std::to_string(l.paper) + "\n";
  if (l.landscape) s += "Landscape=T\n";
  s += std::string("[RecordFormat]\nHeadFootSummary=") + (l.headFootSummary ? "T" : "F") + "\n" + l.recordFormat +
       (l.suppress ? "SuppressRecordLines=T\n" : "");
  if (l.title && l.titleWhenEmpty) s += "[Title]\nTextField=\"TE\",F,0\n" + pageNoField("TENo", 0.5);
  if (l.title)
    s += "[Title]\nTextField=\"T\",F,0\nCharField=ORDNO,F,0.5\nCharField=STATUS,F,1.2\n" + pageNoField("TNo", 3.0) +
         (l.titleNewPage ? "[Title]\nNewPage=T\n[Title]\nTextField=\"TN\",F,0\n" + pageNoField("TNNo", 3.0) : "");
  if (l.pageHeader)
    s += "[PageHeader]\nTextField=\"PH\",F,0\n" + pageNoField("PHNo", 0.5) +
         "TextField=\"of\",F,1.0\nCalcNum=PHOf,F,1.3,0,,4,0,0,\"LASTPAGE()\"\n"
         "CharField=ORDNO,F,2.0\nCharField=STATUS,F,2.7\n";
  // In Down order the group bands and the summary print in the records'
  // columns: their items stand within a column's 3 inches (thin: within
  // 2.5 inches, three columns to a Letter page).
  const bool narrow = l.downWidth > 0, thin = thinColumns(l);
  const std::string status = narrow ? "0.35" : "0.8", cust = thin ? "1.0" : narrow ? "1.0" : "1.5";
  const double pageNoAt = thin ? 1.9 : narrow ? 2.6 : 3.0;
  for (int g = 0; g < l.levels; ++g) {
    const std::string n = std::to_string(g + 1);
    s += "[GroupHeader" + n + "]\nTextField=\"H" + n + "\",F,0\nCharField=STATUS,F," + status + "\n" +
         (g ? "CharField=CUST,F," + cust + "\n" : "") + pageNoField("H" + n + "No", pageNoAt);
  }
  if (l.recordNewPageFirst) s += "[Record]\nNewPage=T\n";
  s += "[Record]\nTextField=\"R\",F,0\nCharField=ORDNO,F,0.2\nCharField=STATUS,F,0.8\nCharField=CUST,F,1.5\n"
       "NumField=AMOUNT,F,2.4,2,,6,2,0\n";
  s += l.recordExtra;
  if (l.copiesField) s += "[Record]\nTextField=\"RK\",F,0\nCalcNum=Copies,F,0.6,0,,2,0,0,\"MOD(ROUND(AMOUNT*100,0),4)\"\n";
  if (l.trimmed)
    s += "[Record]\nTextField=\"RT\",F,0\nCharField=ORDNO,F,0.6\nCalcChar=TStatus,T,1.2,0,,9,\"' '+STATUS\"\n"
         "CalcChar=TCust,T,1.8,0,,4,\"' '+CUST\"\n";
  for (int g = l.levels - 1; g >= 0; --g) {
    const std::string n = std::to_string(g + 1);
    // (Thin: a footer's status, count and sum fill the 2.5 inches; no
    // customer and no page number.)
    const std::string countAt = thin ? "1.25" : narrow ? "1.6" : "2.2", sumAt = thin ? "2.35" : narrow ? "2.45" : "3.3";
    s += "[GroupFooter" + n + "]\nTextField=\"F" + n + "\",F,0\nCharField=STATUS,F," + status + "\n" +
         (g && !thin ? "CharField=CUST,F," + cust + "\n" : "") + "CalcNum=F" + n + "Count,F," + countAt +
         ",2,,4,0,0,0,AMOUNT," + n + ",E,T\nCalcNum=F" + n + "Sum,F," + sumAt + ",2,,8,2,0,1,AMOUNT," + n +
         ",E,T\n" + (thin ? std::string() : pageNoField("F" + n + "No", narrow ? 2.6 : 4.0)) +
         (l.runningSums && !narrow ? "CalcNum=F" + n + "Run,F,5.0,2,,9,2,0,1,AMOUNT,G,E,T\n" : "");
    if (l.footerStats)
      s += "[GroupFooter" + n + "]\nTextField=\"F" + n + "V\",F,0\nCalcNum=F" + n + "Avg,F,1.4,2,,9,2,0,2,AMOUNT," + n +
           ",E,T\nCalcNum=F" + n + "Min,F,2.3,2,,9,2,0,3,AMOUNT," + n + ",E,T\nCalcNum=F" + n +
           "Max,F,3.2,2,,9,2,0,4,AMOUNT," + n + ",E,T\n";
    if (l.deviations) s += deviationLine("GroupFooter" + n, "F" + n + "W", n);
    if (l.evaluated && g + 1 < l.levels)
      s += "[GroupFooter" + n + "]\nTextField=\"F" + n + "Q\",F,0\nCalcNum=F" + n + "QCount,F," + countAt +
           ",2,,4,0,0,0,AMOUNT," + n + "," + std::to_string(g + 2) + ",T\nCalcNum=F" + n + "QSum,F," + sumAt +
           ",2,,8,2,0,1,AMOUNT," + n + "," + std::to_string(g + 2) + ",T\n";
  }
  if (l.summary)
    s += std::string(l.summaryNewPage ? "[Summary]\nNewPage=T\n" : "") +
         "[Summary]\nTextField=\"S\",F,0\nCalcNum=SCount,F," + (thin ? "0.5" : narrow ? "0.6" : "2.2") +
         ",2,,4,0,0,0,AMOUNT,G,E,T\nCalcNum=SSum,F," + (thin ? "1.45" : narrow ? "1.5" : "3.3") +
         ",2,,8,2,0,1,AMOUNT,G,E,T\n" + pageNoField("SNo", thin ? 1.55 : narrow ? 1.65 : 4.0) + "TextField=\"of\",F," +
         (thin ? "1.85" : narrow ? "2.05" : "4.4") + "\nCalcNum=SOf,F," + (thin ? "2.1" : narrow ? "2.35" : "4.7") +
         ",0,,4,0,0,\"LASTPAGE()\"\n";
  // (After the summary's New Page Line.)
  if (l.deviations && l.summary) s += deviationLine("Summary", "SW", "G");
  if (l.evaluated && l.summary && l.levels > 0)
    s += std::string("[Summary]\nTextField=\"SQ\",F,0\nCalcNum=SQCount,F,") + (thin ? "0.5" : narrow ? "0.6" : "2.2") +
         ",2,,4,0,0,0,AMOUNT,G,1,T\nCalcNum=SQSum,F," + (thin ? "1.45" : narrow ? "1.5" : "3.3") +
         ",2,,8,2,0,1,AMOUNT,G,1,T\n";
  if (l.summaryBreak && l.summary)
    s += "[Summary]\nNewPage=T\n[Summary]\nTextField=\"SX\",F,0\n" +
         pageNoField("SXNo", thin ? 1.45 : narrow ? 1.65 : 4.0);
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
    std::string column = l.groups.column(g);
    for (char& ch : column) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    s += "GroupField" + std::to_string(g) + "=" + column + "\n";
    sort += "SortField" + std::to_string(g) + "=" + column + "\n";
    if (l.groups.descending[g - 1]) sort += "SortOrder" + std::to_string(g) + "=F\n";
  }
  if (l.levels < 8) sort += "SortField" + std::to_string(l.levels + 1) + "=ORDNO\n";
  return withBlankLines(s + sort, l.blanksAfter);
}

// ---- The layout's lines as the script places them ----

// The band kind a script's section names, -1 for a section of no band.
inline int kindOfSection(const std::string& section) {
  for (int kind : {kBandTitle, kBandPageHeader, kBandRecord, kBandSummary, kBandPageFooter})
    if (section == sectionOf(kind)) return kind;
  for (int g = 0; g < 8; ++g) {
    if (section == sectionOf(kBandGroupHeader1 + g)) return kBandGroupHeader1 + g;
    if (section == sectionOf(kBandGroupFooter1 + g)) return kBandGroupFooter1 + g;
  }
  return -1;
}

// An item of a band line: where the script puts it (inches from the
// band's left edge, kept in tenths as the script keeps them; relative:
// after the item before), which of its edges stands there (0 left, 1
// centred, 2 right; a word-wrapped field's lines lie within its width),
// and what it prints: "ordno", "status", "cust" (those fields), "number"
// (a figure), "text" (any words), or the literal words of a text.
struct PlacedItem {
  double x = 0;
  bool relative = false, trimmed = false, wrapped = false;
  int align = 0, width = 0;
  std::string what, literal;
};

// A band line of the script: its band, its tag (the text its first item
// prints; empty for a line without items), its items after the tag, and
// whether it is a New Page Line.
struct ScriptLine {
  int kind = -1;
  std::string tag;
  double tagX = 0;
  std::vector<PlacedItem> items;
  bool newPage = false;
};

// A value's parameters: commas between double quotes do not separate.
inline std::vector<std::string> scriptParameters(const std::string& value) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (char ch : value) {
    if (ch == '"') quoted = !quoted;
    if (ch == ',' && !quoted) out.emplace_back();
    else out.back() += ch;
  }
  return out;
}

// A position as the script keeps it: tenths of an inch (1.25 is 1.2).
inline double scriptInches(const std::string& text) {
  const size_t dot = text.find('.');
  const double whole = std::atof(text.substr(0, dot).c_str());
  const int tenth = dot != std::string::npos && dot + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[dot + 1]))
                        ? text[dot + 1] - '0'
                        : 0;
  return whole + tenth / 10.0;
}

// The band lines of a script in the order of its sections.
inline std::vector<ScriptLine> scriptLines(const std::string& script) {
  std::vector<ScriptLine> lines;
  bool band = false;
  for (size_t at = 0; at < script.size();) {
    size_t end = script.find('\n', at);
    if (end == std::string::npos) end = script.size();
    const std::string line = script.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line[0] == '[') {
      const int kind = kindOfSection(line.substr(1, line.find(']') - 1));
      band = kind >= 0;
      if (band) lines.push_back({kind, "", 0, {}, false});
      continue;
    }
    const size_t eq = line.find('=');
    if (!band || eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const std::vector<std::string> p = scriptParameters(line.substr(eq + 1));
    ScriptLine& b = lines.back();
    if (key == "NewPage") {
      b.newPage = true;
      continue;
    }
    if (key == "PointSize" || p.empty()) continue;
    auto at_ = [&p](size_t i) { return i < p.size() ? p[i] : std::string(); };
    PlacedItem item;
    item.trimmed = at_(1) == "T";
    item.relative = !at_(2).empty() && at_(2)[0] == '+';
    item.x = scriptInches(item.relative ? at_(2).substr(1) : at_(2));
    item.align = std::atoi(at_(3).c_str());
    if (key == "TextField") {
      item.what = "literal";
      item.literal = p[0].size() >= 2 ? p[0].substr(1, p[0].size() - 2) : p[0];
      if (b.tag.empty() && b.items.empty()) {
        b.tag = item.literal;
        b.tagX = item.x;
        continue;
      }
    } else if (key == "CharField" || key == "CalcChar") {
      std::string name = p[0];
      for (char& ch : name) ch = char(std::toupper(static_cast<unsigned char>(ch)));
      item.what = name == "ORDNO" ? "ordno" : name == "STATUS" ? "status" : name == "CUST" ? "cust" : "text";
      item.width = std::atoi(at_(5).c_str());
      item.wrapped = key == "CharField" && item.align >= 3;
      if (!item.wrapped && item.align > 2) item.align = 0;
    } else if (key == "NumField" || key == "CalcNum") {
      item.what = "number";
    } else {
      item.what = "text";
    }
    if (item.wrapped) item.align = item.align == 4 ? 2 : 0;
    b.items.push_back(item);
  }
  return lines;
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

// Format > Record Layout: each record printed as many times as the
// numeric field named field gives (Field, "...", the field picked).
inline Step recordCopiesField(const std::string& field);

// File > Print: the copies of the report and the range of pages (from 0:
// all) typed, then Close (the settings kept, nothing printed).
inline Step printSettings(int copies, int from, int to) {
  return [=](ProgramStart& p) {
    using P = CommonPrintDialog;
    bool shown = false;
    p.host.onDialog("CommonPrintDlg", [&](Dialog& d) {
      shown = true;
      if (copies > 1) d.userType(P::kIdCopies, std::to_string(copies));
      if (from > 0) {
        d.userClick(P::kIdPages);
        d.userType(P::kIdFrom, std::to_string(from));
        d.userType(P::kIdTo, std::to_string(to));
      }
      d.userClick(kIdCancel);
    });
    ASSERT_TRUE(p.choose(CKesView::kCmdFilePrint));
    EXPECT_TRUE(shown);
    EXPECT_EQ(p.doc().m_page.copies, copies > 1 ? copies : p.doc().m_page.copies);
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

inline Step recordCopiesField(const std::string& field) {
  return [field](ProgramStart& p) {
    pickField(p, field);
    p.host.onDialog("DRecOpts", [](Dialog& d) {
      d.userClick(217);
      d.userClick(1027);
      d.userClick(kIdOk);
    });
    ASSERT_TRUE(p.choose(30514));
    EXPECT_TRUE(p.host.messages().empty()) << p.firstMessage();
    const FieldRecord* f = p.doc().composite()->FieldByIndex(uint32_t(p.doc().m_page.fieldIndex));
    EXPECT_TRUE(f && sameName(f->name.str(), field));
  };
}

// A click on the band line that starts with tag, then Format >
// Properties: on the Type page "Print only when no records are found"
// ticked, OK.
inline Step lineWhenNoRecords(const std::string& tag) {
  return [=](ProgramStart& p) {
    int line = -1;
    clickTaggedLine(p, tag, &line);
    if (line < 0) return;
    p.host.onSheet("Band Line Properties", [](PropertySheet& s) {
      s.page(0)->userClick(214);
      s.userOk();
    });
    ASSERT_TRUE(p.choose(kBandSuiteProperties));
    EXPECT_TRUE(p.doc().bandLine(line).flags & 0x10) << tag;
  };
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
  std::vector<double> rights;  // where each word ends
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
          segments.push_back({tags.count(w.text) ? w.text : "?", {}, {}, w.xMin, line.front().yMin, w.yMax, int(p), {}});
          open = true;
          if (tags.count(w.text)) continue;
        }
        segments.back().words.push_back(w.text);
        segments.back().lefts.push_back(w.xMin);
        segments.back().rights.push_back(w.xMax);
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

// The pages a reader in Python (reader, given the file) finds in an
// export, its output a line "P" for each page, then a line "W", the box
// (left, top, right, bottom, points) and the text of each word, apart by
// tabs: the words' places only estimated (the checks of where a line
// stands leave them alone).
inline Printed exportWordsRead(const char* reader, const std::string& file, const std::set<std::string>& tags) {
  Command python;
  python.program = "/usr/bin/python3";
  python.args = {"-c", reader, file};
  python.out = file + ".words";
  python.err = file + ".err";
  EXPECT_EQ(run(python), 0) << file << ": " << readFile(python.err);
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
  return exportWordsRead(kReader, file, tags);
}

// The pages of an RTF export as a reader of the format lays them out,
// from the file alone: a paragraph is a line, a paragraph with \pagebb
// (or after \page) begins a page; each line's top is the page's lines'
// heights and spaces before it (\sb, \sl) from the top margin; \tab goes
// on to the next tab stop right of the text so far (\tx, with \tqr a stop
// the text after it ends at, \tqc one it is centred on), from the left
// margin (\margl); each character half its font's size wide (\fs). The
// words in UTF-8, as pdftotext gives a PDF's.
inline Printed readRtfExport(const std::string& file, const std::set<std::string>& tags) {
  keepForLooking(file);
  static const char* const kReader = R"(
import re, sys
data = open(sys.argv[1], 'rb').read().decode('latin-1')
out, pages = [], []
i, depth, skip = 0, 0, []
margl, margt = 1440, 1440
stops, sb, sl, size, kind = [], 0, 0, 24, 'l'
line, pending_page, y = [], True, 0.0
uc, skipchars = 1, 0
def text(ch):
    global skipchars
    if skipchars > 0:
        skipchars -= 1
        return
    if skip and skip[-1] <= depth:
        return
    line.append(('c', ch, size))
def flush():
    global line, y, pending_page
    if pending_page:
        out.append('P')
        y = margt / 20.0
        pending_page = False
    y += sb / 20.0
    top = y
    y += abs(sl) / 20.0 if sl else size / 2.0 * 1.2
    # Segments between tabs, placed by the stops.
    x, word, segs, cur = margl / 20.0, '', [], []
    parts = [[]]
    for item in line:
        if item[0] == 't':
            parts.append([])
        else:
            parts[-1].append(item)
    placed = []
    x = margl / 20.0
    for k, part in enumerate(parts):
        width = sum(c[2] / 2.0 * 0.5 for c in part)
        if k > 0:
            # A tab ends the word before it.
            placed.append((x, ' ', 24))
            stop = next((s for s in stops if margl / 20.0 + s[0] / 20.0 > x + 0.01), None)
            if stop is None:
                x = x + 36.0
            else:
                at = margl / 20.0 + stop[0] / 20.0
                x = at - width if stop[1] == 'r' else at - width / 2 if stop[1] == 'c' else at
        for c in part:
            placed.append((x, c[1], c[2]))
            x += c[2] / 2.0 * 0.5
    # Words: runs of characters without a blank.
    w, wx, wend, wsize = '', 0.0, 0.0, 24
    for px, ch, sz in placed + [(0, ' ', 24)]:
        if ch.isspace():
            if w:
                out.append('W\t%.2f\t%.2f\t%.2f\t%.2f\t%s' % (wx, top, wend, top + wsize / 2.0, w))
            w = ''
            continue
        if not w:
            wx, wsize = px, sz
        w += ch
        wend = px + sz / 2.0 * 0.5
    line = []
while i < len(data):
    ch = data[i]
    if ch == '{':
        depth += 1
        i += 1
        continue
    if ch == '}':
        if skip and skip[-1] == depth:
            skip.pop()
        depth -= 1
        i += 1
        continue
    if ch == '\\':
        m = re.compile(r'\\([a-z]+)(-?\d+)? ?').match(data, i)
        if m:
            word, arg = m.group(1), m.group(2)
            i = m.end()
            if word in ('fonttbl', 'colortbl', 'stylesheet', 'info', 'pict'):
                skip.append(depth)
            elif word == 'margl':
                margl = int(arg)
            elif word == 'margt':
                margt = int(arg)
            elif word == 'pard':
                stops, sb, sl = [], 0, 0
                kind = 'l'
            elif word == 'pagebb' or word == 'page':
                pending_page = True
            elif word == 'sb':
                sb = int(arg)
            elif word == 'sl':
                sl = int(arg)
            elif word in ('tqr', 'tqc'):
                kind = word[2]
            elif word == 'tx':
                stops.append((int(arg), kind))
                kind = 'l'
            elif word == 'fs':
                size = int(arg)
            elif word == 'tab':
                if not (skip and skip[-1] <= depth):
                    line.append(('t',))
            elif word == 'par':
                if not (skip and skip[-1] <= depth):
                    flush()
            elif word == 'uc':
                uc = int(arg)
            elif word == 'u':
                v = int(arg)
                if v < 0:
                    v += 65536
                text(chr(v))
                skipchars = uc
            continue
        nxt = data[i + 1] if i + 1 < len(data) else ''
        if nxt == "'":
            text(bytes([int(data[i + 2:i + 4], 16)]).decode('cp1252', errors='replace'))
            i += 4
        elif nxt == '*':
            skip.append(depth)
            i += 2
        elif nxt == '~':
            text(' ')
            i += 2
        else:
            text(nxt)
            i += 2
        continue
    if ch in '\r\n':
        i += 1
        continue
    text(ch)
    i += 1
sys.stdout.buffer.write(('\n'.join(out) + '\n').encode('utf-8'))
)";
  return exportWordsRead(kReader, file, tags);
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
  // The burst files exported as HTML, not text.
  bool htmlBurst = false;
  // The saved report exported from a window to RTF too, its pages read
  // back and checked as the text file's are.
  bool rtfExport = false;
};

// Records laid across in rows (not in Down order).
inline bool recordsLaidAcross(const Layout& l) {
  return (l.recordFormat.find("RecordsAcross") != std::string::npos || !l.labelStock.empty()) && l.downWidth == 0;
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
  if (l.title && l.titleNewPage) tags.insert("TN");
  if (l.title && l.titleWhenEmpty) tags.insert("TE");
  if (l.copiesField) tags.insert("RK");
  if (l.trimmed) tags.insert("RT");
  if (l.summary && l.summaryBreak) tags.insert("SX");
  for (int g = 1; g < l.levels && l.evaluated; ++g) tags.insert("F" + std::to_string(g) + "Q");
  if (l.evaluated && l.summary && l.levels > 0) tags.insert("SQ");
  return tags;
}

// What one program made of a case: its print, and its exports when the
// case asks for them (no pages: none, or a failure): the viewer file,
// the text file and HTML, and each burst file in the order mailed.
struct Outputs {
  Printed print, exported, text, html, preview, rtf;
  // The report saved with its page range, printed (none: no range, or
  // it printed nothing) and what the program said.
  Printed ranged;
  std::string rangedErr;
  std::vector<Printed> burst;
  std::string pdf;  // the print's file
};

// The export types' buttons on the Export sheet's first page.
inline constexpr int kExportText = 1192, kExportRtf = 1193, kExportHtml = 1194, kExportViewer = 1195;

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
                                                 const RecordingProgram& sendmail, int type = kExportText) {
  pickField(p, "STATUS");
  exportFromWindow(p, type, file, [](PropertySheet& s) {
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
  if (c.rtfExport) {
    ProgramStart p(e, {}, report);
    EXPECT_TRUE(p.started && p.doc().m_bReportLoaded) << p.firstMessage();
    if (p.started) {
      const std::string rtf = dir + "/pages.rtf";
      exportFromWindow(p, kExportRtf, rtf);
      if (fileExists(rtf)) out.rtf = readRtfExport(rtf, tagsOf(c.layout));
      else ADD_FAILURE() << program << " exported no RTF";
    }
  }
  if (c.burst) {
    ScopedEnv tmp("TMPDIR", dir);
    RecordingProgram mailer("xdg-email", 0), sendmail("sendmail", 0);
    ProgramStart p(e, {{"Mail", "Sendmail", sendmail.path()}}, report);
    EXPECT_TRUE(p.started && p.doc().m_bReportLoaded) << p.firstMessage();
    if (!p.started) return;
    textGridOfFinestPitch(p);
    const std::string ext = c.htmlBurst ? ".htm" : ".txt";
    const std::vector<std::string> files =
        exportBurstFiles(p, dir + "/burst" + ext, sendmail, c.htmlBurst ? kExportHtml : kExportText);
    for (size_t i = 0; i < files.size(); ++i) {
      const std::string copy = dir + "/burst" + std::to_string(i + 1) + ext;
      writeFile(copy, files[i]);
      out.burst.push_back(c.htmlBurst ? readHtmlExport(copy, tagsOf(c.layout))
                                      : readTextExport(copy, tagsOf(c.layout), kTextPitch));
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
    if (c.layout.copiesField) recordCopiesField("Copies")(p);
    for (const ExtraLine& x : c.layout.lines)
      if (!x.field.empty()) lineCondition(x.tag, x.field, x.whenFalse)(p);
    for (const auto& [tag, points] : c.layout.heights) lineHeight(tag, points)(p);
    if (c.layout.title && c.layout.titleWhenEmpty) lineWhenNoRecords("TE")(p);
    if (c.layout.noneFound) recordSelection("ORDNO", "equal to", "none")(p);
    if (c.layout.reportCopies > 1) printSettings(c.layout.reportCopies, 0, 0)(p);
    for (const Step& s : c.steps) s(p);
    if (::testing::Test::HasFatalFailure()) return {};
    p.host.answerFile(report);
    EXPECT_TRUE(p.choose(kBandSuiteSaveAs));
    EXPECT_TRUE(fileExists(report) && quiet(p)) << p.firstMessage();
    // The same report saved with a page range.
    if (c.layout.fromPage > 0) {
      printSettings(c.layout.reportCopies, c.layout.fromPage, c.layout.toPage)(p);
      p.host.answerFile(dir + "/ranged.rep");
      EXPECT_TRUE(p.choose(kBandSuiteSaveAs));
      EXPECT_TRUE(fileExists(dir + "/ranged.rep") && quiet(p)) << p.firstMessage();
    }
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
  if (c.layout.fromPage > 0) {
    Command ranged =
        buildProgram(program, dir + "/home", {"/G", dir + "/ranged.rep"}, dir + "/ranged.out", dir + "/ranged.err");
    ranged.folder = dir;
    const int rangedExit = run(ranged);
    out.rangedErr = readFile(ranged.err);
    if (fileExists(dir + "/ranged.pdf")) out.ranged = readPrinted(dir + "/ranged.pdf", tagsOf(c.layout));
    else EXPECT_NE(rangedExit, 0) << "the page range printed nothing, and the run said so not";
  }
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
inline void checkCopies(const BandCase& c, const Printed& print, const Truth& truth);
inline void checkPageExports(const BandCase& c, const Outputs& out, const Truth& truth) {
  if (!out.text.pages.empty()) {
    SCOPED_TRACE("the text file exported");
    c.check(c, out.text, truth);
  }
  // The RTF file is a printer's document: it holds each copy of the
  // report the print dialog asks for (the run makes them, collated).
  if (!out.rtf.pages.empty()) {
    SCOPED_TRACE("the RTF exported");
    checkCopies(c, out.rtf, truth);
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
  if (!c.burst || (c.htmlBurst && swaps)) return;
  std::vector<std::string> groups;
  for (const Record& r : truth.records)
    if (groups.empty() || groups.back() != r.status) groups.push_back(r.status);
  EXPECT_EQ(out.burst.size(), groups.size()) << "burst files, one a status";
  for (size_t i = 0; i < out.burst.size() && i < groups.size(); ++i) {
    SCOPED_TRACE("burst file " + std::to_string(i + 1) + " (" + groups[i] + ")");
    BandCase file = c;
    Layout& l = file.layout;
    // (HTML, as above, without Reset Page's page requests.)
    if (c.htmlBurst)
      for (uint8_t& o : l.options) o &= uint8_t(~kGroupResetPage);
    const bool last = i + 1 == groups.size();
    l.title = false;
    l.summary = l.summary && last;
    l.summaryNewPage = l.summaryNewPage && last;
    l.where = (l.where.empty() ? "" : "(" + l.where + ") and ") + "status = '" + groups[i] + "'";
    Truth own = truthOf(dataSet(l), l.levels, l.where, l.groups);
    own.all = truth.all;
    own.allWhere = truth.where;
    own.allRecords = truth.records;
    own.blankNumberIsZero = truth.blankNumberIsZero;
    file.check(file, out.burst[i], own);
  }
}

// Pages from to to of a print, numbered from 0 again.
inline Printed pagesOf(const Printed& p, size_t from, size_t to) {
  Printed out;
  out.messages = p.messages;
  out.boxes = p.boxes;
  for (size_t i = from; i < to && i < p.pages.size(); ++i) {
    out.pages.push_back(p.pages[i]);
    for (Segment& s : out.pages.back()) s.page = int(i - from);
    if (i < p.words.size()) out.words.push_back(p.words[i]);
  }
  return out;
}

// The words of two prints' pages alike, where each stands too (to a
// tenth of a point); what: the pages named in a failure.
inline void expectSamePages(const Printed& a, const Printed& b, const std::string& what) {
  auto text = [](const std::vector<PdfWord>& words) {
    std::string s;
    for (const PdfWord& w : words) {
      char at[64];
      std::snprintf(at, sizeof at, " %.1f,%.1f ", w.xMin, w.yMin);
      s += at + w.text;
    }
    return s;
  };
  if (a.words.size() != b.words.size()) ADD_FAILURE() << what << ": " << b.words.size() << " pages, expected " << a.words.size();
  for (size_t p = 0; p < a.words.size() && p < b.words.size(); ++p)
    if (text(a.words[p]) != text(b.words[p])) ADD_FAILURE() << what << ": page " << p + 1 << " differs";
}

// A print checked by the case's check: each copy of the report on its
// own where the print dialog asked for several (every copy alike, each
// numbered and counted by its own pages).
inline void checkCopies(const BandCase& c, const Printed& print, const Truth& truth) {
  const size_t copies = size_t(std::max(1, c.layout.reportCopies)), pages = print.pages.size();
  if (pages % copies) ADD_FAILURE() << pages << " pages in " << copies << " copies of the report";
  const size_t each = pages / copies;
  const Printed first = pagesOf(print, 0, each);
  for (size_t k = 0; k < copies; ++k) {
    const Printed copy = pagesOf(print, k * each, (k + 1) * each);
    if (copies > 1) {
      SCOPED_TRACE("copy " + std::to_string(k + 1) + " of the report");
      c.check(c, copy, truth);
      if (k > 0) expectSamePages(first, copy, "copy " + std::to_string(k + 1));
    } else {
      c.check(c, copy, truth);
    }
  }
}
// The print, copy by copy; the report saved with a page range prints
// those pages of each copy of the whole one, word for word, or, where the
// range begins past the last page, nothing and says "Starting page too
// large".
inline void checkPrint(const BandCase& c, const Outputs& out, const Truth& truth) {
  checkCopies(c, out.print, truth);
  const size_t copies = size_t(std::max(1, c.layout.reportCopies)), pages = out.print.pages.size();
  const size_t each = pages / copies;
  if (c.layout.fromPage <= 0) return;
  Printed expected;
  for (size_t k = 0; k < copies; ++k) {
    const Printed part = pagesOf(out.print, k * each + size_t(c.layout.fromPage - 1),
                                 k * each + std::min(each, size_t(c.layout.toPage)));
    expected.words.insert(expected.words.end(), part.words.begin(), part.words.end());
  }
  if (size_t(c.layout.fromPage) > each) {
    // Nothing printed: the run leaves no PDF.
    size_t words = 0;
    for (const auto& page : out.ranged.words) words += page.size();
    EXPECT_EQ(words, 0u) << "pages " << c.layout.fromPage << " to " << c.layout.toPage << " of a report of " << each
                         << " printed";
    EXPECT_NE(out.rangedErr.find("Starting page too large"), std::string::npos) << out.rangedErr;
    return;
  }
  expectSamePages(expected, out.ranged,
                  "pages " + std::to_string(c.layout.fromPage) + " to " + std::to_string(c.layout.toPage));
}

// Runs the case in both programs and checks what each printed, and what
// each exported: the export's pages hold the print's records.
inline void runCase(const BandCase& c) {
  const Truth truth = truthOf(dataSet(c.layout), c.layout.levels, c.layout.where, c.layout.groups);
  if (c.postgres) {
    if (pgDataSet(dataSet(c.layout))) {
      SCOPED_TRACE("ksq over PostgreSQL, " + c.name);
      const Outputs out = printCase(c, Edition::Sql, pgSandbox().dsn);
      if (!out.print.pages.empty()) checkPrint(c, out, truth);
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
    // (A wrapped NOTES is a dBASE memo in kxb, laid out in the layout's
    // inches and measured letter by letter, and a long text in ksq, its
    // lines counted in characters: its lines, and so the pages, may differ.)
    const bool notesWrapped = c.layout.tags.count("RW") && c.layout.wrapColumn == "NOTES";
    if (e == Edition::Sql && !notesWrapped && !pagesOf[0].empty() && !pagesOf[1].empty() &&
        pagesOf[0] != pagesOf[1]) {
      size_t p = 0;
      while (p < pagesOf[0].size() && p < pagesOf[1].size() && pagesOf[0][p] == pagesOf[1][p]) ++p;
      ADD_FAILURE() << "page " << p + 1 << ": kxb and ksq print other records ("
                    << (p < pagesOf[0].size() ? pagesOf[0][p].size() : 0) << " and "
                    << (p < pagesOf[1].size() ? pagesOf[1][p].size() : 0) << ")";
    }
    Truth own = truth;
    own.blankNumberIsZero = e == Edition::Xbase;
    if (!out.print.pages.empty()) checkPrint(c, out, own);
    checkPageExports(c, out, own);
    if (!c.exported || out.exported.pages.empty()) continue;
    SCOPED_TRACE("the viewer file exported");
    c.check(c, out.exported, own);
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
// "deviation variance" with two decimals, from the amounts sqlite3 reads
// in cents (rows without an amount left out; a group without one shows
// 0.00, as the totals start): exact, in whole numbers, each rounded to
// the cent half away from zero, as a figure read prints.
inline std::map<std::string, std::string> deviationsOf(const Truth& t, int levels) {
  const std::string all = t.allWhere ? *t.allWhere : t.where;
  const std::string cents = "iif(amount is null, '', cast(round(amount * 100) as integer))";
  // (sqlite3 parts its columns at '|': the level and the key apart.)
  std::string selects = "select 'G', '', " + cents + " from " + t.table + (all.empty() ? "" : " where " + all);
  for (int g = 1; g <= levels; ++g)
    selects += " union all select '" + std::to_string(g) + "', " + groupKeySql(t.order, g) + ", " + cents + " from " +
               t.table + (t.where.empty() ? "" : " where " + t.where);
  struct Sums {
    __int128 n = 0, sum = 0, squares = 0;
  };
  std::map<std::string, Sums> groups;
  for (const auto& row : sqliteColumns(odbcSandbox().testDb, selects)) {
    if (row.size() < 3) continue;
    Sums& g = groups[row[0] == "G" ? row[0] : row[0] + "|" + row[1]];
    if (row[2].empty()) continue;
    const __int128 c = std::atoll(row[2].c_str());
    ++g.n, g.sum += c, g.squares += c * c;
  }
  auto text = [](__int128 hundredths) {
    char b[48];
    std::snprintf(b, sizeof b, "%lld.%02lld", (long long)(hundredths / 100), (long long)(hundredths % 100));
    return std::string(b);
  };
  std::map<std::string, std::string> out;
  for (const auto& [key, g] : groups) {
    if (g.n == 0) {
      out[key] = "0.00 0.00";
      continue;
    }
    // n^2 times the variance in cents squared.
    const __int128 d = g.n * g.squares - g.sum * g.sum;
    // The variance in hundredths of a dollar squared, d / (n^2 100).
    const __int128 den = g.n * g.n * 100;
    const __int128 variance = (2 * d + den) / (2 * den);
    // The deviation in cents is sqrt(d) / n: the largest k with
    // (2k - 1) n <= sqrt(4d), that is (2k - 1) n <= isqrt(4d).
    __int128 r = __int128(std::sqrt(double(4 * d)));
    while (r * r > 4 * d) --r;
    while ((r + 1) * (r + 1) <= 4 * d) ++r;
    const __int128 deviation = (r / g.n + 1) / 2;
    // (An exact half cent of a deviation is marked: the figure read
    // rounds it up.)
    const bool half = deviation > 0 && (2 * deviation - 1) * (2 * deviation - 1) * g.n * g.n == 4 * d;
    out[key] = text(deviation) + " " + text(variance) + (half ? " (the deviation an exact half cent up)" : "");
  }
  return out;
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
  if (l.titleNewPage && tag == "TN") return kBandTitle;
  if (l.titleWhenEmpty && tag == "TE") return kBandTitle;
  if (l.copiesField && tag == "RK") return kBandRecord;
  if (l.trimmed && tag == "RT") return kBandRecord;
  if (l.summaryBreak && tag == "SX") return kBandSummary;
  if (l.evaluated && tag == "SQ") return kBandSummary;
  if (l.evaluated && tag.size() == 3 && tag[0] == 'F' && tag[1] >= '1' && tag[1] <= '8' && tag[2] == 'Q')
    return kBandGroupFooter1 + tag[1] - '1';
  const auto own = l.tags.find(tag);
  return own == l.tags.end() ? -1 : own->second;
}

// The bands around a page's and a group's content.
inline bool isFrameKind(int k) {
  return k == kBandTitle || k == kBandPageHeader || k == kBandPageFooter || isGroupHeaderKind(k);
}

// A record's group key at a level, as groupKeySql writes it.
inline std::string groupKey(const Record& r, int level) { return r.keys[level >= 1 && level <= 8 ? level : 0]; }

// How many times a record prints: the layout's copies, or those its
// copies field gives.
inline int copiesOf(const Layout& l, const Record& r) {
  if (!l.copiesField) return std::max(l.copies, 1);
  const int m = r.hasAmount ? r.cents % 4 : 0;
  return m >= 2 ? m : 1;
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

// Records in columns: how many, how wide (points: the record width, or
// the width between the margins shared), and whether they fill the page
// column by column (Down order: the group bands and the summary print in
// the columns too).
struct RecordColumns {
  int count = 1;
  double width = 0;
  bool down = false;
};

inline std::optional<std::string> recordFormatKey(const Layout& l, const std::string& key) {
  const std::string find = key + "=";
  for (size_t at = 0; (at = l.recordFormat.find(find, at)) != std::string::npos; at += find.size())
    if (at == 0 || l.recordFormat[at - 1] == '\n') {
      const size_t from = at + find.size(), end = l.recordFormat.find('\n', from);
      return l.recordFormat.substr(from, end == std::string::npos ? std::string::npos : end - from);
    }
  return std::nullopt;
}

inline RecordColumns recordColumns(const Layout& l) {
  RecordColumns c;
  if (const LabelStock* stock = labelStockOf(l)) {
    c.count = stock->across;
    c.width = 72.0 * stock->pitch;
    return c;
  }
  if (const auto across = recordFormatKey(l, "RecordsAcross")) c.count = std::max(1, std::atoi(across->c_str()));
  c.down = c.count > 1 && (l.downWidth > 0 || recordFormatKey(l, "PrintColsAcross") == std::string("F"));
  const auto width = recordFormatKey(l, "RecordWidth");
  c.width = width ? 72.0 * std::atof(width->c_str()) : (pageSize(l).first - 72.0 * (l.left + l.right)) / c.count;
  return c;
}

// Whether a word has the shape of what an item prints.
inline bool wordFits(const PlacedItem& item, const std::string& w) {
  if (item.what == "ordno") return w.size() == 5 && w[0] == 'O' && allDigits(w, 1);
  if (item.what == "status") return std::find(std::begin(kStatuses), std::end(kStatuses), w) != std::end(kStatuses);
  if (item.what == "cust") return w.size() == 3 && w[0] == 'c' && allDigits(w, 1);
  if (item.what == "number")
    return std::any_of(w.begin(), w.end(), [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)) || ch == '*'; }) &&
           std::all_of(w.begin(), w.end(), [](char ch) {
             return std::isdigit(static_cast<unsigned char>(ch)) || std::strchr(".,-*()$%", ch);
           });
  if (item.what == "literal") return item.literal.compare(0, w.size(), w) == 0;
  return true;
}

// Each word of a tagged line stands where the layout puts its item (a
// PDF's words; a page export's places are its own): the tag at its
// column's left edge, an item's first word at the item's place (its left
// edge, its right edge for a right-aligned figure, its middle for a
// centred one; a trimmed item's after the text before it; a word-wrapped
// field's words within its width), with the shape of what the item
// prints; the later words of a text after the word before, a blank
// apart.
inline void checkPlaces(const Layout& l, const std::vector<ScriptLine>& lines, const Printed& printed,
                        const std::set<std::string>& leave = {}) {
  if (!printed.boxes) return;
  std::map<std::string, const ScriptLine*> byTag;
  for (const ScriptLine& b : lines)
    if (!b.tag.empty() && !byTag.count(b.tag) && !leave.count(b.tag)) byTag[b.tag] = &b;
  const RecordColumns columns = recordColumns(l);
  const double margin = 72.0 * l.left;
  constexpr double kNear = 1.0, kBlank = 9.0, kWidestLetter = 12.0;
  for (const auto& page : printed.pages)
    for (const Segment& s : page) {
      const auto found = byTag.find(s.tag);
      if (found == byTag.end() || s.rights.size() != s.words.size() || s.lefts.size() != s.words.size()) continue;
      const ScriptLine& b = *found->second;
      const bool inColumns = columns.count > 1 && (b.kind == kBandRecord || (columns.down && b.kind != kBandTitle &&
                                                                             b.kind != kBandPageHeader &&
                                                                             b.kind != kBandPageFooter));
      const long column = inColumns ? std::lround((s.left - margin - 72.0 * b.tagX) / columns.width) : 0;
      const double origin = margin + double(column) * columns.width;
      if (column < 0 || column >= columns.count || std::fabs(s.left - origin - 72.0 * b.tagX) > kNear)
        ADD_FAILURE() << where(s) << ": the tag stands at " << s.left << " pt, where no line of the band begins";
      int item = -1;  // the item of the word before
      std::vector<bool> used(b.items.size(), false);
      for (size_t w = 0; w < s.words.size(); ++w) {
        const double x0 = s.lefts[w], x1 = s.rights[w];
        const double before = w ? s.rights[w - 1] : s.left;
        // A later word of the item before.
        if (item >= 0) {
          const PlacedItem& it = b.items[size_t(item)];
          const bool words = it.what == "text" || it.wrapped || it.literal.find(' ') != std::string::npos;
          const double room = it.wrapped ? 72.0 * it.x + it.width * kWidestLetter : 0;
          if (words && x0 >= before - 0.5 && (it.wrapped ? x1 <= origin + room + kNear : x0 - before <= kBlank))
            continue;
        }
        int match = -1;
        for (size_t j = 0; j < b.items.size() && match < 0; ++j) {
          const PlacedItem& it = b.items[j];
          const double at = origin + 72.0 * it.x;
          bool here;
          if (it.trimmed || it.relative) here = x0 >= before - 0.5 && x0 - before <= kBlank;
          else if (it.wrapped && it.align == 2)
            // A right-aligned wrapped line ends at the field's right edge,
            // at its place or a little past it, and runs left from there:
            // its first word stands within a line's width left of it.
            here = x0 >= at - it.width * kWidestLetter && x1 <= at + kWidestLetter + kNear;
          else if (it.align == 2) here = std::fabs(x1 - at) <= kNear;
          else if (it.align == 1) here = std::fabs((x0 + x1) / 2 - at) <= kNear;
          else here = std::fabs(x0 - at) <= kNear;
          if (here && !used[j] && wordFits(it, s.words[w])) match = int(j);
        }
        if (match < 0) {
          std::string places;
          for (const PlacedItem& it : b.items) {
            char p[48];
            std::snprintf(p, sizeof p, " %.1f", origin + 72.0 * it.x);
            places += p;
          }
          ADD_FAILURE() << where(s) << ": \"" << s.words[w] << "\" at " << x0 << " to " << x1
                        << " pt stands where no item of the line prints it (the items at" << places << " pt)";
          item = -1;
          continue;
        }
        used[size_t(match)] = true;
        item = match;
      }
    }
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
  // (A page with its page footer has no swapped footer at its bottom: a
  // page of footers alone has them in its columns.)
  const bool pageFooter = std::any_of(lines.begin(), lines.end(), [](const auto& x) { return x.first == kBandPageFooter; });
  std::vector<bool> out;
  if (pageFooter) return std::vector<bool>(lines.size(), false);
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
  // A run that finds no records prints the title's lines that print only
  // then, alone on one page numbered 1 (and nothing where there are none:
  // the run refuses).
  if (t.records.empty()) {
    EXPECT_EQ(printed.pages.size(), 1u) << "pages of a run that found no records";
    int shown = 0;
    for (const auto& page : printed.pages)
      for (const Segment& s : page) {
        const Values v = valuesOf(s);
        if (s.tag != "TE") ADD_FAILURE() << where(s) << ": printed where no records are found";
        else if (++shown, v.numbers != std::vector<int>{1}) ADD_FAILURE() << where(s) << ": not numbered 1";
      }
    EXPECT_EQ(shown, l.title && l.titleWhenEmpty ? 1 : 0) << "TE lines";
    return;
  }
  // In Down order, the column a line stands in: the page header before
  // the first, footers at the page's bottom and the page footer after the
  // last.
  std::vector<bool> atBottom;  // per segment of the page at hand
  auto columnOf = [&l, &atBottom](const Segment& s, size_t at) {
    const int kind = kindOfTag(s.tag, l);
    if (kind == kBandPageHeader) return -1.0;
    if (kind == kBandPageFooter) return 1e9;
    if (atBottom[at]) return 1e9 - 1;
    return double(std::lround((s.left - 72.0 * l.left) / (l.downWidth * 72.0)));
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
  // Suppress Record Lines: the records print nothing but are read where
  // they would print, each group's of the deepest level after the last
  // line of its header (nothing prints between a group's header and its
  // footer to end a page between them), without levels before the first
  // line that is no page's frame; each stands in the sequence as a record
  // line of its own of no words but its number.
  std::deque<Segment> unprinted;
  if (l.suppress && !t.records.empty()) {
    std::vector<size_t> after(t.records.size(), std::string::npos);  // the record goes after that segment
    if (l.levels == 0) {
      // (Before the first line that is no page's frame and no title's.)
      size_t at = std::string::npos, title = std::string::npos;
      for (size_t i = 0; i < q.segments.size(); ++i) {
        if (q.kinds[i] == kBandTitle) title = i;
        if (!isFrameKind(q.kinds[i]) && q.kinds[i] != kBandTitle) {
          at = i;
          break;
        }
      }
      // (No such line: after the title's last, or on the first page.)
      if (at == std::string::npos) at = title != std::string::npos ? title + 1 : q.pageStart.size() > 1 ? q.pageStart[1] : 0;
      // A summary on a page of its own: the records went by on the page
      // before it, after the title, or after the first page's header.
      if (l.summaryNewPage && at < q.segments.size() && q.kinds[at] == kBandSummary && q.segments[at]->page > 0) {
        if (title != std::string::npos) {
          at = title + 1;
        } else {
          const size_t end = q.pageStart.size() > 1 ? q.pageStart[1] : q.segments.size();
          at = 0;
          while (at < end && q.kinds[at] == kBandPageHeader) ++at;
        }
      }
      std::fill(after.begin(), after.end(), at);  // (before it: after the segment before)
      for (size_t& a : after) a = a == 0 ? std::string::npos : a - 1;
    } else {
      const std::string footer = "F" + std::to_string(l.levels);
      const int header = kBandGroupHeader1 + l.levels - 1;
      size_t from = 0, last = std::string::npos;
      for (size_t r = 0; r < t.records.size(); ++r) {
        if (!startsGroup(t, int(r), l.levels)) {
          after[r] = last;
          continue;
        }
        size_t f = from;
        while (f < q.segments.size() && q.segments[f]->tag != footer) ++f;
        size_t h = std::string::npos;
        for (size_t j = from; j < f && j < q.segments.size(); ++j)
          if (q.kinds[j] == header) h = j;
        last = after[r] = h != std::string::npos ? h : f == 0 ? std::string::npos : f - 1;
        from = std::min(f + 1, q.segments.size());
      }
    }
    Sequence withRecords;
    auto place = [&](size_t r) {
      for (int k = 0; k < copiesOf(l, t.records[r]); ++k) {
        Segment s;
        s.tag = "R";
        s.words = {t.records[r].ordno};
        const size_t a = after[r];
        s.page = a == std::string::npos ? 0 : withRecords.segments.empty() ? 0 : withRecords.segments.back()->page;
        if (a != std::string::npos) s.left = q.segments[a]->left, s.top = q.segments[a]->top;
        // (Before every line: where the first line stands.)
        else if (!q.segments.empty()) s.left = q.segments[0]->left, s.top = q.segments[0]->top;
        unprinted.push_back(s);
        withRecords.segments.push_back(&unprinted.back());
        withRecords.values.push_back(valuesOf(s));
        withRecords.kinds.push_back(kBandRecord);
        withRecords.record.push_back(-1);
        columns.insert(columns.begin() + long(withRecords.segments.size() - 1),
                       withRecords.segments.size() > 1 ? columns[withRecords.segments.size() - 2] : 0.0);
      }
    };
    size_t r = 0;
    for (; r < t.records.size() && after[r] == std::string::npos; ++r) place(r);
    for (size_t i = 0, page = 0; i < q.segments.size(); ++i) {
      while (page < q.pageStart.size() && q.pageStart[page] == i) {
        withRecords.pageStart.push_back(withRecords.segments.size());
        ++page;
      }
      withRecords.segments.push_back(q.segments[i]);
      withRecords.values.push_back(q.values[i]);
      withRecords.kinds.push_back(q.kinds[i]);
      withRecords.record.push_back(-1);
      for (; r < t.records.size() && after[r] == i; ++r) place(r);
    }
    for (; r < t.records.size(); ++r) place(r);
    for (size_t page = 0; page < q.pageStart.size(); ++page)
      if (q.pageStart[page] >= q.segments.size()) withRecords.pageStart.push_back(withRecords.segments.size());
    // (The records before the first segment are on the first page.)
    if (!withRecords.pageStart.empty()) withRecords.pageStart[0] = 0;
    q = std::move(withRecords);
  }
  const size_t n = q.segments.size();
  const int pages = int(printed.pages.size());
  for (size_t i = 0; i < n; ++i)
    if (q.kinds[i] < 0) {
      std::string words;
      for (const std::string& w : q.segments[i]->words) words += " " + w;
      ADD_FAILURE() << where(*q.segments[i]) << ": a line of no band:" << words;
    }

  // Each line's items where the layout puts them.
  const std::vector<ScriptLine> layoutLines = scriptLines(scriptOf(l, DataSet{}, Edition::Xbase));
  // (A case's own lines may have items a step in the window placed.)
  std::set<std::string> placedByHand;
  if (!c.steps.empty())
    for (const auto& [tag, kind] : l.tags) placedByHand.insert(tag);
  checkPlaces(l, layoutLines, printed, placedByHand);
  // Each band's lines in the layout's order: a line of a band follows
  // the band's line before it in the layout (or one before that, where a
  // line between prints nothing), across a page's end and its frame too;
  // records laid across: in the record's own column.
  {
    std::map<std::string, int> order;  // tag -> its place among its band's lines
    std::map<int, int> lines, always;  // by band: its lines; its first line that prints every time
    // (A line under a condition, or one that prints only where no records
    // are found, may be left out.)
    auto sometimes = [&l](const std::string& tag) {
      return tag == "TE" || std::any_of(l.lines.begin(), l.lines.end(),
                                        [&](const ExtraLine& x) { return x.tag == tag && !x.field.empty(); });
    };
    for (const ScriptLine& b : layoutLines)
      if (!b.tag.empty() && !order.count(b.tag)) {
        if (!sometimes(b.tag) && !always.count(b.kind)) always[b.kind] = lines[b.kind];
        order[b.tag] = lines[b.kind]++;
      }
    const bool across = recordsLaidAcross(l);
    for (size_t i = 0; i < n; ++i) {
      const auto at = order.find(q.segments[i]->tag);
      if (at == order.end() || q.kinds[i] < 0 || at->second <= always[q.kinds[i]]) continue;
      const Segment& s = *q.segments[i];
      const Segment* before = nullptr;
      for (size_t j = i; j-- > 0;) {
        const Segment& o = *q.segments[j];
        if (!order.count(o.tag)) continue;
        if (across && q.kinds[i] == kBandRecord && std::fabs(o.left - s.left) >= 1.0) continue;
        if (q.kinds[j] != q.kinds[i] && isFrameKind(q.kinds[j])) continue;
        before = &o;
        break;
      }
      const bool follows = before && kindOfTag(before->tag, l) == q.kinds[i] &&
                           (order[before->tag] < at->second || before->tag == s.tag);
      if (!follows)
        ADD_FAILURE() << where(s) << ": follows " << (before ? before->tag : std::string("nothing"))
                      << ", not a line of its band before it";
    }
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
    for (int k = 0; k < copiesOf(l, r); ++k) expectedOrder.push_back(r.ordno);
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
  // (A record area that breaks across pages keeps no copies together.)
  if ((l.copies > 1 || l.copiesField) && !recordsLaidAcross(l) && l.recordExtra.find("NewPage=T") == std::string::npos &&
      !l.recordNewPageFirst && !recordFormatKey(l, "BreakRecordArea"))
    for (int p = 0; p + 1 < pages; ++p) {
      std::string last, first;
      int next = 0;
      for (size_t i = q.pageStart[size_t(p)]; i < q.pageStart[size_t(p) + 1]; ++i)
        if (q.record[i] >= 0) last = q.values[i].ordno;
      for (size_t i = q.pageStart[size_t(p) + 1]; i < q.pageStart[size_t(p) + 2]; ++i)
        if (q.record[i] >= 0 && (++next, first.empty())) first = q.values[i].ordno;
      // (The report's first record has no fit test: its first copy
      // prints where the title and headers leave it.)
      if (!last.empty() && last == first && t.index.at(last) != 0 &&
          next > copiesOf(l, t.records[size_t(t.index.at(last))]))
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
  auto isFrame = [&](size_t i) { return isFrameKind(q.kinds[i]); };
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
  // A record's New Page Line with a line after it that prints for the
  // record (a line under a condition that holds, an empty line, a line of
  // items) ends the page at once: the next page begins within the
  // record's band, and its page header shows that record, whatever comes
  // first on it (the next record, footers, the summary). (Not the New
  // Page Line that begins the band, nor on labels, which print none, nor
  // where the record band prints nothing.)
  std::vector<const ScriptLine*> afterBreak;
  bool recordBreaks = false;
  {
    bool lineBefore = false;
    for (const ScriptLine& b : layoutLines) {
      if (b.kind != kBandRecord) continue;
      if (b.newPage && lineBefore) recordBreaks = true, afterBreak.clear();
      else if (!b.newPage && recordBreaks) afterBreak.push_back(&b);
      if (!b.tag.empty()) lineBefore = true;
    }
    if (l.suppress || recordFormatKey(l, "RecordHeight") || !l.labelStock.empty() || recordsLaidAcross(l))
      recordBreaks = false;
  }
  auto breaksAtOnce = [&](const Record& r) {
    for (const ScriptLine* b : afterBreak) {
      const auto x = std::find_if(l.lines.begin(), l.lines.end(), [b](const ExtraLine& e) { return e.tag == b->tag; });
      if (x == l.lines.end() || x->field.empty()) return true;
      if ((x->field == "SHIPPED" ? r.shipped : x->field == "NOTES" ? r.noted : true) != x->whenFalse) return true;
    }
    return false;
  };
  std::vector<int> carried(size_t(pages), -1);  // per page: the record whose band it begins within
  for (int p = 1; p < pages && recordBreaks; ++p) {
    int last = -1;
    size_t at = 0;
    for (size_t i = q.pageStart[size_t(p) - 1]; i < q.pageStart[size_t(p)]; ++i)
      if (q.record[i] >= 0) last = q.record[i], at = i;
    bool bandEnds = last >= 0;
    for (size_t i = at + 1; i < q.pageStart[size_t(p)] && bandEnds; ++i)
      bandEnds = q.kinds[i] == kBandRecord || q.kinds[i] == kBandPageFooter;
    if (bandEnds && breaksAtOnce(t.records[size_t(last)])) carried[size_t(p)] = last;
  }
  // (A page before the first record's shows that record: the run reads
  // it before it prints anything.)
  auto readAhead = [&](int r) { return r < 0 && !t.records.empty() ? 0 : r; };
  auto topRecord = [&](int page) {
    if (carried[size_t(page)] >= 0) return carried[size_t(page)];
    const int j = topContent(page);
    return j >= 0 && q.record[size_t(j)] >= 0 ? q.record[size_t(j)] : readAhead(lastBefore(q.pageStart[size_t(page)]));
  };
  auto bottomRecord = [&](int page) { return readAhead(lastBefore(q.pageStart[size_t(page) + 1])); };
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

  // The levels STATUS and CUST group (0: none), whose Print Once they
  // follow.
  auto levelOf = [&l](const std::string& column) {
    for (int g = 1; g <= l.levels; ++g)
      if (l.groups.column(g) == column) return g;
    return 0;
  };
  const int statusLevel = levelOf("status"), custLevel = levelOf("cust"), amountLevel = levelOf("amount");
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
      if (v.amounts.size() != 2 || v.amounts[0] + " " + v.amounts[1] != want.substr(0, want.find(" (")))
        ADD_FAILURE() << where(s) << ": deviation and variance" << got << ", the rows give " << want;
      continue;
    }
    // A line of the count and the sum of a group's amounts (all the rows'
    // in the summary) on the records where the next level (level 1)
    // begins a group.
    if (l.evaluated && k == kindOfTag(s.tag, l) &&
        ((s.tag.size() == 3 && s.tag[2] == 'Q' && isGroupFooterKind(k)) || (s.tag == "SQ" && k == kBandSummary))) {
      const int g = k == kBandSummary ? 0 : level(k);
      // (The summary's over the whole report's rows, in a burst file too.)
      const std::vector<Record>& rows = g == 0 && !t.allRecords.empty() ? t.allRecords : t.records;
      int count = 0, cents = 0;
      for (size_t o = 0; o < rows.size(); ++o)
        if ((g == 0 || groupKey(rows[o], g) == groupKey(*r, g)) &&
            (o == 0 || groupKey(rows[o], g + 1) != groupKey(rows[o - 1], g + 1)) && rows[o].hasAmount)
          ++count, cents += rows[o].cents;
      char sum[32];
      std::snprintf(sum, sizeof sum, "%d.%02d", cents / 100, cents % 100);
      expectNumber("count where the next level begins", 0, count);
      expectAmount("sum where the next level begins", 0, sum);
      continue;
    }
    // A numbered summary line (SN), the title's and the summary's line
    // after their New Page Line: its page's number, as the model numbers
    // pages.
    if ((s.tag == "TN" && l.titleNewPage) || (s.tag == "SX" && l.summaryBreak)) {
      // (The title prints before a group's Reset Page takes effect: its
      // pages count from 1.)
      expectNumber("page number", 0, s.tag == "TN" ? page + 1 : pageNo[size_t(page)]);
      continue;
    }
    if (s.tag == "SN") expectNumber("page number", 0, pageNo[size_t(page)]);
    // A line of a case of another kind: its own check reads it.
    if (l.tags.count(s.tag)) continue;
    const auto extra = std::find_if(l.lines.begin(), l.lines.end(), [&](const ExtraLine& x) { return x.tag == s.tag; });
    if (extra != l.lines.end()) {
      // An extra line shows its band's record at hand, and with its note
      // that record's note (the words from the note's column on).
      if (extra->note) {
        // (The note stands 2.6" right of the line's tag, whatever the
        // margin or column. A page export's words stand where its own grid
        // or styles put them: the text and HTML exports place items at
        // five sixths of their distance from the margin. Its note is told
        // from the customer by the gap between them either way.)
        const double column = s.left + (printed.boxes ? 72.0 * 2.6 - 1.0 : 149.0);
        Segment fields = s;
        std::string note;
        fields.words.clear();
        for (size_t w = 0; w < s.words.size(); ++w)
          if (s.lefts[w] < column) fields.words.push_back(s.words[w]);
          else note += (note.empty() ? "" : " ") + s.words[w];
        const Values own = valuesOf(fields);
        expectField("record", own.ordno, r->ordno, 0);
        expectField("status", own.status, r->status, statusLevel);
        expectField("customer", own.cust, r->cust, custLevel);
        expectField("note", note, r->note, 0);
        continue;
      }
      expectField("record", v.ordno, r->ordno, 0);
      expectField("status", v.status, r->status, statusLevel);
      expectField("customer", v.cust, r->cust, custLevel);
      continue;
    }
    if (k == kBandRecord && l.suppress) continue;  // (a record that prints nothing)
    if (s.tag == "RK") {
      // The record's copies as its field gives them (none without an
      // amount, or 0 where a blank number reckons as 0).
      const std::vector<int> copies = r->hasAmount || t.blankNumberIsZero ? std::vector<int>{r->cents % 4}
                                                                          : std::vector<int>{};
      if (v.numbers != copies) ADD_FAILURE() << where(s) << " of " << r->ordno << ": copies field shows another value";
      continue;
    }
    if (s.tag == "RT") {
      // (Calculations, never printed once only.)
      expectField("record", v.ordno, r->ordno, 0);
      expectField("status", v.status, r->status, 0);
      expectField("customer", v.cust, r->cust, 0);
      continue;
    }
    if (k == kBandRecord) {
      expectField("status", v.status, r->status, statusLevel);
      expectField("customer", v.cust, r->cust, custLevel);
      // (A level grouped by the amount prints it once where Print Once.)
      const bool amountShown = amountLevel == 0 || amountLevel > l.levels || shows(amountLevel);
      expectAmount("amount", 0, amountShown ? r->amount : std::string());
    } else if (k == kBandTitle) {
      expectField("record", v.ordno, r->ordno, 0);
      expectNumber("page number", 0, pageNo[size_t(page)]);
    } else if (k == kBandPageHeader || k == kBandPageFooter) {
      expectNumber("page number", 0, pageNo[size_t(page)]);
      expectNumber("page count", 1, pages);
      expectField("record", v.ordno, r->ordno, 0);
      expectField("status", v.status, r->status, statusLevel);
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
      expectField("status", v.status, r->status, statusLevel);
      if (g >= 2) expectField("customer", v.cust, r->cust, custLevel);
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
      expectField("status", v.status, r->status, statusLevel);
      const bool thin = thinColumns(l);
      if (g >= 2 && !thin) expectField("customer", v.cust, r->cust, custLevel);
      const auto& sums = t.byLevel[g];
      const auto sum = sums.find(groupKey(*r, g));
      if (sum == sums.end()) ADD_FAILURE() << "sqlite3 gave no group " << groupKey(*r, g);
      else expectNumber("count", 0, sum->second.count), expectAmount("sum", 0, sum->second.sum);
      if (!thin) expectNumber("page number", 1, pageNo[size_t(page)]);
      else if (v.numbers.size() > 1) ADD_FAILURE() << where(s) << ": a number after the count";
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
  // and the bottom margin of its page (within a point).
  for (size_t i = 0; i < n && printed.boxes; ++i) {
    const Segment& s = *q.segments[i];
    const double pageBottom = pageSize(l).second - 72.0 * l.bottom;
    if (s.top < 72.0 * l.top - 1.0 || s.bottom > pageBottom + 1.0)
      ADD_FAILURE() << where(s) << ": stands in a margin (" << s.top << " to " << s.bottom << " pt, the margins at "
                    << 72.0 * l.top << " and " << pageBottom << " pt)";
  }

  // Each page's top, and its bottom.
  int firstRecordPage = -1;
  for (size_t i = 0; i < n && firstRecordPage < 0; ++i)
    if (q.record[i] >= 0) firstRecordPage = q.segments[i]->page;
  auto holdsRecords = [&](int p) {
    for (size_t i = q.pageStart[size_t(p)]; i < q.pageStart[size_t(p) + 1]; ++i)
      if (q.record[i] >= 0) return true;
    return false;
  };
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
      // (A group's headers are not kept with its first record where no
      // keep test is made (the report's first record, or a level's break
      // that asked for a page of its own): where the record does not fit
      // below them, they end a page of no records before it.)
      const bool headersApart = top <= 1 && ((p <= firstRecordPage && firstRecordPage > 0) || !holdsRecords(p) ||
                                             (p > 0 && !holdsRecords(p - 1)));
      if (top != expected && !headersApart)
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
    // (A page begun within a record's band has the page header whatever
    // comes first on it.)
    const bool summaryPage = j >= 0 && q.kinds[size_t(j)] == kBandSummary && carried[size_t(p)] < 0;
    // A page of the title alone (its New Page Line ends it): no page
    // header or footer.
    const bool titleAlone = from < to && std::all_of(q.kinds.begin() + long(from), q.kinds.begin() + long(to),
                                                     [](int k) { return k == kBandTitle; });
    const long headers = std::count_if(q.segments.begin() + long(from), q.segments.begin() + long(to),
                                       [](const Segment* s) { return s->tag == "PH"; });
    const bool header = headers > 0;
    if (headers > 1) ADD_FAILURE() << page << ": " << headers << " page headers";
    // The group headers at the top go from the outer level in.
    for (size_t i = from, last = 0; i < to && isFrame(i); ++i)
      if (q.segments[i]->tag.size() == 2 && q.segments[i]->tag[0] == 'H') {
        const size_t g = size_t(q.segments[i]->tag[1] - '0');
        if (g < last) ADD_FAILURE() << page << ": H" << g << " below H" << last << " at its top";
        last = g;
      }
    if (l.pageHeader && header != (!swapped && !titleAlone && (!summaryPage || l.headFootSummary)))
      ADD_FAILURE() << page << (header ? ": a page header" : ": no page header");
    size_t first = from;
    while (first < to && q.kinds[first] == kBandTitle) ++first;
    if (swapped && first < to && !isGroupHeaderKind(q.kinds[first]))
      ADD_FAILURE() << page << ": begins with " << q.segments[first]->tag << ", not the swapped group header";
    // Swapped footers stand at the page's bottom in place of the page
    // footer: the last one ends there (within a line).
    const long footers = std::count_if(q.segments.begin() + long(from), q.segments.begin() + long(to),
                                       [](const Segment* s) { return s->tag == "PF"; });
    const bool footer = footers > 0;
    if (footers > 1) ADD_FAILURE() << page << ": " << footers << " page footers";
    const Segment* swappedFooter = nullptr;
    for (size_t i = from; i < to; ++i) {
      const int g = level(q.kinds[i]);
      if (isGroupFooterKind(q.kinds[i]) && (l.options[g - 1] & kGroupSwapFooter)) swappedFooter = q.segments[i];
    }
    const double bottom = pageSize(l).second - 72.0 * l.bottom;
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
    // A page whose summary goes on at the next page's top (its New Page
    // Line, or a page's end) ends without the page footer, as the
    // summary's pages do.
    const int next = p + 1 < pages ? topContent(p + 1) : -1;
    const bool summaryGoesOn = next >= 0 && q.kinds[size_t(next)] == kBandSummary &&
                               std::any_of(q.kinds.begin() + long(from), q.kinds.begin() + long(to),
                                           [](int k) { return k == kBandSummary; });
    if (l.pageFooter && footer != (!swappedFooter && !titleAlone && (!summaryPage || l.headFootSummary) &&
                                   (!summaryGoesOn || l.headFootSummary) &&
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
  if (printedLines["TE"] != 0) ADD_FAILURE() << printedLines["TE"] << " lines of a title that prints when no records are found";
  if (l.titleNewPage && printedLines["TN"] != (l.title ? 1 : 0))
    ADD_FAILURE() << printedLines["TN"] << " title lines after its New Page Line (TN)";
  if (l.summaryBreak && printedLines["SX"] != (l.summary ? 1 : 0))
    ADD_FAILURE() << printedLines["SX"] << " summary lines after its New Page Line (SX)";
  if (l.evaluated && l.levels > 0 && printedLines["SQ"] != (l.summary ? 1 : 0))
    ADD_FAILURE() << printedLines["SQ"] << " summary lines of the counts where level 1 begins (SQ)";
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
  for (int g = 1; g < l.levels && l.evaluated; ++g)
    bandLines.push_back({kBandGroupFooter1 + g - 1, "F" + std::to_string(g) + "Q", "", false});
  if (l.summary && l.evaluated && l.levels > 0) bandLines.push_back({kBandSummary, "SQ", "", false});
  if (l.summary && l.summaryBreak) bandLines.push_back({kBandSummary, "SX", "", false});
  if (l.trimmed) bandLines.push_back({kBandRecord, "RT", "", false});
  if (l.copiesField) bandLines.push_back({kBandRecord, "RK", "", false});
  if (l.summary && l.deviations) bandLines.push_back({kBandSummary, "SW", "", false});
  for (const ExtraLine& x : bandLines) {
    if (l.suppress && x.kind == kBandRecord) {
      if (printedLines[x.tag]) ADD_FAILURE() << printedLines[x.tag] << " " << x.tag << " lines of suppressed records";
      continue;
    }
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
