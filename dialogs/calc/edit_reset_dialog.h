/*
** Edit Reset (template 10126): every total that resets at one level moves
** to another in one step. Each total is tested first; one refusal
** changes nothing and keeps the dialog open.
*/
#pragma once

class QWidget;

namespace kes {

class CKesDoc;
struct FieldRecord;

// 0 when the total may take the new reset code, 1 after showing why not.
int CheckResetChange(CKesDoc& doc, QWidget* owner, FieldRecord* total, int resetCode);
// 1 after OK, 0 on Cancel.
int RunEditResetDialog(CKesDoc& doc, QWidget* owner = nullptr);

}  // namespace kes
