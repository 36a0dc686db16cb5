/*
** Numeric edits and up-down stepping.
**
** Up-down controls serve the dialogs as a pair of arrows only: on an
** arrow's notification the dialog steps the number in the buddy edit
** within its own bounds (down when the step is negative) and sets the
** up-down back to 0 (stepFromUpDown does the three steps). Measures
** are scaled numbers in hundredths (strToInt and intToStr with 2
** decimals and the document's decimal character).
**
** A numeric-only edit refuses every printable character but the digits
** and the decimal character, with a beep; control characters such as
** backspace pass, and pasted text is not filtered. One program-wide slot
** keeps the handling the edits had before.
*/
#pragma once

#include "document/doc_dialogs.h"

namespace kes {

inline constexpr int kSpinDown = 1;
inline constexpr int kSpinUp = 0;

class KesDocNumericEdits : public virtual KesDocDialogs {
 public:
  void SpinEditByOne(Dialog& dlg, int editId, int lowest, int highest, int direction);
  void SpinEditByTen(Dialog& dlg, int editId, int lowest, int highest, int direction);
  void SpinEditUnsigned(Dialog& dlg, int editId, unsigned long lowest, unsigned long highest,
                        int direction);
  void SubclassNumericEdit(Dialog& dlg, int editId);
  void UnsubclassNumericEdit(Dialog& dlg, int editId);
  // The document's decimal character ('.' until the document says).
  char DecimalChar() const;
};

// The numeric-only edit's handling of a typed character.
bool numericEditProc(Dialog& dlg, int id, char32_t ch);

// An up-down arrow's notification, as every stepping dialog handles it:
// step (kSpinDown for a negative step) through the given routine, caret
// to the start of the edit, the up-down back to 0.
template <class Step>
void stepFromUpDown(Dialog& dlg, const NotifyInfo& info, int editId, int upDownId, Step step) {
  step(info.delta < 0 ? kSpinDown : kSpinUp);
  dlg.setSel(editId, 0, 0);
  dlg.setPos(upDownId, 0);
}

}  // namespace kes
