/*
** The compile error messages, by string id. The Xbase edition words a few
** of them its own way (the string table's Xbase texts: a query where the
** SQL edition has a filter) and has no SQL-only messages.
*/
#include "dialogs/calc/compile_errors.h"

#include <algorithm>
#include <iterator>

#include "document/kes_doc.h"
#include "platform/edition.h"
#include "platform/ui/dialog.h"
#include "resources/strings.h"

namespace kes {

namespace {

// CompileErrorTable: the string id of each code 0-68, 0 for a code
// without a text of its own.
constexpr uint16_t kCompileErrorTable[] = {
    660, 660, 661, 0,   662, 663, 664, 0,   0,   665,   // 0-9
    666, 667, 668, 669, 0,   670, 0,   671, 672, 609,   // 10-19
    673, 699, 923, 924, 619, 678, 679, 680, 681, 682,   // 20-29
    683, 684, 685, 922, 687, 921, 689, 690, 691, 692,   // 30-39
    693, 694, 695, 696, 655, 656, 711, 712, 713, 714,   // 40-49
    715, 716, 717, 718, 720, 906, 755, 756, 757, 758,   // 50-59
    759, 1426, 2550, 698, 1159, 779, 780, 1173, 784,    // 60-68
};
static_assert(std::size(kCompileErrorTable) == 69);

// The SQL-only messages, which the Xbase edition shows as a syntax error.
constexpr int kSqlOnlyCodes[] = {63, 64, 67};

// The controls of the parameter sheet that a compile error focuses.
constexpr int kIdNameControl = 1015;
constexpr int kIdExpressionControl = 1037;
constexpr uint32_t kTotalConditionError = 595;

}  // namespace

const char* FindEditionMessage(std::span<const EditionMessage> table, int code) {
  for (const EditionMessage& m : table)
    if (m.code == code) return isXbase() && m.xbase ? m.xbase : m.sql;
  return nullptr;
}

uint32_t CompileErrorStringId(int code) {
  if (code < 0 || code >= int(std::size(kCompileErrorTable))) return kCompileErrorTable[0];
  if (isXbase() && std::find(std::begin(kSqlOnlyCodes), std::end(kSqlOnlyCodes), code) != std::end(kSqlOnlyCodes))
    return kCompileErrorTable[0];
  uint32_t id = kCompileErrorTable[code];
  return id ? id : kCompileErrorTable[0];
}

std::string CompileErrorMessage(int code) { return std::string(resourceString(CompileErrorStringId(code))); }

void ShowCompileError(CKesDoc& doc, QWidget* owner, int code, int /*position*/, const char* culprit) {
  // The culprit is an argument, never part of the format.
  doc.messages().ShowErrorOwnedFormat(owner, CompileErrorMessage(code), culprit ? culprit : "");
}

void ShowCompileErrorFocus(CKesDoc& doc, Dialog& dlg, int code, const char* culprit) {
  const bool nameError = code == 44 || code == 45 || code == 46;
  dlg.setFocus(nameError ? kIdNameControl : kIdExpressionControl);
  ShowCompileError(doc, dlg.owner(), code, 0, culprit);
}

void ShowTotalConditionError(CKesDoc& doc, QWidget* owner, int code) {
  std::string text(resourceString(kTotalConditionError));
  text += ": ";
  text += CompileErrorMessage(code);
  doc.messages().ShowErrorOwnedFormat(owner, text, "");
}

}  // namespace kes
