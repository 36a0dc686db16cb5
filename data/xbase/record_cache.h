/*
** The record cache of the page look-ahead: what the engine keeps of the
** report's fields and of its file slots while the run reads records ahead
** to see whether a group's footers still fit on the page, so that all of
** it can be put back afterwards.
**
** FieldCacheRecord: one per field that has its own value (memo fields and
** fields that are not duplicates), made by the run preparation and kept
** for the whole run, so taking and restoring a snapshot allocates
** nothing. A plain field's value and previous value are copied whole; of
** a memo only the headers are kept (its window is filled again from the
** header's position). FileCacheRecord: one per file slot, its read state,
** flags and current record; the walk's own words are kept beside them
** while records read ahead are being delivered again.
*/
#pragma once

#include <cstdint>
#include <memory>

#include "model/value_header.h"
#include "platform/number_text.h"

namespace kes {

struct FieldRecord;

struct FieldCacheRecord {
  FieldRecord* field = nullptr;
  // Plain fields: the copies and their sizes (0: none).
  std::unique_ptr<uint8_t[]> value, previous;
  uint32_t valueSize = 0, previousSize = 0;
  // Memo fields: the value's header, the second window's header of a
  // doubled memo, the previous value's header.
  ValueHeader memoHeader, secondHeader, previousHeader;
  // A total's running state.
  int32_t totalCount = 0;
  double totalSum = 0.0, totalRest = 0.0, totalSpread = 0.0;
  FigureSpread totalFigures;
  uint8_t nullMarks = 0, previousNullMarks = 0;
};

struct FileCacheRecord {
  uint32_t readState = 0;
  uint32_t fileFlags = 0;
  uint32_t currentRecord = 0;
  // The walk's state after its last record, while records it read ahead
  // are delivered again from the record cache file.
  uint32_t walkReadState = 0;
  uint32_t walkFileFlags = 0;
  uint32_t walkRecord = 0;
};

}  // namespace kes
