/*
 * Looks up report tables and fields in xBase dictionary tables and applies what it finds to the
 * composite's field records. DictionaryTable maps a DBF file's columns to fixed places and holds
 * one record at a time; DataDictionary builds blank-padded keys, seeks them in an index and
 * decodes the record found. ApplyFieldDictionary drives this for a slot: it opens table and memo,
 * gathers all rows and formulas into plans, and changes fields afterwards. The table must be open
 * before a key is built, since key parts take their widths from its columns. LookupTableAlias
 * works apart from this, with a table of its own.
 */
#include "data/sql/data_dictionary.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "composite/composite.h"
#include "composite/data_access.h"
#include "data/files/index_reader.h"
#include "document/doc_messages.h"
#include "document/kes_doc.h"
#include "resources/message_format.h"
#include "model/field_record.h"
#include "model/table_slot.h"
#include "platform/bytes.h"
#include "platform/char_case.h"
#include "platform/codepage.h"

namespace kes {

namespace {

// An entry's position is its column number, so the order must agree with the kDict constants. The
// order of columns in the file does not matter, because DictionaryTable::Open matches them by
// name.
constexpr const char* kFieldColumns[kDictColumnCount] = {
    "TABLE_NAME", "FIELD_NAME", "COMMENT",  "EXTENDED", "FIELD_HIDE", "FILTR_HIDE", "INST_HIDE",
    "FORMULA",    "OWNER",      "DATASRC",  "FLD_TYPE", "FLD_SIZE",   "FLD_DEC",    "FLD_ALIAS",
    "APPINFO",    "SIZE_DISP",  "DEC_DISP", "FORM_DISP", "ALIGN_DISP", "SECURITY"};

// The table dictionary's columns, in the places of the field dictionary's
// columns of the same meaning; TABL_ALIAS takes the comment's place.
constexpr int kTableAliasColumn = kDictComment;
// Null entries, including those after DATASRC that are left out, match no column in
// DictionaryTable::Open; their length stays 0 and they read as empty.
constexpr const char* kTableColumns[kDictColumnCount] = {
    "TABLE_NAME", nullptr, "TABL_ALIAS", nullptr, nullptr, nullptr, nullptr, nullptr, "OWNER", "DATASRC"};

constexpr const char* kOpenError =
    "Error opening report dictionary file.  Verify that your Options File Settings Report Dictionary "
    "settings are correct.";
constexpr const char* kReadError = "Error reading report dictionary file";
constexpr const char* kFormatError = "Report Dictionary error - incorrect file format";
constexpr const char* kIndexError = "Invalid report dictionary index file %s";

constexpr size_t kRowNameLength = 32;

// A key part: the text cut or padded with blanks to its column's width.
std::string keyPart(std::string_view text, uint32_t width) {
  // For example, "ORDERS" at width 8 becomes "ORDERS" and two blanks. A column the table lacks has
  // width 0 and adds nothing to the key.
  std::string part(text.substr(0, width));
  part.resize(width, ' ');
  return part;
}

bool startsWith(const char* key, std::string_view prefix) {
  // Compares prefix.size() bytes without looking for an end mark, so key must hold at least that
  // many.
  return std::memcmp(key, prefix.data(), prefix.size()) == 0;
}

// The index of a tag opened with the reader's open mode read-only,
// deny-none for the call.
struct ReadOnlyOpen {
  KesCompositeIndexReader& reader;
  uint32_t saved;
  explicit ReadOnlyOpen(KesCompositeIndexReader& r) : reader(r), saved(r.tableOpenMode) {
    reader.tableOpenMode = CFile::modeRead | CFile::shareDenyNone;
  }
  // Runs on the failing return as well, so the shared reader gets its own open mode back before
  // anything else is opened.
  ~ReadOnlyOpen() { reader.tableOpenMode = saved; }
};

// Opens a tag of a dictionary index, read-only and shared, with its key
// buffers; null on any failure.
IndexFile* openDictionaryIndex(KesCompositeIndexReader& reader, const std::string& path, const char* tag,
                               bool ansiKeys) {
  IndexFile* index = nullptr;
  {
    ReadOnlyOpen mode(reader);
    if (reader.OpenIndex(path, &index, 0, tag) != 0) return nullptr;
  }
  IndexFile* list[1] = {index};
  if (reader.PrepareIndexBuffers(list, false) != 0) {
    // The caller gets only null and could not close the index itself.
    reader.CloseIndex(index);
    return nullptr;
  }
  // The keys are the dictionary table's text, compared as characters.
  if (index->kind == IndexKindIdx || index->kind == IndexKindCompactIdx || index->kind == IndexKindCdx)
    index->keyType = 'C';
  index->ansiKeys = ansiKeys ? 1 : 0;
  return index;
}

// Accepts null and leaves the pointer null, so a second call does nothing. The key buffers go
// first, while the index they belong to is still open.
void closeDictionaryIndex(KesCompositeIndexReader& reader, IndexFile*& index) {
  if (!index) return;
  IndexFile* list[1] = {index};
  reader.FreeIndexKeyBuffers(list, false);
  reader.CloseIndex(index);
  index = nullptr;
}

// Loads the record an index entry found under key names; a deleted
// record gives way to the next entry while that entry's key still begins
// with key. 0 loaded, 1 no live record, -1 the table is damaged.
int readLiveRecord(KesCompositeIndexReader& reader, IndexFile* index, DictionaryTable& table,
                   std::string_view key, uint32_t record) {
  // Each skip moves the index's own position. A caller that steps on afterwards therefore
  // continues from the entry whose record was loaded, not from the one it passed in.
  for (;;) {
    if (!table.ReadRecord(record)) return -1;
    if (!table.IsDeleted()) return 0;
    char next[kIndexKeyBufferSize];
    if (reader.IndexSkipNext(index, next, &record) != IndexOnKey || !startsWith(next, key)) return 1;
  }
}

}  // namespace

// Digits are gathered from anywhere in the text and other characters are passed over, so "12.50"
// gives 1250 and blank text gives 0. The last sign seen counts, wherever it stands.
int ParseDictionaryNumber(std::string_view text) {
  int64_t value = 0;
  bool negative = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      // Stops the value at nine digits, which fit an int: "1234567890" gives 123456789, the last
      // digit being dropped.
      if (value < 100000000) value = value * 10 + (c - '0');
    } else if (c == '-') {
      negative = true;
    } else if (c == '+') {
      negative = false;
    }
  }
  return int(negative ? -value : value);
}

// Replaces only the format bits of attribute and keeps the rest. A letter that is not in the table
// for its type, or a type other than D and N, returns attribute unchanged.
uint32_t DictionaryFormatWord(char typeLetter, char formLetter, uint32_t attribute) {
  const char letter = char(upper1252(formLetter));
  if (typeLetter == 'D' || typeLetter == 'd') {
    static constexpr std::pair<char, uint32_t> kDateFormats[] = {
        {'A', 0xA000}, {'B', 0x9000}, {'C', 0x1010}, {'D', 0x1000}, {'E', 0x2010}, {'F', 0x2000},
        {'G', 0x0116}, {'H', 0x0001}, {'R', 0x0001}, {'I', 0x0011}, {'S', 0x0011}, {'K', 0x0118},
        {'L', 0x0109}, {'M', 0x010A}, {'N', 0x8000}, {'O', 0x6000}, {'P', 0x7000}, {'Q', 0x5000},
        {'T', 0x0004}, {'J', 0x0117}};
    // Starts from the present code so that an unknown letter keeps it. With letter A, attribute
    // 0x0203 becomes 0xA200: 0x0003 is replaced and 0x0200 is kept.
    uint32_t code = attribute & 0xF0FFu;
    for (auto [l, c] : kDateFormats)
      if (l == letter) code = c;
    return code | (attribute & ~0xF0FFu);
  }
  if (typeLetter == 'N' || typeLetter == 'n') {
    static constexpr std::pair<char, uint32_t> kNumberFormats[] = {
        {'C', 7}, {'D', 6}, {'F', 5}, {'G', 2}, {'P', 4}, {'S', 1}};
    for (auto [l, c] : kNumberFormats)
      if (l == letter) return (attribute & ~0xFu) | c;
  }
  return attribute;
}

// ---------------------------------------------------------------- the tables

DictionaryTable::Result DictionaryTable::Open(const std::string& path, const char* const* names, int count) {
  // Clears the places of an earlier table; the matching loop below fills only those whose length
  // is 0, so old ones would otherwise stay.
  Close();
  if (!m_file.Open(path, CFile::modeRead | CFile::shareDenyNone)) {
    // Kept for OpenFieldDictionary, which treats a missing file and a refused one differently from
    // other failures.
    m_openError = m_file.error();
    return kCannotOpen;
  }
  uint8_t h[32];
  // Bytes 14 and 15 mark a table in the middle of a transaction or
  // encrypted: neither can be read as it stands.
  if (m_file.ReadAt(0, h, sizeof h) != int64_t(sizeof h) || h[14] != 0 || h[15] != 0 ||
      CheckXbaseHeader(h, m_file.GetLength(), &m_header) != 0) {
    Close();
    return kUnreadable;
  }
  std::vector<uint8_t> area(m_header.headerLength - m_header.firstDescriptor);
  std::vector<XbaseDescriptor> fields;
  if (m_file.ReadAt(m_header.firstDescriptor, area.data(), area.size()) != int64_t(area.size()) ||
      ScanXbaseDescriptors(area, m_header.dbase7, false, m_header.recordLength, &fields) != 0) {
    Close();
    return kUnreadable;
  }
  // Names are cut at the first blank and compared without regard to case. The first descriptor of
  // a name wins, and a wanted column that is not found keeps length 0.
  for (const XbaseDescriptor& d : fields) {
    std::string_view name(d.name);
    name = name.substr(0, name.find(' '));
    for (int i = 0; i < count; ++i)
      if (names[i] && m_columns[size_t(i)].length == 0 && compareNoCase(name, names[i]) == 0)
        m_columns[size_t(i)] = {d.offset, d.length};
  }
  // Filled last, because a non-empty record buffer is what ReadRecord and Bytes take as the sign
  // of an open table.
  m_record.assign(m_header.recordLength, 0);
  return kOk;
}

void DictionaryTable::Close() {
  m_file.Close();
  m_header = {};
  m_columns = {};
  m_record.clear();
}

// Record numbers start at 1. With a header of 500 bytes and records of 100, record 3 begins at 500
// + 2 * 100 = 700; the sum is done in 64 bits so that large tables do not overflow it. A short
// read counts as failure.
bool DictionaryTable::ReadRecord(uint32_t number) {
  if (m_record.empty() || number < 1 || number > m_header.recordCount) return false;
  int64_t at = int64_t(m_header.headerLength) + int64_t(number - 1) * m_header.recordLength;
  return m_file.ReadAt(at, m_record.data(), m_record.size()) == int64_t(m_record.size());
}

// The view points into the record buffer, so it holds only until the next ReadRecord, Open or
// Close. Text makes a copy for values that must last longer.
std::string_view DictionaryTable::Bytes(int column) const {
  const Place& p = m_columns[size_t(column)];
  if (p.length == 0 || m_record.empty()) return {};
  return {reinterpret_cast<const char*>(m_record.data()) + p.offset, p.length};
}

std::string DictionaryTable::Text(int column) const {
  std::string_view b = Bytes(column);
  while (!b.empty() && (b.back() == ' ' || b.back() == '\0')) b.remove_suffix(1);
  return std::string(b);
}

// Looks at the first byte alone; a missing column or a blank one is false.
bool DictionaryTable::Flag(int column) const {
  std::string_view b = Bytes(column);
  return !b.empty() && (b[0] == 'T' || b[0] == 't' || b[0] == 'Y' || b[0] == 'y');
}

// ---------------------------------------------------------------- the dictionary

DataDictionary::DataDictionary(CKesDoc& doc, CKesComposite& composite) : m_doc(doc), m_composite(composite) {}

DataDictionary::~DataDictionary() { CloseDictionaryFiles(); }

// Shows the first error and drops later ones, since nothing here clears m_errorShown. One bad
// setting thus does not bring up a message for each table slot.
void DataDictionary::ReportDictionaryError(const std::string& text) {
  if (m_errorShown) return;
  m_errorShown = true;
  m_doc.messages().ShowErrorToFrame(text);
}

// Returns 0 with table and memo open, or 1 when there is no usable dictionary. An empty path is no
// error and gives no message.
int DataDictionary::OpenFieldDictionary() {
  const std::string& path = m_doc.m_settings.block.dictionaryTable;
  if (path.empty()) return 1;
  switch (m_table.Open(path, kFieldColumns, kDictColumnCount)) {
    case DictionaryTable::kCannotOpen: {
      // A dictionary the user may not read is not a setting to correct,
      // and a site that has none in the default place uses none.
      const bool unset = path == m_doc.m_settings.block.dictionaryDir + "dictfld.dbf" && m_table.openError() == ENOENT;
      if (m_table.openError() != EACCES && !unset) ReportDictionaryError(kOpenError);
      return 1;
    }
    case DictionaryTable::kUnreadable:
      ReportDictionaryError(kReadError);
      return 1;
    case DictionaryTable::kOk: break;
  }
  // Only these three columns are required. The others may be absent: their flags read as false,
  // their numbers as 0 and their key parts as empty.
  if (!m_table.HasColumn(kDictTableName) || !m_table.HasColumn(kDictFieldName) ||
      !m_table.HasColumn(kDictComment)) {
    ReportDictionaryError(kFormatError);
    CloseDictionaryFiles();
    return 1;
  }
  // Must be set before a tag is opened or a row is read: OpenDictionaryTag passes it on as the
  // kind of text in the keys, and ReadDictionaryRow converts OEM text when it is false.
  m_memo.memoAnsiData = XbaseTextIsWindows(m_table.header(), {}, m_table.header().version == 0x30);
  // The result is not tested here. ReadDictionaryRow looks at memoPresent and leaves formulaBlock
  // at 0 without a memo, so the other columns stay usable.
  m_memo.OpenMemoFile(path, m_table.header().version);
  return 0;
}

// Returns 0 with the tag in *out, or 1 with *out null. With quiet set, the caller decides whether
// the failure deserves a message.
int DataDictionary::OpenDictionaryTag(const std::string& path, const char* tag, IndexFile** out, bool quiet) {
  *out = path.empty() ? nullptr : openDictionaryIndex(m_composite.indexReader(), path, tag, m_memo.memoAnsiData);
  if (*out) return 0;
  if (!quiet && !path.empty()) ReportDictionaryError(formatMessageText(kIndexError, {path}));
  return 1;
}

void DataDictionary::CloseDictionaryTag(IndexFile*& index) { closeDictionaryIndex(m_composite.indexReader(), index); }

// Closes the table and its memo but not the tags, which whoever opened them closes with
// CloseDictionaryTag.
void DataDictionary::CloseDictionaryFiles() {
  m_table.Close();
  m_memo.CloseMemoFile();
}

// Goes into the keys as it stands, while table, field and data source names are put in upper case
// first.
std::string DataDictionary::OwnerText() const { return m_doc.m_szUserName; }

std::string DataDictionary::DataSourceText() const {
  return toUpper1252(m_composite.dataAccess().DataSourceName(-1));
}

// Works on a copy, so the slot's path keeps its quotes and case. A missing slot gives an empty
// name, which becomes an all-blank key part.
std::string DataDictionary::SlotTableName(int slot) const {
  TableSlot* t = m_composite.tableSlot(slot);
  if (!t) return {};
  std::string name = t->path;
  m_composite.dataAccess().UnquoteIdentifier(name);
  return toUpper1252(name);
}

// The parts must stand in the order of the dictfld tag's key, as the check in ApplyFieldDictionary
// covers only the total length. With widths 4, 6, 5 and 3, owner "AB", table "ORD", field "qty"
// and source "X" give "AB  ORD   QTY  X  ".
std::string DataDictionary::FieldKey(const std::string& table, const std::string& field) const {
  return keyPart(OwnerText(), m_table.Width(kDictOwner)) + keyPart(table, m_table.Width(kDictTableName)) +
         keyPart(toUpper1252(field), m_table.Width(kDictFieldName)) +
         keyPart(DataSourceText(), m_table.Width(kDictDataSource));
}

// Holds no field name, so one key finds all the calculations of a table. An empty table name gives
// the blank table part under which calculations for every table are filed.
std::string DataDictionary::CalcKey(const std::string& table) const {
  return "C" + keyPart(OwnerText(), m_table.Width(kDictOwner)) + keyPart(table, m_table.Width(kDictTableName)) +
         keyPart(DataSourceText(), m_table.Width(kDictDataSource));
}

int DataDictionary::ReadFormula(DictionaryRow* row) {
  row->formula.clear();
  // Block 0 means the row has no formula, which is a success with empty text.
  if (row->formulaBlock == 0) return 0;
  // Block 5 with blocks of 512 bytes starts at byte 2560. A start at or past the end of the file
  // is reported as -1, like other damage.
  const int64_t start = int64_t(row->formulaBlock) * m_memo.memoBlockSize;
  if (start >= m_memo.fileLength()) return -1;
  m_memo.memoStartPosition = start;
  char c = 0;
  // The whole text: the memo ends at its marker, its length or the file's end.
  for (int mode = kMemoStart; m_memo.ReadMemoChar(&c, mode) != 0; mode = kMemoContinue) row->formula += c;
  return 0;
}

int DataDictionary::ReadDictionaryRow(IndexFile* index, std::string_view key, uint32_t record,
                                      DictionaryRow* row) {
  // Returns 1 or -1 before *row is touched; the row is cleared and filled only for a live record.
  if (int live = readLiveRecord(m_composite.indexReader(), index, m_table, key, record)) return live;
  *row = {};
  row->extended = m_table.Flag(kDictExtended);
  row->fieldHide = m_table.Flag(kDictFieldHide);
  row->filterHide = m_table.Flag(kDictFilterHide);
  row->instHide = m_table.Flag(kDictInstHide);
  row->sizeDisp = ParseDictionaryNumber(m_table.Bytes(kDictSizeDisp));
  row->decDisp = ParseDictionaryNumber(m_table.Bytes(kDictDecDisp));
  auto first = [this](int column) {
    std::string_view b = m_table.Bytes(column);
    return b.empty() ? char(0) : b[0];
  };
  row->formLetter = first(kDictFormDisp);
  row->alignLetter = first(kDictAlignDisp);
  row->typeLetter = first(kDictFieldType);
  // The cut at 32 bytes can leave a blank at the end, which the loop below removes. This comes
  // before the conversion and the security sum, which both work on the shortened name.
  row->fieldName = m_table.Text(kDictFieldName).substr(0, kRowNameLength);
  while (!row->fieldName.empty() && row->fieldName.back() == ' ') row->fieldName.pop_back();
  row->comment = m_table.Text(kDictComment);
  if (!m_memo.memoAnsiData) {
    oemToAnsi(row->fieldName);
    oemToAnsi(row->comment);
  }
  // The stored level carries the sum of the name's characters less 32.
  if (m_table.HasColumn(kDictSecurity)) {
    // For the name "AB" the sum is 33 + 34 = 67, so a stored 72 means level 5. The sum uses the
    // name as cut and converted above, so this step must follow those. A stored 0 is taken as
    // level 0 without subtracting.
    int level = ParseDictionaryNumber(m_table.Bytes(kDictSecurity));
    if (level != 0)
      for (unsigned char c : row->fieldName) level -= int(c) - 32;
    row->security = level;
  }
  // The memo's block number: four bytes, little-endian, or in a wider
  // column the digits dBASE and FoxPro 2 store.
  std::string_view formula = m_table.Bytes(kDictFormula);
  if (m_memo.memoPresent && formula.size() == 4)
    row->formulaBlock = loadU32(reinterpret_cast<const uint8_t*>(formula.data()));
  else if (m_memo.memoPresent && formula.size() > 4)
    row->formulaBlock = uint32_t(std::max(0, ParseDictionaryNumber(formula)));
  return 0;
}

// Appends to out the live rows whose index keys begin with key and that have a formula. Returns 0
// when done, even if there were none, and -1 on an index, table or memo error; out may then hold
// part of the rows.
int DataDictionary::CollectCalculations(IndexFile* index, const std::string& key, bool everyTable,
                                        std::vector<CalcPlan>* out) {
  KesCompositeIndexReader& reader = m_composite.indexReader();
  uint32_t record = 0;
  int found = reader.SeekIndexValue(index, key.data(), &record, int(key.size()));
  if (found == IndexError) return -1;
  if (found != IndexOnKey) return 0;
  // The first entry that begins with the key is one of them, and so is
  // every entry after it with the same start.
  char current[kIndexKeyBufferSize];
  // Fetches the full key and record of the entry the seek stopped at, as the loop compares whole
  // index keys with the shorter search key.
  if (reader.IndexCurrentKey(index, current, &record) != IndexOnKey) return -1;
  while (startsWith(current, key)) {
    CalcPlan plan;
    plan.everyTable = everyTable;
    int read = ReadDictionaryRow(index, key, record, &plan.row);
    if (read < 0) return -1;
    // Here the entries left under this key are exhausted or deleted, so there is nothing more to
    // collect.
    if (read > 0) break;
    if (ReadFormula(&plan.row) != 0) return -1;
    if (plan.row.formulaBlock != 0) out->push_back(std::move(plan));
    int step = reader.IndexSkipNext(index, current, &record);
    if (step == IndexError) return -1;
    if (step != IndexOnKey) break;
  }
  return 0;
}

void DataDictionary::ApplyDictionaryDisplay(FieldRecord* field, const DictionaryRow& row) {
  // A display size of 0, which is also what a blank or missing column gives, keeps the field's
  // present width.
  if (row.sizeDisp != 0) field->width = row.sizeDisp;
  switch (upper1252(row.alignLetter)) {
    case 'L': m_doc.SetItemAlignment(field, 0); break;
    case 'C': m_doc.SetItemAlignment(field, 1); break;
    case 'R': m_doc.SetItemAlignment(field, 2); break;
    default: break;
  }
  const char type = char(upper1252(row.typeLetter));
  if (type != 'D' && type != 'N') return;
  uint32_t word = DictionaryFormatWord(type, row.formLetter, field->format);
  // Only -1 keeps the field's decimals; a blank column parses as 0 and sets none.
  if (type == 'N' && row.decDisp != -1) field->decimals = uint8_t(row.decDisp);
  if (word != 0) field->format = word;
}

void DataDictionary::AddDictionaryCalculation(const CalcPlan& plan, int slot) {
  const DictionaryRow& row = plan.row;
  std::string text = row.formula;
  TableSlot* t = m_composite.tableSlot(slot);
  // Ties bare field names in a table's own calculation to this slot's alias. A calculation for
  // every table must not refer to a table at all, so it is left as written.
  if (!plan.everyTable && t) m_composite.expr().QualifyFieldNames(text, t->alias);
  // Compiled against the whole field list, so its field references are
  // the list's positions from the start.
  FieldRecord* f = m_composite.CreateCalcFromText(row.fieldName, text, false, nullptr, false);
  if (!f) return;
  const bool refersToTable = f->tableSlot < 0x80;
  // A table's own calculation must compile to exactly this slot, and one for every table to no
  // table, meaning a tableSlot of 0x80 or more. For slot 2, an own formula that lands in slot 3 or
  // at 0x80 is deleted again.
  if (f->code.empty() || refersToTable == plan.everyTable || (!plan.everyTable && f->tableSlot != slot)) {
    m_composite.DeleteField(f);
    return;
  }
  if (plan.everyTable) f->tableSlot = kSlotReportLevel;
  f->flags |= kFlagNewField;
  // kOpt2TableCalc marks the field as coming from the dictionary; ApplyFieldDictionary skips
  // calculated fields without it.
  f->options2 |= kOpt2TableCalc | (row.filterHide ? 0x2u : 0u) | (row.instHide ? kOpt2InstantHide : 0u);
  f->dictExtended = row.extended ? 1 : 0;
  f->securityLevel = uint8_t(row.security);
  f->comment = row.comment;
  ApplyDictionaryDisplay(f, row);
}

// Returns 0 when the dictionary was applied or there was nothing to do, and 1 when it could not be
// used, in which case no field has been changed. With tableOnly set, calculations meant for every
// table are left out.
int DataDictionary::ApplyFieldDictionary(int slot, bool tableOnly) {
  if (m_doc.m_settings.dictionary == 0) return 0;
  TableSlot* t = m_composite.tableSlot(slot);
  const bool anyFields = t && t->firstField && t->fieldCount > 0;
  if (!anyFields && tableOnly) return 0;
  if (OpenFieldDictionary() != 0) return 1;
  // Closes the table and memo on every return below. The tags are not covered, so each path closes
  // its tag by hand first.
  struct Closer {
    DataDictionary& d;
    ~Closer() { d.CloseDictionaryFiles(); }
  } closer{*this};

  const std::string& indexPath = m_doc.m_settings.block.dictionaryIndex;
  IndexFile* tag = nullptr;
  if (OpenDictionaryTag(indexPath, "dictfld", &tag, false) != 0) return 1;
  const std::string table = SlotTableName(slot);
  const uint32_t keyLength = m_table.Width(kDictOwner) + m_table.Width(kDictTableName) +
                             m_table.Width(kDictFieldName) + m_table.Width(kDictDataSource);
  // Keys of another length cannot match the parts FieldKey builds, so the index is refused as a
  // whole rather than giving misses for each field.
  if (uint32_t(tag->keyLength) != keyLength) {
    CloseDictionaryTag(tag);
    ReportDictionaryError(formatMessageText(kIndexError, {indexPath}));
    return 1;
  }

  // Everything is read before anything changes.
  std::vector<FieldPlan> fields;
  KesCompositeIndexReader& reader = m_composite.indexReader();
  FieldRecord* f = anyFields ? t->firstField : nullptr;
  for (int i = 0; f && i < t->fieldCount; ++i, f = f->nextInList) {
    // Passes over duplicates, totals, calculations not marked kOpt2TableCalc, fields outside a
    // table slot, and fields that already have a comment, which the dictionary must not overwrite.
    if (f->isDuplicate() || !f->comment.empty() || (f->flags & kFlagTotal) ||
        (f->isCalculated() && !(f->options2 & kOpt2TableCalc)) || f->tableSlot >= 0x80)
      continue;
    FieldPlan plan;
    plan.field = f;
    const std::string key = FieldKey(table, f->name);
    uint32_t record = 0;
    int found = reader.SeekIndexValue(tag, key.data(), &record, int(key.size()));
    // A key that is not in the index counts as 1, the same as a row whose records are all deleted;
    // either way the plan is kept with found false.
    int read = found == IndexOnKey ? ReadDictionaryRow(tag, key, record, &plan.row) : 1;
    if (found == IndexError || read < 0) {
      CloseDictionaryTag(tag);
      ReportDictionaryError(kReadError);
      return 1;
    }
    plan.found = read == 0;
    fields.push_back(std::move(plan));
  }
  CloseDictionaryTag(tag);

  std::vector<CalcPlan> calcs;
  // Opened quietly because an index without this tag is acceptable; the else branch below reports
  // only failures other than a missing tag.
  if (OpenDictionaryTag(indexPath, "dictcalc", &tag, true) == 0) {
    int collected = 0;
    const std::string own = CalcKey(table), every = CalcKey({});
    // Both keys are padded to the same widths and so have equal length; one check serves for both.
    // The tag's key may be longer, since the search is by its beginning.
    if (size_t(tag->keyLength) < own.size()) collected = -2;
    if (collected == 0 && anyFields) collected = CollectCalculations(tag, own, false, &calcs);
    if (collected == 0 && !tableOnly && !m_composite.m_change.changing)
      collected = CollectCalculations(tag, every, true, &calcs);
    CloseDictionaryTag(tag);
    if (collected != 0) {
      ReportDictionaryError(collected == -2 ? formatMessageText(kIndexError, {indexPath}) : std::string(kReadError));
      return 1;
    }
  } else if (reader.indexStatus != IndexStatusNoTag) {
    ReportDictionaryError(formatMessageText(kIndexError, {indexPath}));
    return 1;
  }

  for (FieldPlan& plan : fields) {
    FieldRecord* field = plan.field;
    // A hidden field is removed altogether, so its other settings are not applied.
    if (plan.found && plan.row.fieldHide) {
      m_composite.DeleteField(field);
      continue;
    }
    if (!plan.found) {
      // A field without a row gets these defaults; its comment, width and format stay as they are.
      field->dictExtended = 1;
      field->securityLevel = 0;
      continue;
    }
    field->dictExtended = plan.row.extended ? 1 : 0;
    field->securityLevel = uint8_t(plan.row.security);
    field->comment = plan.row.comment;
    field->options2 = (field->options2 & ~0x6u) | (plan.row.filterHide ? 0x2u : 0u) |
                      (plan.row.instHide ? kOpt2InstantHide : 0u);
    ApplyDictionaryDisplay(field, plan.row);
  }
  // With no fields left, the list head is cleared so that it cannot point at a deleted record.
  if (t && t->fieldCount <= 0) {
    t->fieldCount = 0;
    t->firstField = nullptr;
  }
  // Runs after the hidden fields are gone, so formulas are compiled against the field list as it
  // will stay.
  for (const CalcPlan& plan : calcs) AddDictionaryCalculation(plan, slot);
  if (!calcs.empty()) m_composite.OrderByDependency();
  return 0;
}

// Returns true and sets *alias only when a live row has a usable alias. Failures on the way give
// false without a message, and *alias is then unchanged.
bool DataDictionary::LookupTableAlias(const std::string& table, std::string* alias) {
  if (m_doc.m_settings.dictionary == 0) return false;
  const std::string dir = m_doc.m_settings.block.dictionaryDir;
  DictionaryTable tables;
  if (tables.Open(dir + "dicttabl.dbf", kTableColumns, kDictColumnCount) != DictionaryTable::kOk) return false;
  for (int c : {int(kDictTableName), kTableAliasColumn, int(kDictOwner), int(kDictDataSource)})
    if (!tables.HasColumn(c)) return false;
  KesCompositeIndexReader& reader = m_composite.indexReader();
  IndexFile* tag = openDictionaryIndex(reader, dir + "dicttabl.cdx", "TBLSRC", true);
  if (!tag) return false;
  bool found = false;
  // The order here is table, owner, data source, unlike the field dictionary's keys, which begin
  // with the owner.
  const std::string key = keyPart(toUpper1252(table), tables.Width(kDictTableName)) +
                          keyPart(OwnerText(), tables.Width(kDictOwner)) +
                          keyPart(DataSourceText(), tables.Width(kDictDataSource));
  uint32_t record = 0;
  // The tests run in this order for a reason: the length is checked before the seek, and the
  // record number is valid only after the seek has found the key.
  if (size_t(tag->keyLength) == key.size() &&
      reader.SeekIndexValue(tag, key.data(), &record, int(key.size())) == IndexOnKey &&
      readLiveRecord(reader, tag, tables, key, record) == 0) {
    std::string text = tables.Text(kTableAliasColumn);
    // Keeps the text up to the first blank, so "Sales Data" gives "Sales"; text that begins with a
    // blank leaves nothing and counts as no alias.
    text = text.substr(0, text.find(' '));
    found = !text.empty();
    if (found) *alias = text;
  }
  closeDictionaryIndex(reader, tag);
  return found;
}

}  // namespace kes
