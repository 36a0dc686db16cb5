/*
** The Xbase master table's settings as the Master Table dialog edits
** them: the table and its alias, an index (and tag) with the key type the
** scope is typed in, and the scope's two bounds, each a typed-in text or a
** parameter field. Get fills a MasterTableSettings from the master slot and
** the scope; Validate checks the settings in a fixed order and, for another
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
#include "platform/file.h"
#include "platform/helpers.h"

namespace kes {

namespace {

// Statuses that ValidateMasterTableSettings returns. A non-zero status comes with errorField set
// to the setting at fault, and 0 means the settings were accepted.
constexpr int kSettingsStatusNoTagChosen = 3112;
constexpr int kSettingsStatusNullableKey = 3118;
constexpr int kSettingsStatusNoMemory = 3121;
constexpr int kSettingsStatusDuplicateAlias = 3113;
constexpr int kSettingsStatusInvalidAlias = 3124;
constexpr int kSettingsStatusBadLow = 3217;
constexpr int kSettingsStatusBadHigh = 3218;
constexpr int kSettingsStatusLowAboveHigh = 3219;
constexpr int kSettingsStatusRecordRange = 3220;

// Each value is a separate bit, but the code assigns errorField rather than combining bits, so it
// names one setting at a time.
constexpr int32_t kSettingsErrorTable = 1, kSettingsErrorAlias = 2, kSettingsErrorIndex = 4, kSettingsErrorStart = 8, kSettingsErrorEnd = 16;
// 23:59:59 in microseconds: the end of a day given without a time.
constexpr double kSettingsEndOfDay = 86399.0 * 1e6;
// Stands in for an empty end date, so that a scope with only a start passes the end-before-start
// checks.
constexpr int32_t kSettingsHighestDay = 0x7FFFFFFE;

// Scope key letter of the chosen key type bits: numeric before date before
// datetime before character; 0 with none of them.
char scopeLetter(uint32_t keyType) {
  // The descending bit is not tested here: numeric with descending still gives 'N', and descending
  // alone gives 0, on which Apply keeps the letter it had.
  if (keyType & kKeyTypeNumeric) return 'N';
  if (keyType & kKeyTypeDate) return 'D';
  if (keyType & kKeyTypeDateTime) return 'A';
  if (keyType & kKeyTypeCharacter) return 'C';
  return 0;
}

// Reverses scopeLetter for a single letter. The direction of the index has no letter, so callers
// add or mask kKeyTypeDescending themselves.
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
  // Any reader status without a case of its own ends as the general 3110, so a failed open cannot
  // come out as 0.
  switch (readerStatus) {
    case 5: return 3111;
    case 8: return kSettingsStatusNoTagChosen;
    case IndexStatusBlockSize: return 3115;
    case IndexStatusInvalid: return 3107;
    default: return 3110;
  }
}

// A text of nothing but blanks becomes empty, which the scope code takes as no bound. Blanks at
// the end are kept.
void skipLeadingBlanks(std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  text.erase(0, first == std::string::npos ? text.size() : first);
}

// Tells whether a number parse used up the whole text: the rest of "12  " passes, the rest of
// "12x" does not.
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

// Returns 0, or 1 when memory runs out; in that case the old text and its recorded field both stay
// as they were.
int CKesComposite::SetScopeText(const std::string& text, bool isEnd) {
  try {
    m_scopeTexts[isEnd ? 1 : 0] = text;
  } catch (const std::bad_alloc&) {
    return 1;
  }
  // Records the bound's parameter field as it stood when the text was set, as
  // GetMasterTableSettings does for both bounds.
  m_scopeReadFields[isEnd ? 1 : 0] = isEnd ? m_xbase.m_scopeHighField : m_xbase.m_scopeLowField;
  return 0;
}

// Reads a decimal number that may be followed by blanks: "25 " gives 25, while "25a" and an empty
// text set bad. A number too large for the type comes back as strtoll's limit without bad, so
// callers need their own range check.
int64_t CKesComposite::ParseScopeRecordNumber(const std::string& text, bool* bad) {
  char buffer[101];
  // Leaves one of the 101 bytes for the terminator; characters after the first hundred are not
  // read.
  const size_t n = std::min<size_t>(text.size(), 100);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  char* end = buffer;
  const long long value = std::strtoll(buffer, &end, 10);
  *bad = end == buffer || !onlyBlanks(end);
  return value;
}

// An empty text is no error but an open bound: the lowest double for the start, the highest for
// the end.
double CKesComposite::ParseScopeNumber(const std::string& text, bool* bad, bool isEnd) const {
  *bad = false;
  std::string t = text;
  skipLeadingBlanks(t);
  if (t.empty()) return isEnd ? DBL_MAX : -DBL_MAX;
  // The document's decimal character reads as the point.
  const char point = decimalChar();
  // With a decimal comma "12,5" reads as 12.5. Every comma is replaced, so "1,2,5" becomes
  // "1.2.5", where strtod stops at the second point and the rest makes the text bad.
  if (point && point != '.') std::replace(t.begin(), t.end(), point, '.');
  char* end = nullptr;
  const double value = std::strtod(t.c_str(), &end);
  // The finite test refuses what strtod accepts without giving a usable bound, such as "1e999",
  // "inf" or "nan".
  if (end == t.c_str() || !onlyBlanks(end) || !std::isfinite(value)) *bad = true;
  return value;
}

// Returns 0 on success and 1 for an unreadable text. The day and time are written on success only,
// so a caller's starting values survive a failure.
int CKesComposite::ParseScopeDateTime(const std::string& text, int32_t* day, double* time, bool isStart) {
  double t = 0.0;
  int32_t d = 0;
  const int kind = m_expr.ParseDateTimeText(text.c_str(), &t, &d);
  if (kind == -1 || kind == 3) return 1;
  // A bound without a time covers its whole day: the start gets 0 and the end 86,399,000,000
  // microseconds.
  if (kind == 1) t = isStart ? 0.0 : kSettingsEndOfDay;
  *day = d;
  *time = t;
  return 0;
}

// ---- The settings as the dialog sees it ----

void CKesComposite::GetMasterTableSettings(MasterTableSettings& settings) {
  const KesCompositeXbase& x = m_xbase;
  const XbaseFileSlot* m = x.fileSlot(0);
  // Cleared first, so that without a master slot or an open index the matching settings keep their
  // defaults instead of values from an earlier call.
  settings = MasterTableSettings{};
  if (m) {
    settings.tablePath = m->path;
    settings.alias = m->alias;
    if (m->index) {
      settings.indexPath = m->indexName;
      settings.tag = m->tagName;
      // The type comes from the scope's letter but the direction from the open index, because the
      // letter cannot express it.
      settings.keyType = keyTypeOfLetter(x.m_masterKeyType) | (m->index->descending ? int(kKeyTypeDescending) : 0);
      // The dialog may offer only key types this index can serve. The key letter sits in the low
      // byte of keyType, hence the mask.
      settings.allowedTypes = int32_t(KesCompositeXbase::AdmittedKeyTypes(
          m->index->kind, m->index->keyLength, char(m->index->keyType & 0xFF)));
    }
  }
  // The bounds come from the texts as typed, not from the binary scope keys, so they return to the
  // dialog unchanged.
  settings.startText = m_scopeTexts[0];
  settings.endText = m_scopeTexts[1];
  // A negative field index means that the bound has no parameter field.
  settings.startParam = x.m_scopeLowField >= 0 ? FieldByIndex(uint32_t(x.m_scopeLowField)) : nullptr;
  settings.endParam = x.m_scopeHighField >= 0 ? FieldByIndex(uint32_t(x.m_scopeHighField)) : nullptr;
  m_scopeReadFields[0] = x.m_scopeLowField;
  m_scopeReadFields[1] = x.m_scopeHighField;
}

bool CKesComposite::MasterTableSettingsChanged(const MasterTableSettings& settings) const {
  const KesCompositeXbase& x = m_xbase;
  const XbaseFileSlot* m = x.fileSlot(0);
  // The descending bit is masked off because keyTypeOfLetter never returns it; left in, any
  // descending index would count as a change.
  if ((settings.keyType & ~kKeyTypeDescending) != keyTypeOfLetter(x.m_masterKeyType)) return true;
  // Without a master slot there is nothing to compare with, and the lines below read through the
  // pointer.
  if (!m) return true;
  // Without an open index the stored names count as empty, so a name left in the slot does not
  // show up as a change.
  const std::string storedIndex = m->index ? m->indexName : std::string();
  const std::string storedTag = m->index ? m->tagName : std::string();
  // Paths and tags are compared without regard to case, the bound texts below exactly, since case
  // can matter in a character key.
  if (!equalNoCase1252(settings.tablePath, m->path) || !equalNoCase1252(settings.indexPath, storedIndex) ||
      !equalNoCase1252(settings.tag, storedTag))
    return true;
  if (settings.startText != m_scopeTexts[0] || settings.endText != m_scopeTexts[1]) return true;
  // Another parameter field for a bound (or one chosen or dropped) is a
  // change as much as another typed-in bound.
  const int32_t start = settings.startParam ? IndexOfField(settings.startParam) : -1;
  // No parameter maps to -1, the same value Apply stores, so two bounds without a parameter
  // compare equal.
  const int32_t end = settings.endParam ? IndexOfField(settings.endParam) : -1;
  return start != x.m_scopeLowField || end != x.m_scopeHighField;
}

// Probes an index for the key types it admits without touching the pending validation: the index
// is opened, its header read and the index closed again.
int CKesComposite::CheckXbaseKey(const std::string& indexPath, const std::string& tag, int32_t* admitted,
                                 int* needTag) {
  *admitted = 0;
  *needTag = 0;
  IndexFile* ix = nullptr;
  if (m_indexReader.OpenIndex(indexPath, &ix, 0, tag) != 0 || !ix) {
    // A file that needs a tag is not a failure here: the result is 0 with needTag set and no
    // admitted types, so the caller can ask for the tag and call again.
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
  // Either the header or the opened index can report descending order; one of them is enough to
  // set the bit.
  if (header == 0) {
    *admitted = int32_t(KesCompositeXbase::AdmittedKeyTypes(ix->kind, keyLength, letter) |
                        (descending || ix->descending ? int(kKeyTypeDescending) : 0));
  }
  // Closed whether or not the header could be read, and only after the kind and direction were
  // taken from it.
  m_indexReader.CloseIndex(ix);
  return header == 0 ? 0 : 3107;
}

// Clearing the pointer makes a second call do nothing, so validation, cancel and apply can each
// call this without knowing whether an index is pending.
void CKesComposite::ClosePendingIndex() {
  if (m_masterEdit.pendingIndex) m_indexReader.CloseIndex(m_masterEdit.pendingIndex);
  m_masterEdit.pendingIndex = nullptr;
}

// ---- Validation ----

namespace {

// The record count the table's header holds now: another program may have
// shrunk or grown the table since it was opened. The count at open when
// the header cannot be read.
uint32_t currentRecordCount(const XbaseFileSlot& slot) {
  // Opened for reading with sharing allowed, so that a program working on the table at the same
  // time is not locked out.
  CFile file;
  uint8_t count[4];
  if (!file.Open(slot.path, CFile::modeRead | CFile::shareDenyNone) || file.ReadAt(4, count, 4) != 4)
    return slot.recordCount;
  return loadU32(count);
}

// The record-number bounds against the table's record count.
int checkRecordScope(MasterTableSettings& settings, uint32_t count) {
  bool badStart = false, badEnd = false;
  // An empty start is record 1 and an empty end is kScopeEndAll; neither is parsed, so the bad
  // flags stay false for them.
  const int64_t start = settings.startText.empty() ? 1 : CKesComposite::ParseScopeRecordNumber(settings.startText, &badStart);
  const int64_t end =
      settings.endText.empty() ? kScopeEndAll : CKesComposite::ParseScopeRecordNumber(settings.endText, &badEnd);
  // The comma expression sets the field at fault and then returns the status after it.
  if (badStart) return settings.errorField = kSettingsErrorStart, kSettingsStatusBadLow;
  if (badEnd) return settings.errorField = kSettingsErrorEnd, kSettingsStatusBadHigh;
  // Only a typed start is held against the count. An empty table with no bounds therefore passes,
  // although its default start of 1 lies above a count of 0.
  if (start <= 0 || (!settings.startText.empty() && start > int64_t(count)))
    return settings.errorField = kSettingsErrorStart, kSettingsStatusRecordRange;
  // The open end is exempt from the count. With 50 records a typed end of 50 passes and 60 is
  // refused.
  if (end <= 0 || (end != kScopeEndAll && end > int64_t(count))) return settings.errorField = kSettingsErrorEnd, kSettingsStatusRecordRange;
  // Equal bounds are allowed and select one record; 10 to 5 is reported at the start.
  if (end < start) return settings.errorField = kSettingsErrorStart, kSettingsStatusLowAboveHigh;
  return 0;
}

}  // namespace

// On success the trial stays in place, with the index pending and perhaps another table attached,
// until Apply or Cancel ends it. A result of 0 can still carry errorField set to the table, which
// is a question for the user and not a refusal.
int CKesComposite::ValidateMasterTableSettings(MasterTableSettings& settings) {
  KesCompositeXbase& x = m_xbase;
  XbaseFileSlot* m = x.fileSlot(0);
  settings.errorField = 0;
  skipLeadingBlanks(settings.startText);
  skipLeadingBlanks(settings.endText);
  ClearFieldMarksOnly();
  // Taken after the trimming, so that added leading blanks are no change, and before the trial
  // below alters the slot compared with. Apply relies on this result.
  m_masterEdit.changed = MasterTableSettingsChanged(settings);

  // An empty alias skips the name check but still goes through the duplicate checks below.
  if (!settings.alias.empty() && IsInvalidName(settings.alias)) return settings.errorField = kSettingsErrorAlias, kSettingsStatusInvalidAlias;
  // Starts at 1 because slot 0 is the master itself, whose own alias may stay.
  for (int i = 1; i < kFileSlots; ++i)
    if (const XbaseFileSlot* s = x.fileSlot(i); s && equalNoCase1252(s->alias, settings.alias))
      return settings.errorField = kSettingsErrorAlias, kSettingsStatusDuplicateAlias;
  if (textFileOpen() && equalNoCase1252(m_textTableName, settings.alias))
    return settings.errorField = kSettingsErrorAlias, kSettingsStatusDuplicateAlias;
  if (!m) return settings.errorField = kSettingsErrorTable, kSettingsStatusNoMemory;

  // Drops the index of an earlier validation that was neither applied nor cancelled, before its
  // pointer is overwritten.
  ClosePendingIndex();
  // Saved before anything is attached; Cancel and Apply both write these links back to the slot.
  m_masterEdit.links = XbaseSlotLinks::Of(*m);
  m_masterEdit.linksSaved = true;

  if (!settings.indexPath.empty()) {
    IndexFile* ix = nullptr;
    if (m_indexReader.OpenIndex(settings.indexPath, &ix, 0, settings.tag) != 0 || !ix)
      return settings.errorField = kSettingsErrorIndex, indexOpenStatus(m_indexReader.indexStatus);
    // Not pending yet at this point, so the refused index has to be closed here.
    if (ix->nullableKey) {
      m_indexReader.CloseIndex(ix);
      return settings.errorField = kSettingsErrorIndex, kSettingsStatusNullableKey;
    }
    // From here m_masterEdit owns the index, and each failure below has to release it through
    // ClosePendingIndex or Cancel.
    m_masterEdit.pendingIndex = ix;
    int status = 0;
    const uint32_t type = settings.keyType & ~kKeyTypeDescending;
    const bool hasStart = !settings.startText.empty(), hasEnd = !settings.endText.empty();
    if (type == kKeyTypeCharacter) {
      if (hasStart && hasEnd) {
        // Compared over the end's length: a start that the end's prefix
        // sorts before is inside the scope.
        const CollationSettings cs = collation();
        // With end "Sm", start "Smith" is cut to "Sm", compares equal and passes. Uncut it would
        // sort after the end and be refused, though the end is meant to take in keys that begin
        // with it.
        const std::string_view start = std::string_view(settings.startText).substr(0, settings.endText.size());
        if (collateCompare(start, settings.endText, cs.comparisons, cs.compareCase) > 0)
          settings.errorField = kSettingsErrorStart, status = kSettingsStatusLowAboveHigh;
      }
    } else if (type == kKeyTypeNumeric) {
      bool badStart = false, badEnd = false;
      // A missing bound becomes the lowest or highest double, so the order check can fail only
      // when both were typed.
      const double start = ParseScopeNumber(settings.startText, &badStart, false);
      const double end = ParseScopeNumber(settings.endText, &badEnd, true);
      if (badStart) settings.errorField = kSettingsErrorStart, status = kSettingsStatusBadLow;
      else if (badEnd) settings.errorField = kSettingsErrorEnd, status = kSettingsStatusBadHigh;
      else if (end < start) settings.errorField = kSettingsErrorStart, status = kSettingsStatusLowAboveHigh;
    } else if (type == kKeyTypeDateTime) {
      // The defaults stand for missing bounds. For the same day typed twice without times, 0
      // against 23:59:59 keeps the scope valid.
      int32_t startDay = 0, endDay = kSettingsHighestDay;
      double startTime = 0.0, endTime = 0.0;
      if (hasStart && ParseScopeDateTime(settings.startText, &startDay, &startTime, true))
        settings.errorField = kSettingsErrorStart, status = kSettingsStatusBadLow;
      else if (hasEnd && ParseScopeDateTime(settings.endText, &endDay, &endTime, false))
        settings.errorField = kSettingsErrorEnd, status = kSettingsStatusBadHigh;
      else if (endDay < startDay || (endDay == startDay && endTime < startTime))
        settings.errorField = kSettingsErrorStart, status = kSettingsStatusLowAboveHigh;
    } else {
      // Takes dates and also settings with no type bit. The date order is loaded first because the
      // parsing below depends on it.
      m_expr.LoadDateOrder();
      auto parse = [&](const std::string& text, int32_t empty) {
        if (text.empty()) return empty;
        // ParseDateText takes a writable buffer, so it works on a copy and the typed text stays
        // intact.
        std::string copy = text;
        return m_expr.ParseDateText(copy.data());
      };
      const int32_t start = parse(settings.startText, 0), end = parse(settings.endText, kSettingsHighestDay);
      if (start == kMaxDateMarker) settings.errorField = kSettingsErrorStart, status = kSettingsStatusBadLow;
      else if (end == kMaxDateMarker) settings.errorField = kSettingsErrorEnd, status = kSettingsStatusBadHigh;
      else if (end < start) settings.errorField = kSettingsErrorStart, status = kSettingsStatusLowAboveHigh;
    }
    if (status) {
      // A bad bound gives up the index before any table is tried, so no master change needs
      // undoing.
      ClosePendingIndex();
      return status;
    }
  } else if (equalNoCase1252(settings.tablePath, m->path)) {
    // Record bounds are checked here only for the present table; for another table the check waits
    // until it is attached and its own count is known.
    m_masterRecordCount = currentRecordCount(*m);
    if (const int status = checkRecordScope(settings, m_masterRecordCount)) return status;
  }

  // With table and alias unchanged there is nothing to attach; an index opened above stays pending
  // for Apply.
  if (equalNoCase1252(settings.tablePath, m->path) && equalNoCase1252(settings.alias, m->alias)) return 0;

  // Another table (or alias): attached on trial.
  ClearFieldMarksOnly();
  const bool sameTable = equalNoCase1252(settings.tablePath, m->path);
  // A bare engine (no table slot of the report) only renames.
  if (sameTable && !tableSlot(m_masterSlot)) return 0;
  // When the change cannot begin, nothing is marked pending, so links and index are undone here
  // directly instead of through Cancel.
  if (const int status = BeginMasterChange()) {
    m_masterEdit.links.ApplyTo(*m);
    ClosePendingIndex();
    return status;
  }
  m_change.slot = m_masterSlot;
  m_change.oldAlias = m->alias;
  // Set before the table is changed, because the Cancel after a failure undoes the change only
  // when this flag is set.
  m_masterEdit.masterChangePending = true;
  if (sameTable) return 0;
  if (const int status = ChangeMasterTable(m_masterSlot, settings.tablePath.c_str())) {
    // Cancel does not touch the settings, so the error field can be set after it.
    CancelMasterTableSettings();
    settings.errorField = kSettingsErrorTable;
    return status;
  }
  // Fetched again because the slot now has to describe the table just attached.
  m = x.fileSlot(0);
  if (settings.indexPath.empty() && m) {
    m_masterRecordCount = m->recordCount;
    if (const int status = checkRecordScope(settings, m->recordCount)) {
      // The field at fault that checkRecordScope set survives the cancel and reaches the dialog.
      CancelMasterTableSettings();
      return status;
    }
  }
  // The old table's fields without a column of the same name and type go
  // when the change is applied: the dialog asks first.
  for (const FieldRecord* f = m_pFieldList; f && settings.errorField == 0; f = f->nextInList)
    if (f->tableSlot == kSlotExcluded && !FindMatchingField(f)) settings.errorField = kSettingsErrorTable;
  return 0;
}

void CKesComposite::CancelMasterTableSettings() {
  ClearFieldMarksOnly();
  ClosePendingIndex();
  if (m_masterEdit.masterChangePending) {
    // The old table opened again with the fields set aside; the columns
    // of the table tried are dropped.
    if (m_change.changing) {
      // The tried table has to be closed before the old one can take the same slot again.
      CloseTableSlot(m_masterSlot, false);
      backToOldTable(m_masterSlot);
    }
    m_change = MasterChange{};
    // Gives back one level of the recompile hold, without going below zero.
    if (m_recompileHold > 0) --m_recompileHold;
    m_masterEdit.masterChangePending = false;
  }
  // Done after the old table is back in its slot, so that the saved links land on the table they
  // belong to. The flag cleared next stops a second cancel from writing them again.
  if (XbaseFileSlot* m = m_xbase.fileSlot(0); m && m_masterEdit.linksSaved) m_masterEdit.links.ApplyTo(*m);
  m_masterEdit.linksSaved = false;
  // Both orders are rebuilt even when only an index was pending, after the slot has its final
  // state.
  OrderByDependency();
  BuildReadingOrder(false);
}

// ---- Applying ----

bool CKesComposite::ApplyMasterTableSettings(const MasterTableSettings& settings) {
  KesCompositeXbase& x = m_xbase;
  // Found by the last validation and not worked out again here, so a validation has to come before
  // Apply.
  const bool changed = m_masterEdit.changed;
  ClearFieldMarksOnly();
  // The alias first: finishing the change renames it in the expressions.
  if (TableSlot* t = m_masterSlot >= 0 ? tableSlot(m_masterSlot) : nullptr)
    copyTextCut(t->alias, sizeof t->alias, settings.alias);
  if (m_masterEdit.masterChangePending) {
    int result = 0;
    // Makes the trial final. After this the flag is cleared, so that a later Cancel does not try
    // to go back to the old table.
    FinishMasterChange(true, &result);
    m_masterEdit.masterChangePending = false;
  }
  XbaseFileSlot* m = x.fileSlot(0);
  if (!m) {
    // With no slot to take the index over, it has to be closed here or it would stay open.
    ClosePendingIndex();
    return changed;
  }
  if (m_masterEdit.linksSaved) m_masterEdit.links.ApplyTo(*m);
  m_masterEdit.linksSaved = false;
  copyTextCut(m->alias, sizeof m->alias, settings.alias);
  m->keyIndexFlag = 0;

  // Ownership leaves m_masterEdit here; with the pointer cleared, a later ClosePendingIndex cannot
  // close the index the slot is using.
  IndexFile* ix = m_masterEdit.pendingIndex;
  m_masterEdit.pendingIndex = nullptr;
  // Kept from before the reset for settings that name no key type.
  const char previousLetter = x.m_masterKeyType;
  x.ResetScope();
  if (ix && !settings.indexPath.empty()) {
    m->index = ix;
    ++x.m_openFiles;
    if (m->ansiText) ix->ansiKeys = 1;
    ix->dosCodePage = m->keyCodePage();
    // Both key format flags are cleared first so that none remains from the index used before; the
    // switch sets at most one.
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
        // Only the low byte, the key letter, is replaced; the upper bits of keyType stay.
        ix->keyType = (ix->keyType & ~0xFFu) | uint32_t('C');
        m->readState |= kReadBinaryKeys;
        // A numeric key is held as an 8-byte double, whatever length the index gives.
        if (settings.keyType & kKeyTypeNumeric) keyLength = 8;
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
    // The slot and the scope get the same adjusted length, not the one in the index.
    m->keyLength = uint32_t(keyLength);
    x.m_masterKeyLength = keyLength;
    const char letter = scopeLetter(settings.keyType);
    x.m_masterKeyType = letter ? letter : previousLetter;
    m->indexName = settings.indexPath;
  } else {
    // An index can still be pending when the path is empty; it is closed because the slot will not
    // take it over.
    if (ix) m_indexReader.CloseIndex(ix);
    m->indexName.clear();
  }
  m->tagName = settings.tag;
  // Comes after the key length and type are set and before the loop below, which writes into the
  // keys within their size.
  x.AllocateScopeKeys();
  x.m_scopeLowField = settings.startParam ? IndexOfField(settings.startParam) : -1;
  x.m_scopeHighField = settings.endParam ? IndexOfField(settings.endParam) : -1;
  m_scopeReadFields[0] = x.m_scopeLowField;
  m_scopeReadFields[1] = x.m_scopeHighField;

  for (const bool isEnd : {false, true}) {
    const std::string& text = isEnd ? settings.endText : settings.startText;
    m_scopeTexts[isEnd ? 1 : 0] = text;
    if (!m->index) {
      bool bad = false;
      // An empty, unreadable or non-positive text falls back to the open bound: 1 for the start,
      // kScopeEndAll for the end. "25" gives 25, and larger numbers are capped at kScopeEndAll
      // before the narrowing cast.
      const int64_t n = text.empty() ? -1 : ParseScopeRecordNumber(text, &bad);
      (isEnd ? x.m_scopeEnd : x.m_scopeStart) =
          n > 0 && !bad ? uint32_t(std::min<int64_t>(n, kScopeEndAll)) : isEnd ? kScopeEndAll : 1;
      continue;
    }
    // An empty bound leaves the key as AllocateScopeKeys made it.
    if (text.empty()) continue;
    std::string& key = isEnd ? x.m_scopeHighKey : x.m_scopeLowKey;
    switch (x.m_masterKeyType) {
      case 'C':
        std::fill(key.begin(), key.end(), '\0');
        // Copies at most one byte less than the key holds, so the last byte stays zero: a key of
        // 11 bytes takes 10 characters.
        std::memcpy(key.data(), text.data(), std::min(text.size(), key.size() - 1));
        break;
      case 'N': {
        std::fill(key.begin(), key.end(), '\0');
        if (m->readState & kReadNtxKeys) {
          std::string number = text.substr(0, 39);
          // The number is rewritten in place in the form of the index's text keys; if that fails,
          // the key stays all zeros.
          if (KesCompositeXbase::FormatNumericScopeText(m->index->keyLength, m->index->itemSize, number) == 0)
            std::memcpy(key.data(), number.data(), std::min(number.size(), key.size() - 1));
        } else {
          bool bad = false;
          // The double fills bytes 0 to 7. In a key of 20 bytes, up to 11 characters of the text
          // follow from byte 8, and the last byte stays zero.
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
        // An unreadable text leaves the key alone. The negated isEnd asks for the start of the day
        // for the low bound and its last second for the high one.
        if (ParseScopeDateTime(text, &day, &time, !isEnd) == 0) x.SetDateTimeScopeKey(isEnd, day, time);
        break;
      }
      case 'D': {
        m_expr.LoadDateOrder();
        std::string copy = text;
        const int32_t day = m_expr.ParseDateText(copy.data());
        // An unreadable date is stored as a blank date, so that the marker value does not get into
        // the key.
        x.SetDateScopeKey(isEnd, day == kMaxDateMarker ? kBlankDate : day);
        break;
      }
      default:
        break;
    }
  }

  // The relation data is worked out again only now that index, links and key length are final.
  x.ComputeRelationLevels();
  x.BuildRelationTree();
  // A cycle among the fields is reported, but the settings stay applied.
  if (FieldRecord* cycle = OrderByDependency()) ReportEvalOrderError(cycle);
  x.MarkPartialKeyFiles();
  if (changed && m_pHost) m_pHost->SetModifiedFlag(true);
  return changed;
}

}  // namespace kes
