/*
** Calculations translated to SQL, so that the server can select, sort,
** join and filter by them. The walk reads the compiled code as the
** interpreter would, but pushes SQL texts instead of values, and builds
** each operator and built-in from the platform's template: the platform
** section of the SQL settings file, then [Common], then [ODBC] (whose
** scalar functions are wrapped in "{fn ...}" escapes, and only when the
** driver reports them). Whatever cannot be translated leaves the field
** without SQL text; the engine then evaluates it for every record.
**
** The template tables belong to one data source at a time (loadedFor);
** the operand stack and the user-function frames live for one walk.
** String constants are written with their quotes doubled, so a constant
** cannot end the literal it stands in.
*/
#include <algorithm>
#include <cstring>
#include <new>

#include "data/sql/composite_sql.h"
#include "data/sql/sql_text.h"
#include "composite/composite.h"
#include "document/kes_doc.h"
#include "expr/builtin_table.h"
#include "expr/opcodes.h"
#include "expr/user_function.h"
#include "model/field_record.h"
#include "platform/char_case.h"
#include "platform/codepage.h"
#include "platform/library_manager.h"
#include "platform/profile.h"

namespace kes {

namespace {

struct KeyOfOpcode {
  int opcode;
  const char* key;
};
constexpr KeyOfOpcode kOperatorKeys[] = {
    {kOpAdd, "plus"},         {kOpSubtract, "minus"},       {kOpDivide, "div"},
    {kOpMultiply, "mul"},     {kOpPower, "oexp"},           {kOpUnaryPlus, "uplus"},
    {kOpNegate, "uminus"},    {kOpPercent, "pct"},          {kOpEqual, "eq"},
    {kOpNotEqual, "neq"},     {kOpLessEqual, "le"},         {kOpGreaterEqual, "ge"},
    {kOpLess, "lt"},          {kOpGreater, "gt"},           {kOpAnd, "and"},
    {kOpOr, "or"},            {kOpNot, "not"},              {kOpConcat, "cat"},
    {kOpConcatTrim, "tcat"},  {kOpContains, "osubstr"},     {kOpDateMinusDate, "datedif"},
    {kOpDatePlusNumber, "plusdays"}, {kOpDateMinusNumber, "osubdays"},
    {kOpDate, "DateFormat"},  {kOpDateTime, "DatetimeFormat"}, {kOpTime, "TimeFormat"},
};

// Built-ins with a template besides slots 0 to 73: LIKE, KESUNIN,
// RIPARAM, CDLL and NOW.
constexpr int kMoreTranslatable[] = {83, 84, 90, 104, 135};
constexpr int kSlotLower = 9, kSlotUpper = 10;

// Templates are read with up to this many characters.
constexpr uint32_t kTemplateTextMax = 4000;
constexpr size_t kLoadedNameMax = 43;
constexpr size_t kSqlTextMax = 2000;
// Entries of the operand stack: what the interpreter's value stack holds
// as text pointers.
constexpr size_t kOperandStackLimit = (kWorkAreaSize - kWorkAreaTop) / sizeof(char*);
constexpr int kMaxUdfArguments = 128;

std::unique_ptr<char[]> heapCopy(std::string_view text) {
  std::unique_ptr<char[]> copy(new (std::nothrow) char[text.size() + 1]);
  if (copy) {
    std::memcpy(copy.get(), text.data(), text.size());
    copy[text.size()] = 0;
  }
  return copy;
}

uint32_t word32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

const char* OperatorTemplateKey(int opcode) {
  for (const KeyOfOpcode& k : kOperatorKeys)
    if (k.opcode == opcode) return k.key;
  return nullptr;
}

const char* FunctionTemplateKey(int slot) {
  bool known = (slot >= 0 && slot <= 73) ||
               std::find(std::begin(kMoreTranslatable), std::end(kMoreTranslatable), slot) !=
                   std::end(kMoreTranslatable);
  return known ? kBuiltinsSql[size_t(slot)].name : nullptr;
}

// ---- The template tables ----

void KesCompositeSql::FreeSqlTemplates() {
  for (auto& t : m_templates.functions) t.reset();
  for (auto& t : m_templates.operators) t.reset();
}

// The platform's section, then [Common], then [ODBC] with its escapes;
// null when none has the key (or, with memoryFailed set, no copy could
// be made).
std::unique_ptr<char[]> KesCompositeSql::LookupTemplate(const char* key) {
  std::string ini = libraryManager().GetSqlIniPath();
  std::vector<char> buffer(kTemplateTextMax + 1, 0);
  auto read = [&](const char* section) {
    buffer[0] = 0;
    if (!ini.empty() && section && *section)
      getPrivateProfileString(section, key, "", buffer.data(), kTemplateTextMax + 1, ini);
    return std::string(buffer.data());
  };
  std::string text = read(GetProfileSectionName());
  if (text.empty()) text = read("Common");
  if (text.empty()) {
    text = read("ODBC");
    WrapOdbcEscapes(text, [this](int entry) { return m_templates.odbcSupported[size_t(entry)]; });
  }
  std::unique_ptr<char[]> copy;
  if (!text.empty() && !(copy = heapCopy(text))) m_templates.memoryFailed = true;
  return copy;
}

void KesCompositeSql::LoadTranslationTables() {
  const char* source = GetCurrentDataSourceName();
  if (source && m_templates.loadedFor == std::string_view(source).substr(0, kLoadedNameMax)) return;
  m_templates.memoryFailed = false;
  FreeSqlTemplates();
  std::span<const OdbcScalarFunction> odbc = OdbcScalarFunctions();
  for (size_t i = 0; i < odbc.size(); ++i)
    m_templates.odbcSupported[i] = (GetOdbcInfoLong(odbc[i].infoType) & long(odbc[i].mask)) != 0;
  for (int slot = 0; slot < kFunctionTemplates; ++slot)
    if (const char* key = FunctionTemplateKey(slot)) m_templates.functions[size_t(slot)] = LookupTemplate(key);
  for (int op = 0; op < kOperatorTemplates; ++op)
    if (const char* key = OperatorTemplateKey(op)) m_templates.operators[size_t(op)] = LookupTemplate(key);
  if (m_templates.memoryFailed) {
    if (s_templateMemoryWarned)
      m_doc.messages().ShowMessageDialog(m_doc.dialogs().GetFrameWindowHandle(),
                                         "Insufficient memory for formula translation strings",
                                         m_doc.dialogs().ProgramTitle(), kMsgWarning);
    FreeSqlTemplates();
    s_templateMemoryWarned = true;
    m_templates.loadedFor.clear();
    return;
  }
  m_templates.loadedFor = source ? std::string(std::string_view(source).substr(0, kLoadedNameMax)) : "";
  m_templates.textRules = ProbeTextRules();
}

const ServerTextRules& KesCompositeSql::TextRules() {
  LoadTranslationTables();
  return m_templates.textRules;
}

ServerTextRules KesCompositeSql::ProbeTextRules() {
  ServerTextRules rules;
  if (!m_current || !GetCurrentDataSourceName()) return rules;
  // Every character of the code page that a case mapping could touch.
  std::string letters;
  for (int c = 'A'; c <= 0xFF; ++c) {
    if ((c > 'Z' && c < 'a') || (c > 'z' && c < 0x80) || isUndefinedCp1252Byte(uint8_t(c))) continue;
    letters += char(c);
  }
  std::string quoted;
  AppendSqlString(quoted, letters);
  const std::string_view argument[] = {quoted};
  auto mapped = [&](int slot, std::string* column) {
    const char* t = m_templates.functions[size_t(slot)].get();
    if (!t || !ExpandSqlTemplate(t, argument, *column)) {
      *column = "''";
      return false;
    }
    return true;
  };
  std::string upper, lower;
  const bool hasUpper = mapped(kSlotUpper, &upper), hasLower = mapped(kSlotLower, &lower);
  // A source of UTF-8 texts holds letters beyond the code page too: the
  // server lowers some of them (Polish, Cyrillic, Greek capitals) as the
  // engine does, or it does not lower for the engine. The server compares,
  // so the answer does not pass through the code page.
  std::string keptCheck = "1";
  if (utf8Text()) {
    const std::string kept = utf8ToCp1252("\u0104\u0141\u017B\u0416\u0401\u042F\u03A3\u03A9");
    std::string keptQuoted, loweredQuoted, keptColumn;
    AppendSqlString(keptQuoted, kept);
    AppendSqlString(loweredQuoted, caseCp1252Text(kept, false));
    const char* t = m_templates.functions[size_t(kSlotLower)].get();
    const std::string_view keptArgument[] = {keptQuoted};
    keptCheck = t && ExpandSqlTemplate(t, keptArgument, keptColumn)
                    ? "case when " + keptColumn + " = " + loweredQuoted + " then 1 else 0 end"
                    : "0";
  }
  const std::string probe = "select case when 'a' like 'A' then 1 else 0 end, " + upper + ", " + lower +
                            ", case when 'B' < 'a' and 'a-c' < 'ab' and 'a' < 'a ' then 1 else 0 end, " + keptCheck;
  char error[kConnectStringMax + 1] = {};
  if (ExecuteStatement(probe.c_str(), error, sizeof error) != 0) return rules;
  if (FetchNextRow() == 0) {
    auto column = [this](int n) {
      const char* text = ColumnText(n, n, '\0');
      return std::string(text ? text : "");
    };
    rules.likeIgnoresCase = column(1) != "0";
    // As the engine's UPPER and LOWER map them (µ's capital is Greek).
    rules.upperAsEngine = hasUpper && column(2) == caseCp1252Text(letters, true);
    rules.lowerAsEngine = hasLower && column(3) == caseCp1252Text(letters, false) && column(5) == "1";
    rules.codeOrder = column(4) == "1";
  }
  EndStatement();
  return rules;
}

int KesCompositeSql::GetLowerTemplateParts(std::string* before, std::string* after) {
  LoadTranslationTables();
  const char* lower = m_templates.functions[kSlotLower].get();
  if (!lower) {
    before->clear();
    after->clear();
    return 1;
  }
  SplitAtPlaceholder(lower, before, after);
  return 0;
}

// Loading the tables on the way changes nothing the caller can see.
bool KesCompositeSql::GetLowerCaseWrapper(std::string* before, std::string* after) const {
  return const_cast<KesCompositeSql*>(this)->GetLowerTemplateParts(before, after) == 0;
}

const char* KesCompositeSql::GetDateFormatTemplate() const { return m_templates.operators[kOpDate].get(); }
const char* KesCompositeSql::GetDatetimeFormatTemplate() const {
  return m_templates.operators[kOpDateTime].get();
}
const char* KesCompositeSql::GetTimeFormatTemplate() const { return m_templates.operators[kOpTime].get(); }

// ---- Translation ----

int KesCompositeSql::TranslateCode(const uint8_t* code, size_t size, std::string* result) {
  // The operand stack and the open user-function calls.
  std::vector<std::string> stack;
  // Whether each entry is a text: a comparison of texts is the engine's,
  // which compares them in the report's collation without trailing blanks.
  std::vector<bool> texts;
  struct Frame {
    const uint8_t* code;
    size_t size, position;
    size_t firstArgument, argumentCount;
  };
  std::vector<Frame> frames;
  size_t openArguments = 0;
  const uint8_t* at = code;
  size_t length = size, pc = 0;
  std::string text;
  auto push = [&](std::string s, bool text = false) {
    if (stack.size() >= kOperandStackLimit) return false;
    stack.push_back(std::move(s));
    texts.push_back(text);
    return true;
  };
  auto pop = [&] {
    std::string s = std::move(stack.back());
    stack.pop_back();
    texts.pop_back();
    return s;
  };
  auto resize = [&](size_t n) {
    stack.resize(n);
    texts.resize(n);
  };
  const ServerTextRules& rules = m_templates.textRules;
  const int32_t longestLiteral = GetMaxCharLiteralLength();
  while (pc < length) {
    const uint8_t op = at[pc];
    // Operand bytes of a known opcode must lie inside the code.
    size_t step = op < kOpCount ? kOpcodeSize[op] : 1;
    if (step == 0) step = 1;
    if (length - pc < step) return 1;
    const uint8_t* p = at + pc;
    text.clear();
    switch (op) {
      case kOpAdd: case kOpSubtract: case kOpDivide: case kOpMultiply: case kOpPower:
      case kOpPercent: case kOpEqual: case kOpNotEqual: case kOpLessEqual: case kOpGreaterEqual:
      case kOpLess: case kOpGreater: case kOpAnd: case kOpOr: case kOpConcat: case kOpConcatTrim:
      case kOpContains: case kOpDateMinusDate: case kOpDatePlusNumber: case kOpDateMinusNumber: {
        const char* t = m_templates.operators[op].get();
        if (!t || stack.size() < 2) return 1;
        const bool leftText = texts[texts.size() - 2], rightText = texts.back();
        const bool comparison = op == kOpEqual || op == kOpNotEqual || op == kOpLessEqual ||
                                op == kOpGreaterEqual || op == kOpLess || op == kOpGreater || op == kOpContains;
        if (comparison && (leftText || rightText)) return 1;
        std::string right = pop(), left = pop();
        std::string_view args[9] = {left, right, right, right, right, right, right, right, right};
        text += '(';
        ExpandSqlTemplate(t, args, text);
        text += ')';
        const bool joined = op == kOpConcat || op == kOpConcatTrim || (op == kOpAdd && leftText);
        if (!push(text, joined)) return 1;
        break;
      }
      case kOpUnaryPlus: case kOpNegate: case kOpNot: {
        const char* t = m_templates.operators[op].get();
        if (!t || stack.empty()) return 1;
        std::string operand = pop();
        std::string_view args[9];
        std::fill(std::begin(args), std::end(args), std::string_view(operand));
        ExpandSqlTemplate(t, args, text);
        if (!push(text)) return 1;
        break;
      }
      case kOpNumber: {
        double value;
        std::memcpy(&value, p + 2, sizeof value);
        if (!push(FormatSqlNumber(value, p[1]))) return 1;
        break;
      }
      case kOpField: {
        FieldRecord* f = m_composite.FieldByIndex(word32(p + 1));
        if (!f) return 1;
        const bool text = f->type() == 0;
        if (f->isCalculated()) {
          if (f->sqlText.empty() || !push(f->sqlText, text)) return 1;
        } else if (f->isTotal() || f->isMemo()) {
          return 1;
        } else if (!push(QualifiedColumnName(*f, SlotOfField(*f)), text)) {
          return 1;
        }
        break;
      }
      case kOpBuiltin: {
        const uint32_t slot = word32(p + 1) & kCallIdMask;
        const size_t count = p[5];
        const char* t = slot < uint32_t(kFunctionTemplates) ? m_templates.functions[slot].get() : nullptr;
        if (!t || count > stack.size()) return 1;
        // The server's case mapping stands in for the engine's only where
        // it maps every character alike.
        if ((slot == kSlotUpper && !rules.upperAsEngine) || (slot == kSlotLower && !rules.lowerAsEngine)) return 1;
        std::vector<std::string_view> args(stack.end() - ptrdiff_t(count), stack.end());
        if (!ExpandSqlTemplate(t, args, text)) return 1;
        const uint8_t kind = kBuiltinsSql[slot].resultKind;
        const bool result = kind == kResultCharacter ||
                            (kind == kResultArgument && std::find(texts.end() - ptrdiff_t(count), texts.end(), true) !=
                                                            texts.end());
        resize(stack.size() - count);
        CloseEmptyArguments(text);
        if (!push(text, result)) return 1;
        break;
      }
      case kOpTrue: case kOpFalse:
        if (!push(op == kOpTrue ? "1" : "0")) return 1;
        break;
      case kOpString: {
        const uint32_t count = word32(p + 1);
        if (length - pc - 5 < count) return 1;
        step += count;
        std::string bytes(reinterpret_cast<const char*>(p + 5), count);
        bytes.resize(std::strlen(bytes.c_str()));
        m_composite.expr().HardSpacesToBlanks(bytes.data());
        if (longestLiteral != 0 && count > 0 && int64_t(count) - 1 > longestLiteral) return 1;
        AppendSqlString(text, bytes);
        if (!push(text, true)) return 1;
        break;
      }
      case kOpEmptyArg:
        if (!push(" ")) return 1;
        break;
      case kOpArgument: {
        const uint32_t n = word32(p + 1);
        if (frames.empty() || n >= frames.back().argumentCount) return 1;
        const size_t at = frames.back().firstArgument + n;
        if (!push(stack[at], texts[at])) return 1;
        break;
      }
      case kOpUserCall: {
        const UserFunctionRecord* u = m_composite.expr().FindUserFunctionById(word32(p + 1));
        const size_t count = p[5];
        if (!u || u->code.empty() || frames.size() >= size_t(kMaxFrames) || count > stack.size() ||
            openArguments + count > size_t(kMaxUdfArguments))
          return 1;
        frames.push_back({at, length, pc + step, stack.size() - count, count});
        openArguments += count;
        at = u->code.data();
        length = u->code.size();
        pc = 0;
        continue;
      }
      case kOpJumpIfEmpty: case kOpJump:
        break;
      case kOpDate:
        if (!push(FormatSqlDateLiteral(int32_t(word32(p + 1))))) return 1;
        break;
      case kOpDateTime: {
        double time;
        std::memcpy(&time, p + 5, sizeof time);
        if (!push(FormatSqlDateTimeLiteral(int32_t(word32(p + 1)), time))) return 1;
        break;
      }
      case kOpEnd: {
        if (frames.empty()) {
          if (stack.empty()) return 1;
          *result = pop();
          return 0;
        }
        Frame f = frames.back();
        frames.pop_back();
        if (stack.size() < f.firstArgument + f.argumentCount + 1) return 1;
        const bool text = texts.back();
        std::string value = pop();
        resize(f.firstArgument);
        push(std::move(value), text);
        openArguments -= f.argumentCount;
        at = f.code;
        length = f.size;
        pc = f.position;
        continue;
      }
      case kOpFold: case kOpUnused:
        break;
      default:
        if (op > kOpConstant) break;
        return 1;  // table, previous value, memo, argument's previous value, time, constant
    }
    pc += step;
  }
  return 1;
}

int KesCompositeSql::TranslateCalcText(const uint8_t* code, size_t size, std::string* text) {
  if (!code || size == 0 || m_composite.m_alwaysKes) return 1;
  LoadTranslationTables();
  int r = 1;
  try {
    r = TranslateCode(code, size, text);
  } catch (const std::bad_alloc&) {
    r = 1;
  }
  return r != 0 || text->size() > kSqlTextMax ? 1 : 0;
}

int KesCompositeSql::TranslateCalcToSql(const uint8_t* code, size_t size, FieldRecord* field,
                                        int store, std::string* out) {
  if (m_composite.userSqlReport() || !m_current) return 1;
  std::string text;
  if (TranslateCalcText(code, size, &text) != 0 || DescribeSqlExpression(text.c_str(), field, 2, false) != 0) {
    if (store && field) field->sqlText.clear();
    else if (out) out->clear();
    return 1;
  }
  if (store && field) field->sqlText = std::move(text);
  else if (out) *out = std::move(text);
  return 0;
}

// Many calculations at once (a script's), each kept as TranslateCalcToSql
// keeps it: the data source describes a batch of them in one statement,
// and a batch it refuses one by one, so that one bad translation costs
// only its own.
void KesCompositeSql::TranslateCalcsToSql(std::span<FieldRecord* const> fields) {
  constexpr size_t kBatchColumns = 100, kBatchText = 30000;
  if (m_composite.userSqlReport() || !m_current) return;
  std::vector<FieldRecord*> batch;
  std::vector<std::string> texts;
  std::string columns;
  auto keep = [](FieldRecord* f, std::string& text, bool described) {
    if (described) f->sqlText = std::move(text);
    else f->sqlText.clear();
  };
  std::vector<int> answers;
  auto describeBatch = [&] {
    if (batch.size() > 1 && PrepareDescribeStatement(columns)) {
      if (DescribeExpressionResults(m_testStatement.c_str(), batch, 2, false, &answers) == 0) {
        for (size_t i = 0; i < batch.size(); ++i) keep(batch[i], texts[i], answers[i] == 0);
        return;
      }
    }
    for (size_t i = 0; i < batch.size(); ++i)
      keep(batch[i], texts[i], DescribeSqlExpression(texts[i].c_str(), batch[i], 2, false) == 0);
  };
  auto flush = [&] {
    describeBatch();
    batch.clear();
    texts.clear();
    columns.clear();
  };
  for (FieldRecord* f : fields) {
    std::string text;
    int failed = TranslateCalcText(f->code.data(), f->code.size(), &text);
    // A calculation that reads one of the batch waits for the batch's
    // translations, as it would have one by one.
    if (failed != 0 && !batch.empty()) {
      flush();
      text.clear();
      failed = TranslateCalcText(f->code.data(), f->code.size(), &text);
    }
    if (failed != 0) {
      f->sqlText.clear();
      continue;
    }
    // A parameter is not described.
    if (f->isParameter()) {
      keep(f, text, true);
      continue;
    }
    if (!batch.empty() && (batch.size() == kBatchColumns || columns.size() + text.size() + 2 > kBatchText)) flush();
    if (!columns.empty()) columns += ", ";
    columns += text;
    batch.push_back(f);
    texts.push_back(std::move(text));
  }
  flush();
}

int KesCompositeSql::TranslateCalcToSql(const FieldRecord& field) {
  // The criteria ask for a translation of a field they only read; it is
  // kept on the field as every translation is.
  FieldRecord& f = const_cast<FieldRecord&>(field);
  return TranslateCalcToSql(f.code.data(), f.code.size(), &f, 1, nullptr);
}

void KesCompositeSql::TranslateAllCalculationsToSql() {
  for (FieldRecord* list : {m_composite.m_prePass1, m_composite.m_prePass2}) {
    int guard = m_composite.fieldCount() + 1;
    for (FieldRecord* f = list; f && guard-- > 0; f = f->nextInOrder)
      if (f->isCalculated() && !f->isDuplicate()) TranslateCalcToSql(f->code.data(), f->code.size(), f, 1, nullptr);
  }
}

}  // namespace kes
