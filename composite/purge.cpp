/*
 * Sorts the composite's fields by purge kind and marks, unmarks or deletes them, with the marks
 * held as bits in each field's kind word. Marking comes before deleting, because PurgeMarkedFields
 * goes by those bits alone.
 */
#include "composite/purge.h"

#include "composite/composite.h"
#include "composite/composite_host.h"
#include "model/field_record.h"

namespace kes {

namespace {

// The purge kind of a field, 0 when it never takes part.
int purgeKindOf(const FieldRecord& f) {
  if (f.isDuplicate() || f.isNeeded()) return 0;
  if (f.isCalculated()) return f.isParameter() ? kPurgeParameters : kPurgeCalculations;
  return f.isTotal() ? kPurgeTotals : 0;
}

}  // namespace

int GetPurgeableKinds(CKesComposite& c) {
  if (c.host()) c.host()->RefreshRunState(0, 0);
  int kinds = 0;
  for (const FieldRecord* f = c.firstField(); f; f = f->nextInList) kinds |= purgeKindOf(*f);
  return kinds;
}

// Relies on the needed flags as they stand; unlike GetPurgeableKinds it does not have the host
// refresh them.
int MarkUnusedForPurge(CKesComposite& c, int kinds) {
  ClearPurgeMarks(c);
  for (FieldRecord* f = c.firstField(); f; f = f->nextInList)
    if (purgeKindOf(*f) & kinds) f->kind |= kKindWorkMark;
  return c.MarkDependents(false, false);
}

void ClearPurgeMarks(CKesComposite& c) {
  for (FieldRecord* f = c.firstField(); f; f = f->nextInList) f->kind &= ~uint32_t(kKindWorkMark | kKindDeleteMark);
}

void PurgeMarkedFields(CKesComposite& c) { c.DeleteMarkedFields(); }

}  // namespace kes
