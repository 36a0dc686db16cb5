#include "composite/run_abort.h"

#include <csignal>

#include "platform/ending.h"

namespace kes {

namespace {
RunAbortPump g_pump = nullptr;
void* g_context = nullptr;
volatile std::sig_atomic_t g_abortRequested = 0;
}  // namespace

void setRunAbortPump(RunAbortPump pump, void* context) {
  g_pump = pump;
  g_context = context;
}

int pollRunAbort() {
  // The pump runs also after a request, so that the window sees it.
  const bool pumped = g_pump && g_pump(g_context);
  return pumped || runAbortRequested() ? 1 : 0;
}

void requestRunAbort() { g_abortRequested = 1; }

bool runAbortRequested() {
  if (g_abortRequested == 0) return false;
  // Seen: the run ends from here.
  AcknowledgeEndRequests();
  return true;
}

}  // namespace kes
