/*
** DictionaryReader: reads the site's data dictionary, dBASE tables that
** describe the fields of its tables. The field dictionary (dictfld.dbf
** with its compound index, tags "dictfld" and "dictcalc") gives per field
** a description, display width, decimals, alignment and format, security
** level and hide flags, and calculated fields for one table or for every
** table; the table dictionary (dicttabl.dbf, tag "TBLSRC") gives a table's
** alias. Keys are the report's user name, the table's name and the data
** source's name, each cut or padded to its column's width.
**
** The tables are read with this folder's own table header, index and memo
** readers. The reader only reads: what a row means for the report's
** fields is the composite's (FieldDictionary), for both editions.
*/
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/files/memo_reader.h"
#include "data/files/plain_table.h"
#include "platform/file.h"

namespace kes {

class KesCompositeIndexReader;
struct IndexFile;

// The columns sought in the field dictionary, by name (any case).
enum DictColumn : int {
  kDictTableName, kDictFieldName, kDictComment, kDictExtended, kDictFieldHide, kDictFilterHide,
  kDictInstHide, kDictFormula, kDictOwner, kDictDataSource, kDictFieldType, kDictFieldSize,
  kDictFieldDec, kDictFieldAlias, kDictAppInfo, kDictSizeDisp, kDictDecDisp, kDictFormDisp,
  kDictAlignDisp, kDictSecurity, kDictColumnCount
};

// One decoded row of the field dictionary.
struct DictionaryRow {
  bool extended = false, fieldHide = false, filterHide = false, instHide = false;
  int sizeDisp = 0, decDisp = 0;
  char formLetter = 0, alignLetter = 0, typeLetter = 0;
  std::string fieldName;  // cut to the reader's name limit, trailing blanks removed
  int security = 0;
  std::string comment;
  uint32_t formulaBlock = 0;
  std::string formula;  // the calculation's text, read whole
};

// A calculated field's row, for one table or for every table.
struct DictionaryCalc {
  DictionaryRow row;
  bool everyTable = false;
};

// Digits accumulate; a "+" or "-" anywhere sets the sign; every other
// character is ignored.
int ParseDictionaryNumber(std::string_view text);

// The attribute word a display format letter makes of a field's word:
// date formats for type "D", number formats for "N"; the word unchanged
// for any other type.
uint32_t DictionaryFormatWord(char typeLetter, char formLetter, uint32_t attribute);

// A dictionary table opened for reading: its header, the sought columns'
// places and the record buffer.
class DictionaryTable {
 public:
  enum Result { kOk, kCannotOpen, kUnreadable };
  // Opens path (read, shared) and finds the named columns. kCannotOpen
  // keeps the system's error in openError().
  Result Open(const std::string& path, const char* const* names, int count);
  void Close();
  bool IsOpen() const { return m_file.IsOpen(); }
  int openError() const { return m_openError; }
  const XbaseHeader& header() const { return m_header; }
  bool HasColumn(int column) const { return m_columns[size_t(column)].length > 0; }
  uint32_t Width(int column) const { return m_columns[size_t(column)].length; }
  // Loads record number (1-based); false past the count or on a read error.
  bool ReadRecord(uint32_t number);
  bool IsDeleted() const { return !m_record.empty() && m_record[0] == '*'; }
  std::string_view Bytes(int column) const;
  // The column's text with trailing blanks removed.
  std::string Text(int column) const;
  // The first character is "T" or "Y" in any case.
  bool Flag(int column) const;

 private:
  struct Place {
    uint32_t offset = 0, length = 0;
  };
  CFile m_file;
  XbaseHeader m_header;
  std::array<Place, kDictColumnCount> m_columns{};
  std::vector<uint8_t> m_record;
  int m_openError = 0;
};

// The search key's parts other than the field: the report's user name
// (letter case kept), the table's name and the data source's name (both
// upper-cased by the caller; the source is empty in the Xbase edition).
struct DictionaryKeyParts {
  std::string owner, table, source;
};

class DictionaryReader {
 public:
  enum OpenResult { kOpened, kCannotOpen, kUnreadable, kBadFormat };

  explicit DictionaryReader(KesCompositeIndexReader& reader) : m_reader(reader) {}
  ~DictionaryReader() { Close(); }
  DictionaryReader(const DictionaryReader&) = delete;
  DictionaryReader& operator=(const DictionaryReader&) = delete;

  // The longest field name a row gives.
  void SetNameLimit(size_t limit) { m_nameLimit = limit; }

  // Opens the field dictionary's table and its memo file; kCannotOpen
  // keeps the system's error in openError(). Anything but kOpened leaves
  // the files closed.
  OpenResult OpenFieldDictionary(const std::string& path);
  int openError() const { return m_table.openError(); }
  void Close();

  // A tag of the dictionary's index, read-only and shared, its keys
  // compared as characters; null on any failure (noTag() then tells a
  // missing tag).
  IndexFile* OpenTag(const std::string& path, const char* tag);
  bool noTag() const;
  void CloseTag(IndexFile*& index);

  // The length "dictfld" keys must have, and the keys of both tags.
  uint32_t FieldKeyLength() const;
  std::string FieldKey(const DictionaryKeyParts& parts, const std::string& field) const;
  std::string CalcKey(const DictionaryKeyParts& parts, bool everyTable) const;

  // Seeks key in tag and reads its row: 0 read, 1 no live row, -1 the
  // table or its index is damaged.
  int SeekRow(IndexFile* tag, const std::string& key, DictionaryRow* row);
  // Every calculation whose "dictcalc" key begins with key, formulas read
  // whole; 0, or -1 damaged.
  int CollectCalculations(IndexFile* tag, const std::string& key, bool everyTable,
                          std::vector<DictionaryCalc>* out);

  // The table dictionary's alias of table (dicttabl.dbf and .cdx in dir),
  // cut at its first blank; false without a row or on any failure.
  bool LookupTableAlias(const std::string& dir, const DictionaryKeyParts& parts, std::string* alias);

 private:
  int ReadRow(IndexFile* tag, std::string_view key, uint32_t record, DictionaryRow* row);
  int ReadFormula(DictionaryRow* row);

  KesCompositeIndexReader& m_reader;
  DictionaryTable m_table;
  KesAppMemoReader m_memo;
  size_t m_nameLimit = 32;
};

}  // namespace kes
