/*
** Field Comment (template DCalcNote): the comment of the document's
** m_pEditField, at most 100 characters. OK stores the new text and marks
** the document modified when the comment differs in any way, letter case
** included; Cancel leaves the field as it was.
*/
#pragma once

class QWidget;

namespace kes {

class CKesDoc;

// 1 on OK (the comment stored), 0 on Cancel or without a field.
int RunFieldComment(CKesDoc& doc, QWidget* owner = nullptr);

}  // namespace kes
