/*
** The built-ins of the Xbase edition that read the report's tables or
** look a value up in another table: DELETED, SCANNING, RECCOUNT,
** LUPDATE, BLANKNUM, ISBLANK, LOSCOPE, HISCOPE and the five lookups.
** They reach the tables only through EvalContext; a context without
** tables answers as a report without them (false, 0, blank values).
**
** A lookup never fails the expression: whatever goes wrong (no file, no
** index, no such field or key) gives the function's blank value.
*/
#include "expr/builtins_xbase.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "expr/app_expr.h"
#include "expr/builtin_table.h"
#include "expr/builtins_string.h"
#include "expr/eval_context.h"
#include "expr/expr_engine.h"
#include "expr/value_model.h"
#include "model/field_record.h"
#include "platform/bytes.h"

namespace kes {

// ---- The context's defaults: a report without tables ----

bool EvalContext::tableRecordDeleted(int) const { return false; }
bool EvalContext::tableScanning(int) const { return false; }
long EvalContext::tableRecordCount(int) const { return 0; }
int EvalContext::tableWriteTime(int, int64_t*) const { return -1; }
std::string EvalContext::scopeValueText(bool) { return {}; }
int EvalContext::LookupTableValue(const TableLookupCall&, uint8_t*) { return 1; }
std::string EvalContext::defaultIndexExtension() const { return {}; }

namespace {

int pushTableTest(ExprEngine& c, bool (EvalContext::*test)(int) const) {
  const int slot = c.PopTableRef();
  c.PushNumber((c.context().*test)(slot) ? 1.0 : 0.0);
  return 0;
}

// An omitted optional table means the master table.
int popOptionalTable(ExprEngine& c) {
  if (c.callArgCount != 1) {
    c.PopElements(c.callArgCount);
    return c.context().masterSlot();
  }
  return c.TestNullMarker() ? c.context().masterSlot() : c.PopTableRef();
}

int pushScopeText(ExprEngine& c, bool isEnd) {
  if (c.callArgCount != 1 || !c.TestNullMarker()) return 2;
  const std::string text = c.context().scopeValueText(isEnd);
  pushText(c, text.data(), std::min(text.size(), size_t(BuiltinTextLimit(c))));
  return 0;
}

// A popped text copied into a name buffer of its own, cut to its size.
constexpr size_t kLookupNameSize = 261;
void popName(ExprEngine& c, char (&out)[kLookupNameSize]) {
  const char* s = c.PopString(c.stringBuffer1);
  const size_t n = strnlen(s, kLookupNameSize - 1);
  std::memcpy(out, s, n);
  out[n] = 0;
}

// Whether the last part of a path names an extension.
bool hasExtension(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\' || *p == ':') name = p + 1;
  return std::strchr(name, '.') != nullptr;
}

void appendExtension(char (&name)[kLookupNameSize], std::string_view extension) {
  const size_t n = std::strlen(name);
  if (n + 1 + extension.size() >= kLookupNameSize) return;
  name[n] = '.';
  std::memcpy(name + n + 1, extension.data(), extension.size());
  name[n + 1 + extension.size()] = 0;
}

void replaceHardSpaces(char* text, uint8_t hardSpace) {
  for (; *text; ++text)
    if (uint8_t(*text) == hardSpace) *text = ' ';
}

enum class LookupResult { Text, Date, Logical, Number, DateTime };

// YYYYMMDD (trailing blanks dropped) as a day number: blank for an empty
// or blank text, 0x7FFFFFFF for a text that is no date.
int32_t lookedUpDate(const char* value) {
  char mdy[9] = {};
  const size_t n = strnlen(value, 8);
  char ymd[9] = "        ";
  std::memcpy(ymd, value, n);
  std::memcpy(mdy, ymd + 4, 2);
  std::memcpy(mdy + 2, ymd + 6, 2);
  std::memcpy(mdy + 4, ymd, 4);
  size_t len = 8;
  while (len && mdy[len - 1] == ' ') mdy[--len] = 0;
  int32_t day = kBlankDate;
  if (KesAppExpr::ParseMdyText(mdy, &day)) day = 0x7FFFFFFF;
  return day;
}

int evalLookup(ExprEngine& c, LookupResult form) {
  EvalContext& ctx = c.context();
  char tag[kLookupNameSize] = {}, index[kLookupNameSize] = {}, table[kLookupNameSize] = {},
       field[kLookupNameSize] = {};
  if (c.callArgCount >= 5 && !c.TestNullMarker()) {
    popName(c, tag);
    for (char* p = tag; *p; ++p)
      if (*p >= 'a' && *p <= 'z') *p = char(*p - 'a' + 'A');
  }
  popName(c, index);
  const std::string extension = ctx.defaultIndexExtension();
  if (!hasExtension(index) && !extension.empty()) appendExtension(index, extension);
  popName(c, table);
  if (!hasExtension(table)) appendExtension(table, "DBF");
  if (form == LookupResult::Text) {
    const uint8_t hardSpace = ctx.collation().hardSpace;
    replaceHardSpaces(index, hardSpace);
    replaceHardSpaces(table, hardSpace);
  }
  popName(c, field);

  TableLookupCall call{table, index, tag, field};
  uint8_t key[kDateValueSize] = {};
  if (c.IsTopNumeric()) {
    call.kind = kKindNumeric;
    storeDouble(key, c.PopNumber());
    call.key = key;
  } else if (c.IsTopDate()) {
    // The engine writes a date key as its index wants it: YYYYMMDD text
    // for NTX, the Julian day number for the others.
    call.kind = kKindDate;
    storeU32(key, uint32_t(c.PopDate()));
    storeDouble(key + 4, 0.0);
    call.key = key;
  } else if (c.IsTopDateOrTime()) {
    const DateTimeValue v = c.PopDateTime();
    call.kind = kKindDate;
    storeU32(key, uint32_t(v.day));
    storeDouble(key + 4, v.time);
    call.key = key;
  } else {
    call.kind = 0;
    call.key = reinterpret_cast<const uint8_t*>(c.PopString(c.stringBuffer1));
  }

  uint8_t value[kLookupValueSize] = {};
  const bool found = ctx.LookupTableValue(call, value) == 0;
  const char* text = reinterpret_cast<const char*>(value);
  switch (form) {
    case LookupResult::Text: {
      if (!found) {
        pushText(c, "", 0);
        break;
      }
      // The text comes in the engine's form, read through its table's
      // code page.
      size_t n = strnlen(text, kLookupValueSize - 1);
      pushText(c, text, std::min(n, size_t(BuiltinTextLimit(c))));
      break;
    }
    case LookupResult::Date: c.PushDate(found ? lookedUpDate(text) : kBlankDate); break;
    case LookupResult::Logical: c.PushNumber(found && (value[0] | 0x20) == 't' ? 1.0 : 0.0); break;
    case LookupResult::Number: {
      double d = 0.0;
      if (found) d = loadDouble(value);
      else KesAppExpr::GetNullNumber(&d);
      c.PushNumber(d);
      break;
    }
    case LookupResult::DateTime: {
      if (!found) {
        // The blank datetime, as ISBLANK and every reader take it.
        double blankTime = 0.0;
        KesAppExpr::GetNullNumber(&blankTime);
        c.PushDateTime(kBlankDate, blankTime);
        break;
      }
      const int32_t julian = int32_t(loadU32(value));
      const int64_t ms = int32_t(loadU32(value + 4));
      const double time = ms == 0 ? 0.0 : double((ms + 1) / 1000) * 1000000.0;
      c.PushDateTime(julian - 2305508, time);
      break;
    }
  }
  return 0;
}

}  // namespace

int EvalDeleted(ExprEngine& c) { return pushTableTest(c, &EvalContext::tableRecordDeleted); }
int EvalScanning(ExprEngine& c) { return pushTableTest(c, &EvalContext::tableScanning); }

int EvalRecCount(ExprEngine& c) {
  const int slot = c.PopTableRef();
  c.PushNumber(double(c.context().tableRecordCount(slot)));
  return 0;
}

int EvalLupdate(ExprEngine& c) {
  const int slot = popOptionalTable(c);
  int64_t seconds = 0;
  const int found = c.context().tableWriteTime(slot, &seconds);
  if (found < 0) {
    c.PushDate(kBlankDate);
    return 0;
  }
  if (found > 0) return 1;
  const std::time_t t = std::time_t(seconds);
  std::tm local{};
  if (!localtime_r(&t, &local)) return 1;
  DateRecord r;
  r.year = local.tm_year + 1900;
  r.month = uint8_t(local.tm_mon + 1);
  r.day = uint8_t(local.tm_mday);
  int32_t day = 0;
  if (KesAppExpr::DateToDayNumber(r, &day)) return 1;
  c.PushDate(day);
  return 0;
}

int EvalBlankNum(ExprEngine& c) {
  c.PopElements(c.callArgCount);
  double d = 0.0;
  KesAppExpr::GetNullNumber(&d);
  c.PushNumber(d);
  return 0;
}

int EvalIsBlank(ExprEngine& c) {
  bool blank = false;
  if (c.IsTopNumeric()) {
    blank = isNullNumber(c.PopNumberRaw());
  } else {
    blank = c.IsTopEmpty();
  }
  c.PushNumber(blank ? 1.0 : 0.0);
  return 0;
}

int EvalLoScope(ExprEngine& c) { return pushScopeText(c, false); }
int EvalHiScope(ExprEngine& c) { return pushScopeText(c, true); }

int EvalCLookup(ExprEngine& c) { return evalLookup(c, LookupResult::Text); }
int EvalDLookup(ExprEngine& c) { return evalLookup(c, LookupResult::Date); }
int EvalLLookup(ExprEngine& c) { return evalLookup(c, LookupResult::Logical); }
int EvalNLookup(ExprEngine& c) { return evalLookup(c, LookupResult::Number); }
int EvalDtLookup(ExprEngine& c) { return evalLookup(c, LookupResult::DateTime); }

}  // namespace kes
