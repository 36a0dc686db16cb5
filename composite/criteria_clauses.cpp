/*
** The selection as clause records: the stream described as clauses with
** their values as text, the checks of one clause and of all clauses, and
** the clauses written back into a stream. The values text is read with
** the expression tokenizer; one walk (walkValues) reads it for the check
** and for the writing, so what passes the check is what is written.
**
** A described stream reads back to the same stream: numbers are written
** as the shortest text that reads back to the same double, texts between
** a quote character that none of them holds.
*/
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "composite/composite.h"
#include "composite/criteria_clauses.h"
#include "expr/app_expr.h"
#include "expr/doc_date_text.h"
#include "expr/doc_time_text.h"
#include "expr/tokenizer.h"
#include "expr/value_model.h"
#include "model/table_slot.h"
#include "platform/char_case.h"
#include "platform/edition.h"
#include "platform/helpers.h"

namespace kes {

namespace {

// Turns the selection between its byte stream in m_criteria and an array of clauses that a user
// can edit. Describing goes from stream to clauses; checking and building go back, both reading
// the values text through walkValues. The expression engine m_expr is shared state: it holds the
// normalised text during a walk and the date order that patterns are read by. Describing and
// checking load that order, building does not, and building also ignores errors in the values.
// Clauses must therefore pass TestCriteria before BuildCriteriaStream, which may also rely on
// operators the check has rewritten.
constexpr std::string_view kIncludeAllWhere = "Include all records where ";

// One value token of a values text.
enum ValueKind {
  // kValueMinusAlone is a minus with no number after it, and kValueOther a token that cannot be a
  // value. The check answers both with error 11.
  kValueEnd, kValueComma, kValueNumber, kValueField, kValueTrue, kValueFalse, kValueText, kValueDate,
  kValueDateTime, kValueTime, kValueAmbiguous, kValueOther, kValueMinusAlone,
};
struct ValueToken {
  ValueKind kind = kValueEnd;
  // Counted in the normalised text of the expression engine, from the token's first character
  // after blanks.
  int offset = 0;
  double number = 0.0;  // a number (negated after "-") or a time
  // A day number or, at kPatternThreshold and above, a packed date pattern with wildcards.
  int32_t day = kBlankDate;
  int32_t field = -1;
  // Points into the buffer given to readValueToken, so the next token overwrites it. Whoever needs
  // the text longer must copy it.
  const uint8_t* text = nullptr;  // a text, zero-ended, blanks as hard spaces
  size_t textLength = 0;
  bool blankDate = false;         // "{}": the blank date
  bool invalid = false;           // a date that is no date
  bool empty = false;             // an empty place
};

// The error for a value of the wrong kind, chosen by the field and not by the value: a text given
// to a numeric field is 4, a number given to a date field is 6. Text and memo fields fall to 5.
uint32_t typeErrorOf(const FieldRecord* f) {
  switch (f->type()) {
    case kKindNumeric: return 4;
    case kKindLogical: return 10;
    case kKindDate: return 6;
    case kKindDateTime: return 30;
    case kKindTime: return 31;
    default: return 5;
  }
}

bool isTextField(const FieldRecord* f) { return f->type() == 0 || f->isMemo(); }

// The empty operand of a field type into out (at least 14 bytes): its size.
size_t writeEmptyOperand(const FieldRecord* f, uint8_t* out) {
  uint8_t b[14];
  size_t n;
  // No field is treated like a text field and gets an empty text.
  switch (f ? f->type() : 0) {
    case kKindMemo: b[0] = kCritMemoText, b[1] = 0, n = 2; break;
    // A blank time is stored under the number tag with the null number, and DescribeCriteria shows
    // that as an empty place.
    case kKindNumeric: case kKindTime:
      b[0] = kCritNumber;
      storeDouble(b + 1, kNullNumber);
      n = 9;
      break;
    case kKindLogical: b[0] = kCritLogical, b[1] = 0, n = 2; break;
    case kKindDate: b[0] = kCritDate, storeDay(b + 1, kBlankDate), n = 5; break;
    case kKindDateTime:
      // The longest operand: one byte of tag, four of day and eight of time make 13.
      b[0] = kCritDateTime;
      storeDay(b + 1, kBlankDate);
      storeDouble(b + 5, kNullNumber);
      n = 13;
      break;
    default: b[0] = kCritText, b[1] = 0, n = 2; break;
  }
  if (out) std::memcpy(out, b, n);
  return n;
}

// The shortest digits-and-point text of |v| that reads back to |v|.
void appendNumber(std::string& out, double v) {
  // The sign is written first and the search for digits works on the magnitude.
  if (v < 0) out += '-', v = -v;
  char buffer[400];
  // Precision grows until the text gives back the same double. For 0.5 the first try, "0", reads
  // back as 0 and fails; the second, "0.5", matches. Whole numbers match at precision 0 and so get
  // no decimal point.
  for (int precision = 0; precision <= 340; ++precision) {
    int n = std::snprintf(buffer, sizeof buffer, "%.*f", precision, v);
    if (n <= 0 || size_t(n) >= sizeof buffer) break;
    double back = 0.0;
    std::from_chars(buffer, buffer + n, back);
    if (back == v) break;
  }
  out += buffer;
}

}  // namespace

// ---- Reading a values text ----

// Reads the next token of the normalised text at *p.
static ValueToken readValueToken(ExprEngine& x, const char* start, const char** p, uint8_t* value, size_t capacity) {
  ValueToken t;
  *p = KesAppExpr::SkipWhiteSpace(*p);
  // Taken after the blanks, so an error position points at the value itself.
  t.offset = int(*p - start);
  if (!**p) return t;
  // Commas and braces are handled here, before the tokenizer sees them. Blanks after them are
  // skipped too, so the next token starts at once.
  if (**p == ',') {
    *p = KesAppExpr::SkipWhiteSpace(*p + 1);
    t.kind = kValueComma;
    return t;
  }
  if (**p == '{') {
    const char* close = std::strchr(*p + 1, '}');
    if (!close) {
      t.kind = kValueOther;
      return t;
    }
    // A copy is needed because the date parser takes a writable, zero-ended text, and the brace
    // content ends in the middle of the engine's buffer.
    std::string content(*p + 1, size_t(close - *p - 1));
    *p = KesAppExpr::SkipWhiteSpace(close + 1);
    bool digits = false, wild = false;
    for (char ch : content) digits |= isDigit(ch), wild |= ch == '*' || ch == '@';
    t.kind = kValueDate;
    // Neither a digit nor a wildcard means a blank date, so "{}" and "{  /  /  }" read alike.
    if (!digits && !wild) {
      t.blankDate = true;
      return t;
    }
    if (wild) {
      // A pattern: three parts in the document's date order.
      int32_t parts[3] = {0, 0, 0};
      size_t from = 0;
      for (int i = 0; i < 3; ++i) {
        size_t end = i < 2 ? content.find_first_of("/-.", from) : content.size();
        // Two separators are required. With fewer the pattern is invalid, which the check reports
        // as error 7 on a date field.
        if (end == std::string::npos) return t.invalid = true, t;
        std::string part = content.substr(from, end - from);
        while (!part.empty() && part.back() == ' ') part.pop_back();
        while (!part.empty() && part.front() == ' ') part.erase(0, 1);
        from = end + 1;
        // Until packing, -2 stands for "*", any value, and -1 for "@", the current one.
        if (part == "*") parts[i] = -2;
        else if (part == "@") parts[i] = -1;
        else if (part.empty() || part.size() > 4 || part.find_first_not_of("0123456789") != std::string::npos)
          return t.invalid = true, t;
        else parts[i] = std::atoi(part.c_str());
      }
      DatePattern pattern;
      int month = 0, day = 0;
      for (int i = 0; i < 3; ++i) {
        // The letters of the date order say which part is which; a letter other than m or d is the
        // year.
        switch (x.m_dateOrder[i]) {
          case 'm': month = parts[i]; break;
          case 'd': day = parts[i]; break;
          // Years are packed as an offset from 1600, so 2024 becomes 424. appendDateText adds the
          // 1600 back.
          default: pattern.year = parts[i] < 0 ? parts[i] : parts[i] - 1600; break;
        }
      }
      // Any becomes 254 and current 255; a number outside 1 to high becomes 0, which the next line
      // refuses. Month 13 gives 0, month 12 stays 12.
      auto byte = [](int v, int high) { return v == -2 ? 254 : v == -1 ? 255 : v >= 1 && v <= high ? v : 0; };
      // The limit on the year keeps 0x7FFE and 0x7FFF free, the two codes that appendDateText
      // shows as "*" and "@".
      if (!byte(month, 12) || !byte(day, 31) || (pattern.year >= 0 && pattern.year > 0x7FFD)) return t.invalid = true, t;
      pattern.month = uint8_t(byte(month, 12));
      pattern.day = uint8_t(byte(day, 31));
      t.day = ExprEngine::PackDatePattern(pattern);
      return t;
    }
    double time = 0.0;
    int32_t day = 0;
    // The parser's answer tells what the braces held: 1 a date, 2 a date with a time, 3 a time
    // alone.
    switch (x.ParseDateTimeText(content.data(), &time, &day)) {
      case 1: t.day = day; break;
      case 2: t.kind = kValueDateTime, t.day = day, t.number = time; break;
      case 3: t.kind = kValueTime, t.number = time; break;
      default: t.invalid = true; break;
    }
    // Only plain dates are checked here; TestCriteriaClause checks the day of a date with a time.
    if (t.kind == kValueDate && !isValidDay(t.day)) t.invalid = true;
    return t;
  }
  int size = 0;
  int token = x.TokenizeExpression(p, value, capacity, &size, true);
  switch (token) {
    case kTokEnd: t.kind = kValueEnd; break;
    case kTokComma: t.kind = kValueComma; break;
    case kTokMinus: {
      // A minus takes the token after it as well. For "-5" the inner read gives 5, which is
      // negated, and the offset is moved back to the minus sign.
      ValueToken n = readValueToken(x, start, p, value, capacity);
      if (n.kind != kValueNumber) {
        n.kind = kValueMinusAlone;
        return n;
      }
      n.offset = t.offset;
      n.number = -n.number;
      return n;
    }
    case kTokNumber: t.kind = kValueNumber, t.number = tokenNumber(value); break;
    case kTokField: t.kind = kValueField, t.field = tokenInt(value); break;
    case kTokAmbiguous: t.kind = kValueAmbiguous; break;
    case kTokTrue: t.kind = kValueTrue; break;
    case kTokFalse: t.kind = kValueFalse; break;
    case kTokString:
      t.kind = kValueText;
      // The text starts four bytes into the token's buffer, so the length search is given four
      // bytes less.
      t.text = value + 4;
      t.textLength = strnlen(reinterpret_cast<const char*>(value + 4), capacity - 4);
      break;
    default: t.kind = kValueOther; break;
  }
  return t;
}

// Walks the values of a clause: visit(token) for each value token and
// each empty place (token.empty); a visit's nonzero answer ends the walk
// and is returned. 2 for an unterminated string.
template <class Visit>
int CKesComposite::walkValues(const CriteriaClause& clause, Visit visit) {
  // The search stops at the array's size, so values that fill it with no ending zero are still
  // read within bounds.
  size_t length = strnlen(clause.values, sizeof clause.values);
  int error = m_expr.NormalizeExpressionText(std::string_view(clause.values, length));
  // 13 is the normaliser's code for an open string; its other errors become 11, the general error
  // for an unreadable value.
  if (error) return error == 13 ? 2 : 11;
  // The walk reads the engine's own text buffer. A visitor must not normalise or compile another
  // expression through m_expr, or the text would change under the walk.
  const char* start = m_expr.compileText();
  const char* p = start;
  uint8_t value[kCompileTextSize + 8];
  bool atStart = true;
  for (;;) {
    const char* before = p;
    ValueToken t = readValueToken(m_expr, start, &p, value, sizeof value);
    // A token the tokenizer cannot read does not move on: the walk ends.
    if (p == before && t.kind != kValueEnd) return 11;
    if (t.kind == kValueEnd || t.kind == kValueComma) {
      // A comma or the end right at the start of a place means the place is empty. "1,,3" gives 1,
      // an empty place and 3; an empty text gives one empty place, so a finished walk has made at
      // least one visit.
      if (atStart) {
        ValueToken empty;
        empty.empty = true;
        empty.offset = t.offset;
        if (int e = visit(empty, true)) return e;
      }
      if (t.kind == kValueEnd) return 0;
      atStart = true;
      continue;
    }
    // A second token in the same place, as in "1 2", arrives with atStart false, which is how a
    // visitor notices a comma left out.
    if (int e = visit(t, atStart)) return e;
    atStart = false;
  }
}

// ---- Describing the stream ----

int CKesComposite::CountCriteriaClauses() const {
  if (m_criteria.empty() || m_criteria[0] == 0) return 0;
  int connectors = 0;
  // The walk goes from token to token, because a byte inside a text or number may equal a
  // connector's code. It stops at the first token whose length cannot be read.
  for (size_t at = 0; at < m_criteria.size();) {
    size_t n = CriteriaTokenLength(m_criteria.data() + at, m_criteria.size() - at, 4);
    if (!n) break;
    if (m_criteria[at] == kCritAnd || m_criteria[at] == kCritOr) ++connectors;
    at += n;
  }
  // Connectors stand between clauses, so two of them mean three clauses.
  return connectors + 1;
}

// Fills exactly count clauses and answers 1. It answers 0 for an empty selection, a stream that
// does not have the expected shape, or values too long for a clause; entries before the failing
// one are filled by then, so the array is not to be used. The count should come from
// CountCriteriaClauses.
int CKesComposite::DescribeCriteria(int count, CriteriaClause* clauses) {
  const std::vector<uint8_t>& s = m_criteria;
  if (s.empty() || s[0] == 0 || count <= 0) return 0;
  // appendDateText puts the parts of a date pattern in this order, so it must be loaded first.
  m_expr.LoadDateOrder();
  // One quote pair for the whole stream.
  bool has[4] = {false, false, false, false};  // ' " [ ]
  for (size_t at = 0; at < s.size();) {
    size_t n = CriteriaTokenLength(s.data() + at, s.size() - at, 4);
    if (!n) break;
    if (s[at] == kCritText || s[at] == kCritMemoText) {
      // Starts behind the tag and stops before the ending zero.
      for (size_t i = at + 1; i + 1 < at + n; ++i) {
        has[0] |= s[i] == '\'';
        has[1] |= s[i] == '"';
        has[2] |= s[i] == '[' || s[i] == ']';
      }
    }
    at += n;
  }
  // An Xbase report prefers double quotes, others single ones. With the value O'Neil in another
  // report, has[0] is set and the whole stream is quoted with double quotes.
  char open = '\'', close = '\'';
  if (isXbase()) {
    if (!has[1]) open = close = '"';
    else if (!has[0]) open = close = '\'';
    else if (!has[2]) open = '[', close = ']';
    else open = close = '"';
  } else {
    if (!has[0]) open = close = '\'';
    else if (!has[1]) open = close = '"';
    else if (!has[2]) open = '[', close = ']';
  }

  std::string values;
  size_t at = 0;
  // Looks at the next token without moving on; each use adds n to at itself. At the end of the
  // stream, or at an unreadable token, both n and the answer are 0.
  auto token = [&](size_t* n) {
    *n = at < s.size() ? CriteriaTokenLength(s.data() + at, s.size() - at, 4) : 0;
    return *n ? s[at] : uint8_t(0);
  };
  for (int i = 0; i < count; ++i) {
    CriteriaClause& c = clauses[i];
    c = CriteriaClause();
    size_t n;
    while (at < s.size() && s[at] == 0) ++at;
    uint8_t lead = token(&n);
    if (lead == kCritAnd || lead == kCritOr) {
      c.connector = lead == kCritAnd ? 1 : 2;
      at += n;
      lead = token(&n);
    }
    for (; lead == kCritOpen; lead = token(&n)) ++c.opening, at += n;
    if (lead != kCriteriaFieldRef) return 0;
    c.field = int32_t(loadWord(s.data() + at + 1));
    at += n;
    lead = token(&n);
    // This test relies on the operator codes lying in one unbroken range from kCritEqual to
    // kCritIsNotNull.
    if (lead < kCritEqual || lead > kCritIsNotNull) return 0;
    c.op = lead;
    at += n;
    values.clear();
    bool first = true;
    for (lead = token(&n); n && lead != kCritClauseEnd && lead != kCritEnd; at += n, lead = token(&n)) {
      // The null tests carry an operand in the stream that means nothing to a user, so it is
      // passed over. The loop's own step still moves on.
      if (c.op == kCritIsNull || c.op == kCritIsNotNull) continue;
      // The comma is written even if the value itself adds no text. The number 5 followed by a
      // null number gives "5,", which walkValues reads back as 5 and an empty place.
      if (!first) values += ',';
      first = false;
      const uint8_t* v = s.data() + at + 1;
      switch (lead) {
        case kCriteriaFieldRef: {
          int32_t ref = int32_t(loadWord(v));
          c.comparedTo = ref;
          const FieldRecord* f = ref >= 0 ? FieldByIndex(uint32_t(ref)) : nullptr;
          if (!f) {
            values += "???";
            break;
          }
          const TableSlot* t = f->tableSlot < 100 ? m_slots[f->tableSlot] : nullptr;
          // The table's alias is put before the name when another field, duplicates aside, has the
          // same name in any letter case; the name alone would not tell them apart.
          bool shared = false;
          for (const FieldRecord* g = m_pFieldList; g && !shared; g = g->nextInList)
            shared = g != f && !g->isDuplicate() && compareNoCase(g->name, f->name) == 0;
          if (t && shared) values += std::string(t->alias) + (isXbase() ? "->" : ".");
          for (char ch : f->name) {
            if (ch == ' ') values += '\\';
            values += ch;
          }
          break;
        }
        case kCritText: case kCritMemoText:
          values += open;
          values += reinterpret_cast<const char*>(v);
          values += close;
          break;
        case kCritNumber: {
          double d = loadDouble(v);
          if (!isNullNumber(d)) appendNumber(values, d);
          break;
        }
        case kCritLogical: values += *v ? "True" : "False"; break;
        case kCritDate: case kCritDateTime: {
          int32_t day = loadDay(v);
          double time = lead == kCritDateTime ? loadDouble(v + 4) : kNullNumber;
          // A blank value adds nothing between its commas and reads back as an empty place.
          if (day == kBlankDate && isNullNumber(time)) break;
          values += '{';
          appendDateText(values, day);
          if (lead == kCritDateTime) {
            values += ' ';
            appendTimeText(values, time);
          }
          values += '}';
          break;
        }
        case kCritTime:
          if (isNullNumber(loadDouble(v))) break;
          values += '{';
          appendTimeText(values, loadDouble(v));
          values += '}';
          break;
        default: break;
      }
    }
    if (lead == kCritClauseEnd) at += n;
    // Closing parentheses come after the clause end in the stream, in the order
    // writeCriteriaStream puts them.
    for (lead = token(&n); lead == kCritClose; lead = token(&n)) ++c.closing, at += n;
    // Values that do not fit with their ending zero fail the description; cutting them would
    // change the selection when it is written back.
    if (values.size() >= kCriteriaValuesSize) return 0;
    std::memcpy(c.values, values.data(), values.size());
    c.values[values.size()] = 0;
  }
  return 1;
}

void CKesComposite::appendDateText(std::string& out, int32_t day) const {
  if (day == kBlankDate) return;
  if (uint32_t(day) >= kPatternThreshold) {
    uint32_t p = uint32_t(day);
    // The year offset is in bits 16 to 30, the month in bits 8 to 15 and the day in the low byte.
    int year = int((p >> 16) & 0x7FFF), month = int((p >> 8) & 0xFF), d = int(p & 0xFF);
    char part[3][16];
    // Gives one part as text, padded with blanks to its width. With the order month, day, year,
    // any month with day 1 and year offset 424 gives "* /01/2024"; readValueToken trims the
    // padding when it reads the parts.
    auto code = [](int v, int any, int current, const char* format, int add, int width, char* to) {
      if (v == any) std::snprintf(to, 16, "*");
      else if (v == current) std::snprintf(to, 16, "@");
      else std::snprintf(to, 16, format, v + add);
      size_t n = std::strlen(to);
      while (n < size_t(width)) to[n++] = ' ';
      to[n] = 0;
    };
    for (int i = 0; i < 3; ++i) {
      switch (m_expr.m_dateOrder[i]) {
        case 'm': code(month, 254, 255, "%02d", 0, 2, part[i]); break;
        case 'd': code(d, 254, 255, "%02d", 0, 2, part[i]); break;
        default: code(year, 0x7FFE, 0x7FFF, "%d", 1600, 4, part[i]); break;
      }
    }
    out += std::string(part[0]) + "/" + part[1] + "/" + part[2];
    return;
  }
  // A day number no date has (a damaged stream) is described as none.
  if (!isValidDay(day)) return;
  DateRecord r;
  KesAppExpr::DayNumberToDate(day, &r);
  char text[KesDocDateText::kDateTextSize];
  // The document's date format is used when there is one; otherwise 5 March 2024 is written
  // 03/05/2024.
  if (const KesDocDateText* dates = dateText()) {
    dates->FormatDateByPicture(r.month, r.day, r.year, false, text, true);
  } else {
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", int(r.month), int(r.day), int(r.year));
  }
  out += text;
}

// The document formats the time when there is one. Without it the hour, minute and second are
// written with two digits each, such as 09:05:00.
void CKesComposite::appendTimeText(std::string& out, double time) const {
  TimeRecord t;
  KesAppExpr::SplitTimeValue(time, &t);
  char text[KesDocTimeText::kTimeTextSize];
  if (const KesDocTimeText* times = timeText()) {
    times->FormatTimeText(0, t.hour, t.minute, t.second, t.microsecond, text, 1);
  } else {
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", int(t.hour), int(t.minute), int(t.second));
  }
  out += text;
}

// ---- Checking clauses ----

int CKesComposite::runningTotalWarning(const FieldRecord* f, int index) const {
  // Answers 0, 24 or 25. The last two are warnings: the check holds them back until no real error
  // is found. 24 is for a total, or a field that depends on one, that is not pre-processed in a
  // report that has pre-processed totals; 25 is for a pre-processed total that uses a total of a
  // lower level.
  bool standsForTotal = f->isTotal() || (f->kind & kKindOnTotal);
  if (HasPreProcessedTotals() && standsForTotal && !f->isPreprocessedTotal()) return 24;
  if (f->isPreprocessedTotal() && m_selection.FieldUsesLowerTotalLevel(index)) return 25;
  return 0;
}

// The rule for a total given as the value: 0 or the error.
int CKesComposite::totalFilterRule(const FieldRecord* f, int index) const {
  if (!f->isTotal() && !(f->kind & kKindOnTotal)) return 0;
  const FieldRecord* total = f;
  // Follows the links from a dependent field to the total behind it. The hop limit is the number
  // of fields, so links that form a circle still end.
  for (int hops = 0; total && !total->isTotal() && hops < m_fieldCount; ++hops)
    total = total->linkedField >= 0 ? FieldByIndex(uint32_t(total->linkedField)) : nullptr;
  if (!HasPreProcessedTotals()) {
    // Without pre-processed totals only a total at the grand level is accepted, and only of the
    // types up to kTotalSum; the test depends on the order of those constants.
    if (!total || total->resetLevel != kLevelGrand || total->totalType > kTotalSum) return 26;
    return 0;
  }
  if (!f->isPreprocessedTotal()) return 24;
  if (m_selection.FieldUsesLowerTotalLevel(index)) return 25;
  return 0;
}

// The order of a range's bounds by the field's type.
static int compareBounds(ExprEngine& engine, const FieldRecord* f, const ValueToken& low, const ValueToken& high) {
  // Sixteen bytes hold the longest value compared here, a four-byte day followed by an eight-byte
  // time.
  alignas(8) uint8_t a[16] = {}, b[16] = {};
  uint32_t type = f->type();
  auto fill = [&](const ValueToken& t, uint8_t* out) {
    switch (type) {
      case kKindNumeric: storeDouble(out, t.number); break;
      // A time is compared in the layout of a date with a time, so it gets a blank day in front
      // and its number at byte 4.
      case kKindTime: storeDay(out, kBlankDate), storeDouble(out + 4, t.number); break;
      case kKindDate: storeDay(out, t.day); break;
      case kKindDateTime: storeDay(out, t.day), storeDouble(out + 4, t.number); break;
      default: break;
    }
  };
  if (isTextField(f) && low.kind == kValueText && high.kind == kValueText) {
    // The comparison takes zero-ended texts, so both are copied into strings first.
    std::string x(reinterpret_cast<const char*>(low.text), low.textLength);
    std::string y(reinterpret_cast<const char*>(high.text), high.textLength);
    return engine.CompareTypedValues(reinterpret_cast<const uint8_t*>(x.c_str()),
                                     reinterpret_cast<const uint8_t*>(y.c_str()), 0);
  }
  // Texts that did not arrive as two text tokens, and logical values, have no order to check; 0
  // lets the range pass.
  if (isTextField(f) || type == kKindLogical) return 0;
  fill(low, a);
  fill(high, b);
  return engine.CompareTypedValues(a, b, type);
}

// Answers 1 when the clause can be used, else 0 with the error in *code and its place in
// *position, which is -1 when the field itself is refused. The clause is changed on the way:
// comparedTo is set, and a comparison with an empty value may become a null test.
int CKesComposite::TestCriteriaClause(CriteriaClause* clause, int* code, int* position) {
  m_expr.LoadDateOrder();
  *position = -1;
  *code = 0;
  const FieldRecord* f = clause->field >= 0 ? FieldByIndex(uint32_t(clause->field)) : nullptr;
  auto fail = [&](int error, int at) {
    *code = error;
    *position = at;
    return 0;
  };
  if (!f) return fail(1, -1);
  if (f->kind & kKindRecno) return fail(22, -1);
  if (f->kind & kKindPageNo) return fail(23, -1);
  if (f->options & kOptCallsQuery) return fail(8, -1);
  // A warning is kept while the values are read, since a real error found later must be reported
  // instead.
  int pending = runningTotalWarning(f, clause->field);
  // -2 means compared with no field. A field among the values replaces it with its position, and
  // the rewriting into a null test sets -3.
  clause->comparedTo = -2;
  if (clause->op == kCritIsNull || clause->op == kCritIsNotNull) return 1;

  // 1 is a range, 2 a list and 0 an operator with a single value.
  const int mode = clause->op == kCritInRange || clause->op == kCritNotInRange  ? 1
                   : clause->op == kCritInList || clause->op == kCritNotInList ? 2
                                                                                : 0;
  const uint32_t type = f->type();
  int values = 0;
  bool fieldAmong = false;
  // Two are enough: a single value uses the first, a range both, and for a list only the number of
  // values matters.
  ValueToken bounds[2];
  std::string boundTexts[2];
  int errorAt = 0;
  int error = walkValues(*clause, [&](const ValueToken& t, bool atStart) -> int {
    errorAt = t.offset;
    if (!t.empty) {
      switch (t.kind) {
        case kValueMinusAlone: return 11;
        case kValueNumber:
          // Numbers of 1e18 and above, in either direction, are refused, as is a number that
          // follows another token in its place.
          if (!atStart || std::fabs(t.number) >= 1e18) return 11;
          if (type != kKindNumeric) return int(typeErrorOf(f));
          break;
        case kValueField: {
          clause->comparedTo = t.field;
          const FieldRecord* g = FieldByIndex(uint32_t(t.field));
          if (!g) return 11;
          if (g->kind & kKindRecno) return 22;
          if (g->kind & kKindPageNo) return 23;
          if (!pending) pending = runningTotalWarning(g, t.field);
          if (int rule = totalFilterRule(g, t.field)) return rule;
          // A field in a list is reported once all values are read (16);
          // a range takes a field for either bound (a run-time range).
          if (g->options & kOptCallsQuery) return 8;
          // A memo can be compared with a character field only, not with another memo; other
          // fields need a partner of exactly their own type.
          if (f->isMemo() ? g->type() != 0 : g->type() != type) return 9;
          fieldAmong = true;
          break;
        }
        case kValueTrue: case kValueFalse:
          if (type != kKindLogical) return 10;
          break;
        case kValueText:
          if (!atStart) return 11;
          // An empty text is accepted for a field of any type and means the empty value of that
          // type.
          if (t.textLength && !isTextField(f)) return int(typeErrorOf(f));
          break;
        case kValueDate:
          if (!atStart) return 11;
          if (t.blankDate) {
            if (!(type & (kKindDate | kKindDateTime | kKindTime))) return int(typeErrorOf(f));
          } else if (type != kKindDate) {
            return int(typeErrorOf(f));
          } else if (t.invalid) {
            return 7;
          }
          break;
        case kValueDateTime:
          if (!atStart) return 11;
          if (type != kKindDateTime) return int(typeErrorOf(f));
          // Blank days and packed patterns are no valid day numbers but are allowed here, so they
          // are let through before the error.
          if (t.day != kBlankDate && !isValidDay(t.day) && uint32_t(t.day) < kPatternThreshold) return 7;
          break;
        case kValueTime:
          if (!atStart) return 11;
          if (type != kKindTime) return int(typeErrorOf(f));
          break;
        case kValueAmbiguous: return 3;
        default: return 11;
      }
    }
    // Different spellings count as empty: nothing between commas, a text of no length, "{}", and a
    // time or a date with a time that holds no value.
    bool empty = t.empty || (t.kind == kValueText && !t.textLength) || (t.kind == kValueDate && t.blankDate) ||
                 (t.kind == kValueDateTime && t.day == kBlankDate && isNullNumber(t.number)) ||
                 (t.kind == kValueTime && isNullNumber(t.number));
    if (values < 2) {
      bounds[values] = t;
      bounds[values].empty = empty;
      // The token's text lives in the tokenizer's buffer until the next one.
      if (t.kind == kValueText) boundTexts[values].assign(reinterpret_cast<const char*>(t.text), t.textLength);
    }
    ++values;
    return 0;
  });
  // An open string is found before the first token is read, so there is no offset for it and 0 is
  // given.
  if (error) return fail(error, error == 2 ? 0 : errorAt);
  if (mode == 0) {
    if (values > 1) return fail(15, 0);
    bool empty = values == 1 && bounds[0].empty;
    // Greater and less have no meaning against an empty value, so the four ordering operators
    // refuse it.
    if (empty && clause->op >= kCritGreater && clause->op <= kCritLessEqual) return fail(18, 0);
    // Outside Xbase, "equal to nothing" is turned into the null test and "not equal to nothing"
    // into its opposite. The values are cleared, because a null test takes none.
    if (empty && !isXbase() && (clause->op == kCritEqual || clause->op == kCritNotEqual)) {
      clause->op = clause->op == kCritEqual ? kCritIsNull : kCritIsNotNull;
      clause->comparedTo = -3;
      clause->values[0] = 0;
      return 1;
    }
  } else {
    if (fieldAmong && mode == 2) return fail(16, 0);
    if (mode == 1) {
      if (values != 2) return fail(17, 0);
      if (bounds[0].empty || bounds[1].empty) return fail(18, 0);
      // The token buffer has been overwritten by now, so both bounds are pointed at the copies
      // made during the walk.
      for (int i = 0; i < 2; ++i) bounds[i].text = reinterpret_cast<const uint8_t*>(boundTexts[i].c_str());
      // A field's value is known only as the records are read: the order
      // is checked between two values alone.
      const bool literal = bounds[0].kind != kValueField && bounds[1].kind != kValueField;
      // Equal bounds pass; only a lower bound above the upper one, such as 10 to 5, is error 19.
      if (literal && compareBounds(m_expr, f, bounds[0], bounds[1]) > 0) return fail(19, 0);
    } else if (values == 1) {
      // A list needs at least two values; one alone is error 20.
      return fail(20, 0);
    }
  }
  if (pending) return fail(pending, 0);
  return 1;
}

// Checks the clauses in order and stops at the first real error, with its clause in *index.
// Warnings 24 and 25 do not stop it: the first is remembered and reported only if all the rest is
// in order, and the answer is then 0 too.
int CKesComposite::TestCriteria(int count, CriteriaClause* clauses, int* code, int* index) {
  *code = 0;
  *index = 0;
  int warning = 0, warningIndex = 0, balance = 0;
  for (int i = 0; i < count; ++i) {
    int c = 0, position = 0;
    if (!TestCriteriaClause(&clauses[i], &c, &position)) {
      if (c != 24 && c != 25) {
        *code = c;
        *index = i;
        return 0;
      }
      if (!warning) warning = c, warningIndex = i;
    }
    balance += clauses[i].opening - clauses[i].closing;
    // More closed than opened at this point cannot be made good by a later clause. With one
    // opening and two closings the balance is -1, and the test after the loop reports 21.
    if (balance < 0) break;
  }
  if (balance != 0) {
    *code = 21;
    *index = 0;
    return 0;
  }
  if (warning) {
    *code = warning;
    *index = warningIndex;
    return 0;
  }
  return 1;
}

// ---- Writing the stream ----

size_t CKesComposite::writeCriteriaStream(int count, const CriteriaClause* clauses, uint8_t* out) {
  // Run twice with the same clauses: without out it counts the bytes, with out it writes them.
  // Both passes go through put, so the length and the content cannot drift apart.
  size_t size = 0;
  auto put = [&](const void* bytes, size_t n) {
    if (out) std::memcpy(out + size, bytes, n);
    size += n;
  };
  auto putByte = [&](uint8_t b) { put(&b, 1); };
  // A reference takes five bytes, the tag and a four-byte position. One clause comparing a field
  // with a number takes 17 in all: 5 for the field, 1 for the operator, 9 for the number and one
  // for each end mark.
  auto putRef = [&](int32_t ref) {
    uint8_t b[5] = {kCriteriaFieldRef};
    storeWord(b + 1, uint32_t(ref));
    put(b, 5);
  };
  // The tokenizer leaves hard spaces in texts; they become ordinary blanks again before they are
  // stored.
  char hard = char(m_hardSpace);
  for (int i = 0; i < count; ++i) {
    const CriteriaClause& c = clauses[i];
    const FieldRecord* f = c.field >= 0 ? FieldByIndex(uint32_t(c.field)) : nullptr;
    // The first clause's connector is ignored, and a value other than 2 is written as And.
    if (i > 0) putByte(c.connector == 2 ? kCritOr : kCritAnd);
    for (int k = 0; k < c.opening; ++k) putByte(kCritOpen);
    putRef(c.field);
    putByte(c.op);
    if (c.op == kCritIsNull || c.op == kCritIsNotNull) {
      // A null test still gets an operand, a logical 1, which DescribeCriteria skips.
      putByte(kCritLogical);
      putByte(1);
    } else {
      // The walk's answer is not looked at, so a clause with unreadable values would be written
      // with the operands read up to there. This is why clauses are checked first.
      walkValues(c, [&](const ValueToken& t, bool) -> int {
        uint8_t b[14];
        bool blank = t.empty || (t.kind == kValueText && !t.textLength) || (t.kind == kValueDate && t.blankDate);
        if (blank) {
          // An empty value is written in the form of the clause's field type, so a blank for a
          // date field is a blank date and not an empty text.
          put(b, writeEmptyOperand(f, b));
          return 0;
        }
        switch (t.kind) {
          case kValueNumber: b[0] = kCritNumber, storeDouble(b + 1, t.number), put(b, 9); break;
          case kValueField: putRef(t.field); break;
          case kValueTrue: case kValueFalse: b[0] = kCritLogical, b[1] = t.kind == kValueTrue, put(b, 2); break;
          case kValueText:
            putByte(f && f->isMemo() ? kCritMemoText : kCritText);
            for (size_t k = 0; k < t.textLength; ++k) putByte(char(t.text[k]) == hard ? uint8_t(' ') : t.text[k]);
            putByte(0);
            break;
          case kValueDate: b[0] = kCritDate, storeDay(b + 1, t.day), put(b, 5); break;
          case kValueDateTime:
            b[0] = kCritDateTime;
            storeDay(b + 1, t.day);
            storeDouble(b + 5, t.number);
            put(b, 13);
            break;
          case kValueTime: b[0] = kCritTime, storeDouble(b + 1, t.number), put(b, 9); break;
          default: break;
        }
        return 0;
      });
    }
    // The end of the clause goes before its closing parentheses; DescribeCriteria depends on this
    // order.
    putByte(kCritClauseEnd);
    for (int k = 0; k < c.closing; ++k) putByte(kCritClose);
  }
  putByte(kCritEnd);
  return size;
}

size_t CKesComposite::CriteriaStreamLength(int count, const CriteriaClause* clauses) {
  return writeCriteriaStream(count, clauses, nullptr);
}

// Answers 1 with *changed telling whether the selection is different now, or 0 with *code -1 when
// memory runs out; the old selection is then still in place.
int CKesComposite::BuildCriteriaStream(int count, const CriteriaClause* clauses, int* code, bool* changed) {
  *code = 0;
  *changed = false;
  if (m_pHost) m_pHost->SetCriteriaChanged(false);
  if (count <= 0) {
    if (!m_criteria.empty()) {
      // The swap with an empty vector also gives the memory back, which clear() need not do.
      std::vector<uint8_t>().swap(m_criteria);
      *changed = true;
    }
  } else {
    std::vector<uint8_t> stream;
    if (heapAllocationFails()) return *code = -1, 0;
    try {
      // All memory is taken before anything is written, so the second pass cannot fail halfway.
      stream.resize(CriteriaStreamLength(count, clauses));
    } catch (const std::bad_alloc&) {
      return *code = -1, 0;
    }
    writeCriteriaStream(count, clauses, stream.data());
    *changed = stream != m_criteria;
    // The old stream leaves with the local vector. Writing the same selection again compares
    // equal, so the report is not marked as changed.
    m_criteria.swap(stream);
  }
  if (*changed) {
    // The query and the data pass are out of date.
    SetDataChanged(true);
    if (m_pHost) m_pHost->SetModifiedFlag();
  }
  return 1;
}

// ---- The readable text ----

int CKesComposite::describedClauses(std::vector<CriteriaClause>& clauses) {
  // Three answers: the number of clauses, 0 for no selection or one that cannot be described, and
  // -1 when memory runs out.
  int count = CountCriteriaClauses();
  if (count <= 0) return 0;
  if (heapAllocationFails()) return -1;
  try {
    clauses.resize(size_t(count));
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return DescribeCriteria(count, clauses.data()) ? count : 0;
}

// The length includes the ending zero, so it can be used as the buffer size for GetCriteriaText.
// Each condition counts one extra character: the blanks between conditions plus that zero.
// Conditions of 10 and 12 characters give 26 + 11 + 13 = 50, for a text of 49.
size_t CKesComposite::GetCriteriaTextLength() {
  std::vector<CriteriaClause> clauses;
  int count = describedClauses(clauses);
  if (count < 0) {
    if (m_pHost) m_pHost->ShowError(nullptr, "Insufficient memory");
    return 0;
  }
  size_t length = kIncludeAllWhere.size();
  std::string line;
  for (int i = 0; i < count; ++i) {
    line.clear();
    // Without the condition function each line stays empty, here and in GetCriteriaText, so the
    // length and the text still agree.
    if (m_pfnConditionText) m_pfnConditionText(*this, clauses[size_t(i)], line);
    length += line.size() + 1;
  }
  return length;
}

// Writes the whole text or an empty one; a buffer that is too small does not get a part of it,
// since a shortened selection would read like a different one.
void CKesComposite::GetCriteriaText(char* buffer, size_t size) {
  if (!size) return;
  buffer[0] = 0;
  std::vector<CriteriaClause> clauses;
  int count = describedClauses(clauses);
  if (count < 0 || size <= kIncludeAllWhere.size()) return;
  std::string text(kIncludeAllWhere);
  std::string line;
  for (int i = 0; i < count; ++i) {
    line.clear();
    if (m_pfnConditionText) m_pfnConditionText(*this, clauses[size_t(i)], line);
    if (i) text += ' ';
    text += line;
  }
  if (text.size() >= size) return;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
}

}  // namespace kes
