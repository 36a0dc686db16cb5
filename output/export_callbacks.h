/*
** What an export plug-in sees of the report: the thirteen callbacks it
** is handed, in their order, and the lines of the spreadsheet add-ins'
** command data (the statuses, field types, run flags and buffer sizes of
** the callbacks are model/export_command_codes.h). As an output driver
** reaches the report only through the driver interface, a plug-in
** reaches it only through this table; the document fills it with its
** export-command slots.
*/
#pragma once

#include <cstdint>

#include "model/export_command_codes.h"

namespace kes {

// The callbacks handed to a plug-in, in their order; each answers 0 or a
// status of ExportCommandStatus.
struct ExportCallbackTable {
  int (*setFieldTypes)(int slot, int bits);
  int (*setRunFlags)(int slot, int flags);
  int (*firstField)(char* table, char* name, char* text, int* position);
  int (*nextField)(char* table, char* name, char* text, int* position);
  int (*chooseFieldAnew)(int slot, const char* table, const char* name, int, int, int kind);
  int (*chooseField)(int slot, const char* table, const char* name, int, int, int kind);
  int (*setTarget)(int slot, const char* text);
  int (*setProgram)(int slot, const char* commandLine, int showMode);
  int (*setData)(int slot, int length, const void* bytes);
  int (*getData)(int slot, uint16_t* length, const void** data);
  int (*setOption)(int slot, int value, int mode);
  int (*run)(int slot);
  int (*fieldText)(const char* table, const char* name, int, int position, char* text, int size);
};
inline constexpr int kExportCallbackCount = 13;

// The data of the spreadsheet add-ins' commands: text lines: the field
// that gives the rows, the field that gives the columns (empty: none),
// the field summed, the workbook written, and "1" when the workbook is
// opened once written. The lines name fields as the report does, so a
// field renamed is renamed in them too.
enum AddInDataLine : int { kAddInRows, kAddInColumns, kAddInValues, kAddInTarget, kAddInOpen, kAddInLines };

}  // namespace kes
