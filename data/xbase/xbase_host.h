/*
** XbaseHost: what the Xbase engine asks of the report it reads tables
** for. The engine makes, deletes and fills the report's fields, keeps the
** run's first failure and reads the document's container state through
** it; the document layer implements it over the composite. The engine
** holds one host for its life and never reaches the report otherwise.
**
** XbaseSettings: the start-up settings the engine copies once.
*/
#pragma once

#include <cstdint>
#include <string>

#include "expr/eval_context.h"

namespace kes {

struct FieldRecord;
class KesDocXbase;

struct XbaseSettings {
  int charFieldWidthSize = 1;  // 2: character field lengths are 16-bit
  std::string indexExt;        // the default index extension
  int ignoreU = 0;             // skip fields of unknown type
  int allowW = 1;              // close files when the handles run out
  int fileHandles = 55;        // handles asked for
  int logicalWidth = 1;        // display width of logical fields
  int softenFields = 1;        // SoftenDBFields: hard spaces of a link are blanks
  int blankThroughFieldsOnly = 1;  // BlankThruDBFieldsOnly: only a table's own
                                   // fields carry its blank record to a lookup
};

// How wide text and memo fields are shown (the report's settings).
struct XbaseTextWidths {
  int longCharLimit = 0, longCharWrap = 0;
  int memoLimit = 30, memoWrap = 1;
};

class XbaseHost {
 public:
  virtual ~XbaseHost() = default;

  // ---- The report's field list ----
  virtual FieldRecord* firstField() const = 0;
  virtual int fieldCount() const = 0;
  virtual FieldRecord* FieldByIndex(uint32_t index) const = 0;
  // A new field at the end of the list, or null when memory is short.
  virtual FieldRecord* NewFieldRecord() = 0;
  // options 0x2 skips all renumbering, 0x4 that of the linked field.
  virtual void DeleteField(FieldRecord* field, uint32_t options) = 0;
  virtual void FreeMemoBuffers(FieldRecord* field) = 0;
  // Sets a text or memo field's display width (noWrap: one line).
  virtual void SetFieldWidth(FieldRecord* field, int width, bool noWrap) = 0;
  virtual XbaseTextWidths textWidths() const = 0;
  // The first calculation or total, not a duplicate and not marked, whose
  // code reads the field at that position (or a column of that table).
  virtual FieldRecord* FindCalcUsingField(int index) const = 0;
  virtual FieldRecord* FindCalcUsingTable(int slot) const = 0;
  // Clears marks 0x10 and 0x20 on every field.
  virtual void ClearFieldMarksOnly() = 0;
  // Keeps the field that stopped a removal, for the message naming it.
  virtual void SetBlockingField(FieldRecord* field) = 0;

  // ---- Values of a run ----
  // The field kinds the current pass reads.
  virtual uint32_t passMask() const = 0;
  virtual long recordsRead() const = 0;
  // Keeps the field's value as the one seen before.
  virtual void StoreFieldValue(FieldRecord* field) = 0;
  // Changes whenever the field list or the fields' slots may have changed
  // (a new run's buffers, a field added or removed): the engine's lists of
  // each table's fields are made again. 0: the engine keeps no lists and
  // walks the whole field list.
  virtual uint64_t runListsStamp() const { return 0; }
  // Evaluates a calculation of an evaluation chain for the record read.
  virtual void EvaluateChainField(FieldRecord* field) = 0;
  // The empty value of a type other than a memo; false for a memo.
  virtual bool WriteEmptyPlainValue(uint8_t* value, uint32_t type) const = 0;
  // The bytes of a field's value buffer (both halves of a doubled one)
  // and of its previous-value buffer, for the record cache's copies.
  virtual int valueBufferSize(const FieldRecord* field) const {
    (void)field;
    return 0;
  }
  virtual int previousValueSize(const FieldRecord* field) const {
    (void)field;
    return 0;
  }

  // ---- The run's status: 0, or its first failure ----
  virtual int status() const = 0;
  virtual void SetStatusOnce(int code) = 0;
  // Clears the status before a read of the record walk.
  virtual void ClearStatus() {}
  // Tells the user something the engine goes on after.
  virtual void ShowNotice(std::string_view text) { (void)text; }

  // ---- The early test of the record selection ----
  // Forgets the decisions made for the combination read before.
  virtual void ClearQueryResults() {}
  // Asked once a file's record (slot) or a calculation (field, slot -1)
  // that the tree marked is read or computed: -1 when the selection
  // rejects the combination already, else 0 or 1 (not yet decided,
  // accepted so far).
  virtual int EvaluateQuery(int slot, int field) {
    (void)slot;
    (void)field;
    return 0;
  }

  // ---- The report's text comparison (the sort definition's switches and
  // its hard space) ----
  virtual CollationSettings collation() const { return {}; }

  // ---- The document's container and master path; null without one ----
  virtual KesDocXbase* documentState() = 0;

  // ---- The alias of a master table made from its path (the report's
  // one rule for both editions) ----
  virtual void MakeTableAlias(const std::string& path, std::string& alias) = 0;
  // ---- The site's data dictionary (none: nothing changes) ----
  // Applies it to the fields just made from a file slot's table: first
  // and the slot's later fields. Answers the first of them left, null
  // when the dictionary hid them all.
  virtual FieldRecord* ApplyFieldDictionary(int slot, FieldRecord* first, const std::string& path,
                                            const std::string& alias) {
    (void)slot, (void)path, (void)alias;
    return first;
  }
  // A report without a master file: the calculations for every table.
  virtual void ApplyDictionaryToNoTable() {}
};

}  // namespace kes
