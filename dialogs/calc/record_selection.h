/*
** The record selection as the user edits it: the list of conditions
** ("Filter", in the Xbase edition "Query") and the editor of one condition.
**
** The list dialog asks the composite for the selection as clause records,
** lets the user change that array and, on OK, has the composite check it
** and write the new token stream. The condition editor changes only the
** working clause it is handed, and only when the composite's clause check
** accepts it; Cancel anywhere leaves the report as it was.
**
** The editing state lives for one run of the list dialog; the editor and
** its field filters read the condition field, the operator and the lowest
** reset level among the pre-processed totals from it.
*/
#pragma once

#include <string>
#include <vector>

#include "composite/criteria_clauses.h"

class QWidget;

namespace kes {

class CKesComposite;
class CKesDoc;
struct FieldRecord;

struct RecordSelectionState {
  std::vector<CriteriaClause> clauses;
  int current = 0;
  // The clause the editor works on, and how it was asked for.
  CriteriaClause working;
  int captionId = 246;
  bool connectorAllowed = false;
  // The working clause's fields and operator while the editor runs.
  const FieldRecord* conditionField = nullptr;
  const FieldRecord* comparedToField = nullptr;
  int op = 0;
  // CKesComposite::LowestTotalLevel when the list opened (-1: none).
  int lowestTotalLevel = -1;
};

// The editor's value controls by the condition field's type.
enum class ConditionTypeClass { Logical, Date, Numeric, DateTime, Time, Memo, Character };
ConditionTypeClass conditionTypeClass(const FieldRecord& f);

// Whether the selection may test a field: a field that stands for no
// total always; else only a pre-processed one whose total resets at the
// lowest level among the pre-processed totals.
bool CanFilterOnField(const CKesComposite& c, const FieldRecord& f, int lowestTotalLevel);
// Whether a field may be the compared-to field of the state's condition.
bool compareFieldFilter(const CKesComposite& c, const RecordSelectionState& state, const FieldRecord& f);

// The condition editor over state.working: 1 when a clause was stored,
// 0 on Cancel. top: the screen y of its top edge (ignored when negative).
int RunConditionEditor(CKesDoc& doc, RecordSelectionState& state, QWidget* owner, int top);

// Database > Filter (Query): 1 when OK wrote the selection, else 0.
int RunRecordSelectionDialog(CKesDoc& doc, QWidget* owner = nullptr);

}  // namespace kes
