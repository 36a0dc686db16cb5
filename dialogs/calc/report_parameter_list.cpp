// The report parameter list (see report_parameter_list.h).
#include "dialogs/calc/report_parameter_list.h"

#include <cctype>
#include <cstring>

#include "composite/composite.h"
#include "document/kes_doc.h"
#include "expr/criteria_stream.h"
#include "expr/value_model.h"
#include "model/field_record.h"
#include "model/table_slot.h"
#include "outside/params/params.h"
#include "platform/char_case.h"

namespace kes {

namespace {

// The result is a view into the caller's text and lives no longer than that. The cast to uint8_t
// matters because isspace is undefined for negative char values.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(uint8_t(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(uint8_t(s.back()))) s.remove_suffix(1);
  return s;
}

// An optional sign, then digits with at most one point (one digit at
// least).
bool readNumber(const std::string& s, double* value) {
  size_t i = s.empty() || (s[0] != '+' && s[0] != '-') ? 0 : 1;
  int digits = 0, points = 0;
  // "-1.5" passes with two digits and one point; "1.2.3" fails at the second point, and "1e5" at
  // the letter, though strtod would read it.
  for (size_t k = i; k < s.size(); ++k) {
    if (std::isdigit(uint8_t(s[k]))) ++digits;
    else if (s[k] == '.' && ++points == 1) continue;
    else return false;
  }
  // Turns away an empty text, a lone sign and a lone point.
  if (digits == 0) return false;
  *value = std::strtod(s.c_str(), nullptr);
  return true;
}

// Case does not matter. *value is left alone when the word is none of the eight.
bool readLogical(const std::string& s, bool* value) {
  for (const char* t : {"true", "t", "yes", "y"})
    if (equalNoCaseAscii(s, t)) {
      *value = true;
      return true;
    }
  for (const char* f : {"false", "f", "no", "n"})
    if (equalNoCaseAscii(s, f)) {
      *value = false;
      return true;
    }
  return false;
}

// Dates, times and date-times share one library type; kinds not named here, such as memos, are
// offered as character.
int16_t parameterType(const FieldRecord& f) {
  switch (f.type()) {
    case kKindDate: case kKindDateTime: case kKindTime: return params::kParamDate;
    case kKindNumeric: return params::kParamNumeric;
    case kKindLogical: return params::kParamLogical;
    default: return params::kParamCharacter;
  }
}

}  // namespace

bool ReportParameterList::AddEntry(const ReportParameterEntry& entry) {
  if (m_count >= kMaxEntries) return false;
  if (m_count) {
    const ReportParameterEntry& last = m_entries[size_t(m_count - 1)];
    // An operand may begin right where the last one ends: after offset 10 and length 9, 19 is
    // accepted and 18 refused. WriteEnteredValues relies on this order when it shifts offsets.
    if (entry.operandOffset < last.operandOffset + last.operandLength) return false;
  }
  m_entries[size_t(m_count++)] = entry;
  return true;
}

int ReportParameterList::LinkDuplicateNames() {
  m_duplicates = 0;
  for (int i = 0; i < m_count; ++i) {
    ReportParameterEntry& e = m_entries[size_t(i)];
    e.link = 0;
    // Links go to unlinked entries alone, so they never form a chain. Names A, b, a, A get the
    // links 0, 0, 1, 1, and the answer is 2.
    for (int k = 0; k < i && !e.link; ++k)
      if (!m_entries[size_t(k)].link && equalNoCase1252(m_entries[size_t(k)].name, e.name)) e.link = k + 1;
    if (e.link) ++m_duplicates;
  }
  return m_duplicates;
}

// Answers an empty alias when there is no composite, no such field, or no table in the field's
// slot.
std::string ReportParameterList::aliasOf(int field) const {
  const CKesComposite* c = m_doc.composite();
  const FieldRecord* f = c && field >= 0 ? c->FieldByIndex(uint32_t(field)) : nullptr;
  if (!f || f->tableSlot >= c->m_slots.size() || !c->m_slots[f->tableSlot]) return {};
  return c->m_slots[f->tableSlot]->alias;
}

void ReportParameterList::RegisterParameters(params::CQueryObject& query) {
  const CKesComposite* c = m_doc.composite();
  int next = query.ParameterCount();
  for (int i = 0; i < m_count; ++i) {
    ReportParameterEntry& e = m_entries[size_t(i)];
    if (e.link) {
      // The linked entry stands earlier in the table, so its number is set by now.
      // LinkDuplicateNames must have run before, or repeated names get parameters of their own.
      e.number = m_entries[size_t(e.link - 1)].number;
      continue;
    }
    // With two parameters in the query already, the first unlinked entry becomes number 3. Linked
    // entries use up no number.
    e.number = ++next;
    const FieldRecord* f = c && e.field >= 0 ? c->FieldByIndex(uint32_t(e.field)) : nullptr;
    const bool range = e.operandKind == 2;
    // Operand kinds 0 and 1 pass flag 0, a range passes 1, and kinds from 3 up pass 3.
    const int flag = range ? 1 : e.operandKind < 3 ? 0 : 3;
    query.AddReportParameter(0, e.number, aliasOf(e.field), f ? f->name : std::string(), 3, e.name,
                             range ? std::string(params::ParamsText(params::kTextRangeTo)) : std::string(), flag,
                             nullptr);
  }
}

// The field must exist and have a value list; both callers check that first.
void ReportParameterList::offerField(params::CQueryObject& query, int field) {
  const FieldRecord* f = m_doc.composite()->FieldByIndex(uint32_t(field));
  query.SetParameterType(parameterType(*f));
  for (const ValueListItem& item : *f->valueList) query.AddParameterValue(item.value);
}

void ReportParameterList::OfferValueLists(params::CQueryObject& query) {
  CKesComposite* c = m_doc.composite();
  if (!c) return;
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) {
    if (!f->valueList || f->valueList->empty()) continue;
    const int position = c->IndexOfField(f);
    // Even when the library declines this field's list, the loop below still asks which lists it
    // wants next.
    if (query.InitParameterValueList(aliasOf(position), f->name, 0)) offerField(query, position);
    std::string alias, name;
    int kind = 0;
    while (query.NextParameterValueList(alias, name, kind)) {
      // The list the library names, when the report has it.
      for (FieldRecord* g = c->firstField(); g; g = g->nextInList) {
        const int at = c->IndexOfField(g);
        // Both name and alias must agree, without regard to case, since fields of two tables may
        // share a name. A list with no such field is passed over.
        if (g->valueList && equalNoCase1252(g->name, name) && equalNoCase1252(aliasOf(at), alias)) {
          offerField(query, at);
          break;
        }
      }
    }
  }
}

// An empty text gives one empty value, and "a," gives "a" and an empty one. "'O''Brien, J', x"
// gives "O'Brien, J" and "x", because the comma inside the quotes does not split.
bool ReportParameterList::SplitValues(std::string_view text, std::vector<std::string>& values) {
  values.clear();
  text = trimmed(text);
  size_t i = 0;
  for (;;) {
    while (i < text.size() && std::isspace(uint8_t(text[i]))) ++i;
    std::string value;
    if (i < text.size() && text[i] == '\'') {
      // To the next lone quote; what follows it up to the comma is dropped.
      for (++i; i < text.size(); ++i) {
        if (text[i] != '\'') value += text[i];
        else if (i + 1 < text.size() && text[i + 1] == '\'') value += text[i++];
        else break;
      }
      // A quote that is never closed has run to the end of the text, so no comma is found and the
      // split ends here.
      const size_t comma = text.find(',', i);
      i = comma == std::string_view::npos ? text.size() : comma;
    } else {
      const size_t comma = text.find(',', i);
      const size_t end = comma == std::string_view::npos ? text.size() : comma;
      value = std::string(trimmed(text.substr(i, end - i)));
      i = end;
    }
    // The eleventh value fails the call; the first ten are then still in `values`.
    if (values.size() == size_t(kMaxValues)) return false;
    values.push_back(std::move(value));
    if (i >= text.size()) return true;
    ++i;  // the comma
  }
}

// Tokens are appended value by value, so after a fault `out` may hold those of the values before
// it and must be thrown away.
uint32_t ReportParameterList::ConvertText(const ReportParameterEntry& entry, std::string_view text,
                                          std::vector<uint8_t>& out, std::string* culprit) {
  std::vector<std::string> values;
  if (!SplitValues(text, values)) return params::kTextTooManyValues;
  ExprEngine& engine = m_doc.composite()->expr();
  for (const std::string& v : values) {
    *culprit = v;
    // Room for the longest token built here: the type letter, a 4-byte day and an 8-byte time make
    // 13 bytes. n is the length used.
    uint8_t b[14] = {entry.operandType};
    size_t n = 0;
    switch (entry.operandType) {
      case kCritText: case kCritMemoText: {
        if (entry.operandSize && v.size() > entry.operandSize) return params::kTextTooLong;
        out.push_back(entry.operandType);
        out.insert(out.end(), v.begin(), v.end());
        // Shorter texts are filled with blanks to the operand's width. Width 5 and "AB" give the
        // letter, A, B, three blanks and the closing 0.
        if (v.size() < entry.operandSize) out.insert(out.end(), entry.operandSize - v.size(), ' ');
        out.push_back(0);
        continue;
      }
      case kCritNumber: {
        double d = 0;
        if (!readNumber(v, &d)) return params::kTextBadNumber;
        storeDouble(b + 1, d);
        n = 9;
        break;
      }
      case kCritDate: case kCritDateTime: case kCritTime: {
        double time = 0;
        int32_t day = 0;
        const int read = engine.ParseDateTimeText(v.c_str(), &time, &day);
        const int wanted = entry.operandType == kCritDate ? 1 : entry.operandType == kCritDateTime ? 2 : 3;
        // The text must be of exactly the operand's sort: a date with a time is refused for a
        // plain date.
        if (read != wanted) return params::kTextBadDateTime;
        if (entry.operandType == kCritDate) storeDay(b + 1, day), n = 5;
        else if (entry.operandType == kCritTime) storeDouble(b + 1, time), n = 9;
        else storeDay(b + 1, day), storeDouble(b + 5, time), n = 13;
        break;
      }
      case kCritLogical: {
        bool on = false;
        if (!readLogical(v, &on)) return params::kTextBadLogical;
        b[1] = on;
        n = 2;
        break;
      }
      default:
        return params::kTextBadNumber;
    }
    out.insert(out.end(), b, b + n);
  }
  culprit->clear();
  return 0;
}

bool ReportParameterList::WriteEnteredValues(params::CQueryObject& query, std::vector<uint8_t>& stream) {
  // Every entry first: a fault leaves the stream as it was.
  std::vector<std::vector<uint8_t>> operands(static_cast<size_t>(m_count));
  for (int i = 0; i < m_count; ++i) {
    const ReportParameterEntry& e = m_entries[size_t(i)];
    // Compared in two steps because offset + length could overflow. The subtraction cannot go
    // below zero once the offset has passed.
    if (e.operandOffset > stream.size() || e.operandLength > stream.size() - e.operandOffset) return false;
    // The numbers come from RegisterParameters, which must have run on this query. Linked entries
    // read the same parameter, but each converts the text by its own type and width.
    params::CParameter* p = query.Parameter(e.number);
    if (!p) return false;
    std::string culprit;
    uint32_t fault = ConvertText(e, p->Edit1(), operands[size_t(i)], &culprit);
    // The upper bound's tokens follow the lower bound's in the same operand.
    if (!fault && e.operandKind == 2) fault = ConvertText(e, p->Edit2(), operands[size_t(i)], &culprit);
    if (fault) {
      std::string message(params::ParamsText(fault));
      if (const size_t at = message.find("%s"); at != std::string::npos) message.replace(at, 2, culprit);
      m_doc.messages().ShowMessageDialog(nullptr, message, params::ParamsText(params::kTextCaption), kMsgError);
      return false;
    }
  }
  // From the last operand back, so that the earlier offsets hold.
  for (int i = m_count - 1; i >= 0; --i) {
    ReportParameterEntry& e = m_entries[size_t(i)];
    const std::vector<uint8_t>& tokens = operands[size_t(i)];
    const auto at = stream.begin() + std::ptrdiff_t(e.operandOffset);
    stream.erase(at, at + std::ptrdiff_t(e.operandLength));
    // The position is worked out again because erase makes the old iterator invalid.
    stream.insert(stream.begin() + std::ptrdiff_t(e.operandOffset), tokens.begin(), tokens.end());
    const std::ptrdiff_t moved = std::ptrdiff_t(tokens.size()) - std::ptrdiff_t(e.operandLength);
    e.operandLength = tokens.size();
    // The later operands are written already; their offsets are moved so that the table still fits
    // the stream. Growing from 9 to 18 bytes adds 9. Shrinking from 9 to 5 adds -4, which as
    // size_t wraps round to the right result.
    for (int k = i + 1; k < m_count; ++k) m_entries[size_t(k)].operandOffset += size_t(moved);
  }
  return true;
}

}  // namespace kes
