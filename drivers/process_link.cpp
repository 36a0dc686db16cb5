// Links a driver to the program that loaded it: the program hands over its
// handle table once after loading, and from then on every id in a job
// record (device contexts, windows, tables, files) resolves in the
// program's table. Before that the driver uses a table of its own.
#include "output/driver_api.h"
#include "platform/handles.h"

namespace {
kes::HandleTable* g_processTable = nullptr;
}

namespace kes {

HandleTable& handleTable() {
  if (g_processTable) return *g_processTable;
  static HandleTable own;
  return own;
}

}  // namespace kes

extern "C" __attribute__((visibility("default"))) void kesAttachProcess(void* table) {
  g_processTable = static_cast<kes::HandleTable*>(table);
}

static_assert(sizeof(&kesAttachProcess) == sizeof(kes::AttachFn));
