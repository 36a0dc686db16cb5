#include "composite/run_abort.h"

#include <csignal>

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
  return pumped || g_abortRequested ? 1 : 0;
}

void requestRunAbort() { g_abortRequested = 1; }

bool runAbortRequested() { return g_abortRequested != 0; }

}  // namespace kes
