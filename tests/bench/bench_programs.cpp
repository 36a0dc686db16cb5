// The programs themselves, unattended (/G) to the PDF printer, beside the
// sqlite3 command-line tool computing the same totals. Every time is a
// whole program's run, start-up and exit included. Where a ratio is given
// the two commands ran in pairs, one right after the other and the one
// that goes first alternating, and the ratio is the median of the pairs'
// ratios: a machine whose load changes during the benchmark still compares
// like with like.
//
//   BM_TotalsOnly/<program>/<orders>  kxb over ORDERS.DBF and ksq over the
//       same rows through ODBC (SQLite, StepAPI=1): the report sorted on
//       region and city, a count and a sum of the totals in the city and
//       region footers and the summary, the record lines suppressed (one
//       page); ratio to sqlite3 counting and summing the orders by region
//       and city, by region and in all (four GROUP BY queries joined by
//       UNION ALL). The PDF's grand totals are checked against sqlite3's.
//       ksq-text is ksq over the same rows in a table whose text columns
//       are declared TEXT, with no length, as sqlite3's users write them.
//   BM_AgainstBaseline/<program>/<orders>  the same totals report, ratio to
//       the same program of another build over the same script: the folder
//       of that build's programs in KES_BENCH_BASELINE (skipped without
//       it). Both PDFs' grand totals are checked against sqlite3's.
//   BM_StartUp/<program>  the same report over 10 orders against sqlite3
//       running the same query over them: what starting costs.
//       cups_connects counts the program's connections to port 631, the
//       print server's (strace; -1 without strace).
//   BM_StartUp/floor  glyph_floor (QGuiApplication offscreen, one font,
//       one glyph drawn) against the same sqlite3 query: the least a
//       program that prints through Qt Gui starts in.
//   BM_StartUpOverFloor/<program>  the report over 10 orders as in
//       BM_StartUp, ratio to glyph_floor.
//   BM_PreprocessedTotals/ksq  the totals pre-processed (read in a pass
//       before the printing one), ratio to the running totals of the same
//       report over the same orders; seeks_per_row the seek calls of the
//       run per order (strace; -1 without strace).
//   BM_Listing/<program>  the report with every order printed: pages and
//       pages_per_s of the PDF, peak_mb the program's resident peak.
//   BM_ManyCalculations/<program>/<calculations>  the demo's sample orders
//       (kes_samples, 3,000 orders; ksq through ODBC as above) grouped by
//       customer with running totals, and 100,000 calculations of their
//       own names (tests/support/many_calculations.h): 100 read each record
//       and print in the customer footers, the others are constants printed
//       once in the summary. What a record costs must not grow with the
//       calculations that do not change with it. ksq runs in pairs with
//       kxb: its ratio is to kxb's time over the same report (target 1.3).
//       The PDF's grand totals are checked against sqlite3's.
//
// Counters: ratio (the median of the pairs), ref_ms (the other command's
// median time), peak_mb.
//
// The tables are written once per process into a scratch folder: the
// orders in random order of region and city, so that both programs sort.
// KES_BENCH_ROWS sets the number of orders (1000000 by default); the
// totals run at that number and at a tenth of it.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "samples/writers/dbf_writer.h"
#include "tests/support/many_calculations.h"
#include "tests/support/testsupport.h"

namespace {

using namespace kes;

constexpr const char* kRegions[] = {"North", "South", "East", "West", "Central", "Coast"};
constexpr int kCitiesPerRegion = 12;
constexpr int64_t kStartUpRows = 10;
constexpr int kSampleOrders = 3000;
constexpr const char* kSampleSource = "BenchSamples";
constexpr const char* kTotalsQuery =
    "SELECT region, city, COUNT(*), SUM(total) FROM orders GROUP BY region, city UNION ALL "
    "SELECT region, NULL, COUNT(*), SUM(total) FROM orders GROUP BY region UNION ALL "
    "SELECT NULL, NULL, COUNT(*), SUM(total) FROM orders";

int64_t benchRows() {
  const char* v = std::getenv("KES_BENCH_ROWS");
  const long long n = v ? std::atoll(v) : 0;
  return n > 0 ? n : 1000000;
}

void need(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "bench_programs: %s\n", what);
    std::abort();
  }
}

void exec(sqlite3* db, const std::string& sql) {
  need(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK, sql.c_str());
}

// One set of orders, as a dBASE III table and as a SQLite table (the
// ODBC data source "Orders<rows>"), with the report scripts over them.
struct Orders {
  int64_t rows = 0;
  std::string dir, table, database, textDatabase;
  std::string script(const std::string& report, const std::string& program) const {
    return dir + "/" + report + "_" + program + ".kss";
  }
  std::string pdf(const std::string& report, const std::string& program) const {
    return dir + "/" + report + "_" + program + ".pdf";
  }
};

// The orders as a dBASE III table and as two SQLite tables, the same
// rows: one of declared widths, one of TEXT columns.
void writeOrders(const Orders& o) {
  ixw::DbfLayout layout;
  layout.fields = {{"ORDNO", 'C', 8, 0}, {"REGION", 'C', 8, 0}, {"CITY", 'C', 16, 0},
                   {"ORDDATE", 'D', 8, 0}, {"TOTAL", 'N', 12, 2}};
  ixw::DbfStream dbf(o.table, layout);
  sqlite3* db = nullptr;
  need(sqlite3_open(o.database.c_str(), &db) == SQLITE_OK, "cannot create the database");
  exec(db, "CREATE TABLE orders (ordno CHAR(8), region CHAR(8), city CHAR(16), orddate DATE, total NUMERIC(12,2))");
  exec(db, "ATTACH DATABASE '" + o.textDatabase + "' AS text");
  exec(db, "CREATE TABLE text.orders (ordno TEXT, region TEXT, city TEXT, orddate DATE, total REAL)");
  exec(db, "BEGIN");
  sqlite3_stmt* insert = nullptr;
  need(sqlite3_prepare_v2(db, "INSERT INTO main.orders VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr) == SQLITE_OK,
       "insert");
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  char ordno[24], city[24], date[16];
  for (int64_t n = 1; n <= o.rows; ++n) {
    const uint32_t c = next(uint32_t(std::size(kRegions)) * kCitiesPerRegion);
    const char* region = kRegions[c / kCitiesPerRegion];
    std::snprintf(ordno, sizeof ordno, "%08lld", static_cast<long long>(n));
    std::snprintf(city, sizeof city, "%s City %02u", region, c % kCitiesPerRegion);
    const double total = double(next(1000000)) / 100.0;
    const int month = int(1 + next(12)), day = int(1 + next(28));
    dbf.add(ixw::recordBytes(false, {ixw::charValue(ordno, 8), ixw::charValue(region, 8), ixw::charValue(city, 16),
                                     ixw::dateValue(2024, month, day), ixw::numberValue(total, 12, 2)}));
    std::snprintf(date, sizeof date, "2024-%02d-%02d", month, day);
    sqlite3_bind_text(insert, 1, ordno, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, region, -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, city, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 4, date, -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(insert, 5, total);
    need(sqlite3_step(insert) == SQLITE_DONE, "insert");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  exec(db, "INSERT INTO text.orders SELECT * FROM main.orders");
  exec(db, "COMMIT");
  sqlite3_close(db);
  dbf.close();
}

// The report over the orders: the [Report] lines name the data; the
// totals are running totals, or pre-processed ones.
void writeScript(const std::string& path, const std::string& reportLines, bool recordLines, bool preprocessed) {
  const std::string kind = preprocessed ? "F" : "T";
  std::ofstream out(path);
  out << "[Report]\n" << reportLines << "ReportName=Orders by region and city\n";
  if (!recordLines) out << "[RecordFormat]\nSuppressRecordLines=T\n";
  out << "[PageHeader]\nTextField=\"Orders by region and city\",F,0,0,B\n"
         "[Record]\n"
         "CharField=ORDNO,F,0\nCharField=CITY,F,1.0\nDateField=ORDDATE,F,2.6,0,,0\n"
         "NumField=TOTAL,F,4.4,2,,12,2,0\n"
         "[GroupFooter2]\n"
         "CharField=CITY,F,0.5\n"
         "CalcNum=CityCount,F,3.4,2,,8,0,0,0,TOTAL,2,E," << kind << "\n"
      << "CalcNum=CitySum,F,5.4,2,,14,2,0,1,TOTAL,2,E," << kind << "\n"
      << "[GroupFooter1]\n"
         "CharField=REGION,F,0.25,0,B\n"
         "CalcNum=RegionCount,F,3.4,2,B,8,0,0,0,TOTAL,1,E," << kind << "\n"
      << "CalcNum=RegionSum,F,5.4,2,B,14,2,0,1,TOTAL,1,E," << kind << "\n"
      << "[Summary]\n"
         "TextField=\"Grand total\",F,0,0,B\n"
         "CalcNum=GrandCount,F,3.4,2,B,8,0,0,0,TOTAL,G,E," << kind << "\n"
      << "CalcNum=GrandSum,F,5.4,2,B,14,2,0,1,TOTAL,G,E," << kind << "\n"
      << "[PageFooter]\n"
         "TextField=\"Page\",F,0\nCalcNum=PageNo,F,+0.1,0,,6,0,0,\"PAGENO()\"\n"
         "[Sort]\nSortField1=REGION\nSortOrder1=T\nSortField2=CITY\nSortOrder2=T\n";
}

std::string dataSourceName(int64_t rows) { return "Orders" + std::to_string(rows); }
std::string textSourceName(int64_t rows) { return "OrdersText" + std::to_string(rows); }

// The scratch folder, the settings folder with the ODBC set-up of every
// set of orders, and the sets, each written when first asked for.
struct Setup {
  std::string dir, home;
  std::map<int64_t, Orders> orders;
};

Setup& setup() {
  static Setup s = [] {
    Setup n;
    n.dir = test::scratchDir("bench_programs");
    n.home = n.dir + "/home";
    need(std::system(("mkdir -p '" + n.home + "'").c_str()) == 0, "cannot make the settings folder");
    const char* driver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
    std::ofstream(n.home + "/odbcinst.ini")
        << "[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver="
        << (access(driver, R_OK) == 0 ? driver : "libsqlite3odbc.so") << "\n";
    std::ofstream odbc(n.home + "/odbc.ini");
    odbc << "[ODBC Data Sources]\n";
    const int64_t sizes[] = {benchRows(), std::max<int64_t>(benchRows() / 10, 1), kStartUpRows};
    for (int64_t rows : sizes) odbc << dataSourceName(rows) << "=SQLite3\n" << textSourceName(rows) << "=SQLite3\n";
    odbc << kSampleSource << "=SQLite3\n";
    for (int64_t rows : sizes) {
      odbc << "\n[" << dataSourceName(rows) << "]\nDriver=SQLite3\nDatabase=" << n.dir << "/orders" << rows
           << "/orders.db\nStepAPI=1\n";
      odbc << "\n[" << textSourceName(rows) << "]\nDriver=SQLite3\nDatabase=" << n.dir << "/orders" << rows
           << "/orders_text.db\nStepAPI=1\n";
    }
    odbc << "\n[" << kSampleSource << "]\nDriver=SQLite3\nDatabase=" << n.dir << "/samples/sample.db\nStepAPI=1\n";
    // The PDF printer is the default printer; its port FILE: makes each
    // report print beside its script.
    std::ofstream(n.home + "/win.ini") << "[windows]\ndevice=Kestrin PDF Export,PDF,FILE:\n";
    setenv("KES_HOME", n.home.c_str(), 1);
    setenv("ODBCSYSINI", n.home.c_str(), 1);
    setenv("ODBCINI", (n.home + "/odbc.ini").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return n;
  }();
  return s;
}

const Orders& orders(int64_t rows) {
  Setup& s = setup();
  auto it = s.orders.find(rows);
  if (it != s.orders.end()) return it->second;
  Orders o;
  o.rows = rows;
  o.dir = s.dir + "/orders" + std::to_string(rows);
  o.table = o.dir + "/ORDERS.DBF";
  o.database = o.dir + "/orders.db";
  o.textDatabase = o.dir + "/orders_text.db";
  need(std::system(("mkdir -p '" + o.dir + "'").c_str()) == 0, "cannot make the orders' folder");
  writeOrders(o);
  const std::string xbase = "MasterTable=" + o.table + "\n";
  const std::string sql = "DataSource=" + dataSourceName(rows) + "\nMasterTable=orders\n";
  writeScript(o.script("totals", "kxb"), xbase, false, false);
  writeScript(o.script("totals", "ksq"), sql, false, false);
  writeScript(o.script("totals", "ksq-text"), "DataSource=" + textSourceName(rows) + "\nMasterTable=orders\n", false,
              false);
  writeScript(o.script("preprocessed", "ksq"), sql, false, true);
  writeScript(o.script("listing", "kxb"), xbase, true, false);
  writeScript(o.script("listing", "ksq"), sql, true, false);
  return s.orders.emplace(rows, o).first->second;
}

// Runs a program to its end: its exit code (-1 when it did not end
// normally), the seconds it took and its resident peak in megabytes.
struct Finished {
  int code = -1;
  double seconds = 0, peakMb = 0;
};

Finished runProgram(const std::vector<std::string>& argv, const std::string& output) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  Finished f;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (std::freopen(output.c_str(), "w", stdout) == nullptr) _exit(127);
    execvp(args[0], args.data());
    _exit(127);
  }
  if (pid < 0) return f;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return f;
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  f.peakMb = double(usage.ru_maxrss) / 1024.0;
  f.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return f;
}

// A command of a pair: what it runs and the PDF it prints (removed before
// each run; empty for sqlite3).
struct Command {
  std::vector<std::string> argv;
  std::string pdf;
};

// A program of this build (ksq-text is ksq) over a script, and the PDF
// it prints.
Command program(const std::string& name, const std::string& script, const std::string& pdf,
                const std::string& folder = std::string(KES_BINARY_DIR) + "/bin") {
  return {{folder + "/" + (name == "ksq-text" ? std::string("ksq") : name), "/G", script}, pdf};
}

Command sqlite3Totals(const Orders& o) { return {{"sqlite3", o.database, kTotalsQuery}, {}}; }

Command glyphFloor() { return {{std::string(KES_BINARY_DIR) + "/bin/glyph_floor"}, {}}; }

Finished run(const Command& c) {
  if (!c.pdf.empty()) std::remove(c.pdf.c_str());
  return runProgram(c.argv, setup().dir + "/stdout.txt");
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// One pair per iteration, the command measured and the one it is compared
// with, the one that goes first alternating; the measured one's time is
// the iteration's. False after a failed run (the benchmark then skipped).
bool runPairs(benchmark::State& state, const Command& measured, const Command& other) {
  std::vector<double> ratios, others;
  double peak = 0;
  bool measuredFirst = false;
  for (auto _ : state) {
    Finished m, o;
    if (measuredFirst) {
      m = run(measured);
      o = run(other);
    } else {
      o = run(other);
      m = run(measured);
    }
    measuredFirst = !measuredFirst;
    if (m.code != 0 || o.code != 0) {
      state.SkipWithError(((m.code != 0 ? measured.argv : other.argv).back() + " failed").c_str());
      return false;
    }
    ratios.push_back(m.seconds / o.seconds);
    others.push_back(o.seconds);
    peak = std::max(peak, m.peakMb);
    state.SetIterationTime(m.seconds);
  }
  state.counters["ratio"] = median(ratios);
  state.counters["ref_ms"] = median(others) * 1000;
  state.counters["peak_mb"] = peak;
  return true;
}

// One run of the command per iteration: its median time (median_s) and
// peak memory (peak_mb) in the counters, the median returned; -1 after a
// failed run (the benchmark then skipped).
double runAlone(benchmark::State& state, const std::string& name, const Command& c) {
  std::vector<double> times;
  double peak = 0;
  for (auto _ : state) {
    const Finished f = run(c);
    if (f.code != 0) {
      state.SkipWithError((name + " /G " + c.argv.back() + " failed").c_str());
      return -1;
    }
    times.push_back(f.seconds);
    peak = std::max(peak, f.peakMb);
    state.SetIterationTime(f.seconds);
  }
  state.counters["median_s"] = median(times);
  state.counters["peak_mb"] = peak;
  return median(times);
}

// The text of a PDF's pages (pdftotext), empty when it cannot be read.
std::string pdfText(const std::string& pdf) {
  std::string text;
  if (FILE* p = popen(("pdftotext -layout '" + pdf + "' - 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) text.append(buffer, n);
    pclose(p);
  }
  return text;
}

// The words of the PDF's "Grand total" line, and the same line as sqlite3
// computes it.
std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::vector<std::string> printedGrandTotal(const std::string& pdf) {
  const std::string text = pdfText(pdf);
  const size_t at = text.find("Grand total");
  return at == std::string::npos ? std::vector<std::string>{} : words(text.substr(at, text.find('\n', at) - at));
}

std::vector<std::string> sqliteGrandTotal(const Orders& o) {
  sqlite3* db = nullptr;
  std::vector<std::string> line;
  if (sqlite3_open_v2(o.database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*), printf('%.2f', SUM(total)) FROM orders", -1, &q, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(q) == SQLITE_ROW)
      line = {"Grand", "total", reinterpret_cast<const char*>(sqlite3_column_text(q, 0)),
              reinterpret_cast<const char*>(sqlite3_column_text(q, 1))};
    sqlite3_finalize(q);
  }
  sqlite3_close(db);
  return line;
}

bool haveStrace() { return std::system("strace -V >/dev/null 2>&1") == 0; }

// What strace writes for one run of the command with the given options.
std::string straced(const std::vector<std::string>& options, const Command& c) {
  const std::string trace = setup().dir + "/strace.txt";
  std::vector<std::string> argv = {"strace", "-f", "-qq", "-o", trace};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.insert(argv.end(), c.argv.begin(), c.argv.end());
  if (!c.pdf.empty()) std::remove(c.pdf.c_str());
  if (runProgram(argv, setup().dir + "/stdout.txt").code != 0) return {};
  std::ifstream in(trace);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void BM_TotalsOnly(benchmark::State& state, const std::string& name, int64_t rows) {
  const Orders& o = orders(rows);
  const Command ours = program(name, o.script("totals", name), o.pdf("totals", name));
  if (!runPairs(state, ours, sqlite3Totals(o))) return;
  if (printedGrandTotal(ours.pdf) != sqliteGrandTotal(o)) state.SkipWithError("the grand totals differ from sqlite3's");
  state.SetItemsProcessed(int64_t(state.iterations()) * rows);
}

// The same program of the build in KES_BENCH_BASELINE over the same
// script; its PDF beside ours under another name.
void BM_AgainstBaseline(benchmark::State& state, const std::string& name, int64_t rows) {
  const char* baseline = std::getenv("KES_BENCH_BASELINE");
  if (!baseline || !*baseline) {
    state.SkipWithError("KES_BENCH_BASELINE names no build's programs");
    for (auto _ : state) {
    }
    return;
  }
  const Orders& o = orders(rows);
  const std::string script = o.script("totals", name);
  const std::string basePdf = o.dir + "/totals_" + name + "_baseline.pdf";
  const std::string baseScript = o.dir + "/totals_" + name + "_baseline.kss";
  {
    std::ifstream in(script);
    std::ofstream(baseScript) << in.rdbuf();
  }
  const Command ours = program(name, script, o.pdf("totals", name));
  if (!runPairs(state, ours, program(name, baseScript, basePdf, baseline))) return;
  if (printedGrandTotal(ours.pdf) != sqliteGrandTotal(o) || printedGrandTotal(basePdf) != sqliteGrandTotal(o))
    state.SkipWithError("the grand totals differ from sqlite3's");
  state.SetItemsProcessed(int64_t(state.iterations()) * rows);
}

void BM_StartUp(benchmark::State& state, const std::string& name) {
  const Orders& o = orders(kStartUpRows);
  const Command ours = program(name, o.script("totals", name), o.pdf("totals", name));
  if (!runPairs(state, ours, sqlite3Totals(o))) return;
  double connects = -1;
  if (haveStrace()) {
    const std::string trace = straced({"-e", "trace=connect"}, ours);
    connects = 0;
    for (size_t at = trace.find("htons(631)"); at != std::string::npos; at = trace.find("htons(631)", at + 1))
      ++connects;
  }
  state.counters["cups_connects"] = connects;
}

void BM_StartUpFloor(benchmark::State& state) { runPairs(state, glyphFloor(), sqlite3Totals(orders(kStartUpRows))); }

void BM_StartUpOverFloor(benchmark::State& state, const std::string& name) {
  const Orders& o = orders(kStartUpRows);
  runPairs(state, program(name, o.script("totals", name), o.pdf("totals", name)), glyphFloor());
}

void BM_PreprocessedTotals(benchmark::State& state) {
  const Orders& o = orders(benchRows());
  const Command pre = program("ksq", o.script("preprocessed", "ksq"), o.pdf("preprocessed", "ksq"));
  const Command running = program("ksq", o.script("totals", "ksq"), o.pdf("totals", "ksq"));
  if (!runPairs(state, pre, running)) return;
  if (printedGrandTotal(pre.pdf) != sqliteGrandTotal(o)) state.SkipWithError("the grand totals differ from sqlite3's");
  double seeks = -1;
  if (haveStrace()) {
    // The summary's row of the seek calls: % time, seconds, usecs/call,
    // calls, then the errors (when any) and the name.
    std::istringstream summary(straced({"--seccomp-bpf", "-c", "-e", "trace=lseek"}, pre));
    seeks = 0;
    for (std::string line; std::getline(summary, line);) {
      const std::vector<std::string> w = words(line);
      if (w.size() >= 5 && w.back() == "lseek") seeks = std::atof(w[3].c_str());
    }
    seeks /= double(o.rows);
  }
  state.counters["seeks_per_row"] = seeks;
  state.SetItemsProcessed(int64_t(state.iterations()) * o.rows);
}

// The pages of a PDF: its page objects ("/Type /Page", not "/Pages").
int64_t pdfPages(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string word = "/Type /Page";
  std::string chunk(1 << 20, '\0'), text;
  int64_t pages = 0;
  while (in) {
    in.read(chunk.data(), std::streamsize(chunk.size()));
    text.append(chunk, 0, size_t(in.gcount()));
    // A word in the last word's length of the text is looked at again
    // with the next chunk, where the character after it is known.
    for (size_t at = text.find(word); at != std::string::npos && at + word.size() < text.size();
         at = text.find(word, at + 1))
      if (text[at + word.size()] != 's') ++pages;
    text.erase(0, text.size() > word.size() ? text.size() - word.size() : 0);
  }
  return pages;
}

// The demo's sample data (kes_samples), written once.
const std::string& sampleData() {
  static const std::string dir = [] {
    const std::string d = setup().dir + "/samples";
    need(std::system(("'" + std::string(KES_BINARY_DIR) + "/bin/kes_samples' '" + d + "' " +
                      std::to_string(kSampleOrders) + " > /dev/null")
                         .c_str()) == 0,
         "cannot write the sample data");
    return d;
  }();
  return dir;
}

void BM_ManyCalculations(benchmark::State& state, const std::string& name, int count) {
  const std::string dir = sampleData();
  test::ManyCalculations report;
  report.count = count;
  report.footerEvery = 1000;
  report.recordEvery = 1000;
  auto scriptFor = [&](const std::string& which) {
    const std::string script = dir + "/many_" + which + ".kss";
    std::ofstream(script) << report.script(which == "kxb" ? "MasterTable=" + dir + "/dbase3/ORDERS.DBF\n"
                                                            : "DataSource=" + std::string(kSampleSource) +
                                                                  "\nMasterTable=orders\n");
    return program(which, script, dir + "/many_" + which + ".pdf");
  };
  const Command ours = scriptFor(name);
  // ksq runs in pairs with kxb over the same report: ratio is ksq's time
  // to kxb's.
  if (name == "ksq" ? !runPairs(state, ours, scriptFor("kxb")) : runAlone(state, name, ours) < 0) return;
  Orders sample;
  sample.database = dir + "/sample.db";
  std::vector<std::string> grand = sqliteGrandTotal(sample);
  if (grand.size() == 4) grand = {"Grand", grand[2], grand[3]};
  const std::string text = pdfText(ours.pdf);
  const size_t at = text.find("Grand");
  if (at == std::string::npos || words(text.substr(at, text.find('\n', at) - at)) != grand)
    state.SkipWithError("the grand totals differ from sqlite3's");
  state.counters["calculations"] = count;
}

void BM_Listing(benchmark::State& state, const std::string& name) {
  const Orders& o = orders(benchRows());
  const Command ours = program(name, o.script("listing", name), o.pdf("listing", name));
  const double seconds = runAlone(state, name, ours);
  if (seconds < 0) return;
  const int64_t pages = pdfPages(ours.pdf);
  state.counters["pages"] = double(pages);
  if (seconds > 0) state.counters["pages_per_s"] = double(pages) / seconds;
  state.SetItemsProcessed(int64_t(state.iterations()) * o.rows);
}

const bool registered = [] {
  const int64_t sizes[] = {benchRows(), std::max<int64_t>(benchRows() / 10, 1)};
  for (int64_t rows : sizes)
    for (const char* name : {"kxb", "ksq", "ksq-text"})
      benchmark::RegisterBenchmark(("BM_TotalsOnly/" + std::string(name) + "/" + std::to_string(rows)).c_str(),
                                   [name, rows](benchmark::State& st) { BM_TotalsOnly(st, name, rows); })
          ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(rows >= 1000000 ? 5 : 9);
  for (const char* name : {"kxb", "ksq", "ksq-text"})
    benchmark::RegisterBenchmark(("BM_AgainstBaseline/" + std::string(name) + "/" + std::to_string(benchRows())).c_str(),
                                 [name](benchmark::State& st) { BM_AgainstBaseline(st, name, benchRows()); })
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);
  for (const char* name : {"kxb", "ksq"})
    benchmark::RegisterBenchmark((std::string("BM_StartUp/") + name).c_str(),
                                 [name](benchmark::State& st) { BM_StartUp(st, name); })
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(31);
  benchmark::RegisterBenchmark("BM_StartUp/floor", BM_StartUpFloor)
      ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(31);
  for (const char* name : {"kxb", "ksq"})
    benchmark::RegisterBenchmark((std::string("BM_StartUpOverFloor/") + name).c_str(),
                                 [name](benchmark::State& st) { BM_StartUpOverFloor(st, name); })
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(31);
  benchmark::RegisterBenchmark("BM_PreprocessedTotals/ksq", BM_PreprocessedTotals)
      ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
  for (const char* name : {"kxb", "ksq"})
    benchmark::RegisterBenchmark((std::string("BM_Listing/") + name).c_str(),
                                 [name](benchmark::State& st) { BM_Listing(st, name); })
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
  constexpr int kCalculations = 100000;
  for (const char* name : {"kxb", "ksq"})
    benchmark::RegisterBenchmark(
        ("BM_ManyCalculations/" + std::string(name) + "/" + std::to_string(kCalculations)).c_str(),
        [name](benchmark::State& st) { BM_ManyCalculations(st, name, kCalculations); })
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
  return true;
}();

}  // namespace
