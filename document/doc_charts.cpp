/*
** The document's chart operations: the chart server opened for the
** report and its pictures read back, the chart model's questions answered
** from the report (fields by position, band lines), the upkeep of the
** charts' field references when fields are read, deleted or moved, and
** the charts' step of the check before a run.
*/
#include "charts/kes_chart.h"
#include <QPicture>
#include <algorithm>
#include <unistd.h>

#include "charts/chart_server.h"
#include "charts/chart_upkeep.h"
#include "document/kes_doc.h"
#include "expr/collation.h"
#include "output/group_totals.h"
#include "output/value_format.h"
#include "model/band_line.h"
#include "platform/gdi/metafile.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr uint32_t kStrCannotOpenFile = 620;
constexpr uint32_t kStrErrorWriting = 1066;
constexpr char kUndrawableValues[] =
    "The chart %s leaves out %d value(s) it cannot draw: a figure too large to draw, or a share below 0 in a pie";
constexpr char kUntitledChart[] = "without a title";

// A picture the server wrote, framed at the chart's size; none when the
// file does not hold one.
std::shared_ptr<const gdi::Metafile> loadMetafileFile(const std::string& path, int width, int height) {
  auto mf = std::make_shared<gdi::Metafile>();
  if (!mf->picture.load(QString::fromStdString(path))) return nullptr;
  mf->frame = QRect(0, 0, width, height);
  return mf;
}

class DocChartHost : public ChartHost {
 public:
  explicit DocChartHost(CKesDoc& doc) : m_doc(doc) {}
  FieldRecord* ChartField(int position) override {
    CKesComposite* c = m_doc.composite();
    return c && position >= 0 && position < c->fieldCount() ? c->FieldByIndex(uint32_t(position)) : nullptr;
  }
  FieldRecord* ChartFirstField() override {
    CKesComposite* c = m_doc.composite();
    return c ? c->firstField() : nullptr;
  }
  int ChartFieldCount() override {
    CKesComposite* c = m_doc.composite();
    return c ? c->fieldCount() : 0;
  }
  int ChartBandLineAtY(int32_t y) override { return m_doc.BandLineFromY(y); }
  int ChartBandKind(int line) override {
    return line >= 0 && line < kMaxBandLines ? int(m_doc.bandLine(line).kind) : int(kBandEnd);
  }
  int ChartRunMode() override {
    CKesComposite* c = m_doc.composite();
    return c ? c->m_runMode : 0;
  }
  // The run's callers hand values only while records are read: the pass
  // marks its reading, the main run feeds as it prints.
  bool ChartFeeding() override {
    CKesComposite* c = m_doc.composite();
    return c && (c->m_chartPassActive || c->m_runMode == 3);
  }
  int ChartGroupField(int level) override {
    return level >= 0 && level < 8 ? m_doc.m_groups[size_t(level)].field : -1;
  }
  bool ChartGroupBroken(int level) override {
    return level >= 0 && level < 8 && (m_doc.m_groups[size_t(level)].runtime & kLevelBroke);
  }
  int ChartGroupsBegun(int level, bool previousRecord) override {
    return m_doc.groupRun().totals().groupsBegun(level, previousRecord);
  }
  const uint8_t* ChartFieldValueForBand(const FieldRecord& field, int bandKind) override {
    const CKesDoc::BandValues* run = m_doc.m_chartBandValues;
    return run && *run ? (*run)(field, bandKind) : kes::ChartFieldValueForBand(field, bandKind);
  }
  int ChartFieldValueSize(const FieldRecord& field) override {
    CKesComposite* c = m_doc.composite();
    return c ? c->GetValueSize(&field) : 0;
  }
  std::string ChartFormatValue(FieldRecord& field, const uint8_t* value) override {
    return m_doc.FormatChartValue(&field, value);
  }
  int ChartCompareText(std::string_view a, std::string_view b) override {
    CKesComposite* c = m_doc.composite();
    return collateCompare(a, b, 1, c ? c->collation().compareCase : 1);
  }
  uint8_t ChartHardSpace() override {
    CKesComposite* c = m_doc.composite();
    return c ? c->m_hardSpace : 0;
  }

 private:
  CKesDoc& m_doc;
};

}  // namespace

int CKesDoc::LoadChartServer() {
  std::string missing;
  if (OpenChartServer(&missing)) return 1;
  if (!missing.empty()) messages().ShowErrorFormat(resourceString(kStrCannotOpenFile), missing);
  return 0;
}

void CKesDoc::UnloadChartServer() {
  if (!chartServerLoaded()) return;
  // The charts are the report's and outlive the server (the frame goes
  // before the document); only the drawings are let go.
  for (const auto& entry : m_charts) entry->picture.reset();
  CloseChartServer();
}

std::shared_ptr<const gdi::Metafile> CKesDoc::RenderChartPicture(ChartEntry& entry, const ChartArrays* data,
                                                                 int* undrawable) {
  if (undrawable) *undrawable = 0;
  if (!chartServerLoaded() || !entry.chart) return nullptr;
  const int width = entry.right - entry.left, height = entry.bottom - entry.top;
  const std::string path = DrawChartFile(*entry.chart, width, height, data, undrawable);
  if (path.empty()) return nullptr;
  std::shared_ptr<const gdi::Metafile> picture = loadMetafileFile(path, width, height);
  unlink(path.c_str());
  return picture;
}

std::shared_ptr<const gdi::Metafile> CKesDoc::imbedChart(ChartEntry& entry, bool previousGroup,
                                                          const BandValues& bandValues) {
  if (!entry.chart || !LoadChartServer()) return nullptr;
  ChartArrays arrays;
  m_chartBandValues = &bandValues;
  const bool made = entry.chart->MakeArrays(arrays, previousGroup);
  m_chartBandValues = nullptr;
  if (!made) {
    entry.chart->CleanUpArrays(arrays);
    return nullptr;
  }
  int undrawable = 0;
  std::shared_ptr<const gdi::Metafile> picture = RenderChartPicture(entry, &arrays, &undrawable);
  entry.chart->CleanUpArrays(arrays);
  // Said once a run for each chart: a chart in a footer draws once a group.
  if (undrawable > 0 && !entry.chart->m_undrawableSaid) {
    entry.chart->m_undrawableSaid = true;
    const std::string& title = entry.chart->m_title;
    messages().ShowWarningFormat2(kUndrawableValues, title.empty() ? std::string(kUntitledChart) : "\"" + title + "\"",
                                  undrawable);
  }
  if (!picture) return nullptr;
  entry.picture = picture;
  std::string& file = entry.chart->m_pictureFileName;
  if (!file.empty()) {
    // The chart still prints; the file it should have left is reported.
    if (!gdi::saveMetafileAsImage(*picture, entry.right - entry.left, entry.bottom - entry.top, file))
      messages().ShowErrorFormat(resourceString(kStrErrorWriting), file.c_str());
    file.clear();
  }
  return picture;
}

ChartHost& CKesDoc::chartHost() {
  if (!m_chartHost) m_chartHost = std::make_unique<DocChartHost>(*this);
  return *m_chartHost;
}

int CKesDoc::QueryChartSupport() const { return 1; }

int CKesDoc::ChartEntryIndex(const ChartEntry* entry) const {
  for (size_t i = 0; i < m_charts.size(); ++i)
    if (m_charts[i].get() == entry) return int(i);
  return 0;
}

void CKesDoc::DeleteAllChartEntries() {
  for (const auto& entry : m_charts)
    if (m_pCurrentItem == entry.get()) m_pCurrentItem = nullptr;
  m_charts.clear();
}

int CKesDoc::ValidateCharts() {
  ChartEntry* failed = nullptr;
  const int first = FirstChartError(m_charts, &failed);
  if (!first) return 1;
  m_chartMustBeEdited = 1;
  ShowChartError(first, failed);
  return 0;
}

std::string CKesDoc::FormatChartValue(FieldRecord* field, const uint8_t* value) {
  // The formatter keeps a reference to its settings: they live as long.
  const ValueFormatSettings settings = RunValueFormatSettings();
  KesValueFormat format(m_settings.locale, m_dateText, m_timeText, m_output, settings);
  uint8_t printed[kItemTextSize];
  const int n = format.FormatFieldValue(field, printed, value, -1, kFormatExport, nullptr);
  // At most 100 characters, as the chart's label room holds.
  return std::string(reinterpret_cast<const char*>(printed), size_t(std::clamp(n, 0, 100)));
}

ChartEntry* CKesDoc::ChartOnPageBand(const std::vector<LayoutItem*>& items) const {
  for (LayoutItem* i : items) {
    if (!(i->itemFlags & kItemChart) || i->shape != LayoutItem::Shape::Chart) continue;
    auto* entry = static_cast<ChartEntry*>(i);
    const bool byBottom = entry->chart ? entry->chart->m_anchor != 0 : entry->anchor != 0;
    const int line = BandLineFromY(byBottom ? entry->bottom : entry->top);
    if (line < 0 || line >= kMaxBandLines) continue;
    const int kind = m_bandLines[size_t(line)].kind;
    if (kind == kBandPageHeader || kind == kBandPageFooter) return entry;
  }
  return nullptr;
}

int CKesDoc::ChartBandKind(const ChartEntry& chart) const { return m_bandLines[chart.bandLine].kind; }

// A chart in the title or a group header collects its points before the
// run.
bool CKesDoc::HasHeaderCharts() const {
  for (const auto& chart : m_charts) {
    const int kind = ChartBandKind(*chart);
    if (kind == kBandTitle || isGroupHeaderKind(kind)) return true;
  }
  return false;
}

}  // namespace kes
