/*
** The selection as SQL (SQL edition): the compiled tree's nodes that SQL
** cannot express are marked (bit 7 of the operator byte) and left to the
** engine's record test; the others are written into the WHERE clause.
** The answer tells the fetch whether the engine must still test each
** record.
**
** Nothing from the report reaches the statement as raw text: a text value
** is a literal in single quotes with each quote doubled, a number is
** formatted from its double, dates and times go through the data
** layer's literal templates, and column names through the data layer's
** quoting.
*/
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "expr/collation.h"
#include "expr/expr_engine.h"
#include "expr/eval_context.h"
#include "platform/char_case.h"
#include "platform/codepage.h"
#include "expr/criteria_stream.h"
#include "expr/value_model.h"
#include "platform/bytes.h"

namespace kes {

namespace {

constexpr const char* kOperatorSql[] = {
    "",          " = ",           " <> ",  " > ",          " >= ",      " < ",      " <= ",
    " between ", " not between ", " in ",  " not in ",     " like ",    " not like ",
    " is null",  " is not null"};

bool isConnector(uint8_t op) { return op == kCritAnd || op == kCritOr; }
bool isList(uint8_t op) { return op == kCritInList || op == kCritNotInList; }

// The tokens of a clause after its operator byte: the field reference,
// then the operands (up to the list's end for a list).
struct ClauseTokens {
  uint8_t* field = nullptr;
  uint8_t* operands[2] = {nullptr, nullptr};
  uint8_t* listStart = nullptr;
  uint8_t* end = nullptr;
  bool valid = false;
};

ClauseTokens readClause(uint8_t op, uint8_t* p, const uint8_t* end) {
  ClauseTokens c;
  const uint8_t* limit = end;
  if (isList(op)) {
    size_t length;
    if (!ReadCriteriaNodeLength(&p, end, &length)) {
      c.end = const_cast<uint8_t*>(end);
      return c;
    }
    limit = p + length;
  }
  size_t n = CriteriaTokenLength(p, size_t(limit - p), 4);
  if (n != 5 || p[0] != kCriteriaFieldRef) {
    c.end = const_cast<uint8_t*>(limit);
    return c;
  }
  c.field = p;
  p += n;
  c.listStart = p;
  if (isList(op)) {
    c.end = const_cast<uint8_t*>(limit);
    c.valid = true;
    return c;
  }
  int count = (op == kCritInRange || op == kCritNotInRange) ? 2 : 1;
  for (int k = 0; k < count; ++k) {
    size_t m = CriteriaTokenLength(p, size_t(end - p), 4);
    if (m == 0) {
      c.end = const_cast<uint8_t*>(end);
      return c;
    }
    c.operands[k] = p;
    p += m;
  }
  c.end = p;
  c.valid = true;
  return c;
}

// Calls visit(token, tokenLength) for each operand of a clause.
template <class Visit>
void forEachOperand(uint8_t op, const ClauseTokens& c, Visit visit) {
  if (isList(op)) {
    for (uint8_t* q = c.listStart; q < c.end;) {
      size_t m = CriteriaTokenLength(q, size_t(c.end - q), 4);
      if (m == 0) return;
      visit(q);
      q += m;
    }
  } else {
    for (uint8_t* q : c.operands)
      if (q) visit(q);
  }
}

bool isDatePattern(int32_t day) { return uint32_t(day) >= kPatternThreshold; }

bool isAscii(std::string_view text, uint8_t hardSpace) {
  for (unsigned char ch : text)
    if (ch >= 0x80 && ch != hardSpace) return false;
  return true;
}

// The text an SQL literal in single quotes stands for (a parameter's, a
// constant calculation's translation); false for any other SQL.
bool literalText(std::string_view sql, std::string* text) {
  if (sql.size() < 2 || sql.front() != '\'' || sql.back() != '\'') return false;
  text->clear();
  for (size_t i = 1; i + 1 < sql.size(); ++i) {
    if (sql[i] == '\'') {
      if (i + 2 >= sql.size() || sql[i + 1] != '\'') return false;
      ++i;
    }
    *text += sql[i];
  }
  return true;
}

// A literal as the engine compares it: trailing blanks do not count.
std::string withoutTrailingBlanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

// ---- Marking ----

bool KesCompositeCriteria::engineOnlyField(const FieldRecord* f) {
  if (!f) return true;
  if (f->kind & (kKindMemo | kKindOnTotal | kKindDuplicate)) return true;
  if (f->flags & (kFlagTotal | 0x80)) return true;
  if (f->isCalculated() && !(f->options & kOptCallsSqlExp) && f->sqlText.empty() &&
      ctx().sqlDialect().TranslateCalcToSql(*f) != 0)
    return true;
  return false;
}

bool KesCompositeCriteria::markNode(uint8_t** p, const uint8_t* end) {
  uint8_t* node = *p;
  if (node >= end) return true;
  uint8_t op = uint8_t(*node & ~kCriteriaEngineMark);
  ++*p;
  bool marked = false;
  if (isConnector(op)) {
    size_t length;
    if (!ReadCriteriaNodeLength(p, end, &length)) {
      *p = const_cast<uint8_t*>(end);
      marked = true;
    } else {
      uint8_t* nodeEnd = *p + length;
      if (op == kCritAnd) {
        marked = true;
        while (*p < nodeEnd) marked = markNode(p, nodeEnd) && marked;
      } else {
        while (*p < nodeEnd && !marked) marked = markNode(p, nodeEnd);
      }
      *p = nodeEnd;
    }
  } else if (op >= kCritEqual && op <= kCritIsNotNull) {
    ClauseTokens c = readClause(op, *p, end);
    *p = c.end;
    EvalContext& comp = ctx();
    const FieldRecord* f = c.valid ? comp.FieldByIndex(loadU32(c.field + 1)) : nullptr;
    marked = !c.valid || engineOnlyField(f);
    if (!marked) {
      forEachOperand(op, c, [&](uint8_t* q) {
        if (q[0] == kCriteriaFieldRef) marked |= engineOnlyField(comp.FieldByIndex(loadU32(q + 1)));
        if ((q[0] == kCritDate || q[0] == kCritDateTime) && isDatePattern(int32_t(loadU32(q + 1))))
          marked = true;
      });
    }
    if (!marked && (op == kCritLike || op == kCritNotLike)) {
      SqlDialect& data = comp.sqlDialect();
      bool folded = f->type() == 0 && comp.collation().compareCase && data.CanModifySelect();
      if ((f->isCalculated() || folded) && !data.LikeWithExpression()) marked = true;
    }
    if (!marked && f->type() == 0) {
      const uint8_t* operands[2] = {c.operands[0], c.operands[1]};
      marked = !serverJudgesText(op, operands, c.listStart, c.end);
    }
  } else {
    *p = const_cast<uint8_t*>(end);
    marked = true;
  }
  if (marked) {
    *node |= kCriteriaEngineMark;
    m_sqlEngineLeft = true;
  } else {
    *node &= uint8_t(~kCriteriaEngineMark);
  }
  return marked;
}

bool KesCompositeCriteria::MarkEngineCriteria(uint8_t* node) {
  if (!node || !m_tree || node < m_tree.get() || node >= m_tree.get() + m_treeSize) return true;
  uint8_t* p = node;
  return markNode(&p, m_tree.get() + m_treeSize);
}

// Whether the server selects by a clause on a text as the engine would:
// the sort definition file's tables, the report's case folding against
// the server's LIKE, its LOWER and its order of texts, with the texts the
// clause compares to (a literal, or a field whose SQL is one, as it reads
// without trailing blanks; any other field's value is not known here).
bool KesCompositeCriteria::serverJudgesText(uint8_t op, const uint8_t* const operands[2], const uint8_t* listStart,
                                            const uint8_t* end) {
  if (op == kCritIsNull || op == kCritIsNotNull) return true;
  if (collatedCompareActive()) return false;
  EvalContext& comp = ctx();
  SqlDialect& data = comp.sqlDialect();
  const bool folded = comp.collation().compareCase != 0;
  if (folded && !data.CanModifySelect()) return false;
  const uint8_t hard = comp.collation().hardSpace;
  bool ascii = true, unknown = false;
  ClauseTokens c;
  c.operands[0] = const_cast<uint8_t*>(operands[0]);
  c.operands[1] = const_cast<uint8_t*>(operands[1]);
  c.listStart = const_cast<uint8_t*>(listStart);
  c.end = const_cast<uint8_t*>(end);
  // Without case, the engine folds both sides and the server lowers
  // them: each literal must find the same rows either way (no letter of
  // it that another folds to but lowers apart from, as the Kelvin sign
  // to k or the long s to s), and order against them alike.
  const ServerLowering lowering = data.LowerAsEngine() ? ServerLowering::Unicode : ServerLowering::Ascii;
  const bool beyond1252 = data.TextsBeyond1252();
  bool foldsAlike = true, ordersAlike = true;
  auto look = [&](std::string_view text) {
    ascii &= isAscii(text, hard);
    if (!folded) return;
    foldsAlike = foldsAlike && foldsAsServerLowers(text, lowering, beyond1252);
    ordersAlike = ordersAlike && ordersAsServerLowers(text, lowering, beyond1252);
  };
  forEachOperand(op, c, [&](uint8_t* q) {
    if (q[0] == kCritText || q[0] == kCritMemoText) {
      look(reinterpret_cast<const char*>(q + 1));
    } else if (q[0] == kCriteriaFieldRef) {
      std::string text;
      const FieldRecord* g = comp.FieldByIndex(loadU32(q + 1));
      if (g && literalText(data.QualifiedColumnName(*g, true), &text)) look(text);
      else unknown = true;
    }
  });
  switch (op) {
    case kCritLike: {
      const uint8_t* pattern = operands[0];
      if (!pattern || pattern[0] != kCritText) return false;
      // A pattern of wildcards alone matches the empty value a null
      // column has here, which SQL's LIKE never selects.
      const CompareSwitches s = comp.compareSwitches();
      bool wildcardsOnly = true;
      for (const uint8_t* q = pattern + 1; *q; ++q)
        if (*q != '*' && *q != s.many && *q != ' ' && *q != hard) wildcardsOnly = false;
      if (wildcardsOnly) return false;
      // Lowered on both sides, an ASCII pattern matches alike whatever else
      // the server's LOWER makes of other letters, but for the letters
      // that fold to its own.
      return folded ? (data.LowerAsEngine() || ascii) && foldsAlike : !data.LikeIgnoresCase();
    }
    case kCritNotLike:
      // A null column is "not like" anything for the engine, never for SQL.
      return false;
    case kCritEqual:
    case kCritNotEqual:
    case kCritInList:
    case kCritNotInList:
      // Another column's value may hold any letter.
      return !folded || ((data.LowerAsEngine() || ascii) && foldsAlike && !unknown);
    default:
      // An order of texts: the server's is the engine's for the codes of
      // ASCII literals on the other side.
      return data.OrdersTextByCode() && ascii && !unknown && ordersAlike;
  }
}

// ---- Rendering ----

void KesCompositeCriteria::writeSqlField(const FieldRecord* f) {
  EvalContext& c = ctx();
  SqlDialect& data = c.sqlDialect();
  std::string name = data.QualifiedColumnName(*f, m_sqlRendering);
  // A text field that stands for a literal compares as the engine reads it.
  if (std::string text; f->type() == 0 && literalText(name, &text)) {
    name.clear();
    name += '\'';
    for (char ch : withoutTrailingBlanks(text)) {
      if (ch == '\'') name += '\'';
      name += ch;
    }
    name += '\'';
  }
  m_wrapAt = std::string::npos;
  std::string before, after;
  if (c.collation().compareCase && data.CanModifySelect() && f->type() == 0) data.GetLowerCaseWrapper(&before, &after);
  if (!before.empty() || !after.empty()) {
    m_wrapAt = m_sqlOut->size();
    m_wrapBefore = before.size();
    m_wrapAfter = after.size();
    *m_sqlOut += before;
    *m_sqlOut += name;
    *m_sqlOut += after;
    return;
  }
  *m_sqlOut += name;
}

// Takes the lower-case wrapper off the field written last.
void KesCompositeCriteria::unwrapLastField() {
  if (m_wrapAt == std::string::npos) return;
  std::string& s = *m_sqlOut;
  size_t fieldEnd = m_wrapAt + m_wrapBefore;
  size_t afterAt = s.size() >= m_wrapAfter ? s.size() - m_wrapAfter : s.size();
  if (afterAt < fieldEnd) return;
  s.erase(afterAt);
  s.erase(m_wrapAt, m_wrapBefore);
  m_wrapAt = std::string::npos;
}

bool KesCompositeCriteria::blankOperand(const uint8_t* token) const {
  switch (token[0]) {
    case kCritText:
    case kCritMemoText: {
      uint8_t hard = ctx().collation().hardSpace;
      for (const uint8_t* q = token + 1; *q; ++q)
        if (*q != ' ' && *q != hard) return false;
      return true;
    }
    case kCritNumber:
    case kCritTime: return isNullNumber(loadDouble(token + 1));
    case kCritDate: return int32_t(loadU32(token + 1)) == kBlankDate;
    case kCritDateTime:
      return int32_t(loadU32(token + 1)) == kBlankDate && isNullNumber(loadDouble(token + 5));
    default: return false;
  }
}

// Writes one value after the operator just written; a blank value under
// "equal to" or "not equal to" (and in the items of a list with blanks)
// takes the operator back and becomes a null test.
void KesCompositeCriteria::writeSqlValue(const uint8_t* token, bool* blank) {
  EvalContext& c = ctx();
  SqlDialect& data = c.sqlDialect();
  std::string& out = *m_sqlOut;
  bool equality = m_sqlOperator == kCritEqual || m_sqlOperator == kCritNotEqual;
  if (blank) *blank = false;
  if (blankOperand(token) && equality) {
    out.erase(m_sqlOperatorAt);
    unwrapLastField();
    out += m_sqlOperator == kCritEqual ? " is null" : " is not null";
    if (blank) *blank = true;
    return;
  }
  switch (token[0]) {
    case kCriteriaFieldRef:
      if (const FieldRecord* g = c.FieldByIndex(loadU32(token + 1))) writeSqlField(g);
      return;
    case kCritText:
    case kCritMemoText: {
      bool lower = c.collation().compareCase && data.CanModifySelect();
      std::string text;
      for (const uint8_t* q = token + 1; *q; ++q) text += *q == c.collation().hardSpace ? ' ' : char(*q);
      // Lowered as the engine lowers it: a kept letter as a whole.
      text = withoutTrailingBlanks(std::move(text));
      out += '\'';
      char one[kLongestCp1252Char];
      for (size_t at = 0; at < text.size();) {
        if (text[at] == '\'') out += '\'';
        if (lower) out.append(one, caseCp1252Char(text, at, false, one));
        else out += text[at++];
      }
      out += '\'';
      return;
    }
    case kCritNumber: {
      char text[40];
      auto r = std::to_chars(text, text + sizeof text, loadDouble(token + 1));
      out.append(text, r.ptr);
      return;
    }
    case kCritDate:
      out += data.FormatSqlDateLiteral(int32_t(loadU32(token + 1)));
      return;
    case kCritDateTime:
      out += data.FormatSqlDateTimeLiteral(int32_t(loadU32(token + 1)), loadDouble(token + 5));
      return;
    case kCritTime:
      out += data.FormatSqlTimeLiteral(loadDouble(token + 1));
      return;
    case kCritLogical: {
      // A logical column holds 0 for false: true is "not 0".
      bool comparison = m_sqlOperator >= kCritEqual && m_sqlOperator <= kCritLessEqual;
      if (token[1] && comparison) {
        out.erase(m_sqlOperatorAt);
        out += m_sqlOperator == kCritEqual ? " <> " : " = ";
      }
      out += token[1] && !comparison ? '1' : '0';
      return;
    }
    default:
      return;
  }
}

void KesCompositeCriteria::writeSqlClause(uint8_t op, uint8_t** p, const uint8_t* end) {
  EvalContext& c = ctx();
  ClauseTokens clause = readClause(op, *p, end);
  *p = clause.end;
  if (!clause.valid) return;
  const FieldRecord* f = c.FieldByIndex(loadU32(clause.field + 1));
  if (!f) return;
  std::string& out = *m_sqlOut;
  auto writeOperator = [&](uint8_t o, const char* text) {
    m_sqlOperator = o;
    m_sqlOperatorAt = out.size();
    out += text;
  };
  if (isList(op)) {
    bool anyBlank = false;
    forEachOperand(op, clause, [&](uint8_t* q) { anyBlank |= blankOperand(q); });
    bool first = true;
    if (!anyBlank) {
      writeSqlField(f);
      out += kOperatorSql[op];
      out += '(';
      forEachOperand(op, clause, [&](uint8_t* q) {
        if (!first) out += ',';
        first = false;
        m_sqlOperator = op;
        writeSqlValue(q, nullptr);
      });
      out += ')';
      return;
    }
    // With a blank among the values: one comparison per value.
    uint8_t itemOp = op == kCritInList ? kCritEqual : kCritNotEqual;
    out += '(';
    forEachOperand(op, clause, [&](uint8_t* q) {
      if (!first) out += op == kCritInList ? " or " : " and ";
      first = false;
      writeSqlField(f);
      writeOperator(itemOp, kOperatorSql[itemOp]);
      writeSqlValue(q, nullptr);
    });
    out += ')';
    return;
  }
  writeSqlField(f);
  if (op == kCritIsNull || op == kCritIsNotNull) {
    unwrapLastField();
    out += kOperatorSql[op];
    return;
  }
  if (op == kCritInRange || op == kCritNotInRange) {
    writeOperator(op, kOperatorSql[op]);
    writeSqlValue(clause.operands[0], nullptr);
    out += " and ";
    writeSqlValue(clause.operands[1], nullptr);
    return;
  }
  if ((op == kCritLike || op == kCritNotLike) && clause.operands[0][0] == kCritText) {
    // The pattern's own wildcards become the data source's, unless escaped.
    CompareSwitches s = c.compareSwitches();
    char many = char(s.many), one = char(s.one);
    uint8_t escape = s.escape;
    int escapes = 0;
    for (uint8_t* q = clause.operands[0] + 1; *q; ++q) {
      if (escape && *q == escape) {
        ++escapes;
        continue;
      }
      if (escapes % 2 == 0) {
        if (*q == '*') *q = uint8_t(many);
        else if (*q == '?') *q = uint8_t(one);
      }
      escapes = 0;
    }
  }
  writeOperator(op, kOperatorSql[op]);
  writeSqlValue(clause.operands[0], nullptr);
}

bool KesCompositeCriteria::writeSqlNode(uint8_t** p, const uint8_t* end) {
  uint8_t* node = *p;
  if (node >= end) return false;
  bool marked = *node & kCriteriaEngineMark;
  uint8_t op = uint8_t(*node & ~kCriteriaEngineMark);
  ++*p;
  if (isConnector(op)) {
    size_t length;
    if (!ReadCriteriaNodeLength(p, end, &length)) {
      *p = const_cast<uint8_t*>(end);
      return false;
    }
    uint8_t* nodeEnd = *p + length;
    if (marked) {
      *p = nodeEnd;
      return false;
    }
    std::string& out = *m_sqlOut;
    size_t start = out.size();
    out += '(';
    bool any = false;
    while (*p < nodeEnd) {
      size_t before = out.size();
      if (any) out += op == kCritAnd ? " and " : " or ";
      if (writeSqlNode(p, nodeEnd)) any = true;
      else out.erase(before);
    }
    *p = nodeEnd;
    if (!any) {
      out.erase(start);
      return false;
    }
    out += ')';
    return true;
  }
  if (op < kCritEqual || op > kCritIsNotNull) {
    *p = const_cast<uint8_t*>(end);
    return false;
  }
  if (marked) {
    *p = readClause(op, *p, end).end;
    return false;
  }
  size_t before = m_sqlOut->size();
  writeSqlClause(op, p, end);
  return m_sqlOut->size() != before;
}

bool KesCompositeCriteria::CriteriaNodeToSql(uint8_t* node) {
  if (!node || !m_sqlOut || !m_tree || node < m_tree.get() || node >= m_tree.get() + m_treeSize)
    return false;
  uint8_t* p = node;
  return writeSqlNode(&p, m_tree.get() + m_treeSize);
}

int KesCompositeCriteria::AppendCriteriaSql(std::string* statement, std::string_view keyword) {
  EvalContext& c = ctx();
  if (c.userSqlReport() || !m_tree || m_tree[0] == 0) return 1;
  m_sqlEngineLeft = false;
  MarkEngineCriteria(m_tree.get());
  if (!statement) return m_sqlEngineLeft ? 1 : 0;
  size_t saved = statement->size();
  *statement += keyword;
  *statement += " (";
  size_t opened = statement->size();
  m_sqlOut = statement;
  m_sqlRendering = true;
  CriteriaNodeToSql(m_tree.get());
  m_sqlRendering = false;
  m_sqlOut = nullptr;
  if (statement->size() == opened) statement->resize(saved);
  else *statement += ") ";
  return m_sqlEngineLeft ? 1 : 0;
}

}  // namespace kes
