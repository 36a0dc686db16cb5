/*
** The report run's record counters as the data passes use them: the
** count of selected records and the progress callback that lets the run
** be aborted. The run status lines are the report run's to show.
*/
#include "document/composite.h"
#include "output/run_abort.h"

namespace kes {

void CKesComposite::ResetRunCounters() { m_runSelected = 0; }

void CKesComposite::CountSelectedRecord() { ++m_runSelected; }

bool CKesComposite::ShowRecordsRead() { return pollRunAbort() != 0; }

}  // namespace kes
