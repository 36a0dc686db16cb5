/*
** Relations of the report's tables: their order, the one-line and the
** sentence description the relation lists and dialogs show (the Xbase
** edition's relations are the engine's linked files, with a one-line
** form and a long description of their own), and the
** replacement of a table (the master table) that keeps every field,
** calculation and reference that still fits the new table.
**
** While a change is under way the old table's columns (and calculations
** of that table) carry the level code 240 (excluded) so that closing the
** slot leaves them; FinishMasterChange moves what it can to the new
** columns and removes the rest with everything that depends on it.
*/
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "composite/composite.h"
#include "model/table_slot.h"
#include "platform/char_case.h"
#include "platform/edition.h"
#include "platform/helpers.h"

namespace kes {

namespace {

// True for a plain column and for a calculation that belongs to the table, false for other
// calculations. Setting fields aside, dropping fresh columns and matching old to new all use this
// one test, so a change to it alters which fields travel with a table in all three.
bool isColumnOrTableCalc(const FieldRecord* f) {
  return !(f->kind & kKindNotColumn) || (f->options2 & kOpt2TableCalc);
}

}  // namespace

// Positions count from 1, and the limit of 99 keeps the index inside the order array. An entry of
// 255 marks a position without a relation. The order is rebuilt on each call, so a position is
// good only until the tables change.
TableSlot* CKesComposite::GetRelation(int position) const {
  if (position < 1 || position > 99) return nullptr;
  uint8_t order[100];
  BuildRelationOrder(order);
  return order[position] == 255 ? nullptr : m_slots[order[position]];
}

// Gives a position that GetRelation takes, or GetFileInRelationOrder in the Xbase edition, and -1
// when no alias matches. Case is ignored and the first match wins.
int CKesComposite::FindRelationByAlias(std::string_view alias) const {
  if (isXbase()) {
    for (int n = 1; const XbaseFileSlot* s = GetFileInRelationOrder(n); ++n)
      if (equalNoCase1252(s->alias, alias)) return n;
    return -1;
  }
  for (int p = 1; p <= 99; ++p) {
    TableSlot* t = GetRelation(p);
    // The first position without a table ends the search, since relations are numbered without
    // gaps.
    if (!t) break;
    if (equalNoCase1252(t->alias, alias)) return p;
  }
  return -1;
}

// At most ten characters of the name are added; a null field adds nothing.
void CKesComposite::AppendNameHead(std::string& text, const FieldRecord* field) {
  if (field) text.append(field->name, 0, std::min<size_t>(field->name.size(), 10));
}

// Cuts after the last colon, backslash or slash, so "C:\data\cust.dbf" gives "CUST.DBF", and
// "CUST" in the Xbase edition. A path that ends in a separator gives an empty name.
std::string CKesComposite::UpperFileName(std::string_view path) {
  size_t cut = path.find_last_of(":\\/");
  std::string name = toUpper1252(cut == std::string_view::npos ? path : path.substr(cut + 1));
  if (isXbase()) {
    static constexpr std::string_view kExtensions[] = {".DBF", ".NDX", ".NTX", ".IDX", ".MDX", ".CDX", ".KESX"};
    // The name is already in capitals, so a plain comparison is enough. One extension at most
    // comes off: "A.NDX.DBF" becomes "A.NDX".
    for (std::string_view e : kExtensions)
      if (name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0) {
        name.resize(name.size() - e.size());
        break;
      }
  }
  return name;
}

// Returns 0 with the text, or 1 with out empty when the position has no relation. One pair gives,
// say, "join(ORDERS.CUSTNO, CUST.ID, initial-blank)"; with two pairs both field names are followed
// by "...".
int CKesComposite::DescribeRelation(int position, std::string& out) {
  out.clear();
  if (isXbase()) return describeXbaseRelation(position, out);
  TableSlot* t = GetRelation(position);
  if (!t) return 1;
  TableSlot* master = m_slots[0];
  std::string masterAlias = master ? master->alias : "";
  FieldRecord* first = nullptr;
  FieldRecord* second = nullptr;
  bool doubtful = false;
  forEachJoinPair(*t, [&](JoinPair& p) {
    FieldRecord* a = FieldByIndex(uint32_t(p.parentKey));
    FieldRecord* b = FieldByIndex(uint32_t(p.ownKey));
    // The names shown come from the first pair whose parent field is found; later pairs are
    // visited just for the doubt test below.
    if (!first) {
      first = a;
      second = b;
    }
    // One doubtful pair makes the whole relation doubtful. Besides the option bit on either field,
    // a parent calculation without SQL text counts as doubtful.
    if ((a && ((a->options & kOptDoubtfulRelation) || (a->isCalculated() && a->sqlText.empty()))) ||
        (b && (b->options & kOptDoubtfulRelation)))
      doubtful = true;
    return false;
  });
  if (doubtful) out += "? ";
  out += (t->relationFlags & kRelationLower) ? "approxlo(" : (t->relationFlags & kRelationHigher) ? "approxhi(" : "join(";
  int pairs = joinPairCount(*t);
  // Without a usable pair only the two tables are named, as in "join(ORDERS,CUST)", and the word
  // for unmatched records is left out.
  if (pairs == 0 || !first || !second) {
    out += masterAlias + "," + t->alias + ")";
    return 0;
  }
  const char* more = pairs > 1 ? "..." : "";
  // The high bit marks a level code that is no table slot, such as the excluded code 240, so it
  // must be tested before the value indexes m_slots. Such a field is shown without a table name.
  if (!(first->tableSlot & 0x80) && m_slots[first->tableSlot]) out += std::string(m_slots[first->tableSlot]->alias) + ".";
  out += first->name + more + ", " + t->alias + "." + second->name + more + ", ";
  switch (t->relationFlags & 0x60) {
    case 0x20: out += "related-blank)"; break;
    case 0x40: out += "skip)"; break;
    default: out += "initial-blank)"; break;
  }
  return 0;
}

// Words the same relation as a sentence from its first join pair; further pairs appear only as
// "and others". Some texts hold a tab, which RelationTextOnScreen turns into a blank for display.
int CKesComposite::DescribeRelationSentence(int position, std::string& out) {
  out.clear();
  TableSlot* t = GetRelation(position);
  if (!t) return 1;
  FieldRecord* first = nullptr;
  FieldRecord* second = nullptr;
  forEachJoinPair(*t, [&](JoinPair& p) {
    first = FieldByIndex(uint32_t(p.parentKey));
    second = FieldByIndex(uint32_t(p.ownKey));
    // Returning true ends the walk at the first pair, where DescribeRelation returns false to see
    // them all.
    return true;
  });
  std::string a = t->alias;
  std::string m = m_slots[0] ? m_slots[0]->alias : "";
  if (!first || !second) {
    out = "For each " + m + " record, use every " + a + " record.  ";
    return 0;
  }
  // A relation may hang on a table other than the master. From here on m names the table of the
  // parent field, so the clauses about unmatched records speak of the right one.
  if (!(first->tableSlot & 0x80) && m_slots[first->tableSlot]) m = m_slots[first->tableSlot]->alias;
  bool several = joinPairCount(*t) > 1;
  out = "For each " + m + " record, use the " + first->name +
        (several ? " field and others to " : " field to ") + "look up the matching ";
  if (t->relationFlags & kRelationHigher) out += "or next ";
  out += a + " table record using its ";
  if (t->relationFlags & kRelationSet) out += second->name + (several ? " field and others. " : " field. ");
  switch (t->relationFlags & 0x60) {
    case 0x20: out += "For each " + m + " record without a matching " + a + " record, use one blank " + a + " record.  "; break;
    case 0x40: out += "If no " + a + " record is found,\tskip the " + m + " table record. "; break;
    case 0x60: out += "For each " + a + " record without a matching " + m + " record, use one blank " + m + " record.  "; break;
    default: break;
  }
  return 0;
}

// Works on its own copy of the text: "found,\tskip" becomes "found, skip", and trailing blanks go.
// A leading blank stays, cut down to one.
std::string CKesComposite::RelationTextOnScreen(std::string text) {
  std::replace(text.begin(), text.end(), '\t', ' ');
  // The search goes on from the same place after an erase, not one further, so a run of three or
  // more blanks also shrinks to one.
  for (size_t at = text.find("  "); at != std::string::npos; at = text.find("  ", at)) text.erase(at, 1);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// ---- The Xbase edition's relations ----

XbaseFileSlot* CKesComposite::GetFileInRelationOrder(int n) const {
  // Numbers the files from 1: first the scan tree, then the lookups in their own order, then what
  // is left by slot. Each call counts from the start and stops at the nth file; null means there
  // are fewer than n.
  if (n < 1 || n > 99) return nullptr;
  const KesCompositeXbase& x = m_xbase;
  // Only element 0 starts true, which keeps the master file from ever getting a number.
  bool listed[kFileSlots] = {true};
  int number = 0;
  // Gives a file its number once. Null means merely "not the nth", whether the slot is empty,
  // already listed or numbered just now, so the passes below simply go on.
  auto take = [&](int slot) -> XbaseFileSlot* {
    XbaseFileSlot* s = x.fileSlot(slot);
    if (!s || slot <= 0 || listed[slot]) return nullptr;
    listed[slot] = true;
    return ++number == n ? s : nullptr;
  };
  // The scan tree, depth first, as the walk reads it.
  if (XbaseFileSlot* master = x.fileSlot(0)) {
    XbaseFileSlot* stack[kWalkDepth];
    int depth = 0;
    // A null c means a row of siblings is finished: the walk goes back to the parent on the stack
    // and on to its next sibling. With children A and B of the master and C below A, the order is
    // A, C, B.
    for (XbaseFileSlot* c = master->firstChild; c || depth > 0;) {
      if (!c) {
        c = stack[--depth]->nextSibling;
        continue;
      }
      if (XbaseFileSlot* hit = take(c->number)) return hit;
      // When the stack is full the children are not entered here. They still get a number from the
      // passes after the tree.
      if (c->firstChild && depth < kWalkDepth) {
        stack[depth++] = c;
        c = c->firstChild;
      } else {
        c = c->nextSibling;
      }
    }
  }
  for (int i = 0; i < x.m_lookupCount && i < kFileSlots; ++i)
    if (XbaseFileSlot* hit = take(x.m_lookupOrder[size_t(i)])) return hit;
  // Picks up the files that neither the tree nor the lookup list reached, so each file above slot
  // 0 has exactly one position.
  for (int slot = 1; slot < kFileSlots; ++slot)
    if (XbaseFileSlot* hit = take(slot)) return hit;
  return nullptr;
}

// For the two index kinds tested, the first eight characters of the tag name stand for the index;
// otherwise it is the index file's name without path or known extension.
std::string CKesComposite::RelationIndexText(const XbaseFileSlot& s) const {
  if (s.fileFlags & (kFileCompactIndex | kFileIndexKind8)) return s.tagName.substr(0, 8);
  return UpperFileName(s.indexName);
}

namespace {

// A link field of the character type (no numeric, date, logical or memo
// bits).
bool isCharacterLink(const FieldRecord* f) { return f && !(f->kind & 0x32304); }

// The masked bits are compared as one value: "terminate" needs all bits of the mask set, and a
// value that is neither this nor skip reads as blank.
const char* noMatchWord(uint8_t flags) {
  switch (flags & kRelNoMatchMask) {
    case kRelNoMatchSkip: return "skip)";
    case kRelNoMatchMask: return "terminate)";
    default: return "blank)";
  }
}

}  // namespace

// The link field of an Xbase relation and the alias of its table (the
// master's for a field of no table; empty without a master).
struct CKesComposite::XbaseLink {
  const FieldRecord* field = nullptr;
  std::string tableAlias;
  // False when tableAlias was taken from the master only because the field has no table of its
  // own.
  bool ofTable = false;
};

// A negative linkField means no field. With no table found for the field, slot 0 supplies the
// alias, so DescribeRelationText still has a table to name, while describeXbaseRelation leaves the
// prefix out because ofTable is false.
CKesComposite::XbaseLink CKesComposite::xbaseLinkOf(const XbaseFileSlot& s) const {
  XbaseLink link;
  link.field = s.linkField >= 0 ? FieldByIndex(uint32_t(s.linkField)) : nullptr;
  const int table = m_xbase.LinkFieldSlot(link.field);
  link.ofTable = table >= 0;
  if (const XbaseFileSlot* t = m_xbase.fileSlot(table >= 0 ? table : 0)) link.tableAlias = t->alias;
  return link;
}

// Appends to out, which DescribeRelation has already emptied. A lookup on the first five
// characters reads "lookup(ORDERS-->CUSTNO, CUST : CUSTIDX, 5 chars,\tblank)".
int CKesComposite::describeXbaseRelation(int n, std::string& out) {
  const XbaseFileSlot* s = GetFileInRelationOrder(n);
  if (!s) return 1;
  const XbaseLink link = xbaseLinkOf(*s);
  if (link.field && (link.field->options & kOptDoubtfulRelation)) out += "? ";
  out += s->isScan() ? "scan(" : (s->relationFlags & kRelApproximate) ? "approx(" : "lookup(";
  if (link.ofTable) out += link.tableAlias + "-->";
  AppendNameHead(out, link.field);
  out += std::string(", ") + s->alias + " : ";
  out += s->isRecordNumberLink() ? std::string("Recno") : RelationIndexText(*s);
  out += ", ";
  if (isCharacterLink(link.field)) {
    char text[32];
    // A match length of 0 means the whole field is compared, not that nothing is.
    if (s->matchLength == 0) std::snprintf(text, sizeof text, "full,\t");
    else std::snprintf(text, sizeof text, s->matchLength == 1 ? "%u char,\t" : "%u chars,\t", s->matchLength);
    out += text;
  }
  out += noMatchWord(s->relationFlags);
  return 0;
}

// Long form of the same relation, 1 when there is none at n. A match length of 5 gives "use 5
// CUSTNO characters to look up the partially matching CUST table record", and 0 gives "use the
// CUSTNO field to".
int CKesComposite::DescribeRelationText(int n, std::string& out) {
  out.clear();
  const XbaseFileSlot* s = GetFileInRelationOrder(n);
  if (!s) return 1;
  const XbaseLink link = xbaseLinkOf(*s);
  const std::string name = link.field ? link.field->name : std::string();
  const std::string alias = s->alias;
  const bool partial = s->matchLength > 0;
  // Siblings are read for scans only, so a lookup never gets the sentences about a scan group. One
  // neighbour on either side is enough to make a group.
  const XbaseFileSlot* previous = s->isScan() ? s->prevSibling : nullptr;
  const XbaseFileSlot* next = s->isScan() ? s->nextSibling : nullptr;
  const bool groupMember = previous || next;
  out = "For each " + link.tableAlias + " record, use ";
  out += partial ? std::to_string(s->matchLength) + " " : std::string("the ");
  out += name;
  out += partial ? (s->matchLength == 1 ? " character to " : " characters to ") : " field to ";
  out += s->isScan() ? "scan the " : "look up the ";
  if (partial) out += "partially ";
  out += "matching ";
  if (s->relationFlags & kRelApproximate) out += "or next ";
  out += alias + " table " + (s->isScan() ? "records" : "record") + " using the ";
  if (s->isRecordNumberLink())
    out += "record number link. ";
  else
    out += RelationIndexText(*s) + ((s->fileFlags & kFileCompactIndex) ? " index tag. " : " index file. ");
  out += "If no record is found,\t";
  switch (s->relationFlags & kRelNoMatchMask) {
    case kRelNoMatchSkip:
      out += "skip ";
      // Within a group an empty scan passes over this table's scan alone; a table without siblings
      // skips the record it is linked from.
      out += groupMember ? "scan of " + alias + " table. " : "the " + link.tableAlias + " table record. ";
      break;
    case kRelNoMatchMask: out += "terminate the report. "; break;
    default: out += "use one blank " + alias + " table record. "; break;
  }
  if (groupMember) {
    if (previous) out += std::string("Scan ") + previous->alias + " before " + alias + ". ";
    if (next) out += std::string("Scan ") + next->alias + " after " + alias + ". ";
    out += "If no records are found in the scan group,\t";
    out += (s->relationFlags & kRelTerminateEmpty) ? "terminate" : "continue";
    out += " the report. ";
  }
  return 0;
}

// ---- Master-table change ----

FieldRecord* CKesComposite::FindMatchingField(const FieldRecord* like) const {
  // Looks only among the columns and table calculations now in the changed slot; the old fields
  // set aside carry another slot code and are passed over. Name and type bits must both agree: a
  // CODE that was text and is now a number has no match.
  if (!like || m_change.slot < 0) return nullptr;
  constexpr uint32_t kTypeBits = 0x32306;
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) {
    if (f->tableSlot != m_change.slot || f->tableSlot == kSlotExcluded) continue;
    if ((f->kind & kTypeBits) != (like->kind & kTypeBits) || !isColumnOrTableCalc(f)) continue;
    if (equalNoCase1252(f->name, like->name)) return f;
  }
  return nullptr;
}

// Marks the fields, spreads the marks to what depends on them, then deletes all that is marked.
// With all false only columns start the marking, but a calculation that uses one of them still
// goes with it.
void CKesComposite::RemoveTableFields(int slot, bool all) {
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList)
    if (f->tableSlot == slot && (all || !(f->kind & kKindNotColumn))) f->kind |= kKindWorkMark;
  MarkDependentsFrom(true);
  DeleteMarkedFields();
}

void CKesComposite::CloseTableSlot(int slot, bool all) {
  if (slot < 0 || slot >= int(m_slots.size()) || !m_slots[size_t(slot)]) return;
  // The fields are found by slot number, so they can still be removed after the slot is freed.
  // With all false the slot stays, ready for another attach.
  if (all) FreeTableSlot(slot);
  RemoveTableFields(slot, all);
}

// Starts a change: 0, or 3121 when memory runs out. The recompile hold is raised only on success
// and FinishMasterChange lowers it, so a failed begin must not be followed by a finish.
int CKesComposite::BeginMasterChange() {
  m_change = MasterChange{};
  m_change.memoInUse = HasActiveMemoField();
  try {
    m_change.oldPath.reserve(261);
    m_change.oldAlias.reserve(9);
  } catch (const std::bad_alloc&) {
    return 3121;
  }
  m_change.prepared = true;
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) f->keepPrevious = 0;
  ClearDependencyMarks();
  ++m_recompileHold;
  return 0;
}

// Puts the table at path into the slot. The old table's path, alias and settings are kept on the
// first call of a change only, so trying several tables in turn still leads back to the original
// one.
int CKesComposite::ChangeMasterTable(int slot, const char* path, const char* statement,
                                     int option1, int option2) {
  if (slot < 0 || slot >= int(m_slots.size()) || !m_slots[size_t(slot)]) return 3121;
  TableSlot* t = m_slots[size_t(slot)];
  std::string newPath = path ? path : "";
  m_change.slot = slot;
  if (!m_change.copied) {
    m_change.copied = true;
    m_change.oldPath = t->path;
    m_change.oldAlias = t->alias;
    m_change.queryWords[0] = t->sqlWork;
    m_change.queryWords[1] = t->slotFlags;
    bool ownStatement = m_pHost && m_pHost->userSqlReport();
    // The same path again is no change of table: changing stays false, and a committing
    // FinishMasterChange then has at most the alias to rename.
    if (!ownStatement && equalNoCase1252(newPath, m_change.oldPath)) return 0;
    // This must come before CloseTableSlot, which deletes the columns that carry this slot number.
    // Under the excluded code the old fields survive to be matched with the new ones.
    for (FieldRecord* f = m_pFieldList; f; f = f->nextInList)
      if (f->tableSlot == slot && isColumnOrTableCalc(f)) f->tableSlot = kSlotExcluded;
    m_change.changing = true;
  }
  CloseTableSlot(slot, false);
  // The fields set aside are no longer the slot's columns: the attach
  // makes its own.
  t->firstField = nullptr;
  t->fieldCount = 0;
  // An empty path leaves the report without a master table. The slot stays with an empty path,
  // which is how FinishMasterChange and RestoreMasterTable recognise this case.
  if (slot == 0 && newPath.empty()) {
    if (m_pHost) m_pHost->SetMasterTablePath(std::string());
    t->path[0] = 0;
    return 0;
  }
  int s = slot;
  int r = AttachTable(newPath.c_str(), &s, false, statement, option1, false, option2, nullptr);
  if (r != 0) {
    // A failed attach puts the old table and its fields back before the error is returned.
    backToOldTable(slot);
    return r;
  }
  MarkColumnsOffLayout(slot);
  return 0;
}

void CKesComposite::MarkColumnsOffLayout(int slot) {
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList)
    if (f->tableSlot == slot && !(f->kind & kKindNotColumn)) f->flags |= kFlagNewField;
}

// The old table opened again, its fresh columns dropped and the old
// fields (set aside) back in the slot.
void CKesComposite::backToOldTable(int slot) {
  // The order matters. The reopened table brings fresh columns under the slot number while the old
  // fields still carry the excluded code; that difference lets the loop delete just the fresh ones
  // before the old fields take the slot back.
  restoreOldTable();
  for (FieldRecord* f = m_pFieldList; f;) {
    // Read before DeleteField, after which f can no longer be used.
    FieldRecord* next = f->nextInList;
    if (f->tableSlot == slot && isColumnOrTableCalc(f)) DeleteField(f);
    f = next;
  }
  // The slot's columns are the old ones again.
  TableSlot* t = m_slots[size_t(slot)];
  if (t) {
    t->firstField = nullptr;
    t->fieldCount = 0;
  }
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) {
    // Done before the test below, so a field that has just come back is counted among the slot's
    // columns.
    if (f->tableSlot == kSlotExcluded) f->tableSlot = uint8_t(slot);
    if (t && f->tableSlot == slot && !(f->kind & (kKindNotColumn | kKindDuplicate))) {
      if (!t->firstField) t->firstField = f;
      ++t->fieldCount;
    }
  }
  m_change.changing = false;
}

void CKesComposite::restoreOldTable() {
  int slot = m_change.slot;
  if (slot < 0 || !m_slots[size_t(slot)]) return;
  TableSlot* t = m_slots[size_t(slot)];
  int s = slot;
  // A report's own statement is the master's source, not its result name.
  // (The body runs to the end of the kept text.)
  std::string_view own = slot == m_masterSlot ? dataAccess().ReportStatementBody() : std::string_view();
  AttachTable(m_change.oldPath.c_str(), &s, false, own.empty() ? nullptr : own.data(), 0, false, 0, nullptr);
  // Alias and settings are written after the attach, so the kept values stand whatever the attach
  // put there.
  copyTextCut(t->alias, sizeof t->alias, m_change.oldAlias);
  t->sqlWork = m_change.queryWords[0];
  t->slotFlags = m_change.queryWords[1];
}

// Compiles the expression text again and gives the field its own copy of the code. On a parse
// error it returns false and leaves f->code alone.
bool CKesComposite::recompileField(FieldRecord* f) {
  int position = 0, length = 0, resultKind = 0, linked = -1;
  uint8_t slot = 0;
  std::string text = f->expressionText;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  int error = m_expr.ParseExpression(text, &position, &length, &resultKind, &slot, &linked, f, nullptr, 2);
  if (error) return false;
  f->code.assign(m_expr.compileBuffer(), m_expr.compileBuffer() + length);
  return true;
}

// With commit the change is carried out and closed. Without it this is a trial: fields that would
// be lost are marked but not deleted, and m_change is kept so that a commit or RestoreMasterTable
// can follow.
int CKesComposite::FinishMasterChange(bool commit, int* result) {
  if (m_recompileHold > 0) --m_recompileHold;
  if (result) *result = 0;
  int slot = m_change.slot;
  if (slot < 0) return 0;
  TableSlot* t = m_slots[size_t(slot)];
  std::string newAlias = t ? t->alias : "";
  bool aliasChanged = !equalNoCase1252(newAlias, m_change.oldAlias);
  if (commit && !m_change.changing) {
    if (aliasChanged) m_expr.RenameInExpressions(0, -1, slot, m_change.oldAlias, newAlias.c_str());
    m_change = MasterChange{};
    return 0;
  }
  // The list runs through the recompileNext of the fields themselves, newest first. Code is freed
  // on entry and built again only after the marking and deleting are done.
  FieldRecord* recompile = nullptr;
  auto toRecompile = [&](FieldRecord* f) {
    if (!f->isCalculated()) return;
    FreeFieldCode(f);
    f->recompileNext = recompile;
    recompile = f;
  };
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) {
    if (f->tableSlot == kSlotExcluded) {
      // Three outcomes for an old field: with a match on commit its references move to the new
      // column and it is marked to go; with a match in a trial it stays, compiled anew if
      // calculated; without a match it is marked along with its dependents.
      FieldRecord* match = FindMatchingField(f);
      if (match && commit) {
        RelinkField(f, match);
        f->kind |= kKindWorkMark;
      } else if (match) {
        toRecompile(f);
      } else {
        f->kind |= kKindWorkMark;
      }
    } else if (f->tableSlot == slot && (f->options2 & kOpt2TableCalc) && !f->isDuplicate() && !f->isTotal()) {
      toRecompile(f);
    }
  }
  // A trial with no master table: the calculations of slot 0 would have nothing to work on, so
  // they are set aside and marked as lost too. RestoreMasterTable takes this back.
  if (!commit && t && t->path[0] == 0) {
    for (FieldRecord* f = m_pFieldList; f; f = f->nextInList)
      if (f->tableSlot == 0 && f->isCalculated()) {
        f->tableSlot = kSlotExcluded;
        f->kind |= kKindWorkMark;
      }
  }
  // Spreading leaves every marked field with the delete mark; a trial
  // leaves the marks for the caller to count and list.
  int r = MarkDependentsFrom(commit);
  if (r != 0) return r;
  if (commit) {
    // A field about to go leaves the recompile list first.
    FieldRecord** link = &recompile;
    // Holding the address of the link treats the head like any other entry. With A, B, C listed
    // and B marked, A's link is set to C. A deleted field left in the list would be followed by
    // the loop below.
    while (*link) {
      if ((*link)->kind & kKindDeleteMark) *link = (*link)->recompileNext;
      else link = &(*link)->recompileNext;
    }
    DeleteMarkedFields();
  }
  // Compiling after the deletion keeps an expression from binding to a field that was about to go.
  for (FieldRecord* f = recompile; f;) {
    FieldRecord* next = f->recompileNext;
    f->recompileNext = nullptr;
    recompileField(f);
    f = next;
  }
  if (commit) {
    if (aliasChanged) m_expr.RenameInExpressions(0, -1, slot, m_change.oldAlias, newAlias.c_str());
    // Cleared only after the renaming, which still needs the old alias.
    m_change = MasterChange{};
    RecheckAfterMasterChange();
  }
  return 0;
}

// Gives up the change under way and closes it. The recompile hold is raised while the old table
// comes back and lowered at the end, whatever FinishMasterChange did with it before.
void CKesComposite::RestoreMasterTable() {
  ++m_recompileHold;
  TableSlot* master = m_slots[size_t(m_masterSlot)];
  if (master && master->path[0] == 0) {
    for (FieldRecord* f = m_pFieldList; f; f = f->nextInList)
      if (f->tableSlot == kSlotExcluded && f->isCalculated()) {
        f->tableSlot = uint8_t(m_masterSlot);
        f->kind &= ~uint32_t(kKindWorkMark);
      }
  }
  if (m_change.changing && m_change.slot >= 0) {
    // The table tried goes with its columns; the old one is opened again
    // and its own fields, set aside, take the slot back (the columns the
    // open makes anew are dropped).
    const int slot = m_change.slot;
    // Passing false keeps the slot itself, without which restoreOldTable would return at once.
    CloseTableSlot(slot, false);
    backToOldTable(slot);
  }
  m_change = MasterChange{};
  if (m_recompileHold > 0) --m_recompileHold;
}

// Checks the types again in calculations that depend on the master's columns. The delete mark
// serves here only to tell the dependents; nothing is deleted. Marks are cleared first so that
// older ones do not widen the set.
void CKesComposite::RecheckAfterMasterChange() {
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) f->kind &= ~uint32_t(kKindWorkMark | kKindDeleteMark);
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList)
    if (f->tableSlot == m_masterSlot && !(f->kind & kKindNotColumn)) f->kind |= kKindWorkMark;
  MarkDependentsQuiet();
  // Fields without code are passed over, as there is nothing to check in them.
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList)
    if ((f->kind & kKindDeleteMark) && f->isCalculated() && !f->code.empty())
      m_expr.CheckTypesKeepFormat(f->code.data(), f);
  // The marks must not outlast this method: a later DeleteMarkedFields would take them as fields
  // to remove.
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) f->kind &= ~uint32_t(kKindWorkMark | kKindDeleteMark);
}

}  // namespace kes
