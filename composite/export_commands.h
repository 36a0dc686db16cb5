/*
** Export-command slots: commands that export plug-ins add to a report.
** Each exports the report to a file of its own and then starts a program
** on it. The composite keeps 32 slots (the searches use the first 30);
** plug-ins reach them only through the 13 callbacks of
** ExportCallbackTable, each answering 0 or a status 1001-1005.
**
** A command line read from a report file is the report's choice, not the
** user's: it runs only a program named without a folder part, found in
** the program's folder or a plug-in folder.
*/
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kes {

struct FieldRecord;

enum ExportCommandStatus : int {
  kExpBadPointer = 1001,
  kExpNoMemory = 1002,
  kExpNothing = 1003,
  kExpNotFound = 1004,
  kExpBadIndex = 1005,
};

// fieldTypes
enum : uint32_t {
  kExpFieldChar = 0x1,
  kExpFieldMemo = 0x2,
  kExpFieldNumeric = 0x4,
  kExpFieldLogical = 0x8,
  kExpFieldDate = 0x10,
  kExpFieldDateTime = 0x20,
  kExpFieldTime = 0x40,
};
// runFlags
enum : uint32_t {
  kExpRunType0 = 0x1,
  kExpRunType2 = 0x2,
  kExpRunType1 = 0x4,
  kExpRunFieldSelection = 0x10000,
  kExpRunGroups = 0x20000,
};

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

// The callbacks handed to a plug-in, in their order.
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
// Sizes of the buffers a plug-in gives for the field list.
inline constexpr size_t kPluginTableSize = 16, kPluginNameSize = 130, kPluginTextSize = 256;

// Splits a command line into words: blanks separate, double quotes group.
std::vector<std::string> SplitCommandLine(std::string_view line);

}  // namespace kes
