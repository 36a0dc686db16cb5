// The ruler settings sheet and its View and Spacing pages.
#include "dialogs/fields/ruler_pages.h"

#include <algorithm>
#include <cstdio>

#include "resources/strings.h"

namespace kes {

namespace {

constexpr int kHelpRulerView = 1164, kHelpRulerSpacing = 1034;

constexpr ControlDecl kRulerViewControls[] = {
    {RulerViewPage::kIdTop, ControlKind::CheckBox, "&Top Horizontal"},
    {RulerViewPage::kIdBottom, ControlKind::CheckBox, "&Bottom Horizontal"},
    {RulerViewPage::kIdLeft, ControlKind::CheckBox, "&Left Vertical"},
    {RulerViewPage::kIdRight, ControlKind::CheckBox, "&Right Vertical"},
};
const DialogTemplate kRulerViewTemplate{{}, 10085, "View", kRulerViewControls};

// The end labels "4" and "30" are plain text that does not follow kMinRulerSpacing and
// kMaxRulerSpacing, so a change of the range has to be made here too.
constexpr ControlDecl kRulerSpacingControls[] = {
    {RulerSpacingPage::kIdHorizontalGroup, ControlKind::GroupBox, "Horizontal Spacing:"},
    {-1, ControlKind::Static, "4", 0, RulerSpacingPage::kIdHorizontalGroup},
    {RulerSpacingPage::kIdHorizontal, ControlKind::Slider, "", kCtlSameRow, RulerSpacingPage::kIdHorizontalGroup},
    {-1, ControlKind::Static, "30", kCtlSameRow, RulerSpacingPage::kIdHorizontalGroup},
    {RulerSpacingPage::kIdVerticalGroup, ControlKind::GroupBox, "Vertical Spacing:"},
    {-1, ControlKind::Static, "4", 0, RulerSpacingPage::kIdVerticalGroup},
    {RulerSpacingPage::kIdVertical, ControlKind::Slider, "", kCtlSameRow, RulerSpacingPage::kIdVerticalGroup},
    {-1, ControlKind::Static, "30", kCtlSameRow, RulerSpacingPage::kIdVerticalGroup},
    {RulerSpacingPage::kIdNote, ControlKind::Static,
     "Enter lower numbers to provide coarser ruler scales.  Enter higher numbers to provide finer ruler "
     "scales."},
};
const DialogTemplate kRulerSpacingTemplate{{}, 10048, "Spacing", kRulerSpacingControls};

// Values inside the range pass through; outside it the nearer end is taken, so 3 gives 4 and 31
// gives 30.
int clampSpacing(int v) { return std::clamp(v, kMinRulerSpacing, kMaxRulerSpacing); }

}  // namespace

RulerPropertyPage::RulerPropertyPage(CKesDoc& doc, const DialogTemplate& t, int helpTopic)
    : PropertyPage(t), m_doc(doc), m_helpTopic(helpTopic) {}

// Reaches the other pages through the sheet and casts each one without a check, so a page added to
// this sheet must derive from RulerPropertyPage. The store steps run before the views are told, so
// a view that redraws at once finds the new flags in the document.
bool RulerPropertyPage::onApply() {
  if (PropertySheet* s = sheet())
    for (int i = 0; i < s->pageCount(); ++i) static_cast<RulerPropertyPage*>(s->page(i))->StoreSettings();
  m_doc.UpdateViewsWithHint(103);
  m_doc.SetModifiedFlag(true);
  return true;
}

void RulerPropertyPage::onCommandHelp() { m_doc.dialogs().ShowDialogHelp(*this, uint32_t(m_helpTopic)); }

bool RulerPropertyPage::onHelpInfo(int) {
  onCommandHelp();
  return true;
}

// The flags are copied when the page is built, before it has a window. StoreSettings relies on
// this when the page was never shown.
RulerViewPage::RulerViewPage(CKesDoc& doc, int* startPage)
    : RulerPropertyPage(doc, kRulerViewTemplate, kHelpRulerView),
      m_top(doc.m_settings.showTopRuler),
      m_bottom(doc.m_settings.showBottomRuler),
      m_left(doc.m_settings.showLeftRuler),
      m_right(doc.m_settings.showRightRuler),
      m_startPage(startPage) {}

bool RulerViewPage::onInitDialog(intptr_t) {
  checkButton(kIdTop, m_top ? 1 : 0);
  checkButton(kIdBottom, m_bottom ? 1 : 0);
  checkButton(kIdLeft, m_left ? 1 : 0);
  checkButton(kIdRight, m_right ? 1 : 0);
  return true;
}

bool RulerViewPage::onSetActive() {
  if (m_startPage) *m_startPage = 0;
  return RulerPropertyPage::onSetActive();
}

// Runs for a page the user may never have opened. Without a window there are no boxes to read, so
// the members still hold the values from the constructor and the document gets back what it had.
void RulerViewPage::StoreSettings() {
  if (isCreated()) {
    m_top = isChecked(kIdTop);
    m_bottom = isChecked(kIdBottom);
    m_left = isChecked(kIdLeft);
    m_right = isChecked(kIdRight);
  }
  SettingsValues& s = m_doc.m_settings;
  s.showTopRuler = m_top;
  s.showBottomRuler = m_bottom;
  s.showLeftRuler = m_left;
  s.showRightRuler = m_right;
}

RulerSpacingPage::RulerSpacingPage(CKesDoc& doc)
    : RulerPropertyPage(doc, kRulerSpacingTemplate, kHelpRulerSpacing),
      m_pitch(doc.m_nPitch),
      m_linesPerInch(doc.m_nLinesPerInch) {}

// Both sliders get their range before their position, so no position is set against a range not
// yet given. The answer is false because the focus is placed here; the View page places none and
// answers true.
bool RulerSpacingPage::onInitDialog(intptr_t) {
  for (int id : {kIdHorizontal, kIdVertical}) {
    setRange(id, kMinRulerSpacing, kMaxRulerSpacing);
    setSliderSteps(id, 2, 4, 2);
  }
  setPos(kIdHorizontal, m_pitch);
  setPos(kIdVertical, m_linesPerInch);
  ShowCaptions();
  setFocus(m_focusVertical ? kIdVertical : kIdHorizontal);
  return false;
}

void RulerSpacingPage::ShowCaptions() {
  char text[64];
  std::snprintf(text, sizeof text, "Horizontal Spacing: %u", unsigned(m_pitch));
  setText(kIdHorizontalGroup, text);
  std::snprintf(text, sizeof text, "Vertical Spacing: %u", unsigned(m_linesPerInch));
  setText(kIdVerticalGroup, text);
}

// A scroll of either slider reads both positions, which keeps the two members and the two captions
// in step without asking which one moved. Other notifications go on to the base class.
intptr_t RulerSpacingPage::onNotify(int id, const NotifyInfo& info) {
  if (info.code == NotifyCode::Scroll && (id == kIdHorizontal || id == kIdVertical)) {
    m_pitch = pos(kIdHorizontal);
    m_linesPerInch = pos(kIdVertical);
    ShowCaptions();
    return 0;
  }
  return RulerPropertyPage::onNotify(id, info);
}

// Reads the sliders once more instead of relying on the last scroll notification. After the clamp
// a value is at most 30, so the narrowing to int16_t loses nothing.
bool RulerSpacingPage::onApply() {
  m_pitch = clampSpacing(pos(kIdHorizontal));
  m_linesPerInch = clampSpacing(pos(kIdVertical));
  m_doc.m_nPitch = m_pitch;
  m_doc.m_nLinesPerInch = int16_t(m_linesPerInch);
  return true;
}

RulerSheet::RulerSheet(CKesDoc& doc, int firstPage)
    : PropertySheet(resourceString(kStrRulersCaption), doc.dialogs().MainWindow(), firstPage) {}

int RunRulerSettings(CKesDoc& doc, int firstPage, int* startPage) {
  // The pages outlive the sheet that holds them.
  RulerViewPage view(doc, startPage);
  RulerSpacingPage spacing(doc);
  RulerSheet sheet(doc, firstPage);
  // The order of these calls gives the pages their numbers: View is 0 and Spacing is 1, which is
  // what firstPage counts on.
  sheet.addPage(&view);
  sheet.addPage(&spacing);
  if (sheet.doModal() != 1) return 0;
  // The pitch may have changed, and the report's width in columns depends on it.
  doc.ComputePrintableWidth();
  // The link is optional, so it is tested before the call.
  if (doc.m_layoutViewLinks.showRulers) doc.m_layoutViewLinks.showRulers(true);
  return 1;
}

}  // namespace kes
