/*
 * Lets the user edit the defaults for paper, margins, logical texts, rulers, font and colour, and
 * saves them. RunDefaultSettingsDialog copies the document's settings into a
 * DefaultSettingsValues, and the dialog works on that copy alone. onInitDialog fills the controls
 * from it, and onOK checks the entries before it stores any of them. After a result of 1 the
 * runner moves the values into the settings and writes them out, restoring the old ones if the
 * write fails. The document's paper table is shared with the dialog while it is open: its rows
 * match those of the paper list, and cleanUp empties it.
 */
#include "app/default_settings_dialog.h"

#include <algorithm>
#include <iterator>

#include "dialogs/fields/line_samples.h"
#include "dialogs/fields/paper_sizes.h"
#include "document/kes_doc.h"
#include "resources/message_format.h"
#include "document/numeric_edit.h"
#include "model/band_line.h"
#include "model/layout_item.h"
#include "output/font_table.h"
#include "output/kesdoc_output.h"
#include "platform/edition.h"
#include "platform/helpers.h"
#include "platform/ui/qt_host.h"
#include "resources/strings.h"

namespace kes {

namespace {

using D = DefaultSettingsDialog;

constexpr uint32_t kHelpDefaultSettings = 1016;
constexpr uint32_t kStrMarginsInches = 152, kStrMarginsCentimetres = 153, kStrBadNumber = 647,
                   kStrMarginsTooLong = 762, kStrBadPointSize = 636, kStrBadRulerSpacing = 608,
                   kStrAllowOthers = 835, kStrSettingsNotWritten = 654;
// Resource ids of the suggestions in the two logical combo boxes; the user may also type a text of
// up to kLogicalLimit characters.
constexpr uint32_t kTrueTexts[] = {159, 157, 52}, kFalseTexts[] = {160, 158, 53};
constexpr int kFaceLimit = 32, kLogicalLimit = 15, kMarginLimit = 5, kPointsLimit = 5;
// Margins are held as hundredths of the current unit, so the largest one just fills the five
// characters of kMarginLimit.
constexpr int kMaxMargin = 9999;  // 99.99
constexpr int kMinPoints = kMinPointSize, kMaxPoints = kMaxPointSize;
constexpr int kMinRuler = 4, kMaxRuler = 30;
// Letter is 11 inches long, and 11 * 254 = 2794. This is the unit the margin check in onOK
// compares in.
constexpr int kLetterLength = 2794;  // tenths of a millimetre

// The controls both editions share. The group boxes -2, -3 and -4 have ids of their own because
// the controls inside them name their group by that number. The list ends without a comma, as the
// arrays below supply it.
#define KES_DEFAULT_SETTINGS_CONTROLS                                                              \
  {-1, ControlKind::GroupBox, "Paper Size"}, {D::kIdPaper, ControlKind::ComboDropList, "", 0, -1}, \
      {D::kIdPaperSize, ControlKind::Static, "", 0, -1},                                           \
      {D::kIdMargins, ControlKind::GroupBox, "Margins (Inches)"},                                  \
      {-1, ControlKind::Static, "&Top:", 0, D::kIdMargins},                                        \
      {D::kIdTop, ControlKind::Edit, "", kCtlSameRow, D::kIdMargins, kMarginLimit},                \
      {D::kIdTopArrows, ControlKind::UpDown, "", kCtlSameRow, D::kIdMargins},                      \
      {-1, ControlKind::Static, "&Left:", kCtlSameRow, D::kIdMargins},                             \
      {D::kIdLeft, ControlKind::Edit, "", kCtlSameRow, D::kIdMargins, kMarginLimit},               \
      {D::kIdLeftArrows, ControlKind::UpDown, "", kCtlSameRow, D::kIdMargins},                     \
      {-1, ControlKind::Static, "&Bottom:", 0, D::kIdMargins},                                     \
      {D::kIdBottom, ControlKind::Edit, "", kCtlSameRow, D::kIdMargins, kMarginLimit},             \
      {D::kIdBottomArrows, ControlKind::UpDown, "", kCtlSameRow, D::kIdMargins},                   \
      {-1, ControlKind::Static, "&Right:", kCtlSameRow, D::kIdMargins},                            \
      {D::kIdRight, ControlKind::Edit, "", kCtlSameRow, D::kIdMargins, kMarginLimit},              \
      {D::kIdRightArrows, ControlKind::UpDown, "", kCtlSameRow, D::kIdMargins},                    \
      {-2, ControlKind::GroupBox, "Logical Strings"}, {-1, ControlKind::Static, "Tr&ue:", 0, -2},  \
      {D::kIdTrue, ControlKind::ComboDropDown, "", kCtlSameRow, -2, kLogicalLimit},                \
      {-1, ControlKind::Static, "&False:", kCtlSameRow, -2},                                       \
      {D::kIdFalse, ControlKind::ComboDropDown, "", kCtlSameRow, -2, kLogicalLimit},               \
      {-3, ControlKind::GroupBox, "Ruler Spacing"}, {-1, ControlKind::Static, "H&orizontal:", 0, -3}, \
      {D::kIdRuler, ControlKind::Edit, "", kCtlSameRow, -3, 2},                                    \
      {D::kIdRulerArrows, ControlKind::UpDown, "", kCtlSameRow, -3},                               \
      {-1, ControlKind::Static, "&Vertical:", kCtlSameRow, -3},                                    \
      {D::kIdVerticalRuler, ControlKind::Edit, "", kCtlSameRow, -3, 2},                            \
      {D::kIdVerticalRulerArrows, ControlKind::UpDown, "", kCtlSameRow, -3},                       \
      {D::kIdSnapTo, ControlKind::CheckBox, "&Snap To Grid", kCtlSameRow, -3},                     \
      {-4, ControlKind::GroupBox, "Font/Color"}, {-1, ControlKind::Static, "Fo&nt:", 0, -4},       \
      {D::kIdFace, ControlKind::ComboDropDown, "", kCtlSameRow, -4, kFaceLimit},                   \
      {-1, ControlKind::Static, "&Pts:", kCtlSameRow, -4},                                         \
      {D::kIdPoints, ControlKind::Edit, "", kCtlSameRow, -4, kPointsLimit},                        \
      {-1, ControlKind::Static, "&Color:", 0, -4},                                                 \
      {D::kIdColour, ControlKind::ComboDropList, "", kCtlOwnerDraw | kCtlSameRow, -4}

// Kept apart from the other controls so that the Xbase template can put its extra check box before
// the buttons.
#define KES_DEFAULT_SETTINGS_BUTTONS                                                                \
  {kIdOk, ControlKind::DefPushButton, "OK"}, {kIdCancel, ControlKind::PushButton, "Cancel", kCtlSameRow}, \
      {kIdDialogHelp, ControlKind::PushButton, "&Help", kCtlSameRow}

constexpr ControlDecl kSqlDefaultSettingsControls[] = {KES_DEFAULT_SETTINGS_CONTROLS, KES_DEFAULT_SETTINGS_BUTTONS};
constexpr ControlDecl kXbaseDefaultSettingsControls[] = {
    KES_DEFAULT_SETTINGS_CONTROLS,
    {D::kIdAllowW, ControlKind::CheckBox, "&Allow other users to update database tables in use by Kestrin"},
    KES_DEFAULT_SETTINGS_BUTTONS,
};
#undef KES_DEFAULT_SETTINGS_CONTROLS
#undef KES_DEFAULT_SETTINGS_BUTTONS
const DialogTemplate kSqlDefaultSettingsTemplate{"DGlobDef", 0, "Default Settings", kSqlDefaultSettingsControls};
const DialogTemplate kXbaseDefaultSettingsTemplate{"DGlobDef", 0, "Default Settings", kXbaseDefaultSettingsControls};

// An edit with its arrows and the value it shows: the margins in the
// order OK reads them, then the ruler spacings.
struct ArrowEdit {
  int edit, arrows;
  // A pointer to member lets one loop show or store every row without a case for each field.
  int DefaultSettingsValues::*value;
};
constexpr ArrowEdit kMarginRows[] = {
    {D::kIdTop, D::kIdTopArrows, &DefaultSettingsValues::topMargin},
    {D::kIdBottom, D::kIdBottomArrows, &DefaultSettingsValues::bottomMargin},
    {D::kIdLeft, D::kIdLeftArrows, &DefaultSettingsValues::leftMargin},
    {D::kIdRight, D::kIdRightArrows, &DefaultSettingsValues::rightMargin},
};
constexpr ArrowEdit kRulerRows[] = {
    {D::kIdRuler, D::kIdRulerArrows, &DefaultSettingsValues::rulerPitch},
    {D::kIdVerticalRuler, D::kIdVerticalRulerArrows, &DefaultSettingsValues::verticalRulerPitch},
};

// Formats a whole number with implied decimals: 9999 with two decimals reads 99.99 when dp is a
// point. The clamp keeps the cast to 16 bits from wrapping, so a negative value shows as zero.
std::string scaledText(int value, int decimals, char dp) {
  std::string out;
  intToStr(uint16_t(std::clamp(value, 0, 0xFFFF)), out, decimals, dp);
  return out;
}

// A scaled number of the edit's text without its leading blanks, or -1
// when the text is empty or no such number.
int scaledValue(std::string text, int decimals, char dp) {
  // For a text of blanks only the search gives npos; the min turns that into the full length, and
  // the text becomes empty.
  text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
  int value = -1;
  // The -1 lies below the lowest margin and the lowest ruler spacing, so the callers' range checks
  // also catch unreadable text.
  if (text.empty() || strToInt(text, &value, decimals, dp) < 0) return -1;
  return value;
}

}  // namespace

// The template must match the edition, because the kIdAllowW check box exists only in the Xbase
// one and the methods below touch it only there.
DefaultSettingsDialog::DefaultSettingsDialog(CKesDoc& doc, DefaultSettingsValues values)
    : Dialog(isXbase() ? kXbaseDefaultSettingsTemplate : kSqlDefaultSettingsTemplate),
      m_doc(doc),
      m_values(std::move(values)) {}

bool DefaultSettingsDialog::onInitDialog(intptr_t) {
  m_doc.dialogs().CenterDialog(*this);
  // Rows left from an earlier use would break the match between list rows and table entries that
  // onOK relies on.
  m_doc.m_paperTable.clear();
  const char dp = m_doc.numericEdits().DecimalChar();
  // Without paper sizes nothing is selected here, and onOK then falls back on Letter.
  if (FillPaperSizeList(m_doc, this, kIdPaper) > 0) {
    const int paper = PaperIndexOfSize(m_doc, m_values.paperCode);
    setCurSel(kIdPaper, paper);
    ShowPaperSize(m_doc, *this, paper, kIdPaperSize);
  }
  // The measure changes only the caption here. The stored numbers are shown as they are, in
  // hundredths of an inch or of a centimetre.
  const bool inches = m_doc.m_settings.defaultMeasure == 1;
  setText(kIdMargins, resourceString(inches ? kStrMarginsInches : kStrMarginsCentimetres));
  for (const ArrowEdit& m : kMarginRows) {
    setText(m.edit, scaledText(m_values.*m.value, 2, dp));
    m_doc.numericEdits().SubclassNumericEdit(*this, m.edit);
    // The margin arrows give only a direction. Their position starts at 0 in the middle of the
    // range and is not the margin, which onNotify changes in the edit.
    setRange(m.arrows, -100, 100);
    setPos(m.arrows, 0);
  }
  for (const ArrowEdit& r : kRulerRows) {
    setInt(r.edit, m_values.*r.value, false);
    m_doc.numericEdits().SubclassNumericEdit(*this, r.edit);
    // The ruler arrows, unlike those of the margins, carry the real value, so their range is the
    // permitted one and their position starts at the stored spacing.
    setRange(r.arrows, kMinRuler, kMaxRuler);
    setPos(r.arrows, m_values.*r.value);
  }
  // Points are held in tenths: a stored 0 counts as not set and shows 120, which is 12 points.
  setText(kIdPoints, scaledText(m_values.points ? m_values.points : 120, 1, dp));
  for (uint32_t id : kTrueTexts) addString(kIdTrue, resourceString(id));
  for (uint32_t id : kFalseTexts) addString(kIdFalse, resourceString(id));
  setText(kIdTrue, m_values.trueText);
  setText(kIdFalse, m_values.falseText);
  const FontTable& fonts = m_doc.output().m_FontTable;
  for (size_t i = 0; i < fonts.count(); ++i) {
    const std::string_view face = fontEntryFace(fonts.entry(i));
    // A face may stand in the font table more than once; the exact search adds it to the list only
    // the first time.
    if (findStringExact(kIdFace, -1, face) < 0) addString(kIdFace, face);
  }
  setText(kIdFace, m_values.faceName);
  setItemHeight(kIdColour, MeasureColorItem());
  // Each row carries its index in colorTable as item data, and onOK stores that index, not the row
  // number.
  for (const ColorTableEntry& e : colorTable)
    setItemData(kIdColour, addString(kIdColour, resourceString(e.nameId)), intptr_t(&e - colorTable));
  // An index outside the table selects the nearest end. The index serves as the row here, so the
  // list has to keep the order in which the rows were added.
  setCurSel(kIdColour, std::clamp(m_values.colour, 0, int(std::size(colorTable)) - 1));
  checkButton(kIdSnapTo, m_values.snapTo ? 1 : 0);
  if (isXbase()) {
    // The resource text replaces the caption given in the template.
    setText(kIdAllowW, resourceString(kStrAllowOthers));
    checkButton(kIdAllowW, m_values.allowW ? 1 : 0);
  }
  return true;
}

void DefaultSettingsDialog::onDrawItem(DrawItemInfo& d) {
  if (d.controlId == kIdColour) DrawColorItem(d, false);
}

void DefaultSettingsDialog::onCommand(int id, Notify code) {
  if (id == kIdDialogHelp) {
    m_doc.dialogs().ShowDialogHelp(*this, kHelpDefaultSettings);
    return;
  }
  // Keeps the displayed dimensions in step with the paper chosen in the list.
  if (id == kIdPaper && code == Notify::SelChange) {
    ShowPaperSize(m_doc, *this, curSel(kIdPaper), kIdPaperSize);
    return;
  }
  Dialog::onCommand(id, code);
}

// Finds the edit that belongs to the clicked arrows through the row tables. Notifications other
// than DeltaPos, and arrows in neither table, go to the base class.
intptr_t DefaultSettingsDialog::onNotify(int id, const NotifyInfo& info) {
  if (info.code != NotifyCode::DeltaPos) return Dialog::onNotify(id, info);
  KesDocNumericEdits& n = m_doc.numericEdits();
  for (const ArrowEdit& m : kMarginRows) {
    if (id != m.arrows) continue;
    // The step is worked out from the notification and then applied to the edit's text, held
    // between 0 and 99.99.
    stepFromUpDown(*this, info, m.edit, id, [&](int d) { n.SpinEditByTen(*this, m.edit, 0, kMaxMargin, d); });
    return 1;
  }
  for (const ArrowEdit& r : kRulerRows) {
    if (id != r.arrows) continue;
    // Only the sign of the delta counts: each notification moves the spacing one step, held
    // between 4 and 30.
    n.SpinEditByOne(*this, r.edit, kMinRuler, kMaxRuler, info.delta < 0 ? kSpinDown : kSpinUp);
    bool ok = false;
    const long now = intValue(r.edit, &ok, false);
    // The position follows what the edit now shows, since the user may have typed another number
    // in between. Text that is no number leaves it alone.
    if (ok) setPos(id, int(now));
    return 1;
  }
  return Dialog::onNotify(id, info);
}

// Reports a bad entry and leaves the dialog open. The focus moves after the message, and the whole
// text is selected so that typing replaces it.
void DefaultSettingsDialog::refuse(int id, const std::string& text) {
  m_doc.messages().ShowErrorOwned(dialogWindow(*this), text);
  setFocus(id);
  setSel(id, 0, -1);
}

// Checks come first and storing second: a refusal returns before m_values is touched, so the copy
// never holds half of a new set.
void DefaultSettingsDialog::onOK() {
  const char dp = m_doc.numericEdits().DecimalChar();
  int margins[std::size(kMarginRows)] = {};
  for (size_t i = 0; i < std::size(kMarginRows); ++i) {
    margins[i] = scaledValue(text(kMarginRows[i].edit), 2, dp);
    if (margins[i] < 0) return refuse(kMarginRows[i].edit, std::string(resourceString(kStrBadNumber)));
  }
  // The margins must leave some of the paper's length; Letter when no
  // paper is chosen.
  const int paper = curSel(kIdPaper);
  // The row is checked against the table as well, because an empty list or no selection gives no
  // valid index.
  const bool chosen = paper >= 0 && size_t(paper) < m_doc.m_paperTable.size();
  const int length = chosen && m_doc.m_paperTable[size_t(paper)].length > 0 ? m_doc.m_paperTable[size_t(paper)].length
                                                                            : kLetterLength;
  // Hundredths of a centimetre already are tenths of a millimetre, so only inches need converting:
  // 100 becomes 254.
  auto tenthsMm = [&](int v) -> long {
    if (m_doc.m_settings.defaultMeasure != 1) return v;
    return long(ConvertUnits(uint16_t(v), kLineTenthsMm, kLineHundredthsInch, false).value);
  };
  // Entries 0 and 1 are top and bottom, as kMarginRows lists them. Margins that use up the exact
  // length are refused too: on Letter 5.50 and 5.50 inches give 1397 + 1397 = 2794, which leaves
  // nothing.
  if (tenthsMm(margins[0]) + tenthsMm(margins[1]) >= length)
    return refuse(kIdTop, std::string(resourceString(kStrMarginsTooLong)));
  // The code for no choice goes with the Letter length used in the check above.
  const int paperCode = chosen ? m_doc.m_paperTable[size_t(paper)].code : 1;
  const int points = scaledValue(text(kIdPoints, kPointsLimit), 1, dp);
  // The limits are whole points and the value is in tenths, hence the factor of 10; the message
  // names the limits in points.
  if (points < kMinPoints * 10 || points > kMaxPoints * 10)
    return refuse(kIdPoints, formatMessageText(resourceString(kStrBadPointSize), {kMinPoints, kMaxPoints}));
  int rulers[std::size(kRulerRows)] = {};
  for (size_t i = 0; i < std::size(kRulerRows); ++i) {
    // No decimals are allowed for here, so the number is compared with the limits unscaled.
    rulers[i] = scaledValue(text(kRulerRows[i].edit), 0, dp);
    if (rulers[i] < kMinRuler || rulers[i] > kMaxRuler)
      return refuse(kRulerRows[i].edit, std::string(resourceString(kStrBadRulerSpacing)));
  }
  m_values.paperCode = paperCode;
  m_values.faceName = text(kIdFace, kFaceLimit);
  m_values.points = points;
  for (size_t i = 0; i < std::size(kRulerRows); ++i) m_values.*kRulerRows[i].value = rulers[i];
  for (size_t i = 0; i < std::size(kMarginRows); ++i) m_values.*kMarginRows[i].value = margins[i];
  m_values.trueText = text(kIdTrue, kLogicalLimit);
  m_values.falseText = text(kIdFalse, kLogicalLimit);
  m_values.snapTo = isChecked(kIdSnapTo) ? 1 : 0;
  // With no row selected the former colour stays.
  if (const int row = curSel(kIdColour); row >= 0) m_values.colour = int(itemData(kIdColour, row));
  if (isXbase()) m_values.allowW = isChecked(kIdAllowW) ? 1 : 0;
  // Has to follow the last use of the paper table and of the edits, since it empties the one and
  // releases the others.
  cleanUp();
  endDialog(1);
}

void DefaultSettingsDialog::onCancel() {
  cleanUp();
  endDialog(0);
}

void DefaultSettingsDialog::onDestroy() {
  cleanUp();
  Dialog::onDestroy();
}

// Undoes what onInitDialog set up. It is called from OK, from Cancel and again from onDestroy, so
// whatever is added here must bear being run twice.
void DefaultSettingsDialog::cleanUp() {
  for (const ArrowEdit& m : kMarginRows) m_doc.numericEdits().UnsubclassNumericEdit(*this, m.edit);
  for (const ArrowEdit& r : kRulerRows) m_doc.numericEdits().UnsubclassNumericEdit(*this, r.edit);
  m_doc.m_paperTable.clear();
}

// Returns 1 only when the new settings were also written; both Cancel and a failed write give 0
// and leave the settings as they were.
int RunDefaultSettingsDialog(CKesDoc& doc) {
  SettingsValues& s = doc.m_settings;
  DefaultSettingsValues v;
  v.paperCode = s.defaultPaper;
  v.topMargin = s.topMargin, v.bottomMargin = s.bottomMargin, v.leftMargin = s.leftMargin;
  v.rightMargin = s.rightMargin;
  v.rulerPitch = s.rulerPitch, v.verticalRulerPitch = s.verticalRulerPitch;
  v.points = s.defaultPoints;
  v.snapTo = s.snapTo, v.colour = s.defaultColour, v.allowW = s.allowW;
  v.faceName = s.faceName, v.trueText = s.trueText, v.falseText = s.falseText;
  KesDocDialogs& dialogs = doc.dialogs();
  // Paired with EndModalDialog below, which has to be reached whichever way the dialog ends.
  dialogs.BeginModalDialog();
  DefaultSettingsDialog dlg(doc, v);
  // The layout view's window owns the dialog when there is one, otherwise the main window does.
  const int result = dlg.doModal(dialogs.LayoutViewWindow() ? dialogs.LayoutViewWindow() : dialogs.MainWindow());
  dialogs.EndModalDialog();
  if (result != 1) return 0;
  const DefaultSettingsValues& c = dlg.values();
  // The full copy serves twice: to put everything back after a failed write, and to tell whether
  // the font changed.
  const SettingsValues before = s;
  s.defaultPaper = uint16_t(c.paperCode);
  s.topMargin = uint16_t(c.topMargin), s.bottomMargin = uint16_t(c.bottomMargin);
  s.leftMargin = uint16_t(c.leftMargin), s.rightMargin = uint16_t(c.rightMargin);
  // onOK let through only spacings from 4 to 30, so the narrowing to 8 bits loses nothing.
  s.rulerPitch = uint8_t(c.rulerPitch), s.verticalRulerPitch = uint8_t(c.verticalRulerPitch);
  s.defaultPoints = uint16_t(c.points);
  s.snapTo = uint8_t(c.snapTo), s.defaultColour = c.colour;
  s.faceName = c.faceName, s.trueText = c.trueText, s.falseText = c.falseText;
  if (isXbase()) s.allowW = c.allowW;
  // The call takes no values of its own, so the settings are assigned before it and not after.
  if (!doc.WriteDefaultSettings()) {
    // What the ini file did not take is not kept either.
    s = before;
    // Follows the restore so that the width is worked out from the old settings again.
    doc.UpdateLogicalWidth();
    doc.messages().ShowErrorOwned(dialogs.MainWindow(), resourceString(kStrSettingsNotWritten));
    return 0;
  }
  // The default fonts are given up only when the face or the size changed and the document can
  // find the new face; for an unknown face they are kept.
  if ((s.faceName != before.faceName || s.defaultPoints != before.defaultPoints) && doc.FindFontIndex(s.faceName, false) >= 0)
    doc.ReleaseDefaultFonts();
  // Comes last, when the settings are final and outdated fonts have been released.
  doc.RefreshPageMetrics();
  return 1;
}

}  // namespace kes
