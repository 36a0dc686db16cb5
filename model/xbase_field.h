/*
** XbaseFieldColumn: what a report field of the Xbase edition knows of the
** table column it reads. FieldRecord derives from it, so a field read from
** a table carries its file slot, where its bytes lie in the record, how
** they are stored and where its null flag is. Fields of no table keep the
** defaults (file slot -1).
*/
#pragma once

#include <cstdint>

namespace kes {

struct XbaseFieldColumn {
  int32_t fileSlot = -1;        // file slot of the table, -1 none
  uint32_t recordOffset = 0;    // first byte in the record (0 is the deletion flag)
  uint32_t storedLength = 0;    // bytes in the record
  uint16_t nullFlag = 0;        // 1-based bit of the null-flag field, 0 none
  // Varchar and Varbinary: the 1-based bit of the null-flag field that is
  // set when the value is shorter than the field (its length then in the
  // field's last byte); 0 for other fields.
  uint16_t varLengthFlag = 0;
  uint8_t storedDecimals = 0;
  char typeLetter = 0;          // as stored ('+' also for a dBASE 7 'I')
  uint8_t badValue = 0;         // the stored text was no number
  int32_t previousMemoOffset = -1;  // memo text offset of the previous record
};

}  // namespace kes
