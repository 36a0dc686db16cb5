// The date Format, Date/Time and Time pages of the field Properties sheet.
#include "dialogs/fields/field_pages.h"
#include "dialogs/fields/format_tables.h"

namespace kes {

namespace {

// Sets how date, date-time and time fields print. The pages reduce the selected fields' codes to a
// position in dateFormatTable or timeFormatTable, with -1 for mixed, show it in a list whose lines
// follow the table, and draw a sample from the chosen line. ApplyToSelection turns the position
// back into a code in the field's format or format2, measures the item's new length and refits the
// item; a position of -1 leaves the code as it is. The Date/Time page also switches its two parts
// on and off and can't be left with both off.
constexpr int kHelpDate = 1008, kHelpDateTime = 1104, kHelpTime = 1105;
constexpr int kSampleGroup = 205;
// Bits of format2; the Date/Time page keeps them beside the time code in that same word.
constexpr uint32_t kShowDate = 0x10, kShowTime = 0x20;

constexpr ControlDecl kDateControls[] = {
    {-1, ControlKind::Static, "Field:"},
    {kIdFieldLabel, ControlKind::Static, "", kCtlSameRow},
    {DateFormatPage::kIdList, ControlKind::ListBox},
    {kSampleGroup, ControlKind::GroupBox, "Sample"},
    {DateFormatPage::kIdSample, ControlKind::Static, "", 0, kSampleGroup},
};
const DialogTemplate kDateTemplate{{}, 10023, "Format", kDateControls};

constexpr ControlDecl kDateTimeControls[] = {
    {-1, ControlKind::Static, "Field:"},
    {kIdFieldLabel, ControlKind::Static, "", kCtlSameRow},
    {DateTimePage::kIdShowDate, ControlKind::CheckBox, "&Show Date"},
    {DateTimePage::kIdShowTime, ControlKind::CheckBox, "Sh&ow Time", kCtlSameRow},
    {DateTimePage::kIdDateList, ControlKind::ListBox},
    {DateTimePage::kIdTimeList, ControlKind::ListBox, "", kCtlSameRow},
    {kSampleGroup, ControlKind::GroupBox, "Sample"},
    {DateTimePage::kIdSample, ControlKind::Static, "", 0, kSampleGroup},
};
const DialogTemplate kDateTimeTemplate{{}, 10027, "Date/Time", kDateTimeControls};

constexpr ControlDecl kTimeControls[] = {
    {-1, ControlKind::Static, "Field:"},
    {kIdFieldLabel, ControlKind::Static, "", kCtlSameRow},
    {TimeFormatPage::kIdList, ControlKind::ListBox},
    {kSampleGroup, ControlKind::GroupBox, "Sample"},
    {TimeFormatPage::kIdSample, ControlKind::Static, "", 0, kSampleGroup},
};
const DialogTemplate kTimeTemplate{{}, 10028, "Time", kTimeControls};

// The codes of the selected fields: the first one's, or mixed (-1).
struct CommonCode {
  int64_t code = -2;  // -2 none seen
  // Mixed is final: codes 5, 5 give 5, then a 7 gives -1, and a later 7 differs from -1 again. The
  // 64-bit code keeps -1 and -2 apart from each 32-bit value.
  void see(uint32_t c) {
    if (code == -2) code = c;
    else if (code != int64_t(c)) code = -1;
  }
  // False also when no field was seen, so an empty selection ends as position -1 too.
  bool uniform() const { return code >= 0; }
};

// Lines are added in table order, which lets curSel serve as an index into dateFormatTable; a
// sorted list would break that.
void fillDateList(Dialog& d, int id) {
  for (size_t i = 0; i < dateFormatTable.size(); ++i) d.addString(id, dateFormatText(int(i)));
}
void fillTimeList(Dialog& d, CKesDoc& doc, int id) {
  for (size_t i = 0; i < timeFormatTable.size(); ++i) d.addString(id, timeFormatText(doc, int(i)));
}
std::string todaySample(CKesDoc& doc, int position, bool universal) {
  int y = 0, m = 0, day = 0;
  todayDate(universal, y, m, day);
  return dateSample(doc, position, y, m, day);
}
}  // namespace

// ---- date Format --------------------------------------------------------------

DateFormatPage::DateFormatPage(CKesDoc& doc, std::string_view label, int* startPage)
    : ReportPropertyPage(doc, label, kDateTemplate, 0, startPage, kHelpDate) {
  LoadFromSelection();
}

void DateFormatPage::LoadFromSelection() {
  CommonCode date;
  forEachSelectedItem(m_doc, [&](LayoutItem& i) {
    // The alignment bits share this word and are masked out, so fields that differ only in
    // alignment still count as alike.
    if (i.itemFlags & kItemField) date.see(static_cast<FieldRecord&>(i).format & ~kDateAlignBits & 0xFFFF);
  });
  m_position = date.uniform() ? dateFormatIndex(uint32_t(date.code)) : -1;
}

bool DateFormatPage::onInitDialog(intptr_t param) {
  ReportPropertyPage::onInitDialog(param);
  fillDateList(*this, kIdList);
  setCurSel(kIdList, m_position);
  setText(kIdSample, todaySample(m_doc, m_position, false));
  setPageModified(false);
  return true;
}

void DateFormatPage::onCommand(int id, Notify code) {
  if (id == kIdList && code == Notify::SelChange) {
    m_position = curSel(kIdList);
    setText(kIdSample, todaySample(m_doc, m_position, false));
    setPageModified();
    return;
  }
  ReportPropertyPage::onCommand(id, code);
}

void DateFormatPage::ApplyToSelection() {
  // Without a listed position no code or length is written, but the fields are still refitted
  // below.
  const bool write = m_position >= 0 && m_position < int(dateFormatTable.size());
  forEachSelectedItem(m_doc, [&](LayoutItem& i) {
    if (!(i.itemFlags & kItemField)) return;
    auto& f = static_cast<FieldRecord&>(i);
    if (write) {
      writeDateCode(f, m_position);
      // The code is written first so that the width is measured with it. The length is one byte: a
      // width of 300 is stored as 255, where the cast alone would give 44.
      i.length = uint8_t(std::min(m_doc.GetFieldWidthChars(&f), 255));
    }
    m_doc.FitItemToText(&i);
  });
}

// ---- Date/Time -----------------------------------------------------------------

DateTimePage::DateTimePage(CKesDoc& doc, std::string_view label, int* startPage)
    : ReportPropertyPage(doc, label, kDateTimeTemplate, 0, startPage, kHelpDateTime) {
  LoadFromSelection();
}

void DateTimePage::LoadFromSelection() {
  CommonCode date, time, shows;
  forEachSelectedItem(m_doc, [&](LayoutItem& i) {
    if (!(i.itemFlags & kItemField)) return;
    const auto& f = static_cast<const FieldRecord&>(i);
    date.see(f.format & ~kDateAlignBits & 0xFFFF);
    time.see(f.format2 & kTimeCodeBits);
    shows.see(f.format2 & (kShowDate | kShowTime));
  });
  m_datePosition = date.uniform() ? dateFormatIndex(uint32_t(date.code)) : -1;
  m_timePosition = time.uniform() ? timeFormatIndex(uint32_t(time.code)) : -1;
  // The boxes show the first field's parts; differing parts are kept as
  // they are unless a box is clicked.
  uint32_t firstShows = 0;
  bool seen = false;
  forEachSelectedItem(m_doc, [&](LayoutItem& i) {
    if (seen || !(i.itemFlags & kItemField)) return;
    firstShows = static_cast<const FieldRecord&>(i).format2;
    seen = true;
  });
  m_showDate = (firstShows & kShowDate) ? 1 : 0;
  m_showTime = (firstShows & kShowTime) ? 1 : 0;
  // Fields with show bits 0x10 and 0x30 are mixed: the boxes follow the first (date on, time off),
  // and applying untouched boxes leaves both fields' bits alone.
  m_showMixed = shows.code == -1;
}

void DateTimePage::drawSample() {
  std::string sample;
  const bool showDate = isChecked(kIdShowDate), showTime = isChecked(kIdShowTime);
  const std::string date = todaySample(m_doc, curSel(kIdDateList), true);
  const std::string time = timeSample(m_doc, curSel(kIdTimeList));
  // A part that is switched on but has no sample empties the whole sample, rather than showing
  // half a format.
  if ((showDate || showTime) && !(showDate && date.empty()) && !(showTime && time.empty())) {
    if (showDate) sample = date;
    if (showDate && showTime) sample += ' ';
    if (showTime) sample += time;
  }
  setText(kIdSample, sample);
}

bool DateTimePage::onInitDialog(intptr_t param) {
  ReportPropertyPage::onInitDialog(param);
  fillDateList(*this, kIdDateList);
  fillTimeList(*this, m_doc, kIdTimeList);
  checkButton(kIdShowDate, m_showDate);
  checkButton(kIdShowTime, m_showTime);
  // A hidden part shows no selected line, but its position stays in the member for OnShowCheck to
  // bring back.
  setCurSel(kIdDateList, m_showDate ? m_datePosition : -1);
  setCurSel(kIdTimeList, m_showTime ? m_timePosition : -1);
  enable(kIdDateList, m_showDate != 0);
  enable(kIdTimeList, m_showTime != 0);
  // Reads the boxes and lists back, so it comes after they are set.
  drawSample();
  setPageModified(false);
  return true;
}

void DateTimePage::OnShowCheck(int id) {
  const bool on = isChecked(id) != 0;
  const int list = id == kIdShowDate ? kIdDateList : kIdTimeList;
  const int remembered = id == kIdShowDate ? m_datePosition : m_timePosition;
  (id == kIdShowDate ? m_showDate : m_showTime) = on ? 1 : 0;
  // A click on either box settles both: on apply the two bits go to the selected fields as the
  // boxes stand.
  m_showMixed = false;
  enable(list, on);
  setCurSel(list, on ? (remembered < 0 ? 0 : remembered) : -1);
  if (on && remembered < 0) (id == kIdShowDate ? m_datePosition : m_timePosition) = 0;
  const bool any = isChecked(kIdShowDate) || isChecked(kIdShowTime);
  // OK is barred while neither part is shown, matching onKillActive, which then refuses to leave
  // the page.
  if (sheet()) sheet()->enableOk(any);
  drawSample();
  setPageModified(any);
}

void DateTimePage::onCommand(int id, Notify code) {
  if ((id == kIdShowDate || id == kIdShowTime) && code == Notify::Clicked) {
    OnShowCheck(id);
  } else if ((id == kIdDateList || id == kIdTimeList) && code == Notify::SelChange) {
    (id == kIdDateList ? m_datePosition : m_timePosition) = curSel(id);
    drawSample();
    setPageModified();
  } else {
    ReportPropertyPage::onCommand(id, code);
  }
}

bool DateTimePage::onKillActive() { return !isCreated() || isChecked(kIdShowDate) || isChecked(kIdShowTime); }

void DateTimePage::ApplyToSelection() {
  // Both boxes off is no valid setting, so the fields stay as they are.
  if (!m_showDate && !m_showTime) return;
  forEachSelectedItem(m_doc, [&](LayoutItem& i) {
    if (!(i.itemFlags & kItemField)) return;
    auto& f = static_cast<FieldRecord&>(i);
    uint32_t shows = f.format2 & (kShowDate | kShowTime);
    if (!m_showMixed) shows = (m_showDate ? kShowDate : 0) | (m_showTime ? kShowTime : 0);
    if (m_showDate && m_datePosition >= 0 && m_datePosition < int(dateFormatTable.size()))
      writeDateCode(f, m_datePosition);
    // The field's own time code is the starting value, so a hidden time part or mixed codes leave
    // it unchanged.
    uint32_t time = f.format2 & kTimeCodeBits;
    if (m_showTime && m_timePosition >= 0 && m_timePosition < int(timeFormatTable.size()))
      time = timeFormatTable[size_t(m_timePosition)];
    // format2 is rebuilt from the show bits and the time code, which must be settled before the
    // width is measured.
    f.format2 = shows | time;
    i.length = uint8_t(std::min(m_doc.GetFieldWidthChars(&f), 255));
    m_doc.FitItemToText(&i);
  });
}

// ---- Time ------------------------------------------------------------------------

TimeFormatPage::TimeFormatPage(CKesDoc& doc, std::string_view label, int* startPage)
    : ReportPropertyPage(doc, label, kTimeTemplate, 0, startPage, kHelpTime) {
  LoadFromSelection();
}

void TimeFormatPage::LoadFromSelection() {
  CommonCode time;
  forEachSelectedItem(m_doc, [&](LayoutItem& i) {
    // Masking with kTimeCodeBits keeps bits outside the time code out of the comparison.
    if (i.itemFlags & kItemField) time.see(static_cast<FieldRecord&>(i).format2 & kTimeCodeBits);
  });
  m_position = time.uniform() ? timeFormatIndex(uint32_t(time.code)) : -1;
}

bool TimeFormatPage::onInitDialog(intptr_t param) {
  ReportPropertyPage::onInitDialog(param);
  fillTimeList(*this, m_doc, kIdList);
  setCurSel(kIdList, m_position);
  setText(kIdSample, timeSample(m_doc, m_position));
  setPageModified(false);
  return true;
}

void TimeFormatPage::onCommand(int id, Notify code) {
  if (id == kIdList && code == Notify::SelChange) {
    m_position = curSel(kIdList);
    setText(kIdSample, timeSample(m_doc, m_position));
    setPageModified();
    return;
  }
  ReportPropertyPage::onCommand(id, code);
}

void TimeFormatPage::ApplyToSelection() {
  const bool write = m_position >= 0 && m_position < int(timeFormatTable.size());
  forEachSelectedItem(m_doc, [&](LayoutItem& i) {
    if (!(i.itemFlags & kItemField)) return;
    auto& f = static_cast<FieldRecord&>(i);
    if (write) {
      // The table's code replaces the whole of format2, unlike the Date/Time page, which puts the
      // show bits back in.
      f.format2 = timeFormatTable[size_t(m_position)];
      i.length = uint8_t(std::min(m_doc.GetFieldWidthChars(&f), 255));
    }
    m_doc.FitItemToText(&i);
  });
}

}  // namespace kes
