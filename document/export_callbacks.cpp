/*
** The callback table export plug-ins reach the export-command slots of
** the main window's document through.
*/
#include "composite/composite.h"
#include "document/kes_doc.h"
#include "output/export_callbacks.h"

namespace kes {

namespace {

// The document the callbacks reach (the main window's).
CKesDoc* g_exportDocument = nullptr;

// Looked up anew in each callback, so a table already handed out follows whichever document is
// current. Null, with no document set or no composite in it, makes the callback answer
// kExpNotFound.
CKesComposite* target() { return g_exportDocument ? g_exportDocument->composite() : nullptr; }

// The entries are matched to the members of ExportCallbackTable by position, so their order must
// follow its declaration. The lambdas capture nothing, and the document therefore has to come from
// g_exportDocument.
const ExportCallbackTable kCallbacks = {
    [](int slot, int bits) { return target() ? target()->SetExportCommandFieldTypes(slot, uint32_t(bits)) : kExpNotFound; },
    [](int slot, int flags) { return target() ? target()->SetExportCommandRunFlags(slot, uint32_t(flags)) : kExpNotFound; },
    [](char* table, char* name, char* text, int* position) {
      return target() ? target()->FirstPluginField(table, name, text, position) : kExpNotFound;
    },
    [](char* table, char* name, char* text, int* position) {
      return target() ? target()->NextPluginField(table, name, text, position) : kExpNotFound;
    },
    [](int slot, const char* table, const char* name, int, int, int kind) {
      // The two unnamed ints are accepted and dropped. This entry and the next differ just in the
      // last argument, false here and true there.
      return target() ? target()->SelectPluginField(slot, table, name, kind, false) : kExpNotFound;
    },
    [](int slot, const char* table, const char* name, int, int, int kind) {
      return target() ? target()->SelectPluginField(slot, table, name, kind, true) : kExpNotFound;
    },
    [](int slot, const char* text) { return target() ? target()->SetExportCommandOutputFile(slot, text) : kExpNotFound; },
    [](int slot, const char* line, int show) {
      return target() ? target()->SetExportCommandLine(slot, line, show, false) : kExpNotFound;
    },
    [](int slot, int length, const void* bytes) {
      return target() ? target()->SetExportCommandData(slot, length, bytes) : kExpNotFound;
    },
    [](int slot, uint16_t* length, const void** data) {
      return target() ? target()->GetExportCommandData(slot, length, data) : kExpNotFound;
    },
    [](int slot, int value, int mode) { return target() ? target()->SetExportCommandValue(slot, value, mode) : kExpNotFound; },
    [](int slot) { return target() ? target()->RunExportCommand(slot) : kExpNotFound; },
    [](const char* table, const char* name, int, int position, char* text, int size) {
      return target() ? target()->GetPluginFieldPrompt(table, name, position, text, size) : kExpNotFound;
    },
};

}  // namespace

const ExportCallbackTable* CKesDoc::ExportCallbacks() {
  // The table is shared: a call from a second document redirects holders of the pointer from the
  // first one too.
  g_exportDocument = this;
  return &kCallbacks;
}

void CKesDoc::FreeExportCallbacks() {
  // Cleared only while this document is still the target, so that freeing one document does not
  // cut off another that has since taken over.
  if (g_exportDocument == this) g_exportDocument = nullptr;
}

}  // namespace kes
