/*
 * Runs five modal dialogs that set how a parameter's value is displayed: character, number, date,
 * date with time, and time. runParamDialog builds the dialog over the caller's FieldRecord;
 * ParamPictureDialog shows the field's name, and the class derived from it loads its controls from
 * the record. Choices are tried out in the controls, with a sample in all but the character
 * dialog, and the record is written only in onOK, so Cancel leaves it unchanged. List rows double
 * as positions in the shared format tables.
 */
#include "dialogs/fields/param_pictures.h"

#include <algorithm>
#include <string>

#include "dialogs/fields/field_sheet.h"
#include "dialogs/fields/format_tables.h"
#include "model/field_record.h"
#include "resources/strings.h"

namespace kes {

namespace {

// Several numbers have two names, such as 200 for kIdIntegers and kIdDateList. That works because
// the number dialog and the date and time dialogs are separate templates; two controls of one
// template must not share a number.
enum : int {
  kIdCharWidth = 1060, kIdCharArrows = 1061,
  kIdIntegers = 200, kIdIntArrows = 201, kIdDecimals = 202, kIdDecArrows = 203,
  kIdLeadingZeros = 204, kIdStyle = 207, kIdNumSample = 208,
  kIdDateList = 200, kIdSample = 201, kIdTimeList = 202, kIdShowDate = 203, kIdShowTime = 204,
  // The date and time samples stand in a box as wide as the dialog: a
  // sample laid out beside its label kept the width of the first one.
  kIdSampleBox = 209,
};
constexpr int kHelpChar = 1129, kHelpNumber = 1128, kHelpDate = 1126, kHelpDateTime = 1127;
constexpr uint32_t kStrInvalidWidth = 625;
constexpr int kMaxChars = kMaxFieldWidth;
// Flags in format2, the second attribute word, that say which parts a date/time parameter shows.
// They share the word with the time code, so the date/time dialog masks them apart.
constexpr uint32_t kShowDate = 0x10, kShowTime = 0x20;

constexpr ControlDecl kCharControls[] = {
    {kIdFieldLabel, ControlKind::Static},
    {-1, ControlKind::Static, "Width:"},
    {kIdCharWidth, ControlKind::Edit, "", kCtlNumber},
    {kIdCharArrows, ControlKind::UpDown},
    {kIdOk, ControlKind::DefPushButton, "OK"},
    {kIdCancel, ControlKind::PushButton, "Cancel"},
    {kIdDialogHelp, ControlKind::PushButton, "&Help"},
};
const DialogTemplate kCharTemplate{"PARAMCHARPIC", 0, "Format Character Parameter", kCharControls};

constexpr ControlDecl kNumberControls[] = {
    {kIdFieldLabel, ControlKind::Static},
    {-1, ControlKind::Static, "&Integers:"},
    {kIdIntegers, ControlKind::Edit, "", kCtlNumber},
    {kIdIntArrows, ControlKind::UpDown},
    {-1, ControlKind::Static, "&Decimals:"},
    {kIdDecimals, ControlKind::Edit, "", kCtlNumber},
    {kIdDecArrows, ControlKind::UpDown},
    {kIdStyle, ControlKind::ListBox},
    {kIdLeadingZeros, ControlKind::CheckBox, "&Leading Zeros"},
    {-1, ControlKind::Static, "Sample:"},
    {kIdNumSample, ControlKind::Static, "", kCtlSameRow},
    {kIdOk, ControlKind::DefPushButton, "OK"},
    {kIdCancel, ControlKind::PushButton, "Cancel"},
    {kIdDialogHelp, ControlKind::PushButton, "&Help"},
};
const DialogTemplate kNumberTemplate{"PARAMNUMPIC", 0, "Format Numeric Parameter", kNumberControls};

constexpr ControlDecl kDateControls[] = {
    {kIdFieldLabel, ControlKind::Static},
    {kIdDateList, ControlKind::ListBox},
    {kIdSampleBox, ControlKind::GroupBox, "Sample"},
    {kIdSample, ControlKind::Static, "", 0, kIdSampleBox},
    {kIdOk, ControlKind::DefPushButton, "OK"},
    {kIdCancel, ControlKind::PushButton, "Cancel"},
    {kIdDialogHelp, ControlKind::PushButton, "&Help"},
};
const DialogTemplate kDateTemplate{"PARAMDATEPIC", 0, "Format Date Parameter", kDateControls};

constexpr ControlDecl kDateTimeControls[] = {
    {kIdFieldLabel, ControlKind::Static},
    {kIdShowDate, ControlKind::CheckBox, "&Show Date"},
    {kIdShowTime, ControlKind::CheckBox, "Sh&ow Time", kCtlSameRow},
    {kIdDateList, ControlKind::ListBox},
    {kIdTimeList, ControlKind::ListBox, "", kCtlSameRow},
    {kIdSampleBox, ControlKind::GroupBox, "Sample"},
    {kIdSample, ControlKind::Static, "", 0, kIdSampleBox},
    {kIdOk, ControlKind::DefPushButton, "OK"},
    {kIdCancel, ControlKind::PushButton, "Cancel"},
    {kIdDialogHelp, ControlKind::PushButton, "&Help"},
};
const DialogTemplate kDateTimeTemplate{"PARAMDATETIMEPIC", 0, "Format Date/Time Parameter", kDateTimeControls};

constexpr ControlDecl kTimeControls[] = {
    {kIdFieldLabel, ControlKind::Static},
    {kIdTimeList, ControlKind::ListBox},
    {kIdSampleBox, ControlKind::GroupBox, "Sample"},
    {kIdSample, ControlKind::Static, "", 0, kIdSampleBox},
    {kIdOk, ControlKind::DefPushButton, "OK"},
    {kIdCancel, ControlKind::PushButton, "Cancel"},
    {kIdDialogHelp, ControlKind::PushButton, "&Help"},
};
const DialogTemplate kTimeTemplate{"PARAMTIMEPIC", 0, "Format Time Parameter", kTimeControls};

// Constructing these objects registers the templates during static initialisation. Objects of one
// source file are initialised in order of definition, so the array has to stay below the templates
// it takes.
const DialogTemplateRegistration kRegistrations[] = {
    DialogTemplateRegistration(kCharTemplate), DialogTemplateRegistration(kNumberTemplate),
    DialogTemplateRegistration(kDateTemplate), DialogTemplateRegistration(kDateTimeTemplate),
    DialogTemplateRegistration(kTimeTemplate)};

class ParamPictureDialog : public Dialog {
 public:
  ParamPictureDialog(const DialogTemplate& t, CKesDoc& doc, FieldRecord& field, int helpTopic)
      : Dialog(t), m_doc(doc), m_field(field), m_help(helpTopic) {}
  bool onInitDialog(intptr_t) override {
    m_doc.dialogs().CenterDialog(*this);
    setText(kIdFieldLabel, m_field.name);
    return true;
  }
  void onCommand(int id, Notify code) override {
    if (id == kIdDialogHelp && code == Notify::Clicked) m_doc.dialogs().ShowDialogHelp(*this, uint32_t(m_help));
    else Dialog::onCommand(id, code);
  }

 protected:
  CKesDoc& m_doc;
  // The caller's record, not a copy; it has to outlive the dialog.
  FieldRecord& m_field;
  int m_help;
};

// ---- PARAMCHARPIC ----------------------------------------------------------------

class ParamCharDialog : public ParamPictureDialog {
 public:
  ParamCharDialog(CKesDoc& doc, FieldRecord& field) : ParamPictureDialog(kCharTemplate, doc, field, kHelpChar) {}
  bool onInitDialog(intptr_t param) override {
    ParamPictureDialog::onInitDialog(param);
    setRange(kIdCharArrows, 1, kMaxChars);
    setInt(kIdCharWidth, m_field.width, false);
    return true;
  }
  intptr_t onNotify(int id, const NotifyInfo& info) override {
    if (id != kIdCharArrows || info.code != NotifyCode::DeltaPos) return Dialog::onNotify(id, info);
    // The arrows change the number in the edit itself. Answering 1 refuses the arrow control's own
    // move, so the edit's text alone holds the width.
    m_doc.numericEdits().SpinEditByOne(*this, kIdCharWidth, 1, kMaxChars, info.delta < 0 ? kSpinDown : kSpinUp);
    return 1;
  }
  // A width outside 1 to 254 is refused: the value length keeps one byte.
  void onOK() override {
    bool ok = false;
    const long width = intValue(kIdCharWidth, &ok, false);
    if (!ok || width < 1 || width > kMaxChars) {
      m_doc.messages().ShowMessageId(kStrInvalidWidth);
      setFocus(kIdCharWidth);
      return;
    }
    m_field.width = int32_t(width);
    // At most 254, so the cast to one byte loses nothing and both members hold the same width.
    m_field.lengthLow = uint8_t(width);
    endDialog(1);
  }
  void onCancel() override { endDialog(0); }
};

// ---- PARAMNUMPIC -----------------------------------------------------------------

class ParamNumberDialog : public ParamPictureDialog {
 public:
  ParamNumberDialog(CKesDoc& doc, FieldRecord& field)
      : ParamPictureDialog(kNumberTemplate, doc, field, kHelpNumber) {}
  bool onInitDialog(intptr_t param) override {
    ParamPictureDialog::onInitDialog(param);
    for (const NumberStyle& s : numberStyleTable) addString(kIdStyle, resourceString(s.nameId));
    const int style = numberStyleIndex(m_field.format & 0xF);
    // The record keeps the total width, so the integers are what the decimals leave: width 8 with
    // 2 decimals shows 6.
    setInt(kIdIntegers, m_field.width - m_field.decimals);
    setInt(kIdDecimals, m_field.decimals);
    const NumberRanges r = NumberStyleRanges(style);
    setRange(kIdIntArrows, r.intLow, r.intHigh);
    setRange(kIdDecArrows, r.decLow, r.decHigh);
    // Leading zeros apply only to the fixed style without decimals; onCommand and onOK hold to the
    // same rule.
    enable(kIdLeadingZeros, (m_field.format & 0xF) == numberStyleTable[kStyleFixed].code && m_field.decimals == 0);
    checkButton(kIdLeadingZeros, (m_field.format & 0x100) ? 1 : 0);
    setCurSel(kIdStyle, style);
    drawSample();
    // Filling the edits above raises Change notices, which onCommand ignores until this is set, so
    // half-loaded values are not corrected.
    m_ready = true;
    return true;
  }
  intptr_t onNotify(int id, const NotifyInfo& info) override {
    if ((id != kIdIntArrows && id != kIdDecArrows) || info.code != NotifyCode::DeltaPos)
      return Dialog::onNotify(id, info);
    const NumberRanges r = NumberStyleRanges(curSel(kIdStyle));
    int integers = int(intValue(kIdIntegers)), decimals = int(intValue(kIdDecimals));
    const int step = info.delta < 0 ? -1 : 1;
    if (id == kIdIntArrows) integers += step;
    else decimals += step;
    // A step that breaks the style's ranges or takes the total outside 1 to 20 is dropped: with 18
    // integers and 2 decimals, one more integer makes 21, so neither edit changes. Typed numbers
    // are adjusted instead, in onCommand.
    if (integers < r.intLow || integers > r.intHigh || decimals < r.decLow || decimals > r.decHigh ||
        integers + decimals <= 0 || integers + decimals > 20)
      return 1;
    setInt(id == kIdIntArrows ? kIdIntegers : kIdDecimals, id == kIdIntArrows ? integers : decimals);
    return 1;
  }
  void onCommand(int id, Notify code) override {
    const bool edit = (id == kIdIntegers || id == kIdDecimals) && code == Notify::Change;
    const bool style = id == kIdStyle && code == Notify::SelChange;
    if (!(edit || style)) return ParamPictureDialog::onCommand(id, code);
    // The setInt calls below raise Change again; m_checking stops that from running this check
    // inside itself.
    if (!m_ready || m_checking) return;
    m_checking = true;
    const int styleIndex = std::max(curSel(kIdStyle), 0);
    int integers = int(intValue(kIdIntegers)), decimals = int(intValue(kIdDecimals));
    const int oldIntegers = integers, oldDecimals = decimals;
    CheckParamNumberFormat(styleIndex, integers, decimals);
    const bool leading = styleIndex == kStyleFixed && decimals == 0;
    // The tick is cleared as well as disabled, so it does not come back by itself when the style
    // returns to fixed.
    if (!leading) checkButton(kIdLeadingZeros, 0);
    enable(kIdLeadingZeros, leading);
    // Numbers that are already valid are not rewritten, which would disturb the edit while the
    // user types.
    if (integers != oldIntegers || decimals != oldDecimals) {
      setInt(kIdIntegers, integers);
      setInt(kIdDecimals, decimals);
    }
    const NumberRanges r = NumberStyleRanges(styleIndex);
    setRange(kIdIntArrows, r.intLow, r.intHigh);
    drawSample();
    m_checking = false;
  }
  void onOK() override {
    const int style = std::max(curSel(kIdStyle), 0);
    int integers = int(intValue(kIdIntegers)), decimals = int(intValue(kIdDecimals));
    CheckParamNumberFormat(style, integers, decimals);
    m_field.decimals = uint8_t(decimals);
    m_field.width = integers + decimals;
    // Of the old format only bits 12 to 15 survive. The old leading-zeros bit 0x100 is dropped
    // with the rest, and the next line sets it anew when the box is ticked.
    m_field.format = numberStyleTable[size_t(style)].code | (m_field.format & 0xF000);
    if (isChecked(kIdLeadingZeros) && style == kStyleFixed && decimals == 0) m_field.format |= 0x100;
    endDialog(1);
  }
  void onCancel() override { endDialog(0); }

 private:
  void drawSample() {
    setText(kIdNumSample, numberSample(m_doc, curSel(kIdStyle), int(intValue(kIdIntegers)), int(intValue(kIdDecimals))));
  }
  // m_ready turns true once the controls are loaded; m_checking is true while onCommand corrects
  // the edits.
  bool m_ready = false, m_checking = false;
};

// ---- PARAMDATEPIC and PARAMDATETIMEPIC ----------------------------------------------

std::string sampleOn(CKesDoc& doc, int position, bool universal) {
  // Today's date fills the sample. The date dialog passes false for universal and the date/time
  // dialog true.
  int y = 0, m = 0, d = 0;
  todayDate(universal, y, m, d);
  return dateSample(doc, position, y, m, d);
}

class ParamDateDialog : public ParamPictureDialog {
 public:
  ParamDateDialog(CKesDoc& doc, FieldRecord& field) : ParamPictureDialog(kDateTemplate, doc, field, kHelpDate) {}
  bool onInitDialog(intptr_t param) override {
    ParamPictureDialog::onInitDialog(param);
    for (size_t i = 0; i < dateFormatTable.size(); ++i) addString(kIdDateList, dateFormatText(int(i)));
    // A format that matches no table entry gives a negative index, and the first row is selected
    // instead.
    setCurSel(kIdDateList, std::max(dateFormatIndex(m_field.format), 0));
    setText(kIdSample, sampleOn(m_doc, curSel(kIdDateList), false));
    return true;
  }
  void onCommand(int id, Notify code) override {
    if (id == kIdDateList && code == Notify::SelChange) setText(kIdSample, sampleOn(m_doc, curSel(kIdDateList), false));
    else ParamPictureDialog::onCommand(id, code);
  }
  void onOK() override {
    const int p = curSel(kIdDateList);
    // With no row selected the record keeps its date format, yet the dialog still answers OK.
    if (p >= 0) writeDateCode(m_field, p);
    endDialog(1);
  }
  void onCancel() override { endDialog(0); }
};

class ParamDateTimeDialog : public ParamPictureDialog {
 public:
  ParamDateTimeDialog(CKesDoc& doc, FieldRecord& field)
      : ParamPictureDialog(kDateTimeTemplate, doc, field, kHelpDateTime) {}
  bool onInitDialog(intptr_t param) override {
    ParamPictureDialog::onInitDialog(param);
    for (size_t i = 0; i < dateFormatTable.size(); ++i) addString(kIdDateList, dateFormatText(int(i)));
    for (size_t i = 0; i < timeFormatTable.size(); ++i) addString(kIdTimeList, timeFormatText(m_doc, int(i)));
    // The chosen rows are kept apart from the lists because follow() clears the selection of an
    // unticked part; ticking it again brings the row back.
    m_date = std::max(dateFormatIndex(m_field.format), 0);
    m_time = timeFormatIndex(m_field.format2 & kTimeCodeBits);
    checkButton(kIdShowDate, (m_field.format2 & kShowDate) ? 1 : 0);
    checkButton(kIdShowTime, (m_field.format2 & kShowTime) ? 1 : 0);
    // Comes last because it reads the boxes, m_date and m_time set above; it also draws the first
    // sample.
    follow();
    return true;
  }
  void onCommand(int id, Notify code) override {
    if ((id == kIdShowDate || id == kIdShowTime) && code == Notify::Clicked) {
      follow();
    } else if ((id == kIdDateList || id == kIdTimeList) && code == Notify::SelChange) {
      (id == kIdDateList ? m_date : m_time) = curSel(id);
      drawSample();
    } else {
      ParamPictureDialog::onCommand(id, code);
    }
  }
  void onOK() override {
    // Both show flags are cleared here and then set from the boxes. The other bits stay for now,
    // so with Show Time off the old time code is kept.
    uint32_t word2 = m_field.format2 & ~(kShowDate | kShowTime);
    if (isChecked(kIdShowDate)) {
      writeDateCode(m_field, m_date);
      word2 |= kShowDate;
    }
    // With the time shown, only the show flags are carried over and the table's code replaces the
    // other bits. With both boxes ticked the word is that code combined with 0x10 and 0x20.
    if (isChecked(kIdShowTime)) word2 = (word2 & (kShowDate | kShowTime)) | timeFormatTable[size_t(m_time)] | kShowTime;
    m_field.format2 = word2;
    endDialog(1);
  }
  void onCancel() override { endDialog(0); }

 private:
  // A ticked box enables its list; the one box ticked cannot be unticked
  // while the other is off. With neither ticked (a new parameter) both
  // stay free, so a part can be chosen.
  void follow() {
    const bool date = isChecked(kIdShowDate), time = isChecked(kIdShowTime);
    enable(kIdDateList, date);
    enable(kIdTimeList, time);
    setCurSel(kIdDateList, date ? m_date : -1);
    setCurSel(kIdTimeList, time ? m_time : -1);
    // Each box depends on the other: with the date alone ticked, the time box is enabled and the
    // date box locked, since time || !date is false.
    enable(kIdShowTime, date || !time);
    enable(kIdShowDate, time || !date);
    drawSample();
  }
  void drawSample() {
    const bool date = isChecked(kIdShowDate), time = isChecked(kIdShowTime);
    std::string text;
    // Uses the remembered rows rather than the lists. With neither part ticked the text stays
    // empty and the sample is blank.
    if (date) text = sampleOn(m_doc, m_date, true);
    if (date && time) text += ' ';
    if (time) text += timeSample(m_doc, m_time);
    setText(kIdSample, text);
  }
  int m_date = 0, m_time = 0;
};

// ---- PARAMTIMEPIC ------------------------------------------------------------------

// The time code alone makes the second attribute word; its Help button
// has no topic and does nothing.
class ParamTimeDialog : public ParamPictureDialog {
 public:
  ParamTimeDialog(CKesDoc& doc, FieldRecord& field) : ParamPictureDialog(kTimeTemplate, doc, field, 0) {}
  bool onInitDialog(intptr_t param) override {
    ParamPictureDialog::onInitDialog(param);
    for (size_t i = 0; i < timeFormatTable.size(); ++i) addString(kIdTimeList, timeFormatText(m_doc, int(i)));
    setCurSel(kIdTimeList, timeFormatIndex(m_field.format2 & kTimeCodeBits));
    setText(kIdSample, timeSample(m_doc, curSel(kIdTimeList)));
    return true;
  }
  void onCommand(int id, Notify code) override {
    // Other commands go to Dialog directly, past ParamPictureDialog, whose handler would ask for
    // help on topic 0.
    if (id == kIdTimeList && code == Notify::SelChange) setText(kIdSample, timeSample(m_doc, curSel(kIdTimeList)));
    else if (id != kIdDialogHelp) Dialog::onCommand(id, code);
  }
  void onOK() override {
    const int p = curSel(kIdTimeList);
    // The table entry replaces the whole of format2; without a valid row the word is left alone.
    if (p >= 0 && size_t(p) < timeFormatTable.size()) m_field.format2 = timeFormatTable[size_t(p)];
    endDialog(1);
  }
  void onCancel() override { endDialog(0); }
};

// D is one of the dialog classes above and must be constructible from the document and the field.
// A doModal result other than 1 is reported as 0.
template <class D>
int runParamDialog(CKesDoc& doc, FieldRecord& field) {
  D dlg(doc, field);
  return dlg.doModal(doc.dialogs().MainWindow()) == 1 ? 1 : 0;
}

}  // namespace

// Brings both numbers into the style's ranges, then corrects the total. Where the ranges allow
// them, 0 and 0 become 1 and 0, and 15 integers with 8 decimals become 15 with 5: the decimals
// give way, the integers stay.
void CheckParamNumberFormat(int style, int& integers, int& decimals) {
  const NumberRanges r = NumberStyleRanges(style);
  integers = std::clamp(integers, r.intLow, r.intHigh);
  decimals = std::clamp(decimals, r.decLow, r.decHigh);
  if (integers + decimals <= 0) integers = 1;
  else if (integers + decimals > 20) decimals = 20 - integers;
}

int RunParamCharFormatDialog(CKesDoc& doc, FieldRecord& field) { return runParamDialog<ParamCharDialog>(doc, field); }
int RunParamNumberFormatDialog(CKesDoc& doc, FieldRecord& field) { return runParamDialog<ParamNumberDialog>(doc, field); }
int RunParamDateFormatDialog(CKesDoc& doc, FieldRecord& field) { return runParamDialog<ParamDateDialog>(doc, field); }
int RunParamDateTimeFormatDialog(CKesDoc& doc, FieldRecord& field) {
  return runParamDialog<ParamDateTimeDialog>(doc, field);
}
int RunParamTimeFormatDialog(CKesDoc& doc, FieldRecord& field) { return runParamDialog<ParamTimeDialog>(doc, field); }

}  // namespace kes
