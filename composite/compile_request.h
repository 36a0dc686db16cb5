/*
** A compile request: what the calculation, total, parameter and
** user-function dialogs hand the composite to compile an edit on trial,
** and the open request the composite keeps until the edit is committed
** or cancelled.
**
** Invariant: while an edit is open the edited item holds the new code,
** text and type, and the open request holds the old ones untouched (moved,
** never copied), so a cancel puts them back byte for byte without
** allocating anything.
*/
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kes {

struct FieldRecord;
struct UserFunctionRecord;

// Request kinds of the field edits; any other kind is a user function.
enum CompileKind : uint8_t {
  kCompileCalculation = 1,
  kCompileTotalCondition = 8,
  kCompileCalculation2 = 16,
  kCompileParameter = 32,
  kCompileValidation = 64,
};

// Whether compiled code is one constant and nothing else: what a
// parameter's expression must be (compile error 68 otherwise).
bool IsLiteralExpression(std::span<const uint8_t> code);

struct CompileRequest {
  uint8_t kind = kCompileCalculation;
  // Out: 2 while compiling, 1 the name or declaration is at fault, 0 no
  // memory; after a commit bit 0x4 asks for a re-sort. In, user function:
  // bit 0x1 asks for its removal.
  int32_t status = 0;
  int32_t errorPosition = 0;
  std::string name;  // the field's name, or the function's declaration
  std::string text;  // the expression text
  UserFunctionRecord* function = nullptr;
  FieldRecord* field = nullptr;
  std::string culprit;
};

// The open request (CKesComposite::CompileExpression to the commit or
// cancel).
struct ExpressionEdit {
  bool open = false;
  int mode = 0;  // 0 new, 1 existing, 2 removal of a user function
  uint8_t kind = 0;
  FieldRecord* field = nullptr;
  UserFunctionRecord* function = nullptr;
  int position = -1;
  bool empty = false;      // a condition or validation removed
  bool installed = false;  // the trial is in the edited item
  // The texts and codes: the old ones while the trial is installed.
  std::string text;
  std::vector<uint8_t> code;
  uint32_t oldKind = 0, oldOptions2 = 0, oldConditionKind = 0;
  int32_t oldLinked = -1;
  uint8_t oldSlot = 0;
  std::string name;
  bool nameChanged = false;
  bool typeChanged = false;
  bool codeChanged = false;
  // What uses the field.
  bool usedByCalcs = false, joinKey = false, totalled = false, sortOrGroup = false;
  bool bandLine = false, criteria = false;
  int dependants = 0;
  // Dependants of a type change: the invalid ones with their codes, set
  // aside (codesAside) while the evaluation order is checked, and the
  // valid ones, compiled again at the commit.
  std::vector<std::pair<FieldRecord*, std::vector<uint8_t>>> invalid;
  std::vector<FieldRecord*> valid;
  bool codesAside = false;
  // User functions: the old declaration, arguments and result.
  std::string declaration;
  std::vector<uint8_t> argKinds;
  int32_t argCount = 0;
  uint32_t oldTypeWord = 0;
  uint8_t oldResult = 0;
  bool signatureChanged = false;
  bool callers = false;
};

// A change of the SQL edition's master source: the master table (its path
// and alias) or the report's own statement.
struct MasterSourceRequest {
  // Out: 2 the alias is at fault; 1 the new source failed, or (on
  // success) fields of the old source have no match and will go.
  int32_t status = 0;
  std::string path;
  std::string alias;
  std::string statement;
};

}  // namespace kes
