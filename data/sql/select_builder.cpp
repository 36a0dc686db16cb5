/*
** The report's SELECT statement, written from the report definition: the
** columns of the fields the run needs (the sort keys the server cannot
** sort by expression first), the master table and its joined tables in
** FROM order with their joins (inner, outer in the platform's style, or
** approximate through a correlated subquery), the record selection as
** SQL and the sort order. The same builder writes the join test, the
** statement of the report definition listing and of the Show SQL dialog, and
** the one-column statement that lets the driver describe an expression.
**
** Every table name, alias and column name is written through
** AppendName: quoted for the driver, so that no stored name can end the
** identifier it stands in; a name that cannot be written (a driver
** without a quote character and a name that is not plain) leaves the
** statement empty and nameRefused() set.
*/
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "data/sql/composite_sql.h"
#include "data/sql/driver_profile.h"
#include "composite/composite.h"
#include "document/kes_doc.h"
#include "expr/collation.h"
#include "expr/opcodes.h"
#include "model/field_record.h"
#include "model/table_slot.h"
#include "platform/char_case.h"

namespace kes {

// The working record of one build.
struct SelectBuilder {
  SelectBuilder(std::string& text, int buildMode) : out(text), mode(buildMode) {}
  std::string& out;
  int mode;
  int columns = 0, sortKeyColumns = 0;
  std::array<FieldRecord*, kSortGroupLevels> sortFields{};  // null ends them
  std::array<int32_t, kSortGroupLevels> directions{};
  std::string lowerBefore, lowerAfter;
  bool firstCondition = true;
  char aliasChar = '1';
  const char* op = " = ";
  // Appends the line break of modes 2 and 3.
  void lineBreak() {
    if (mode == 2) out += '\n';
    else if (mode == 3) out += "\r\n";
  }
  char separator() const { return columns == 0 ? ' ' : ','; }
};

namespace {

constexpr int kSlots = 100;
// FROM-clause outer-join styles (of which the profile gives only 6).
bool outerJoinsInFrom(int style) { return style >= 3 && style <= 6; }
uint8_t unmatchedKind(const TableSlot* t) { return t ? t->relationFlags & kRelationUnmatchedMask : 0; }
bool isOuterKind(uint8_t kind) { return kind == kRelationOuter || kind == kRelationReverseOuter; }
bool isCharacter(const FieldRecord& f) { return f.type() == 0; }
bool isSqlExpression(const FieldRecord& f) { return f.options & kOptCallsSqlExp; }
bool translated(const FieldRecord& f) { return f.isCalculated() && !f.sqlText.empty(); }
// Whether the rows come sorted: by the sort fields, or by the group fields
// where the groups do not follow the sort.
bool runSorts(const CKesDoc& d) { return d.m_sortFields[0] != -1 || d.m_groups[0].field != -1; }

// The first join pair of a slot (parentKey -1 when it has none).
JoinPair firstPair(const TableSlot& t) { return t.joinPairs[0]; }

}  // namespace

char KesCompositeSql::IdentifierQuoteChar() const {
  return m_current && !m_current->identifierQuote.empty() ? m_current->identifierQuote[0] : '\0';
}

void KesCompositeSql::AppendName(std::string& out, std::string_view name, bool qualified) {
  if (!AppendSqlName(out, name, IdentifierQuoteChar(), qualified)) m_nameRefused = true;
}

int KesCompositeSql::SlotOfField(const FieldRecord& field) const {
  return field.tableSlot < kSlots && m_composite.m_slots[field.tableSlot] ? field.tableSlot : -1;
}

bool KesCompositeSql::WantsLocalSort() const {
  return AlwaysPreFetch() || m_composite.m_resultRowLimit != 0;
}

bool KesCompositeSql::SortsTextAsEngine() const {
  // The engine sorts texts by their Windows-1252 codes, with ties in the
  // order the rows come (the sort definition file's tables and its case
  // folding aside): a server does so only ordering by character code over
  // the same codes, and for no text that differs in case alone.
  if (m_composite.m_sortCase || collatedCompareActive()) return false;
  if (utf8Text() || !HasFlag(kProfileDbAnsi)) return false;
  return const_cast<KesCompositeSql*>(this)->TextRules().codeOrder;
}

// ---- Fields the statement must deliver ----

void KesCompositeSql::MarkQueryFields() {
  if (m_readAllFields) {
    for (FieldRecord* f = m_composite.firstField(); f; f = f->nextInList) {
      f->kind |= kKindNeeded;
      f->keepPrevious = 0;
    }
    return;
  }
  std::vector<int32_t> marks;
  for (FieldRecord* f = m_composite.firstField(); f; f = f->nextInList) marks.push_back(f->keepPrevious);
  m_composite.expr().refreshRunState();
  if (SelectSortFields() && runSorts(m_doc)) {
    FieldRecord* levels[kSortGroupLevels];
    int32_t directions[kSortGroupLevels];
    m_composite.PrepareSortGroupLevels(levels, directions);
    for (int i = 0; i < kSortGroupLevels - 1 && levels[i]; ++i) levels[i]->kind |= kKindNeeded;
  }
  // The columns a long text's inserts may read.
  m_composite.MarkColumnsForInserts();
  size_t i = 0;
  for (FieldRecord* f = m_composite.firstField(); f && i < marks.size(); f = f->nextInList)
    f->keepPrevious = marks[i++];
}

// ---- FROM order ----

void KesCompositeSql::OrderTablesForFrom() {
  const auto& slots = m_composite.m_slots;
  const int style = GetOuterJoinStyle();
  const bool fromStyle = outerJoinsInFrom(style);
  // Outer pairs (later, earlier): the later slot follows the earlier one.
  std::vector<std::pair<int, int>> outer;
  for (int s = 1; s < kSlots; ++s) {
    const TableSlot* t = slots[size_t(s)];
    if (!t || firstPair(*t).parentKey == -1) continue;
    const FieldRecord* from = m_composite.FieldByIndex(uint32_t(firstPair(*t).parentKey));
    int parent = from ? std::max(SlotOfField(*from), 0) : 0;
    uint8_t kind = unmatchedKind(t);
    if (kind == kRelationOuter || (kind == kRelationReverseOuter && fromStyle))
      outer.emplace_back(s, parent);
    else if (kind == kRelationReverseOuter)
      outer.emplace_back(parent, s);
  }
  std::array<bool, kSlots> placed{};
  size_t n = 0;
  auto place = [&](auto& self, int s) -> void {
    if (placed[size_t(s)] || n >= kSlots) return;
    placed[size_t(s)] = true;
    m_fromOrder[n++] = s;
    for (auto [later, earlier] : outer) {
      if (earlier == s && !placed[size_t(later)]) {
        self(self, later);
        break;
      }
    }
  };
  if (IsNetWareSqlSource()) {
    for (int s = 0; s < kSlots; ++s)
      if (slots[size_t(s)] && (slots[size_t(s)]->slotFlags & kSlotLeadTable)) {
        place(place, s);
        break;
      }
  }
  if (!outer.empty() && fromStyle) {
    for (int s = 0; s < kSlots; ++s)
      if (slots[size_t(s)] && unmatchedKind(slots[size_t(s)]) == kRelationInner) place(place, s);
  }
  for (bool again = true; again;) {
    again = false;
    for (int s = 0; s < kSlots; ++s) {
      if (!slots[size_t(s)] || placed[size_t(s)]) continue;
      bool waits = std::any_of(outer.begin(), outer.end(), [&](const std::pair<int, int>& p) {
        return p.first == s && !placed[size_t(p.second)];
      });
      if (waits) continue;
      place(place, s);
      again = true;
    }
  }
  m_fromOrder[n] = kFromOrderEnd;
}

// ---- Table names ----

std::string KesCompositeSql::TableNameForSql(int slot, bool shortForm) const {
  const TableSlot* t = slot >= 0 && slot < kSlots ? m_composite.m_slots[size_t(slot)] : nullptr;
  if (!t) return {};
  std::string path = t->path;
  const char q = IdentifierQuoteChar();
  // Cuts the text at its last "." keeping a closing quote character.
  auto cutExtension = [q](std::string& name) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) return;
    bool closing = q && !name.empty() && name.back() == q;
    name.resize(dot);
    if (closing) name += q;
  };
  if (IsFileDataSource() || (t->slotFlags & kSlotTableNameClause)) {
    if (shortForm) {
      size_t start = path.rfind('\\');
      start = start == std::string::npos ? 0 : start + 1;
      size_t dot = path.rfind('.');
      return path.substr(start, dot == std::string::npos || dot < start ? std::string::npos : dot - start);
    }
    if (!UseFileExt()) cutExtension(path);
    return path;
  }
  if (IsSqlServerSource()) {
    const TableSlot* master = m_composite.m_slots[0];
    std::string_view m = master ? master->path : "";
    size_t dot = m.find('.');
    bool sameDatabase = dot != std::string_view::npos && path.size() > dot &&
                        std::string_view(path).substr(0, dot + 1) == m.substr(0, dot + 1);
    if (!sameDatabase) return path;
  }
  if (IsBtrieveSource() && q && !path.empty() && path.back() == q) {
    size_t first = path.find(q);
    if (first != 0 && first + 1 < path.size()) path = q + path.substr(0, first) + path.substr(first + 1);
  }
  size_t dots = size_t(std::count(path.begin(), path.end(), '.'));
  if (dots == 0) return path;
  if (UseFileExt()) {
    if (dots > 1) path.erase(0, path.find('.') + 1);
    return path;
  }
  cutExtension(path);
  return path;
}

bool KesCompositeSql::TableNeedsAlias(int slot) const {
  std::string full = TableNameForSql(slot, false);
  const char q = IdentifierQuoteChar();
  return full.find_first_of(".:\\") != std::string::npos || (q && full.find(q) != std::string::npos);
}

bool KesCompositeSql::ShortNameClashes(int slot) const {
  std::string mine = TableNameForSql(slot, true);
  for (int s = 0; s < kSlots; ++s)
    if (s != slot && m_composite.m_slots[size_t(s)] && equalNoCase1252(TableNameForSql(s, true), mine))
      return true;
  return false;
}

std::string KesCompositeSql::TableReference(int slot) {
  const TableSlot* t = slot >= 0 && slot < kSlots ? m_composite.m_slots[size_t(slot)] : nullptr;
  if (!t) return {};
  std::string out;
  if (TableNeedsAlias(slot) || ShortNameClashes(slot)) AppendAlias(out, slot);
  else AppendName(out, TableNameForSql(slot, true), true);
  return out;
}

// ---- Column names ----

std::string KesCompositeSql::QualifiedColumnName(const FieldRecord& field, int slot) {
  if (translated(field)) return field.sqlText;
  std::string out;
  bool quoted = IdentifierQuoteChar() != '\0';
  if (slot >= 0 && slot < kSlots && m_composite.m_slots[size_t(slot)]) {
    out = TableReference(slot);
    out += '.';
    AppendName(out, field.name, false);
  } else if (isSqlExpression(field)) {
    // The expression is the text of the string literal its code holds.
    const std::vector<uint8_t>& code = field.code;
    if (code.size() >= 5 && code[0] == kOpString) {
      uint32_t count = std::min<uint32_t>(uint32_t(operand32(code.data())), uint32_t(code.size() - 5));
      out.assign(reinterpret_cast<const char*>(code.data() + 5), count);
      out.resize(std::strlen(out.c_str()));
      // Blanks are stored as hard spaces in a compiled literal.
      m_composite.expr().HardSpacesToBlanks(out.data());
    }
    if (char q = IdentifierQuoteChar()) std::replace(out.begin(), out.end(), q, ' ');
    quoted = false;
  } else {
    AppendName(out, field.name, false);
  }
  // The identifier case describes unquoted names: a quoted name is sent
  // as the catalogue spells it, which is how the driver described it.
  if (!quoted) {
    switch (GetIdentifierCase()) {
      case 2: out = toLowerAscii(out); break;
      case 3: out = toUpperAscii(out); break;
      default: break;
    }
  }
  return out;
}

std::string KesCompositeSql::QualifiedColumnName(CKesComposite&, const FieldRecord& field, bool) {
  return QualifiedColumnName(field, SlotOfField(field));
}

// ---- The statement ----

int KesCompositeSql::BuildSelectStatement(int mode) {
  std::string& out = mode == 1 ? m_testStatement : m_statement;
  const TableSlot* master = m_composite.m_slots[0];
  if (!master || !master->path[0]) {
    out.clear();
    return 0;
  }
  if (m_composite.userSqlReport()) {
    out = std::string(UserStatementBody());
    if (mode == 2) {
      for (size_t at; (at = out.find("\r\n")) != std::string::npos;) out.erase(at, 1);
    }
    m_fromOrder[0] = 0;
    m_fromOrder[1] = kFromOrderEnd;
    m_engineFilter = true;
    m_composite.m_criteriaByEngine = true;
    return 0;
  }
  SelectBuilder b{out, mode};
  if (runSorts(m_doc)) {
    FieldRecord* levels[kSortGroupLevels];
    int32_t directions[kSortGroupLevels];
    int r = m_composite.PrepareSortGroupLevels(levels, directions);
    if (r == 1) {
      m_composite.ReportEngineError(m_composite.m_nStatus);
      return 0;
    }
    if (r == -1) {
      for (int i = 0; i < kSortGroupLevels - 1 && levels[i]; ++i) {
        b.sortFields[size_t(i)] = levels[i];
        b.directions[size_t(i)] = directions[i];
      }
    }
  }
  if (CanModifySelect()) GetLowerTemplateParts(&b.lowerBefore, &b.lowerAfter);
  MarkQueryFields();
  OrderTablesForFrom();
  for (int i = 0; m_fromOrder[size_t(i)] != kFromOrderEnd; ++i)
    m_composite.m_slots[size_t(m_fromOrder[size_t(i)])]->fromPosition = uint8_t(i);
  out.clear();
  m_nameRefused = false;
  AppendColumnList(b);
  AppendFromClause(b);
  AppendWhereClause(b);
  if (mode != 1) AppendOrderBy(b);
  if (m_nameRefused) {
    out.clear();
    return 0;
  }
  return b.sortKeyColumns;
}

void KesCompositeSql::AppendColumnList(SelectBuilder& b) {
  b.out += "select";
  b.lineBreak();
  if (!ExpressionsInOrderBy()) AppendSortKeyColumns(b);
  AppendTableColumns(b);
  AppendExpressionColumns(b);
  if (b.columns == 0) {
    const TableSlot* master = m_composite.m_slots[0];
    FieldRecord* first = master->firstField;
    if (first) {
      first->kind |= kKindNeeded;
      b.out += ' ';
      if (m_composite.m_tableCount > 1 || AlwaysQualifyColList()) {
        b.out += TableReference(0);
        b.out += '.';
      }
      b.out += QualifiedColumnName(*first, -1);
    }
  }
  b.lineBreak();
}

void KesCompositeSql::AppendSortKeyColumns(SelectBuilder& b) {
  const bool folded = m_composite.m_sortCase && CanModifySelect();
  for (FieldRecord* f : b.sortFields) {
    if (!f) break;
    bool column = !f->isCalculated() && isCharacter(*f) && folded;
    bool expression = translated(*f) || isSqlExpression(*f);
    if (!column && !expression) continue;
    b.out += b.separator();
    if (column || (isCharacter(*f) && folded)) {
      b.out += b.lowerBefore;
      b.out += QualifiedColumnName(*f, column ? SlotOfField(*f) : -1);
      b.out += b.lowerAfter;
    } else {
      b.out += ' ';
      b.out += QualifiedColumnName(*f, -1);
    }
    ++b.columns;
    ++b.sortKeyColumns;
  }
}

void KesCompositeSql::AppendTableColumns(SelectBuilder& b) {
  const bool qualify = m_composite.m_tableCount > 1 || AlwaysQualifyColList();
  for (int i = 0; m_fromOrder[size_t(i)] != kFromOrderEnd; ++i) {
    const int slot = m_fromOrder[size_t(i)];
    for (FieldRecord* f = m_composite.firstField(); f; f = f->nextInList) {
      if (f->tableSlot != slot || !f->isNeeded() ||
          (f->kind & (kKindDuplicate | kKindNotColumn | kKindCalculated)))
        continue;
      if (b.columns != 0 || b.mode != 2) b.out += b.separator();
      b.out += ' ';
      AppendRunColumn(b, *f, QualifiedColumnName(*f, qualify ? slot : -1));
      ++b.columns;
    }
  }
}

void KesCompositeSql::AppendExpressionColumns(SelectBuilder& b) {
  for (FieldRecord* f = m_composite.firstField(); f; f = f->nextInList) {
    if (!f->isNeeded() || f->isDuplicate()) continue;
    if (!isSqlExpression(*f) && !(AlwaysEngineEval() && translated(*f))) continue;
    if (b.columns != 0 || b.mode != 2) b.out += b.separator();
    b.out += ' ';
    AppendRunColumn(b, *f, QualifiedColumnName(*f, -1));
    ++b.columns;
  }
}

// A column of the run's statement: a number's or a date's through the
// source's form of a value as stored, where it has one (only in the
// statement the run reads: the one shown names the column itself).
void KesCompositeSql::AppendRunColumn(SelectBuilder& b, const FieldRecord& field, const std::string& column) {
  constexpr uint32_t kStoredKinds = kKindNumeric | kKindDate | kKindDateTime | kKindTime;
  std::string stored;
  const std::string_view args[] = {column};
  if (b.mode == 0 && m_current && !m_current->storedValueTemplate.empty() && (field.type() & kStoredKinds) &&
      ExpandSqlTemplate(m_current->storedValueTemplate, args, stored)) {
    b.out += stored;
    return;
  }
  b.out += column;
}

// A table's pieces in the FROM list: its full name, then " " and its
// alias when it goes by one.
void KesCompositeSql::AppendTablePieces(std::string& out, int slot, bool alias) {
  AppendName(out, TableNameForSql(slot, false), true);
  if (alias) {
    out += ' ';
    AppendAlias(out, slot);
  }
}

// An alias in the identifier case the driver reports, as column names
// qualified by it are written.
void KesCompositeSql::AppendAlias(std::string& out, int slot) {
  std::string alias = m_composite.m_slots[size_t(slot)]->alias;
  if (GetIdentifierCase() == 2) alias = toLowerAscii(alias);
  else if (GetIdentifierCase() == 3) alias = toUpperAscii(alias);
  AppendName(out, alias, false);
}

void KesCompositeSql::AppendFromClause(SelectBuilder& b) {
  b.op = " = ";
  b.out += b.mode == 2 ? "from " : " from ";
  b.lineBreak();
  const int style = GetOuterJoinStyle();
  auto aliased = [&](int slot) {
    return TableNeedsAlias(slot) || ShortNameClashes(slot) || AlwaysUseTableAlias();
  };
  for (int i = 0; m_fromOrder[size_t(i)] != kFromOrderEnd; ++i) {
    const int slot = m_fromOrder[size_t(i)];
    const int next = m_fromOrder[size_t(i) + 1];
    const uint8_t nextKind = next != kFromOrderEnd ? unmatchedKind(m_composite.m_slots[size_t(next)]) : 0;
    if (outerJoinsInFrom(style) && isOuterKind(nextKind)) {
      int first = nextKind == kRelationOuter ? slot : next;
      int second = nextKind == kRelationOuter ? next : slot;
      if (style == 6) b.out += "{oj ";
      AppendTablePieces(b.out, first, aliased(first));
      b.out += "  left outer join ";
      AppendTablePieces(b.out, second, aliased(second));
      b.out += " on";
      AppendJoinPairs(b, next);
      if (style == 6) b.out += '}';
      ++i;
      b.out += m_fromOrder[size_t(i) + 1] != kFromOrderEnd ? ',' : ' ';
      continue;
    }
    AppendTablePieces(b.out, slot, aliased(slot));
    b.out += next != kFromOrderEnd ? ',' : ' ';
    b.out += ' ';
  }
  b.lineBreak();
}

void KesCompositeSql::AppendJoinPairs(SelectBuilder& b, int joined) {
  TableSlot* j = m_composite.m_slots[size_t(joined)];
  const int style = GetOuterJoinStyle();
  const uint8_t kind = unmatchedKind(j);
  bool first = true;
  forEachJoinPair(*j, [&](JoinPair& p) {
    const FieldRecord* from = m_composite.FieldByIndex(uint32_t(p.parentKey));
    const FieldRecord* to = m_composite.FieldByIndex(uint32_t(p.ownKey));
    if (!from || !to) return false;
    if (!first) b.out += "and";
    first = false;
    bool wrap = isCharacter(*to) && !IsNetWareSqlSource() && CanModifySelect() && m_composite.m_compareCase;
    const std::string none;
    const std::string& before = wrap ? b.lowerBefore : none;
    const std::string& after = wrap ? b.lowerAfter : none;
    const int fromSlot = SlotOfField(*from);
    std::string fromText = before + QualifiedColumnName(*from, fromSlot);
    if (style == 2 && kind == kRelationReverseOuter) fromText += "(+)";
    fromText += after;
    std::string toText = before + QualifiedColumnName(*to, joined);
    if (style == 2 && kind == kRelationOuter) toText += "(+)";
    toText += after;
    bool toFirst = fromSlot >= 0 && j->fromPosition < m_composite.m_slots[size_t(fromSlot)]->fromPosition;
    if (outerJoinsInFrom(style) && kind == kRelationReverseOuter) toFirst = !toFirst;
    b.out += ' ';
    b.out += toFirst ? toText : fromText;
    b.out += b.op;
    b.out += toFirst ? fromText : toText;
    b.out += ' ';
    return false;
  });
}

void KesCompositeSql::AppendWhereClause(SelectBuilder& b) {
  b.firstCondition = true;
  b.aliasChar = '1';
  const int style = GetOuterJoinStyle();
  const size_t start = b.out.size();
  for (int i = 0; m_fromOrder[size_t(i)] != kFromOrderEnd; ++i) {
    const int slot = m_fromOrder[size_t(i)];
    const TableSlot* t = m_composite.m_slots[size_t(slot)];
    if (slot == 0 || firstPair(*t).parentKey == -1) continue;
    if (outerJoinsInFrom(style) && isOuterKind(unmatchedKind(t))) continue;
    if (t->relationFlags & (kRelationLower | kRelationHigher)) AppendApproximateJoin(b, slot);
    else AppendExactJoin(b, slot);
    b.firstCondition = false;
  }
  const char* keyword = b.firstCondition ? "where" : "and";
  if (b.mode != 1) {
    bool engine = m_composite.criteria().AppendCriteriaSql(&b.out, keyword) != 0;
    m_engineFilter = engine;
    m_composite.m_criteriaByEngine = engine;
  } else if (AddWhereFalse()) {
    b.out += keyword;
    b.out += " (1 = 2)";
  }
  if (b.out.size() != start) b.lineBreak();
}

void KesCompositeSql::AppendApproximateJoin(SelectBuilder& b, int joined) {
  TableSlot* j = m_composite.m_slots[size_t(joined)];
  const FieldRecord* from = m_composite.FieldByIndex(uint32_t(firstPair(*j).parentKey));
  const FieldRecord* to = m_composite.FieldByIndex(uint32_t(firstPair(*j).ownKey));
  if (!from || !to) return;
  const bool high = j->relationFlags & kRelationHigher;
  std::string argument = QualifiedColumnName(*to, -1);
  if (isCharacter(*to) && IsSqlServerSource()) argument = "rtrim(" + argument + ")";
  bool wrap = isCharacter(*to) && IsNetWareSqlSource() && CanModifySelect() && m_composite.m_compareCase;
  const std::string none;
  const std::string& before = wrap ? b.lowerBefore : none;
  const std::string& after = wrap ? b.lowerAfter : none;
  std::string sub = "(select ";
  sub += high ? "min" : "max";
  sub += '(' + argument + ") from ";
  AppendName(sub, TableNameForSql(joined, false), true);
  sub += " k_e_s_s_u_b_";
  sub += b.aliasChar;
  sub += " where " + before + "k_e_s_s_u_b_" + b.aliasChar + '.' + QualifiedColumnName(*to, -1) + after;
  sub += ' ';
  sub += high ? ">" : "<";
  sub += "= " + before + QualifiedColumnName(*from, SlotOfField(*from)) + after + ')';
  b.out += b.firstCondition ? "where" : "and";
  b.out += ' ';
  b.out += QualifiedColumnName(*to, joined);
  b.out += " = ";
  b.out += sub;
  b.out += ' ';
  ++b.aliasChar;
}

void KesCompositeSql::AppendExactJoin(SelectBuilder& b, int joined) {
  const uint8_t kind = unmatchedKind(m_composite.m_slots[size_t(joined)]);
  b.op = GetOuterJoinStyle() == 1 && isOuterKind(kind) ? " *= " : " = ";
  b.out += b.firstCondition ? "where" : "and";
  if (b.firstCondition) b.lineBreak();
  AppendJoinPairs(b, joined);
  b.lineBreak();
}

void KesCompositeSql::AppendOrderBy(SelectBuilder& b) {
  if (IsNetWareSqlSource()) {
    m_engineFilter = true;
    m_composite.m_criteriaByEngine = true;
  }
  if (b.mode == 1 || !b.sortFields[0]) return;
  b.out += "order by";
  b.lineBreak();
  const bool folded = m_composite.m_sortCase && CanModifySelect();
  const bool qualify = m_composite.m_tableCount > 1 || AlwaysQualifySortList();
  int position = 0;
  for (size_t i = 0; i < b.sortFields.size() && b.sortFields[i]; ++i) {
    const FieldRecord& f = *b.sortFields[i];
    const char c = i == 0 ? ' ' : ',';
    const bool lowered = isCharacter(f) && folded;
    if (!ExpressionsInOrderBy() && (lowered || translated(f) || isSqlExpression(f))) {
      char text[16];
      std::snprintf(text, sizeof text, "%c%d", c, ++position);
      b.out += text;
    } else {
      b.out += c;
      b.out += ' ';
      if (lowered) b.out += b.lowerBefore;
      b.out += QualifiedColumnName(f, qualify ? SlotOfField(f) : -1);
      if (lowered) b.out += b.lowerAfter;
    }
    if (b.directions[i] == 0) b.out += " desc";
    // A column sorted without its case has its ties ordered by the column
    // itself: each spelling stays together for the group breaks, which
    // tell them apart.
    if (lowered && !f.isCalculated() && !isSqlExpression(f)) {
      b.out += ", ";
      b.out += QualifiedColumnName(f, qualify ? SlotOfField(f) : -1);
      if (b.directions[i] == 0) b.out += " desc";
    }
  }
}

// ---- Describing an expression ----

int KesCompositeSql::DescribeSqlExpression(const char* expression, FieldRecord* field, int mode,
                                           bool showErrors) {
  if (field && field->isParameter()) return 0;
  if (!PrepareDescribeStatement(expression ? expression : "")) return 1;
  return DescribeExpressionResult(m_testStatement.c_str(), field, mode, showErrors) != 0 ? 1 : 0;
}

bool KesCompositeSql::PrepareDescribeStatement(std::string_view columns) {
  std::string& out = m_testStatement;
  out.clear();
  // A describe can run while a statement is built (the criteria ask for
  // translations): that build's refusal is kept.
  const bool buildRefused = m_nameRefused;
  m_nameRefused = false;
  OrderTablesForFrom();
  out += "select ";
  out += columns;
  out += " from ";
  for (int i = 0; m_fromOrder[size_t(i)] != kFromOrderEnd; ++i) {
    const int slot = m_fromOrder[size_t(i)];
    const bool needs = TableNeedsAlias(slot) || ShortNameClashes(slot);
    const char c = m_fromOrder[size_t(i) + 1] != kFromOrderEnd ? ',' : ' ';
    if (AlwaysUseTableAlias()) {
      AppendName(out, TableNameForSql(slot, false), true);
      out += ' ';
      if (needs) AppendAlias(out, slot);
      else AppendName(out, TableNameForSql(slot, false), true);
      out += c;
    } else {
      AppendTablePieces(out, slot, needs);
      out += c;
      out += ' ';
    }
  }
  if (AddWhereFalse()) out += " where 1 = 2";
  const bool refused = m_nameRefused;
  m_nameRefused = buildRefused;
  if (refused) return false;
  if (IsSqlServerSource() && m_composite.m_slots[0]) SwitchToDatabaseOf(m_composite.m_slots[0]->path);
  return true;
}

}  // namespace kes
