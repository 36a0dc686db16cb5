/*
** FieldRecord: one field of a report (data column, calculated, total,
** parameter, duplicate or work field). Every field begins with the layout
** item header, so a placed field is its own layout item. A field's
** position in the composite's one ordered list is its identity
** everywhere: compiled code, sort and group tables, band-line conditions,
** join keys, criteria, charts and the report file all refer to fields by
** position.
*/
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/field_code.h"
#include "model/field_name.h"
#include "model/xbase_field.h"
#include "model/layout_item.h"
#include "platform/number_text.h"

namespace kes {

// kind
enum : uint32_t {
  kKindPrevious = 0x1,       // reads PREVIOUS values, directly or through a field
  kKindDuplicate = 0x2,
  kKindNumeric = 0x4,
  kKindCalculated = 0x8,
  kKindWorkMark = 0x10,
  kKindDeleteMark = 0x20,
  kKindOnTotal = 0x40,       // depends on a total
  kKindNotColumn = 0x80,
  kKindLogical = 0x100,
  kKindDate = 0x200,
  kKindRecno = 0x400,
  kKindPageNo = 0x800,
  kKindJoinKey = 0x1000,
  kKindMemo = 0x2000,
  kKindDoubleBuffer = 0x4000,
  kKindNeeded = 0x8000,      // the pass mask of a run
  kKindDateTime = 0x10000,
  kKindTime = 0x20000,
  kKindTypeMask = 0x32304,   // 0 means character
};

// options
enum : uint32_t {
  kOptSizedInches = 0x1,
  kOptSizedMm = 0x4,
  kOptCallsQuery = 0x8,
  kOptTotalFromFile = 0x80,
  kOptDoubtfulRelation = 0x100,
  kOptCharColumnType2 = 0x200,
  kOptQueryAsks = 0x400,     // Xbase: the query tree is asked once it is computed
  kOptUsedByCriteria = 0x800,
  kOptCallsSqlExp = 0x4000,
  kOptFeedsChart = 0x10000,
};

// options2
enum : uint32_t {
  kOpt2TableCalc = 0x1,
  kOpt2InstantHide = 0x4,    // the data dictionary keeps it out of instant reports
  kOpt2CallsLastPage = 0x8,
  kOpt2Parameter = 0x10,
  kOpt2ValueList = 0x20,
};

// flags
enum : uint8_t {
  kFlagNewField = 0x1,
  kFlagTotal = 0x2,
  kFlagSourceNull = 0x8,      // the column's value came from the data source as null
  kFlagPreprocessed = 0x10,
  kFlagLastNull = 0x20,
  kFlagSelfReference = 0x40,  // the calculation refers to itself
  kFlagCallsLookup = 0x80,    // calls a lookup built-in: the run gives it a lookup cache entry
};

// tableSlot level codes
enum : uint8_t {
  kSlotExcluded = 240,
  kSlotResultTable = 252,
  kSlotTotalFromFile = 253,
  kSlotPageLevel = 254,
  kSlotReportLevel = 255,
};

// The widest field the field dialogs take, in characters.
inline constexpr int kMaxFieldWidth = 254;
// The most digits a number's picture shows, integers and decimals together.
inline constexpr int kMaxNumberDigits = 20;

// Total types and reset/accumulation levels.
enum TotalType : uint8_t {
  kTotalCount, kTotalSum, kTotalAverage, kTotalMinimum, kTotalMaximum, kTotalStdDev, kTotalVariance
};
enum : uint8_t { kLevelAutomatic = 252, kLevelEveryRecord = 253, kLevelPage = 254, kLevelGrand = 255 };
// The digits a new count (or a count of true values) is given: any record
// count a table holds (a 32-bit number) fits.
inline constexpr int kCountTotalWidth = 10;

// Display format codes.
enum : uint32_t {
  kFormatNumeric = 0x3005,
  kFormatNumeric2 = 0x3006,
  kFormatNumeric3 = 0x3007,
  kFormatCharacter = 17,
  kFormatLongText = 320,
  kFormatDate = 0xA100,
  kFormatTime = 256,
  kFormat2DateTime = 0x8030,
  kFormat2Time = 0x8000,
};

// One entry of a parameter's value list: two layout bytes and five texts
// (value, description and three further texts, used when the second byte
// is not 0).
// The marks a run keeps on a field (composite/run_lists.cpp): whether its
// value changes only when it is evaluated, and whether a change waits for
// the next saving of the previous values or storing of the values. They
// stay with the field object: copying a field's contents copies none.
struct RunMarks {
  uint8_t bits = 0;
  RunMarks() = default;
  RunMarks(const RunMarks&) {}
  RunMarks& operator=(const RunMarks&) { return *this; }
};

struct ValueListItem {
  uint8_t kind = 0;
  uint8_t extended = 0;
  std::string value, description, text3, text4, text5;
};

struct FieldRecord : LayoutItem, XbaseFieldColumn {
  FieldRecord() { shape = Shape::Field; }
  FieldRecord* nextInList = nullptr;
  FieldRecord* nextInOrder = nullptr;
  uint32_t kind = 0;
  uint32_t options = 0;
  uint32_t options2 = 0;
  uint8_t flags = 0;
  uint8_t lengthLow = 0;
  FieldName name;             // at most 129 characters
  uint8_t* value = nullptr;   // shared by duplicates
  std::string comment;
  std::string paramText1;
  std::string prompt;
  std::string paramText2;
  int32_t promptOrder = 0;
  uint8_t paramFlags = 0;     // 0x01 prompt at run time, 0x02, 0x04 evaluated
  int32_t dictWidth = 0;
  uint32_t dictFormat = 0;
  uint8_t dictDecimals = 0;
  uint8_t dictAlign = 0;
  // From the data dictionary: its extended flag and the security level.
  uint8_t dictExtended = 0;
  uint8_t securityLevel = 0;
  uint8_t tableSlot = 0;
  uint8_t joinKeyUses = 0;
  int32_t linkedField = -1;
  // The id the field carried in the report file being read (until the
  // references are resolved after the read).
  int32_t storedId = 0;
  int32_t keepPrevious = 0;
  uint8_t* previousValue = nullptr;
  // The size of the value the run copies into previousValue, and of the
  // value itself, taken when the run's buffers are made (0: worked out
  // from the field).
  int32_t previousSize = 0;
  int32_t valueSize = 0;
  // SQL edition: the result column.
  uint8_t columnType = 0;
  uint32_t columnDbType = 0;
  void* bindBuffer = nullptr;
  int32_t columnPrecision = 0;
  int32_t columnScale = 0;
  int32_t columnWidth = 0;
  // The bytes a character of the column may take in the value: a text
  // turned into the report's code page keeps each character the code page
  // lacks as a longer escape (1 where the text is taken byte for byte).
  uint8_t textBytes = 1;

  // Calculated and parameter fields.
  std::string expressionText;
  std::string defaultText;
  FieldCode code;
  std::vector<uint8_t> defaultCode;
  uint8_t defaultLengthLow = 0;
  // The designed default's decimals, set aside with it while run-time
  // entries (typed with their own decimals) stand in.
  uint8_t defaultDecimals = 0;
  uint8_t lengthHigh = 0;
  std::string sqlText;
  FieldRecord* recompileNext = nullptr;
  uint32_t chartLink = 0;
  uint32_t chartLink2 = 0;
  // A charted total or computed field: the depth at whose end the run
  // hands it to the charts (0-7 a group level, 8 every record, -1 none).
  int8_t chartLevel = -1;
  std::string validationText;
  std::vector<uint8_t> validationCode;
  int32_t listIndex = 0;
  std::vector<ValueListItem>* valueList = nullptr;

  // Totals.
  uint8_t totalType = 0;
  uint8_t resetLevel = kLevelGrand;
  uint8_t accumulation = kLevelAutomatic;
  std::string conditionText;
  FieldCode conditionCode;
  uint32_t conditionKind = 0;
  // An average, a deviation or a variance while it accumulates: the
  // values counted and their sum, kept as a sum total keeps its own: the
  // sum of the figures as stored (AddFigureAsStored), the double nearest it
  // (totalSum; a sum total's is its value) and the part of it that double
  // cannot hold (totalRest). A deviation or a
  // variance also keeps the spread of its values as read (totalFigures),
  // from which its value comes, and the sum of squared deviations from
  // their mean (totalSpread), which the charts merge.
  int32_t totalCount = 0;
  double totalSum = 0.0, totalRest = 0.0;
  double totalSpread = 0.0;
  FigureSpread totalFigures;

  // Memo columns: start and limit of the text in its source.
  int32_t memoStart = -1;
  int32_t memoLimit = -1;
  // A long text column of the SQL edition prints through this memo window
  // while a run lasts (its value stays the text itself), and so does a
  // memo placed again (its value stays the window of the memo it
  // repeats); null otherwise.
  uint8_t* textWindow = nullptr;

  int32_t width = 0;         // characters, at most kMaxFieldWidth
  uint8_t decimals = 0;
  uint32_t format = 0;
  uint32_t format2 = 0;
  uint8_t valueStatus = 0;
  uint8_t previousStatus = 0;
  RunMarks runMarks;

  uint32_t type() const { return kind & kKindTypeMask; }
  // Whether the current value is null: a state the fetch or the evaluation
  // left (a null column, a null result), or the null mark.
  bool isNull() const { return (valueStatus & 0x7) || (flags & 0x8); }
  bool isDuplicate() const { return kind & kKindDuplicate; }
  bool isCalculated() const { return kind & kKindCalculated; }
  bool isTotal() const { return flags & kFlagTotal; }
  bool isPreprocessedTotal() const { return (flags & 0x12) == 0x12; }
  bool isParameter() const { return options2 & kOpt2Parameter; }
  bool isMemo() const { return kind & kKindMemo; }
  // Printed through a memo window: a memo, or a long text given one.
  bool printsAsMemo() const { return isMemo() || textWindow; }
  bool isNeeded() const { return kind & kKindNeeded; }
  // Exchanges the value and the previous value, each with its null state.
  void swapWithPrevious() {
    std::swap(value, previousValue);
    const uint8_t current = valueStatus & 0x7;
    valueStatus = uint8_t((valueStatus & ~0x7) | (previousStatus & 0x7));
    previousStatus = uint8_t((previousStatus & ~0x7) | current);
  }
  // Result length limit of a calculated field (0: the report-wide limit).
  int resultLength() const { return lengthLow + 256 * lengthHigh; }
};

}  // namespace kes
