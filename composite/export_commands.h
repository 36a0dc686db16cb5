/*
** Export-command slots: commands that export plug-ins add to a report.
** Each exports the report to a file of its own and then starts a program
** on it. The composite keeps 32 slots (the searches use the first 30);
** plug-ins reach them only through the 13 callbacks of
** ExportCallbackTable (output/export_callbacks.h), each answering 0 or a
** status 1001-1005.
**
** A command line read from a report file is the report's choice, not the
** user's: it runs only a program named without a folder part, found in
** the program's folder or a plug-in folder.
*/
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/export_command_codes.h"

namespace kes {

struct FieldRecord;

inline constexpr int kExportSlots = 32;
inline constexpr int kExportSearchSlots = 30;
inline constexpr size_t kExportNameSize = 64;
inline constexpr size_t kExportSourceSize = 260;

struct ExportCommand {
  char name[kExportNameSize] = {};
  char source[kExportSourceSize] = {};
  int32_t selected = 0;
  int32_t value = 0;
  bool hasCommandLine = false;
  std::string commandLine;
  // The command line came from a report file.
  bool commandLineFromFile = false;
  int32_t showMode = 0;
  std::vector<uint8_t> data;  // at most 65,535 bytes
  uint32_t fieldTypes = 0;
  uint32_t runFlags = 0;
  bool hasOutputFile = false;
  std::string outputFile;
};

// One entry of the plug-in field list.
struct PluginField {
  char table[16] = {};
  std::string name;
  std::string text;
  int32_t position = -1;
  FieldRecord* field = nullptr;
};

// One entry of the plug-in selection: kind 0-6 a total of that type, 10 a
// group field, -1 skipped.
struct PluginSelection {
  int32_t kind = -1;
  FieldRecord* field = nullptr;
};

// Splits a command line into words: blanks separate, double quotes group.
std::vector<std::string> SplitCommandLine(std::string_view line);

}  // namespace kes
