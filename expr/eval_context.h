/*
** EvalContext: what the expression engine and the selection criteria ask
** of the report they run in. The engine owns its stack, its code and its
** settings of its own; fields, table slots, the collation switches of the
** report, the document's locale, counters and names, and the showing of
** messages belong to the layer above, which implements this class (the
** composite in the programs, a small fake in the tests).
**
** Everything here answers as a report without a document does when the
** layer above has none: no locale (null), counters 0, no names. Plain
** settings travel as values (CollationSettings, CompareSwitches); the
** engine never keeps a pointer it was handed across calls except the
** field and slot records themselves, which live as long as the report.
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "expr/collation.h"

namespace kes {

struct FieldRecord;
struct TableSlot;
struct LocaleSettings;
class KesDocDateText;
class KesDocTimeText;
class SqlDialect;

// The report's collation switches as the sort definition file and the
// report set them.
struct CollationSettings {
  int dataCharMode = 0;
  int comparisons = 0;   // 0 approximate, 1 identical
  int compareCase = 1;   // 0 distinct, 1 combined
  int sortCase = 1;      // 0 distinct, 1 combined
  uint8_t hardSpace = 183;
};

// The document's page and copy counters.
struct ReportCounters {
  int pageNo = 0, lastPage = 0, reportPage = 0, copyNo = 0;
};

// A lookup of one field of another table through one of its indexes.
// The names stand as the call gives them (the context completes relative
// ones); the key by kind: 0 a text, kKindNumeric an 8-byte number,
// kKindDate a day number and its time (12 bytes).
struct TableLookupCall {
  std::string_view tablePath, indexPath, tagName, fieldName;
  uint32_t kind = 0;
  const uint8_t* key = nullptr;
};
inline constexpr size_t kLookupValueSize = 513;

// A field of the report's list found by its name, and its position.
struct NamedField {
  int32_t position = 0;
  FieldRecord* field = nullptr;
};

// Whether the field's name is name as it stands, byte for byte (a NUL
// ending either), not only folded alike.
bool HasExactName(const FieldRecord& field, std::string_view name);
// The fields of a name in the order a look-up takes them: those named
// exactly so first, then those whose names only fold alike (Σ and ς, ẞ
// and ß, NAME and name), each part in list order. all itself when it
// stands in that order, else the same fields copied into scratch.
std::span<const NamedField> ExactNamesFirst(std::span<const NamedField> all, std::string_view name,
                                            std::vector<NamedField>& scratch);

class EvalContext {
 public:
  virtual ~EvalContext() = default;

  // ---- Fields and tables of the report ----
  virtual FieldRecord* firstField() const = 0;
  virtual FieldRecord* FieldByIndex(uint32_t index) const = 0;
  virtual int fieldCount() const = 0;
  // Grows with every change of the field list (a field added or deleted,
  // the list cleared or stood in for): what the engine keeps of the list
  // holds while this and every field's code (FieldCode) stay the same.
  // The default grows at every call, so that nothing is kept.
  virtual uint64_t fieldListChanges() const;
  virtual int GetValueSize(const FieldRecord* field) const = 0;
  virtual int GetValueBufferSize(const FieldRecord* field) const = 0;
  virtual int IndexOfField(const FieldRecord* field) const = 0;
  // Every field whose name equals name in any case (as compareNoCase
  // compares), duplicates and hidden fields too, those of the exact name
  // first (ExactNamesFirst): valid until the list or a name changes, or
  // the next look-up. The default walks the list into scratch; a report
  // of many fields answers from an index.
  virtual std::span<const NamedField> FieldsNamed(std::string_view name, std::vector<NamedField>& scratch);
  // Frees the value buffers of a memo field.
  virtual void FreeMemoBuffers(FieldRecord* field) = 0;
  // The evaluation order's marks: clears them; spreads the 0x10 marks to
  // every dependent; the first calculation (not a duplicate, unmarked)
  // reading field index; the lowest level of a total.
  virtual void ClearFieldMarksOnly() = 0;
  virtual int MarkDependentsQuiet() = 0;
  virtual FieldRecord* FindCalcUsingField(int index) const = 0;
  virtual int LowestTotalLevel() const = 0;
  // The slot (0-99; slot 0 the master table), or null.
  virtual TableSlot* tableSlot(int slot) const = 0;
  virtual int masterSlot() const = 0;
  // The level lists (0-7 groups, 8 page, 9 report).
  virtual std::span<FieldRecord* const> levelLists() const = 0;
  // The selection's token stream.
  virtual const std::vector<uint8_t>& criteriaStream() const = 0;
  // The document's criteria-changed flag (ignored without a document).
  virtual void setCriteriaChanged(bool changed) = 0;
  // Records read in the pass so far.
  virtual long recordsRead() const = 0;

  // ---- Settings ----
  virtual CollationSettings collation() const = 0;
  virtual void setCollation(const CollationSettings& settings) = 0;
  // The collation switches with the document's wildcards.
  virtual CompareSwitches compareSwitches() const = 0;
  // The Xbase engine's wide-text switch.
  virtual bool wideText() const = 0;
  // The longest string of the engine, which the composite's value buffers
  // are sized by.
  virtual int longestString() const = 0;
  virtual void setLongestString(int n) = 0;

  // ---- The document (defaults without one) ----
  virtual const LocaleSettings* locale() const = 0;
  virtual const KesDocDateText* dateText() const = 0;
  virtual const KesDocTimeText* timeText() const = 0;
  virtual char decimalChar() const = 0;
  virtual int logicalWidth() const = 0;
  virtual bool userSqlReport() const = 0;
  virtual ReportCounters counters() const = 0;
  // The report library's path while the report comes from a library.
  virtual bool fromLibrary(std::string* path) const = 0;
  // The report's full path, empty when it has none.
  virtual std::string reportPath() const = 0;
  // The report's name as the title shows it: 0 when there is none.
  virtual int ReportDisplayName(char* buffer, size_t size) = 0;
  // The criteria date value the date checks store into (null: the
  // engine keeps its own).
  virtual int32_t* criteriaDateSlot() = 0;
  // What a user library routine is handed as its document.
  virtual void* userLibraryDocument() = 0;

  // The full path of a table slot's file (the default: the slot's own
  // path text; empty without a slot).
  virtual std::string tableFilePath(int slot) const;
  // A table slot's alias, at most 8 characters (the default: the slot's
  // own; empty without a slot).
  virtual std::string tableAlias(int slot) const;
  // The current record number of a table slot's file (the default: 0).
  virtual long tableRecordNumber(int slot) const;

  // ---- The Xbase edition's tables (the defaults: none) ----
  // Whether the table's current record carries the deleted mark; whether
  // its scan group is open; the record count of its header.
  virtual bool tableRecordDeleted(int slot) const;
  virtual bool tableScanning(int slot) const;
  virtual long tableRecordCount(int slot) const;
  // The last-write time of the table's file in seconds since 1970: 0 and
  // the time, -1 when the slot has no path, 1 when the file is not found.
  virtual int tableWriteTime(int slot, int64_t* seconds) const;
  // The master table's scope start (isEnd false) or end as its text
  // without placeholder.
  virtual std::string scopeValueText(bool isEnd);
  // One field of the first acceptable record of another table whose key
  // in the index is key: 0 and the value in result (kLookupValueSize
  // bytes), or 1. The default finds nothing.
  virtual int LookupTableValue(const TableLookupCall& call, uint8_t* result);
  // The report's default index extension (empty: none).
  virtual std::string defaultIndexExtension() const;

  // The readable selection text and its length (the default: its
  // heading alone).
  virtual size_t GetCriteriaTextLength();
  virtual void GetCriteriaText(char* buffer, size_t size);

  // ---- Status and messages ----
  virtual int status() const = 0;
  virtual void ShowEngineMessage(int code) = 0;

  // ---- The data source's SQL (criteria rendering) ----
  virtual SqlDialect& sqlDialect() = 0;
};

// The data source's SQL as the criteria rendering and the SQLEXP checks
// need it; answers of a report without a data source by default.
class SqlDialect {
 public:
  virtual ~SqlDialect() = default;
  virtual bool CanModifySelect() const { return false; }
  virtual bool LikeWithExpression() const { return false; }
  virtual bool IsNetWareSqlSource() const { return false; }
  virtual bool HasQSwitch() const { return false; }
  // What the server's own text operations give: whether its LIKE ignores
  // case, whether its LOWER maps every character as the engine's does,
  // whether it orders texts by character code. The defaults send nothing
  // of the kind to it.
  virtual bool LikeIgnoresCase() const { return true; }
  virtual bool LowerAsEngine() const { return false; }
  virtual bool OrdersTextByCode() const { return false; }
  // Whether its texts may hold letters Windows-1252 lacks (a UTF-8 source).
  virtual bool TextsBeyond1252() const { return false; }
  virtual std::string QualifiedColumnName(const FieldRecord& field, bool sqlForm) = 0;
  virtual bool GetLowerCaseWrapper(std::string* before, std::string* after) const = 0;
  virtual int TranslateCalcToSql(const FieldRecord& field) = 0;
  virtual std::string FormatSqlDateLiteral(int32_t day) = 0;
  virtual std::string FormatSqlDateTimeLiteral(int32_t day, double time) = 0;
  virtual std::string FormatSqlTimeLiteral(double time) = 0;
};

}  // namespace kes
