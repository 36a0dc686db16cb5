/*
 * Lets the user type an expression or build it from buttons and pickers, then compiles it and
 * stores the result. One dialog serves calculations, user functions, total conditions, parameter
 * validations and index expressions, and m_editKind decides which controls and which compile path
 * apply. The caller leaves its input in the document before the dialog starts, and the results go
 * back there. m_name and m_expression mirror the two boxes: code that changes them must read the
 * boxes first and write them back afterwards, which InsertText does for the buttons and pickers.
 * OK goes through VerifyExpression, and a failure there keeps the dialog open.
 */
#include "dialogs/calc/expression_editor.h"

#include <algorithm>
#include <cstring>

#include "composite/compile_request.h"
#include "composite/composite.h"
#include "dialogs/calc/calculation_pickers.h"
#include "dialogs/calc/compile_errors.h"
#include "dialogs/calc/dependents_dialog.h"
#include "dialogs/calc/replace_dialog.h"
#include "dialogs/calc/select_function.h"
#include "dialogs/fields/link_key_fields.h"
#include "dialogs/fields/select_field.h"
#include "document/doc_files.h"
#include "document/kes_doc.h"
#include "resources/message_format.h"
#include "expr/builtin_table.h"
#include "expr/expr_engine.h"
#include "expr/user_function.h"
#include "model/table_slot.h"
#include "platform/char_case.h"
#include "platform/edition.h"
#include "platform/helpers.h"
#include "platform/ui/help.h"
#include "platform/ui/host.h"
#include "platform/ui/qt_host.h"
#include "resources/strings.h"

namespace kes {

namespace {

using E = ExpressionEditorDialog;

constexpr int kIdEqual = 221, kIdLess = 222, kIdLessEqual = 223, kIdNotEqual = 225, kIdGreater = 226,
              kIdGreaterEqual = 227, kIdPlus = 229, kIdMinus = 220, kIdMultiply = 231, kIdDivide = 232,
              kIdOpen = 224, kIdClose = 228, kIdTrue = 214, kIdFalse = 215, kIdContains = 233, kIdAnd = 234,
              kIdOr = 235, kIdNot = 236;

constexpr ControlDecl kControls[] = {
    {E::kIdNameLabel, ControlKind::Static, "Name:", 0, 0, 0, QRect(12, 8, 300, 18)},
    {E::kIdName, ControlKind::Edit, "", 0, 0, 0, QRect(12, 28, 536, 24)},
    {E::kIdExpressionLabel, ControlKind::Static, "&Expression:", 0, 0, 0, QRect(12, 60, 300, 18)},
    {E::kIdExpression, ControlKind::MultiEdit, "", 0, 0, 0, QRect(12, 80, 536, 120)},
    {-1, ControlKind::GroupBox, "Operators:", 0, 0, 0, QRect(12, 208, 268, 122)},
    {kIdEqual, ControlKind::PushButton, "=", 0, 0, 0, QRect(22, 230, 32, 26)},
    {kIdLess, ControlKind::PushButton, "<", 0, 0, 0, QRect(58, 230, 32, 26)},
    {kIdLessEqual, ControlKind::PushButton, "<=", 0, 0, 0, QRect(94, 230, 32, 26)},
    {kIdOpen, ControlKind::PushButton, "(", 0, 0, 0, QRect(130, 230, 32, 26)},
    {kIdNotEqual, ControlKind::PushButton, "<>", 0, 0, 0, QRect(22, 262, 32, 26)},
    {kIdGreater, ControlKind::PushButton, ">", 0, 0, 0, QRect(58, 262, 32, 26)},
    {kIdGreaterEqual, ControlKind::PushButton, ">=", 0, 0, 0, QRect(94, 262, 32, 26)},
    {kIdClose, ControlKind::PushButton, ")", 0, 0, 0, QRect(130, 262, 32, 26)},
    {kIdPlus, ControlKind::PushButton, "+", 0, 0, 0, QRect(22, 294, 32, 26)},
    {kIdMinus, ControlKind::PushButton, "-", 0, 0, 0, QRect(58, 294, 32, 26)},
    {kIdMultiply, ControlKind::PushButton, "*", 0, 0, 0, QRect(94, 294, 32, 26)},
    {kIdDivide, ControlKind::PushButton, "/", 0, 0, 0, QRect(130, 294, 32, 26)},
    {kIdTrue, ControlKind::PushButton, " T ", 0, 0, 0, QRect(172, 230, 40, 26)},
    {kIdFalse, ControlKind::PushButton, " F ", 0, 0, 0, QRect(172, 262, 40, 26)},
    {kIdContains, ControlKind::PushButton, "$", 0, 0, 0, QRect(172, 294, 40, 26)},
    {kIdAnd, ControlKind::PushButton, " AND ", 0, 0, 0, QRect(218, 230, 52, 26)},
    {kIdOr, ControlKind::PushButton, " OR ", 0, 0, 0, QRect(218, 262, 52, 26)},
    {kIdNot, ControlKind::PushButton, " NOT ", 0, 0, 0, QRect(218, 294, 52, 26)},
    {-1, ControlKind::GroupBox, "Fields and Functions", 0, 0, 0, QRect(290, 208, 258, 58)},
    {E::kIdFields, ControlKind::PushButton, "Fields...", 0, 0, 0, QRect(300, 230, 116, 26)},
    {E::kIdFunctions, ControlKind::PushButton, "Functions...", 0, 0, 0, QRect(422, 230, 116, 26)},
    {-1, ControlKind::GroupBox, "Expressions", 0, 0, 0, QRect(290, 272, 258, 58)},
    {E::kIdCalculations, ControlKind::PushButton, "&Calculations...", 0, 0, 0, QRect(300, 294, 116, 26)},
    {E::kIdUserFunctions, ControlKind::PushButton, "User Functions...", 0, 0, 0, QRect(422, 294, 116, 26)},
    {E::kIdIndexKeys, ControlKind::PushButton, "Index Keys...", kCtlHidden, 0, 0, QRect(300, 294, 116, 26)},
    {-1, ControlKind::GroupBox, "Expression Editor", 0, 0, 0, QRect(12, 336, 536, 100)},
    {E::kIdReplace, ControlKind::PushButton, "&Replace...", 0, 0, 0, QRect(22, 372, 96, 26)},
    {E::kIdVerify, ControlKind::PushButton, "&Verify", 0, 0, 0, QRect(124, 372, 96, 26)},
    {-1, ControlKind::Static,
     "You can type your expression directly into the expression box or you can use the available option "
     "buttons to build an expression. Press Help for more information.",
     0, 0, 0, QRect(228, 360, 312, 70)},
    {kIdOk, ControlKind::DefPushButton, "OK", 0, 0, 0, QRect(264, 444, 88, 26)},
    {kIdCancel, ControlKind::PushButton, "Cancel", 0, 0, 0, QRect(362, 444, 88, 26)},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, QRect(460, 444, 88, 26)},
};
const DialogTemplate kTemplate{"", 10097, "", kControls, QSize(560, 480)};
const DialogTemplateRegistration kRegistration(kTemplate);

// The texts the operator buttons insert.
struct OperatorButton {
  int id;
  const char* text;
};
// The word operators end in a blank so that the next insertion doesn't run into them: NOT followed
// by a field Paid gives "NOT Paid".
constexpr OperatorButton kOperators[] = {
    {kIdEqual, "="},     {kIdLess, "<"},       {kIdLessEqual, "<="}, {kIdOpen, "("},
    {kIdNotEqual, "<>"}, {kIdGreater, ">"},    {kIdGreaterEqual, ">="}, {kIdClose, ")"},
    {kIdPlus, "+"},      {kIdMinus, "-"},      {kIdMultiply, "*"},   {kIdDivide, "/"},
    {kIdContains, "$"},  {kIdAnd, "AND "},     {kIdOr, "OR "},       {kIdNot, "NOT "},
};

constexpr uint32_t kStrTrue = 157, kStrFalse = 158, kStrOkay = 145, kStrVerify = 146, kStrNameRequired = 659,
                   kStrDeclarationRequired = 719, kStrChanged = 225, kStrSelectFieldName = 2676;
constexpr int kHelpSelectField = 1170;
constexpr uint32_t kStrIndexKeyTitle = 65052, kHelpIndexKey = 1052;
constexpr char kExpressionRequired[] = "Expression required";

// Only blanks are removed; a tab or line break at the end stops the loop and stays.
std::string trimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Translates the editor's kind into the compiler's. The result also decides, through
// isFieldRequest, whether the request carries a field or a function, so a new kind has to be added
// to both functions.
uint8_t requestKind(int editKind) {
  switch (editKind) {
    case kEditCalculation: return kCompileCalculation;
    case kEditTotalCondition: return kCompileTotalCondition;
    case kEditIndexExpression: return kCompileCalculation2;
    case kEditValidation: return kCompileValidation;
    default: return 2;  // a user function
  }
}

bool isFieldRequest(uint8_t kind) {
  return kind == kCompileCalculation || kind == kCompileTotalCondition || kind == kCompileCalculation2 ||
         kind == kCompileValidation;
}

}  // namespace

ExpressionEditorDialog::ExpressionEditorDialog(CKesDoc& doc, int editKind)
    : Dialog(kTemplate), m_doc(doc), m_editKind(editKind) {}

QWidget* ExpressionEditorDialog::window() const { return dialogWindow(*this); }

// Writing to the boxes is skipped when the text is already the same. Setting a text raises a
// Change notification, and the name's handler comes back here through UpdateOkButton, so
// unconditional writes would keep calling each other.
void ExpressionEditorDialog::exchange(bool toControls) {
  if (toControls) {
    limitText(kIdName, m_nameLimit);
    limitText(kIdExpression, m_expressionLimit);
    if (text(kIdName) != m_name) setText(kIdName, m_name);
    if (text(kIdExpression) != m_expression) setText(kIdExpression, m_expression);
  } else {
    m_name = text(kIdName);
    m_expression = text(kIdExpression);
  }
}

bool ExpressionEditorDialog::onInitDialog(intptr_t) {
  // Kinds that take no name, conditions and index expressions, leave the limit at 1.
  m_nameLimit = 1;
  m_expressionLimit = kExpressionLimit;
  m_name.clear();
  m_expression.clear();
  m_editField = m_doc.m_pEditField;
  m_copyFrom = m_doc.m_pCopyFromField;
  m_editFunction = m_doc.m_pEditUserFunction;
  // This string is both input and output: its text is loaded here, and VerifyExpression writes the
  // accepted text back to it. A null pointer counts as an empty text, which selects the "New"
  // captions below.
  const std::string condition = m_doc.m_pszConditionText ? *m_doc.m_pszConditionText : std::string();
  bool focusExpression = false;
  switch (m_editKind) {
    case kEditCalculation:
      setText(kIdNameLabel, "Calculated Field Name");
      setText(kIdExpressionLabel, "Calculated Field Expression");
      if (m_editField) {
        m_name = m_editField->name;
        m_expression = m_editField->expressionText;
      } else if (m_copyFrom) {
        // A copy takes the expression but not the name, so OK stays disabled until the user enters
        // one.
        m_expression = m_copyFrom->expressionText;
      }
      m_expression = trimRight(m_expression);
      setCaption(m_editField ? "Edit Calculated Field" : "New Calculated Field");
      m_helpContext = m_editField ? 1046 : 1004;
      m_nameLimit = 30;
      break;
    case kEditUserFunction:
      setText(kIdNameLabel, "User Function Declaration");
      setText(kIdExpressionLabel, "User Function Expression");
      if (m_editFunction) {
        m_name = m_editFunction->declaration;
        m_expression = m_editFunction->bodyText;
      }
      setCaption(m_editFunction ? "Edit User Function" : "New User Function");
      m_helpContext = 1041;
      enable(kIdFields, false);
      m_nameLimit = 256;
      break;
    case kEditTotalCondition:
      show(kIdNameLabel, false);
      show(kIdName, false);
      setText(kIdExpressionLabel, "Conditional Expression");
      m_expression = condition;
      setCaption(condition.empty() ? "New Conditional Expression" : "Edit Conditional Expression");
      m_helpContext = 1132;
      focusExpression = true;
      break;
    case kEditValidation:
      setText(kIdNameLabel, "Parameter Name");
      setText(kIdExpressionLabel, "Parameter Validation Expression");
      if (m_editField) m_name = m_editField->name;
      m_expression = condition.empty() ? condition : trimRight(condition);
      setCaption(condition.empty() ? "New Parameter Validation" : "Edit Parameter Validation");
      m_helpContext = condition.empty() ? 1134 : 1133;
      // The parameter's name is shown for reference only. UpdateOkButton doesn't ask for a name
      // with this kind, so OK works even if there is no field to take it from.
      enable(kIdName, false);
      enable(kIdCalculations, false);
      enable(kIdIndexKeys, false);
      enable(kIdUserFunctions, false);
      m_nameLimit = 30;
      focusExpression = true;
      break;
    case kEditIndexExpression:
      if (isXbase()) {
        show(kIdNameLabel, false);
        show(kIdName, false);
        m_expression = condition;
        setCaption(condition.empty() ? "New Index Expression" : "Edit Index Expression");
        enable(kIdCalculations, false);
        enable(kIdUserFunctions, false);
        enable(kIdVerify, false);
        m_helpContext = 1188;
        focusExpression = true;
      }
      break;
    default:
      break;
  }
  // Index Keys... takes a key from an index file: for a key expression
  // of the Xbase edition only.
  // It stands where Calculations... stands, which a key cannot use.
  const bool indexKeys = m_editKind == kEditIndexExpression && isXbase();
  show(kIdIndexKeys, indexKeys);
  if (indexKeys) show(kIdCalculations, false);
  // Up to here only the members hold the texts; this call sets the limits and fills the boxes.
  UpdateOkButton(-1);
  if (focusExpression) {
    setFocus(kIdExpression);
    // False tells the dialog that the focus has been placed, so that it doesn't move it to the
    // first control.
    return false;
  }
  return true;
}

// Takes the id of the button just pressed, or -1 for none. It ends by writing the members to the
// boxes, so a caller must have m_name and m_expression up to date; otherwise the older text would
// replace what the user sees.
void ExpressionEditorDialog::UpdateOkButton(int id) {
  const bool named = m_editKind == kEditCalculation || m_editKind == kEditUserFunction;
  enable(kIdOk, !named || !m_name.empty());
  // A button just pressed must not stay the default.
  if (id != -1) setDefaultButton(kIdOk);
  exchange(true);
}

// Puts the caret at a compile error's position without selecting anything; a negative position
// becomes the start of the text.
void ExpressionEditorDialog::SelectAt(int position) {
  const int at = position < 0 ? 0 : position;
  setFocus(kIdExpression);
  setSel(kIdExpression, at, at);
}

// Replaces the selection with the text, or inserts at the caret when nothing is selected, and
// leaves the caret behind the new text. With the caret at 5, "AND " moves it to 9.
void ExpressionEditorDialog::InsertText(std::string_view insert) {
  exchange(false);
  auto [start, end] = sel(kIdExpression);
  const int size = int(m_expression.size());
  // The clamps keep 0 <= start <= end <= size. The length test below subtracts unsigned values and
  // replace throws on a start past the end, so both depend on this.
  start = std::clamp(start, 0, size);
  end = std::clamp(end, start, size);
  // The selected part is counted as gone: 10 characters with 4 selected and 6 to insert make 12,
  // and that is what must fit.
  if (m_expression.size() - size_t(end - start) + insert.size() > size_t(m_expressionLimit)) {
    // The box holds at most the limit: nothing is cut, the insertion is refused.
    dialogHost().beep();
    setFocus(kIdExpression);
    return;
  }
  m_expression.replace(size_t(start), size_t(end - start), insert);
  exchange(true);
  const int caret = start + int(insert.size());
  // The caret can be set only now that the box holds the longer text; before exchange the position
  // might lie beyond its end.
  setSel(kIdExpression, caret, caret);
  setFocus(kIdExpression);
  UpdateOkButton(-1);
}

// Goes from a chosen index file to its key expression: prompt, check, tag if one is needed, read,
// insert. A nonzero status from the check or the read is shown as an engine message and nothing is
// inserted.
void ExpressionEditorDialog::InsertIndexKey() {
  CKesComposite* c = m_doc.composite();
  if (!c) return;
  const std::string indexExt = c->defaultIndexExtension();
  std::string folder;
  m_doc.fileDialogs().GetReportFolder(folder);
  if (m_doc.fileDialogs().PromptOpenFileName(window(), nullptr, folder, kFilterIndexes,
                                             indexExt.empty() ? std::string("??x") : indexExt, kStrIndexKeyTitle,
                                             kHelpIndexKey)) {
    std::string index = m_doc.fileDialogs().ChosenPath();
    // Only the file name is searched for a dot, so one in a folder name doesn't count. With the
    // default extension "abc", "orders" becomes "orders.abc" and "orders.x" stays as it is.
    if (!indexExt.empty() && fileNamePart(index).find('.') == std::string_view::npos) index += "." + indexExt;
    int32_t admitted = 0;
    int needTag = 0;
    if (const int status = c->CheckXbaseKey(index, "", &admitted, &needTag)) {
      c->ShowEngineMessageFor(window(), status);
    } else {
      char tag[kIndexTagBufferSize] = {};
      // The tag comes from a callback on the document. Without the callback, or with an answer
      // below 1, the insertion is dropped without a message.
      if (needTag && (!m_doc.m_reportDialogs.indexTag || m_doc.m_reportDialogs.indexTag(m_doc, index, tag, true) < 1)) {
        setFocus(kIdExpression);
        return;
      }
      std::string key;
      if (const int read = c->ReadIndexExpression(key, index, tag)) c->ShowEngineMessageFor(window(), read);
      else InsertText(key);
    }
  } else {
    setFocus(kIdExpression);
  }
  UpdateOkButton(kIdIndexKeys);
}

// Takes a field index from the picker; a negative one means nothing was chosen.
void ExpressionEditorDialog::InsertFieldReference(int position) {
  if (position < 0) return;
  CKesComposite* c = m_doc.composite();
  FieldRecord* field = c ? c->FieldByIndex(uint32_t(position)) : nullptr;
  if (!field) return;
  std::string text;
  if (m_editKind == kEditIndexExpression) {
    // A key expression gets the name up to its first blank: "TOTAL DUE" is inserted as "TOTAL". A
    // name without a blank is taken whole.
    text = field->name.substr(0, field->name.find(' '));
  } else {
    // The table alias is added only where the bare name would be ambiguous: there are several
    // tables and another field that isn't a duplicate has the same name, ignoring case. With alias
    // CUST and field NAME this gives "CUST->NAME" in the Xbase edition and "CUST.NAME" otherwise.
    // The alias goes in as it is; only the field name passes through EscapeName.
    if (c->m_tableCount > 1 && field->tableSlot < 100 && c->m_slots[field->tableSlot]) {
      bool shared = false;
      for (FieldRecord* f = c->firstField(); f && !shared; f = f->nextInList)
        shared = f != field && !f->isDuplicate() && equalNoCaseAscii(f->name, field->name);
      if (shared) text.append(c->m_slots[field->tableSlot]->alias).append(isXbase() ? "->" : ".");
    }
    std::string escaped;
    ExprEngine::EscapeName(field->name, escaped);
    text += escaped;
  }
  InsertText(text);
}

// One integer carries three cases. -1 is no choice, any other negative value holds a slot of the
// built-in table in its low 31 bits, and the rest is the address of a UserFunctionRecord. Low bits
// 0x80000005 thus mean slot 5. The test for -1 comes first because it is negative too.
void ExpressionEditorDialog::InsertFunction(intptr_t chosen) {
  if (chosen == -1) return;
  CKesComposite* c = m_doc.composite();
  if (!c) return;
  const char* name = nullptr;
  if (chosen < 0) {
    const uint32_t slot = uint32_t(chosen) & 0x7FFFFFFF;
    if (slot < uint32_t(kBuiltinSlots)) name = BuiltinFunctionTable()[slot].name;
  } else {
    name = reinterpret_cast<const UserFunctionRecord*>(chosen)->name.c_str();
  }
  if (!name || !*name) return;
  char signature[80] = {};
  c->expr().FormatFunctionSignature(name, signature);
  std::string text(signature);
  const size_t open = text.find('(');
  if (open == std::string::npos) return;
  if (m_doc.m_bPasteFunctionArgs) {
    exchange(false);
    // Read before InsertText, which moves the caret behind the inserted text; the selection below
    // is counted from this old start.
    const int start = sel(kIdExpression).first;
    InsertText(text);
    // The first argument's label is selected, so typing replaces it.
    const size_t stop = text.find_first_of(",)", open + 1);
    // For "F(ab,c)" the parenthesis is at 1 and the comma at 4, so start + 2 to start + 4 selects
    // "ab". In "F()" the two marks are adjacent and the caret stays at the end.
    if (stop != std::string::npos && stop > open + 1)
      setSel(kIdExpression, start + int(open) + 1, start + int(stop));
  } else {
    // Without argument labels "F(ab,c)" is cut to "F(" and closed again, which inserts "F()".
    text.erase(open + 1);
    text += ')';
    InsertText(text);
  }
}

// Compiles the expression and, unless verifyOnly is set, stores it. Conditions and validations are
// only checked and handed back as text; the other kinds are committed to the composite, after the
// user has agreed if something depends on them. It works on the members, so the boxes must have
// been read before. True means there was no error and no refusal; the caller may then close the
// dialog.
bool ExpressionEditorDialog::VerifyExpression(bool verifyOnly) {
  CKesComposite* c = m_doc.composite();
  if (!c) return false;
  // The date literals are converted in a copy, so the box keeps what the user typed while the
  // converted text is compiled and stored.
  std::string textToCompile = m_expression;
  if (textToCompile.find('{') != std::string::npos) {
    c->expr().LoadDateOrder();
    // Converted in a string sized to the result: a text at the limit may
    // grow by two characters per literal.
    std::string converted = textToCompile;
    if (c->expr().ConvertDateLiterals(converted, 0)) textToCompile = std::move(converted);
  }
  CompileRequest request;
  request.kind = requestKind(m_editKind);
  request.text = textToCompile;
  const bool named = m_editKind == kEditCalculation || m_editKind == kEditUserFunction;
  if (named) {
    // Verify may run before a name has been entered; storing may not.
    if (m_name.empty() && !verifyOnly) {
      m_doc.messages().ShowErrorOwned(window(),
                                      resourceString(m_editKind == kEditCalculation ? kStrNameRequired
                                                                                    : kStrDeclarationRequired));
      setFocus(kIdName);
      return false;
    }
    request.name = m_name;
  }
  if (isFieldRequest(request.kind)) request.field = m_editField;
  else request.function = m_editFunction;

  int error = 0;
  // This path leaves the composite's expressions to the caller: an accepted condition or
  // validation goes back through m_pszConditionText, and Verify just reports the outcome.
  if (verifyOnly || m_editKind == kEditTotalCondition || m_editKind == kEditValidation) {
    error = c->PrepareUserFunctionEdit(&request);
    if (error) {
      SelectAt(request.errorPosition);
      ShowCompileError(m_doc, window(), error, request.errorPosition, nullptr);
    } else if (verifyOnly) {
      m_doc.messages().ShowMessageDialog(window(), resourceString(kStrOkay), resourceString(kStrVerify), 4);
    } else if (m_doc.m_pszConditionText) {
      *m_doc.m_pszConditionText = textToCompile;
    }
  } else {
    request.status = 0;
    int dependants = 0;
    // After a compile without error, the request ends in exactly one of CommitExpressionEdit and
    // CancelExpressionEdit. A new exit added below must keep to that.
    error = c->CompileExpression(&request, &dependants);
    if (error) {
      SelectAt(request.errorPosition);
      ShowCompileError(m_doc, window(), error, request.errorPosition, request.culprit.c_str());
    } else {
      bool go = true;
      if (dependants) {
        const bool fieldMode = request.kind == kCompileCalculation || request.kind == kCompileTotalCondition;
        // The dependents dialog reads its subject from the document, so these are set before it
        // runs. The pointer that doesn't apply is set to null, so none is left from an earlier
        // run.
        m_doc.m_pDependentsSubject = fieldMode ? request.field : nullptr;
        m_doc.m_pDependentsFunction = fieldMode ? nullptr : request.function;
        m_doc.m_nDependentsCode = kStrChanged;
        const int mode = fieldMode ? kDependentsEditCalculation : kDependentsEditUserFunction;
        if (RunDependentsDialog(m_doc, mode) < 1) {
          c->ClearFieldMarks(false);
          c->CancelExpressionEdit(&request);
          go = false;
        }
      }
      if (!go) {
        // A refusal has no error message of its own, but -1 still makes the function return false,
        // which keeps the editor open with the expression selected.
        error = -1;
      } else {
        c->CommitExpressionEdit(window(), &request);
        m_doc.SetModifiedFlag();
        if (request.kind == kCompileCalculation || request.kind == kCompileCalculation2) {
          // The field is taken from the request rather than from m_editField, which is null for a
          // new calculation. The caller finds the field and its index here once the editor has
          // closed, with -1 as the index if there is none.
          m_doc.m_pEditField = request.field;
          m_doc.m_nEditFieldIndex = request.field ? c->IndexOfField(request.field) : -1;
          // An open Insert Field window lists the field and makes it current.
          m_doc.dialogs().NotifyFieldList(m_doc.m_nEditFieldIndex);
          if (request.field && request.field->font) m_doc.FitItemToText(request.field);
          if (m_editKind == kEditIndexExpression && m_doc.m_pszConditionText)
            *m_doc.m_pszConditionText = textToCompile;
        } else if (!isFieldRequest(request.kind)) {
          m_doc.m_pEditUserFunction = request.function;
        }
      }
    }
  }
  // After an error in the name or declaration the name is selected, else
  // the expression.
  if (error > 0 && (request.status & 0x1) && named) {
    setFocus(kIdName);
    setSel(kIdName, 0, -1);
  } else if (error) {
    // Replaces the caret that SelectAt placed at the error's position while the message was up. A
    // refusal in the dependents dialog also ends here.
    setFocus(kIdExpression);
    setSel(kIdExpression, 0, -1);
  }
  return error == 0;
}

void ExpressionEditorDialog::onCommand(int id, Notify code) {
  // Each box's change reads that box alone: the program's own writes
  // notify too, and must not take a box's old text back.
  if (id == kIdName && code == Notify::Change) {
    // The name decides whether OK is enabled, so each change updates the button. The expression's
    // handler doesn't need to, because onOK tests for an empty expression itself.
    m_name = text(kIdName);
    UpdateOkButton(-1);
    return;
  }
  if (id == kIdExpression && code == Notify::Change) {
    m_expression = text(kIdExpression);
    return;
  }
  if (code != Notify::Clicked) return;
  for (const OperatorButton& b : kOperators)
    if (b.id == id) {
      InsertText(b.text);
      // Clicking made the pressed button the default one; passing its id gives that role back to
      // OK.
      UpdateOkButton(id);
      return;
    }
  switch (id) {
    case kIdTrue:
    case kIdFalse:
      // The blanks on both sides separate the word from its neighbours, where the word operators
      // carry only a trailing one.
      InsertText(formatMessageText(" %s ", {resourceString(id == kIdTrue ? kStrTrue : kStrFalse)}));
      UpdateOkButton(id);
      return;
    case kIdFields: OnFields(); return;
    case kIdFunctions: OnFunctions(); return;
    case kIdCalculations: OnPickedText(10096, kIdCalculations); return;
    case kIdIndexKeys:
      if (isXbase()) InsertIndexKey();
      return;
    case kIdUserFunctions: OnPickedText(10095, kIdUserFunctions); return;
    case kIdReplace: OnReplace(); return;
    case kIdVerify:
      exchange(false);
      VerifyExpression(true);
      UpdateOkButton(kIdVerify);
      return;
    case kIdDialogHelp: onHelpInfo(0); return;
    default: Dialog::onCommand(id, code);
  }
}

// Chooses between two pickers. InsertDatabaseFieldDialog answers 0 when a field was picked and
// leaves its name in the document, to be inserted unchanged; the general picker returns a field
// index, which InsertFieldReference turns into a qualified and escaped name.
void ExpressionEditorDialog::OnFields() {
  // A key expression names the fields of its own table, which the
  // "Insert Database Field" picker lists.
  if (m_editKind == kEditIndexExpression && isXbase() && !m_doc.keyTablePath.empty()) {
    if (InsertDatabaseFieldDialog(m_doc, window()) == 0) InsertText(m_doc.pickedFieldName);
    setFocus(kIdExpression);
    UpdateOkButton(kIdFields);
    return;
  }
  SelectFieldRequest request;
  request.title = std::string(resourceString(kStrSelectFieldName));
  request.okText = "Insert";
  request.helpContext = kHelpSelectField;
  // A validation is offered the fields that pass the parameter filter instead of the default one.
  request.filter = m_editKind == kEditValidation ? parameterFieldFilter : defaultFieldFilter;
  InsertFieldReference(RunSelectFieldDialog(m_doc, request));
  UpdateOkButton(kIdFields);
}

void ExpressionEditorDialog::OnFunctions() {
  SelectFunctionDialog select(m_doc, m_editKind);
  const int result = select.doModal(window());
  // The dialog's "no function" result is turned into the -1 that InsertFunction ignores, so
  // chosen() isn't read in that case.
  InsertFunction(result == SelectFunctionDialog::kNoFunction ? -1 : select.chosen());
  setFocus(kIdExpression);
  UpdateOkButton(kIdFunctions);
}

void ExpressionEditorDialog::OnPickedText(int templateNumber, int buttonId) {
  exchange(false);
  // Both picks are cleared first, since the tests below treat a pointer that isn't null as the
  // user's choice and one from an earlier picker would be inserted again.
  m_doc.m_pPickedItem = nullptr;
  m_doc.m_pPickedUserFunction = nullptr;
  const int result = templateNumber == 10096 ? RunCalculationPicker(m_doc, window(), 1)
                                             : RunUserFunctionPicker(m_doc, window(), 0);
  if (result < 1) {
    setFocus(kIdExpression);
  } else if (templateNumber == 10096 && m_doc.m_pPickedItem) {
    const FieldRecord* f = m_doc.m_pPickedItem;
    // A calculated field supplies its expression; any other record from this picker supplies its
    // condition text.
    InsertText(trimRight(f->isCalculated() ? f->expressionText : f->conditionText));
  } else if (templateNumber == 10095 && m_doc.m_pPickedUserFunction) {
    // A call of the function, as Functions... inserts one.
    InsertFunction(reinterpret_cast<intptr_t>(m_doc.m_pPickedUserFunction));
  }
  UpdateOkButton(buttonId);
}

void ExpressionEditorDialog::OnReplace() {
  exchange(false);
  RunFindReplaceDialog(m_doc, *this, kIdExpression);
  // The replace dialog works on the box itself. Its result must be read back before
  // UpdateOkButton, which would otherwise write the old expression over it.
  exchange(false);
  setFocus(kIdExpression);
  UpdateOkButton(kIdReplace);
}

bool ExpressionEditorDialog::onHelpInfo(int) {
  // The topic was chosen in onInitDialog, by kind and, for some kinds, by whether the item is new
  // or being edited.
  showHelpTopic(m_doc.dialogs().HelpFile(), uint32_t(m_helpContext));
  return true;
}

void ExpressionEditorDialog::onOK() {
  exchange(false);
  // Only a completely empty box is refused here; a text of blanks goes on to the compiler.
  if (m_expression.empty()) {
    m_doc.messages().ShowErrorOwned(m_doc.dialogs().MainWindow(), kExpressionRequired);
    return;
  }
  if (VerifyExpression(false)) endDialog(1);
}

void ExpressionEditorDialog::onCancel() { endDialog(0); }

// Reads its input from the document during initialization, so the caller must set the edited
// field, function or condition text before the call. The answer is 1 only if the expression was
// accepted; any other way of closing gives 0.
int RunExpressionEditor(CKesDoc& doc, int editKind) {
  ExpressionEditorDialog dlg(doc, editKind);
  doc.dialogs().BeginModalDialog();
  const int result = dlg.doModal(nullptr);
  doc.dialogs().EndModalDialog();
  return result == 1 ? 1 : 0;
}

}  // namespace kes
