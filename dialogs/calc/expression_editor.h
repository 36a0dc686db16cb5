/*
** The expression editor (template 10097): the expression of a calculated
** field, a user function, a total's condition, an index expression (the
** Xbase edition) or a parameter's validation, typed or built with buttons
** that insert operators, fields, function calls and the texts of other
** calculations and user functions.
**
** The name and the expression live in the dialog's members and are
** exchanged with the boxes (1250, 1236) around every change; the document
** holds what the caller prepared and what the editor leaves behind
** (m_pEditField, m_pEditUserFunction, m_pszConditionText, ...). Verify
** compiles without touching the report; OK compiles, asks through the
** dependents dialog when others use the edited item, and commits. A
** compile request opened here is committed or cancelled before
** VerifyExpression returns, so Cancel always leaves the report as it was.
*/
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/dialog.h"

namespace kes {

class CKesDoc;
struct FieldRecord;
struct UserFunctionRecord;

enum ExpressionEditKind : int {
  kEditCalculation = 1,
  kEditUserFunction = 2,
  kEditTotalCondition = 3,
  kEditIndexExpression = 4,
  kEditValidation = 5,
};

class ExpressionEditorDialog : public Dialog {
 public:
  static constexpr int kIdNameLabel = 1251;
  static constexpr int kIdName = 1250;
  static constexpr int kIdExpressionLabel = 1252;
  static constexpr int kIdExpression = 1236;
  static constexpr int kIdFields = 213;
  static constexpr int kIdFunctions = 1249;
  static constexpr int kIdCalculations = 209;
  static constexpr int kIdUserFunctions = 211;
  static constexpr int kIdIndexKeys = 210;
  static constexpr int kIdReplace = 1240;
  static constexpr int kIdVerify = 1254;
  static constexpr int kExpressionLimit = 511;

  ExpressionEditorDialog(CKesDoc& doc, int editKind);

  int editKind() const { return m_editKind; }
  int helpContext() const { return m_helpContext; }
  int nameLimit() const { return m_nameLimit; }
  const std::string& name() const { return m_name; }
  const std::string& expression() const { return m_expression; }

  // The selection of the expression box becomes text; the caret follows
  // it. A text that would pass the expression limit is refused with a beep.
  void InsertText(std::string_view text);
  // The reference to the field at a position (-1: nothing).
  void InsertFieldReference(int position);
  // The call of a function chosen in Select Function: a built-in's slot
  // with bit 31 set, or a user function (-1: nothing).
  void InsertFunction(intptr_t chosen);
  // The Xbase edition's Index Keys...: the key expression of an index
  // file the user picks (and of the tag asked for beside the editor when
  // the index has several) is inserted at the caret.
  virtual void InsertIndexKey();
  // True when the text compiled (and, for OK, was accepted).
  bool VerifyExpression(bool verifyOnly);
  void UpdateOkButton(int id);

  bool onInitDialog(intptr_t param) override;
  void onCommand(int id, Notify code) override;
  bool onHelpInfo(int focusId) override;
  void onOK() override;
  void onCancel() override;

 private:
  // true: members to the boxes; false: boxes to the members.
  void exchange(bool toControls);
  void SelectAt(int position);
  void OnFields();
  void OnFunctions();
  void OnPickedText(int templateNumber, int buttonId);
  void OnReplace();
  QWidget* window() const;

  CKesDoc& m_doc;
  std::string m_name;
  std::string m_expression;
  int m_editKind;
  FieldRecord* m_editField = nullptr;
  FieldRecord* m_copyFrom = nullptr;
  UserFunctionRecord* m_editFunction = nullptr;
  int m_nameLimit = 1;
  int m_expressionLimit = kExpressionLimit;
  int m_helpContext = 0;
};

// Runs the editor of an edit kind over the document's edit slots: 1 once
// the expression was accepted, 0 on Cancel.
int RunExpressionEditor(CKesDoc& doc, int editKind);

}  // namespace kes
