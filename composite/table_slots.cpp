/*
** Table slots: taking and freeing the 100 slots, attaching a table to a
** slot (its columns made by the data layer, checked, given an alias),
** the join key pairs of a relation, and the table made from a plain text
** file whose fields are its named blocks.
**
** A failed attach leaves the field list and the slot table as they were:
** every failure path removes the columns made so far and frees a slot it
** took. Join pairs hold field positions, so they are renumbered with
** every other position when a field goes (DeleteField).
*/
#include <algorithm>
#include <cstring>
#include <new>

#include "composite/composite.h"
#include "model/table_slot.h"
#include "platform/edition.h"
#include "platform/char_case.h"
#include "platform/helpers.h"
#include "expr/collation.h"

namespace kes {

namespace {

// AttachTable takes the table name from the end of this literal up to the next single quote.
constexpr char kTableNameClause[] = "(TABLENAME='";
constexpr size_t kMaxBlockName = 128;

// The capacity includes the closing zero and must be at least 1, because capacity - 1 would wrap
// at 0. Longer text is cut without notice: a capacity of 9 keeps 8 characters.
void copyBounded(char* out, size_t capacity, std::string_view text) {
  size_t n = std::min(capacity - 1, text.size());
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

bool isLetter(uint8_t c) { return isLowerLetter(c) || isUpperLetter(c); }

// The characters that end a name in an expression (blank and white
// space, operators, the keyword mark, string and date openers) and the
// two that qualify names; none may stand in a text block's field name.
bool breaksName(uint8_t c) {
  // strchr also matches the zero that ends its string, so a zero byte counts as a breaking
  // character too.
  return isWhiteSpace(c) || std::strchr("+-/*^%(),=#<>$!\"'[{:.", c) != nullptr;
}

}  // namespace

// ---- Slots ----

int CKesComposite::NewTableSlot() {
  // Takes the lowest free slot, so the first table of an empty composite lands in slot 0, which
  // the rest of the code treats as the master. The result is -1 both when all slots are taken and
  // when memory runs out.
  for (int i = 0; i < int(m_slots.size()); ++i) {
    if (m_slots[size_t(i)]) continue;
    TableSlot* s = new (std::nothrow) TableSlot;
    if (!s) return -1;
    m_slots[size_t(i)] = s;
    ++m_tableCount;
    return i;
  }
  return -1;
}

void CKesComposite::FreeTableSlot(int slot) {
  // An empty or out-of-range slot is ignored, so freeing a slot twice does not lower m_tableCount
  // twice.
  if (slot < 0 || slot >= int(m_slots.size()) || !m_slots[size_t(slot)]) return;
  delete m_slots[size_t(slot)];
  m_slots[size_t(slot)] = nullptr;
  --m_tableCount;
}

// Works on m_attachSlot, not on a parameter, so it undoes the attach that set that member last.
// Duplicates and records that are not columns stay in the list.
void CKesComposite::RemoveSlotColumns(bool freeSlot) {
  int slot = m_attachSlot;
  if (slot < 0) return;
  // The slot goes first; the walk below needs only its number, and the DeleteField calls run with
  // the slot already empty.
  if (freeSlot) FreeTableSlot(slot);
  FieldRecord* f = m_pFieldList;
  while (f) {
    // The successor is read before DeleteField can remove the record that holds it.
    FieldRecord* next = f->nextInList;
    if (f->tableSlot == slot && !(f->kind & (kKindDuplicate | kKindNotColumn))) DeleteField(f);
    f = next;
  }
}

// With newSlot a slot is taken here and given back on failure; without it *slot must name an
// occupied slot, which survives a failure but loses its columns. Returns 0 or a status code, and
// *slot is written only on success.
int CKesComposite::AttachTable(const char* text, int* slot, bool newSlot, const char* statement,
                               int option1, bool useDefaultDatabase, int option2, const char* alias) {
  int s = newSlot ? NewTableSlot() : (slot ? *slot : -1);
  if (s < 0 || s >= int(m_slots.size()) || !m_slots[size_t(s)]) return 3121;
  TableSlot* t = m_slots[size_t(s)];
  // Must be set before the first step that can fail, because RemoveSlotColumns finds the slot
  // through it.
  m_attachSlot = s;
  t->slotFlags &= ~kSlotTableNameClause;
  DataAccess& data = dataAccess();

  std::string path = text ? text : "";
  size_t clause = path.find(kTableNameClause);
  // A path ending in (TABLENAME='Orders') becomes the folder part of what precedes the clause,
  // followed by Orders in the source's identifier quotes. Without a closing quote the flag is
  // still set but the path stays as it was.
  if (data.IsBtrieveSource() && clause != std::string::npos) {
    t->slotFlags |= kSlotTableNameClause;
    size_t nameAt = clause + std::strlen(kTableNameClause);
    size_t close = path.find('\'', nameAt);
    if (close != std::string::npos) {
      std::string rewritten(folderPart(std::string_view(path).substr(0, clause)));
      std::string quote = data.GetIdentifierQuote();
      rewritten += quote + path.substr(nameAt, close - nameAt) + quote;
      path = rewritten;
    }
  }
  data.QualifyDirPrefixPath(path);
  if (useDefaultDatabase) ApplyDefaultDatabase(path);
  // The path must be final by now: OpenTableSlot is given the slot number and not the path.
  copyBounded(t->path, sizeof t->path, path);
  if (s == 0 && m_pHost) m_pHost->SetMasterTablePath(t->path);

  if (data.OpenTableSlot(s, statement, option1, option2, useDefaultDatabase) != 0) {
    RemoveSlotColumns(newSlot);
    return 3091;
  }
  if (t->fieldCount <= 0 || !t->firstField) {
    RemoveSlotColumns(newSlot);
    return 3098;
  }
  if (statement) {
    // The columns of a statement need names, and distinct ones.
    FieldRecord* f = t->firstField;
    // The slot's columns are taken as fieldCount neighbours in the field list, starting at
    // firstField. Each is compared with those after it, so three columns give the pairs 0-1, 0-2
    // and 1-2. Case is ignored: Total and TOTAL clash.
    for (int i = 0; f && i < t->fieldCount; ++i, f = f->nextInList) {
      if (f->name.empty()) {
        RemoveSlotColumns(newSlot);
        return 3239;
      }
      FieldRecord* g = f->nextInList;
      for (int k = i + 1; g && k < t->fieldCount; ++k, g = g->nextInList) {
        if (compareNoCase(f->name, g->name) == 0) {
          // Copied before the cleanup, which deletes the record that owns the name; the message
          // for 3240 inserts it.
          m_statusName = f->name;
          RemoveSlotColumns(newSlot);
          return 3240;
        }
      }
    }
  }
  // The master's alias is made from its path and the alias argument is ignored. Another slot takes
  // the caller's alias, and a null one leaves the slot's alias untouched.
  if (s == 0) {
    std::string made;
    MakeTableAlias(t->path, made);
    copyBounded(t->alias, sizeof t->alias, made);
  } else if (alias) {
    copyBounded(t->alias, sizeof t->alias, alias);
  }
  data.ApplyFieldDictionary(s);
  if (slot) *slot = s;
  return 0;
}

// An alias from the field dictionary wins and is taken unshortened. Otherwise the name is cut at
// its first dot and to eight characters: customers.dbf becomes customer in the Xbase edition.
void CKesComposite::MakeTableAlias(const std::string& path, std::string& alias) {
  DataAccess& data = dataAccess();
  std::string name = path;
  if (isXbase()) {
    name = std::string(fileNamePart(name));
  } else {
    data.UnquoteIdentifier(name);
    // For these sources the part after the last dot is used, so owner.employees gives employee.
    // This way out skips both the upper-casing and the dictionary lookup.
    if (data.SupportsOwnerNames()) {
      size_t dot = name.rfind('.');
      if (dot != std::string::npos) name = name.substr(dot + 1);
      name = name.substr(0, 8);
      MakeIdentifier(name);
      alias = name;
      return;
    }
    name = std::string(fileNamePart(name));
    for (char& c : name) c = upper1252(c);
  }
  std::string dictionary;
  if (m_fieldDictionary.LookupTableAlias(name, &dictionary)) {
    alias = dictionary;
    return;
  }
  // The cut to eight comes before the clean-up, so dropped leading digits are not made up for:
  // 2024SALES becomes 2024SALE and then SALE.
  name = name.substr(0, name.find('.')).substr(0, 8);
  MakeIdentifier(name);
  alias = name;
}

// Drops everything before the first letter and turns other characters that are neither letters nor
// digits into underscores: "12-AB 3" becomes "AB_3". A text without a letter, such as "1999", ends
// up empty and gets the fixed name.
void CKesComposite::MakeIdentifier(std::string& text) {
  size_t start = 0;
  while (start < text.size() && !isLetter(uint8_t(text[start]))) ++start;
  text.erase(0, start);
  for (char& c : text)
    if (!isLetter(uint8_t(c)) && !isDigit(c)) c = '_';
  if (text.empty()) text = isXbase() ? "KESFILE" : "KESTABLE";
}

bool CKesComposite::ApplyDefaultDatabase(std::string& path) {
  if (!m_useDefaultDatabase || !dataAccess().IsSqlServerSource()) return false;
  // Only a name with at least two dots has a database part to replace. With the current database
  // test, sales.dbo.orders becomes test.dbo.orders, while dbo.orders is left alone. True is
  // returned only when the path really changed.
  size_t first = path.find('.');
  if (first == std::string::npos || path.find('.', first + 1) == std::string::npos) return false;
  std::string database = dataAccess().CurrentDatabaseName();
  if (database.empty()) return false;
  std::string changed = database + path.substr(first);
  if (changed == path) return false;
  path = changed;
  return true;
}

void CKesComposite::ReplaceExtension(std::string& path, std::string_view extension) {
  path.resize(withoutExtension(path).size());
  path += extension;
}

void CKesComposite::DemoteDateTimeToDate(FieldRecord* field) {
  if (!field || !(field->kind & kKindDateTime)) return;
  // Exchanges one kind bit for the other and keeps the rest, then clears format2.
  field->kind = (field->kind & ~uint32_t(kKindDateTime)) | kKindDate;
  field->format2 = 0;
}

// ---- Relations ----

int CKesComposite::SetRelationLinks(int slot, int type, uint8_t kindBits, const int32_t* pairs) {
  // The pairs are a flat list of parent key and own key positions, ended by -1 in a parent place;
  // a null list means no pairs. The slot's earlier pairs are replaced, not added to.
  if (slot < 0 || slot >= int(m_slots.size()) || !m_slots[size_t(slot)]) return 3121;
  TableSlot* t = m_slots[size_t(slot)];
  t->relationFlags = uint8_t((t->relationFlags & kRelationKeptBits) | kindBits | kRelationSet);
  if (type == 1) t->relationFlags |= kRelationHigher;
  if (type == 2) t->relationFlags |= kRelationLower;
  t->FreePairNodes();
  for (JoinPair& p : t->joinPairs) p = JoinPair();
  // Store the pairs five to a node, taking nodes as they are needed.
  std::array<JoinPair, kPairsPerNode>* node = &t->joinPairs;
  JoinPairNode** link = &t->morePairs;
  int used = 0, count = 0;
  for (const int32_t* p = pairs; p && p[0] != -1; p += 2, ++count) {
    // Seven pairs fill the five places in the slot itself and two in one extra node. Moving link
    // along appends each node at the end, which keeps the caller's order.
    if (used == kPairsPerNode) {
      JoinPairNode* n = new (std::nothrow) JoinPairNode;
      if (!n) {
        t->FreePairNodes();
        return 3121;
      }
      *link = n;
      link = &n->next;
      node = &n->pairs;
      used = 0;
    }
    (*node)[size_t(used++)] = JoinPair{p[0], p[1]};
  }
  // A parent key is counted once for each pair that uses it, so RemoveRelationLinks can tell when
  // the last use has gone. The count stops at 255 rather than wrapping to 0.
  forEachJoinPair(*t, [&](JoinPair& p) {
    if (FieldRecord* key = FieldByIndex(uint32_t(p.parentKey))) {
      key->kind |= kKindJoinKey;
      if (key->joinKeyUses < 255) ++key->joinKeyUses;
    }
    return false;
  });
  ComputeJoinLevels();
  return 0;
}

void CKesComposite::RemoveRelationLinks(int slot) {
  if (slot < 0 || slot >= int(m_slots.size()) || !m_slots[size_t(slot)]) return;
  TableSlot* t = m_slots[size_t(slot)];
  // Gather the keys first: a deletion renumbers the pairs under the walk.
  std::vector<std::pair<FieldRecord*, FieldRecord*>> keys;
  forEachJoinPair(*t, [&](JoinPair& p) {
    keys.emplace_back(FieldByIndex(uint32_t(p.parentKey)), FieldByIndex(uint32_t(p.ownKey)));
    return false;
  });
  for (JoinPair& p : t->joinPairs) p = JoinPair();
  t->FreePairNodes();
  t->relationFlags = 0;
  // A field may occur in several pairs. Deleted records are remembered by address so that a later
  // occurrence is recognised before the pointer is followed.
  std::vector<FieldRecord*> gone;
  auto release = [&](FieldRecord* f, bool parent) {
    if (!f || std::find(gone.begin(), gone.end(), f) != gone.end()) return;
    bool added = f->options & kOptDoubtfulRelation;
    // A parent key is always released, as SetRelationLinks counted it. An own key is not counted
    // there, so it is touched only when it carries kOptDoubtfulRelation.
    if (!parent && !added) return;
    if (f->joinKeyUses) --f->joinKeyUses;
    // A key still used elsewhere stays: with two uses, the first release leaves one and the join
    // key mark. At zero the mark goes, and a field with kOptDoubtfulRelation is deleted as well.
    if (f->joinKeyUses) return;
    f->kind &= ~uint32_t(kKindJoinKey);
    if (added) {
      gone.push_back(f);
      DeleteField(f);
    }
  };
  for (auto& [parent, own] : keys) {
    release(parent, true);
    release(own, false);
  }
}

// Only sets marks; calling it with false clears nothing. Slot 0 is skipped because the master is
// not joined to a parent.
void CKesComposite::MarkJoinKeyFields(bool on) {
  if (!on) return;
  for (size_t s = 1; s < m_slots.size(); ++s) {
    if (!m_slots[s]) continue;
    forEachJoinPair(*m_slots[s], [&](JoinPair& p) {
      for (int32_t k : {p.parentKey, p.ownKey})
        if (FieldRecord* f = FieldByIndex(uint32_t(k))) f->kind |= kKindNeeded;
      return false;
    });
  }
}

// A level is the table's distance from the master: 0 for slot 0, one more than its deepest parent
// for a joined table, and 255 while it is unresolved. Tables without pairs keep 255.
void CKesComposite::ComputeJoinLevels() {
  bool joined = false;
  for (size_t s = 0; s < m_slots.size(); ++s)
    if (m_slots[s]) {
      m_slots[s]->joinLevel = s == 0 ? 0 : 255;
      joined = joined || (s > 0 && m_slots[s]->joinPairs[0].parentKey != -1);
    }
  // A report whose tables join nothing has nothing more to work out.
  if (!joined) return;
  // Parents may stand in later slots, so rounds repeat until nothing changes. If slot 1 hangs on
  // slot 2 and slot 2 on the master, round one gives slot 2 level 1, round two gives slot 1 level
  // 2, and round three changes nothing. Tables joined in a circle wait for each other and stay at
  // 255.
  for (size_t round = 0; round < m_slots.size(); ++round) {
    bool changed = false;
    for (size_t s = 1; s < m_slots.size(); ++s) {
      TableSlot* t = m_slots[s];
      if (!t || t->joinPairs[0].parentKey == -1) continue;
      int deepest = -1;
      bool resolved = true;
      forEachJoinPair(*t, [&](JoinPair& p) {
        // A key without a table (a calculation) counts as the master's.
        const FieldRecord* key = FieldByIndex(uint32_t(p.parentKey));
        const TableSlot* parent = !key ? nullptr : key->tableSlot < m_slots.size() ? m_slots[key->tableSlot] : m_slots[0];
        if (!parent || parent == t || parent->joinLevel == 255) {
          resolved = false;
          return true;
        }
        deepest = std::max(deepest, int(parent->joinLevel));
        return false;
      });
      // The highest level given is 254, since 255 means unresolved.
      uint8_t level = resolved && deepest >= 0 && deepest < 254 ? uint8_t(deepest + 1) : uint8_t(255);
      if (level != t->joinLevel) {
        t->joinLevel = level;
        changed = true;
      }
    }
    if (!changed) break;
  }
}

// Lists slots by rising join level, then by slot number, so a parent precedes its children. Entry
// 0 and unused entries hold 255, and tables at level 255 are left out. Levels of 2 for slot 1 and
// 1 for slot 2 give table[1] = 2 and table[2] = 1. ComputeJoinLevels must have run before.
void CKesComposite::BuildRelationOrder(uint8_t table[100]) const {
  std::fill(table, table + 100, uint8_t(255));
  int position = 1;
  for (int order = 0; order < 100 && position < 100; ++order) {
    for (size_t s = 1; s < m_slots.size() && position < 100; ++s)
      if (m_slots[s] && m_slots[s]->joinLevel == order) table[position++] = uint8_t(s);
  }
}

// The document's and the composite's references to one field position
// moved to another.
void CKesComposite::replaceFieldEverywhere(int32_t from, int32_t to) {
  auto move = [from, to](int32_t& v) {
    if (v == from) v = to;
  };
  for (TableSlot* t : m_slots) {
    if (!t) continue;
    move(t->keyField);
    forEachJoinPair(*t, [&](JoinPair& p) {
      move(p.parentKey);
      move(p.ownKey);
      return false;
    });
  }
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) move(f->linkedField);
  if (!isXbase()) ReplaceFieldRefInCode(from, to);
  m_selection.ReplaceCriteriaRef(m_criteria.data(), m_criteria.size(), from, to);
  move(m_rangeField1);
  move(m_rangeField2);
  if (m_pHost) {
    const SortGroupTables tables = m_pHost->sortGroupTables();
    for (auto& s : tables.sortFields) move(s);
    for (auto& s : tables.sortFields2) move(s);
    for (auto& g : tables.groups) move(g.field);
    // The callback has no captures, so the move lambda travels as the context pointer and is cast
    // back to its own type inside.
    m_pHost->ForEachLayoutFieldRef(
        true, [](void* context, int32_t& ref) { (*static_cast<decltype(move)*>(context))(ref); }, &move);
    m_pHost->ReplaceChartFieldRef(from, to);
  }
}

// Lets newField take over oldField's place in the report: references first, then layout and
// attributes. The old record is not deleted here. Nothing happens if either is not in the list or
// both are the same field.
void CKesComposite::RelinkField(FieldRecord* oldField, FieldRecord* newField) {
  int from = IndexOfField(oldField), to = IndexOfField(newField);
  if (from < 0 || to < 0 || from == to) return;
  replaceFieldEverywhere(from, to);
  // The assignment below copies the whole LayoutItem part, links included. The reading links
  // describe where newField itself stands, so they are saved and put back.
  LayoutItem* reading[2] = {newField->nextInReading, newField->prevInReading};
  static_cast<LayoutItem&>(*newField) = static_cast<const LayoutItem&>(*oldField);
  newField->nextInReading = reading[0];
  newField->prevInReading = reading[1];
  // These bits of kind stay as newField has them, and the others come from oldField. A new kind of
  // 0x12 and an old one of 0x44 give 0x10 | 0x40 = 0x50.
  constexpr uint32_t kKeep = 0x4 | 0x10 | 0x20 | 0x100 | 0x200 | 0x2000 | 0x10000 | 0x20000;
  newField->kind = (newField->kind & kKeep) | (oldField->kind & ~kKeep);
  newField->options = oldField->options;
  newField->flags = oldField->flags;
  newField->joinKeyUses = oldField->joinKeyUses;
  // Copied after the references were moved, so an old field that linked to itself passes on the
  // new position.
  newField->linkedField = oldField->linkedField;
  newField->width = oldField->width;
  newField->decimals = oldField->decimals;
  newField->format = oldField->format;
  newField->format2 = oldField->format2;
  newField->keepPrevious = oldField->keepPrevious;
  if (m_failingField == oldField) m_failingField = newField;
  if (m_blockingField == oldField) m_blockingField = newField;
}

// ---- The text-file table ----

// Opens the text file for reading, writing by others denied, with an
// empty read buffer.
bool CKesComposite::openTextFileForRead(const std::string& path) {
  m_textFilePath = path;
  if (!m_textFile.Open(path, CFile::modeRead | CFile::shareDenyWrite)) return false;
  m_textBuffer.assign(4096, 0);
  // A fill of 0 makes the first textFileChar call read from the file instead of using bytes of an
  // earlier one.
  m_textBufferFill = 0;
  m_textBufferStart = 0;
  installMemoFiller();
  return true;
}

int CKesComposite::OpenTextFileTable(const std::string& path, const std::string& tableName) {
  CloseTextFile();
  if (!openTextFileForRead(path)) return 3170;
  m_textTableName = tableName;
  // The parser's own result only says that it failed; the status code to return is the one it left
  // in m_nStatus.
  if (ParseTextFileBlocks() != 0) {
    m_textFile.Close();
    installMemoFiller();
    return m_nStatus;
  }
  return 0;
}

void CKesComposite::CloseTextFile() {
  m_textFile.Close();
  installMemoFiller();
  m_textHasBlocks = false;
  // Only the pointer is dropped here; the field records are not deleted.
  m_firstTextField = nullptr;
}

// The byte at m_textPosition and a step past it, -1 at the end of the
// file or on a read error.
int CKesComposite::textFileChar() {
  // The buffer is a window on the file, so m_textPosition may be set anywhere between calls. With
  // 4096 bytes held from 0, position 5000 lies outside and the window is refilled from 5000. At
  // the end or on an error the position does not move.
  int64_t at = m_textPosition - m_textBufferStart;
  if (at < 0 || at >= int64_t(m_textBufferFill)) {
    if (m_textBuffer.empty() || !m_textFile.Seek(m_textPosition)) return -1;
    int64_t n = m_textFile.Read(m_textBuffer.data(), m_textBuffer.size());
    if (n <= 0) return -1;
    m_textBufferStart = m_textPosition;
    m_textBufferFill = size_t(n);
    at = 0;
  }
  ++m_textPosition;
  return m_textBuffer[size_t(at)];
}

// Walks from the first text field to the end of the list, deleting only the memo columns of the
// result table. The pointer is cleared first so that it cannot outlast its record.
void CKesComposite::deleteTextFields() {
  if (!m_firstTextField) return;
  FieldRecord* f = m_firstTextField;
  m_firstTextField = nullptr;
  while (f) {
    FieldRecord* next = f->nextInList;
    if (f->tableSlot == kSlotResultTable && f->isMemo() && !(f->kind & kKindNotColumn)) DeleteField(f);
    f = next;
  }
}

// The text runs from start up to but not including limit; a limit of -1 means to the end of the
// file. On failure m_nStatus is set for the caller.
int CKesComposite::AddTextBlockField(const std::string& name, int32_t start, int32_t limit) {
  FieldRecord* f = NewFieldRecord();
  if (!f) {
    m_nStatus = 3121;
    return 1;
  }
  std::string fieldName = name.substr(0, 129);
  for (char& c : fieldName)
    if (breaksName(uint8_t(c))) c = '_';
  f->name = std::move(fieldName);
  f->kind = kKindMemo;
  f->flags |= kFlagNewField;
  f->tableSlot = kSlotResultTable;
  f->memoStart = start;
  f->memoLimit = limit;
  f->width = m_memoLimit > 0 ? m_memoLimit : 30;
  f->format = m_memoWrap ? kFormatLongText : kFormatCharacter;
  // Marks where deleteTextFields starts, so it must be the first field made by a parse.
  if (!m_firstTextField) m_firstTextField = f;
  return 0;
}

// A block is a line of "." and a name, then "{" as the first character of the next line, then text
// up to "}". Returns 0 on success, 1 for a damaged file and 2 when a field cannot be made.
int CKesComposite::ParseTextFileBlocks() {
  enum State { kLineStart, kName, kBrace, kBlock } state = kLineStart;
  m_textPosition = 0;
  m_textHasBlocks = false;
  m_firstTextField = nullptr;
  bool leadingBlank = false, stopped = false;
  std::string name;
  int blocks = 0;
  int32_t blockStart = 0;
  for (;;) {
    int64_t at = m_textPosition;
    int c = textFileChar();
    // 0x1A is the old DOS end-of-file mark; it ends the reading even inside a block.
    if (c < 0 || c == 0x1A) break;
    if (c == '\r' || c == '\n') {
      // CR, LF, CR LF and LF CR each read as one line feed.
      int64_t next = m_textPosition;
      int d = textFileChar();
      // The second byte is swallowed only if it completes a pair. Otherwise the position goes
      // back, so two line feeds in a row still count as two.
      if (!((c == '\r' && d == '\n') || (c == '\n' && d == '\r'))) m_textPosition = next;
      c = '\n';
    }
    if (state == kLineStart) {
      if (c == '\n') {
        leadingBlank = false;
      } else if (c == '\f') {
      } else if (c == ' ') {
        // A blank before the dot means that the line is no heading, and the parse stops there. The
        // line feed case resets this for the next line.
        leadingBlank = true;
      } else if (c == '.' && !leadingBlank) {
        state = kName;
        name.clear();
      } else {
        stopped = true;
        break;
      }
    } else if (state == kName) {
      if (c == '\n') state = kBrace;
      else if (name.size() < kMaxBlockName) name += char(c);
    } else if (state == kBrace) {
      if (c != '{') {
        stopped = true;
        break;
      }
      state = kBlock;
      blockStart = int32_t(m_textPosition);
    } else if (c == '}') {
      // The block ends before the line end that precedes its "}".
      if (AddTextBlockField(name, blockStart, int32_t(at) - 1) != 0) {
        deleteTextFields();
        return 2;
      }
      ++blocks;
      state = kLineStart;
    }
  }
  // A file that ends inside a block or its heading has lost that block.
  if (state != kLineStart) stopped = true;
  // Only a file with at least one complete block counts as damaged. If nothing complete was found,
  // the stop means that this is ordinary text, which the next branch takes whole.
  if (blocks > 0 && stopped) {
    deleteTextFields();
    m_nStatus = 3169;
    m_unreadableMemo = nullptr;
    return 1;
  }
  if (blocks == 0) {
    // Plain text becomes one field named after the table that covers the file from byte 0 to its
    // end.
    if (AddTextBlockField(m_textTableName, 0, -1) != 0) {
      deleteTextFields();
      return 2;
    }
    return 0;
  }
  m_textHasBlocks = true;
  return 0;
}

void CKesComposite::MarkAllTextBlockReferences() {
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList)
    if (f->tableSlot == kSlotResultTable && !f->isCalculated()) MarkTextBlockReferences(f);
}

// Finds names written between two backslashes and marks the fields they stand for as needed. It
// moves m_textPosition, which the parser uses too, so it cannot run in the middle of a parse.
void CKesComposite::MarkTextBlockReferences(FieldRecord* field) {
  if (!m_textFile.IsOpen() || !field || field->memoStart < 0) return;
  m_textPosition = field->memoStart;
  int64_t limit = field->memoLimit < 0 ? INT64_MAX : field->memoLimit;
  bool inName = false;
  std::string name;
  while (m_textPosition < limit) {
    int c = textFileChar();
    if (c < 0) break;
    if (c != '\\') {
      if (inName && name.size() < 100) name += char(c);
      continue;
    }
    // Backslashes alternate between opening and closing a name. Two in a row give an empty name,
    // which is skipped.
    if (!inName) {
      inName = true;
      name.clear();
      continue;
    }
    inName = false;
    int position = -1;
    if (name.empty() || !m_expr.FindFieldToken(name.c_str(), &position, true)) continue;
    FieldRecord* f = FieldByIndex(uint32_t(position));
    // A memo named inside the text is not marked.
    if (!f || f->isMemo()) continue;
    bool column = !f->isCalculated() && !f->isTotal();
    bool compiled = f->isCalculated() && !f->code.empty();
    // A total qualifies if it has neither condition text nor condition code, or has both. Text
    // without code means a condition that was not compiled, and such a total is not marked.
    bool total = f->isTotal() && f->conditionText.empty() == f->conditionCode.empty();
    if (column || compiled || total) f->kind |= kKindNeeded;
  }
}

}  // namespace kes
