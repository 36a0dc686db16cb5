/*
 * Runs the modal dialog that shows an Xbase report's stored master table settings, lets the two
 * scope bounds be changed and applies the result. onInitDialog loads the settings from the
 * composite into m_settings and derives captions, radios and enabled inputs from them. onOK builds
 * a second copy from the controls, has the composite validate it, asks about dependents where
 * needed and then applies it, so a refused check leaves m_settings as loaded. Parameters picked
 * for the bounds stay in their own members until then. File slot 0 is the master table; without
 * one, OK merely closes the dialog.
 */
#include "dialogs/xbase/master_table_dialog.h"

#include "composite/composite.h"
#include "data/xbase/composite_xbase.h"
#include "data/xbase/doc_xbase.h"
#include "dialogs/fields/select_field.h"
#include "dialogs/xbase/index_tag_dialog.h"
#include "dialogs/xbase/xbase_dialog_common.h"
#include "document/kes_doc.h"
#include "platform/helpers.h"
#include "platform/paths.h"
#include "platform/ui/dialog.h"
#include "platform/ui/qt_host.h"

namespace kes {

namespace {

// Ids shared by the template, onCommand and focusOfError. Labels that no code addresses carry bare
// numbers in the template instead.
enum : int {
  kMtTable = 200, kMtAlias = 201, kMtIndexName = 202, kMtBeginStart = 203, kMtStartValue = 204,
  kMtStartText = 205, kMtStartParam = 206, kMtEndOfEnd = 208, kMtEndValue = 209, kMtEndText = 210,
  kMtEndParam = 211, kMtTag = 213, kMtTableButton = 214, kMtIndexButton = 215, kMtNumeric = 216,
  kMtDate = 217, kMtCharacter = 218, kMtDateTime = 219, kMtClearIndex = 220, kMtHint = 221,
  kMtTypeGroup = 223, kMtKey = 224, kMtClearTable = 226, kMtTableGroup = 227, kMtIndexGroup = 230,
  kMtStartGroup = 232, kMtEndGroup = 233, kMtUseIndex = 234, kMtStartField = 1015, kMtEndField = 1016,
  kMtStartPick = 1027, kMtEndPick = 1028,
};
constexpr uint32_t kHelpMasterTable = 1003;
// Our own caption: the picker of a scope bound's parameter has no text
// of the program's.
constexpr const char* kSelectParameterTitle = "Select Parameter Field";
// Start state of the table, alias, index, tag and data type inputs. The scope inputs lack it,
// since enableScopeInputs decides about them at run time.
constexpr unsigned kOff = kCtlDisabled;

// The sixth value of an edit is its text limit; onOK cuts the alias to the same 8 and the bounds
// to the same 249, so change both places together. The ending scope repeats the starting scope 260
// pixels to the right, for example 128 becomes 388.
constexpr ControlDecl kMasterControls[] = {
    {kMtTableGroup, ControlKind::GroupBox, "Master Table", 0, 0, 0, QRect(10, 6, 510, 82)},
    {229, ControlKind::Static, "Table:", 0, kMtTableGroup, 0, QRect(20, 28, 56, 18)},
    {kMtTable, ControlKind::Static, "", 0, kMtTableGroup, 0, QRect(80, 28, 262, 18)},
    {kMtTableButton, ControlKind::PushButton, "Tab&le...", kOff, kMtTableGroup, 0, QRect(348, 24, 78, 24)},
    {kMtClearTable, ControlKind::PushButton, "Clea&r Table", kOff, kMtTableGroup, 0, QRect(432, 24, 80, 24)},
    {228, ControlKind::Static, "&Alias:", 0, kMtTableGroup, 0, QRect(20, 58, 56, 18)},
    {kMtAlias, ControlKind::Edit, "", kOff, kMtTableGroup, 8, QRect(80, 56, 100, 22)},

    {kMtIndexGroup, ControlKind::GroupBox, "Master Index", 0, 0, 0, QRect(10, 94, 510, 134)},
    {kMtUseIndex, ControlKind::CheckBox, "&Use Index", kOff, kMtIndexGroup, 0, QRect(20, 114, 120, 20)},
    {kMtIndexButton, ControlKind::PushButton, "&Index...", kOff, kMtIndexGroup, 0, QRect(348, 112, 78, 24)},
    {kMtClearIndex, ControlKind::PushButton, "Clear Inde&x", kOff, kMtIndexGroup, 0, QRect(432, 112, 80, 24)},
    {231, ControlKind::Static, "File:", 0, kMtIndexGroup, 0, QRect(20, 144, 56, 18)},
    {kMtIndexName, ControlKind::Static, "", 0, kMtIndexGroup, 0, QRect(80, 144, 262, 18)},
    {222, ControlKind::Static, "&Tag:", 0, kMtIndexGroup, 0, QRect(20, 172, 56, 18)},
    {kMtTag, ControlKind::ComboDropList, "", kOff, kMtIndexGroup, 0, QRect(80, 168, 170, 24)},
    {225, ControlKind::Static, "Key:", 0, kMtIndexGroup, 0, QRect(20, 200, 56, 18)},
    {kMtKey, ControlKind::Static, "", 0, kMtIndexGroup, 0, QRect(80, 200, 432, 18)},

    {kMtTypeGroup, ControlKind::GroupBox, "Data Type", 0, 0, 0, QRect(10, 234, 510, 50)},
    {kMtNumeric, ControlKind::RadioButton, "&Numeric", kOff | kCtlGroupStart, kMtTypeGroup, 0, QRect(20, 256, 110, 20)},
    {kMtDate, ControlKind::RadioButton, "&Date", kOff, kMtTypeGroup, 0, QRect(140, 256, 110, 20)},
    {kMtCharacter, ControlKind::RadioButton, "&Character", kOff, kMtTypeGroup, 0, QRect(260, 256, 110, 20)},
    {kMtDateTime, ControlKind::RadioButton, "Date/Ti&me", kOff, kMtTypeGroup, 0, QRect(380, 256, 120, 20)},

    {kMtStartGroup, ControlKind::GroupBox, "Starting Scope", 0, 0, 0, QRect(10, 290, 250, 112)},
    {kMtBeginStart, ControlKind::RadioButton, "", kCtlGroupStart, kMtStartGroup, 0, QRect(20, 310, 200, 20)},
    {kMtStartValue, ControlKind::RadioButton, "&Start Value:", 0, kMtStartGroup, 0, QRect(20, 338, 106, 20)},
    {kMtStartParam, ControlKind::RadioButton, "Parameter", 0, kMtStartGroup, 0, QRect(20, 368, 106, 20)},
    {kMtStartText, ControlKind::Edit, "", 0, kMtStartGroup, 249, QRect(128, 336, 124, 22)},
    {kMtStartField, ControlKind::Edit, "", kCtlReadOnly, kMtStartGroup, 0, QRect(128, 366, 90, 22)},
    {kMtStartPick, ControlKind::PushButton, "...", 0, kMtStartGroup, 0, QRect(222, 366, 30, 22)},

    {kMtEndGroup, ControlKind::GroupBox, "Ending Scope", 0, 0, 0, QRect(270, 290, 250, 112)},
    {kMtEndOfEnd, ControlKind::RadioButton, "", kCtlGroupStart, kMtEndGroup, 0, QRect(280, 310, 200, 20)},
    {kMtEndValue, ControlKind::RadioButton, "End &Value:", 0, kMtEndGroup, 0, QRect(280, 338, 106, 20)},
    {kMtEndParam, ControlKind::RadioButton, "Parameter", 0, kMtEndGroup, 0, QRect(280, 368, 106, 20)},
    {kMtEndText, ControlKind::Edit, "", 0, kMtEndGroup, 249, QRect(388, 336, 124, 22)},
    {kMtEndField, ControlKind::Edit, "", kCtlReadOnly, kMtEndGroup, 0, QRect(388, 366, 90, 22)},
    {kMtEndPick, ControlKind::PushButton, "...", 0, kMtEndGroup, 0, QRect(482, 366, 30, 22)},

    {kMtHint, ControlKind::Static, "", 0, 0, 0, QRect(10, 408, 510, 18)},
    {kIdOk, ControlKind::DefPushButton, "OK", 0, 0, 0, QRect(150, 434, 80, 26)},
    {kIdCancel, ControlKind::PushButton, "Cancel", 0, 0, 0, QRect(240, 434, 80, 26)},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, QRect(330, 434, 80, 26)},
};
const DialogTemplate kMasterTemplate{"Database", 0, "Master Table", kMasterControls, QSize(530, 470)};
// Initialised after kMasterTemplate because it stands below it in the same file; keep that order,
// as it is constructed from the template.
const DialogTemplateRegistration kMasterRegistration(kMasterTemplate);

// The data-type radios in the order of their type bits' table.
struct TypeRadio {
  int id;
  uint32_t bits;
};
// Used in both directions: onInitDialog checks the radio whose bits are in the stored key type,
// and onOK turns the checked radio back into bits.
constexpr TypeRadio kTypeRadios[] = {
    {kMtNumeric, kKeyTypeNumeric}, {kMtDate, kKeyTypeDate}, {kMtCharacter, kKeyTypeCharacter},
    {kMtDateTime, kKeyTypeDateTime},
};

// The limit counts bytes, so "CUSTOMER01" cut to 8 gives "CUSTOMER"; shorter text passes
// unchanged.
std::string cutText(std::string text, size_t limit) {
  if (text.size() > limit) text.resize(limit);
  return text;
}

class XbaseMasterTableDialog : public Dialog {
 public:
  // Dereferences the composite at once, so the document must have one; RunXbaseMasterTableDialog
  // checks this before constructing the dialog.
  explicit XbaseMasterTableDialog(CKesDoc& doc) : Dialog(kMasterTemplate), m_doc(doc), m_c(*doc.composite()) {}

  bool onInitDialog(intptr_t) override {
    m_doc.dialogs().CenterDialog(*this);
    // Null when the report has no master table. This pointer decides between the short setup below
    // and the full one.
    const XbaseFileSlot* master = m_c.xbase().fileSlot(0);
    if (m_doc.xbase().m_containerMode) checkButton(kMtUseIndex, master && master->index ? 1 : 0);
    m_c.GetMasterTableSettings(m_settings);
    m_oldAlias = m_settings.alias;
    // Without an index path the descending bit is ignored, as the records then come in record
    // number order.
    m_descending = !m_settings.indexPath.empty() && (m_settings.keyType & kKeyTypeDescending);
    m_startParam = m_settings.startParam;
    m_endParam = m_settings.endParam;
    m_hasMaster = master != nullptr;
    if (!m_hasMaster) {
      // With no master the data type group and all scope inputs are switched off, and the early
      // return leaves the remaining texts as the template has them.
      m_settings.keyType = 0;
      enable(kMtTypeGroup, false);
      for (const int id : {kMtBeginStart, kMtStartValue, kMtStartParam, kMtStartText, kMtStartField, kMtStartPick,
                           kMtEndOfEnd, kMtEndValue, kMtEndParam, kMtEndText, kMtEndField, kMtEndPick})
        enable(id, false);
      return true;
    }
    // A table from a container is shown by its container name, and that same name stands in for
    // the index file name below.
    const bool container = m_doc.xbase().m_containerMode && !master->containerName.empty();
    setText(kMtTable, container ? master->containerName : displayNamePart(m_settings.tablePath));
    setText(kMtAlias, m_settings.alias);
    if (container)
      setText(kMtIndexName, master->containerName);
    else
      setText(kMtIndexName, m_settings.indexPath.empty() ? "Record number order" : displayNamePart(m_settings.indexPath));
    char tag[kIndexTagBufferSize] = {};
    // Cut to one byte less than the buffer, which is zeroed above, so the copied tag stays
    // terminated whatever its stored length.
    const std::string storedTag = cutText(m_settings.tag, kIndexTagBufferSize - 1);
    std::copy(storedTag.begin(), storedTag.end(), tag);
    // A null buffer stands for an index without a stored tag: FillTagList then empties and
    // disables the list.
    FillTagList(m_doc, *this, kMtTag, kMtKey, m_settings.indexPath, m_settings.tag.empty() ? nullptr : tag);
    // Must follow FillTagList, which enables the list when it has tags to show; the tag is for
    // display here.
    enable(kMtTag, false);
    if (m_settings.allowedTypes != 0)
      for (const TypeRadio& r : kTypeRadios) checkButton(r.id, (m_settings.keyType & r.bits) ? 1 : 0);
    // In descending order the first record read is the table's last, so the captions of the two
    // open bounds change places while the ids keep their meaning of start and end.
    setText(kMtBeginStart, m_descending ? "&End of Table" : "&Beginning of Table");
    setText(kMtEndOfEnd, m_descending ? "&Beginning of Table" : "&End of Table");
    enable(kMtTypeGroup, !m_settings.indexPath.empty());
    setText(kMtStartText, m_settings.startText);
    setText(kMtEndText, m_settings.endText);
    setText(kMtStartField, m_startParam ? m_startParam->name : std::string());
    setText(kMtEndField, m_endParam ? m_endParam->name : std::string());
    // A parameter wins over typed text, and typed text over the table's end. With an empty
    // startText and no parameter the first radio is checked; with "100" and no parameter it is the
    // value radio.
    checkButton(m_startParam ? kMtStartParam : !m_settings.startText.empty() ? kMtStartValue : kMtBeginStart, 1);
    checkButton(m_endParam ? kMtEndParam : !m_settings.endText.empty() ? kMtEndValue : kMtEndOfEnd, 1);
    enableScopeInputs();
    return true;
  }

  void onCommand(int id, Notify code) override {
    if (id == kIdDialogHelp && code == Notify::Clicked) {
      m_doc.dialogs().ShowDialogHelp(*this, kHelpMasterTable);
      return;
    }
    if (code == Notify::Clicked && (id == kMtStartPick || id == kMtEndPick)) {
      pickParameter(id == kMtStartPick);
      return;
    }
    // The base class handles the click first, and the radios are read afterwards. Without a master
    // table the scope inputs must stay disabled, hence the test of m_hasMaster.
    Dialog::onCommand(id, code);
    if (code == Notify::Clicked && m_hasMaster &&
        (id == kMtBeginStart || id == kMtStartValue || id == kMtStartParam || id == kMtEndOfEnd ||
         id == kMtEndValue || id == kMtEndParam))
      enableScopeInputs();
  }

  void onOK() override {
    // A report without a master table has nothing to check or keep.
    if (!m_hasMaster) {
      endDialog(kIdOk);
      return;
    }
    // All changes go into this copy, so after a refusal the dialog stays open and the next OK
    // starts again from the loaded settings.
    MasterTableSettings s = m_settings;
    if (!s.tablePath.empty()) {
      if (!pathExists(s.tablePath)) return refuse("Invalid master table pathname", kMtTable);
      s.tablePath = absolutePath(s.tablePath);
    }
    if (!s.indexPath.empty()) {
      if (!pathExists(s.indexPath)) return refuse("Invalid index file pathname", kMtIndexName);
      s.indexPath = absolutePath(s.indexPath);
      uint32_t chosen = 0;
      for (const TypeRadio& r : kTypeRadios)
        if (isChecked(r.id)) chosen = r.bits;
      // No radio shown checked: the stored type stands (the radios cannot
      // be changed here).
      if (chosen) s.keyType = chosen | (s.keyType & kKeyTypeDescending);
    } else {
      // A key type has meaning only with an index. Clearing it also drops the descending bit and
      // skips the date conversion below.
      s.keyType = 0;
    }
    s.alias = cutText(text(kMtAlias), 8);
    if (!s.tablePath.empty() && s.alias.empty()) {
      // An emptied alias is replaced by one made from the table path, and shown, so that the user
      // sees the name if a later check refuses.
      m_c.MakeTableAlias(s.tablePath, s.alias);
      setText(kMtAlias, s.alias);
    }
    // A bound's typed value counts where it is chosen; a bound at the
    // table's end or from a parameter has none.
    s.startText = isChecked(kMtStartValue) ? cutText(text(kMtStartText), 249) : std::string();
    s.endText = isChecked(kMtEndValue) ? cutText(text(kMtEndText), 249) : std::string();
    // Taken from the dialog before anything is applied, because DumpTableFields needs the key
    // expression after the change.
    const std::string keyText = cutText(text(kMtKey), 511);
    if (s.keyType & (kKeyTypeDate | kKeyTypeDateTime)) {
      // Loaded before the conversions below, which depend on the date order in force.
      m_c.expr().LoadDateOrder();
      for (const int id : {kMtStartText, kMtEndText}) {
        std::string& t = id == kMtStartText ? s.startText : s.endText;
        // Text of four characters or fewer is left as typed, so "2024" is not tried as a date. A
        // converted bound is written back to its edit as well.
        if (t.size() > 4 && m_c.expr().ConvertDateLiterals(t, 0)) setText(id, t);
      }
    }
    // A picked parameter counts only while its radio is checked; otherwise the bound is stored
    // without one, even though the field name is still displayed.
    s.startParam = isChecked(kMtStartParam) ? m_startParam : nullptr;
    s.endParam = isChecked(kMtEndParam) ? m_endParam : nullptr;

    // Nonzero is the engine's message number and refuses the settings. A zero status can still
    // leave errorField at 1, which is handled next as a question rather than an error.
    if (const int status = m_c.ValidateMasterTableSettings(s)) {
      m_c.ShowEngineMessageFor(dialogWindow(*this), status);
      setFocus(focusOfError(s.errorField));
      return;
    }
    if (s.errorField == 1) {
      m_doc.m_pCurrentItem = nullptr;
      const auto& ask = m_doc.m_reportDialogs.dependentsDialog;
      // A missing callback counts as a refusal. Refusing cancels the pending settings in the
      // composite and keeps the dialog open, so OK can be pressed again.
      if (!ask || ask(m_doc, 4) < 1) {
        m_c.CancelMasterTableSettings();
        setFocus(kIdOk);
        return;
      }
    }
    // The refresh runs only if applying succeeded, and gets the alias from before the dialog
    // together with the new one. The dialog closes in either case.
    if (m_c.ApplyMasterTableSettings(s)) {
      m_doc.DropPendingTempFile();
      m_c.DumpTableFields(0, keyText);
      m_doc.RefreshAfterMasterChange(m_oldAlias, s.alias);
    }
    endDialog(kIdOk);
  }

  void onCancel() override { endDialog(0); }

 private:
  std::string displayNamePart(const std::string& path) { return DisplayNamePart(m_doc, path); }
  // Each bound's typed value and its parameter take input only while
  // their radio button is chosen.
  void enableScopeInputs() {
    enable(kMtStartText, isChecked(kMtStartValue) != 0);
    enable(kMtStartPick, isChecked(kMtStartParam) != 0);
    enable(kMtStartField, isChecked(kMtStartParam) != 0);
    enable(kMtEndText, isChecked(kMtEndValue) != 0);
    enable(kMtEndPick, isChecked(kMtEndParam) != 0);
    enable(kMtEndField, isChecked(kMtEndParam) != 0);
  }
  // "...": a parameter field of the report (it is asked for when the
  // report runs) becomes the bound.
  void pickParameter(bool start) {
    // A reference to the member, so the assignment below stores the choice for the right bound. A
    // cancelled picker returns a negative index and leaves the earlier choice alone.
    FieldRecord*& param = start ? m_startParam : m_endParam;
    SelectFieldRequest request;
    request.title = kSelectParameterTitle;
    request.helpContext = int(kHelpMasterTable);
    request.filter = [](const FieldRecord& f) { return f.isParameter() && !f.isDuplicate(); };
    request.initialField = param ? m_c.IndexOfField(param) : -1;
    const int chosen = RunSelectFieldDialog(m_doc, request, dialogWindow(*this));
    if (chosen < 0) return;
    param = m_c.FieldByIndex(uint32_t(chosen));
    setText(start ? kMtStartField : kMtEndField, param ? param->name.str() : std::string());
  }
  void refuse(const char* message, int focus) { RefuseInput(m_doc, *this, message, focus); }
  // The values are compared whole, so a combination of several goes to the default. The numbers
  // differ from those in the relation editor, where 2 is the index and 16 the alias.
  static int focusOfError(int errorField) {
    switch (errorField) {
      case 1: return kMtTableButton;
      case 2: return kMtAlias;
      case 4: return kMtIndexButton;
      case 8: return kMtStartText;
      case 16: return kMtEndText;
      default: return kIdDialogHelp;
    }
  }

  CKesDoc& m_doc;
  CKesComposite& m_c;
  MasterTableSettings m_settings;
  std::string m_oldAlias;
  // Points to a field record of the composite; the dialog neither copies nor frees it. Null means
  // that no parameter is set for the bound.
  FieldRecord* m_startParam = nullptr;
  FieldRecord* m_endParam = nullptr;
  bool m_descending = false;
  bool m_hasMaster = false;
};

}  // namespace

// The modal begin and end calls must stay paired around doModal. A document without a composite
// gives 0 without opening the dialog.
int RunXbaseMasterTableDialog(CKesDoc& doc) {
  if (!doc.composite()) return 0;
  XbaseMasterTableDialog dlg(doc);
  doc.dialogs().BeginModalDialog();
  const int result = dlg.doModal(doc.dialogs().MainWindow());
  doc.dialogs().EndModalDialog();
  return result == kIdOk ? 1 : 0;
}

}  // namespace kes
