/*
** Band Line Properties: a sheet of three pages (Type, Height, Condition)
** over the band lines selected in the layout. The pages share one set of
** edit values filled before the sheet opens; only the Type page's OK
** writes the band lines, so Cancel leaves them as they were. The Height
** page keeps its text in the unit of its mode (tenths of a point, or
** hundredths of the report's measure) and converts on a unit change.
*/
#include <algorithm>

#include "dialogs/fields/band_line_dialogs.h"
#include "dialogs/fields/select_field.h"
#include "document/kes_doc.h"
#include "document/numeric_edit.h"
#include "platform/edition.h"
#include "platform/helpers.h"
#include "platform/ui/property_sheet.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr uint32_t kStrMultiple = 189, kStrMixed = 190, kStrInvalidHeight = 629;
constexpr uint32_t kStrSheetCaption = 2679, kStrSelectLogical = 2680, kStrNone = 48;
constexpr uint32_t kStrInchesButton = 150, kStrCentimetresButton = 151;
constexpr uint32_t kHelpType = 1182, kHelpHeight = 1183, kHelpCondition = 1184, kHelpSelectLogical = 1171;
constexpr uint8_t kNewPageLine = 0x01, kPrintWhenFalse = 0x08, kOnlyWithoutRecords = 0x10;
// The largest fixed height in the report's measure, hundredths.
constexpr int kMaxMeasureHeight = 9999;

// Ids need to be unique only within one page, since each page looks up its own controls: 60 and 61
// are Automatic and Freeform on the Height page, and Print When True and Print When False on the
// Condition page.
enum : int {
  kIdLineBox = 1015, kIdBandBox = 1016,
  kIdNewPage = 213, kIdNoRecords = 214,
  kIdAutomatic = 60, kIdFreeform = 61, kIdInches = 62, kIdPoints = 63, kIdHeight = 1264, kIdHeightArrows = 1265,
  kIdConditionName = 1017, kIdChooseField = 1027, kIdWhenTrue = 60, kIdWhenFalse = 61, kIdClear = 1266,
  kIdCalcField = 1028, kIdScanTable = 208,
};

#define KES_LOCATION_CONTROLS                                    \
  {-9, ControlKind::GroupBox, "Location"},                       \
      {-1, ControlKind::Static, "Line:", 0, -9},                 \
      {kIdLineBox, ControlKind::Edit, "", kCtlReadOnly | kCtlSameRow, -9}, \
      {-1, ControlKind::Static, "Band:", kCtlSameRow, -9},       \
      {kIdBandBox, ControlKind::Edit, "", kCtlReadOnly | kCtlSameRow, -9}

constexpr ControlDecl kTypeControls[] = {
    KES_LOCATION_CONTROLS,
    {kIdNewPage, ControlKind::CheckBox, "New Page Line"},
    {kIdNoRecords, ControlKind::CheckBox, "Print only when no records are found"},
};
constexpr ControlDecl kHeightControls[] = {
    KES_LOCATION_CONTROLS,
    {kIdAutomatic, ControlKind::RadioButton, "&Automatic", kCtlGroupStart},
    {kIdFreeform, ControlKind::RadioButton, "F&reeform", kCtlSameRow},
    {kIdInches, ControlKind::RadioButton, "&Inches", kCtlGroupStart},
    {kIdPoints, ControlKind::RadioButton, "&Points", kCtlSameRow},
    {kIdHeight, ControlKind::Edit, "", kCtlSameRow, 0, 6},
    {kIdHeightArrows, ControlKind::UpDown, "", kCtlSameRow},
};
constexpr ControlDecl kConditionControls[] = {
    KES_LOCATION_CONTROLS,
    {-8, ControlKind::GroupBox, "Logical Field"},
    {kIdConditionName, ControlKind::Edit, "", kCtlReadOnly, -8},
    {kIdChooseField, ControlKind::PushButton, "...", kCtlSameRow, -8},
    {kIdWhenTrue, ControlKind::RadioButton, "Print When &True", kCtlGroupStart, -8},
    {kIdWhenFalse, ControlKind::RadioButton, "Print When &False", kCtlSameRow, -8},
    {kIdClear, ControlKind::PushButton, "Clear", 0, -8},
    {kIdCalcField, ControlKind::PushButton, "&Calc. Field...", kCtlSameRow, -8},
    {-7, ControlKind::GroupBox, "Scan Table"},
    {kIdScanTable, ControlKind::ComboDropList, "", 0, -7},
};
#undef KES_LOCATION_CONTROLS

const DialogTemplate kTypeTemplate{"", 10133, "Type", kTypeControls};
const DialogTemplate kHeightTemplate{"", 10134, "Height", kHeightControls};
const DialogTemplate kConditionTemplate{"", 10135, "Condition", kConditionControls};
const DialogTemplateRegistration kTypeRegistration(kTypeTemplate);
const DialogTemplateRegistration kHeightRegistration(kHeightTemplate);
const DialogTemplateRegistration kConditionRegistration(kConditionTemplate);

// The unit of a height mode, for ConvertUnits: tenths of a point (mode 1)
// or hundredths of the report's measure (mode 2).
int unitOfMode(const CKesDoc& doc, int mode) {
  if (mode == 1) return kLineTwips720;
  // Hundredths of a centimetre and tenths of a millimetre are the same unit: a metric height of 41
  // is 4.1 mm, shown as 0.41. Mode 0 has no unit of its own and would get the measure's here, so
  // callers test for it first.
  return doc.m_page.measureMode == 1 ? kLineHundredthsInch : kLineTenthsMm;
}
int decimalsOfMode(int mode) { return mode == 1 ? 1 : 2; }

// The height text's value in the mode's unit; -1 when it does not parse.
int parseHeight(const CKesDoc& doc, std::string text, int mode) {
  int value = 0;
  // A failure is reported as -1 so that it stays apart from a valid height of 0; onKillActive
  // relies on this to refuse the text, while the other callers turn -1 into 0 with max.
  const int r = strToInt(text, &value, decimalsOfMode(mode), const_cast<CKesDoc&>(doc).numericEdits().DecimalChar());
  return r < 0 ? -1 : value;
}

std::string heightText(CKesDoc& doc, int value, int mode) {
  std::string out;
  // The clamp comes before the narrowing to 16 bits; without it 65546 would wrap round and give
  // the text for 10.
  intToStr(uint16_t(std::clamp(value, 0, 0xFFFF)), out, decimalsOfMode(mode), doc.numericEdits().DecimalChar());
  return out;
}

class BandLineTypePage;
class BandLineHeightPage;
class BandLineConditionPage;

// What the three pages share.
struct BandLineEditValues {
  std::string lineText, bandText;
  bool newPage = false, noRecords = false;
  bool newPageOffered = false, noRecordsOffered = false;
  // 0 automatic, 1 a fixed height in tenths of a point, 2 a fixed height in hundredths of the
  // report's measure.
  int heightMode = 0;
  int unit = 0;  // 0 the report's measure, 1 points
  // Text in the unit of heightMode, so the two have to change together; it is empty while the
  // height is automatic.
  std::string heightText;
  int32_t conditionField = -1;
  std::string conditionName;
  bool printWhenFalse = false;
  int scanTable = 0;
  int firstLine = 0;
};

// A page of the sheet: the Location boxes and the sheet's Help.
class BandLinePage : public PropertyPage {
 public:
  BandLinePage(const DialogTemplate& t, CKesDoc& doc, BandLineEditValues& v, uint32_t help)
      : PropertyPage(t), m_doc(doc), m_v(v), m_help(help) {}
  bool onInitDialog(intptr_t) override {
    setText(kIdLineBox, m_v.lineText);
    setText(kIdBandBox, m_v.bandText);
    return true;
  }
  void onCommandHelp() override { m_doc.dialogs().ShowDialogHelp(*this, m_help); }

 protected:
  CKesDoc& m_doc;
  BandLineEditValues& m_v;
  uint32_t m_help;
};

class BandLineHeightPage : public BandLinePage {
 public:
  BandLineHeightPage(CKesDoc& doc, BandLineEditValues& v) : BandLinePage(kHeightTemplate, doc, v, kHelpHeight) {}

  bool onInitDialog(intptr_t p) override {
    BandLinePage::onInitDialog(p);
    // The measure's button names the report's unit: a metric report's
    // heights are typed in centimetres.
    setText(kIdInches, resourceString(m_doc.m_page.measureMode == 1 ? kStrInchesButton : kStrCentimetresButton));
    checkRadioButton(kIdAutomatic, kIdFreeform, m_v.heightMode ? kIdFreeform : kIdAutomatic);
    checkRadioButton(kIdInches, kIdPoints, m_v.unit ? kIdPoints : kIdInches);
    setText(kIdHeight, m_v.heightText);
    // The arrows hold no height of their own. The position starts at 0 and is put back to 0 after
    // each step, so it stays clear of the range's ends and onNotify gets a delta both ways.
    setRange(kIdHeightArrows, 100, -100);
    setPos(kIdHeightArrows, 0);
    enableControls();
    return true;
  }

  void onCommand(int id, Notify code) override {
    if (code != Notify::Clicked) return BandLinePage::onCommand(id, code);
    if (id == kIdAutomatic) {
      keepText();
      m_v.heightMode = 0;
      m_v.heightText.clear();
      setText(kIdHeight, "");
    } else if (id == kIdFreeform || id == kIdInches || id == kIdPoints) {
      if (id != kIdFreeform) m_v.unit = id == kIdPoints ? 1 : 0;
      // heightMode still names the old unit here, so the text just kept can be read in it;
      // convertTo switches the mode only after reading.
      keepText();
      convertTo(m_v.unit ? 1 : 2);
    } else {
      return BandLinePage::onCommand(id, code);
    }
    enableControls();
  }

  intptr_t onNotify(int id, const NotifyInfo& info) override {
    if (id != kIdHeightArrows || info.code != NotifyCode::DeltaPos || m_v.heightMode == 0) return 0;
    // The measure steps by 0.10; points step by one tenth of a point, the
    // unit the height is kept in, up to the points of 99.99 in the measure.
    const int mode = m_v.heightMode;
    int value = std::max(parseHeight(m_doc, text(kIdHeight), mode), 0);
    const int step = mode == 1 ? 1 : 10;
    // The limit of 9999 is in the measure, so for points it is converted first: on a metric report
    // 99.99 cm is about 2834 points, a value near 28344. ConvertUnits takes the wanted unit before
    // the unit of the value.
    const int highest = mode == 1 ? int(ConvertUnits(kMaxMeasureHeight, kLineTwips720, unitOfMode(m_doc, 2), false).value)
                                  : kMaxMeasureHeight;
    // Only the sign of the delta counts. In mode 2 a height of 9995 stepped up gives 10005 and is
    // held at 9999; in mode 1 a value of 125 becomes 126, which is 12.6 points.
    value = std::clamp(value + (info.delta < 0 ? -step : step), 0, highest);
    m_v.heightText = heightText(m_doc, value, mode);
    setText(kIdHeight, m_v.heightText);
    setPos(kIdHeightArrows, 0);
    return 0;
  }

  // Holds the user on the page while a freeform height cannot be read, with the focus back in the
  // box. It copies the box into the shared values first, since typing alone changes nothing there.
  bool onKillActive() override {
    keepText();
    if (m_v.heightMode != 0 && parseHeight(m_doc, m_v.heightText, m_v.heightMode) < 0) {
      m_doc.messages().ShowMessageId(kStrInvalidHeight);
      setFocus(kIdHeight);
      return false;
    }
    return true;
  }
  bool onApply() override { return onKillActive(); }

 private:
  // A page not yet opened has no box to read, so the height prepared before opening stays; in
  // automatic mode the box is empty and is not copied.
  void keepText() {
    if (isOpen() && m_v.heightMode != 0) m_v.heightText = text(kIdHeight);
  }
  void enableControls() {
    const bool freeform = m_v.heightMode != 0;
    for (int id : {int(kIdHeight), int(kIdHeightArrows), int(kIdInches), int(kIdPoints)}) enable(id, freeform);
  }
  // The tallest text or field item of the first line, tenths of a point.
  int tallestItem() const {
    int tallest = 0;
    // Items of other lines and graphic items are passed over. A result of 0 means that the line
    // holds no text or that there is no composite, and convertTo then uses a default.
    const CKesComposite* c = m_doc.composite();
    for (const LayoutItem* it = c ? c->readingHead() : nullptr; it; it = it->nextInReading)
      if (it->bandLine == m_v.firstLine && !(it->itemFlags & kItemAnyGraphic))
        tallest = std::max(tallest, int(it->pointSize));
    return tallest;
  }
  // Moves the height to the unit of the given mode, 1 or 2. From automatic it takes the size of
  // the first line's tallest item, or a default of 12.0 points, 0.17 inches or 0.41 cm; otherwise
  // it reads the kept text in the old unit and converts it. A size of 144 tenths of a point, 14.4
  // points, becomes 20 hundredths of an inch.
  void convertTo(int mode) {
    const int old = m_v.heightMode;
    int value = 0;
    if (old == 0) {
      const int tallest = tallestItem();
      if (tallest > 0)
        value = int(ConvertUnits(uint16_t(tallest), unitOfMode(m_doc, mode), kLineTwips720, false).value);
      else if (mode == 1)
        value = 120;
      else
        value = m_doc.m_page.measureMode == 1 ? 17 : 41;
    } else {
      value = std::max(parseHeight(m_doc, m_v.heightText, old), 0);
      if (old != mode)
        value = int(ConvertUnits(uint16_t(value), unitOfMode(m_doc, mode), unitOfMode(m_doc, old), false).value);
    }
    // With snapping on, the height is rounded to one that is a whole number of pixels by
    // converting it to pixels and back.
    if (m_doc.m_snapTo) value = m_doc.PixelsToUnits(mode, m_doc.UnitsToPixels(value, mode));
    m_v.heightMode = mode;
    m_v.heightText = heightText(m_doc, value, mode);
    setText(kIdHeight, m_v.heightText);
  }
};

class BandLineConditionPage : public BandLinePage {
 public:
  BandLineConditionPage(CKesDoc& doc, BandLineEditValues& v)
      : BandLinePage(kConditionTemplate, doc, v, kHelpCondition) {}

  bool onInitDialog(intptr_t p) override {
    BandLinePage::onInitDialog(p);
    checkRadioButton(kIdWhenTrue, kIdWhenFalse, m_v.printWhenFalse ? kIdWhenFalse : kIdWhenTrue);
    // The files of scan groups (a file with a scan sibling) can be a
    // line's scan file; without scan groups there is no choice.
    CKesComposite* c = m_doc.composite();
    if (edition() == Edition::Xbase && c && !c->HasNoScanGroups()) {
      setItemData(kIdScanTable, addString(kIdScanTable, resourceString(kStrNone)), 0);
      std::vector<std::string> aliases;
      std::vector<int> slots;
      const int position = c->ListScanGroupFiles(m_v.scanTable, aliases, slots);
      for (size_t i = 0; i < aliases.size(); ++i) setItemData(kIdScanTable, addString(kIdScanTable, aliases[i]), slots[i]);
      // The None row comes before the aliases, so position 2 in the lists is row 3. A slot that is
      // not listed selects None, and reading the row's data back then sets the shared value to 0
      // as well.
      setCurSel(kIdScanTable, m_v.scanTable == 0 || position < 0 ? 0 : position + 1);
      m_v.scanTable = int(itemData(kIdScanTable, curSel(kIdScanTable)));
      enable(kIdScanTable, true);
    } else {
      enable(kIdScanTable, false);
    }
    refresh();
    return true;
  }

  bool onSetActive() override {
    // The no-records box of the Type page excludes a condition: when it is checked, entering this
    // page drops the condition and disables the choice of another. This is done on each activation
    // because the box can change between visits.
    if (m_v.noRecords) m_v.conditionField = -1, m_v.conditionName.clear();
    refresh();
    enable(kIdConditionName, !m_v.noRecords);
    enable(kIdChooseField, !m_v.noRecords);
    return true;
  }

  void onCommand(int id, Notify code) override {
    if (id == kIdChooseField && code == Notify::Clicked) {
      SelectFieldRequest request;
      request.title = std::string(resourceString(kStrSelectLogical));
      request.helpContext = int(kHelpSelectLogical);
      request.filter = [](const FieldRecord& f) { return defaultFieldFilter(f) && fieldFilterDefault(f); };
      const int chosen = RunSelectFieldDialog(m_doc, request);
      if (chosen >= 0) setCondition(chosen);
      refresh();
    } else if (id == kIdCalcField && code == Notify::Clicked) {
      // A logical calculation to choose with "..." afterwards.
      if (m_doc.m_reportDialogs.calculationList) m_doc.m_reportDialogs.calculationList(m_doc, 1);
    } else if (id == kIdClear && code == Notify::Clicked) {
      m_v.conditionField = -1;
      m_v.conditionName.clear();
      refresh();
    } else if ((id == kIdWhenTrue || id == kIdWhenFalse) && code == Notify::Clicked) {
      m_v.printWhenFalse = id == kIdWhenFalse;
    } else if (id == kIdScanTable && code == Notify::SelChange) {
      m_v.scanTable = int(itemData(kIdScanTable, curSel(kIdScanTable)));
    } else {
      BandLinePage::onCommand(id, code);
    }
  }

 private:
  void setCondition(int field) {
    m_v.conditionField = field;
    const FieldRecord* f = m_doc.composite() ? m_doc.composite()->FieldByIndex(uint32_t(field)) : nullptr;
    m_v.conditionName = f ? f->name.str() : "";
  }
  // The page's controls from the edit values.
  void refresh() {
    setText(kIdConditionName, m_v.conditionName);
    const bool set = m_v.conditionField != -1;
    for (int id : {int(kIdWhenTrue), int(kIdWhenFalse), int(kIdClear)}) show(id, set);
    enable(kIdCalcField, m_doc.m_reportDialogs.calculationList != nullptr);
  }
};

class BandLineTypePage : public BandLinePage {
 public:
  BandLineTypePage(CKesDoc& doc, BandLineEditValues& v) : BandLinePage(kTypeTemplate, doc, v, kHelpType) {}

  bool onInitDialog(intptr_t p) override {
    BandLinePage::onInitDialog(p);
    checkButton(kIdNewPage, m_v.newPage);
    checkButton(kIdNoRecords, m_v.noRecords);
    enable(kIdNewPage, m_v.newPageOffered);
    enable(kIdNoRecords, m_v.noRecordsOffered);
    return true;
  }
  void onCommand(int id, Notify code) override {
    if (id == kIdNewPage) m_v.newPage = isChecked(kIdNewPage);
    else if (id == kIdNoRecords) m_v.noRecords = isChecked(kIdNoRecords);
    else BandLinePage::onCommand(id, code);
  }
  // Writes the shared values, not the controls, into every selected line, so a page that was never
  // opened still counts with the values prepare gave it.
  void onOK() override {
    int height = 0;
    if (m_v.heightMode != 0) height = std::max(parseHeight(m_doc, m_v.heightText, m_v.heightMode), 0);
    int selected = 0;
    for (int i = 0; i <= m_doc.lastBandLine(); ++i) {
      BandLine& b = m_doc.bandLine(i);
      if (!(b.flags & kBandLineSelected)) continue;
      ++selected;
      b.conditionField = m_v.conditionField;
      if (m_v.conditionField != -1)
        b.flags = m_v.printWhenFalse ? uint8_t(b.flags | kPrintWhenFalse) : uint8_t(b.flags & ~kPrintWhenFalse);
      // In the Xbase edition options holds the scan file's slot, with 0 for none; in other
      // editions it is set to 0.
      b.options = edition() == Edition::Xbase ? uint8_t(m_v.scanTable) : 0;
      b.heightMode = uint8_t(m_v.heightMode);
      b.height = height;
      // A changed "no records" box applies to every selected title line.
      if (m_v.noRecordsOffered && m_v.noRecords != m_noRecordsAtStart)
        b.flags = m_v.noRecords ? uint8_t(b.flags | kOnlyWithoutRecords) : uint8_t(b.flags & ~kOnlyWithoutRecords);
    }
    // New Page is offered for a single line only, so with several selected each line keeps its own
    // bit. With one line selected it is firstLine, found by the same flag in prepare.
    if (selected == 1) {
      BandLine& b = m_doc.bandLine(m_v.firstLine);
      b.flags = m_v.newPage ? uint8_t(b.flags | kNewPageLine) : uint8_t(b.flags & ~kNewPageLine);
      b.flags = m_v.noRecords ? uint8_t(b.flags | kOnlyWithoutRecords) : uint8_t(b.flags & ~kOnlyWithoutRecords);
    }
    m_doc.SetModifiedFlag(true);
  }
  // State of the box when the sheet opened. With several lines it starts clear even if some have
  // the bit, so onOK compares against it and leaves the bits alone when the box was not changed.
  bool m_noRecordsAtStart = false;
};

class BandLinePropertySheet : public PropertySheet {
 public:
  // prepare runs after the pages are constructed, because it writes to the Type page, and before
  // they open and read the values. The order of the addPage calls sets the order of the pages, not
  // the order of the members.
  BandLinePropertySheet(CKesDoc& doc, QWidget* parent)
      : PropertySheet(resourceString(kStrSheetCaption), parent),
        m_height(doc, m_v),
        m_condition(doc, m_v),
        m_type(doc, m_v) {
    prepare(doc);
    addPage(&m_type);
    addPage(&m_height);
    addPage(&m_condition);
  }
  void onInitSheet() override { hideApplyButton(); }
  const BandLineEditValues& values() const { return m_v; }

 private:
  void prepare(CKesDoc& doc) {
    std::vector<int> lines;
    for (int i = 0; i <= doc.lastBandLine(); ++i)
      if (doc.bandLine(i).flags & kBandLineSelected) lines.push_back(i);
    if (lines.empty()) lines.push_back(std::clamp(doc.m_currentBandLine, 0, kMaxBandLines - 1));
    const BandLine& first = doc.bandLine(lines.front());
    m_v.firstLine = lines.front();
    m_v.lineText = lines.size() == 1 ? std::to_string(lines.front() + 1) : std::string(resourceString(kStrMultiple));
    const bool mixed = std::any_of(lines.begin(), lines.end(), [&](int i) { return doc.bandLine(i).kind != first.kind; });
    m_v.bandText = mixed ? std::string(resourceString(kStrMixed)) : doc.GetBandLineName(first.kind);
    m_v.newPageOffered = lines.size() == 1 && !doc.IsHeaderFooterBand(first.kind);
    m_v.noRecordsOffered =
        std::all_of(lines.begin(), lines.end(), [&](int i) { return doc.bandLine(i).kind == kBandTitle; });
    if (lines.size() == 1) {
      m_v.newPage = first.flags & kNewPageLine;
      m_v.noRecords = first.flags & kOnlyWithoutRecords;
    }
    m_type.m_noRecordsAtStart = m_v.noRecords;
    // From here on the first line speaks for the whole selection. onOK writes the height,
    // condition and scan table to every selected line, changed or not, so after OK they all match.
    m_v.heightMode = first.heightMode;
    // An automatic line starts with the report's measure as the unit, which Freeform then uses.
    m_v.unit = first.heightMode == 1 ? 1 : 0;
    if (first.heightMode != 0) m_v.heightText = heightText(doc, first.height, first.heightMode);
    m_v.conditionField = first.conditionField;
    // The sign is tested before the cast, as -1 would turn into a very large unsigned position.
    const FieldRecord* f = first.conditionField >= 0 && doc.composite()
                               ? doc.composite()->FieldByIndex(uint32_t(first.conditionField))
                               : nullptr;
    m_v.conditionName = f ? f->name.str() : "";
    m_v.printWhenFalse = first.flags & kPrintWhenFalse;
    m_v.scanTable = first.options;
  }

  // Declared before the pages, which hold references to it: it is built before them and destroyed
  // after them.
  BandLineEditValues m_v;
  BandLineHeightPage m_height;
  BandLineConditionPage m_condition;
  BandLineTypePage m_type;
};

}  // namespace

int RunBandLineProperties(CKesDoc& doc) {
  KesDocDialogs& dialogs = doc.dialogs();
  QWidget* owner = dialogs.GetFrameWindowHandle() ? dialogs.GetFrameWindowHandle() : dialogs.MainWindow();
  BandLinePropertySheet sheet(doc, owner);
  // The two calls must bracket the modal run, so an early return between them would leave the
  // begin without its end.
  dialogs.BeginModalDialog();
  const int result = sheet.doModal();
  dialogs.EndModalDialog();
  return result == 1 ? 1 : 0;
}

}  // namespace kes
