/*
 * Runs the formatting toolbar of the report layout, showing the typeface, size, style, alignment
 * and trimming of the selected items and applying changes to them. A scan of the items in reading
 * order gathers counts and common values into members, from which the button checks, the enabled
 * states and both combo boxes are derived. Style, trim and alignment commands scan again before
 * they act, then give the focus back to the layout view and refresh the bar. Sizes are in tenths
 * of a point, and -1 stands for a typeface or size that is mixed or absent.
 */
#include "app/format_bar.h"

#include <QComboBox>
#include <QLineEdit>
#include <cstdio>
#include <cstring>

#include "app/main_frame.h"
#include "app/status_bar.h"
#include "app/toolbar_icons.h"
#include "document/kes_doc.h"
#include "layout/layout_views.h"
#include "layout/selection_format.h"
#include "platform/codepage.h"
#include "platform/commands/menus.h"
#include "platform/helpers.h"

namespace kes {

namespace {

// Whole points, unlike the limits below; FillPointSizeList multiplies them by 10.
constexpr int kStandardSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
// In tenths: 4 to 500 points.
constexpr int kMinTenths = 40, kMaxTenths = 5000;

// The buttons after the two combo boxes and the gap (0: a separator).
constexpr uint32_t kButtons[] = {20202, 20203, 20204, 0, 20205, 20206, 20207, 20208, 0, 20209, 20210,
                                 0,     20211, 20212, 0, 20213, 20214, 20215};

// Gives 0 for none, 1 for all and 2 for some: of 3 items, 0, 3 and 2 give 0, 1 and 2. Testing for
// zero first makes an empty selection (0 of 0) unchecked rather than checked.
int checkOf(int count, int of) { return count == 0 ? 0 : count == of ? 1 : 2; }

std::string sizeText(int points) {
  char b[16];
  std::snprintf(b, sizeof b, points >= 10 ? " %d" : "  %d", points);
  return b;
}

}  // namespace

FormatBarController::FormatBarController(CMainFrame& frame, CKesDoc& doc)
    : QToolBar(&frame), m_frame(frame), m_doc(doc) {
  setObjectName("formatBar");  // control id 59396
}

bool FormatBarController::Create(const CommandRouter& router) {
  QFont comboFont("MS Sans Serif");
  comboFont.setPixelSize(12);
  comboFont.setStyleHint(QFont::SansSerif);
  m_typefaceCombo = new QComboBox(this);
  m_typefaceCombo->setObjectName("ctl20200");
  m_typefaceCombo->setFixedWidth(140);
  m_typefaceCombo->setFont(comboFont);
  addWidget(m_typefaceCombo);
  addSeparator();
  m_sizeCombo = new QComboBox(this);
  m_sizeCombo->setObjectName("ctl20201");
  m_sizeCombo->setEditable(true);
  // Keeps Qt from adding typed text to the list by itself; entries come from FillPointSizeList.
  m_sizeCombo->setInsertPolicy(QComboBox::NoInsert);
  m_sizeCombo->setFixedWidth(50);
  m_sizeCombo->setFont(comboFont);
  m_sizeCombo->lineEdit()->setMaxLength(5);
  addWidget(m_sizeCombo);
  auto* gap = new QWidget(this);
  gap->setFixedWidth(12);
  addWidget(gap);
  buildToolBar(this, kButtons, router, toolbarIcon);
  // Qt sends activated for a user's choice only, not for setCurrentIndex, so refilling the combos
  // does not apply a font to the selection.
  QObject::connect(m_typefaceCombo, QOverload<int>::of(&QComboBox::activated), this,
                   [this](int) { m_frame.OnTypefaceNotify(kCbnSelEndOk); });
  QObject::connect(m_sizeCombo, QOverload<int>::of(&QComboBox::activated), this,
                   [this](int) { m_frame.OnPointSizeNotify(kCbnSelEndOk); });
  // This signal also comes when the code changes the text, as RefreshCombos does. The edit-change
  // case of OnFormatCommand must therefore not apply a size; it just closes the list.
  QObject::connect(m_sizeCombo, &QComboBox::editTextChanged, this,
                   [this](const QString&) { m_frame.OnPointSizeNotify(kCbnEditChange); });
  hide();
  return true;
}

bool FormatBarController::fontTableExists() const { return m_doc.output().m_FontTable.count() > 0; }

// A face with a size list of its own can take those sizes only. A face without a table entry
// counts as scalable.
bool FormatBarController::fixedSizes(int face) const {
  const uint8_t* e = m_doc.output().m_FontTable.entry(size_t(face));
  return e && e[kFontSizeCount] > 0;
}

void FormatBarController::focusFrame() {
  if (CKesView* v = m_frame.layoutView()) v->setFocus();
}

// Walks the items instead of using the counts of the last scan, so OnFormatCommand can call it
// before ScanSelection.
int FormatBarController::CountSelectedFieldItems() const {
  int n = 0;
  if (m_doc.composite())
    for (LayoutItem* it = m_doc.composite()->readingHead(); it; it = it->nextInReading)
      if (isSelectedTextItem(it)) ++n;
  return n;
}

// Starts from zero each time, so the members describe the present selection and nothing of the one
// before.
void FormatBarController::ScanSelection() {
  m_typeface = -1;
  m_pointSize = -1;
  m_scalable = true;
  m_selected = m_selectedText = m_wrapped = 0;
  m_bold = m_italic = m_underline = m_trimmed = 0;
  m_left = m_centred = m_right = m_justified = 0;
  bool first = true, faceDiffers = false, sizeDiffers = false;
  if (m_doc.composite())
    for (LayoutItem* it = m_doc.composite()->readingHead(); it; it = it->nextInReading) {
      if (!(it->itemFlags & kItemSelected)) continue;
      ++m_selected;
      if (!(it->itemFlags & kItemAnyGraphic)) {
        ++m_selectedText;
        // The first text item is the reference for the others. Sizes 100, 120 and 100 set
        // sizeDiffers at the second item, it stays set at the third, and m_pointSize ends as -1.
        if (first) {
          m_typeface = it->typeface;
          m_pointSize = it->pointSize;
          first = false;
        } else {
          faceDiffers = faceDiffers || it->typeface != m_typeface;
          sizeDiffers = sizeDiffers || it->pointSize != m_pointSize;
        }
        // One face with fixed sizes is enough to make the whole selection not scalable.
        if (fixedSizes(it->typeface)) m_scalable = false;
        if (it->style & 1) ++m_bold;
        if (it->style & 2) ++m_italic;
        if (it->style & 4) ++m_underline;
        // The item flag is the inverse of the button: it marks items that are not trimmed.
        if (!(it->itemFlags & kItemUntrimmed)) ++m_trimmed;
      }
      if (isWordWrappedField(it)) ++m_wrapped;
      // Alignment is counted for graphics too, so its checks compare with m_selected, not with the
      // text items.
      switch (itemAlignment(it)) {
        case 1: ++m_centred; break;
        case 2: ++m_right; break;
        default: ++m_left; break;
      }
    }
  if (faceDiffers) m_typeface = -1;
  if (sizeDiffers) m_pointSize = -1;
  // True only if something is selected and all of it is word-wrapped; one unwrapped item makes it
  // false.
  m_wordWrap = m_selected > 0 && m_wrapped == m_selected;
  state(20205).check = checkOf(m_left, m_selected);
  state(20206).check = m_wordWrap ? 0 : checkOf(m_centred, m_selected);
  state(20207).check = checkOf(m_right, m_selected);
  state(20208).check = checkOf(m_justified, m_selected);
  const int textItems = CountSelectedFieldItems();
  state(20202).check = checkOf(m_bold, textItems);
  state(20203).check = checkOf(m_italic, textItems);
  state(20204).check = checkOf(m_underline, textItems);
  state(20209).check = checkOf(m_trimmed, textItems);
  CopyPageSwitches();
  state(20215).check = m_doc.m_settings.fieldNames ? 1 : 0;
}

// Both settings are inverted on the bar: a stored 0 shows as a pressed button.
void FormatBarController::CopyPageSwitches() {
  const PageRecordSettings& page = m_doc.reportFiles().m_pageRecord;
  state(20213).check = page.recordLines == 0 ? 1 : 0;
  state(20214).check = page.compress == 0 ? 1 : 0;
}

void FormatBarController::UpdateState() {
  // RefreshCombos does its own scan, so the counts used further down are up to date on either
  // branch.
  if (m_doc.m_bReportLoaded && isVisible() && m_typefaceCombo) {
    state(20210).check = 0;
    state(20212).check = m_doc.m_settings.snapTo ? 1 : 0;
    RefreshCombos();
    m_typefaceCombo->setEnabled(fontTableExists() && m_selectedText > 0);
    // Mixed faces still allow a size as long as none of them has a fixed list, because any size
    // then suits them all.
    m_sizeCombo->setEnabled(fontTableExists() && m_selectedText > 0 && (m_typeface != -1 || m_scalable));
  } else {
    ScanSelection();
  }
  bool linesSelected = false;
  // The band lines end at the kBandEnd entry or, failing that, at the array limit.
  for (int i = 0; i < kMaxBandLines && m_doc.bandLine(i).kind != kBandEnd; ++i)
    if (m_doc.bandLine(i).flags & 0x04) linesSelected = true;
  const bool any = m_selected > 0;
  state(20205).enabled = any;
  state(20207).enabled = any;
  // Centred and justified exclude each other: a wholly wrapped selection can be justified but not
  // centred, any other the reverse. OnFormatCommand applies the same rule.
  state(20206).enabled = any && !m_wordWrap;
  state(20208).enabled = any && m_wordWrap;
  state(20209).enabled = m_selectedText > 0;
  state(20210).enabled = any || linesSelected;
  state(20211).enabled = linesSelected;
  state(20211).check = linesSelected ? 1 : 0;
  state(20212).enabled = true;
  // The record-line switches live in the report's page settings.
  state(20213).enabled = m_doc.m_bReportLoaded;
  state(20214).enabled = m_doc.m_bReportLoaded;
  state(20215).enabled = true;
  const bool styles = m_selectedText > 0 && fontTableExists();
  for (uint32_t id : {20202u, 20203u, 20204u}) state(id).enabled = styles;
  updateToolBar(this, m_frame.router());
}

// Each table entry is added in table order, so the combo index is the typeface number.
// RefreshCombos and OnFormatCommand rely on this; sorting or skipping faces here would apply the
// wrong one.
void FormatBarController::FillTypefaceList() {
  if (!m_typefaceCombo || !fontTableExists()) return;
  m_typefaceCombo->clear();
  const FontTable& t = m_doc.output().m_FontTable;
  for (size_t i = 0; i < t.count(); ++i) {
    const char* face = reinterpret_cast<const char*>(t.entry(i) + kFontFaceName);
    // A name may fill its field with no terminating zero, hence the bounded length.
    m_typefaceCombo->addItem(toQString(std::string_view(face, strnlen(face, kFontFaceSize))));
  }
  // No face is named until a selection names one.
  m_typefaceCombo->setCurrentIndex(-1);
}

void FormatBarController::RefreshCombos() {
  // The faces are filled in once, while the list is empty; a later change of the font table needs
  // a call of FillTypefaceList.
  if (m_typefaceCombo->count() == 0) FillTypefaceList();
  ScanSelection();
  if (m_selectedText == 0 || !fontTableExists() || (m_typeface == -1 && !m_scalable)) {
    m_typefaceCombo->setCurrentIndex(-1);
    m_sizeCombo->clear();
    m_sizeCombo->setCurrentIndex(-1);
    m_sizeCombo->setEditText(QString());
  } else {
    // With mixed scalable faces m_typeface is -1, which leaves the face blank while the sizes are
    // still offered.
    m_typefaceCombo->setCurrentIndex(m_typeface);
    FillPointSizeList();
  }
  if (m_selectedText == 0 || !fontTableExists())
    for (uint32_t id : {20202u, 20203u, 20204u, 20209u}) state(id).check = 0;
}

// Returns the index of the size, adding it if needed. The leading spaces make text order match
// number order, as a space sorts before digits: "  8", " 10", " 10.5", " 11", "100".
int FormatBarController::AddPointSizeEntry(int tenths) {
  std::string text;
  if (tenths % 10 == 0) {
    const int points = tenths / 10;
    char b[16];
    std::snprintf(b, sizeof b, points >= 100 ? "%d" : points >= 10 ? " %d" : "  %d", points);
    text = b;
  } else {
    std::string number;
    intToStr(uint16_t(tenths), number, 1, '.');
    text = (tenths < 100 ? "  " : " ") + number;
  }
  const QString q = toQString(text);
  int at = 0;
  for (; at < m_sizeCombo->count(); ++at) {
    const int c = QString::compare(m_sizeCombo->itemText(at), q, Qt::CaseInsensitive);
    // A size already listed is reused, so callers may add the same one repeatedly.
    if (c == 0) return at;
    if (c > 0) break;
  }
  m_sizeCombo->insertItem(at, q);
  return at;
}

// Trimming removes the padding of the list entries, so " 10.5" reads as 105. Empty or unreadable
// text gives -1, which is below kMinTenths and so is refused by CommitPointSize.
static int tenthsOf(const QString& text) {
  std::string t = fromQString(text.trimmed());
  int value = -1;
  if (t.empty() || strToInt(t, &value, 1, '.') < 0) return -1;
  return value;
}

void FormatBarController::FillPointSizeList() {
  m_sizeCombo->clear();
  // The max keeps -1 from becoming a huge index. Entry 0 then stands in, so the tests below also
  // look at m_typeface itself.
  const uint8_t* e = m_doc.output().m_FontTable.entry(size_t(std::max(m_typeface, 0)));
  if (!m_scalable && (m_typeface < 0 || !e)) return;
  if (m_typeface >= 0 && e && e[kFontSizeCount] > 0) {
    const int n = std::min<int>(e[kFontSizeCount], int(kFontMaxSizes));
    for (int i = 0; i < n; ++i) m_sizeCombo->addItem(toQString(sizeText(e[kFontSizes + i]).substr(e[kFontSizes + i] >= 10 ? 1 : 0)));
    // If the selection's size is not among the face's own, the first entry is shown.
    int chosen = 0;
    for (int i = 0; i < m_sizeCombo->count(); ++i)
      if (tenthsOf(m_sizeCombo->itemText(i)) == m_pointSize) chosen = i;
    m_sizeCombo->setCurrentIndex(chosen);
    return;
  }
  m_sizeCombo->lineEdit()->setMaxLength(5);
  for (int points : kStandardSizes) AddPointSizeEntry(points * 10);
  // Sizes already used by scalable text anywhere in the report are offered beside the standard
  // ones, not just those of the selection.
  if (m_doc.composite())
    for (LayoutItem* it = m_doc.composite()->readingHead(); it; it = it->nextInReading)
      if (!(it->itemFlags & kItemAnyGraphic) && it->pointSize >= kMinTenths && !fixedSizes(it->typeface))
        AddPointSizeEntry(it->pointSize);
  if (m_pointSize >= kMinTenths && m_pointSize <= kMaxTenths) {
    m_sizeCombo->setCurrentIndex(AddPointSizeEntry(m_pointSize));
  } else {
    m_sizeCombo->setCurrentIndex(-1);
    m_sizeCombo->setEditText(QString());
  }
}

// `typed` takes the text of the edit field, otherwise the chosen list entry counts. A size that is
// refused beeps and leaves the items as they are.
void FormatBarController::CommitPointSize(bool typed) {
  QString text;
  if (typed) {
    m_sizeCombo->hidePopup();
    text = m_sizeCombo->currentText().left(5);
  } else {
    if (m_sizeCombo->currentIndex() < 0) return;
    text = m_sizeCombo->itemText(m_sizeCombo->currentIndex());
  }
  const int tenths = tenthsOf(text);
  // A face the table does not hold (an item's stale index) limits no size.
  const bool known = m_doc.output().m_FontTable.entry(size_t(std::max(m_typeface, 0))) != nullptr;
  const bool offered = m_typeface == -1 || m_scalable || !known || m_doc.FontHasPointSize(tenths, m_typeface);
  if (tenths >= kMinTenths && tenths <= kMaxTenths && fontTableExists() && offered) {
    m_pointSize = tenths;
    m_doc.ApplyFontToSelection(m_typeface, tenths, 0, false);
    focusFrame();
    UpdateState();
  } else {
    m_doc.dialogs().DefaultBeep();
  }
}

int FormatBarController::OnFormatCommand(uint32_t id, int code) {
  if (id >= 20205 && id <= 20208) {
    ScanSelection();
    // Repeats the enabling rule of UpdateState against a fresh scan, so a command that arrives by
    // another way than the button is held to it too.
    if (m_selected == 0 || (id == 20208 && !m_wordWrap) || (id == 20206 && m_wordWrap)) return 0;
    const int a = int(id - 20205);
    // The last argument numbers the choices without centred: left 0, right 1, justified 2. Thus
    // 20207 passes 2 and 1, and 20208 passes 3 and 2.
    ApplyAlignmentToSelection(m_doc, a, m_wordWrap, a == 3 ? 2 : a == 2 ? 1 : 0);
    focusFrame();
    UpdateState();
    return 1;
  }
  if ((id >= 20202 && id <= 20204) || id == 20209) {
    if (CountSelectedFieldItems() == 0) return 0;
    // Also renews the check states, which the style call below reads.
    ScanSelection();
    // A mixed selection is first made uniform: 2 trimmed of 3 switches trimming on for all, 3 of 3
    // switches it off. For styles the shift gives the bits counted in ScanSelection, so 20204
    // gives 4, underline.
    if (id == 20209) SetTrimOnSelection(m_doc, m_trimmed != m_selectedText);
    else m_doc.ApplyFontToSelection(-1, -1, 1 << (id - 20202), state(id).check == 1);
    focusFrame();
    UpdateState();
    return 1;
  }
  switch (id) {
    case 20210:
      DeleteSelection(m_doc);
      return 1;
    case 20212:
      m_doc.m_settings.snapTo = m_doc.m_settings.snapTo ? 0 : 1;
      state(20212).check = m_doc.m_settings.snapTo ? 1 : 0;
      return 1;
    case 20211:
      if (CBandView* b = m_frame.bandPane()) b->SetSelectedLineHeights();
      return 1;
    case 20213:
    case 20214: {
      // Suppress Record Lines: 0 when record lines are suppressed; Compress:
      // 0 when record and group lines are compressed.
      PageRecordSettings& page = m_doc.reportFiles().m_pageRecord;
      int32_t& option = id == 20213 ? page.recordLines : page.compress;
      // Any non-zero value becomes 0. The switch belongs to the report, so the document is marked
      // modified, which the snap and field name settings do not do.
      option = option ? 0 : 1;
      CopyPageSwitches();
      m_doc.SetModifiedFlag();
      updateToolBar(this, m_frame.router());
      return 1;
    }
    case 20215:
      m_doc.m_settings.fieldNames = m_doc.m_settings.fieldNames ? 0 : 1;
      state(20215).check = m_doc.m_settings.fieldNames;
      m_frame.update();
      m_frame.statusBar()->ShowItemPrompt(m_doc.m_pCurrentItem, false);
      return 0;
    case kCmdTypeface:
      if (code == kCbnSelEndOk) {
        m_typeface = m_typefaceCombo->currentIndex();
        int size = -1;
        if (const uint8_t* e = m_doc.output().m_FontTable.entry(size_t(std::max(m_typeface, 0)));
            m_typeface >= 0 && e) {
          // A face with fixed sizes that lacks the current one gets its first size: 8 points
          // becomes 80. Otherwise size stays -1 and only the face is passed.
          if (e[kFontSizeCount] > 0 && !m_doc.FontHasPointSize(m_pointSize, m_typeface)) size = e[kFontSizes] * 10;
          m_doc.ApplyFontToSelection(m_typeface, size, 0, false);
        }
        focusFrame();
        return 1;
      }
      if (code == kCbnSetFocus) m_frame.m_stateWord = 0x400;
      else if (code == kCbnKillFocus) m_frame.m_stateWord = 0;
      else if (code == kCbnSelEndCancel) {
        focusFrame();
        return 1;
      }
      return 0;
    case kCmdPointSize:
      switch (code) {
        case kCmdPointSizeEnter: CommitPointSize(true); return 1;
        case kCbnSelEndOk: CommitPointSize(false); return 1;
        case kCbnEditChange: m_sizeCombo->hidePopup(); return 1;
        case kCbnSetFocus: m_frame.m_stateWord = 0x800; return 0;
        case kCbnKillFocus:
          m_frame.m_stateWord = 0;
          if (CKesView* v = m_frame.layoutView()) v->SyncCursor(0);
          return 0;
        case kCmdPointSizeEscape:
        case kCbnSelEndCancel:
          // Leaving without a choice refreshes the bar, so a visible size box shows the
          // selection's size again instead of the abandoned text.
          focusFrame();
          UpdateState();
          return 0;
        default: return 0;
      }
    default:
      return 0;
  }
}

}  // namespace kes
