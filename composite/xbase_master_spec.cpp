/*
** The Xbase master table's settings as the Master Table dialog edits
** them: the table and its alias, an index (and tag) with the key type the
** scope is typed in, and the scope's two bounds, each a typed-in text or a
** parameter field. Get fills a MasterTableSpec from the master slot and
** the scope; Validate checks the spec in a fixed order and, for another
** table, attaches it on trial through the master change of relations.cpp;
** Cancel undoes a validation, Apply stores the index with its kind's
** flags and the scope's keys.
**
** Invariant: between a validation and its cancel or apply,
** m_masterEdit.pendingIndex is the index opened on trial (owned here) and
** m_masterEdit.links the master slot's relation links as they were.
*/
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "composite/composite.h"
#include "expr/app_expr.h"
#include "expr/collation.h"
#include "expr/value_model.h"
#include "platform/bytes.h"
#include "model/table_slot.h"
#include "platform/char_case.h"
#include "platform/helpers.h"

namespace kes {

namespace {

// Results of ValidateMasterTableSpec other than 0. Whenever one is returned, errorField tells the
// dialog which entry it concerns.
constexpr int kSpecStatusNoTagChosen = 3112;
constexpr int kSpecStatusNullableKey = 3118;
constexpr int kSpecStatusNoMemory = 3121;
constexpr int kSpecStatusDuplicateAlias = 3113;
constexpr int kSpecStatusInvalidAlias = 3124;
constexpr int kSpecStatusBadLow = 3217;
constexpr int kSpecStatusBadHigh = 3218;
constexpr int kSpecStatusLowAboveHigh = 3219;
constexpr int kSpecStatusRecordRange = 3220;

// The values are distinct bits, yet errorField is always assigned whole, so it holds one of them
// or 0.
constexpr int32_t kSpecErrorTable = 1, kSpecErrorAlias = 2, kSpecErrorIndex = 4, kSpecErrorStart = 8, kSpecErrorEnd = 16;
// 23:59:59 in microseconds: the end of a day given without a time.
constexpr double kSpecEndOfDay = 86399.0 * 1e6;
// Used as the end day when none is typed, so that the order check cannot fail for a missing end.
constexpr int32_t kSpecHighestDay = 0x7FFFFFFE;

// Scope key letter of the chosen key type bits: numeric before date before
// datetime before character; 0 with none of them.
char scopeLetter(uint32_t keyType) {
  // Looks only at the type bits. Date with descending gives 'D'; with no type bit the result is 0,
  // and Apply then falls back on the earlier letter.
  if (keyType & kKeyTypeNumeric) return 'N';
  if (keyType & kKeyTypeDate) return 'D';
  if (keyType & kKeyTypeDateTime) return 'A';
  if (keyType & kKeyTypeCharacter) return 'C';
  return 0;
}

// Turns the stored scope letter back into its type bit, 0 for an unknown letter. Direction is not
// part of the letter and is handled by the callers.
uint32_t keyTypeOfLetter(char letter) {
  switch (letter) {
    case 'C': return kKeyTypeCharacter;
    case 'D': return kKeyTypeDate;
    case 'A': return kKeyTypeDateTime;
    case 'N': return kKeyTypeNumeric;
    default: return 0;
  }
}

// The index reader's failure as the status the dialogs show.
int indexOpenStatus(int readerStatus) {
  // The default covers each reader status not listed, so a failed open always ends in a non-zero
  // status.
  switch (readerStatus) {
    case 5: return 3111;
    case 8: return kSpecStatusNoTagChosen;
    case IndexStatusBlockSize: return 3115;
    case IndexStatusInvalid: return 3107;
    default: return 3110;
  }
}

// When no other character is found the whole text is erased, and an empty text means an open bound
// further on.
void skipLeadingBlanks(std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  text.erase(0, first == std::string::npos ? text.size() : first);
}

// Accepts spaces and tabs up to the terminator, so "7 " is a whole number while "7 8" is not.
bool onlyBlanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return *p == 0;
}

}  // namespace

// ---- Scope texts and their parsing ----

void CKesComposite::FreeScopeTexts() {
  m_scopeTexts[0].clear();
  m_scopeTexts[1].clear();
}

// The result is 1 only when the copy runs out of memory, and then neither the text nor the
// recorded field has changed.
int CKesComposite::SetScopeText(const std::string& text, bool isEnd) {
  try {
    m_scopeTexts[isEnd ? 1 : 0] = text;
  } catch (const std::bad_alloc&) {
    return 1;
  }
  // Keeps the field index that belongs to the bound at the time its text is set.
  m_scopeReadFields[isEnd ? 1 : 0] = isEnd ? m_xbase.m_scopeHighField : m_xbase.m_scopeLowField;
  return 0;
}

// Blanks may follow the digits, anything else sets bad, as does a text without digits. Overflow is
// not flagged: strtoll returns its limit, which checkRecordScope then refuses as out of range.
int64_t CKesComposite::ParseScopeRecordNumber(const std::string& text, bool* bad) {
  char buffer[101];
  // The copy is cut to 100 characters so that the terminator still fits in the buffer.
  const size_t n = std::min<size_t>(text.size(), 100);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  char* end = buffer;
  const long long value = std::strtoll(buffer, &end, 10);
  *bad = end == buffer || !onlyBlanks(end);
  return value;
}

// Gives the bound as a double; an empty text opens that side of the scope with the lowest or
// highest double and is not bad.
double CKesComposite::ParseScopeNumber(const std::string& text, bool* bad, bool isEnd) const {
  *bad = false;
  std::string t = text;
  skipLeadingBlanks(t);
  if (t.empty()) return isEnd ? DBL_MAX : -DBL_MAX;
  // The document's decimal character reads as the point.
  const char point = decimalChar();
  // strtod gets a point in place of the document's character, so "3,75" reads as 3.75 where the
  // comma is the decimal character.
  if (point && point != '.') std::replace(t.begin(), t.end(), point, '.');
  char* end = nullptr;
  const double value = std::strtod(t.c_str(), &end);
  // Refuses a text without a number, one with other characters after it, and results such as
  // infinity from "1e999".
  if (end == t.c_str() || !onlyBlanks(end) || !std::isfinite(value)) *bad = true;
  return value;
}

// The outputs are filled only when 0 is returned, so callers can preset them with the values of an
// open bound.
int CKesComposite::ParseScopeDateTime(const std::string& text, int32_t* day, double* time, bool isStart) {
  double t = 0.0;
  int32_t d = 0;
  const int kind = m_expr.ParseDateTimeText(text.c_str(), &t, &d);
  if (kind == -1 || kind == 3) return 1;
  // Without a typed time the start begins at 0 and the end runs to 86,399,000,000 microseconds, so
  // that one date used for both bounds covers that day.
  if (kind == 1) t = isStart ? 0.0 : kSpecEndOfDay;
  *day = d;
  *time = t;
  return 0;
}

// ---- The spec as the dialog sees it ----

void CKesComposite::GetMasterTableSpec(MasterTableSpec& spec) {
  const KesCompositeXbase& x = m_xbase;
  const XbaseFileSlot* m = x.fileSlot(0);
  // Resetting the whole spec means that a missing slot or index leaves defaults and no remains of
  // earlier contents.
  spec = MasterTableSpec{};
  if (m) {
    spec.tablePath = m->path;
    spec.alias = m->alias;
    if (m->index) {
      spec.indexPath = m->indexName;
      spec.tag = m->tagName;
      // Two sources are joined: the scope's letter for the type and the open index for the
      // direction.
      spec.keyType = keyTypeOfLetter(x.m_masterKeyType) | (m->index->descending ? int(kKeyTypeDescending) : 0);
      // Worked out from the index's kind, key length and letter, the last being the low byte of
      // keyType.
      spec.allowedTypes = int32_t(KesCompositeXbase::AdmittedKeyTypes(
          m->index->kind, m->index->keyLength, char(m->index->keyType & 0xFF)));
    }
  }
  // The dialog gets back what was typed, since the scope keys hold converted values.
  spec.startText = m_scopeTexts[0];
  spec.endText = m_scopeTexts[1];
  // Field index -1, meaning no parameter, becomes a null pointer; MasterTableSpecChanged and Apply
  // turn it back into -1.
  spec.startParam = x.m_scopeLowField >= 0 ? FieldByIndex(uint32_t(x.m_scopeLowField)) : nullptr;
  spec.endParam = x.m_scopeHighField >= 0 ? FieldByIndex(uint32_t(x.m_scopeHighField)) : nullptr;
  m_scopeReadFields[0] = x.m_scopeLowField;
  m_scopeReadFields[1] = x.m_scopeHighField;
}

bool CKesComposite::MasterTableSpecChanged(const MasterTableSpec& spec) const {
  const KesCompositeXbase& x = m_xbase;
  const XbaseFileSlot* m = x.fileSlot(0);
  // The stored letter carries no direction, so the descending bit is left out of the comparison.
  if ((spec.keyType & ~kKeyTypeDescending) != keyTypeOfLetter(x.m_masterKeyType)) return true;
  // Has to come before the slot is read below; with no slot the spec counts as changed.
  if (!m) return true;
  // Names left in a slot whose index is not open are treated as empty, to match a spec that names
  // no index.
  const std::string storedIndex = m->index ? m->indexName : std::string();
  const std::string storedTag = m->index ? m->tagName : std::string();
  // Case does not matter for paths and tags, but it does for the bound texts compared next.
  if (!equalNoCase1252(spec.tablePath, m->path) || !equalNoCase1252(spec.indexPath, storedIndex) ||
      !equalNoCase1252(spec.tag, storedTag))
    return true;
  if (spec.startText != m_scopeTexts[0] || spec.endText != m_scopeTexts[1]) return true;
  // Another parameter field for a bound (or one chosen or dropped) is a
  // change as much as another typed-in bound.
  const int32_t start = spec.startParam ? IndexOfField(spec.startParam) : -1;
  // Fields are compared by index with -1 for none, the form in which the scope stores them.
  const int32_t end = spec.endParam ? IndexOfField(spec.endParam) : -1;
  return start != x.m_scopeLowField || end != x.m_scopeHighField;
}

// Looks at an index on its own, for the dialog to learn which key types it can offer. Nothing is
// kept open and m_masterEdit is not involved.
int CKesComposite::CheckXbaseKey(const std::string& indexPath, const std::string& tag, int32_t* admitted,
                                 int* needTag) {
  *admitted = 0;
  *needTag = 0;
  IndexFile* ix = nullptr;
  if (m_indexReader.OpenIndex(indexPath, &ix, 0, tag) != 0 || !ix) {
    // Return value 0 with needTag set means that the file holds tags and none was settled on;
    // admitted stays 0 then.
    if (m_indexReader.indexStatus == IndexStatusNoTag) {
      *needTag = 1;
      return 0;
    }
    return indexOpenStatus(m_indexReader.indexStatus);
  }
  char letter = 0;
  std::string expression;
  int expressionLength = 0, keyLength = 0, unique = 0, descending = 0;
  const int header =
      m_indexReader.ReadIndexHeader(ix, &letter, &expression, &expressionLength, &keyLength, &unique, &descending);
  // The admitted types are filled only from a header that could be read, and descending is added
  // if either source reports it.
  if (header == 0) {
    *admitted = int32_t(KesCompositeXbase::AdmittedKeyTypes(ix->kind, keyLength, letter) |
                        (descending || ix->descending ? int(kKeyTypeDescending) : 0));
  }
  // Has to follow the reads of kind and direction above, and runs for a failed header as well.
  m_indexReader.CloseIndex(ix);
  return header == 0 ? 0 : 3107;
}

// Can be called with nothing pending. The pointer is cleared so that the same index is not closed
// twice.
void CKesComposite::ClosePendingIndex() {
  if (m_masterEdit.pendingIndex) m_indexReader.CloseIndex(m_masterEdit.pendingIndex);
  m_masterEdit.pendingIndex = nullptr;
}

// ---- Validation ----

namespace {

// The record-number bounds against the table's record count.
int checkRecordScope(MasterTableSpec& spec, uint32_t count) {
  bool badStart = false, badEnd = false;
  // Missing bounds take 1 and kScopeEndAll directly and cannot be bad.
  const int64_t start = spec.startText.empty() ? 1 : CKesComposite::ParseScopeRecordNumber(spec.startText, &badStart);
  const int64_t end =
      spec.endText.empty() ? kScopeEndAll : CKesComposite::ParseScopeRecordNumber(spec.endText, &badEnd);
  // Both texts are tested for being readable before any range test, the start ahead of the end.
  if (badStart) return spec.errorField = kSpecErrorStart, kSpecStatusBadLow;
  if (badEnd) return spec.errorField = kSpecErrorEnd, kSpecStatusBadHigh;
  // The default start is not measured against the count, since it would be refused for a table
  // with no records.
  if (start <= 0 || (!spec.startText.empty() && start > int64_t(count)))
    return spec.errorField = kSpecErrorStart, kSpecStatusRecordRange;
  // A typed end has to lie within the table: of 20 records, 20 passes and 21 does not. The open
  // end is let through.
  if (end <= 0 || (end != kScopeEndAll && end > int64_t(count))) return spec.errorField = kSpecErrorEnd, kSpecStatusRecordRange;
  // A scope of a single record, such as 5 to 5, is valid; only an end below the start is refused.
  if (end < start) return spec.errorField = kSpecErrorStart, kSpecStatusLowAboveHigh;
  return 0;
}

}  // namespace

// The checks run from alias to index to bounds to table, and the first failure decides the result.
// After success the trial is still open and has to be ended by ApplyMasterTableSpec or
// CancelMasterTableSpec.
int CKesComposite::ValidateMasterTableSpec(MasterTableSpec& spec) {
  KesCompositeXbase& x = m_xbase;
  XbaseFileSlot* m = x.fileSlot(0);
  spec.errorField = 0;
  skipLeadingBlanks(spec.startText);
  skipLeadingBlanks(spec.endText);
  ClearFieldMarksOnly();
  // Has to be stored while the slot still describes the old table, because ApplyMasterTableSpec
  // later returns it and sets the document's modified flag by it.
  m_masterEdit.changed = MasterTableSpecChanged(spec);

  // Only a non-empty alias is tested for being a valid name.
  if (!spec.alias.empty() && IsInvalidName(spec.alias)) return spec.errorField = kSpecErrorAlias, kSpecStatusInvalidAlias;
  // Slot 0, the master, is left out so that keeping its own alias is no duplicate.
  for (int i = 1; i < kFileSlots; ++i)
    if (const XbaseFileSlot* s = x.fileSlot(i); s && equalNoCase1252(s->alias, spec.alias))
      return spec.errorField = kSpecErrorAlias, kSpecStatusDuplicateAlias;
  if (textFileOpen() && equalNoCase1252(m_textTableName, spec.alias))
    return spec.errorField = kSpecErrorAlias, kSpecStatusDuplicateAlias;
  // All code below reads through the slot, so this test has to stay ahead of it.
  if (!m) return spec.errorField = kSpecErrorTable, kSpecStatusNoMemory;

  // A second validation in a row would otherwise overwrite the pointer to an index that is still
  // open.
  ClosePendingIndex();
  // The trial may disturb the slot's relation links, so they are copied while they are still the
  // original ones.
  m_masterEdit.links = XbaseSlotLinks::Of(*m);
  m_masterEdit.linksSaved = true;

  if (!spec.indexPath.empty()) {
    IndexFile* ix = nullptr;
    if (m_indexReader.OpenIndex(spec.indexPath, &ix, 0, spec.tag) != 0 || !ix)
      return spec.errorField = kSpecErrorIndex, indexOpenStatus(m_indexReader.indexStatus);
    if (ix->nullableKey) {
      // The index is not yet held by m_masterEdit, so nothing else would close it.
      m_indexReader.CloseIndex(ix);
      return spec.errorField = kSpecErrorIndex, kSpecStatusNullableKey;
    }
    // Held by m_masterEdit from now on, which lets Cancel close it or Apply hand it to the slot.
    m_masterEdit.pendingIndex = ix;
    int status = 0;
    const uint32_t type = spec.keyType & ~kKeyTypeDescending;
    const bool hasStart = !spec.startText.empty(), hasEnd = !spec.endText.empty();
    if (type == kKeyTypeCharacter) {
      if (hasStart && hasEnd) {
        // Compared over the end's length: a start that the end's prefix
        // sorts before is inside the scope.
        const CollationSettings cs = collation();
        // For end "Ab" the start "Abel" is compared as "Ab" and accepted, while "Ac" is refused.
        // string_view cuts without a copy and allows a start shorter than the end.
        const std::string_view start = std::string_view(spec.startText).substr(0, spec.endText.size());
        if (collateCompare(start, spec.endText, cs.comparisons, cs.compareCase) > 0)
          spec.errorField = kSpecErrorStart, status = kSpecStatusLowAboveHigh;
      }
    } else if (type == kKeyTypeNumeric) {
      bool badStart = false, badEnd = false;
      // An empty start or end turns into an extreme double, so a scope open on one side passes the
      // order check.
      const double start = ParseScopeNumber(spec.startText, &badStart, false);
      const double end = ParseScopeNumber(spec.endText, &badEnd, true);
      if (badStart) spec.errorField = kSpecErrorStart, status = kSpecStatusBadLow;
      else if (badEnd) spec.errorField = kSpecErrorEnd, status = kSpecStatusBadHigh;
      else if (end < start) spec.errorField = kSpecErrorStart, status = kSpecStatusLowAboveHigh;
    } else if (type == kKeyTypeDateTime) {
      // Presets for bounds that are not typed: day 0 and the highest day. Parsing replaces them
      // only on success.
      int32_t startDay = 0, endDay = kSpecHighestDay;
      double startTime = 0.0, endTime = 0.0;
      if (hasStart && ParseScopeDateTime(spec.startText, &startDay, &startTime, true))
        spec.errorField = kSpecErrorStart, status = kSpecStatusBadLow;
      else if (hasEnd && ParseScopeDateTime(spec.endText, &endDay, &endTime, false))
        spec.errorField = kSpecErrorEnd, status = kSpecStatusBadHigh;
      else if (endDay < startDay || (endDay == startDay && endTime < startTime))
        spec.errorField = kSpecErrorStart, status = kSpecStatusLowAboveHigh;
    } else {
      // This branch serves date keys and a spec without any type bit. The date order has to be
      // loaded before ParseDateText is used.
      m_expr.LoadDateOrder();
      auto parse = [&](const std::string& text, int32_t empty) {
        if (text.empty()) return empty;
        // The parser wants writable text; the copy protects what the user typed.
        std::string copy = text;
        return m_expr.ParseDateText(copy.data());
      };
      // kMaxDateMarker is the parser's answer for a text it cannot read, so it is tested before
      // the two days are compared.
      const int32_t start = parse(spec.startText, 0), end = parse(spec.endText, kSpecHighestDay);
      if (start == kMaxDateMarker) spec.errorField = kSpecErrorStart, status = kSpecStatusBadLow;
      else if (end == kMaxDateMarker) spec.errorField = kSpecErrorEnd, status = kSpecStatusBadHigh;
      else if (end < start) spec.errorField = kSpecErrorStart, status = kSpecStatusLowAboveHigh;
    }
    if (status) {
      // Nothing but the index has been tried up to here, so closing it is enough.
      ClosePendingIndex();
      return status;
    }
  } else if (equalNoCase1252(spec.tablePath, m->path)) {
    // Without an index the bounds are record numbers, checked at once only if the table stays the
    // same. A new table's bounds are checked after it is attached.
    m_masterRecordCount = m->recordCount;
    if (const int status = checkRecordScope(spec, m->recordCount)) return status;
  }

  // Neither a new table nor a new alias is asked for, so no master change is begun. A pending
  // index is kept for Apply.
  if (equalNoCase1252(spec.tablePath, m->path) && equalNoCase1252(spec.alias, m->alias)) return 0;

  // Another table (or alias): attached on trial.
  ClearFieldMarksOnly();
  const bool sameTable = equalNoCase1252(spec.tablePath, m->path);
  // A bare engine (no table slot of the report) only renames.
  if (sameTable && !tableSlot(m_masterSlot)) return 0;
  // A failed begin leaves masterChangePending unset, so Cancel would skip the change; links and
  // index are put right on the spot.
  if (const int status = BeginMasterChange()) {
    m_masterEdit.links.ApplyTo(*m);
    ClosePendingIndex();
    return status;
  }
  m_change.slot = m_masterSlot;
  // The old alias is kept for finishing the change, as Apply writes the new one over it.
  m_change.oldAlias = m->alias;
  // Has to be set ahead of ChangeMasterTable, since the Cancel below looks at it to decide whether
  // a table must be brought back.
  m_masterEdit.masterChangePending = true;
  if (sameTable) return 0;
  if (const int status = ChangeMasterTable(m_masterSlot, spec.tablePath.c_str())) {
    // Brings the old table back first; the spec is not altered by it and gets its error field
    // afterwards.
    CancelMasterTableSpec();
    spec.errorField = kSpecErrorTable;
    return status;
  }
  // The pointer is read anew and tested, since the table behind slot 0 has just been changed.
  m = x.fileSlot(0);
  if (spec.indexPath.empty() && m) {
    m_masterRecordCount = m->recordCount;
    // Now the bounds can be held against the new table's own count; a failure takes the whole
    // trial back.
    if (const int status = checkRecordScope(spec, m->recordCount)) {
      CancelMasterTableSpec();
      return status;
    }
  }
  // The old table's fields without a column of the same name and type go
  // when the change is applied: the dialog asks first.
  for (const FieldRecord* f = m_pFieldList; f && spec.errorField == 0; f = f->nextInList)
    if (f->tableSlot == kSlotExcluded && !FindMatchingField(f)) spec.errorField = kSpecErrorTable;
  return 0;
}

void CKesComposite::CancelMasterTableSpec() {
  ClearFieldMarksOnly();
  ClosePendingIndex();
  if (m_masterEdit.masterChangePending) {
    // The old table opened again with the fields set aside; the columns
    // of the table tried are dropped.
    if (m_change.changing) {
      // Closing comes first because the old table is opened into the same slot.
      CloseTableSlot(m_masterSlot, false);
      backToOldTable(m_masterSlot);
    }
    m_change = MasterChange{};
    // Releases one recompile hold; the test keeps the counter from becoming negative.
    if (m_recompileHold > 0) --m_recompileHold;
    m_masterEdit.masterChangePending = false;
  }
  // The slot is looked up only here, after the old table has returned to it, and the links go back
  // only if a validation saved them.
  if (XbaseFileSlot* m = m_xbase.fileSlot(0); m && m_masterEdit.linksSaved) m_masterEdit.links.ApplyTo(*m);
  m_masterEdit.linksSaved = false;
  // The fields may have changed with the table, so their evaluation and reading orders are made
  // again last.
  OrderByDependency();
  BuildReadingOrder(false);
}

// ---- Applying ----

bool CKesComposite::ApplyMasterTableSpec(const MasterTableSpec& spec) {
  KesCompositeXbase& x = m_xbase;
  // Taken from the preceding validation; the spec is not compared again, since the slot may
  // already hold the new table.
  const bool changed = m_masterEdit.changed;
  ClearFieldMarksOnly();
  // The alias first: finishing the change renames it in the expressions.
  if (TableSlot* t = m_masterSlot >= 0 ? tableSlot(m_masterSlot) : nullptr)
    copyTextCut(t->alias, sizeof t->alias, spec.alias);
  if (m_masterEdit.masterChangePending) {
    int result = 0;
    // Completes the table change that validation began. The flag is then cleared so that no later
    // Cancel tries to reverse it.
    FinishMasterChange(true, &result);
    m_masterEdit.masterChangePending = false;
  }
  XbaseFileSlot* m = x.fileSlot(0);
  if (!m) {
    // Nobody else would take over the pending index when there is no master slot.
    ClosePendingIndex();
    return changed;
  }
  if (m_masterEdit.linksSaved) m_masterEdit.links.ApplyTo(*m);
  m_masterEdit.linksSaved = false;
  copyTextCut(m->alias, sizeof m->alias, spec.alias);
  m->keyIndexFlag = 0;

  // The index passes from m_masterEdit to this method, which gives it to the slot or closes it
  // below.
  IndexFile* ix = m_masterEdit.pendingIndex;
  m_masterEdit.pendingIndex = nullptr;
  // Read before the scope is reset, as it is needed again when the spec chooses no type.
  const char previousLetter = x.m_masterKeyType;
  x.ResetScope();
  if (ix && !spec.indexPath.empty()) {
    m->index = ix;
    ++x.m_openFiles;
    if (m->ansiText) ix->ansiKeys = 1;
    // Removes the key format of the index used before; the switch then sets the flag that fits the
    // new kind, if any.
    m->readState &= ~(kReadNtxKeys | kReadBinaryKeys);
    int keyLength = ix->keyLength;
    const char indexLetter = char(ix->keyType & 0xFF);
    switch (ix->kind) {
      case IndexKindNtx:
        m->readState |= kReadNtxKeys;
        break;
      case IndexKindIdx:
      case IndexKindCompactIdx:
      case IndexKindCdx:
        // Sets the letter in the low byte to 'C' and keeps the remaining bits of keyType.
        ix->keyType = (ix->keyType & ~0xFFu) | uint32_t('C');
        m->readState |= kReadBinaryKeys;
        // Eight bytes is the size of the double that stands for a numeric key here.
        if (spec.keyType & kKeyTypeNumeric) keyLength = 8;
        break;
      case IndexKindKesx:
        if (indexLetter == 'N' || indexLetter == 'D') keyLength = 8;
        break;
      default:
        break;
    }
    if (ix->kind == IndexKindMdx || ix->kind == IndexKindCdx || ix->kind == IndexKindWdxTag)
      m->fileFlags |= kFileCompactIndex;
    if (ix->kind == IndexKindNsx) m->fileFlags |= kFileIndexKind8;
    // Slot and scope must agree on the key length, so both take the adjusted value.
    m->keyLength = uint32_t(keyLength);
    x.m_masterKeyLength = keyLength;
    const char letter = scopeLetter(spec.keyType);
    x.m_masterKeyType = letter ? letter : previousLetter;
    m->indexName = spec.indexPath;
  } else {
    // The spec names no index, so a pending one is closed and not attached.
    if (ix) m_indexReader.CloseIndex(ix);
    m->indexName.clear();
  }
  m->tagName = spec.tag;
  // Needs the key length and type set above, and has to run before the bounds are written into the
  // keys.
  x.AllocateScopeKeys();
  x.m_scopeLowField = spec.startParam ? IndexOfField(spec.startParam) : -1;
  x.m_scopeHighField = spec.endParam ? IndexOfField(spec.endParam) : -1;
  m_scopeReadFields[0] = x.m_scopeLowField;
  m_scopeReadFields[1] = x.m_scopeHighField;

  for (const bool isEnd : {false, true}) {
    const std::string& text = isEnd ? spec.endText : spec.startText;
    m_scopeTexts[isEnd ? 1 : 0] = text;
    if (!m->index) {
      bool bad = false;
      // The value -1 marks a missing text and selects the default bound, as do bad texts and
      // numbers below 1. "40" is stored as 40, with kScopeEndAll as the upper limit.
      const int64_t n = text.empty() ? -1 : ParseScopeRecordNumber(text, &bad);
      (isEnd ? x.m_scopeEnd : x.m_scopeStart) =
          n > 0 && !bad ? uint32_t(std::min<int64_t>(n, kScopeEndAll)) : isEnd ? kScopeEndAll : 1;
      continue;
    }
    // Nothing typed means nothing to write: the key keeps the contents it was allocated with.
    if (text.empty()) continue;
    std::string& key = isEnd ? x.m_scopeHighKey : x.m_scopeLowKey;
    switch (x.m_masterKeyType) {
      case 'C':
        std::fill(key.begin(), key.end(), '\0');
        // The copy stops one byte short of the key's end, which keeps a zero after the text: a key
        // of 21 bytes takes up to 20 characters.
        std::memcpy(key.data(), text.data(), std::min(text.size(), key.size() - 1));
        break;
      case 'N': {
        std::fill(key.begin(), key.end(), '\0');
        if (m->readState & kReadNtxKeys) {
          std::string number = text.substr(0, 39);
          // Keys of this kind are compared as text, so the number is brought into the index's
          // length and decimals first. On failure the key is left as zeros.
          if (KesCompositeXbase::FormatNumericScopeText(m->index->keyLength, m->index->itemSize, number) == 0)
            std::memcpy(key.data(), number.data(), std::min(number.size(), key.size() - 1));
        } else {
          bool bad = false;
          // Bytes 0 to 7 take the double and the typed text starts at byte 8. A key of 9 bytes or
          // fewer has no room for the text and holds the number alone.
          storeDouble(reinterpret_cast<uint8_t*>(key.data()), ParseScopeNumber(text, &bad, isEnd));
          // The text as entered stays behind the number, for the scope's
          // texts and the report file.
          if (key.size() > 9) std::memcpy(key.data() + 8, text.data(), std::min(text.size(), key.size() - 9));
        }
        break;
      }
      case 'A': {
        int32_t day = kBlankDate;
        double time = 0.0;
        // The key is set only from a readable text. Passing !isEnd makes a high bound without a
        // time reach to the end of its day.
        if (ParseScopeDateTime(text, &day, &time, !isEnd) == 0) x.SetDateTimeScopeKey(isEnd, day, time);
        break;
      }
      case 'D': {
        m_expr.LoadDateOrder();
        std::string copy = text;
        const int32_t day = m_expr.ParseDateText(copy.data());
        // The parser's marker for an unreadable date is replaced by the blank date before it is
        // stored.
        x.SetDateScopeKey(isEnd, day == kMaxDateMarker ? kBlankDate : day);
        break;
      }
      default:
        break;
    }
  }

  // Runs after the index and the saved links are in the slot, because relations are derived from
  // its final state.
  x.ComputeRelationLevels();
  x.BuildRelationTree();
  // A circular dependency is shown to the user but does not take the applied spec back.
  if (FieldRecord* cycle = OrderByDependency()) ReportEvalOrderError(cycle);
  x.MarkPartialKeyFiles();
  // An Apply that changes nothing leaves the document unmodified, and an engine without a host
  // skips the step.
  if (changed && m_pHost) m_pHost->SetModifiedFlag(true);
  return changed;
}

}  // namespace kes
