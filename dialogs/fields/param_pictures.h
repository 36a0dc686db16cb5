/*
** The picture dialogs of one parameter field: its width (PARAMCHARPIC),
** its number format (PARAMNUMPIC), its date format (PARAMDATEPIC), its
** date and time formats (PARAMDATETIMEPIC) and its time format
** (PARAMTIMEPIC, which no command opens: no parameter has a time type of
** its own). Each edits the field it is given and answers 1 after OK, 0
** after Cancel; Cancel changes nothing.
*/
#pragma once

#include "platform/ui/dialog.h"

namespace kes {

class CKesDoc;
struct FieldRecord;

int RunParamCharFormatDialog(CKesDoc& doc, FieldRecord& field);
int RunParamNumberFormatDialog(CKesDoc& doc, FieldRecord& field);
int RunParamDateFormatDialog(CKesDoc& doc, FieldRecord& field);
int RunParamDateTimeFormatDialog(CKesDoc& doc, FieldRecord& field);
int RunParamTimeFormatDialog(CKesDoc& doc, FieldRecord& field);

// PARAMNUMPIC's rule for typed numbers: both clamped into the style's
// ranges, then at least one digit and at most 20 (decimals cut first).
void CheckParamNumberFormat(int style, int& integers, int& decimals);

}  // namespace kes
