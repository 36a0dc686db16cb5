/*
 * Measures, converts and walks the criteria token stream in its raw byte form; the compiled tree
 * is not touched here. CriteriaTokenLength is the one place that knows how long a token is, and
 * both the conversions and the walks step from lead byte to lead byte with it. The walks read
 * references 4 bytes wide, so a narrowed stream has to be widened by ConvertCriteriaRefs first.
 * Edits happen in place and never change a token's length. A stream that still holds stored keys
 * must pass through ResolveCriteriaAfterLoad before the methods that look fields up by index can
 * make sense of it.
 */
#include "expr/criteria_stream.h"

#include <cstring>

#include "expr/expr_engine.h"
#include "expr/eval_context.h"
#include "platform/bytes.h"
#include "resources/strings.h"

namespace kes {

size_t CriteriaTokenLength(const uint8_t* token, size_t remaining, int refWidth) {
  if (remaining == 0) return 0;
  size_t n;
  switch (token[0]) {
    case kCriteriaFieldRef: n = 1 + size_t(refWidth); break;
    case '"':
    case '&': {
      // The search covers only the bytes after the lead byte, so it cannot leave the stream. The
      // bytes '"', 'A', 'B', 0 give n = 4; a text whose zero is missing gives 0.
      const void* nul = std::memchr(token + 1, 0, remaining - 1);
      if (!nul) return 0;
      n = size_t(static_cast<const uint8_t*>(nul) - token) + 1;
      break;
    }
    case '#':
    case '1': n = 9; break;
    case '$': n = 5; break;
    case '%': n = 2; break;
    case '0': n = 13; break;
    // The end byte 0 counts as a one-byte token too, so callers stop at the length they were
    // given, not at the end token.
    default: n = 1; break;
  }
  return n <= remaining ? n : 0;
}

// Example: a reference and a number take 5 + 9 = 14 bytes wide and 3 + 9 = 12 narrowed.
size_t KesCompositeCriteria::CriteriaConvertedLength(const uint8_t* stream, size_t length, int widen) {
  if (!stream) return 0;
  int from = widen ? 2 : 4;
  size_t out = 0;
  for (size_t at = 0; at < length;) {
    size_t n = CriteriaTokenLength(stream + at, length - at, from);
    if (n == 0) return out + (length - at);
    out += stream[at] == kCriteriaFieldRef ? size_t(widen ? 5 : 3) : n;
    at += n;
  }
  return out;
}

int KesCompositeCriteria::ConvertCriteriaRefs(const uint8_t* source, size_t length, uint8_t* target,
                                              size_t capacity, int widen) {
  if (!source) return 1;
  int from = widen ? 2 : 4;
  size_t out = 0;
  for (size_t at = 0; at < length;) {
    size_t n = CriteriaTokenLength(source + at, length - at, from);
    // The target may already hold the tokens copied before the failure, so its content counts only
    // when the answer is 0.
    if (n == 0) return 1;
    if (source[at] == kCriteriaFieldRef) {
      // Each write is checked first, so out never exceeds capacity and this subtraction cannot
      // wrap.
      if (capacity - out < size_t(widen ? 5 : 3)) return 1;
      target[out++] = kCriteriaFieldRef;
      if (widen) {
        // Zero extension turns a stored 0xFFFF into 65535, not into -1.
        storeU32(target + out, loadU16(source + at + 1));
        out += 4;
      } else {
        storeU16(target + out, uint16_t(loadU32(source + at + 1)));
        out += 2;
      }
    } else {
      if (capacity - out < n) return 1;
      std::memcpy(target + out, source + at, n);
      out += n;
    }
    at += n;
  }
  return 0;
}

}  // namespace kes

// ---- Walks over the field references ----

namespace kes {

namespace {

// Calls visit(reference bytes) for each field reference of a 4-byte
// stream; stops at a token that runs past the end.
template <class Visit>
void forEachReference(uint8_t* stream, size_t length, Visit visit) {
  if (!stream) return;
  for (size_t at = 0; at < length;) {
    // The length is taken before the visit and does not depend on the reference's value, so a
    // visitor may overwrite the four bytes.
    size_t n = CriteriaTokenLength(stream + at, length - at, 4);
    if (n == 0) return;
    if (stream[at] == kCriteriaFieldRef) visit(stream + at + 1);
    at += n;
  }
}

}  // namespace

KesCompositeCriteria::~KesCompositeCriteria() = default;

bool KesCompositeCriteria::WalkCriteriaRefs(uint8_t* stream, size_t length,
                                            CriteriaRefCallback callback, void* context) {
  bool deleted = false;
  forEachReference(stream, length, [&](uint8_t* ref) {
    int32_t v = callback(int32_t(loadU32(ref)), context);
    storeU32(ref, uint32_t(v));
    if (v == -1) deleted = true;
  });
  return deleted;
}

bool KesCompositeCriteria::RenumberCriteriaRefs(uint8_t* stream, size_t length, int n) {
  bool deleted = false;
  forEachReference(stream, length, [&](uint8_t* ref) {
    uint32_t v = loadU32(ref);
    // With n = 3, references 2, 3 and 4 become 2, -1 and 3. The upper bound keeps a -1 from an
    // earlier deletion at -1, and it is reported again.
    if (v == uint32_t(n)) v = uint32_t(-1);
    else if (v > uint32_t(n) && v < 0xFFFFFF00u) --v;
    storeU32(ref, v);
    if (v == uint32_t(-1)) deleted = true;
  });
  return deleted;
}

void KesCompositeCriteria::ReplaceCriteriaRef(uint8_t* stream, size_t length, int n, int m) {
  forEachReference(stream, length, [&](uint8_t* ref) {
    if (int32_t(loadU32(ref)) == n) storeU32(ref, uint32_t(m));
  });
}

// Despite the name this answers whether n occurs, not how often.
bool KesCompositeCriteria::CountCriteriaRefs(const uint8_t* stream, size_t length, int n) {
  bool found = false;
  forEachReference(const_cast<uint8_t*>(stream), length, [&](uint8_t* ref) {
    if (int32_t(loadU32(ref)) == n) found = true;
  });
  return found;
}

void KesCompositeCriteria::MarkCriteriaFields(const uint8_t* stream, size_t length) {
  EvalContext& c = ctx();
  forEachReference(const_cast<uint8_t*>(stream), length, [&](uint8_t* ref) {
    if (FieldRecord* f = c.FieldByIndex(loadU32(ref))) f->kind |= kKindNeeded;
  });
}

std::string_view KesCompositeCriteria::CheckTotalFilterChange(FieldRecord* field, const uint8_t* stream,
                                                              size_t length) {
  EvalContext& c = ctx();
  // Marks left from earlier work would count as hits below, so they go before this field gets its
  // own.
  c.ClearFieldMarksOnly();
  if (field) field->kind |= kKindWorkMark;
  c.MarkDependentsQuiet();
  bool hit = false;
  forEachReference(const_cast<uint8_t*>(stream), length, [&](uint8_t* ref) {
    const FieldRecord* f = c.FieldByIndex(loadU32(ref));
    if (f && (f->kind & (kKindWorkMark | kKindDeleteMark))) hit = true;
  });
  c.ClearFieldMarksOnly();
  return hit ? resourceString(1426) : std::string_view();
}

// The mark tested here is the preprocessed flag, not the work or delete marks of
// CheckTotalFilterChange.
bool KesCompositeCriteria::CriteriaUsesMarkedFields(const uint8_t* stream, size_t length) const {
  const EvalContext& c = ctx();
  bool found = false;
  forEachReference(const_cast<uint8_t*>(stream), length, [&](uint8_t* ref) {
    const FieldRecord* f = c.FieldByIndex(loadU32(ref));
    if (f && (f->flags & kFlagPreprocessed)) found = true;
  });
  return found;
}

bool KesCompositeCriteria::CriteriaNeedsScan(const uint8_t* stream, size_t length) const {
  const EvalContext& c = ctx();
  bool found = false;
  forEachReference(const_cast<uint8_t*>(stream), length, [&](uint8_t* ref) {
    const FieldRecord* f = c.FieldByIndex(loadU32(ref));
    if (f && ((f->kind & kKindOnTotal) || (f->flags & kFlagTotal)) && !(f->flags & kFlagPreprocessed))
      found = true;
  });
  return found;
}

bool KesCompositeCriteria::FieldUsesLowerTotalLevel(int n) const {
  const EvalContext& c = ctx();
  int highest = c.LowestTotalLevel();
  if (highest == -1) return false;
  const FieldRecord* t = c.FieldByIndex(uint32_t(n));
  // Follows linkedField from a field on a total to the total itself. The guard ends the walk if
  // the links form a circle.
  for (int guard = 0; t && !t->isTotal() && guard <= c.fieldCount(); ++guard) {
    if (!(t->kind & kKindOnTotal)) return false;
    t = c.FieldByIndex(uint32_t(t->linkedField));
  }
  // Any reset level other than the one from LowestTotalLevel counts: with that at 1, a field
  // linked to a preprocessed total of level 2 gives true.
  return t && t->isPreprocessedTotal() && t->resetLevel != highest;
}

bool KesCompositeCriteria::CriteriaUsesLowerTotalLevel(const uint8_t* stream, size_t length) const {
  bool found = false;
  forEachReference(const_cast<uint8_t*>(stream), length, [&](uint8_t* ref) {
    if (FieldUsesLowerTotalLevel(int32_t(loadU32(ref)))) found = true;
  });
  return found;
}

void KesCompositeCriteria::CheckCriteriaLiterals(uint8_t* stream, size_t length) {
  uint8_t hard = ctx().collation().hardSpace;
  if (!stream || hard == ' ') return;
  for (size_t at = 0; at < length;) {
    size_t n = CriteriaTokenLength(stream + at, length - at, 4);
    if (n == 0) return;
    if (stream[at] == kCritText || stream[at] == kCritMemoText)
      for (size_t k = at + 1; k + 1 < at + n; ++k)
        if (stream[k] == hard) stream[k] = ' ';
    at += n;
  }
}

bool KesCompositeCriteria::ResolveCriteriaAfterLoad(uint8_t* stream, size_t length,
                                                    const int32_t* storedKeys) {
  EvalContext& c = ctx();
  bool deleted = false;
  forEachReference(stream, length, [&](uint8_t* ref) {
    int32_t key = int32_t(loadU32(ref));
    int32_t position = -1;
    int i = 0;
    for (const FieldRecord* f = c.firstField(); f; f = f->nextInList, ++i) {
      // storedKeys is read in step with the field list, so it needs an entry for each field in it.
      // Placeholders are passed over but still counted: with keys 10, 20, 20 and a placeholder at
      // position 1, key 20 resolves to 2.
      int32_t fieldKey = storedKeys ? storedKeys[i] : i;
      if (fieldKey == key && !(f->options & kOptDoubtfulRelation)) {
        position = i;
        break;
      }
    }
    storeU32(ref, uint32_t(position));
    if (position == -1) deleted = true;
  });
  c.setCriteriaChanged(deleted);
  return deleted;
}

}  // namespace kes
