/*
 * Keeps one process-wide pump with its context; polling answers 1 or 0, and 0 without a pump.
 */
#include "output/run_abort.h"

namespace kes {

namespace {
RunAbortPump g_pump = nullptr;
void* g_context = nullptr;
}  // namespace

void setRunAbortPump(RunAbortPump pump, void* context) {
  g_pump = pump;
  g_context = context;
}

int pollRunAbort() { return g_pump && g_pump(g_context) ? 1 : 0; }

}  // namespace kes
