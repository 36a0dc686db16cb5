/*
** The report run's abort poll. Long steps of a run (the record sort's
** merge, the fetch's progress callback) call pollRunAbort, which lets the
** user interface pump its messages through the installed pump and tells
** whether the user cancelled the run. Without a pump only a request to
** end the program (requestRunAbort) cancels.
*/
#pragma once

namespace kes {

// Pumps the window messages; true when the run was aborted.
using RunAbortPump = bool (*)(void* context);
void setRunAbortPump(RunAbortPump pump, void* context);

// Nonzero when the run was aborted.
int pollRunAbort();

// Every run from now on aborts at its next poll: the program was asked to
// end. Safe to call from a signal handler.
void requestRunAbort();
// True once the program was asked to end.
bool runAbortRequested();

}  // namespace kes
