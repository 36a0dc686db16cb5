/*
 * Turns what the user points at on the layout into one line of text, and keeps that, the cursor
 * position and the lock keys ready for the status bar. A request runs from ShowItemPrompt through
 * GetPromptText to fieldPrompt or itemPrompt; SetPrompt then stores the result and setPane0 paints
 * it. Because the prompt is stored apart from the label, Refresh and LeaveSimpleMode can put it
 * back. UpdateLinePosition just stores the position text, while ShowPositionPane fills the pane.
 * Item prompts need an attached document, and the position needs the layout view as well.
 */
#include "app/status_bar.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dialogs/fields/object_properties.h"
#include "document/kes_doc.h"
#include "layout/layout_views.h"
#include "model/table_slot.h"
#include "platform/codepage.h"
#include "platform/edition.h"
#include "platform/helpers.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr size_t kPromptMax = 100;
constexpr size_t kPositionMax = 31;
// One byte more than kPromptMax, which leaves room for the terminating zero.
constexpr size_t kSimpleSize = 101;

std::string str(uint32_t id) { return std::string(resourceString(id)); }

// printf into a string, for the Part's formats.
template <typename... Args>
std::string format(const std::string& fmt, Args... args) {
  // The first call writes nothing and just measures, so no text is cut here. Arguments go through
  // C varargs: strings must be passed as c_str(), and their types must match the conversions in
  // the resource string. An error and an empty result both give an empty string.
  int n = std::snprintf(nullptr, 0, fmt.c_str(), args...);
  if (n <= 0) return {};
  std::string out(size_t(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), fmt.c_str(), args...);
  out.resize(size_t(n));
  return out;
}

// A data field standing for a column its table no longer has.
bool columnMissing(const FieldRecord& field) {
  // Calculated fields and totals are excluded first, so the option bit counts for data fields
  // alone.
  return !field.isCalculated() && !field.isTotal() && (field.options & kOptDoubtfulRelation);
}

std::string withoutTrailingBlanks(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

KesStatusBar::KesStatusBar(QWidget* parent) : QStatusBar(parent) {
  setObjectName("statusBar");
  for (int i = 0; i < 4; ++i) {
    m_panes[i] = new QLabel(this);
    m_panes[i]->setObjectName(QString("pane%1").arg(i));
  }
  // Stretch 1 gives pane 0 the width that the permanent panes leave over.
  addWidget(m_panes[0], 1);
  // The position pane is as wide as its longest text.
  m_panes[1]->setMinimumWidth(m_panes[1]->fontMetrics().horizontalAdvance("Line: 000   Inch: 00.00") + 8);
  m_panes[2]->setMinimumWidth(m_panes[2]->fontMetrics().horizontalAdvance("CAP") + 8);
  m_panes[3]->setMinimumWidth(m_panes[3]->fontMetrics().horizontalAdvance("NUM") + 8);
  for (int i = 1; i < 4; ++i) addPermanentWidget(m_panes[i]);
  // Must come after the loops, since it hides panes 1 to 3 through their pointers.
  SetSimpleMode(true);
}

KesStatusBar::~KesStatusBar() { DetachDocument(); }

void KesStatusBar::AttachDocument(CKesDoc* doc) {
  DetachDocument();
  // Zeroed memory makes the saved instruction a valid empty string before the first
  // ShowSimpleText. Detaching first frees the buffer of an earlier document.
  m_savedSimple = static_cast<char*>(std::calloc(kSimpleSize, 1));
  m_doc = doc;
}

void KesStatusBar::DetachDocument() {
  std::free(m_savedSimple);
  // Clearing the pointer lets this run twice, as from AttachDocument and later the destructor, and
  // makes ShowSimpleText and Refresh skip the saved copy.
  m_savedSimple = nullptr;
}

void KesStatusBar::setPane0(const std::string& text) {
  m_panes[0]->setText(toQString(text));
  // Paints at once instead of waiting for the event loop, so the text shows even while a long
  // operation keeps the program busy.
  m_panes[0]->repaint();
}

std::string KesStatusBar::paneText(int index) const {
  if (index < 0 || index >= 4) return {};
  return fromQString(m_panes[index]->text());
}

void KesStatusBar::SetSimpleMode(bool on) {
  m_simple = on;
  for (int i = 1; i < 4; ++i) m_panes[i]->setVisible(!on);
  // The indicators may have gone stale while hidden, so they are read again as they reappear.
  if (!on) UpdateLockIndicators();
}

void KesStatusBar::UpdateLockIndicators() {
  // Blank while the keyboard tells nothing (offscreen, no X server).
  const KeyboardLocks locks = m_lockKeys ? m_lockKeys() : KeyboardLocks{};
  const QString caps = locks.capsLock ? QString("CAP") : QString(), num = locks.numLock ? QString("NUM") : QString();
  // Labels are touched only on a change, which spares needless repaints when this is called on
  // idle.
  if (m_panes[2]->text() != caps) m_panes[2]->setText(caps);
  if (m_panes[3]->text() != num) m_panes[3]->setText(num);
}

void KesStatusBar::ShowSimpleText(const char* text) {
  SetSimpleMode(true);
  // A null or empty text still switches to simple mode but leaves the prompt and the saved
  // instruction as they were.
  if (!text || !*text) return;
  SetPrompt(text);
  if (m_savedSimple) {
    const size_t n = cp1252CutLength(text, kSimpleSize - 1);
    std::memcpy(m_savedSimple, text, n);
    m_savedSimple[n] = 0;
  }
}

void KesStatusBar::LeaveSimpleMode() {
  if (!m_simple) return;
  SetSimpleMode(false);
  // ShowSimpleText also stores its instruction as the prompt, so that instruction stays in pane 0
  // until another prompt replaces it.
  setPane0(m_prompt);
  // No cursor position matches -1, so UpdateLinePosition cannot take its early return and builds
  // the text anew.
  if (m_view) m_view->m_cachedLine = m_view->m_cachedX = -1;
  UpdateLinePosition();
  m_simple = false;
}

void KesStatusBar::Refresh() {
  if (m_simple) {
    if (m_savedSimple) setPane0(m_savedSimple);
    return;
  }
  setPane0(m_prompt);
  if (m_view) m_view->m_cachedLine = m_view->m_cachedX = -1;
  UpdateLinePosition();
}

void KesStatusBar::SetPrompt(const char* text) {
  // Null clears the prompt. The cut text is copied, so the caller may free its buffer afterwards.
  m_prompt = text ? std::string(text, cp1252CutLength(text, kPromptMax)) : std::string();
  setPane0(m_prompt);
}

void KesStatusBar::SetText(int which, const char* text) {
  // Index 0 is shown immediately. Any other index goes to the position text, which is stored
  // without touching a pane.
  if (which == 0) SetPrompt(text);
  else m_position = text ? std::string(text, cp1252CutLength(text, kPositionMax)) : std::string();
}

void KesStatusBar::ShowPositionPane(const std::string& text) { m_panes[1]->setText(toQString(text)); }

void KesStatusBar::GetFirstPaneText(std::string& out) const { out = paneText(0); }

void KesStatusBar::UpdateLinePosition() {
  if (!m_doc || !m_view) return;
  // Without a report there is no position to tell: the pane goes blank
  // rather than keep the last report's.
  if (!m_doc->m_bReportLoaded) {
    m_position.clear();
    // Forgetting the cached cursor makes the next loaded report build its text even if its cursor
    // stands at the same place.
    m_view->m_cachedLine = m_view->m_cachedX = -1;
    return;
  }
  const int line = m_doc->m_cursor.line;
  const int x = m_doc->m_cursor.x;
  // The text is rebuilt only when the cursor has moved. A change of measure or decimal character
  // alone does not get past this test; the cache must be reset for that.
  if (line == m_view->m_cachedLine && x == m_view->m_cachedX) return;
  std::string number;
  intToStr(uint16_t(m_doc->PixelsToMeasureX(x)), number, 2, m_doc->m_decimalChar);
  std::string text = format(str(46) + ": %3d   %s %s", line + 1,
                            str(m_doc->m_page.measureMode == 1 ? 51 : 156).c_str(), number.c_str());
  SetText(1, text.c_str());
  m_view->m_cachedLine = line;
  m_view->m_cachedX = x;
}

void KesStatusBar::ShowLibraryPrompt() {
  if (!m_doc || !m_doc->m_bReportLoaded) return;
  const std::string& library = m_doc->m_settings.libraryPath;
  std::string name = library.empty() ? str(48) : std::string(m_doc->fileDialogs().DisplayFileName(library.c_str()));
  SetPrompt(format("%s: %s", str(233).c_str(), name.c_str()).c_str());
}

// Shows the print condition shared by the selected band lines and returns 1, or returns 0 and
// leaves the prompt alone when nothing is selected, a selected line has no condition, or the
// conditions differ.
int KesStatusBar::ShowBandLinePrompt() {
  if (!m_doc) return 0;
  // For field, -2 means no selected line seen yet; it must differ from -1, which marks a band line
  // without a condition.
  int field = -2, whenFalse = -1, selected = 0;
  for (int i = 0; i < kMaxBandLines && m_doc->bandLine(i).kind != kBandEnd; ++i) {
    const BandLine& b = m_doc->bandLine(i);
    if (!(b.flags & 0x04)) continue;
    ++selected;
    const int f = b.conditionField;
    const int w = (b.flags & 0x08) ? 1 : 0;
    // Both the field and the sense must agree. Two selected lines on field 3 with flags 0x0C and
    // 0x04 give w = 1 and then 0, so there is no common prompt; with 0x0C on both, the prompt uses
    // string 2248.
    if (f == -1 || (field != -2 && (f != field || w != whenFalse))) return 0;
    field = f;
    whenFalse = w;
  }
  if (!selected) return 0;
  const FieldRecord* fr = m_doc->composite() ? m_doc->composite()->FieldByIndex(uint32_t(field)) : nullptr;
  SetPrompt(format(str(4211), fr ? fr->name.c_str() : "", str(whenFalse ? 2248 : 2245).c_str()).c_str());
  return 1;
}

void KesStatusBar::ShowItemPrompt(const LayoutItem* item, bool force) {
  // Simple mode ends even when the frame state then suppresses the new prompt.
  LeaveSimpleMode();
  if (m_frameState && *m_frameState != 0 && !force) return;
  if (item) {
    char text[335];
    // GetPromptText can return without writing, and SetPrompt must then find an empty string.
    text[0] = 0;
    GetPromptText(item, text, sizeof text);
    SetPrompt(text);
    return;
  }
  if (!m_doc || !m_doc->m_bReportLoaded) {
    ShowLibraryPrompt();
    return;
  }
  if (ShowBandLinePrompt()) return;
  // With nothing to describe, the old prompt is removed; an already empty one is not repainted.
  if (!m_prompt.empty()) SetPrompt(nullptr);
}

std::string KesStatusBar::scaled(int value) const {
  std::string s;
  // Clamping comes before the narrowing cast, since -1 would otherwise wrap to 65535.
  intToStr(uint16_t(std::clamp(value, 0, 65535)), s, 2, m_doc ? m_doc->m_decimalChar : '.');
  return s;
}

std::string KesStatusBar::sizeText(int width, int height) const {
  return format("%sW x %sH %s", scaled(width).c_str(), scaled(height).c_str(),
                str(m_doc && m_doc->m_page.measureMode != 1 ? 2229 : 13).c_str());
}

// Builds the prompt for a field, using either its comment or its label with type and size.
// Requires m_doc, which GetPromptText checks before calling.
std::string KesStatusBar::fieldPrompt(const FieldRecord& field) {
  const bool outsideView = QApplication::focusWidget() != m_view;
  // A field's own comment wins, except when the focus is outside the layout view and the settings
  // value is 1.
  const bool comment = !field.comment.empty() && !(outsideView && m_doc->m_settings.fieldListsDictionary == 1);
  const bool details = !comment;
  // The label: the table's alias when the report reads two tables or more.
  const std::string label = m_doc->QualifiedFieldLabel(field) + ":";

  if (field.isCalculated() || field.isTotal()) {
    // Calculated fields and totals show their comment only if the setting allows it; otherwise the
    // expression or the total's description follows the label.
    if (m_doc->m_settings.showCalcComment && comment) return field.comment;
    if (field.isCalculated()) {
      std::string work = field.defaultCode.empty() ? std::string() : str(675);
      work += CKesDoc::StripTabsAndLineBreaks(field.expressionText);
      return format("%s %s", label.c_str(), work.c_str());
    }
    std::string condition;
    if (!field.conditionText.empty())
      condition = withoutTrailingBlanks(format(" %s%s", str(318).c_str(), field.conditionText.c_str()));
    return format("%s %s%s", label.c_str(), m_doc->DescribeField(&field, false).c_str(), condition.c_str());
  }
  const std::string typeName = str(CKesDoc::GetTypeNameId(field));
  if (field.isMemo()) {
    if (comment) return (details ? format("(%s) ", typeName.c_str()) : std::string()) + field.comment;
    return format("%s    (%s)", label.c_str(), typeName.c_str());
  }
  // For a numeric field columnWidth includes the decimals: width 10 with 2 decimals gives "8.2".
  // Size stays empty for other types without the character option, and the slash is then dropped
  // too.
  std::string size;
  if (field.type() == kKindNumeric && field.columnWidth)
    size = format("%d.%d", field.columnWidth - field.decimals, int(field.decimals));
  else if (field.options & kOptCharColumnType2)
    size = format("%d", field.columnWidth);
  const bool missing = columnMissing(field);
  const std::string first = comment ? field.comment : label;
  const std::string colon = comment && details ? ":" : "";
  const std::string open = details ? "(" : "";
  const std::string miss = details && missing ? str(2552) : "";
  const std::string type = details ? typeName : "";
  const std::string slash = details && !size.empty() ? " / " : "";
  const std::string sz = details ? size : "";
  const std::string close = details ? ") " : "";
  if (isXbase())
    return format("%s%s  %s%s%s%s%s%s", first.c_str(), colon.c_str(), open.c_str(), miss.c_str(),
                  type.c_str(), slash.c_str(), sz.c_str(), close.c_str());
  // The callback is tested because calling an empty std::function throws; without one the type
  // name is blank.
  const std::string db =
      details ? format(str(3449), (m_columnTypeName ? m_columnTypeName(field) : std::string()).c_str())
              : std::string();
  return format("%s%s  %s%s%s%s%s%s%s", first.c_str(), colon.c_str(), open.c_str(), miss.c_str(),
                type.c_str(), slash.c_str(), sz.c_str(), close.c_str(), db.c_str());
}

std::string KesStatusBar::itemPrompt(const LayoutItem& item) {
  const std::string band = m_doc->GetBandLineName(m_doc->bandLine(item.bandLine).kind);
  const int widthPx = item.right - item.left, heightPx = item.bottom - item.top;
  // Pictures and objects keep their shown size in hundredths of the measure.
  const int shownW = m_doc->PixelsToMeasureX(widthPx);
  // Outside measure mode 1, hundredths of an inch become hundredths of a centimetre: 200 * 254 /
  // 100 = 508.
  const int shownH = m_doc->m_page.measureMode == 1 ? CKesView::PixelsToHundredthsY(heightPx)
                                               : CKesView::PixelsToHundredthsY(heightPx) * 254 / 100;
  // The flags decide which derived type the casts may assume, so an item matching none of these
  // tests must be a text item.
  if (item.itemFlags & kItemPicture) {
    const auto& p = static_cast<const PictureItem&>(item);
    return format("%s: %s  (%s, %s)", str(176).c_str(), std::string(fileNamePart(p.path)).c_str(),
                  band.c_str(), sizeText(shownW, shownH).c_str());
  }
  if (item.itemFlags & kItemChart) return format("%s (%s)", str(7044).c_str(), band.c_str());
  if (item.itemFlags & kItemOle) {
    const CKesCntrItem* object = m_doc->FindClientItemFor(item);
    const std::string type = object ? ObjectTypeName(*object) : std::string();
    return format("%s: %s  (%s, %s)", str(7001).c_str(), type.c_str(), band.c_str(), sizeText(shownW, shownH).c_str());
  }
  if (item.itemFlags & (kItemLine | kItemBox)) {
    int w = CKesView::PixelsToHundredthsX(widthPx), h = CKesView::PixelsToHundredthsY(heightPx);
    if (m_doc->m_page.measureMode != 1) {
      // A tenth of a millimetre equals a hundredth of a centimetre, so the result fits the two
      // decimals that scaled() writes.
      w = int(ConvertUnitsAtPitch(uint16_t(w), kUnitTenthsMm, kUnitHundredthsInch, m_doc->m_nPitch, false).value);
      h = int(ConvertUnitsAtPitch(uint16_t(h), kUnitTenthsMm, kUnitHundredthsInch, m_doc->m_nPitch, true).value);
    }
    if (item.itemFlags & kItemLine)
      return format("%s (%s,%s)", str(46).c_str(), band.c_str(),
                    format("%s %s", scaled(std::max(w, h)).c_str(),
                           str(m_doc->m_page.measureMode != 1 ? 2229 : 13).c_str()).c_str());
    return format("%s (%s,%s)", str(175).c_str(), band.c_str(), sizeText(w, h).c_str());
  }
  const auto& t = static_cast<const TextItem&>(item);
  return str(128) + ": \"" + m_doc->GetTextItemText(t) + "\"";
}

// Writes the item's prompt into out and returns 1 if the field's column is missing. A return of 0
// can also mean that nothing was written, so callers should initialise the buffer.
int KesStatusBar::GetPromptText(const LayoutItem* item, char* out, size_t size) {
  // A size of 0 must stop here, because size - 1 below would wrap to a huge length.
  if (!item || !m_doc || !m_doc->composite() || size == 0) return 0;
  std::string text;
  int missing = 0;
  if (item->itemFlags & kItemField) {
    const FieldRecord* field = static_cast<const FieldRecord*>(item);
    if (field->isDuplicate()) {
      // A duplicate is described by the field it links to, and the missing-column result comes
      // from that field too.
      field = m_doc->composite()->FieldByIndex(uint32_t(field->linkedField));
      if (!field) return 0;
    }
    text = fieldPrompt(*field);
    missing = columnMissing(*field) ? 1 : 0;
  } else {
    text = itemPrompt(*item);
  }
  // Cut to the buffer between characters, never inside a kept letter.
  const size_t n = cp1252CutLength(text, size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = 0;
  return missing;
}

}  // namespace kes
