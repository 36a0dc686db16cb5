/*
** Purge Calculations (template DPURGE): the kinds of unused fields to
** delete, each box enabled only when such fields exist; the dependents
** dialog then lists everything that goes before anything is deleted.
*/
#pragma once

class QWidget;

namespace kes {

class CKesDoc;

// 1 when fields were purged, 0 otherwise.
int RunPurgeDialog(CKesDoc& doc, QWidget* owner = nullptr);

}  // namespace kes
