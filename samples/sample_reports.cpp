/*
** The demo's sample reports: for each edition, the grouped orders and the
** customer labels are built from their report scripts through the File
** New flow, and the customer list as an instant report; each is saved as
** a report file with Save As's writer. The charted report is built from
** its script too, then gets its charts as the chart placement puts them, the
** editor's choices given here. Nothing is asked: message boxes take their
** default answers and their texts go to stderr.
**
** Folder layout written:
**   OUT/kxb/orders.kss, labels.kss,  the scripts as run, with the full path
**           charts.kss               of their master table
**   OUT/kxb/orders.kxb, labels.kxb, charts.kxb, customers.kxb
**   OUT/ksq/...                      the same for the SQL edition (.ksq)
*/
#include "samples/sample_reports.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>
#include <vector>

#include "app/new_report_links.h"
#include "app/program_main.h"
#include "charts/chart_data.h"
#include "charts/kes_chart.h"
#include "data/sql/composite_sql.h"
#include "dialogs/report/new_report_flow.h"
#include "composite/composite.h"
#include "dialogs/charts/chart_entries.h"
#include "document/chart_editor.h"
#include "document/kes_doc.h"
#include "document/rep_io.h"
#include "model/band_line.h"
#include "platform/char_case.h"
#include "platform/edition.h"
#include "platform/ui/scripted_host.h"

namespace kes::samples {

namespace {

namespace fs = std::filesystem;

// The SQL edition's data source of the sample database.
constexpr const char* kSamplesSource = "Samples";

struct EditionReports {
  Edition edition;
  const char* folder;       // below the output folder, and of the scripts
  const char* listMaster;   // the instant report's master table
};

constexpr EditionReports kEditions[] = {
    {Edition::Xbase, "kxb", "foxpro/CUSTOMER.DBF"},
    {Edition::Sql, "ksq", "customer"},
};
constexpr const char* kScripts[] = {"orders", "labels", "charts"};

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return in ? text.str() : std::string();
}

// The script as it is run: a MasterTable that names a file by a relative
// path gets the path below the sample folder, so that the script runs
// from any folder.
std::string scriptForRun(const std::string& script, const std::string& samplesFolder) {
  std::istringstream in(script);
  std::string out, line;
  constexpr std::string_view key = "MasterTable=";
  while (std::getline(in, line)) {
    if (line.size() > key.size() && equalNoCaseAscii(std::string_view(line).substr(0, key.size()), key) && isXbase() &&
        fs::path(line.substr(key.size())).is_relative())
      line = std::string(key) + fs::absolute(fs::path(samplesFolder) / line.substr(key.size())).string();
    out += line + "\n";
  }
  return out;
}

// One document of the edition, with what the program gives it: the SQL
// edition's data layer and the new-report links.
class SampleDocument {
 public:
  SampleDocument() {
    // The program's start: report objects, then the settings, which start
    // the expression engine and read the screen's metrics.
    m_made = m_doc.CreateReportObjects() && m_doc.LoadSettings();
    if (!m_made) return;
    CKesComposite* c = m_doc.composite();
    if (!isXbase()) {
      m_sql = std::make_unique<KesCompositeSql>(m_doc, *c);
      c->SetDataAccess(m_sql.get());
    }
    InstallNewReportLinks(m_doc);
  }
  ~SampleDocument() {
    if (!m_made) return;
    CKesComposite* c = m_doc.composite();
    c->ClearDataModel();
    if (m_sql) {
      c->SetDataAccess(nullptr);
      m_sql->StopQueryLibrary();
    }
  }
  SampleDocument(const SampleDocument&) = delete;
  SampleDocument& operator=(const SampleDocument&) = delete;
  bool made() const { return m_made; }
  CKesDoc& doc() { return m_doc; }
  // The SQL edition's sample source, connected and current.
  bool connectSamples() {
    if (!m_sql || m_sql->ConnectDataSource(kSamplesSource, 0, 1, nullptr) != 1) return false;
    m_sql->SelectDataSource(kSamplesSource);
    return true;
  }

 private:
  CKesDoc m_doc;
  bool m_made = false;
  std::unique_ptr<KesCompositeSql> m_sql;
};

// Saves the built report with Save As's writer, which replaces a report
// of an earlier run only once the new one is complete.
bool saveReport(CKesDoc& doc, const std::string& path) {
  return doc.OnSaveDocument(path) && doc.repIO()->m_bSaved;
}

// The chart editor's choices for one sample chart: a type, a title, the
// value and label fields, the palette.
struct SampleChart {
  int bandKind;
  int type;
  const char* title;
  const char* value;
  const char* label;
  int palette;
};

// Each status's order totals by month; each status's share of them all.
constexpr SampleChart kSampleCharts[] = {
    {kBandGroupFooter1, kChartBar, "Order totals by month", "MonthSum", "Month", 7},
    {kBandSummary, kChartPie, "Share of each status", "StatusSum", "Status", 5},
};

// Answers the editor with the sample chart's choices, as a user's OK.
class SampleChartEditor : public ChartEditor {
 public:
  SampleChartEditor(const SampleChart& chart, int value, int label) : m_chart(chart), m_value(value), m_label(label) {}
  bool EditChart(CKesDoc&, ChartEntry&, CChartData& model, bool) override {
    model.m_chartType = m_chart.type;
    model.m_typeIndex = m_chart.type == kChartPie ? 1 : 0;
    model.m_title = m_chart.title;
    model.m_seriesFields = {m_value};
    model.m_labelField = model.m_sortField = m_label;
    model.m_palette = m_chart.palette;
    model.m_legend = m_chart.type == kChartPie;
    model.m_labelPoints = 0;
    if (m_chart.type == kChartPie) model.m_pieLabels = kPiePercentages;  // each slice named with its share
    model.m_modified = 1;
    return true;
  }

 private:
  const SampleChart& m_chart;
  int m_value, m_label;
};

int fieldIndex(CKesComposite& c, const char* name) {
  for (int i = 0; i < c.fieldCount(); ++i)
    if (equalNoCaseAscii(c.FieldByIndex(uint32_t(i))->name, name)) return i;
  return -1;
}

// Each sample chart placed over the empty band lines that follow its
// band's first line, 4.5 inches wide.
bool placeSampleCharts(CKesDoc& doc) {
  CKesComposite& c = *doc.composite();
  for (const SampleChart& chart : kSampleCharts) {
    int first = -1, last = -1;
    for (int i = 0; i < kMaxBandLines && doc.bandLine(i).kind != kBandEnd; ++i)
      if (doc.bandLine(i).kind == chart.bandKind) {
        if (first < 0) first = i;
        last = i;
      }
    const int value = fieldIndex(c, chart.value), label = fieldIndex(c, chart.label);
    if (first < 0 || last <= first + 1 || value < 0 || label < 0) return false;
    const BandLine& top = doc.bandLine(first + 1);
    const int y = top.bottom - top.pixelHeight + 1;
    const int x = doc.ColumnsToPixels(1) * doc.m_nPitch / 2;
    const int width = doc.ColumnsToPixels(1) * doc.m_nPitch * 9 / 2;
    SampleChartEditor editor(chart, value, label);
    doc.m_chartEditor = &editor;
    const int placed = InsertChart(doc, 0, x, y, x + width, doc.bandLine(last).bottom - 2);
    doc.m_chartEditor = nullptr;
    if (placed != 1) return false;
  }
  return true;
}

bool buildFromScript(const std::string& script, const std::string& report, bool charts) {
  SampleDocument sample;
  if (!sample.made()) return false;
  CKesDoc& doc = sample.doc();
  std::string master;
  if (!GetScriptMasterTable(doc, script, master)) return false;
  doc.m_newReportMode = 10;
  if (NewReportFlow(doc, master, false, false, false) != 1) return false;
  if (charts && !placeSampleCharts(doc)) return false;
  return saveReport(doc, report);
}

bool buildInstant(const std::string& master, const std::string& report) {
  SampleDocument sample;
  if (!sample.made()) return false;
  if (!isXbase() && !sample.connectSamples()) return false;
  CKesDoc& doc = sample.doc();
  doc.m_newReportMode = 2;
  if (NewReportFlow(doc, master, false, false, false) != 1) return false;
  // The customer list is wider than a portrait page: it prints across the
  // page's length.
  doc.m_page.landscape = 1;
  return saveReport(doc, report);
}

}  // namespace

int buildSampleReports(const std::string& samplesFolder, const std::string& outFolder,
                       const std::string& scriptsFolder) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "kes_samples";
  static char* argv[] = {name, nullptr};
  qInstallMessageHandler(quietQtMessages);
  QApplication qt(argc, argv);
  ScriptedDialogHost boxes;
  int failed = 0;
  for (const EditionReports& e : kEditions) {
    setEdition(e.edition);
    const std::string folder = outFolder + "/" + e.folder;
    fs::create_directories(folder);
    const std::string ext = "." + toLowerAscii(editionNames().reportExt);
    auto done = [&](const std::string& report, bool built) {
      for (const auto& m : boxes.messages()) std::fprintf(stderr, "kes_samples: %s\n", m.text.c_str());
      boxes.clearMessages();
      if (built) {
        std::printf("report: %s\n", report.c_str());
      } else {
        std::fprintf(stderr, "kes_samples: %s not built\n", report.c_str());
        ++failed;
      }
    };
    for (const char* s : kScripts) {
      const std::string text = readText(scriptsFolder + "/" + e.folder + "/" + s + ".kss");
      const std::string script = folder + "/" + s + ".kss", report = folder + "/" + s + ext;
      std::ofstream(script, std::ios::binary) << scriptForRun(text, samplesFolder);
      done(report, !text.empty() && buildFromScript(script, report, std::string_view(s) == "charts"));
    }
    const std::string master = isXbase() ? fs::absolute(fs::path(samplesFolder) / e.listMaster).string()
                                         : std::string(e.listMaster);
    const std::string report = folder + "/customers" + ext;
    done(report, buildInstant(master, report));
  }
  std::fflush(stdout);
  return failed ? 1 : 0;
}

}  // namespace kes::samples
