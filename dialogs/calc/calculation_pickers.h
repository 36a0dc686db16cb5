/*
** The two pickers the expression editor opens to insert the text of an
** existing calculation ("Calculated Expression", 10096) or user function
** ("User Functions", 10095). The choice goes to the document's
** m_pPickedItem or m_pPickedUserFunction; each answers 1 on OK, 0 on
** Cancel.
**
** These are the pickers' least form: a plain list with Go to and the
** expression pane, until the shared field-list controls come.
*/
#pragma once

class QWidget;

namespace kes {

class CKesDoc;

int RunCalculationPicker(CKesDoc& doc, QWidget* owner, int param);
int RunUserFunctionPicker(CKesDoc& doc, QWidget* owner, int param);

}  // namespace kes
