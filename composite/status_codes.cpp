// Engine status codes and their messages: one table for both editions.
#include <cstdio>

#include "composite/composite.h"
#include "platform/edition.h"

namespace kes {

namespace {

// A listed code can still be silent: where sql is null and xbaseOwn is false, as for 3074, both
// editions get no message. Leaving such an entry out would instead give the code the default text.
struct StatusText {
  int code;
  const char* sql;    // null: no message
  const char* xbase;  // null: as the SQL edition; "" with xbaseOwn: default text
  // Tells an Xbase text of its own apart from "no difference". Where it is false, as for 3113, the
  // xbase column is not read and both editions show the sql text.
  bool xbaseOwn;      // the Xbase edition has its own entry (maybe none)
};

// Serves codes that have no entry as well as entries that name it. Its %s takes the caller's
// insert.
constexpr const char* kDefaultText = "Cannot read %s database";

// A code should stand here once, since the search stops at its first match; the ascending order is
// not relied on. A text may hold one conversion, and GetEngineErrorText measures just two forms:
// %lu as three characters and anything else as two.
constexpr StatusText kStatusTexts[] = {
    {1, "Internal file setup error", nullptr, false},
    {3073, "Look-up failure", nullptr, false},
    {3074, nullptr, nullptr, false},
    {3075, nullptr, nullptr, false},
    {3076, "Scan failure", nullptr, false},
    {3082, "Group scan failure", nullptr, false},
    {3090, "Not a database table", "Not a database file", true},
    {3091, "Cannot open database table (table may be in use)", nullptr, false},
    {3092, "Table contains unknown field type", nullptr, false},
    {3093, "Cannot open memo file for", nullptr, false},
    {3094, "Insufficient file handles", nullptr, false},
    {3095, "No data in worksheet range", nullptr, false},
    {3096, "Database encrypted", nullptr, false},
    {3097, nullptr, nullptr, false},
    {3098, "Table contains no supported fields", nullptr, false},
    {3106, "Cannot open index file (file may be in use)", nullptr, false},
    {3107, "Invalid index file", nullptr, false},
    {3108, "Linking and index key fields are different types", nullptr, false},
    {3110, "Cannot read index file", nullptr, false},
    {3111, kDefaultText, nullptr, false},
    {3112, nullptr, nullptr, false},
    {3113, "Duplicate alias", nullptr, false},
    {3114, "Match length must be between 1 and %d", nullptr, false},
    {3115, "Index block size not supported", nullptr, false},
    {3116, "Index tag not found", nullptr, false},
    {3117, "Cannot scan using total-related linking field", nullptr, false},
    {3118, "", "Cannot use index or tag on NULLable key", true},
    {3121, "Insufficient memory", nullptr, false},
    {3123, "Invalid filter in control file", nullptr, false},
    {3124, "Invalid alias", nullptr, false},
    {3126, "Cannot delete join field '%s'", "Cannot delete linking field '%s'", true},
    {3169, "Cannot read memo file", nullptr, false},
    {3170, "Cannot open text file (file may be in use)", nullptr, false},
    {3172, "Record caching error", nullptr, false},
    {3173, "Cannot create record cache", nullptr, false},
    {3174, "Record caching error", nullptr, false},
    {3175, "Cannot write record cache", nullptr, false},
    {3176, "Cannot read record cache", nullptr, false},
    {3177, "Cannot create components file", nullptr, false},
    {3178, "Cannot write components file", nullptr, false},
    {3185, "Cannot open totals file", nullptr, false},
    {3186, "Cannot read totals index", nullptr, false},
    {3187, "Cannot read components file", nullptr, false},
    {3188, nullptr, nullptr, false},
    {3189, "Cannot create totals index", nullptr, false},
    {3190, "Sort and group fields are out of synch", nullptr, false},
    {3191, "Pre-processed total at unassigned group level", nullptr, false},
    {3192, "Unsupported totals sort", nullptr, false},
    {3193, "Cannot create totals file", nullptr, false},
    {3194, "Pre-processed total at total-related group level", nullptr, false},
    {3195, "Cannot filter on running total if any totals are pre-processed",
     "Cannot query on running total if any totals are pre-processed", true},
    {3196, "Can filter only on highest level pre-processed totals",
     "Can query only on highest level pre-processed totals", true},
    {3197, "Unsupported combination of pre-processed totals", nullptr, false},
    {3198, "Cannot sort or group on running-total-related field", nullptr, false},
    {3199, "Cannot sort or group on running-total-related field", nullptr, false},
    {3200, "Cannot read totals file", nullptr, false},
    {3201, "Cannot write totals file", nullptr, false},
    {3202, "Cannot write totals index", nullptr, false},
    {3217, "Invalid low scope", nullptr, false},
    {3218, "Invalid high scope", nullptr, false},
    {3219, "Low value is greater than high value", nullptr, false},
    {3220, kDefaultText, "Record number scope must be between 1 and %lu", true},
    {3233, "Invalid REPORTVIEW name list", kDefaultText, true},
    {3234, "Empty statement", kDefaultText, true},
    {3235, "", kDefaultText, true},
    {3236, "Missing REPORTVIEW name", kDefaultText, true},
    {3237, "Missing AS", kDefaultText, true},
    {3238, "Missing SELECT", kDefaultText, true},
    {3239, "Missing result table field name", kDefaultText, true},
    {3240, "Duplicate result table field name: '%s'", kDefaultText, true},
    {3241, "Missing stored procedure name", kDefaultText, true},
};

// Returns a pointer into the constant table, so it stays valid. Null means that the code is not
// listed, which callers must keep apart from a listed code without text.
const StatusText* findStatus(int code) {
  for (const StatusText& s : kStatusTexts)
    if (s.code == code) return &s;
  return nullptr;
}

}  // namespace

// For callers with nothing to insert: a %s in the text is then replaced by nothing.
const char* CKesComposite::GetEngineErrorText(int code) { return GetEngineErrorText(code, {}); }

// The result points into m_messageText, so the next call that builds a text overwrites it; a
// caller that wants to keep it must copy it. Null means that nothing is to be shown.
const char* CKesComposite::GetEngineErrorText(int code, std::string_view insert) {
  const StatusText* s = findStatus(code);
  const char* text = kDefaultText;
  // An unlisted code skips this line and keeps the default text. For 3090 the Xbase edition gets
  // "Not a database file" and the SQL edition "Not a database table".
  if (s) text = (isXbase() && s->xbaseOwn) ? s->xbase : s->sql;
  if (!text) return nullptr;
  std::string_view t(text);
  m_messageText.clear();
  // Each text has at most one insert; it is placed here rather than handed
  // to a formatter, so no stored text can act as a format.
  size_t at = t.find('%');
  // A text without a conversion is used whole and the insert is dropped, as with 3093.
  if (at == std::string_view::npos) {
    m_messageText = t;
    return m_messageText.c_str();
  }
  m_messageText = t.substr(0, at);
  std::string_view conversion = t.substr(at);
  // The rfind with position 0 tests only the start of the string. For 3126 in the SQL edition the
  // % stands at 26 and two characters are skipped, so the closing quote at 28 is all that follows
  // the name.
  size_t conversionLen = conversion.rfind("%lu", 0) == 0 ? 3 : 2;
  // The values for these codes come from the composite's own state, and the caller's insert is
  // ignored for them. The state must therefore be current when the text is asked for.
  if (code == 3114) {
    m_messageText += std::to_string(m_longestMatch);
  } else if (code == 3220) {
    // With no records the upper bound would read 0, below the lower bound of 1, so the whole
    // message is replaced, including the part already stored.
    if (m_masterRecordCount == 0) {
      m_messageText = "Cannot apply record number scope to empty master table";
      return m_messageText.c_str();
    }
    m_messageText += std::to_string(m_masterRecordCount);
  } else if (code == 3126 || code == 3240) {
    // For 3240 AttachTable stores the repeated column name here before it returns the code.
    m_messageText += m_statusName;
  } else {
    m_messageText += insert;
  }
  m_messageText += t.substr(at + conversionLen);
  return m_messageText.c_str();
}

// False for the three codes whose texts say that a table, index or text file cannot be opened and
// may be in use.
bool CKesComposite::IsReportableStatus(int code) { return code != 3091 && code != 3106 && code != 3170; }

void CKesComposite::ShowEngineMessage(int code) { ShowEngineMessageFor(nullptr, code); }

void CKesComposite::ShowEngineMessageFor(QWidget* owner, int code) {
  // The SQL edition does not show 3091 through this path, although GetEngineErrorText still has a
  // text for it.
  if (code == 3091 && !isXbase()) return;
  const char* text = GetEngineErrorText(code);
  // Silent codes come back as null and end here. The host is handed a pointer into m_messageText,
  // not a string of its own.
  if (!text || !m_pHost) return;
  m_pHost->ShowEngineText(owner, text);
}

}  // namespace kes
