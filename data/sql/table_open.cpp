// Opening a table or a user statement into a table slot: a statement that
// only describes the columns, one field per readable column (see
// composite_sql.h).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

#include "data/sql/composite_sql.h"
#include "data/sql/declared_figures.h"
#include "data/sql/user_statement.h"
#include "composite/composite.h"
#include "document/kes_doc.h"
#include "model/field_record.h"
#include "model/table_slot.h"
#include "platform/char_case.h"
#include "platform/codepage.h"
#include "platform/helpers.h"

namespace kes {

namespace {

constexpr uint32_t kSlotAllColumnsUsable = 0x10;
constexpr size_t kFieldNameMax = 129;
constexpr size_t kShortStatement = 512;
constexpr std::string_view kDelayWarning =
    "There may be a delay while column names and data types are requested for the result of "
    "this SELECT.  Please contact Tarrowby so that we may enhance our products to better "
    "support all user-SQL SELECT statements.";

// Ends the statement and the wait cursor on every way out.
struct DescribeScope {
  KesCompositeSql& sql;
  CKesDoc& doc;
  DescribeScope(KesCompositeSql& s, CKesDoc& d) : sql(s), doc(d) { doc.dialogs().SetWaitCursor(true); }
  ~DescribeScope() {
    sql.EndStatement();
    doc.dialogs().SetWaitCursor(false);
  }
};

}  // namespace

void NumericColumnWidth(int precision, int scale, int* width, int* decimals) {
  uint32_t p = uint32_t(precision);
  int w = p > 19 ? 19 : precision;
  int d = p <= 19 ? scale : scale - precision + 19;
  if (d < 0) d = 0;
  if (d > 15) {
    w -= d - 15;
    d = 15;
  }
  *width = w;
  *decimals = d;
}

void CharacterColumnWidth(int columnWidth, bool longText, int longCharLimit, int longCharWrap,
                          int memoLimit, int memoWrap, int* width, bool* fixed) {
  if (longText) {
    *width = memoLimit;
    *fixed = !memoWrap;
  } else if (uint32_t(columnWidth - 1) > uint32_t(longCharLimit)) {
    *width = longCharLimit;
    *fixed = !longCharWrap;
  } else {
    *width = columnWidth - 1;
    *fixed = true;
  }
}

int KesCompositeSql::ExecuteDescribeStatement(const char* statement, bool* quietWarning) {
  *quietWarning = false;
  std::string text, error;
  if (!SubstituteSelectParameters(statement, &text, &error)) {
    ShowDbError(error);
    return 1;
  }
  char scratch[kConnectStringMax + 1];
  if (text.size() >= 6 && equalNoCaseAscii(std::string_view(text).substr(0, 6), "select")) {
    std::string describe = MakeDescribeOnlyStatement(text);
    if (ExecuteStatement(describe.c_str(), scratch, sizeof scratch) == 0) return 0;
    if (ExecuteStatement(text.c_str(), nullptr, 0) != 0) return 1;
    *quietWarning = true;
    return 0;
  }
  if (text.size() < kShortStatement) {
    static constexpr const char* kBlanks = " \t\n";
    size_t start = text.find_first_not_of(kBlanks);
    if (start == std::string::npos) return 1;
    size_t end = text.find_first_of(kBlanks, start);
    std::string word = text.substr(start, end == std::string::npos ? end : end - start);
    if (m_current && equalNoCase1252(word, m_current->procedureVerb) && end != std::string::npos) {
      size_t next = text.find_first_not_of(kBlanks, end);
      size_t nextEnd = next == std::string::npos ? next : text.find_first_of(kBlanks, next);
      word = next == std::string::npos ? "" : text.substr(next, nextEnd == std::string::npos ? nextEnd : nextEnd - next);
    }
    std::string select = "select * from KSQ_" + word;
    if (ExecuteStatement(select.c_str(), scratch, sizeof scratch) == 0) return 0;
  }
  return ExecuteStatement(text.c_str(), nullptr, 0) != 0 ? 1 : 0;
}

int KesCompositeSql::OpenTableSlot(int slot, const char* statement, int option1, int, bool) {
  TableSlot* t = slot >= 0 && slot < 100 ? m_composite.m_slots[size_t(slot)] : nullptr;
  if (!t || !m_current) return 1;
  DescribeScope scope(*this, m_doc);
  if (statement) {
    bool warn = false;
    if (ExecuteDescribeStatement(statement, &warn) != 0) return 1;
    if (warn && !m_openQuietly)
      m_doc.messages().ShowMessageDialog(m_doc.dialogs().GetFrameWindowHandle(), kDelayWarning,
                                         m_doc.dialogs().ProgramTitle(), kMsgWarning);
  } else {
    std::string quote = GetIdentifierQuote();
    char q = quote.empty() ? 0 : quote[0];
    std::string name = t->path;
    if (!UseFileExt()) {
      size_t dot = name.rfind('.');
      if (dot != std::string::npos) {
        if (q && name.back() == q)
          name = name.substr(0, dot) + q;
        else
          name.resize(dot);
      }
    }
    if (IsBtrieveSource() && q && !name.empty() && name.back() == q) {
      size_t first = name.find(q);
      if (first != 0 && first != std::string::npos)
        name = q + name.substr(0, first) + name.substr(first + 1);
    }
    // The name enters the statement quoted: a stored name cannot end it.
    std::string select = "select * from ";
    if (!AppendSqlName(select, name, q, !IsFileDataSource())) return 1;
    if (AddWhereFalse()) select += " where 0 = 1";
    char problem[1024] = {0};
    if (ExecuteStatement(select.c_str(), problem, sizeof problem) != 0) {
      // A table the catalogue does not have is not found: no driver's
      // status to report when the caller asks for another.
      if (!(option1 & kOpenMissingQuietly) || !CatalogueLacksTable(name)) ShowDbAccessText(problem, false);
      return 1;
    }
    if (CreateSlotFields(slot, *t, false) != 0) return 1;
    EndStatement();
    ApplyDeclaredFigures(slot, name);
    return 0;
  }
  if (CreateSlotFields(slot, *t, true) != 0) return 1;
  EndStatement();
  ApplyStatementFigures(slot, statement);
  return 0;
}

namespace {

// A column described as text that its declared type makes a number: read
// from its text, with the declared figures or else the described width
// and no decimals.
void MakeTextColumnANumber(FieldRecord* f, int precision, int scale) {
  f->kind |= kKindNumeric;
  f->options &= ~uint32_t(kOptCharColumnType2 | kOptSizedInches | kOptSizedMm);
  f->fixedWidth = 0;
  f->format = kFormatNumeric;
  f->columnType = 3;
  f->columnPrecision = precision ? precision : std::max(f->columnWidth, 1);
  f->columnScale = precision ? scale : 0;
  f->columnWidth = f->columnPrecision + 1;
  int width = 0, decimals = 0;
  NumericColumnWidth(f->columnPrecision, f->columnScale, &width, &decimals);
  f->width = width;
  f->decimals = uint8_t(decimals);
}

// A numeric column takes the figures its type declares.
void TakeDeclaredFigures(FieldRecord* f, int precision, int scale) {
  f->columnPrecision = precision;
  f->columnScale = scale;
  if (f->columnType == 3 || f->columnType == 10) f->columnWidth = precision + 1;
  int width = 0, decimals = 0;
  NumericColumnWidth(precision, scale, &width, &decimals);
  f->width = width;
  f->decimals = uint8_t(decimals);
}

// Whether a field read as text is a table's column of text or bytes that
// a declared type may make a number (a long text column stays text).
bool DescribedAsText(const FieldRecord* f) {
  return f->type() == 0 && !f->isCalculated() && (f->columnType == 1 || f->columnType == 2) &&
         f->columnDbType != 100 && f->columnDbType != 101 && f->columnDbType != 102 && f->columnDbType != 103;
}

// Whether an exact number's described figures are no scale it holds: an
// unconstrained NUMERIC (a calculation over PostgreSQL) is described with
// the driver's stand-in figures, a precision wider than a number prints
// (its scale then lost) or no scale at all.
bool UndeclaredScale(const FieldRecord* f) {
  constexpr int kWidestPrinted = 19;
  return (f->kind & kKindNumeric) && !f->isCalculated() && (f->columnType == 3 || f->columnType == 10) &&
         (f->columnPrecision > kWidestPrinted || f->columnScale == 0);
}

}  // namespace

// The storage classes of the first rows of a table's columns (SQLite's
// typeof): for each column, how many of its values are numbers, how many
// texts, and how many of those read wholly as a number (compared with
// their own cast to a number, a text takes numeric affinity only when it
// is one). from: the table as a FROM names it. Empty when the source does
// not answer.
std::vector<KesCompositeSql::StorageCounts> KesCompositeSql::SampleStorageClasses(
    const std::string& from, const std::vector<std::string>& columns) {
  constexpr int kSampledRows = 1000, kCounts = 3;
  std::vector<StorageCounts> counts;
  if (columns.empty() || from.empty()) return counts;
  const char q = IdentifierQuoteChar();
  std::string list, inner;
  for (size_t i = 0; i < columns.size(); ++i) {
    const std::string as = "k" + std::to_string(i);
    if (i) {
      list += ", ";
      inner += ", ";
    }
    list += "sum(typeof(" + as + ") in ('integer', 'real')), sum(typeof(" + as + ") = 'text' and " + as +
            " = cast(" + as + " as real)), sum(typeof(" + as + ") = 'text')";
    if (!AppendSqlName(inner, columns[i], q, false)) return counts;
    inner += " as " + as;
  }
  const std::string select =
      "select " + list + " from (select " + inner + " from " + from + " limit " + std::to_string(kSampledRows) + ")";
  char scratch[kConnectStringMax + 1];
  if (ExecuteStatement(select.c_str(), scratch, sizeof scratch) != 0) return counts;
  if (FetchNextRow() == 0) {
    // Each text lasts until the next call.
    auto count = [&](int at) {
      const char* text = ColumnText(at, at, '\0');
      return text ? std::atoi(text) : 0;
    };
    for (size_t i = 0; i < columns.size(); ++i) {
      const int at = int(kCounts * i + 1);
      counts.push_back({count(at), count(at + 1), count(at + 2)});
    }
  }
  EndStatement();
  if (counts.size() != columns.size()) counts.clear();
  return counts;
}

// Which of the text columns whose type is declared by affinity hold
// numbers: a type of numeric affinity unless every value it holds is a
// text (the source keeps a text there only when it reads as no number: a
// STRING or JSON column of words); an untyped column when it holds
// numbers and its values are mostly numbers, a text that reads wholly as
// one counted as one (10, '2.5', 4.4, '1e2' sum as total() sums them; a
// column of texts only, such as codes with leading zeros, stays text); an
// exact number always. columns: each field with its declared type; from:
// the table as a FROM names it.
std::vector<FieldRecord*> KesCompositeSql::ColumnsHoldingNumbers(
    const std::string& from, const std::vector<std::pair<FieldRecord*, const DeclaredFigures*>>& columns) {
  std::vector<FieldRecord*> numbers;
  std::vector<std::string> names;
  std::vector<std::pair<FieldRecord*, const DeclaredFigures*>> asked;
  for (const auto& [f, d] : columns) {
    if (d->kind == DeclaredKind::Number) {
      numbers.push_back(f);
    } else if (d->kind == DeclaredKind::ByAffinity || d->kind == DeclaredKind::ByValues) {
      names.push_back(d->column);
      asked.emplace_back(f, d);
    }
  }
  const std::vector<StorageCounts> counts = SampleStorageClasses(from, names);
  for (size_t i = 0; i < counts.size(); ++i) {
    const StorageCounts& c = counts[i];
    const bool number = asked[i].second->kind == DeclaredKind::ByAffinity
                            ? c.numbers > 0 || c.texts == 0
                            : c.numbers > 0 && c.numbers + c.numericTexts > c.texts - c.numericTexts;
    if (number) numbers.push_back(asked[i].first);
  }
  return numbers;
}

// A numeric column whose catalogue type name declares its figures takes
// them: the driver's description may give none ("NUMERIC(10,2)" described
// as a floating number) or other ones. The value keeps the described form.
// A column described as text whose declared type makes it a number
// ("decimal(8,2)", and by SQLite's affinity NUM, MONEY, or no type over
// numbers) is a number read from its text. A number declared without
// figures takes the decimals its values hold, as a statement's
// calculation does.
void KesCompositeSql::ApplyDeclaredFigures(int slot, std::string name) {
  bool candidate = false;
  for (FieldRecord* f = m_composite.firstField(); f && !candidate; f = f->nextInList)
    candidate = f->tableSlot == slot && ((f->kind & kKindNumeric) || DescribedAsText(f));
  if (!candidate || !m_current) return;
  std::string from;
  if (!AppendSqlName(from, name, IdentifierQuoteChar(), !IsFileDataSource())) from.clear();
  UnquoteIdentifier(name);
  std::string owner;
  if (size_t dot = name.rfind('.'); dot != std::string::npos) {
    owner = name.substr(0, dot);
    name.erase(0, dot + 1);
  }
  const std::vector<DeclaredFigures> declared =
      CatalogueDeclaredFigures(m_current->odbcConnection, owner, name, utf8Text(), m_current->typesByAffinity);
  std::vector<std::pair<FieldRecord*, const DeclaredFigures*>> texts;
  // A number declared without figures (PostgreSQL's NUMERIC, SQLite's
  // NUM): each value has the scale it was given, read from the values.
  std::vector<ValueDecimals> unconstrained;
  std::string select = "select ";
  bool named = !from.empty();
  auto takeValues = [&](FieldRecord* f, const DeclaredFigures* d) {
    if (!unconstrained.empty()) select += ", ";
    unconstrained.push_back({f, int(unconstrained.size()) + 1});
    named = named && AppendSqlName(select, d->column, IdentifierQuoteChar(), false);
  };
  for (FieldRecord* f = m_composite.firstField(); f; f = f->nextInList) {
    if (f->tableSlot != slot) continue;
    const bool text = DescribedAsText(f);
    if (!text && (!(f->kind & kKindNumeric) || f->isCalculated())) continue;
    for (const DeclaredFigures& d : declared) {
      if (!equalNoCase1252(d.column, f->name)) continue;
      if (text) {
        texts.emplace_back(f, &d);
      } else if (d.precision) {
        TakeDeclaredFigures(f, d.precision, d.scale);
      } else if (d.kind == DeclaredKind::Number && UndeclaredScale(f)) {
        takeValues(f, &d);
      }
      break;
    }
  }
  if (!texts.empty())
    for (FieldRecord* f : ColumnsHoldingNumbers(from, texts)) {
      const DeclaredFigures* d = nullptr;
      for (const auto& t : texts)
        if (t.first == f) d = t.second;
      MakeTextColumnANumber(f, d->precision, d->scale);
      if (!d->precision) takeValues(f, d);
    }
  if (!unconstrained.empty() && named) TakeValueDecimals(select + " from " + from, unconstrained);
}

// A floating-number column of a user statement (described with no
// figures), or an exact one whose description gives no scale, takes the
// figures its table declares for the column it reads (as the statement's
// select list and FROM list name them), else the decimals its values
// hold: those of the first rows of the result, at most six, with room for
// their integer digits. An amount keeps its cents where the description
// alone would round it (o.price * 2 over PostgreSQL is 0.50, not 1). A
// column described as text is a number where its table's declared type
// makes it one, as a table's own column is (ApplyDeclaredFigures).
void KesCompositeSql::ApplyStatementFigures(int slot, const char* statement) {
  using Open = ValueDecimals;
  std::vector<Open> open, texts;
  int n = 0;
  for (FieldRecord* f = m_composite.firstField(); f; f = f->nextInList) {
    if (f->tableSlot != slot) continue;
    ++n;
    if ((f->kind & kKindNumeric) && (f->columnType == 6 || f->columnType == 7 || UndeclaredScale(f)))
      open.push_back({f, n});
    else if (DescribedAsText(f)) texts.push_back({f, n});
  }
  if ((open.empty() && texts.empty()) || !m_current) return;
  std::string text, error;
  if (!SubstituteSelectParameters(statement, &text, &error)) return;
  const std::string_view body = text;
  const char quote = IdentifierQuoteChar();
  std::map<std::string, std::vector<DeclaredFigures>> catalogues;
  // The declared figures of the column a field reads, and the table as
  // the statement names it; none when the statement does not tell.
  auto declaredOf = [&](const Open& o, std::string* from) -> const DeclaredFigures* {
    StatementColumn source;
    if (!ResolveUserSqlColumnTable(body, o.column - 1, o.field->name.str(), quote, &source)) return nullptr;
    *from = source.table;
    std::string table = source.table, owner;
    UnquoteIdentifier(table);
    if (size_t dot = table.rfind('.'); dot != std::string::npos) {
      owner = table.substr(0, dot);
      table.erase(0, dot + 1);
    }
    auto [at, made] = catalogues.try_emplace(owner + "." + table);
    if (made)
      at->second = CatalogueDeclaredFigures(m_current->odbcConnection, owner, table, utf8Text(),
                                            m_current->typesByAffinity);
    std::string column = source.column;
    UnquoteIdentifier(column);
    for (const DeclaredFigures& d : at->second)
      if (equalNoCase1252(d.column, column)) return &d;
    return nullptr;
  };
  std::erase_if(open, [&](const Open& o) {
    std::string from;
    const DeclaredFigures* d = declaredOf(o, &from);
    if (!d || !d->precision) return false;
    TakeDeclaredFigures(o.field, d->precision, d->scale);
    return true;
  });
  // A text column made a number without declared figures takes the
  // decimals its values hold, as a floating one does.
  std::map<std::string, std::vector<std::pair<FieldRecord*, const DeclaredFigures*>>> byTable;
  // A calculation no table declares, over a source that types values by
  // affinity (SQLite's driver describes it as text when no row tells): a
  // number when its values are, as an untyped column's are.
  std::vector<DeclaredFigures> computed;
  computed.reserve(texts.size());
  std::string result;
  if (m_current->typesByAffinity && IsSingleSelect(text)) {
    result = text;
    while (!result.empty() && (result.back() == ';' || std::isspace(static_cast<unsigned char>(result.back()))))
      result.pop_back();
    result = "(" + result + ") kes_result";
  }
  for (const Open& o : texts) {
    std::string from;
    if (const DeclaredFigures* d = declaredOf(o, &from)) {
      byTable[from].emplace_back(o.field, d);
    } else if (!result.empty()) {
      computed.push_back({o.field->name.str(), 0, 0, DeclaredKind::ByValues});
      byTable[result].emplace_back(o.field, &computed.back());
    }
  }
  for (const auto& [from, columns] : byTable)
    for (FieldRecord* f : ColumnsHoldingNumbers(from, columns))
      for (const auto& [field, d] : columns) {
        if (field != f) continue;
        MakeTextColumnANumber(f, d->precision, d->scale);
        if (!d->precision)
          for (const Open& o : texts)
            if (o.field == f) open.push_back(o);
      }
  // Only a SELECT is run again for its values: any other statement may do
  // more than read.
  if (!open.empty() && IsSingleSelect(text)) TakeValueDecimals(text, open);
}

void KesCompositeSql::TakeValueDecimals(const std::string& select, std::vector<ValueDecimals>& columns) {
  constexpr int kSampledRows = 1000, kMostDecimals = 6;
  char scratch[kConnectStringMax + 1];
  // A source that can stop at the rows read sends no more.
  ApplyMaxRows(kSampledRows);
  const bool ran = ExecuteStatement(select.c_str(), scratch, sizeof scratch) == 0;
  ApplyMaxRows(0);
  if (!ran) return;
  for (int row = 0; row < kSampledRows && FetchNextRow() == 0; ++row) {
    for (ValueDecimals& o : columns) {
      const char* value = ColumnText(o.column, o.column, '\0');
      if (!value || !*value) continue;
      char* end = nullptr;
      const double d = std::strtod(value, &end);
      if (end == value || !std::isfinite(d)) continue;
      char shown[64];
      std::snprintf(shown, sizeof shown, "%.*f", kMostDecimals, std::fabs(d));
      std::string_view figures(shown);
      const size_t point = figures.find('.');
      std::string_view fraction = figures.substr(point + 1);
      while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
      o.decimals = std::max(o.decimals, int(fraction.size()));
      o.integers = std::max(o.integers, int(point));
      o.seen = true;
    }
  }
  EndStatement();
  for (const ValueDecimals& o : columns) {
    // An exact number's stand-in scale gives way to its values' whole.
    if (o.decimals == 0 && !(o.seen && UndeclaredScale(o.field))) continue;
    o.field->decimals = uint8_t(o.decimals);
    o.field->width = std::min(std::max(o.field->width, o.integers) + o.decimals, 19);
  }
}

int KesCompositeSql::CreateSlotFields(int slot, TableSlot& t, bool userStatement) {
  const SettingsValues& s = m_doc.m_settings;
  t.fieldCount = 0;
  t.slotFlags |= kSlotAllColumnsUsable;
  int count = GetColumnCount();
  for (int column = 1; column <= count; ++column) {
    int type = GetColumnType(column);
    if (type == -1) {
      if (userStatement) {
        m_doc.messages().ShowErrorToFrame("Select statement would return unsupported data type");
        return 1;
      }
      t.slotFlags &= ~kSlotAllColumnsUsable;
      continue;
    }
    FieldRecord* f = m_composite.NewFieldRecord();
    if (!f) {
      m_doc.messages().ShowErrorToFrame("Insufficient memory for field list");
      return 1;
    }
    f->tableSlot = uint8_t(slot);
    if (!t.firstField) t.firstField = f;
    ++t.fieldCount;
    // A REPORTVIEW names its columns by position; an empty name stays for
    // the attach to refuse.
    if (userStatement && m_openColumnNames && size_t(column) <= m_openColumnNames->size()) {
      f->name = (*m_openColumnNames)[size_t(column) - 1].substr(0, kFieldNameMax);
    } else {
      // At most kFieldNameMax characters, a kept letter taking its escape's bytes.
      char name[kFieldNameMax * kLongestCp1252Char + 1] = {0};
      GetColumnName(name, sizeof name, column);
      f->name = name[0] ? std::string(name, cp1252BytesOfChars(name, kFieldNameMax)) : "Col" + std::to_string(column);
    }
    f->kind = kKindNeeded;
    f->columnType = uint8_t(type);
    f->columnDbType = uint32_t(GetColumnDbType(column));
    f->columnWidth = GetColumnWidth(column);
    f->textBytes = utf8Text() ? uint8_t(kLongestCp1252Char) : 1;
    f->options |= kOptCharColumnType2;
    bool longText = (type == 1 || type == 2) && IsLongTextColumn(column);
    if (type == 2 || longText || type == 8) f->options &= ~kOptCharColumnType2;
    switch (type) {
      case 1:
      case 2: {
        int width = 0;
        bool fixed = true;
        CharacterColumnWidth(f->columnWidth, longText, s.longCharLimit, s.longCharWrap, s.memoLimit,
                             s.memoWrap, &width, &fixed);
        f->decimals = 0;
        f->format = longText ? (s.memoWrap ? kFormatLongText : kFormatCharacter)
                             : (!fixed ? kFormatLongText : kFormatCharacter);
        m_doc.SetFieldWidth(f, width, fixed);
        --f->columnWidth;
        break;
      }
      case 3:
      case 10: {
        f->kind |= kKindNumeric;
        f->columnPrecision = GetColumnPrecision(column);
        f->columnScale = GetColumnScale(column);
        f->columnWidth = f->columnPrecision + 1;
        int width = 0, decimals = 0;
        NumericColumnWidth(f->columnPrecision, f->columnScale, &width, &decimals);
        f->width = width;
        f->decimals = uint8_t(decimals);
        f->format = type == 10 ? kFormatNumeric2 : kFormatNumeric;
        break;
      }
      case 4:
      case 5:
      case 6:
      case 7:
        f->kind |= kKindNumeric;
        f->width = 6;
        f->decimals = 0;
        f->format = kFormatNumeric;
        break;
      case 8:
        if (IsDateOnlyColumn(column)) {
          f->kind |= kKindDate;
          f->width = 8;
          f->format = kFormatDate;
        } else if (IsTimeOnlyColumn(column)) {
          f->kind |= kKindTime;
          f->width = 13;
          f->format = kFormatTime;
          f->format2 = kFormat2Time;
        } else {
          f->kind |= kKindDateTime;
          f->width = 24;
          f->format = kFormatDate;
          f->format2 = kFormat2DateTime;
        }
        f->decimals = 0;
        break;
      case 9:
        f->kind |= kKindLogical;
        f->width = 1;
        f->decimals = 0;
        f->format = kFormatCharacter;
        break;
      default:
        break;
    }
  }
  return 0;
}

int KesCompositeSql::DescribeExpressionResult(const char* statement, FieldRecord* field, int mode,
                                              bool showErrors) {
  if (!field) return 1;
  std::vector<int> answers;
  if (DescribeExpressionResults(statement, {&field, 1}, mode, showErrors, &answers) != 0) return 1;
  return answers[0];
}

int KesCompositeSql::DescribeExpressionResults(const char* statement, std::span<FieldRecord* const> fields, int mode,
                                               bool showErrors, std::vector<int>* answers) {
  if (!m_current) return 1;
  DescribeScope scope(*this, m_doc);
  char scratch[kConnectStringMax + 1];
  if (ExecuteStatement(statement, showErrors ? nullptr : scratch, showErrors ? 0 : int(sizeof scratch)) != 0)
    return 1;
  if (GetColumnCount() != int(fields.size())) return 1;
  answers->clear();
  for (size_t i = 0; i < fields.size(); ++i) answers->push_back(DescribeResultColumn(int(i) + 1, fields[i], mode));
  return 0;
}

int KesCompositeSql::DescribeResultColumn(int column, FieldRecord* field, int mode) {
  int type = GetColumnType(column);
  field->columnType = uint8_t(type);
  field->columnDbType = uint32_t(GetColumnDbType(column));
  field->columnWidth = GetColumnWidth(column);
  field->textBytes = utf8Text() ? uint8_t(kLongestCp1252Char) : 1;
  bool set = mode == 1;
  uint32_t have = field->type();
  switch (type) {
    case 1:
    case 2:
      if (set) {
        field->kind &= ~kKindTypeMask;
        field->format = kFormatCharacter;
        field->width = std::min(field->columnWidth - 1, 254);
      } else if (have != 0) {
        return 1;
      }
      --field->columnWidth;
      return 0;
    case 8: {
      uint32_t bit = IsDateOnlyColumn(column) ? kKindDate : IsTimeOnlyColumn(column) ? kKindTime : kKindDateTime;
      if (!set) return (have & bit) ? 0 : 1;
      field->kind |= bit;
      field->width = bit == kKindDate ? 8 : bit == kKindTime ? 15 : 24;
      field->format = bit == kKindTime ? kFormatTime : kFormatDate;
      return 0;
    }
    case 9:
      if (!set) return (have & kKindLogical) ? 0 : 1;
      field->kind |= kKindLogical;
      field->width = 1;
      field->format = kFormatCharacter;
      return 0;
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 10: {
      if (set) {
        field->width = 6;
        field->decimals = 0;
        field->format = kFormatNumeric;
        field->kind |= kKindNumeric;
      } else if (!(have & kKindNumeric)) {
        return 1;
      }
      if (type == 3 || type == 10) {
        field->columnPrecision = GetColumnPrecision(column);
        field->columnScale = GetColumnScale(column);
        field->columnWidth = field->columnPrecision + 1;
        if (set) {
          int width = 0, decimals = 0;
          NumericColumnWidth(field->columnPrecision, field->columnScale, &width, &decimals);
          field->width = width;
          field->decimals = uint8_t(decimals);
          if (type == 10) field->format = kFormatNumeric2;
        }
      }
      return 0;
    }
    default:
      return 1;
  }
}

void KesCompositeSql::BareTableName(const char* path, char* out, int size) const {
  std::string name = path ? path : "";
  std::string quote = GetIdentifierQuote();
  char q = quote.empty() ? 0 : quote[0];
  if (UsesDirPrefix()) {
    bool removed = false;
    if (q && !name.empty() && name.back() == q) {
      name.pop_back();
      removed = true;
    }
    size_t cut = removed ? name.rfind(q) : name.rfind('\\');
    if (cut != std::string::npos) name = name.substr(cut + 1);
    if (UsesDosFileNames()) {
      size_t dot = name.rfind('.');
      if (dot != std::string::npos) name.resize(dot);
    }
  } else if (q) {
    name.erase(std::remove(name.begin(), name.end(), q), name.end());
  }
  copyTextCut(out, size > 0 ? size_t(size) : 0, name);
}

int KesCompositeSql::SwitchToDatabaseOf(const char* path) {
  const char* dot = path ? std::strchr(path, '.') : nullptr;
  if (!dot) return 1;
  return SwitchDatabase(std::string(path, size_t(dot - path)).c_str());
}

int KesCompositeSql::SwitchDatabase(const char* name) {
  if (!name || !*name) return 1;
  char current[kDatabaseNameMax + 1] = {0};
  if (ProbeStatement(current, sizeof current) == 0 && std::strcmp(current, name) == 0) return 1;
  EndStatement();
  return SetCurrentDatabase(name) == 0 ? 1 : 0;
}

}  // namespace kes
