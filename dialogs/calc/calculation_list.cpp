/*
 * Runs the modal lists of calculated fields, total fields and user functions, and deletes their
 * items together with what depends on them. RunCalculationList picks the list: calculations and
 * totals share the class CalculationListDialog, while user functions go through
 * userFunctionListProc, which finds its state in a file-level pointer. In both, a selection change
 * ends in one routine that refreshes the pane and the buttons. The editors take their subject from
 * slots in the document, so a slot has to be set before an editor runs, and the list is refilled
 * from it afterwards. Deletions mark the dependent fields first, ask the user, and only then
 * remove what is marked.
 */
#include "dialogs/calc/calculation_list.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <array>
#include <utility>

#include "composite/compile_request.h"
#include "composite/composite.h"
#include "dialogs/calc/compile_errors.h"
#include "dialogs/calc/dependents_dialog.h"
#include "dialogs/calc/edit_reset_dialog.h"
#include "dialogs/calc/expression_editor.h"
#include "dialogs/calc/field_comment.h"
#include "dialogs/calc/multi_total_sheet.h"
#include "dialogs/calc/total_sheet.h"
#include "dialogs/fields/field_type_list_ctrl.h"
#include "dialogs/fields/insert_field.h"
#include "dialogs/fields/place_field.h"
#include "document/kes_doc.h"
#include "resources/message_format.h"
#include "composite/single_table_calc.h"
#include "expr/criteria_stream.h"
#include "expr/user_function.h"
#include "platform/ui/help.h"
#include "platform/ui/host.h"
#include "platform/ui/qt_host.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr int kIdNew = 202, kIdEdit = 201, kIdCopy = 207, kIdDelete = 203, kIdComment = 206, kIdAddToDict = 301;
constexpr int kIdMultiEdit = 1247, kIdEditReset = 205;
// The three lists share these ids, and the pickers' templates use the same numbers for their own
// box, list and pane.
constexpr int kIdGoTo = 1268, kIdList = 1241, kIdPane = 1236;
constexpr uint32_t kStrDeleted = 144, kStrConditionLabel = 318, kStrInvalidatesQuery = 2668;
constexpr uint32_t kHelpCalculations = 1010, kHelpTotals = 1011, kHelpUserFunctions = 1012;

// The two field lists share their places; the Total Fields list has Multi
// Edit and Edit Reset where the other has Comment and Add to Dict.
constexpr QRect kGoToLabelRect(8, 11, 80, 20), kGoToRect(90, 8, 240, 24), kListRect(8, 40, 420, 220);
constexpr QRect kPaneGroupRect(8, 266, 420, 86), kPaneRect(16, 286, 404, 58);
// One row takes 32 pixels, of which the button fills 26: row 0 starts at y = 8, and row 7, the
// last of the field lists, at 8 + 32 * 7 = 232.
constexpr QRect buttonRect(int row) { return QRect(440, 8 + 32 * row, 104, 26); }

// The Go to box, the list and the pane, shared by the three lists (the
// User Functions list relabels its Go to box "Go To UDF:", 29 characters).
constexpr std::array<ControlDecl, 5> kListControls = {{
    {-1, ControlKind::Static, "Go to field:", 0, 0, 0, kGoToLabelRect},
    {kIdGoTo, ControlKind::Edit, "", 0, 0, 129, kGoToRect},
    {kIdList, ControlKind::ListView, "", 0, 0, 0, kListRect},
    {-1, ControlKind::GroupBox, "Expression", 0, 0, 0, kPaneGroupRect},
    {kIdPane, ControlKind::MultiEdit, "", kCtlReadOnly, 0, 0, kPaneRect},
}};

// The buttons (a column at the right, Close first) and the list controls.
// The field lists' rows can be dragged onto the layout.
template <size_t N>
constexpr std::array<ControlDecl, N + kListControls.size()> withButtons(const std::array<const char*, N>& labels,
                                                                        const std::array<int, N>& ids,
                                                                        bool dragRows = true) {
  // Labels and ids are paired by position, so both arrays must keep the same order. With eight
  // buttons the result has 13 entries: the buttons at 0 to 7, the shared controls at 8 to 12.
  std::array<ControlDecl, N + kListControls.size()> out{};
  for (size_t i = 0; i < N; ++i)
    out[i] = ControlDecl(ids[i], i == 0 ? ControlKind::DefPushButton : ControlKind::PushButton, labels[i], 0, 0, 0,
                         buttonRect(int(i)));
  for (size_t i = 0; i < kListControls.size(); ++i) {
    out[N + i] = kListControls[i];
    // The flag goes on the copy in this template; the shared declaration stays without it, which
    // is what lets the User Functions list refuse dragging.
    if (dragRows && out[N + i].id == kIdList) out[N + i].flags |= kCtlDragRows;
  }
  return out;
}

constexpr auto kCalculationControls =
    withButtons<8>({"&Close", "&New...", "&Edit...", "Co&py...", "&Delete", "C&omment...", "&Add to Dict.", "&Help"},
                   {kIdCancel, kIdNew, kIdEdit, kIdCopy, kIdDelete, kIdComment, kIdAddToDict, kIdDialogHelp});
const DialogTemplate kCalculationTemplate{"", 10091, "Calculated Fields", kCalculationControls, QSize(552, 360)};
// Built after the template it refers to, since objects at this level are initialised in the order
// of their declaration; keep each registration below its template.
const DialogTemplateRegistration kCalculationRegistration(kCalculationTemplate);

// Multi Edit takes row 3 here, so Copy and Delete sit one row lower than in Calculated Fields.
// Commands go by id, so moving a button needs no change in onCommand as long as its label and id
// move together.
constexpr auto kTotalControls = withButtons<8>(
    {"&Close", "&New...", "&Edit...", "&Multi Edit", "Co&py...", "&Delete", "Edit &Reset...", "&Help"},
    {kIdCancel, kIdNew, kIdEdit, kIdMultiEdit, kIdCopy, kIdDelete, kIdEditReset, kIdDialogHelp});
const DialogTemplate kTotalTemplate{"", 10092, "Total Fields", kTotalControls, QSize(552, 360)};
const DialogTemplateRegistration kTotalRegistration(kTotalTemplate);

constexpr auto kUserFunctionControls = withButtons<5>({"&Close", "&New...", "&Edit...", "&Delete", "&Help"},
                                                      {kIdCancel, kIdNew, kIdEdit, kIdDelete, kIdDialogHelp}, false);
const DialogTemplate kUserFunctionTemplate{"", 10093, "User Functions", kUserFunctionControls, QSize(552, 360)};
// RunCalculationList opens this template by its number, 10093, so the two places must agree. The
// other two templates are handed to the dialog's constructor directly.
const DialogTemplateRegistration kUserFunctionRegistration(kUserFunctionTemplate);

// The pane colours of a total, by reset level (group 1, group 2, any
// other) and processing (pre-processed, running).
constexpr uint32_t windowsColour(int r, int g, int b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16; }
// Red is the lowest byte of each value: windowsColour(255, 176, 128) gives 0x80B0FF.
// TotalPaneColour depends on the order of rows and columns.
constexpr uint32_t kTotalColours[3][2] = {
    {windowsColour(255, 176, 128), windowsColour(128, 160, 128)},
    {windowsColour(208, 208, 0), windowsColour(128, 208, 128)},
    {windowsColour(255, 255, 0), windowsColour(208, 255, 208)},
};

// Changed when a list of a known kind is about to open, not when it closes; a refused kind leaves
// it alone.
int g_lastListKind = kCalcListCalculations;

bool listedItem(const FieldRecord& f) {
  return !f.isDuplicate() && !(f.options & kOptDoubtfulRelation) && !(f.options2 & (kOpt2TableCalc | kOpt2Parameter));
}

// Does nothing when no hook is installed. A null field is a valid argument: closing the list
// passes it.
void showPrompt(CKesDoc& doc, const FieldRecord* field) {
  if (auto& prompt = doc.dialogs().UiLinks().showItemPrompt) prompt(field);
}

// Clears the dependency marks and answers 0: every refusal of a deletion.
int dropMarks(CKesComposite& c) {
  c.ClearDependencyMarks();
  return 0;
}

// The layout forgets the fields about to be deleted as its current item.
void forgetMarkedFields(CKesDoc& doc, CKesComposite& c) {
  // Works from the delete marks, so it must run after the dependants are marked and before the
  // marked fields are removed or the marks cleared.
  for (FieldRecord* f = c.firstField(); f; f = f->nextInList)
    if (f->kind & kKindDeleteMark) doc.ForgetCurrentItem(f);
}

}  // namespace

// ---- Filters and pane texts ---------------------------------------------------

bool calcListFilter(const FieldRecord& field, int kind) {
  // Any kind other than kCalcListCalculations is treated as totals.
  if (!listedItem(field)) return false;
  return kind == kCalcListCalculations ? field.isCalculated() : field.isTotal();
}

bool totalListFilter(const FieldRecord& field) { return calcListFilter(field, kCalcListTotals); }

// Unlike the lists, this does not test the table-calculation and parameter bits, so a calculation
// that carries one of them is offered here although the Calculated Fields list leaves it out.
bool calcPickerFilter(const FieldRecord& field) {
  if (field.isDuplicate() || (field.options & kOptDoubtfulRelation)) return false;
  return field.isCalculated() || (field.isTotal() && !field.conditionText.empty());
}

// Looks just one character ahead: "f(a,b, c)" becomes "f(a, b, c)", and a comma that ends the text
// gets a blank too, so "a," becomes "a, ".
std::string SpacedExpressionText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == ',' && (i + 1 == text.size() || text[i + 1] != ' ')) out += ' ';
  }
  return out;
}

// For a total with a condition the parts are the description, one blank, the label and the
// condition. Nothing is put between label and condition, so any separator there has to be part of
// the label's resource text.
std::string FieldExpressionText(const CKesDoc& doc, const FieldRecord& field) {
  std::string out;
  if (field.isTotal()) {
    out = doc.DescribeField(&field, false);
    if (!field.conditionText.empty()) {
      out += ' ';
      out += resourceString(kStrConditionLabel);
      out += field.conditionText;
    }
  } else {
    out = SpacedExpressionText(field.expressionText);
  }
  return out;
}

// The spacing is applied after the two parts are joined, so the commas of the parameter list are
// spread as well: "F(a,b)" with the body "a+b" shows as "F(a, b) = a+b". A null function gives an
// empty text.
std::string UserFunctionText(const UserFunctionRecord* function) {
  if (!function) return {};
  return SpacedExpressionText(formatMessageText("%s = %s", {function->declaration, function->bodyText}));
}

// Reset levels other than 0 and 1 share the last row: a pre-processed total with reset level 5
// takes kTotalColours[2][0], a running one kTotalColours[2][1].
uint32_t TotalPaneColour(const FieldRecord& total) {
  const int level = total.resetLevel == 0 ? 0 : total.resetLevel == 1 ? 1 : 2;
  return kTotalColours[level][(total.flags & kFlagPreprocessed) ? 0 : 1];
}

// With "abc" as the only name, typing "abx" is refused, the filter is set to "ab" and the box is
// rewritten to match, with the caret at 2. The callback must accept an empty text, because the
// shortening needs a character to remove.
void GoToWithBeep(Dialog& dlg, int editId, const std::function<bool(std::string_view)>& setFilter) {
  std::string typed = dlg.text(editId);
  if (!setFilter(typed)) {
    dialogHost().beep();
    typed.pop_back();
    setFilter(typed);
    dlg.setText(editId, typed);  // comes back here, and matches
  }
  dlg.setSel(editId, int(typed.size()), int(typed.size()));
}

void PlaceAtLowerRight(Dialog& dlg, QWidget* mainWindow) {
  const QRect w = dlg.windowRect();
  // Without a size there is no corner to compute, so the dialog stays where it is.
  if (w.isEmpty()) return;
  QRect screen = dialogHost().desktopRect();
  if (mainWindow && mainWindow->screen()) screen = mainWindow->screen()->availableGeometry();
  int left = screen.right() - 4 - w.width();
  // The multiple of 8 counts from the screen's left edge. On a screen from 0 to 1919, a dialog 424
  // wide starts at 1919 - 4 - 424 = 1491, which moves down by 3 to 1488. The second modulo keeps
  // the remainder between 0 and 7 when the dialog is wider than the screen and the difference is
  // negative.
  left -= ((left - screen.left()) % 8 + 8) % 8;
  dlg.moveWindow(QRect(left, screen.bottom() - 4 - w.height(), w.width(), w.height()));
}

// ---- Deleting -------------------------------------------------------------------

int DeleteCalculation(CKesDoc& doc, QWidget* owner, FieldRecord* field, int listKind) {
  // Goes through marking, the dependents dialog and the question about the record selection before
  // it removes anything; each refusal on the way clears the marks and returns 0. Setting the
  // modified flag and refreshing the views is left to the caller, unlike in DeleteUserFunction.
  CKesComposite* c = doc.composite();
  if (!c || !field) return 0;
  // Marks left from earlier work would be counted and deleted along with this field, so they go
  // before the field is marked as the starting point.
  c->ClearDependencyMarks();
  field->kind |= kKindWorkMark;
  if (int code = c->MarkDependentsChecked()) {
    c->ShowEngineMessageFor(owner, code);
    return dropMarks(*c);
  }
  // The count includes the field itself, so more than one mark means that something else would go
  // with it.
  int marked = 0;
  for (const FieldRecord* f = c->firstField(); f; f = f->nextInList)
    if (f->kind & kKindDeleteMark) ++marked;
  // A field that goes alone is still worth a warning when a chart uses it.
  if (marked > 1 || !c->ChartsUsingMarkedFields().empty()) {
    // The dialog takes its subject from these slots: a field or a function, with the other one
    // null.
    doc.m_pDependentsSubject = field;
    doc.m_pDependentsFunction = nullptr;
    doc.m_nDependentsCode = int(kStrDeleted);
    const int mode = listKind == kCalcListCalculations ? kDependentsDeleteCalculation : kDependentsDeleteTotal;
    auto& dependents = doc.m_reportDialogs.dependentsDialog;
    // Without an installed dialog nobody can agree to the loss of the dependants, so that counts
    // as a refusal, like any answer below 1.
    if (!dependents || dependents(doc, mode) < 1) return dropMarks(*c);
  }
  // The criteria stream refers to fields by index, so the check has to come while the field still
  // has its place in the list.
  const int index = c->IndexOfField(field);
  const std::vector<uint8_t>& criteria = c->criteriaStream();
  if (index >= 0 && KesCompositeCriteria::CountCriteriaRefs(criteria.data(), criteria.size(), index)) {
    // The name is an argument of the question, never part of its format.
    doc.dialogs().DefaultBeep();
    const std::string question = formatMessageText(resourceString(kStrInvalidatesQuery), {field->name.str()});
    if (doc.messages().ShowMessageDialog(owner, question, doc.dialogs().ProgramTitle(), kMsgYesNoNo) != kIdYes)
      return dropMarks(*c);
  }
  // The layout lets go of the records first; once they are deleted, their marks can no longer be
  // read from the list.
  forgetMarkedFields(doc, *c);
  c->DeleteMarkedFields();
  c->BuildReadingOrder(true);
  return 1;
}

// The function comes from the document's slot, and the caller must have opened the user library.
// The compile request finds and counts the dependants; committing the request carries out the
// deletion, cancelling it gives it up.
int DeleteUserFunction(CKesDoc& doc, QWidget* owner) {
  CKesComposite* c = doc.composite();
  UserFunctionRecord* function = doc.m_pEditUserFunction;
  if (!c || !function) return 0;
  CompileRequest request;
  request.kind = 2;
  request.status = 0x1;
  request.function = function;
  int dependants = 0;
  if (int error = c->CompileExpression(&request, &dependants)) {
    ShowCompileError(doc, owner, error, request.errorPosition, request.culprit.c_str());
    return 0;
  }
  if (dependants) {
    doc.m_pDependentsSubject = nullptr;
    doc.m_pDependentsFunction = function;
    doc.m_nDependentsCode = int(kStrDeleted);
    auto& dependents = doc.m_reportDialogs.dependentsDialog;
    if (!dependents || dependents(doc, kDependentsDeleteUserFunction) < 1) {
      // Both have to be undone on refusal: the marks on the fields and the pending request.
      c->ClearDependencyMarks();
      c->CancelExpressionEdit(&request);
      return 0;
    }
  }
  // Has to precede the commit, while the marked fields are still in the list.
  forgetMarkedFields(doc, *c);
  c->CommitExpressionEdit(owner, &request);
  // The slot must not keep pointing at the function just removed.
  doc.m_pEditUserFunction = nullptr;
  c->BuildReadingOrder(true);
  doc.SetModifiedFlag();
  doc.dialogs().NotifyFieldList(-1);
  doc.UpdateViewsWithHint(103);
  return 1;
}

// ---- Calculated Fields and Total Fields ------------------------------------------

CalculationListDialog::CalculationListDialog(CKesDoc& doc, int kind)
    : Dialog(kind == kCalcListTotals ? kTotalTemplate : kCalculationTemplate), m_doc(doc), m_kind(kind) {}

// Looks the record up by position on each call instead of keeping a pointer, so m_current has to
// be brought up to date whenever fields are added or removed.
FieldRecord* CalculationListDialog::current() const {
  CKesComposite* c = m_doc.composite();
  return c && m_current >= 0 ? c->FieldByIndex(uint32_t(m_current)) : nullptr;
}

bool CalculationListDialog::onInitDialog(intptr_t) {
  m_doc.dialogs().CenterDialog(*this);
  CKesComposite* c = m_doc.composite();
  // A calculation or total selected alone on the layout is current.
  int initial = -2;
  // The selected field counts only if this list would show it: a total selected on the layout does
  // not become current in Calculated Fields.
  if (FieldRecord* f = m_doc.SingleSelectedField(); f && c && calcListFilter(*f, m_kind)) initial = c->IndexOfField(f);
  const int kind = m_kind;
  m_list.Init(*this, kIdList, m_doc, [kind](const FieldRecord& f) { return calcListFilter(f, kind); }, initial, 3);
  // Sets m_current, which the focus decision below reads, so it must follow the list's Init.
  OnSelect();
  // A list view that takes the focus makes its first row current: without
  // a current field the focus stays on Close, so that none is chosen.
  if (m_current >= 0) setFocus(kIdList);
  // False tells the dialog that the focus has already been set here; true leaves it to the
  // default.
  return m_current < 0;
}

// m_current comes first, since the pane, the buttons and the prompt all read the field through
// current().
void CalculationListDialog::OnSelect() {
  m_current = m_list.currentField();
  ShowExpression();
  UpdateButtons();
  showPrompt(m_doc, current());
}

void CalculationListDialog::ShowExpression() {
  const FieldRecord* f = current();
  setText(kIdPane, f ? FieldExpressionText(m_doc, *f) : std::string());
  const bool coloured = m_kind == kCalcListTotals && f && f->isTotal() && m_doc.m_settings.bandColoursTotals;
  // The colour is set on every call, also to none; otherwise the colour of the last total would
  // stay when no field is current.
  setControlColours(kIdPane, coloured ? TotalPaneColour(*f) : kNoControlColour);
}

// Each kind touches just the buttons its own template has. Comment is not disabled when there is
// no current field; OnComment makes that check itself.
void CalculationListDialog::UpdateButtons() {
  const FieldRecord* f = current();
  const bool any = f != nullptr;
  enable(kIdEdit, any);
  enable(kIdCopy, any);
  enable(kIdDelete, any);
  if (m_kind == kCalcListCalculations) {
    const CKesComposite* c = m_doc.composite();
    // Needs a current field, the dictionary setting and a calculation that IsSingleTableCalc
    // accepts.
    enable(kIdAddToDict, any && m_doc.m_settings.dictionary && c && IsSingleTableCalc(*c, f));
  } else {
    enable(kIdMultiEdit, any);
    enable(kIdEditReset, any);
  }
  setDefaultButton(kIdCancel);
}

void CalculationListDialog::GoTo() {
  // Refill empties the box itself, and that change arrives here like typing; the flag keeps it
  // from filtering and selecting in the middle of the refill.
  if (m_writingBack) return;
  m_list.TakeGoToText(kIdGoTo);
  OnSelect();
}

// Clearing the filter makes sure that an item just created or renamed is not hidden by what was
// typed before. The callers that pass false keep the typed text and the filter.
void CalculationListDialog::Refill(bool clearFilter) {
  if (clearFilter) {
    m_writingBack = true;
    setText(kIdGoTo, "");
    m_writingBack = false;
    m_list.SetFilterText({});
  }
  const int kind = m_kind;
  m_list.Refill([kind](const FieldRecord& f) { return calcListFilter(f, kind); });
  // The field an editor left in the document's slot becomes current.
  CKesComposite* c = m_doc.composite();
  // The slot gives an index in the report's field list, while the list wants a row. With fields 4,
  // 9 and 12 shown, wanted field 9 is row 1. A field that is not shown leaves the current row to
  // the list.
  if (const int wanted = c && m_doc.m_pEditField ? c->IndexOfField(m_doc.m_pEditField) : -1; wanted >= 0) {
    const std::vector<int>& shown = m_list.shownFields();
    if (auto at = std::find(shown.begin(), shown.end(), wanted); at != shown.end())
      m_list.SelectItemFromNotify(int(at - shown.begin()));
  }
  OnSelect();
}

void CalculationListDialog::RunFieldEditor(int button) {
  CKesComposite* c = m_doc.composite();
  if (!c) return;
  FieldRecord* f = current();
  if (button != kIdNew && !f) return;
  // Edit fills the first slot and Copy the second; New leaves both null, which is how the editors
  // tell the three apart.
  m_doc.m_pEditField = button == kIdEdit ? f : nullptr;
  m_doc.m_pCopyFromField = button == kIdCopy ? f : nullptr;
  // A new total is looked up at this index: with 12 fields before, the first one added is field
  // 12. The comparison of the counts guards against a sheet that reports success without adding a
  // field.
  const int before = c->fieldCount();
  int result = 0;
  if (m_kind == kCalcListCalculations) {
    // An editor installed in the document's dialog table takes precedence over the built-in one.
    auto& editor = m_doc.m_reportDialogs.expressionEditor;
    result = editor ? editor(m_doc, kEditCalculation) : RunExpressionEditor(m_doc, kEditCalculation);
  } else {
    result = RunTotalFieldSheet(m_doc, m_doc.m_pEditField, m_doc.m_pCopyFromField, nullptr, false);
    // The total sheet leaves a new total's place to the list: the first
    // field added.
    if (result > 0 && !m_doc.m_pEditField && c->fieldCount() > before)
      m_doc.m_pEditField = c->FieldByIndex(uint32_t(before));
  }
  // Runs after a cancelled edit too, so the Go to box is emptied in either case.
  Refill(true);
  // Cleared after use, so that a later editor does not start from this field's copy.
  m_doc.m_pCopyFromField = nullptr;
  setDefaultButton(kIdCancel);
}

void CalculationListDialog::OnDelete() {
  FieldRecord* f = current();
  if (!f) return;
  if (DeleteCalculation(m_doc, dialogWindow(*this), f, m_kind)) {
    // Refill looks up the field in this slot, which may be the one just deleted, so the slot and
    // the position are reset before it runs.
    m_doc.m_pEditField = nullptr;
    m_current = -1;
    Refill(false);
    m_doc.dialogs().NotifyFieldList(-1);
    m_doc.SetModifiedFlag();
    m_doc.RefreshAllPanes();
  }
  setDefaultButton(kIdCancel);
}

void CalculationListDialog::OnComment() {
  FieldRecord* f = current();
  if (!f) return;
  // Serves twice: it names the field for the comment dialog and lets Refill choose the same field
  // again.
  m_doc.m_pEditField = f;
  RunFieldComment(m_doc, dialogWindow(*this));
  Refill(false);
  setDefaultButton(kIdCancel);
}

void CalculationListDialog::onCommand(int id, Notify code) {
  if (id == kIdGoTo && code == Notify::Change) return GoTo();
  // From here on the ids stand for button clicks; other notifications go to the base class.
  if (code != Notify::Clicked) return Dialog::onCommand(id, code);
  switch (id) {
    case kIdNew:
    case kIdEdit:
    case kIdCopy:
      return RunFieldEditor(id);
    case kIdDelete:
      return OnDelete();
    case kIdComment:
      if (m_kind == kCalcListCalculations) return OnComment();
      break;
    case kIdAddToDict:
      if (FieldRecord* f = current(); f && m_kind == kCalcListCalculations && m_doc.composite()) {
        m_doc.composite()->DumpCalcDefinition(f);
        setDefaultButton(kIdCancel);
        return;
      }
      break;
    case kIdMultiEdit:
      if (m_kind == kCalcListTotals) {
        // Refilled only when the sheet reports a result, whereas the reset dialog below is
        // followed by a refill in any case.
        if (RunMultiTotalSheet(m_doc)) Refill(true);
        setDefaultButton(kIdCancel);
        return;
      }
      break;
    case kIdEditReset:
      if (m_kind == kCalcListTotals) {
        RunEditResetDialog(m_doc, dialogWindow(*this));
        Refill(false);
        setDefaultButton(kIdCancel);
        return;
      }
      break;
    case kIdDialogHelp:
      onHelpInfo(0);
      return;
    default:
      break;
  }
  Dialog::onCommand(id, code);
}

// A row that loses the selection also sends ItemChanged, so only the selected one is followed. A
// row the list does not accept changes nothing, and a double click opens the editor only after its
// row has become current.
intptr_t CalculationListDialog::onNotify(int id, const NotifyInfo& info) {
  if (id != kIdList) return Dialog::onNotify(id, info);
  if (info.code == NotifyCode::ColumnClick) {
    m_list.OnColumnClickNotify(info.subItem);
  } else if (info.code == NotifyCode::ItemChanged && info.selected && m_list.SelectItemFromNotify(info.item)) {
    OnSelect();
  } else if (info.code == NotifyCode::DoubleClick && m_list.SelectItemFromNotify(info.item)) {
    OnSelect();
    RunFieldEditor(kIdEdit);
  }
  return 0;
}

intptr_t CalculationListDialog::onUserMessage(int message, intptr_t param) {
  if (message != kMsgFieldDropped) return Dialog::onUserMessage(message, param);
  // The current field dropped on the layout: placed at the drop point
  // (its two words signed, as the view sends them).
  FieldRecord* f = current();
  // The message counts as handled even when there is nothing to place.
  if (!f) return 1;
  m_doc.m_pEditField = f;
  PlaceDroppedField(m_doc, f, param);
  Refill(false);
  return 1;
}

bool CalculationListDialog::onHelpInfo(int) {
  showHelpTopic(m_doc.dialogs().HelpFile(), m_kind == kCalcListTotals ? kHelpTotals : kHelpCalculations);
  return true;
}

void CalculationListDialog::onCancel() {
  // Withdraws the prompt that OnSelect put up for the current field.
  showPrompt(m_doc, nullptr);
  endDialog(kIdCancel);
}

// ---- User Functions ----------------------------------------------------------------

namespace {

// The list open now (one modal run at a time).
struct UserFunctionList {
  CKesDoc* doc = nullptr;
  FieldTypeListCtrl list;
};
// The dialog procedure gets no state of its own, so it reads it here. Null while no list is open.
UserFunctionList* g_userFunctionList = nullptr;

void updateUserFunctionButtons(Dialog& dlg, UserFunctionList& s) {
  UserFunctionRecord* f = s.list.currentFunction();
  // System functions can be chosen and read, but not edited or deleted.
  const bool editable = f && !f->isSystem;
  dlg.enable(kIdEdit, editable);
  dlg.enable(kIdDelete, editable);
  // The slot follows the selection, so anything that must survive a call of this function has to
  // be read from it before.
  s.doc->m_pEditUserFunction = f;
  dlg.setDefaultButton(kIdCancel);
}

void showUserFunction(Dialog& dlg, UserFunctionList& s) {
  dlg.setText(kIdPane, UserFunctionText(s.list.currentFunction()));
  updateUserFunctionButtons(dlg, s);
}

// Opens the user library for writing; false after showing why not.
bool openLibraryFor(Dialog& dlg, CKesDoc& doc) {
  // A true result obliges the caller to close the library again; after false there is nothing to
  // close.
  CKesComposite* c = doc.composite();
  if (!c) return false;
  if (int code = c->OpenUserFunctionLibrary()) {
    doc.messages().ShowErrorOwned(dialogWindow(dlg), c->UserFunctionLibraryError(code));
    return false;
  }
  return true;
}

void editUserFunction(Dialog& dlg, UserFunctionList& s, bool isNew) {
  CKesDoc& doc = *s.doc;
  doc.m_pEditUserFunction = isNew ? nullptr : s.list.currentFunction();
  doc.m_pCopyFromField = nullptr;
  if (openLibraryFor(dlg, doc)) {
    auto& editor = doc.m_reportDialogs.expressionEditor;
    const int result = editor ? editor(doc, kEditUserFunction) : RunExpressionEditor(doc, kEditUserFunction);
    // Closed whatever the editor answered, before the result is looked at.
    doc.composite()->CloseUserFunctionLibrary();
    if (result > 0) {
      s.list.Refill();
      // Uses the function the editor left in the slot. It must come before showUserFunction, which
      // overwrites the slot with the list's current function.
      s.list.SetCurrent(doc.m_pEditUserFunction);
      showUserFunction(dlg, s);
      doc.SetModifiedFlag();
    }
  }
  dlg.setFocus(kIdList);
}

void deleteUserFunction(Dialog& dlg, UserFunctionList& s) {
  CKesDoc& doc = *s.doc;
  // DeleteUserFunction takes its subject from this slot. It also sets the modified flag and
  // updates the views, so only the list is left to refresh here.
  doc.m_pEditUserFunction = s.list.currentFunction();
  if (!openLibraryFor(dlg, doc)) return;
  const int deleted = DeleteUserFunction(doc, dialogWindow(dlg));
  doc.composite()->CloseUserFunctionLibrary();
  if (deleted) {
    s.list.Refill();
    showUserFunction(dlg, s);
  }
}

void goToUserFunction(Dialog& dlg, UserFunctionList& s) {
  GoToWithBeep(dlg, kIdGoTo, [&s](std::string_view t) { return s.list.SetFilterText(t); });
  showUserFunction(dlg, s);
}

}  // namespace

// Answers 1 for a message it has handled and 0 for the rest, including everything that arrives
// while no list is open.
intptr_t userFunctionListProc(Dialog& dlg, const DialogMessage& msg) {
  UserFunctionList* s = g_userFunctionList;
  if (!s) return 0;
  CKesDoc& doc = *s->doc;
  switch (msg.type) {
    case DialogMsg::InitDialog:
      doc.dialogs().CenterDialog(dlg);
      dlg.setText(-1, "Go To UDF:");
      dlg.limitText(kIdGoTo, 29);
      doc.m_pCopyFromField = nullptr;
      s->list.Init(dlg, kIdList, doc, nullptr);
      showUserFunction(dlg, *s);
      return 1;
    case DialogMsg::Command:
      if (msg.id == kIdGoTo && msg.code == Notify::Change) {
        goToUserFunction(dlg, *s);
        return 1;
      }
      if (msg.code != Notify::Clicked) return 0;
      switch (msg.id) {
        case kIdNew: editUserFunction(dlg, *s, true); return 1;
        case kIdEdit: editUserFunction(dlg, *s, false); return 1;
        case kIdDelete: deleteUserFunction(dlg, *s); return 1;
        case kIdDialogHelp: showHelpTopic(doc.dialogs().HelpFile(), kHelpUserFunctions); return 1;
        case kIdCancel: dlg.endDialog(0); return 1;
        default: return 0;
      }
    case DialogMsg::Notify:
      if (msg.id != kIdList || !msg.notify) return 0;
      if (msg.notify->code == NotifyCode::ColumnClick) {
        s->list.OnColumnClickNotify(msg.notify->subItem);
      } else if ((msg.notify->code == NotifyCode::ItemChanged && msg.notify->selected) ||
                 msg.notify->code == NotifyCode::Click) {
        // A row the list does not take leaves pane and buttons as they are, and the message counts
        // as not handled.
        if (!s->list.OnClickNotify(msg.notify->item)) return 0;
        showUserFunction(dlg, *s);
      }
      return 1;
    case DialogMsg::HelpInfo:
      showHelpTopic(doc.dialogs().HelpFile(), kHelpUserFunctions);
      return 1;
    default:
      return 0;
  }
}

// ---- Entry --------------------------------------------------------------------------

int LastCalculationListKind() { return g_lastListKind; }

int RunCalculationList(CKesDoc& doc, int kind, QWidget* owner) {
  // Tested before anything is stored, so an unknown kind does not change the last kind.
  if (kind != kCalcListCalculations && kind != kCalcListTotals && kind != kCalcListUserFunctions) return -1;
  g_lastListKind = kind;
  if (!owner) owner = doc.dialogs().MainWindow();
  if (kind == kCalcListUserFunctions) {
    UserFunctionList state;
    state.doc = &doc;
    // The state lives in this call's frame, so the former pointer has to be put back before
    // returning; that also keeps an outer list working if this one was opened from within it.
    UserFunctionList* outer = std::exchange(g_userFunctionList, &state);
    doc.dialogs().RunDialogId(owner, userFunctionListProc, 10093);
    g_userFunctionList = outer;
    return 0;
  }
  CalculationListDialog dlg(doc, kind);
  // The former drag source is restored before dlg goes out of scope, so no drag can refer to a
  // dialog that has ended.
  Dialog* outerSource = doc.dialogs().FieldDragSource();
  doc.dialogs().SetFieldDragSource(&dlg);
  doc.dialogs().BeginModalDialog();
  dlg.doModal(owner);
  doc.dialogs().EndModalDialog();
  doc.dialogs().SetFieldDragSource(outerSource);
  return 0;
}

}  // namespace kes
