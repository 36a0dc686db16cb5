/*
** Purge Calculations: the calculated fields, totals and parameter fields
** that nothing in the report uses, found, marked with what depends on
** them, and deleted in one step. Kinds are a bit set: 1 calculated
** fields, 2 totals, 4 parameter fields. Duplicates and needed fields
** (kind 0x8000, brought up to date first) never take part.
*/
#pragma once

namespace kes {

class CKesComposite;

enum PurgeKind : int { kPurgeCalculations = 1, kPurgeTotals = 2, kPurgeParameters = 4 };

// The kinds present among the unused fields.
int GetPurgeableKinds(CKesComposite& c);
// Marks the unused fields of the kinds (0x10) and their dependants (0x20):
// the evaluation pass's code.
int MarkUnusedForPurge(CKesComposite& c, int kinds);
void ClearPurgeMarks(CKesComposite& c);
// Deletes the marked fields; the others lose their marks.
void PurgeMarkedFields(CKesComposite& c);

}  // namespace kes
