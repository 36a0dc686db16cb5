/*
** The parameter sheet's state and commit: loading a field into the
** working state, the definition commit (name, type, default), the whole
** commit of OK, the validation expression, Cancel's undo and the deletion
** of a parameter field.
*/
#include <algorithm>
#include <string>

#include "composite/compile_request.h"
#include "composite/composite.h"
#include "dialogs/calc/compile_errors.h"
#include "dialogs/calc/dependents_dialog.h"
#include "dialogs/calc/expression_editor.h"
#include "dialogs/calc/parameter_entry.h"
#include "dialogs/calc/parameter_sheet.h"
#include "document/kes_doc.h"
#include "resources/message_format.h"
#include "document/parameters.h"
#include "expr/criteria_stream.h"
#include "platform/edition.h"
#include "resources/strings.h"

namespace kes {

namespace {

// Moves a parameter field between its record and the sheet's working state, and turns the typed
// default into a constant the composite can compile. LoadParameterSheetState fills the state and
// keeps a snapshot of an edited field. Both the whole commit and the validation editor go through
// commitParameterDefinition first, which leaves the resulting field in the state's edited member
// and notes whether it was created or altered. UndoParameterSheet relies on those notes to choose
// between deleting a new field and restoring the snapshot. Deletion stands apart: it marks the
// field and its dependents, asks about the consequences, then removes what is marked.
constexpr uint32_t kStrInvalidDateValue = 906, kStrChanged = 225, kStrDeleted = 144, kStrNoMemoryComment = 1105,
                   kStrValidationNotLogical = 2608, kStrInvalidatesQuery = 2668, kStrInvalidatesScope = 2669;
// Name of the temporary calculation that editParameterValidation compiles an expression under. It
// is deleted again once its type has been checked.
constexpr const char* kValidationFieldName = "Ostrand__";

// Character is what remains when no other type bit is set, so a type bit missing from this mask
// would make its fields count as character.
bool isCharacterField(const FieldRecord& f) {
  return !(f.kind & (kKindNumeric | kKindLogical | kKindDate | kKindDateTime | kKindTime));
}

void removeBraces(std::string& text) { std::erase_if(text, [](char ch) { return ch == '{' || ch == '}'; }); }

void trimRightBlanks(std::string& text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
}

// The dynamic item of a working list, or none.
const ValueListItem* dynamicItem(const std::vector<ValueListItem>& list) {
  for (const ValueListItem& item : list)
    if (isDynamicItem(item)) return &item;
  return nullptr;
}

// A text member of the field from the sheet: the report is marked changed
// by any difference, letter case too.
void storeSheetText(CKesDoc& doc, std::string& member, const std::string& text) {
  if (member != text) doc.SetModifiedFlag();
  member = text;
}

// Covers what the definition commit and the validation editor can alter. Prompt, flags and value
// list are absent because only commitParameterSheet writes them, after its last point of failure.
void takeSnapshot(ParameterFieldSnapshot& s, const FieldRecord& f) {
  s.name = f.name;
  s.expressionText = f.expressionText;
  s.validationText = f.validationText;
  s.validationCode = f.validationCode;
  s.defaultText = f.defaultText;
  s.defaultCode = f.defaultCode;
  s.width = f.width;
  s.lengthLow = f.lengthLow;
  s.decimals = f.decimals;
  s.format = f.format;
  s.format2 = f.format2;
}

}  // namespace

// The default as the user reads it, taken from the expression when the record has no separate
// default text. For a character field the outer quotes go and then the padding within them: 'abc
// ' gives abc. Braces of dates are left for the caller to remove, and no field gives an empty
// text.
std::string parameterDefaultText(const FieldRecord* field) {
  if (!field) return {};
  std::string text = field->defaultText.empty() ? field->expressionText : field->defaultText;
  trimRightBlanks(text);
  if (isCharacterField(*field) && text.size() >= 2) {
    // A default padded inside its quotes (as older reports store it) is
    // shown as it reads.
    text = text.substr(1, text.size() - 2);
    trimRightBlanks(text);
  }
  return text;
}

char parameterTypeLetter(int type) {
  switch (type) {
    case kParamTypeCharacter: return 'C';
    case kParamTypeNumeric: return 'N';
    case kParamTypeDate: return 'D';
    case kParamTypeDateTime: return 'T';
    case kParamTypeLogical: return 'L';
    default: return 'Z';
  }
}

// Starts from a fresh state, so nothing of a previously loaded field survives. With no field the
// defaults stand, as for a new parameter. A copy takes over the texts and settings but leaves the
// name and the edited field empty, which makes the later commit create a field instead of changing
// the source.
void LoadParameterSheetState(CKesDoc& doc, ParameterSheetState& s, FieldRecord* field, bool copy) {
  s = ParameterSheetState();
  s.wasModified = doc.IsModified();
  if (!field) return;
  if (copy) {
    s.copySource = field;
    // Remembered so that commitParameterSheet can hand over the source's validation together with
    // its compiled code.
    s.copyValidation = !field->validationText.empty();
  } else {
    s.edited = field;
    s.name = field->name;
    takeSnapshot(s.snapshot, *field);
  }
  s.caption = field->prompt;
  s.instructions = field->paramText1;
  s.errorMessage = field->paramText2;
  s.validation = field->validationText;
  trimRightBlanks(s.validation);
  s.defaultText = parameterDefaultText(field);
  const uint32_t type = field->type();
  if (type & kKindNumeric) {
    s.type = kParamTypeNumeric;
  } else if (type & kKindDate) {
    s.type = kParamTypeDate;
    removeBraces(s.defaultText);
  } else if (type & kKindDateTime) {
    s.type = kParamTypeDateTime;
    removeBraces(s.defaultText);
    // Splits at the first blank: "1999/05/01 10:30" leaves "1999/05/01" as the default and "10:30"
    // as the time. The definition commit joins the two again.
    const size_t blank = s.defaultText.find(' ');
    if (blank != std::string::npos) {
      s.timeText = s.defaultText.substr(blank + 1);
      s.defaultText.resize(blank);
    }
  } else if (type & kKindLogical) {
    s.type = kParamTypeLogical;
    // 0 stands for True and 1 for False, the coding commitParameterDefinition turns back into a
    // constant.
    s.logical = IsTrueText(s.defaultText) && s.defaultText != "t" && s.defaultText != "T" ? 0 : 1;
  }
  s.promptAtRuntime = (field->paramFlags & kParamPromptAtRuntime) ? 1 : 0;
  s.replaceDefault = (field->paramFlags & kParamReplaceDefault) ? 1 : 0;
  if ((field->options2 & kOpt2ValueList) && field->valueList) {
    s.listFlag = 1;
    // A copy, so that changes made in the sheet do not reach the field's own list before OK.
    s.list = *field->valueList;
    // A dynamic item carries table, value field and width in its third to fifth texts;
    // commitParameterSheet writes them back to the same places.
    if (const ValueListItem* d = dynamicItem(s.list)) {
      s.listKind = 1;
      s.table = d->text3;
      s.valueField = d->text4;
      s.widthText = d->text5;
    }
  }
}

// Compiles the default as a constant under the parameter's name, confirms the effect on
// dependents, commits, and reads the result back into the state. It returns false when there is no
// composite, the compile fails, the dependents dialog is declined or no field results. After true,
// s.edited points to the committed field, which the callers rely on.
bool commitParameterDefinition(CKesDoc& doc, QWidget* owner, ParameterSheetState& s) {
  CKesComposite* c = doc.composite();
  if (!c) return false;
  FieldRecord* f = s.edited;
  const bool dynamicField = s.listFlag && s.listKind == 1 && !s.valueField.empty();
  std::string constant;
  switch (s.type) {
    case kParamTypeDate: constant = "{" + s.defaultText + "}"; break;
    case kParamTypeDateTime:
      // A list's default item holds the date and the time already.
      constant = s.listFlag ? "{" + s.defaultText + "}" : "{" + s.defaultText + " " + s.timeText + "}";
      break;
    case kParamTypeLogical: constant = s.logical == 1 ? "False" : "True"; break;
    // With a dynamic list the typed default is not used; 0 serves as a numeric constant that gives
    // the field its type.
    case kParamTypeNumeric: constant = dynamicField ? "0" : s.defaultText; break;
    default: {
      // Stored as typed: blanks that padded it to the field's width would
      // come back in the sheet and in the statement's literal.
      const char quote = isXbase() ? '"' : '\'';
      constant = quote + s.defaultText + quote;
      break;
    }
  }

  CompileRequest request;
  request.kind = kCompileParameter;
  request.name = s.name;
  request.text = constant;
  request.field = f;
  int dependants = 0;
  if (const int error = c->CompileExpression(&request, &dependants)) {
    // A default that is no date (an impossible day, letters) is named as one.
    if (s.type == kParamTypeDate || s.type == kParamTypeDateTime)
      doc.messages().ShowErrorOwned(owner, std::string(resourceString(kStrInvalidDateValue)) + ": " + s.defaultText);
    else
      ShowCompileError(doc, owner, error, request.errorPosition, request.culprit.c_str());
    return false;
  }
  if (dependants) {
    doc.m_pDependentsSubject = f;
    doc.m_pDependentsFunction = nullptr;
    doc.m_nDependentsCode = kStrChanged;
    // An answer below 1 declines the change, so the marks are cleared and the compiled request is
    // cancelled instead of committed.
    if (RunDependentsDialog(doc, kDependentsEditCalculation) < 1) {
      c->ClearFieldMarks(false);
      c->CancelExpressionEdit(&request);
      return false;
    }
  }
  // False for a field this sheet created itself, even on a second commit: undo deletes such a
  // field and has no snapshot to restore.
  const bool touchesEdited = f != nullptr && f == s.edited && !s.created;
  // The compile marks the report changed; a commit that changes nothing
  // must not.
  const bool wasModified = doc.IsModified(), existed = f != nullptr;
  // Copied by value before the commit, which may write to this same record; the comparison further
  // down needs the earlier values.
  const std::string oldName = f ? f->name : std::string(), oldText = f ? f->expressionText : std::string();
  const int32_t oldWidth = f ? f->width : 0;
  c->CommitExpressionEdit(owner, &request);
  f = request.field;
  if (!f) return false;
  // The first commit of a new parameter records it as created. As s.edited is set as well, the
  // next commit changes this field and does not add a second one.
  if (!s.edited) s.created = f;
  else if (touchesEdited) s.editedTouched = true;
  s.edited = f;

  // Has to come before the character adjustment below, which may still raise this width to the
  // field's length.
  if (dynamicField) f->width = std::atoi(s.widthText.c_str());
  if (f->font) doc.FitItemToText(f);
  if (isCharacterField(*f)) {
    // The larger of width and length wins, and the length is capped to fit its byte: width 300
    // with length 10 becomes 300 and 255, while width 0 with length 20 becomes 20 and 20.
    const int w = std::max<int>(f->width, f->lengthLow);
    f->width = w;
    f->lengthLow = uint8_t(std::min(w, 255));
  }
  s.defaultText = parameterDefaultText(f);
  if (s.type == kParamTypeDate || s.type == kParamTypeDateTime) removeBraces(s.defaultText);
  // The time is already held in s.timeText, so only the date part stays. With a list the text
  // keeps both, because the constant is then built from it alone.
  if (s.type == kParamTypeDateTime && !s.listFlag) {
    const size_t blank = s.defaultText.find(' ');
    if (blank != std::string::npos) s.defaultText.resize(blank);
  }
  s.displayFormat.clear();
  doc.BuildFieldPictureText(f, s.displayFormat);
  // The mark is taken back only if the report was unchanged before and name, text and width came
  // out the same. A non-empty default text also counts as a change, since it is cleared just
  // below.
  if (existed && !wasModified && f->name == oldName && f->expressionText == oldText && f->width == oldWidth &&
      f->defaultText.empty())
    doc.SetModifiedFlag(false);
  f->defaultText.clear();
  f->defaultCode.clear();
  return true;
}

// Commits the definition first, so that a failure there leaves the prompt, flags and list of the
// field as they were. The rest is then written straight to the record.
bool commitParameterSheet(CKesDoc& doc, QWidget* owner, ParameterSheetState& s) {
  if (!commitParameterDefinition(doc, owner, s)) return false;
  FieldRecord* f = s.edited;
  CKesComposite* c = doc.composite();
  // A value list and a validation exclude each other, so the sheet's validation and its error
  // message are emptied before they are stored.
  if (s.listFlag) {
    s.validation.clear();
    s.errorMessage.clear();
  }
  storeSheetText(doc, f->prompt, s.caption);
  storeSheetText(doc, f->paramText1, s.instructions);
  storeSheetText(doc, f->paramText2, s.errorMessage);
  (void)kStrNoMemoryComment;  // std::string reports no failed allocation

  // Replaces just the two bits the sheet controls and keeps the other parameter flags.
  f->paramFlags = uint8_t((f->paramFlags & ~(kParamPromptAtRuntime | kParamReplaceDefault)) |
                          (s.promptAtRuntime ? kParamPromptAtRuntime : 0) |
                          (s.replaceDefault ? kParamReplaceDefault : 0));

  // A copy takes its source's validation unless the sheet changed it.
  if (s.copyValidation && s.copySource && !s.listFlag && f->validationText.empty()) {
    f->validationText = s.copySource->validationText;
    f->validationCode = s.copySource->validationCode;
  }

  // The field owns its list through a raw pointer. It is freed and reset here on both paths, so a
  // parameter that loses its list keeps no stale pointer.
  delete f->valueList;
  f->valueList = nullptr;
  if (s.listFlag) {
    f->options2 |= kOpt2ValueList;
    std::vector<ValueListItem> items = s.list;
    // An old dynamic item is never carried over; it is rebuilt from the sheet's current table,
    // value field and width. A named value field leaves exactly one item in the list, whatever it
    // held before.
    if (dynamicItem(items)) items.clear();
    if (!s.valueField.empty()) {
      items.clear();
      ValueListItem d;
      d.extended = 1;
      d.text3 = s.table;
      d.text4 = s.valueField;
      d.text5 = s.widthText;
      items.push_back(d);
    }
    f->valueList = new std::vector<ValueListItem>(std::move(items));
    f->validationText.clear();
    f->validationCode.clear();
    f->paramText2.clear();
  } else {
    f->options2 &= ~uint32_t(kOpt2ValueList);
  }
  doc.m_nEditFieldIndex = c ? c->IndexOfField(f) : -1;
  if (f->font) doc.FitItemToText(f);
  return true;
}

// Commits the definition first because the editor needs an existing field to work on. The
// expression is compiled as a temporary calculation, and only a logical result is accepted. Cancel
// returns true with the validation unchanged; a failed definition or an expression that does not
// compile returns false.
bool editParameterValidation(CKesDoc& doc, QWidget* owner, ParameterSheetState& s) {
  if (!commitParameterDefinition(doc, owner, s)) return false;
  CKesComposite* c = doc.composite();
  FieldRecord* param = s.edited;
  std::string buffer = s.validation;
  FieldRecord* temp = nullptr;
  std::string* outerText = doc.m_pszConditionText;
  for (;;) {
    doc.m_pEditField = param;
    doc.m_pszConditionText = &buffer;
    const int result = RunExpressionEditor(doc, kEditValidation);
    // Put back right after each run, because buffer is a local and the document must not keep
    // pointing to it.
    doc.m_pszConditionText = outerText;
    // The editor answers 0 for Cancel: the validation stays as it was.
    if (result <= 0) return true;
    CompileRequest request;
    request.kind = kCompileCalculation;
    request.name = kValidationFieldName;
    request.text = buffer;
    int dependants = 0;
    if (const int error = c->CompileExpression(&request, &dependants)) {
      ShowCompileError(doc, owner, error, request.errorPosition, request.culprit.c_str());
      return false;
    }
    c->CommitExpressionEdit(owner, &request);
    temp = request.field;
    if (temp && temp->type() == kKindLogical) break;
    // An expression such as 1 + 1 compiles but is not logical. The temporary field is removed and
    // the editor opens again on the same buffer.
    doc.messages().ShowErrorOwned(owner, resourceString(kStrValidationNotLogical));
    if (temp) c->DeleteField(temp);
    temp = nullptr;
  }
  // Text and code are taken together from the compiled field, before that field is deleted below.
  param->validationText = temp->expressionText;
  trimRightBlanks(param->validationText);
  param->validationCode = temp->code;
  s.validation = param->validationText;
  // From here the validation is the sheet's own, so the whole commit must not fill in the copied
  // source's again.
  s.copyValidation = false;
  c->DeleteField(temp);
  doc.m_pEditField = param;
  return true;
}

// Does nothing if no definition commit went through. A created field is deleted; an edited one
// gets its snapshot back. Either way the report's changed mark returns to what it was when the
// sheet was loaded.
void UndoParameterSheet(CKesDoc& doc, ParameterSheetState& s) {
  CKesComposite* c = doc.composite();
  if (!c) return;
  if (s.created) {
    // Cleared before the deletion, so the document does not keep a pointer to the deleted field.
    if (doc.m_pEditField == s.created) doc.m_pEditField = nullptr;
    c->DeleteField(s.created);
    c->BuildReadingOrder(true);
    s.created = nullptr;
    s.edited = nullptr;
    doc.SetModifiedFlag(s.wasModified);
    return;
  }
  FieldRecord* f = s.edited;
  if (!f || !s.editedTouched) return;
  const ParameterFieldSnapshot& old = s.snapshot;
  // Name and expression go back through the compiler instead of being assigned, so that the
  // composite processes the old definition like any other edit. This is skipped when neither
  // differs.
  if (f->name != old.name || f->expressionText != old.expressionText) {
    CompileRequest request;
    request.kind = kCompileParameter;
    request.name = old.name;
    request.text = old.expressionText;
    trimRightBlanks(request.text);
    request.field = f;
    int dependants = 0;
    if (c->CompileExpression(&request, &dependants) == 0) c->CommitExpressionEdit(nullptr, &request);
    else c->CancelExpressionEdit(&request);
    c->ClearFieldMarks(false);
  }
  // Restored after the recompile, so that whatever the commit did to these members is overwritten.
  f->validationText = old.validationText;
  f->validationCode = old.validationCode;
  f->defaultText = old.defaultText;
  f->defaultCode = old.defaultCode;
  f->width = old.width;
  f->lengthLow = old.lengthLow;
  f->decimals = old.decimals;
  f->format = old.format;
  f->format2 = old.format2;
  if (f->font) doc.FitItemToText(f);
  s.editedTouched = false;
  // Comes last because the commit above marks the report changed.
  doc.SetModifiedFlag(s.wasModified);
}

// Returns 1 once the field and its marked dependents are gone, and 0 for a missing field, an
// engine error or a declined question. The marks are shared working state, so each exit after
// marking has to clear them.
int DeleteParameterField(CKesDoc& doc, QWidget* owner, FieldRecord* field) {
  CKesComposite* c = doc.composite();
  if (!c || !field) return 0;
  c->ClearDependencyMarks();
  // The field itself is the seed from which MarkDependentsQuiet finds the others.
  field->kind |= kKindWorkMark;
  if (const int error = c->MarkDependentsQuiet()) {
    c->ClearDependencyMarks();
    c->ShowEngineMessageFor(owner, error);
    return 0;
  }
  const int position = c->IndexOfField(field);
  const std::vector<uint8_t>& criteria = c->criteriaStream();
  if (KesCompositeCriteria::CountCriteriaRefs(criteria.data(), criteria.size(), position)) {
    doc.dialogs().DefaultBeep();
    const std::string question = formatMessageText(resourceString(kStrInvalidatesQuery), {field->name.str()});
    if (doc.messages().ShowMessageDialog(owner, question, doc.dialogs().ProgramTitle(), kMsgYesNo) != kIdYes) {
      c->ClearDependencyMarks();
      return 0;
    }
  }
  // The field counts as one of the marked, so only a count of 2 or more means that something else
  // depends on it.
  if (c->CountMarkedFields() > 1) {
    doc.m_pDependentsSubject = field;
    doc.m_pDependentsFunction = nullptr;
    doc.m_nDependentsCode = kStrDeleted;
    if (RunDependentsDialog(doc, kDependentsDeleteCalculation) < 1) {
      c->ClearDependencyMarks();
      return 0;
    }
  }
  // The field also bounds the report's record scope, which needs a confirmation of its own.
  if (position == c->m_firstRecord || position == c->m_lastRecord) {
    doc.dialogs().DefaultBeep();
    const std::string question = formatMessageText(resourceString(kStrInvalidatesScope), {field->name.str()});
    if (doc.messages().ShowMessageDialog(owner, question, doc.dialogs().ProgramTitle(), kMsgYesNo) != kIdYes) {
      c->ClearDependencyMarks();
      return 0;
    }
  }
  // Checked before the deletion, while the edit field's record can still be read.
  if (doc.m_pEditField && (doc.m_pEditField->kind & kKindDeleteMark)) doc.m_pEditField = nullptr;
  c->DeleteMarkedFields();
  c->BuildReadingOrder(true);
  doc.SetModifiedFlag();
  // The deleted field (and what used it) leaves the layout on screen.
  doc.RefreshAllPanes();
  doc.dialogs().NotifyFieldList(-1);
  return 1;
}

}  // namespace kes
