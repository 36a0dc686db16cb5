// Key indexes of linked tables: the key expression's own evaluation
// context, the build through the NDX writer, and the outside builder's
// job protocol (see link_key_index.h).
#include "data/xbase/link_key_index.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "data/xbase/composite_xbase.h"
#include "data/xbase/file_slot.h"
#include "expr/app_expr.h"
#include "expr/builtin_table.h"
#include "expr/expr_engine.h"
#include "expr/opcodes.h"
#include "expr/value_model.h"
#include "expr/value_size.h"
#include "model/field_record.h"
#include "platform/file.h"
#include "platform/helpers.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/tempfiles.h"

namespace kes {

namespace {

// A key expression has no SQL.
class NoSqlDialect final : public SqlDialect {
 public:
  // The bare field name serves, since no query is ever built from a key; the literal methods below
  // likewise give empty texts.
  std::string QualifiedColumnName(const FieldRecord& field, bool) override { return field.name; }
  bool GetLowerCaseWrapper(std::string* before, std::string* after) const override {
    before->clear();
    after->clear();
    return false;
  }
  int TranslateCalcToSql(const FieldRecord&) override { return 1; }
  std::string FormatSqlDateLiteral(int32_t) override { return {}; }
  std::string FormatSqlDateTimeLiteral(int32_t, double) override { return {}; }
  std::string FormatSqlTimeLiteral(double) override { return {}; }
};

// True when every call of the code is a built-in of the classic subset.
bool callsClassicSubsetOnly(std::span<const uint8_t> code) {
  // The lambda answers true for an offending instruction, so the code passes when the walk comes
  // back false. A user-defined call offends at once; a built-in offends when its number lies
  // outside the table or its entry is not marked classicSubset. The range test must stay ahead of
  // the table lookup.
  return forEachInstruction(code, [](const uint8_t* p) {
    if (*p == kOpUserCall) return true;
    if (*p != kOpBuiltin) return false;
    const uint32_t id = loadWord(p + 1) & kCallIdMask;
    return id >= uint32_t(kBuiltinSlots) || !BuiltinFunctionTable()[id].classicSubset;
  }) == false;
}

// A number field's text: read with a full stop whatever the locale's
// point; a blank or bad number is 0.
double numberOfField(std::string_view t) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  // from_chars takes a minus sign but no plus, so "+12.5" has to lose its sign before it is read.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  double d = 0.0;
  // from_chars is the fallback for texts plainDecimal declines. It needs only a number at the
  // start of the text, so the error case, and with it 0, is left for a text that starts with no
  // number or a value out of a double's range.
  if (!plainDecimal(t, d) && std::from_chars(t.data(), t.data() + t.size(), d).ec != std::errc()) d = 0.0;
  return d;
}

}  // namespace

// The table's fields as the engine reads them, with value buffers made
// once at open; the key's own calculation outside the list.
class LinkKeyTable::Context final : public EvalContext {
 public:
  Context() : engine(this) {}

  std::vector<std::unique_ptr<FieldRecord>> fields;
  // Runs parallel to fields, which leaves out descriptors that cannot be keyed. With descriptors
  // C, M, N the list holds two fields and descriptorOf is {0, 2}: field 1 is descriptor 2. Mixing
  // the two numberings would read another column's bytes.
  std::vector<size_t> descriptorOf;  // the table's descriptor of each field
  // Positions in the fields list, not descriptor numbers; loadKeyFields goes through descriptorOf
  // to reach the record's bytes.
  std::vector<size_t> keyFields;     // the fields the key reads, loaded per record
  std::vector<std::vector<uint8_t>> buffers;
  FieldRecord key;
  std::vector<uint8_t> result;
  CollationSettings switches;
  NoSqlDialect dialect;
  int32_t criteriaDate = 0;
  std::vector<uint8_t> noCriteria;
  std::array<FieldRecord*, 10> noLevels{};
  // Last: made after and gone before everything it may ask of here.
  ExprEngine engine;

  FieldRecord* firstField() const override { return fields.empty() ? nullptr : fields[0].get(); }
  FieldRecord* FieldByIndex(uint32_t index) const override {
    return index < fields.size() ? fields[index].get() : nullptr;
  }
  int fieldCount() const override { return int(fields.size()); }
  int GetValueSize(const FieldRecord* field) const override {
    return FieldValueSize(field, [this](uint32_t i) { return FieldByIndex(i); }, kXbaseLongestString);
  }
  int GetValueBufferSize(const FieldRecord* field) const override { return GetValueSize(field); }
  // Found by identity, not by name. The key's own record is not in the list, so asking for it
  // gives -1.
  int IndexOfField(const FieldRecord* field) const override {
    for (size_t i = 0; i < fields.size(); ++i)
      if (fields[i].get() == field) return int(i);
    return -1;
  }
  void FreeMemoBuffers(FieldRecord*) override {}
  void ClearFieldMarksOnly() override {}
  int MarkDependentsQuiet() override { return 0; }
  FieldRecord* FindCalcUsingField(int) const override { return nullptr; }
  int LowestTotalLevel() const override { return 0; }
  TableSlot* tableSlot(int) const override { return nullptr; }
  int masterSlot() const override { return 0; }
  std::span<FieldRecord* const> levelLists() const override { return noLevels; }
  const std::vector<uint8_t>& criteriaStream() const override { return noCriteria; }
  void setCriteriaChanged(bool) override {}
  long recordsRead() const override { return 0; }
  CollationSettings collation() const override { return switches; }
  void setCollation(const CollationSettings& s) override { switches = s; }
  CompareSwitches compareSwitches() const override { return CompareSwitches{}; }
  bool wideText() const override { return false; }
  int longestString() const override { return kXbaseLongestString; }
  void setLongestString(int) override {}
  // With no locale settings and a fixed full stop below, the context gives the evaluation no
  // machine-dependent number format.
  const LocaleSettings* locale() const override { return nullptr; }
  const KesDocDateText* dateText() const override { return nullptr; }
  const KesDocTimeText* timeText() const override { return nullptr; }
  char decimalChar() const override { return '.'; }
  int logicalWidth() const override { return 1; }
  bool userSqlReport() const override { return false; }
  ReportCounters counters() const override { return {}; }
  bool fromLibrary(std::string*) const override { return false; }
  std::string reportPath() const override { return {}; }
  int ReportDisplayName(char* buffer, size_t size) override {
    if (size) buffer[0] = 0;
    return 0;
  }
  int32_t* criteriaDateSlot() override { return &criteriaDate; }
  void* userLibraryDocument() override { return nullptr; }
  int status() const override { return 0; }
  void ShowEngineMessage(int) override {}
  SqlDialect& sqlDialect() override { return dialect; }
};

LinkKeyTable::LinkKeyTable() = default;
// Defined here rather than in the header because destroying the context needs its full type, which
// only this source has.
LinkKeyTable::~LinkKeyTable() = default;

// Also the way back from a half-finished Open: afterwards the context is null, which the reading
// and key methods test before they do anything, and m_plainField is -1, so no shortcut from an
// earlier table survives.
void LinkKeyTable::Close() {
  m_table.Close();
  m_context.reset();
  m_keyLength = 0;
  m_numeric = false;
  m_date = false;
  m_plainField = -1;
}

// Works in a fixed order: the table, a record for each field that can be keyed, the compiled key,
// then the key's form and length. Returns 0 when the key is ready; on failure the result tells
// whether the table or engine could not be started or the expression gives no usable key, and no
// context is left.
int LinkKeyTable::Open(const std::string& tablePath, std::string_view expression) {
  Close();
  if (!m_table.Open(tablePath)) return LinkKeyTableFailed;
  m_context = std::make_unique<Context>();
  Context& x = *m_context;
  if (x.engine.StartExpressionEngine(kXbaseWorkAreaSize, kXbaseLongestString) != 0) {
    Close();
    return LinkKeyTableFailed;
  }

  // The table's fields: character fields at their stored width, numbers,
  // dates and logicals. Memos and binary kinds cannot be keyed.
  const std::vector<XbaseDescriptor>& descriptors = m_table.fields();
  for (size_t i = 0; i < descriptors.size(); ++i) {
    const XbaseDescriptor& d = descriptors[i];
    auto f = std::make_unique<FieldRecord>();
    f->name = d.name;
    f->typeLetter = d.type;
    f->storedLength = d.length;
    f->storedDecimals = d.decimals;
    f->recordOffset = d.offset;
    f->kind = kKindNeeded;
    switch (d.type) {
      case 'C':
        // A field longer than the engine's longest string is cut to that length here, and
        // loadKeyFields copies no more than this width.
        f->columnWidth = int32_t(std::min<uint32_t>(d.length, uint32_t(kXbaseLongestString)));
        f->width = f->columnWidth;
        break;
      case 'N':
      case 'F':
        f->kind |= kKindNumeric;
        f->decimals = d.decimals;
        // The width counts digits without the decimal point: a field of length 8 with 2 decimals
        // has width 7, one of length 8 without decimals has width 8.
        f->width = int32_t(d.length) - (d.decimals ? 1 : 0);
        break;
      case 'D':
        f->kind |= kKindDate;
        f->width = 8;
        break;
      case 'L':
        f->kind |= kKindLogical;
        f->width = 1;
        break;
      default:
        // Goes on with the next descriptor, not merely out of the switch: the new record is
        // dropped and gets no place in fields or descriptorOf. An expression naming such a field
        // finds no field of that name in the list.
        continue;
    }
    // The link is a plain pointer to the record on the heap, so it stays good when the unique
    // pointer is moved into the list and when the list grows.
    if (!x.fields.empty()) x.fields.back()->nextInList = f.get();
    x.fields.push_back(std::move(f));
    x.descriptorOf.push_back(i);
  }
  for (auto& f : x.fields) {
    // Growing the outer list moves the inner vectors, but a moved vector keeps its heap block, so
    // the value pointers handed to earlier fields stay valid. The inner vectors themselves must
    // not be resized afterwards.
    x.buffers.emplace_back(size_t(x.GetValueBufferSize(f.get())) + 8, 0);
    f->value = x.buffers.back().data();
  }

  // The key: a calculation over those fields, of the classic subset.
  FieldRecord& key = x.key;
  key.kind = kKindCalculated | kKindNotColumn;
  key.expressionText.assign(expression);
  int at = 0, length = 0, kind = 0, linked = -1;
  uint8_t slot = 0;
  // A blank expression is refused before the parser sees it. The parser fills in length and kind,
  // which the next steps need to copy the code and set the key's type.
  if (expression.find_first_not_of(' ') == std::string_view::npos ||
      x.engine.ParseExpression(key.expressionText, &at, &length, &kind, &slot, &linked, &key, nullptr, 1) != 0) {
    Close();
    return LinkKeyExpressionFailed;
  }
  // Copied out of the engine's compile buffer, because the key's code is run again for each record
  // while the buffer belongs to the engine.
  key.code.assign(x.engine.compileBuffer(), x.engine.compileBuffer() + length);
  // The parser's result type replaces the type bits here; the choice of key form below reads it
  // through key.type().
  key.kind = (key.kind & ~uint32_t(kKindTypeMask | 0xC41)) | uint32_t(kind);
  if (!callsClassicSubsetOnly(key.code) || x.engine.CheckExpressionTypes(key.code.data(), &key) != 0) {
    Close();
    return LinkKeyExpressionFailed;
  }
  // Only the fields the key reads are loaded for each record.
  std::vector<bool> read(x.fields.size(), false);
  // Marks each field the code refers to, so a field used twice, as in UPPER(NAME)+NAME, is still
  // loaded once. Returning false keeps the walk going to the end of the code.
  forEachInstruction(key.code, [&](const uint8_t* p) {
    if ((*p == kOpField || *p == kOpPreviousField) && loadWord(p + 1) < read.size()) read[loadWord(p + 1)] = true;
    return false;
  });
  for (size_t i = 0; i < read.size(); ++i)
    if (read[i]) x.keyFields.push_back(i);
  // Character results give text keys of the expression's length, within 1 to kNdxMaxKeyLength.
  // Numbers and dates both become 8-byte doubles, so m_date is what still tells them apart. Any
  // other type, a logical among them, is refused.
  switch (key.type()) {
    case 0:
      m_keyLength = key.resultLength();
      if (m_keyLength < 1 || m_keyLength > kNdxMaxKeyLength) {
        Close();
        return LinkKeyExpressionFailed;
      }
      break;
    case kKindNumeric:
    case kKindDate:
      m_numeric = true;
      m_date = key.type() == kKindDate;
      m_keyLength = 8;
      break;
    default:
      Close();
      return LinkKeyExpressionFailed;
  }
  x.result.assign(size_t(kXbaseLongestString) + 16, 0);
  // A key that is one character or number field as it stands: its code
  // pushes the field and ends.
  int steps = 0, field = -1;
  // NAME alone compiles to a field push and the end: field is set at step 0 and steps finishes at
  // 2. In UPPER(NAME) the call after the push sets field back to -1, and in A+B the second push
  // does so, since steps is no longer 0.
  forEachInstruction(key.code, [&](const uint8_t* p) {
    if (*p == kOpField && steps == 0) field = int(loadWord(p + 1));
    else if (*p != kOpEnd) field = -1;
    ++steps;
    return false;
  });
  // The shortcut is taken only where raw bytes and evaluation give the same key: a character field
  // exactly as wide as the key, or a number. A date key always goes through the evaluation, which
  // turns it into a Julian day. The position kept is the descriptor's, because KeyOfRecord looks
  // it up in the table's own list.
  if (steps == 2 && field >= 0 && size_t(field) < x.fields.size()) {
    const FieldRecord& f = *x.fields[size_t(field)];
    if ((f.type() == 0 && f.columnWidth == m_keyLength) || (f.type() == kKindNumeric && m_numeric && !m_date))
      m_plainField = int(x.descriptorOf[size_t(field)]);
  }
  return 0;
}

uint32_t LinkKeyTable::RecordCount() {
  // As the header says it now: a table that shrank during the build is
  // read to its new end, one that grew fails at the first record it lacks.
  return m_table.CurrentRecordCount();
}

// Decodes the key's fields from stored text into the engine's value buffers. The caller passes a
// function from descriptor number to raw bytes, so a record read by the table and one handed in
// from outside go through the same conversion and cannot give different keys.
template <class FieldBytes>
void LinkKeyTable::loadKeyFields(const FieldBytes& fieldBytes) {
  Context& x = *m_context;
  for (size_t i : x.keyFields) {
    FieldRecord& f = *x.fields[i];
    const std::string_view b = fieldBytes(x.descriptorOf[i]);
    uint8_t* v = f.value;
    // Drops the low three status bits, so that nothing left there from the previous record bears
    // on this one.
    f.valueStatus &= uint8_t(~7u);
    switch (f.type()) {
      case kKindNumeric:
        storeDouble(v, numberOfField(b));
        break;
      case kKindDate: {
        // YYYYMMDD read as MMDDYYYY; a blank or bad date is the blank day.
        char text[9] = {};
        // "20240315" becomes "03152024". A field shorter than eight bytes leaves the text empty
        // and so ends as the blank day.
        if (b.size() >= 8) {
          const char mdy[8] = {b[4], b[5], b[6], b[7], b[0], b[1], b[2], b[3]};
          std::memcpy(text, mdy, 8);
        }
        // Eight blanks trim to an empty text, which then skips the parser and keeps kBlankDate.
        KesAppExpr::TrimRightChar(text, ' ');
        int32_t day = kBlankDate;
        if (text[0] && KesAppExpr::ParseMdyText(text, &day) != 0) day = kBlankDate;
        storeDay(v, day);
        // The value of a date is the day followed by a time as a double four bytes on; a stored
        // date has no time, so that part is zeroed.
        storeDouble(v + 4, 0.0);
        break;
      }
      case kKindLogical:
        // Only T and Y in either case are true; an unset logical, stored as a blank or a question
        // mark, counts as false.
        v[0] = !b.empty() && (b[0] == 'T' || b[0] == 't' || b[0] == 'Y' || b[0] == 'y');
        v[1] = 0;
        break;
      default: {
        const size_t m = std::min(b.size(), size_t(f.columnWidth));
        std::memcpy(v, b.data(), m);
        v[m] = 0;
        break;
      }
    }
  }
}

// Puts record n into the field values for a following BuildKey, which itself reads no record. If
// the read fails the values of the last record stay in place, so the result must be checked before
// a key is built.
int LinkKeyTable::ReadRecord(uint32_t n) {
  if (!m_context || !m_table.ReadRecord(n)) return LinkKeyTableFailed;
  loadKeyFields([this](size_t descriptor) { return m_table.FieldBytes(descriptor); });
  return 0;
}

// The same loading from bytes the caller holds. No length is passed: the bytes must be a whole
// record in this table's layout, since each key field is taken at its descriptor's offset.
void LinkKeyTable::TakeRecord(const uint8_t* bytes) {
  if (!m_context) return;
  const std::vector<XbaseDescriptor>& fields = m_table.fields();
  loadKeyFields([&](size_t descriptor) {
    const XbaseDescriptor& d = fields[descriptor];
    return std::string_view(reinterpret_cast<const char*>(bytes) + d.offset, d.length);
  });
}

// Reads the record but does not load the field values; KeyOfRecord does that from the returned
// bytes where it needs to. The bytes belong to the table. Null stands for a closed table or a
// record that cannot be read.
const uint8_t* LinkKeyTable::RecordBytes(uint32_t n) {
  return m_context && m_table.ReadRecord(n) ? m_table.RecordBytes() : nullptr;
}

// Fills only one of its outputs: number for numeric and date keys, text for character keys. The
// text is exactly the key's length with no terminator, so the caller's buffer must hold that many
// bytes and must not be treated as a C string.
int LinkKeyTable::KeyOfRecord(const uint8_t* bytes, char* text, double* number) {
  if (!m_context) return LinkKeyTableFailed;
  if (m_plainField < 0) {
    TakeRecord(bytes);
    return BuildKey(text, number);
  }
  const XbaseDescriptor& d = m_table.fields()[size_t(m_plainField)];
  const std::string_view b(reinterpret_cast<const char*>(bytes) + d.offset, d.length);
  if (m_numeric) {
    *number = numberOfField(b);
    return 0;
  }
  // As the evaluation gives it: the text up to a NUL, blanks after.
  const size_t m = strnlen(b.data(), std::min(b.size(), size_t(m_keyLength)));
  std::memcpy(text, b.data(), m);
  std::memset(text + m, ' ', size_t(m_keyLength) - m);
  return 0;
}

// Runs the compiled key over the values last loaded by ReadRecord or TakeRecord, and gives its
// result in the same form as KeyOfRecord: a double, or blank-padded text without a terminator.
int LinkKeyTable::BuildKey(char* text, double* number) {
  if (!m_context) return LinkKeyTableFailed;
  Context& x = *m_context;
  uint32_t null = 0;
  const int limit = m_numeric ? 0 : m_keyLength;
  if (x.engine.RunCompiledExpression(x.key.code.data(), x.result.data(), limit, &null, nullptr) != 0)
    return LinkKeyExpressionFailed;
  if (m_numeric) {
    // A date key is the Julian day with no time part, a whole number; the blank date has no day
    // number and is keyed as 0.
    if (x.key.type() == kKindDate) {
      const int32_t day = loadDay(x.result.data());
      *number = day == kBlankDate ? 0.0 : KesCompositeXbase::DateTimeToJulian(day, 0.0);
    } else {
      // A null result is keyed as 0, the same key a blank number field gives.
      const double d = loadDouble(x.result.data());
      *number = isNullNumber(d) ? 0.0 : d;
    }
    return 0;
  }
  const char* value = reinterpret_cast<const char*>(x.result.data());
  // Every text key has the full key length: "SMITH" under a key of 8 becomes "SMITH" and three
  // blanks.
  const size_t m = strnlen(value, size_t(m_keyLength));
  std::memcpy(text, value, m);
  std::memset(text + m, ' ', size_t(m_keyLength) - m);
  return 0;
}

std::string LinkKeyIndexPath(std::string_view alias) {
  const std::string& folder = privateTempFolder();
  if (folder.empty()) return {};
  // A stored alias never leaves the folder nor names another file.
  std::string name(alias.empty() ? std::string_view("KEY") : alias);
  // Dots are replaced as well as separators, so an alias can neither climb out of the folder nor
  // bring its own extension: "../A.B" becomes "___A_B".
  for (char& ch : name)
    if (ch == '/' || ch == '\\' || ch == 0 || ch == ':' || ch == '.') ch = '_';
  // The name is joined on directly, so the folder's path has to end with its separator.
  return folder + name + ".kesx";
}

// Opens the table only to learn the key's length and kind. Create is not given the table, so no
// record's key is entered here; BuildLinkKeyIndex does that.
int CreateLinkKeyIndex(const std::string& tablePath, std::string_view expression, const std::string& indexPath) {
  LinkKeyTable table;
  if (int r = table.Open(tablePath, expression)) return r;
  NdxIndex index;
  const int r = index.Create(indexPath, expression, table.keyLength(), table.numeric());
  index.Close();
  return r;
}

// Sets the slot's indexName before anything is built, and leaves it set when the build fails, so
// callers must go by the result and not by the name.
bool KesCompositeXbase::CreateLinkKeyIndexFile(int slot) {
  XbaseFileSlot* s = fileSlot(slot);
  if (!s) return false;
  s->indexName = LinkKeyIndexPath(s->alias);
  if (s->indexName.empty()) return false;
  // Whatever stands under the name goes first: the build writes a new file.
  std::remove(s->indexName.c_str());
  if (CreateLinkKeyIndex(s->path, s->keyExpression, s->indexName) == 0) return true;
  std::remove(s->indexName.c_str());
  return false;
}

// An existing index whose expression, key length and kind all match is rebuilt in place; anything
// else is built under a temporary name and then put in its place. The table is opened first, so an
// unusable expression is reported before any index file is touched.
int BuildLinkKeyIndex(const std::string& tablePath, std::string_view expression, const std::string& indexPath,
                      const NdxProgressStep& progress) {
  LinkKeyTable table;
  if (int r = table.Open(tablePath, expression)) return r;
  NdxIndex index;
  // An index of another expression or form is made anew; the old file
  // stays until the rebuild has written the new one whole.
  int r = index.Open(indexPath);
  // The expressions are compared as text, so even a difference in spacing means a new file. The
  // length and kind are compared too, since the same expression gives another key once a field's
  // width or type has changed.
  if (r == 0 && (index.header().expression != expression || index.header().keyLength != table.keyLength() ||
                 index.header().numeric() != table.numeric()))
    r = NdxCannotOpen;
  if (r != 0) {
    index.Close();
    std::string fresh;
    // Made beside the target so that the rename stays within one file system, where it replaces
    // the old index in a single step.
    const int fd = createFileBeside(indexPath, &fresh);
    if (fd < 0) return NdxCannotOpen;
    ::close(fd);
    r = index.Create(fresh, expression, table.keyLength(), table.numeric());
    if (r == 0) r = index.RebuildNdxIndex(table, progress);
    index.Close();
    // Only a complete build takes the old file's name; any nonzero result leaves the old file as
    // it was.
    if (r == 0 && std::rename(fresh.c_str(), indexPath.c_str()) != 0) r = NdxWriteFailed;
    // After a successful rename nothing is left under this name and the call has no effect;
    // otherwise it clears away the unfinished file.
    std::remove(fresh.c_str());
    return r;
  }
  r = index.RebuildNdxIndex(table, progress);
  index.Close();
  return r;
}

// Success and cancelling both give an empty text, so there is nothing to report for either.
// Results of the index writer other than these two are put down to the index file.
std::string LinkKeyBuildProblem(int result, const std::string& tablePath, const std::string& indexPath) {
  switch (result) {
    case NdxOk:
    case NdxCancelled: return {};
    case LinkKeyTableFailed: return tablePath + " cannot be read";
    case LinkKeyExpressionFailed: return "the key expression makes no key of " + tablePath;
    default: return indexPath + " cannot be written";
  }
}

// The outcome is the job file's last three bytes, a digit and a line end: a file ending in "0\r\n"
// gives 0. A file that is too short or ends otherwise gives -1, which no digit can.
int IndexBuilderJobResult(std::string_view contents) {
  if (contents.size() < 3) return -1;
  const std::string_view end = contents.substr(contents.size() - 3);
  if (end[1] != '\r' || end[2] != '\n' || end[0] < '0' || end[0] > '9') return -1;
  return end[0] - '0';
}

// True only if the program started, ran to its end uncancelled and left a 0 in the job file. The
// program's presence is tested before the job file is made, so the early returns leave nothing to
// clean up.
bool RunIndexBuilderJob(const std::string& programDir, const std::string& tablePath, const std::string& indexPath,
                        std::string_view expression, const std::function<bool()>& poll) {
  if (programDir.empty()) return false;
  std::string program = programDir;
  if (program.back() != '/') program += '/';
  program += kIndexBuilderProgram;
  if (access(program.c_str(), X_OK) != 0) return false;

  const std::string job = createTempFile("qlx", "tmp");
  if (job.empty()) return false;
  // Table, index and expression, one to a line, with no line end after the expression; a result
  // line is what IndexBuilderJobResult later looks for at the end.
  std::string lines = tablePath + "\r\n" + indexPath + "\r\n";
  lines.append(expression);
  bool ok = writeWholeFile(job, lines);
  if (ok) {
    Process builder;
    ok = builder.start(program, {job}, programDir);
    // Each round waits a little and then asks poll, which cancels the job by answering true. An
    // empty poll means the job cannot be cancelled.
    while (ok && !builder.wait(20)) {
      if (poll && poll()) {
        builder.terminate();
        // Waits for the stopped program to be gone, so that the job file is not removed while it
        // is still in use.
        builder.wait(-1);
        ok = false;
      }
    }
  }
  if (ok) {
    std::string contents;
    // The builder's verdict is taken from the job file, not from its exit status.
    ok = readWholeFile(job, contents) && IndexBuilderJobResult(contents) == 0;
  }
  std::remove(job.c_str());
  return ok;
}

// keyIndexName is both input and output: it comes back with the extension .idx when the outside
// builder made the index, and .kesx when it did not, the extension LinkKeyIndexPath also gives.
bool BuildLinkIndexOutside(const std::string& programDir, std::string& keyIndexName, const std::string& tablePath,
                           std::string_view expression, const std::function<bool()>& poll) {
  // A dot counts as the start of an extension only if no slash follows it: "/x/KEY.kesx" has the
  // stem "/x/KEY", while "/a.b/KEY" is kept whole and becomes "/a.b/KEY.idx".
  const size_t dot = keyIndexName.find_last_of('.');
  const std::string stem = dot == std::string::npos || keyIndexName.find('/', dot) != std::string::npos
                               ? keyIndexName
                               : keyIndexName.substr(0, dot);
  const std::string built = stem + ".idx";
  if (!RunIndexBuilderJob(programDir, tablePath, built, expression, poll)) {
    // A failed or cancelled builder may have left part of a file, which must not be taken for an
    // index later.
    std::remove(built.c_str());
    keyIndexName = stem + ".kesx";
    return false;
  }
  keyIndexName = built;
  return true;
}

}  // namespace kes
