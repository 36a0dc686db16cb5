/*
** KesDocExpr: the members of the document that the expression language
** owns: the sort-order tables read from the sort definition file with the
** settings that file gives the Xbase data engine, the criteria date value
** that the date checks store, and the high bits of the time-format word
** that a stored report may set. CKesDoc owns one (docExpr()).
**
** The switches the file gives the report (comparisons, case, hard space)
** are written to the evaluation context bound with BindSortTarget (the
** composite); messages go to the callback bound with BindMessages.
**
** The sort definition file ("ksq.srt", Xbase edition "kxb.srt") is read
** once at start-up. It sets the composite's comparison switches and the
** hard-space character, fills the three tables and, when any table has
** entries, switches the text comparison hooks to the collated routines.
** A bad line is reported in an error box and skipped; what was read
** before it stays in force.
*/
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "expr/collation.h"
#include "expr/eval_context.h"
#include "expr/value_model.h"

namespace kes {

// SRTCHARS and DBCHARS values.
enum SortChars : uint8_t { kSortCharsAnsi = 0, kSortCharsOem = 1, kSortCharsIbmPc = 2 };

class KesDocExpr {
 public:
  KesDocExpr() = default;
  KesDocExpr(const KesDocExpr&) = delete;
  KesDocExpr& operator=(const KesDocExpr&) = delete;

  // Where the report's switches go (null: nowhere) and how a bad line is
  // shown (null: not at all).
  void BindSortTarget(EvalContext* target) { m_sortTarget = target; }
  using SortMessageFn = std::function<void(const std::string&)>;
  void BindMessages(SortMessageFn show) { m_showMessage = std::move(show); }

  // Resets the sort settings to their defaults and reads the located sort
  // definition file when it exists.
  void LoadSortDefinition();
  // The same from a given file (a missing file keeps the defaults).
  void LoadSortDefinitionFile(const std::string& path);

  // The sort-order tables (sortSingleTable, sortExpansionTable,
  // sortWeightTable), with their counts.
  SortOrderTables m_sortTables;
  bool m_collationLoaded = false;
  uint8_t m_sortChars = kSortCharsOem;
  // Xbase edition keys, -1 when the file does not give them: INDEXSRT
  // (0 USESRT, 1 IGNORESRT), INDEXCASE (0 DISTINCT, 1 COMBINED), DBCHARS
  // (SortChars), INDEXCOMP (0 OEM, 1 WINDOWS).
  int m_indexSort = -1, m_indexCase = -1, m_dbChars = -1, m_indexCompare = -1;

  // The document's criteria date value: a day number, a packed date
  // pattern or the blank date.
  int32_t m_criteriaDate = kBlankDate;

  // Bits of the time-format word beyond the WIN.INI flags (0x8000: the PM
  // designator is accepted as typed).
  uint32_t m_timeFormatHigh = 0;

 private:
  friend class SortDefinitionReader;
  void ShowSortMessage(const std::string& text);
  EvalContext* m_sortTarget = nullptr;
  SortMessageFn m_showMessage;
};

}  // namespace kes
