/*
 * Edits the face and size of four kinds of chart text through one shared pair of lists, and runs
 * the sheet for the chart defaults. m_kind says whose values the lists show; choosing another kind
 * first saves the lists to the old one, then loads the new one. Each change goes straight into the
 * model and redraws the preview. A size is held as an index into kChartSizePercent, a face by
 * name. The defaults sheet shows the same page on a model and chart of its own, and the settings
 * are written only after OK.
 */
#include "dialogs/charts/chart_font_page.h"

#include <array>

#include "charts/chart_data.h"
#include "charts/kes_chart.h"
#include "document/kes_doc.h"
#include "output/font_table.h"
#include "output/kesdoc_output.h"
#include "platform/gdi/font.h"
#include "platform/library_manager.h"
#include "platform/profile.h"
#include "resources/strings.h"

namespace kes {

namespace {

using F = CChartFontPage;
// The four radio ids run from 1113 to 1116 without a gap, because the code turns an id into a kind
// by subtraction. Name is sorted, so its lines do not follow the font table and faces are looked
// up by text; Size is unsorted, so its line number is the size index.
constexpr ControlDecl kFontControls[] = {
    {F::kIdcTitleKind, ControlKind::RadioButton, "Title", kCtlGroupStart, 0, 0, QRect(8, 8, 130, 22)},
    {F::kIdcAxisKind, ControlKind::RadioButton, "Axis Titles", 0, 0, 0, QRect(8, 32, 130, 22)},
    {F::kIdcLabelKind, ControlKind::RadioButton, "Label", 0, 0, 0, QRect(8, 56, 130, 22)},
    {F::kIdcLegendKind, ControlKind::RadioButton, "Legend", 0, 0, 0, QRect(8, 80, 130, 22)},
    {F::kIdcFontGroup, ControlKind::GroupBox, "Font", 0, 0, 0, QRect(8, 110, 282, 92)},
    {1126, ControlKind::Static, "Name", 0, F::kIdcFontGroup, 0, QRect(18, 134, 58, 16)},
    {F::kIdcName, ControlKind::ComboDropList, "", kCtlSort | kCtlGroupStart, F::kIdcFontGroup, 0,
     QRect(80, 130, 200, 24)},
    {1127, ControlKind::Static, "Size", 0, F::kIdcFontGroup, 0, QRect(18, 168, 58, 16)},
    {F::kIdcSize, ControlKind::ComboDropList, "", 0, F::kIdcFontGroup, 0, QRect(80, 164, 200, 24)},
    {-1, ControlKind::GroupBox, "Palette", 0, 0, 0, QRect(8, 210, 282, 58)},
    {F::kIdcPalette, ControlKind::ComboDropList, "", 0, 0, 0, QRect(18, 232, 262, 24)},
    kChartPreviewControl,
};
const DialogTemplate kFontTemplate{"", 953, "Font", kFontControls, kChartPageSize};

// Needs a name for each entry of kChartSizePercent, in the same order, since the fill loop uses
// one index for both.
constexpr const char* kSizeNames[] = {"Smallest", "Smaller", "Small", "Normal", "Large", "Larger", "Largest"};
constexpr const char* kKindCaptions[] = {"Title Font", "Axis Title Font", "Data Label Font", "Legend Font"};
constexpr uint8_t kSymbolCharSet = 2;

// Points into the model, so writing through it changes the model directly.
struct KindFields {
  std::string* face;
  int32_t* size;
};
// The model's face and size of a text kind; none for a kind outside 0-3.
bool fieldsOf(CChartData& m, int kind, KindFields& out) {
  switch (kind) {
    case 0: out = {&m.m_titleFace, &m.m_titleSize}; return true;
    case 1: out = {&m.m_axisTitleFace, &m.m_axisTitleSize}; return true;
    case 2: out = {&m.m_dataLabelFace, &m.m_dataLabelSize}; return true;
    case 3: out = {&m.m_legendFace, &m.m_legendSize}; return true;
    default: return false;
  }
}

// An index outside the table, such as -1, becomes kChartSizeNormal.
int validSize(int index) { return index >= 0 && index < int(kChartSizePercent.size()) ? index : kChartSizeNormal; }

}  // namespace

CChartFontPage::CChartFontPage(CChartData& model, CKesDoc& doc, ChartEntry& entry)
    : CChartPage(model, doc, entry, kFontTemplate) {}

bool CChartFontPage::onInitDialog(intptr_t param) {
  for (size_t i = 0; i < kChartSizePercent.size(); ++i)
    setItemData(kIdcSize, addString(kIdcSize, kSizeNames[i]), kChartSizePercent[i]);
  m_kind = model().m_fontPageStart;
  const FontTable& fonts = doc().output().m_FontTable;
  for (size_t i = 0; i < fonts.count(); ++i) {
    const uint8_t* e = fonts.entry(i);
    if (!(e[kFontFlags] & kFontTrueTypeFlag) || e[kFontLfCharSet] == kSymbolCharSet) continue;
    addString(kIdcName, fontEntryFace(e));
  }
  // Palettes are added in number order, so the line selected is the palette number itself.
  for (int i = 0; i < kChartPaletteCount; ++i)
    addString(kIdcPalette, resourceString(uint32_t(kChartPaletteNameString + i)));
  setCurSel(kIdcPalette, model().m_palette);  // a palette outside the list selects nothing
  showKind(m_kind);
  return CChartPage::onInitDialog(param);
}

std::string CChartFontPage::SelectFontTarget(int kind) {
  KindFields f;
  // This check also guards the caption lookup below, which has entries for kinds 0 to 3 only.
  if (!fieldsOf(model(), kind, f)) return {};
  setText(kIdcFontGroup, kKindCaptions[kind]);
  setCurSel(kIdcSize, validSize(*f.size));
  return *f.face;
}

// The kind's face in Name; a face the system lacks (or none, which draws
// in the base face or Arial) shows the face the chart is drawn in
// instead, while the kind keeps its own until another is chosen.
void CChartFontPage::showKind(int kind) {
  if (kind >= 0 && kind <= 3) checkRadioButton(kIdcTitleKind, kIdcLegendKind, kIdcTitleKind + kind);
  const std::string face = SelectFontTarget(kind);
  m_drawnFaceShown = -1;
  int at = face.empty() ? -1 : findStringExact(kIdcName, -1, face);
  if (at < 0) {
    // The face asked for is the kind's own, else the model's base face, else kChartFace;
    // substituteFace then gives the one to look up in the list.
    const std::string& asked = !face.empty() ? face : !model().m_baseFace.empty() ? model().m_baseFace : kChartFace;
    at = findStringExact(kIdcName, -1, gdi::substituteFace(asked));
    m_drawnFaceShown = at;
  }
  // When the substitute is not listed either, nothing is selected, and SaveFontSize then stores
  // neither face nor size.
  setCurSel(kIdcName, at);
}

void CChartFontPage::SaveFontSize(int kind) {
  const int size = curSel(kIdcSize), name = curSel(kIdcName);
  KindFields f;
  if (size < 0 || name < 0 || !fieldsOf(model(), kind, f)) return;
  *f.size = validSize(size);
  if (name != m_drawnFaceShown) *f.face = itemText(kIdcName, name);
}

bool CChartFontPage::onSetActive() {
  UpdatePreview();
  return CChartPage::onSetActive();
}

// The lists are not saved here, since onCommand has already stored each change.
bool CChartFontPage::onKillActive() {
  // The kinds' own faces apply from now on.
  model().m_baseFace.clear();
  return CChartPage::onKillActive();
}

void CChartFontPage::onCommand(int id, Notify code) {
  if (code == Notify::Clicked && id >= kIdcTitleKind && id <= kIdcLegendKind) {
    // Must come before m_kind changes, or the old kind's face and size would be written to the new
    // one. Id 1115, for example, gives kind 2.
    SaveFontSize(m_kind);
    m_kind = id - kIdcTitleKind;
    showKind(m_kind);
  } else if (code == Notify::SelChange && (id == kIdcName || id == kIdcSize)) {
    // Cleared before saving; otherwise picking the very line shown as a substitute would not be
    // stored.
    if (id == kIdcName) m_drawnFaceShown = -1;  // a face chosen is the kind's own
    SaveFontSize(m_kind);
  } else if (code == Notify::SelChange && id == kIdcPalette) {
    if (curSel(kIdcPalette) >= 0) model().m_palette = curSel(kIdcPalette);
  } else {
    return CChartPage::onCommand(id, code);
  }
  // Reached by all the handled cases, a mere change of kind included.
  MarkModified();
  UpdatePreview();
}

// ---- Chart Defaults -------------------------------------------------------------

CDefaultChartSheet::CDefaultChartSheet(CKesDoc& doc)
    : PropertySheet("Chart Defaults"), m_model(std::make_unique<CChartData>()), m_font(*m_model, doc, m_entry) {
  // The page's preview needs a chart in the entry to draw; without one UpdatePreview returns at
  // once.
  m_entry.chart = std::make_shared<CKesChart>(&doc.chartHost());
  addPage(&m_font);
}

// The page is a member and is destroyed before the base class, so it is taken out of the sheet
// first. Removing from the end keeps the index valid.
CDefaultChartSheet::~CDefaultChartSheet() {
  while (pageCount() > 0) removePage(pageCount() - 1);
}

void RunChartDefaults(CKesDoc& doc) {
  // The faces come from the document's font table, which is there
  // before any report is.
  if (doc.output().m_FontTable.count() == 0) doc.BuildFontTable();
  CDefaultChartSheet sheet(doc);
  CChartData& m = sheet.model();
  // Both values must be set before doModal, because the page selects the palette and looks for a
  // fallback face as it starts.
  m.m_baseFace = doc.m_settings.chartFontBase.substr(0, kChartFaceLimit);
  m.m_palette = doc.m_settings.chartPalette;
  if (sheet.doModal() != kIdOk) return;
  // The page empties the base face as it is left: the face the sheet
  // began with stays; the palette chosen is kept.
  doc.m_settings.chartPalette = m.m_palette;
  const std::string ini = libraryManager().iniPath();
  // Written from the settings, not from the model, whose base face is empty once the page has been
  // left.
  writePrivateProfileString("Defaults", "ChartFontBase", doc.m_settings.chartFontBase.substr(0, kChartFaceLimit).c_str(),
                            ini.c_str());
  writeProfileInt(ini, "Defaults", "ChartPalette", m.m_palette);
}

}  // namespace kes
