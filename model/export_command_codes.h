/*
** The codes of the export commands that export plug-ins add to a report,
** shared by the command slots the composite keeps and the callbacks a
** plug-in reaches them through: the statuses every callback answers, the
** field types a command accepts, the flags that say how it runs and the
** sizes of the buffers a plug-in gives for the field list.
*/
#pragma once

#include <cstddef>
#include <cstdint>

namespace kes {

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

// Sizes of the buffers a plug-in gives for the field list.
inline constexpr size_t kPluginTableSize = 16, kPluginNameSize = 130, kPluginTextSize = 256;

}  // namespace kes
