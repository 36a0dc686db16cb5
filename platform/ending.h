/*
** The end of the program on request: a signal whose default would end it
** asks the program to end, and the program ends its run at its next poll.
** A run blocked where it looks at nothing (an open or a read that waits
** on a FIFO, a device read without end, a library waiting on a server)
** never gets there: a watchdog thread ends such a program itself.
**
** The signal handler calls NoteEndRequest, which only counts the request
** and wakes the watchdog (both safe in a handler). The program says it
** has seen every request so far with AcknowledgeEndRequests, from the
** places that look at them (the run's poll, the event loop). A request
** left unseen for kEndGrace while the watch is on (EndWatch) ends the
** process: the temporary output files still registered are removed, and
** so is the private temporary folder; the text set with ArmEndWatchdog
** goes to stderr and the process exits with its code. The old file at an
** output target stays as it was, as a temporary replaces it only when
** complete.
**
** Once the watchdog has begun to end the process, AcknowledgeEndRequests
** never returns: the program writes nothing more (no output renamed into
** place, no second message) before the exit.
*/
#pragma once

#include <chrono>
#include <string>

namespace kes {

// How long a request may go unseen before the watchdog ends the process.
inline constexpr std::chrono::milliseconds kEndGrace{500};

// Starts the watchdog (once; later calls only change what it says): text
// is written to stderr as it stands when it ends the process, and code is
// the exit code.
void ArmEndWatchdog(std::string text, int code);

// A request to end the program. Safe to call from a signal handler.
void NoteEndRequest();

// The program has seen every request noted so far.
void AcknowledgeEndRequests();

// While one is alive (they nest), a request left unseen ends the
// process; outside them the watchdog waits for the program to see it.
class EndWatch {
 public:
  EndWatch();
  ~EndWatch();
  EndWatch(const EndWatch&) = delete;
  EndWatch& operator=(const EndWatch&) = delete;
};

// A temporary file that a forced end removes, until it is forgotten.
void RegisterTemporaryFile(const std::string& path);
void ForgetTemporaryFile(const std::string& path);

}  // namespace kes
