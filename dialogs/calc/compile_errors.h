/*
** The messages of the expression compile errors (codes 0-68), as the
** calculation, total, parameter and user-function dialogs show them.
*/
#pragma once

#include <span>
#include <cstdint>
#include <string>

class QWidget;

namespace kes {

class CKesDoc;
class Dialog;

// A numbered message of the calculation dialogs in both editions.
struct EditionMessage {
  int code;
  const char* sql;
  const char* xbase;  // null: the same text; "" none
};
// The text of the code in the running edition: null when the table has
// no row for it, "" when the edition has no text.
const char* FindEditionMessage(std::span<const EditionMessage> table, int code);

// The string id of a compile error code in the running edition: that of
// "Syntax error" for a code without a text of its own.
uint32_t CompileErrorStringId(int code);
// The message of a compile error code in the running edition.
std::string CompileErrorMessage(int code);
// Shows the message of a compile error, the culprit's name standing where
// the text has "%s". The position in the text is the caller's to show.
void ShowCompileError(CKesDoc& doc, QWidget* owner, int code, int position, const char* culprit);
// The same from a sheet with a name box (1015) and an expression box
// (1037): the name errors (44-46) focus the name, the others the
// expression, before the message shows.
void ShowCompileErrorFocus(CKesDoc& doc, Dialog& dlg, int code, const char* culprit);
// "Total condition error: " and the code's text, in one box.
void ShowTotalConditionError(CKesDoc& doc, QWidget* owner, int code);

}  // namespace kes
