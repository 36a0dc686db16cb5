/*
 * Edits how records are laid out on the page: columns or label stock, record size, order, line
 * formatting and copies, with a choice of deleted records in the xbase edition. onInitDialog fills
 * the controls from the document, choosing a label stock fills and locks the sizes, and onOK
 * checks the values before it writes any of them, then refreshes the page metrics. Until then the
 * settings are untouched, so Cancel has nothing to undo. Copies come from either a typed count or
 * a field, and m_field keeps the field while the user switches between the two.
 */
#include "dialogs/fields/record_layout.h"

#include <algorithm>
#include <string>

#include "composite/composite.h"
#include "data/xbase/composite_xbase.h"
#include "dialogs/fields/select_field.h"
#include "document/kes_doc.h"
#include "dialogs/fields/label_stocks.h"
#include "document/numeric_edit.h"
#include "platform/edition.h"
#include "platform/helpers.h"
#include "platform/ui/dialog.h"
#include "resources/strings.h"

namespace kes {

namespace {

// Three runs must stay in order: kIdNonDeleted to kIdAllRecords match the values 0 to 2 of
// printRecordsChoice, and the pairs across/down and number/field are checked as ranges.
enum : int {
  kIdNonDeleted = 200, kIdDeleted = 201, kIdAllRecords = 202, kIdColumns = 203, kIdColumnArrows = 204,
  kIdRecordWidth = 205, kIdWidthArrows = 206, kIdRecordHeight = 207, kIdHeightArrows = 208,
  kIdCompress = 210, kIdSuppress = 211, kIdSemicolon = 212, kIdSummary = 213, kIdBreakAcross = 214,
  kIdDimensions = 215, kIdByNumber = 216, kIdByField = 217, kIdCopies = 218, kIdCopiesArrows = 219,
  kIdLabelType = 220, kIdAcross = 221, kIdDown = 222, kIdCopiesField = 1015, kIdPickField = 1027,
};

constexpr uint32_t kHelpRecordLayout = 1028, kHelpCopiesField = 1185;
constexpr uint32_t kStrUserDefined = 1095, kStrNoLabelFile = 1114, kStrInchesBox = 221, kStrCentimetresBox = 222;
constexpr uint32_t kStrStockDoesNotFit = 61950;
constexpr uint32_t kStrBadNumber = 647, kStrBadCopiesField = 644, kStrCopiesFieldCaption = 2690;
constexpr uint32_t kStrWidthInches = 601, kStrWidthCentimetres = 652, kStrHeightInches = 707,
                   kStrHeightCentimetres = 686;
constexpr int kMaxMeasure = 9999;  // 99.99

// The negative ids name group boxes for the controls inside them; no code here looks those boxes
// up. The last group in this block is -3, which lets the xbase table add its semicolon box to it
// right afterwards.
#define KES_RECORD_LAYOUT_TOP                                                            \
  {-1, ControlKind::GroupBox, "Multiple Columns"},                                       \
      {-1, ControlKind::Static, "Colu&mns:", 0, -1},                                     \
      {kIdColumns, ControlKind::Edit, "", kCtlSameRow, -1, 3},                           \
      {kIdColumnArrows, ControlKind::UpDown, "", kCtlSameRow, -1},                       \
      {-1, ControlKind::Static, "&Label Type:", 0, -1},                                  \
      {kIdLabelType, ControlKind::ComboDropList, "", kCtlSameRow, -1},                   \
      {kIdDimensions, ControlKind::GroupBox, "Dimensions (Inches)"},                     \
      {-1, ControlKind::Static, "&Width:", 0, kIdDimensions},                            \
      {kIdRecordWidth, ControlKind::Edit, "", kCtlSameRow, kIdDimensions, 5},            \
      {kIdWidthArrows, ControlKind::UpDown, "", kCtlSameRow, kIdDimensions},             \
      {-1, ControlKind::Static, "H&eight:", kCtlSameRow, kIdDimensions},                 \
      {kIdRecordHeight, ControlKind::Edit, "", kCtlSameRow, kIdDimensions, 5},           \
      {kIdHeightArrows, ControlKind::UpDown, "", kCtlSameRow, kIdDimensions},            \
      {-2, ControlKind::GroupBox, "Order"},                                              \
      {kIdAcross, ControlKind::RadioButton, "Ac&ross", kCtlGroupStart, -2},              \
      {kIdDown, ControlKind::RadioButton, "&Down", kCtlSameRow, -2},                     \
      {-3, ControlKind::GroupBox, "Formatting"},                                         \
      {kIdCompress, ControlKind::CheckBox, "&Compress Record/Group Lines", 0, -3},       \
      {kIdSuppress, ControlKind::CheckBox, "&Suppress Record Lines", 0, -3},             \
      {kIdSummary, ControlKind::CheckBox, "Headers/F&ooters in Summary", 0, -3},         \
      {kIdBreakAcross, ControlKind::CheckBox, "Brea&k Record Area Across Pages", 0, -3}

#define KES_RECORD_LAYOUT_COPIES                                                         \
  {-4, ControlKind::GroupBox, "Copies"},                                                 \
      {kIdByNumber, ControlKind::RadioButton, "N&umber:", kCtlGroupStart, -4},           \
      {kIdCopies, ControlKind::Edit, "", kCtlSameRow, -4, 3},                            \
      {kIdCopiesArrows, ControlKind::UpDown, "", kCtlSameRow, -4},                       \
      {kIdByField, ControlKind::RadioButton, "&Field:", 0, -4},                          \
      {kIdCopiesField, ControlKind::Edit, "", kCtlSameRow | kCtlReadOnly, -4},           \
      {kIdPickField, ControlKind::PushButton, "...", kCtlSameRow, -4}

#define KES_RECORD_LAYOUT_BUTTONS                                                        \
  {kIdOk, ControlKind::DefPushButton, "OK"}, {kIdCancel, ControlKind::PushButton, "Cancel", kCtlSameRow}, \
      {kIdDialogHelp, ControlKind::PushButton, "&Help", kCtlSameRow}

constexpr ControlDecl kRecordLayoutSql[] = {KES_RECORD_LAYOUT_TOP, KES_RECORD_LAYOUT_COPIES,
                                            KES_RECORD_LAYOUT_BUTTONS};
// The semicolon box and the record choice exist in this table alone, so the code that touches them
// asks isXbase() first, the same test that picks the template.
constexpr ControlDecl kRecordLayoutXbase[] = {
    KES_RECORD_LAYOUT_TOP,
    {kIdSemicolon, ControlKind::CheckBox, "&Begin New Line on Semicolon", 0, -3},
    KES_RECORD_LAYOUT_COPIES,
    {-5, ControlKind::GroupBox, "Print Records"},
    {kIdNonDeleted, ControlKind::RadioButton, "&Non-deleted", kCtlGroupStart, -5},
    {kIdDeleted, ControlKind::RadioButton, "&Deleted", kCtlSameRow, -5},
    {kIdAllRecords, ControlKind::RadioButton, "&All", kCtlSameRow, -5},
    KES_RECORD_LAYOUT_BUTTONS};
#undef KES_RECORD_LAYOUT_TOP
#undef KES_RECORD_LAYOUT_COPIES
#undef KES_RECORD_LAYOUT_BUTTONS
const DialogTemplate kRecordLayoutSqlTemplate{"DRecOpts", 0, "Record Layout", kRecordLayoutSql};
const DialogTemplate kRecordLayoutXbaseTemplate{"DRecOpts", 0, "Record Layout", kRecordLayoutXbase};

// The page switches the dialog shows checked when their stored value is 0.
struct InvertedSwitch {
  int id;
  // A pointer to member lets one loop load the switches and another store them, both with the same
  // inversion: checked is stored as 0, unchecked as 1.
  int32_t PageRecordSettings::*value;
};
constexpr InvertedSwitch kSwitches[] = {{kIdCompress, &PageRecordSettings::compress},
                                        {kIdSuppress, &PageRecordSettings::recordLines},
                                        {kIdSummary, &PageRecordSettings::summary},
                                        {kIdBreakAcross, &PageRecordSettings::recordBreak}};
// The arrows are listed with their edits, since an arrow left enabled could still change a size
// fixed by a label stock.
constexpr int kSizeControls[] = {kIdColumns, kIdColumnArrows, kIdRecordWidth, kIdWidthArrows, kIdRecordHeight,
                                 kIdHeightArrows};

// "Unable to read KESLABELS.INI" once per program run.
bool g_labelFileReported = false;

class RecordLayoutDialog : public Dialog {
 public:
  explicit RecordLayoutDialog(CKesDoc& doc)
      : Dialog(isXbase() ? kRecordLayoutXbaseTemplate : kRecordLayoutSqlTemplate), m_doc(doc),
        m_pr(doc.reportFiles().m_pageRecord) {}

  bool onInitDialog(intptr_t) override {
    m_doc.dialogs().CenterDialog(*this);
    // Order down keeps its column count in labelColumns; order across keeps one less than the
    // count, so a stored 2 shows as 3.
    const bool down = m_pr.acrossDown != 0 || m_pr.labelColumns > 1;
    setInt(kIdColumns, down ? m_pr.labelColumns : m_pr.recordColumnsLess1 + 1);
    setText(kIdDimensions, resourceString(metric() ? kStrCentimetresBox : kStrInchesBox));
    // Must come before enableSizes is called below, which depends on the row selected here.
    FillLabelTypeList();
    // A report that sets no record width shares its printable width among
    // its columns: that width is shown, and kept unset while it stays.
    m_shownWidth = measureText(m_doc.RecordColumnWidth());
    setText(kIdRecordWidth, m_shownWidth);
    setText(kIdRecordHeight, measureText(m_pr.recordHeight));
    enableSizes(curSel(kIdLabelType) <= 0);
    checkRadioButton(kIdAcross, kIdDown, down ? kIdDown : kIdAcross);
    m_field = m_doc.m_page.fieldIndex;
    if (m_field < 0) showByNumber(false);
    else showByField(false);
    for (const InvertedSwitch& s : kSwitches) checkButton(s.id, m_pr.*s.value == 0 ? 1 : 0);
    if (isXbase()) {
      checkButton(kIdSemicolon, m_pr.semicolon == 0 ? 1 : 0);
      checkRadioButton(kIdNonDeleted, kIdAllRecords, kIdNonDeleted + printRecordsChoice());
    }
    for (int id : {kIdColumns, kIdCopies, kIdRecordWidth, kIdRecordHeight}) m_doc.numericEdits().SubclassNumericEdit(*this, id);
    return true;
  }

  void onDestroy() override {
    // Detached here rather than in onOK and onCancel, so both ways out pass through it. The list
    // must match the one in onInitDialog.
    for (int id : {kIdColumns, kIdCopies, kIdRecordWidth, kIdRecordHeight})
      m_doc.numericEdits().UnsubclassNumericEdit(*this, id);
    Dialog::onDestroy();
  }

  intptr_t onNotify(int id, const NotifyInfo& info) override {
    if (info.code != NotifyCode::DeltaPos) return Dialog::onNotify(id, info);
    const int direction = info.delta < 0 ? kSpinDown : kSpinUp;
    KesDocNumericEdits& n = m_doc.numericEdits();
    switch (id) {
      case kIdColumnArrows: stepFromUpDown(*this, info, kIdColumns, id, [&](int d) { n.SpinEditByOne(*this, kIdColumns, 1, 999, d); }); break;
      case kIdCopiesArrows: stepFromUpDown(*this, info, kIdCopies, id, [&](int d) { n.SpinEditByOne(*this, kIdCopies, 1, 999, d); }); break;
      // The lower bound is 0.10 for a width, as onOK refuses 0, and 0.00 for a height, which onOK
      // accepts. The value lives in the edit, so the arrows go back to 0 after each step.
      case kIdWidthArrows: n.SpinEditByTen(*this, kIdRecordWidth, 10, kMaxMeasure, direction); setPos(id, 0); break;
      case kIdHeightArrows: n.SpinEditByTen(*this, kIdRecordHeight, 0, kMaxMeasure, direction); setPos(id, 0); break;
      default: return 0;
    }
    return 1;
  }

  void onCommand(int id, Notify code) override {
    switch (id) {
      case kIdDialogHelp: m_doc.dialogs().ShowDialogHelp(*this, kHelpRecordLayout); return;
      case kIdLabelType:
        // With the list open, moving through it just describes each stock in the status line, and
        // closing it applies the choice. With the list closed, as when the arrow keys change it,
        // no CloseUp follows, so SelChange applies the stock itself.
        if (code == Notify::DropDown) m_dropped = true;
        if (code == Notify::CloseUp) {
          m_dropped = false;
          labelChosen();
        }
        if (code == Notify::SelChange) {
          LabelStock s;
          if (curSel(kIdLabelType) > 0 && ReadLabelStock(m_doc, itemText(kIdLabelType, curSel(kIdLabelType)), s))
            statusPrompt(DescribeLabelStock(s));
          if (!m_dropped) labelChosen();
        }
        return;
      case kIdByNumber:
        if (code == Notify::Clicked) showByNumber(true);
        return;
      case kIdByField:
        if (code == Notify::Clicked) showByField(true);
        return;
      case kIdPickField: pickCopiesField(); return;
      default: Dialog::onCommand(id, code);
    }
  }

  void onOK() override {
    const int stock = curSel(kIdLabelType);
    const bool down = isChecked(kIdDown) != 0;
    int columns = 0, width = 0, height = 0;
    if (stock > 0) {
      // A stock whose labels lie past its paper would lose them there.
      LabelStock s;
      const std::string name = itemText(kIdLabelType, stock);
      if (ReadLabelStock(m_doc, name, s) && !LabelStockFits(m_doc, s)) {
        m_doc.messages().ShowErrorOwnedFormat(nullptr, resourceString(kStrStockDoesNotFit), name);
        setFocus(kIdLabelType);
        return;
      }
    } else {
      bool ok = false;
      columns = int(intValue(kIdColumns, &ok, false));
      if (!ok || columns == 0 || columns > 999) return refuse(kStrBadNumber, kIdColumns);
      width = parseMeasure(kIdRecordWidth);
      // Width 0 is refused together with unreadable texts, while height 0 is allowed. A text such
      // as 100.0 reads as 10000 and gets the range message of the report's measure.
      if (width <= 0) return refuse(kStrBadNumber, kIdRecordWidth);
      if (width > kMaxMeasure) return refuse(metric() ? kStrWidthCentimetres : kStrWidthInches, kIdRecordWidth);
      height = parseMeasure(kIdRecordHeight);
      if (height < 0) return refuse(kStrBadNumber, kIdRecordHeight);
      if (height > kMaxMeasure) return refuse(metric() ? kStrHeightCentimetres : kStrHeightInches, kIdRecordHeight);
    }
    int copies = 0;
    const bool byNumber = isChecked(kIdByNumber) != 0;
    if (byNumber) {
      bool ok = false;
      copies = int(intValue(kIdCopies, &ok, false));
      if (!ok || copies == 0 || copies > 999) return refuse(kStrBadNumber, kIdCopies);
    } else if (m_field < 0 || !m_doc.composite() || !m_doc.composite()->FieldByIndex(uint32_t(m_field))) {
      return refuse(kStrBadCopiesField, kIdPickField);
    }
    // Every value is good: write.
    if (stock > 0) {
      ApplyLabelStock(m_doc, itemText(kIdLabelType, stock), down);
    } else {
      // Without a name the next opening selects "User-defined" and leaves the sizes free.
      m_pr.labelStockName.clear();
      SetLabelStartPosition(m_doc, down, columns);
      // A stored width of 0 means the printable width is shared among the columns. If 0 is stored
      // and the shown 3.50 is untouched, 0 stays and the width goes on being shared; typing 3.00
      // stores 300. A width already set is stored again whatever the text.
      if (m_pr.recordWidth != 0 || text(kIdRecordWidth) != m_shownWidth) m_pr.recordWidth = width;
      m_pr.recordHeight = height;
    }
    // -1 marks copies by number. By field, recordCopies keeps its old count, which showByNumber
    // offers again later.
    m_doc.m_page.fieldIndex = byNumber ? -1 : m_field;
    if (byNumber) m_pr.recordCopies = copies;
    for (const InvertedSwitch& s : kSwitches) m_pr.*s.value = isChecked(s.id) ? 0 : 1;
    m_pr.semicolon = isXbase() && isChecked(kIdSemicolon) ? 0 : 1;
    if (isXbase() && m_doc.composite()) {
      // Choice 0 reads undeleted records, 1 deleted ones, 2 both. For 1, m_readDeleted becomes
      // true and m_readUndeleted false. An unchanged choice skips the block, so the data is not
      // marked as changed for nothing.
      const int choice = isChecked(kIdDeleted) ? 1 : isChecked(kIdAllRecords) ? 2 : 0;
      if (choice != printRecordsChoice()) {
        KesCompositeXbase& x = m_doc.composite()->xbase();
        x.m_readDeleted = choice != 0;
        x.m_readUndeleted = choice != 1;
        m_doc.composite()->SetDataChanged(true);
      }
    }
    // Comes after the writes, so the metrics are worked out from the new settings.
    m_doc.RefreshPageMetrics();
    endDialog(1);
  }

  void onCancel() override {
    // Takes away the description a browsed stock may have left in the status line.
    statusPrompt({});
    endDialog(0);
  }

  // The label list: "User-defined", then the stocks in file order; the
  // report's stock selected.
  void FillLabelTypeList() {
    resetContent(kIdLabelType);
    addString(kIdLabelType, resourceString(kStrUserDefined));
    const std::vector<std::string> names = LabelStockNames(m_doc);
    if (names.empty() && !g_labelFileReported) {
      g_labelFileReported = true;
      m_doc.messages().ShowMessageDialog(nullptr, resourceString(kStrNoLabelFile), m_doc.dialogs().ProgramTitle(),
                                          kMsgWarning);
    }
    // 0 stands both for "User-defined" and for no match so far, so the first matching stock wins
    // and an unknown name falls back to "User-defined".
    int selected = 0;
    const std::string& current = m_pr.labelStockName;
    for (const std::string& name : names) {
      const int row = addString(kIdLabelType, name);
      // Compares the stored name with at most kLabelNameMax leading characters of the listed one,
      // so a longer name still matches if the stored one was cut to that length.
      if (!selected && !current.empty() && name.compare(0, kLabelNameMax, current) == 0) selected = row;
    }
    setCurSel(kIdLabelType, selected);
  }

 private:
  bool metric() const { return m_doc.m_page.measureMode != 1; }
  std::string measureText(int32_t value) const {
    std::string s;
    // Clamped before the cast, which would wrap: 65546 would show as 0.10. A value of 350 shows as
    // 3.50, with the decimal sign of the numeric edits.
    intToStr(uint16_t(std::clamp(value, 0, 0xFFFF)), s, 2, m_doc.numericEdits().DecimalChar());
    return s;
  }
  // Hundredths of the measure in an edit (at most five characters, leading
  // blanks skipped); -1 when it is no number.
  int parseMeasure(int id) const {
    std::string t = text(id, 5);
    // For blanks alone the search gives npos, the whole text is erased and the empty case below
    // returns -1.
    t.erase(0, t.find_first_not_of(' '));
    int v = -1;
    if (t.empty() || strToInt(t, &v, 2, m_doc.numericEdits().DecimalChar()) < 0) return -1;
    return v;
  }
  void refuse(uint32_t message, int focus) {
    m_doc.messages().ShowErrorOwned(nullptr, resourceString(message));
    setFocus(focus);
    setSel(focus, 0, -1);
  }
  void enableSizes(bool on) {
    for (int id : kSizeControls) enable(id, on);
  }
  void statusPrompt(const std::string& text) {
    if (m_doc.m_setStatusPrompt) m_doc.m_setStatusPrompt(text);
  }
  // The list closed on a stock: its columns and pitches in the report's
  // measure, the order across, the sizes fixed; on "User-defined" the
  // sizes free again.
  void labelChosen() {
    const int row = curSel(kIdLabelType);
    LabelStock s;
    if (row > 0) {
      if (!ReadLabelStock(m_doc, itemText(kIdLabelType, row), s)) return;
      checkRadioButton(kIdAcross, kIdDown, kIdAcross);
      // Converted before it is shown, since the edits are in the report's measure.
      ConvertLabelStock(m_doc, s);
      setInt(kIdColumns, s.across);
      setText(kIdRecordWidth, measureText(s.horizontalPitch));
      setText(kIdRecordHeight, measureText(s.verticalPitch));
    }
    enableSizes(row <= 0);
    statusPrompt({});
  }
  void showByNumber(bool focus) {
    checkRadioButton(kIdByNumber, kIdByField, kIdByNumber);
    enable(kIdCopies, true);
    // A stored count below 1 shows as 1, because onOK refuses 0.
    setInt(kIdCopies, std::max(m_pr.recordCopies, 1));
    enable(kIdCopiesField, false);
    enable(kIdPickField, false);
    setText(kIdCopiesField, "");
    if (focus) {
      setFocus(kIdCopies);
      setSel(kIdCopies, 0, -1);
    }
  }
  void showByField(bool focus) {
    checkRadioButton(kIdByNumber, kIdByField, kIdByField);
    enable(kIdCopiesField, true);
    enable(kIdPickField, true);
    // m_field survives a switch to number, so the field picked before is shown again.
    setText(kIdCopiesField, fieldName(m_field));
    setText(kIdCopies, "");
    enable(kIdCopies, false);
    if (focus) setFocus(kIdPickField);
  }
  std::string fieldName(int position) const {
    const FieldRecord* f = position >= 0 && m_doc.composite() ? m_doc.composite()->FieldByIndex(uint32_t(position)) : nullptr;
    return f ? f->name : std::string();
  }
  void pickCopiesField() {
    SelectFieldDialog pick(m_doc);
    pick.m_initialField = m_field;
    // The filter limits the choice to fields that isTotallableField accepts. A negative answer
    // below leaves the present field, and a new one reaches the page in onOK.
    pick.m_filter = [](const FieldRecord& f) { return CKesDoc::isTotallableField(&f); };
    pick.m_caption = std::string(resourceString(kStrCopiesFieldCaption));
    pick.m_helpTopic = kHelpCopiesField;
    const int chosen = pick.DoModal();
    if (chosen < 0) return;
    m_field = chosen;
    setText(kIdCopiesField, fieldName(m_field));
  }
  int printRecordsChoice() const {
    // Without a composite, or with both flags off, the answer is 0, the non-deleted choice.
    if (!m_doc.composite()) return 0;
    const KesCompositeXbase& x = m_doc.composite()->xbase();
    return x.m_readDeleted && x.m_readUndeleted ? 2 : x.m_readDeleted ? 1 : 0;
  }

  CKesDoc& m_doc;
  PageRecordSettings& m_pr;
  int m_field = -1;
  bool m_dropped = false;
  std::string m_shownWidth;  // the width shown at the opening
};

}  // namespace

// Makes the missing-file message appear again, for tests that run the dialog more than once in a
// process.
void ResetLabelFileReportForTesting() { g_labelFileReported = false; }

int RunRecordLayout(CKesDoc& doc) {
  RecordLayoutDialog dlg(doc);
  return dlg.doModal(doc.dialogs().GetFrameWindowHandle()) == 1 ? 1 : 0;
}

}  // namespace kes
