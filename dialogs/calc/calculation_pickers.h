/*
** The two pickers the expression editor opens to insert the text of an
** existing calculation ("Calculated Expression", 10096) or user function
** ("User Functions", 10095). The choice goes to the document's
** m_pPickedItem or m_pPickedUserFunction; each answers 1 on OK, 0 on
** Cancel. Both sit in the lower right corner of the screen, beside the
** editor.
*/
#pragma once

class QWidget;

namespace kes {

class CKesDoc;

int RunCalculationPicker(CKesDoc& doc, QWidget* owner, int param);
int RunUserFunctionPicker(CKesDoc& doc, QWidget* owner, int param);

}  // namespace kes
