/*
 * Finds rows of a field dictionary through its index tags and turns them into typed values,
 * including the formula text kept in a memo file. Opening the dictionary maps column names to
 * places in the record and settles the text's character set; tags and keys depend on both, so it
 * has to come first. Keys are built from parts padded to the column widths, then a seek leads to a
 * record number, and the record is read into one shared buffer from which the row is filled.
 * Formulas are fetched separately by memo block. Table aliases come from a second table, opened
 * only for the lookup.
 */
#include "data/files/dictionary_reader.h"

#include <algorithm>
#include <cstring>

#include "data/files/index_reader.h"
#include "platform/bytes.h"
#include "platform/char_case.h"
#include "platform/codepage.h"

namespace kes {

namespace {

// The order is the contract: a name's place here is the column number under which its offset and
// length are stored.
constexpr const char* kFieldColumns[kDictColumnCount] = {
    "TABLE_NAME", "FIELD_NAME", "COMMENT",  "EXTENDED", "FIELD_HIDE", "FILTR_HIDE", "INST_HIDE",
    "FORMULA",    "OWNER",      "DATASRC",  "FLD_TYPE", "FLD_SIZE",   "FLD_DEC",    "FLD_ALIAS",
    "APPINFO",    "SIZE_DISP",  "DEC_DISP", "FORM_DISP", "ALIGN_DISP", "SECURITY"};

// The table dictionary's columns, in the places of the field dictionary's
// columns of the same meaning; TABL_ALIAS takes the comment's place.
constexpr int kTableAliasColumn = kDictComment;
// Places without a name, including those past the end of this list, are null and are passed over
// when the columns are matched.
constexpr const char* kTableColumns[kDictColumnCount] = {
    "TABLE_NAME", nullptr, "TABL_ALIAS", nullptr, nullptr, nullptr, nullptr, nullptr, "OWNER", "DATASRC"};


// A key part: the text cut or padded with blanks to its column's width.
std::string keyPart(std::string_view text, uint32_t width) {
  // Fixed widths keep the later parts of a joined key in their places. With width 5, "ab" gains
  // three blanks and "abcdef" loses its last letter; empty text gives blanks only.
  std::string part(text.substr(0, width));
  part.resize(width, ' ');
  return part;
}

// Compares raw bytes without looking for a terminator, so key must have at least as many readable
// bytes as prefix.
bool startsWith(const char* key, std::string_view prefix) {
  return std::memcmp(key, prefix.data(), prefix.size()) == 0;
}

// The index of a tag opened with the reader's open mode read-only,
// deny-none for the call.
struct ReadOnlyOpen {
  KesCompositeIndexReader& reader;
  uint32_t saved;
  // The old mode is put back by the destructor, so it is restored on an early return as well.
  explicit ReadOnlyOpen(KesCompositeIndexReader& r) : reader(r), saved(r.tableOpenMode) {
    reader.tableOpenMode = CFile::modeRead | CFile::shareDenyNone;
  }
  ~ReadOnlyOpen() { reader.tableOpenMode = saved; }
};

// Opens a tag of a dictionary index, read-only and shared, with its key
// buffers; null on any failure.
IndexFile* openDictionaryIndex(KesCompositeIndexReader& reader, const std::string& path, const char* tag,
                               bool ansiKeys) {
  IndexFile* index = nullptr;
  {
    // The inner block limits the changed mode to the open itself; the buffers below are prepared
    // with the reader's own mode back in place.
    ReadOnlyOpen mode(reader);
    if (reader.OpenIndex(path, &index, 0, tag) != 0) return nullptr;
  }
  IndexFile* list[1] = {index};
  // An index without its buffers is closed here, so the caller gets either a usable index or null
  // with nothing to release.
  if (reader.PrepareIndexBuffers(list, false) != 0) {
    reader.CloseIndex(index);
    return nullptr;
  }
  // The keys are the dictionary table's text, compared as characters.
  if (index->kind == IndexKindIdx || index->kind == IndexKindCompactIdx || index->kind == IndexKindCdx)
    index->keyType = 'C';
  index->ansiKeys = ansiKeys ? 1 : 0;
  return index;
}

// Clears the caller's pointer, so closing twice does no harm. The key buffers are freed first,
// while the index still exists.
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
  // Passing over deleted records moves the index itself, so afterwards it stands on the entry of
  // the record that was loaded. A caller that steps on continues from there.
  for (;;) {
    if (!table.ReadRecord(record)) return -1;
    if (!table.IsDeleted()) return 0;
    char next[kIndexKeyBufferSize];
    if (reader.IndexSkipNext(index, next, &record) != IndexOnKey || !startsWith(next, key)) return 1;
  }
}

}  // namespace

// Characters other than digits and signs are skipped, so blanks around a number don't matter, and
// empty text gives 0.
int ParseDictionaryNumber(std::string_view text) {
  int64_t value = 0;
  bool negative = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      // Digits are dropped once the value has nine of them, which keeps the result within an int:
      // 1234567890 gives 123456789.
      if (value < 100000000) value = value * 10 + (c - '0');
    } else if (c == '-') {
      negative = true;
    } else if (c == '+') {
      negative = false;
    }
  }
  return int(negative ? -value : value);
}

// Merges a display format letter into an attribute word. The letter matters only for date and
// numeric fields; an unknown letter or another type returns the attribute unchanged.
uint32_t DictionaryFormatWord(char typeLetter, char formLetter, uint32_t attribute) {
  const char letter = char(upper1252(formLetter));
  if (typeLetter == 'D' || typeLetter == 'd') {
    static constexpr std::pair<char, uint32_t> kDateFormats[] = {
        {'A', 0xA000}, {'B', 0x9000}, {'C', 0x1010}, {'D', 0x1000}, {'E', 0x2010}, {'F', 0x2000},
        {'G', 0x0116}, {'H', 0x0001}, {'R', 0x0001}, {'I', 0x0011}, {'S', 0x0011}, {'K', 0x0118},
        {'L', 0x0109}, {'M', 0x010A}, {'N', 0x8000}, {'O', 0x6000}, {'P', 0x7000}, {'Q', 0x5000},
        {'T', 0x0004}, {'J', 0x0117}};
    uint32_t code = attribute & 0xF0FFu;
    for (auto [l, c] : kDateFormats)
      if (l == letter) code = c;
    // Bits outside the 0xF0FF mask are carried over from the attribute. Letter D with attribute
    // 0x0203 takes code 0x1000, keeps 0x0200 and gives 0x1200.
    return code | (attribute & ~0xF0FFu);
  }
  if (typeLetter == 'N' || typeLetter == 'n') {
    static constexpr std::pair<char, uint32_t> kNumberFormats[] = {
        {'C', 7}, {'D', 6}, {'F', 5}, {'G', 2}, {'P', 4}, {'S', 1}};
    // Only the lowest four bits are replaced: letter P turns 0x25 into 0x24.
    for (auto [l, c] : kNumberFormats)
      if (l == letter) return (attribute & ~0xFu) | c;
  }
  return attribute;
}

// ---------------------------------------------------------------- the tables

DictionaryTable::Result DictionaryTable::Open(const std::string& path, const char* const* names, int count) {
  // An earlier table is dropped first, and each failure after the file is open closes it again, so
  // a failed open leaves no columns and no record buffer behind.
  Close();
  if (!m_file.Open(path, CFile::modeRead | CFile::shareDenyNone)) {
    m_openError = m_file.error();
    return kCannotOpen;
  }
  uint8_t h[32];
  // Bytes 14 and 15 mark a table in the middle of a transaction or
  // encrypted: neither can be read as it stands.
  if (m_file.ReadAt(0, h, sizeof h) != int64_t(sizeof h) || h[14] != 0 || h[15] != 0 ||
      CheckXbaseHeader(h, m_file.GetLength(), &m_header) != 0 ||
      SettleXbaseHeaderLength(m_file, m_file.GetLength(), &m_header) != 0) {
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
  for (const XbaseDescriptor& d : fields) {
    // The descriptor's name is cut at its first blank before it is compared, without regard to
    // case. The first field that matches takes the column, since its length is then no longer 0;
    // columns not found keep length 0 and read as empty.
    std::string_view name(d.name);
    name = name.substr(0, name.find(' '));
    for (int i = 0; i < count; ++i)
      if (names[i] && m_columns[size_t(i)].length == 0 && compareNoCase(name, names[i]) == 0)
        m_columns[size_t(i)] = {d.offset, d.length};
  }
  // Besides holding the current record, a filled buffer is what tells ReadRecord and Bytes that a
  // table is open.
  m_record.assign(m_header.recordLength, 0);
  return kOk;
}

void DictionaryTable::Close() {
  m_file.Close();
  m_header = {};
  m_columns = {};
  m_record.clear();
}

// Records count from 1. With a header of 200 bytes and records of 50, record 3 starts at byte 300.
// The position is computed in 64 bits so that large tables don't overflow, and a partial read
// counts as failure.
bool DictionaryTable::ReadRecord(uint32_t number) {
  if (m_record.empty() || number < 1 || number > m_header.recordCount) return false;
  int64_t at = int64_t(m_header.headerLength) + int64_t(number - 1) * m_header.recordLength;
  return m_file.ReadAt(at, m_record.data(), m_record.size()) == int64_t(m_record.size());
}

// The view points into the shared record buffer: the next ReadRecord changes what it shows and
// Close ends it. Use Text for a copy that lasts.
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

// A missing column reads as false.
bool DictionaryTable::Flag(int column) const {
  std::string_view b = Bytes(column);
  return !b.empty() && (b[0] == 'T' || b[0] == 't' || b[0] == 'Y' || b[0] == 'y');
}

// ---------------------------------------------------------------- the reader

DictionaryReader::OpenResult DictionaryReader::OpenFieldDictionary(const std::string& path) {
  Close();
  switch (m_table.Open(path, kFieldColumns, kDictColumnCount)) {
    case DictionaryTable::kCannotOpen: return kCannotOpen;
    case DictionaryTable::kUnreadable: return kUnreadable;
    case DictionaryTable::kOk: break;
  }
  // These three columns are required; the others may be missing and then read as empty, false or
  // zero.
  if (!m_table.HasColumn(kDictTableName) || !m_table.HasColumn(kDictFieldName) ||
      !m_table.HasColumn(kDictComment)) {
    Close();
    return kBadFormat;
  }
  // Settled before any tag is opened, because OpenTag passes it on for the keys and ReadRow
  // decides by it whether to convert text.
  m_memo.memoAnsiData = XbaseTextIsWindows(m_table.header(), {}, m_table.header().version == 0x30);
  // The result isn't tested here; ReadRow checks memoPresent before it takes a block number.
  m_memo.OpenMemoFile(path, m_table.header().version);
  return kOpened;
}

void DictionaryReader::Close() {
  m_table.Close();
  m_memo.CloseMemoFile();
}

IndexFile* DictionaryReader::OpenTag(const std::string& path, const char* tag) {
  return path.empty() ? nullptr : openDictionaryIndex(m_reader, path, tag, m_memo.memoAnsiData);
}

// Reads the status left by the reader's last call, so ask directly after OpenTag has failed.
bool DictionaryReader::noTag() const { return m_reader.indexStatus == IndexStatusNoTag; }

void DictionaryReader::CloseTag(IndexFile*& index) { closeDictionaryIndex(m_reader, index); }

// Equals the length of the key that FieldKey builds: widths of 10, 20, 10 and 8 give 48.
uint32_t DictionaryReader::FieldKeyLength() const {
  return m_table.Width(kDictOwner) + m_table.Width(kDictTableName) + m_table.Width(kDictFieldName) +
         m_table.Width(kDictDataSource);
}

// The parts must follow the order of the tag's key. Only the field name is put in upper case here;
// the other parts are used as they are given.
std::string DictionaryReader::FieldKey(const DictionaryKeyParts& parts, const std::string& field) const {
  return keyPart(parts.owner, m_table.Width(kDictOwner)) + keyPart(parts.table, m_table.Width(kDictTableName)) +
         keyPart(toUpper1252(field), m_table.Width(kDictFieldName)) +
         keyPart(parts.source, m_table.Width(kDictDataSource));
}

// Has no field name, so it is a start shared by several entries, which CollectCalculations walks
// through. With everyTable the table part is all blanks.
std::string DictionaryReader::CalcKey(const DictionaryKeyParts& parts, bool everyTable) const {
  return "C" + keyPart(parts.owner, m_table.Width(kDictOwner)) +
         keyPart(everyTable ? std::string_view() : std::string_view(parts.table), m_table.Width(kDictTableName)) +
         keyPart(parts.source, m_table.Width(kDictDataSource));
}

// Block 0 means no formula and succeeds with empty text; a block starting at or past the end of
// the memo file gives -1. Block 12 with blocks of 64 bytes starts at byte 768.
int DictionaryReader::ReadFormula(DictionaryRow* row) {
  row->formula.clear();
  if (row->formulaBlock == 0) return 0;
  const int64_t start = int64_t(row->formulaBlock) * m_memo.memoBlockSize;
  if (start >= m_memo.fileLength()) return -1;
  m_memo.memoStartPosition = start;
  char c = 0;
  // The whole text: the memo ends at its marker, its length or the file's end.
  for (int mode = kMemoStart; m_memo.ReadMemoChar(&c, mode) != 0; mode = kMemoContinue) row->formula += c;
  return 0;
}

// Returns 0 with the row filled, 1 if there is no live record under the key, or -1 on an error.
// The formula text isn't loaded; the row only has its block number for ReadFormula.
int DictionaryReader::SeekRow(IndexFile* tag, const std::string& key, DictionaryRow* row) {
  uint32_t record = 0;
  const int found = m_reader.SeekIndexValue(tag, key.data(), &record, int(key.size()));
  if (found == IndexError) return -1;
  return found == IndexOnKey ? ReadRow(tag, key, record, row) : 1;
}

int DictionaryReader::ReadRow(IndexFile* index, std::string_view key, uint32_t record, DictionaryRow* row) {
  // On a result other than 0 the caller's row is left untouched.
  if (int live = readLiveRecord(m_reader, index, m_table, key, record)) return live;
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
  // Cutting the name to the limit can leave a blank at its end, which the loop below removes.
  row->fieldName = m_table.Text(kDictFieldName).substr(0, m_nameLimit);
  while (!row->fieldName.empty() && row->fieldName.back() == ' ') row->fieldName.pop_back();
  row->comment = m_table.Text(kDictComment);
  if (!m_memo.memoAnsiData) {
    oemToAnsi(row->fieldName);
    oemToAnsi(row->comment);
  }
  // The stored level carries the sum of the name's characters less 32.
  if (m_table.HasColumn(kDictSecurity)) {
    // A stored 70 for the name AB gives 70 - 33 - 34 = 3. The sum uses the name as trimmed and
    // converted above, so this has to come after those steps. A stored 0 stays 0.
    int level = ParseDictionaryNumber(m_table.Bytes(kDictSecurity));
    if (level != 0)
      for (unsigned char c : row->fieldName) level -= int(c) - 32;
    row->security = level;
  }
  // The memo's block number: four bytes, little-endian, or in a wider
  // column the digits dBASE and FoxPro 2 store.
  std::string_view formula = m_table.Bytes(kDictFormula);
  // The column's width decides: four bytes 0C 00 00 00 and a ten-character column ending in "12"
  // both give block 12. A negative number becomes 0, and without a memo file the block stays 0, so
  // the row counts as having no formula.
  if (m_memo.memoPresent && formula.size() == 4)
    row->formulaBlock = loadU32(reinterpret_cast<const uint8_t*>(formula.data()));
  else if (m_memo.memoPresent && formula.size() > 4)
    row->formulaBlock = uint32_t(std::max(0, ParseDictionaryNumber(formula)));
  return 0;
}

// Appends to out without clearing it, so several calls can gather into one list. Finding nothing
// is a success; -1 means an error, and rows gathered before it remain in out.
int DictionaryReader::CollectCalculations(IndexFile* index, const std::string& key, bool everyTable,
                                          std::vector<DictionaryCalc>* out) {
  uint32_t record = 0;
  int found = m_reader.SeekIndexValue(index, key.data(), &record, int(key.size()));
  if (found == IndexError) return -1;
  if (found != IndexOnKey) return 0;
  // The first entry that begins with the key is one of them, and so is
  // every entry after it with the same start.
  char current[kIndexKeyBufferSize];
  // The seek gives only a record number; the entry's key text is needed for the prefix test of the
  // loop.
  if (m_reader.IndexCurrentKey(index, current, &record) != IndexOnKey) return -1;
  while (startsWith(current, key)) {
    DictionaryCalc calc;
    calc.everyTable = everyTable;
    int read = ReadRow(index, key, record, &calc.row);
    if (read < 0) return -1;
    // No live record with this start is left, so the walk is over.
    if (read > 0) break;
    if (ReadFormula(&calc.row) != 0) return -1;
    // Rows without a formula are passed over.
    if (calc.row.formulaBlock != 0) out->push_back(std::move(calc));
    // Continues from the entry where ReadRow left the index, which may lie beyond deleted records,
    // so no row is taken twice.
    int step = m_reader.IndexSkipNext(index, current, &record);
    if (step == IndexError) return -1;
    if (step != IndexOnKey) break;
  }
  return 0;
}

// Sets alias only when it returns true; otherwise the caller's text is kept.
bool DictionaryReader::LookupTableAlias(const std::string& dir, const DictionaryKeyParts& parts,
                                        std::string* alias) {
  DictionaryTable tables;
  if (tables.Open(dir + "dicttabl.dbf", kTableColumns, kDictColumnCount) != DictionaryTable::kOk) return false;
  // Three of these columns make up the key and the fourth holds the answer, so all are needed.
  for (int c : {int(kDictTableName), kTableAliasColumn, int(kDictOwner), int(kDictDataSource)})
    if (!tables.HasColumn(c)) return false;
  IndexFile* tag = openDictionaryIndex(m_reader, dir + "dicttabl.cdx", "TBLSRC", true);
  if (!tag) return false;
  bool found = false;
  const std::string key = keyPart(parts.table, tables.Width(kDictTableName)) +
                          keyPart(parts.owner, tables.Width(kDictOwner)) +
                          keyPart(parts.source, tables.Width(kDictDataSource));
  uint32_t record = 0;
  // A tag whose key length differs from the joined column widths can't match this key, so it isn't
  // searched at all.
  if (size_t(tag->keyLength) == key.size() &&
      m_reader.SeekIndexValue(tag, key.data(), &record, int(key.size())) == IndexOnKey &&
      readLiveRecord(m_reader, tag, tables, key, record) == 0) {
    std::string text = tables.Text(kTableAliasColumn);
    // The alias ends at its first blank: "Orders old" gives "Orders".
    text = text.substr(0, text.find(' '));
    found = !text.empty();
    if (found) *alias = text;
  }
  // Reached whether or not the search succeeded, so the tag is released on both paths.
  closeDictionaryIndex(m_reader, tag);
  return found;
}

}  // namespace kes
