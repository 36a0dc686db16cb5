/*
** DataDictionary: the site's data dictionary, dBASE tables that describe
** the fields of its tables. The field dictionary (dictfld.dbf with its
** compound index, tags "dictfld" and "dictcalc") gives per field a
** description, display width, decimals, alignment and format, security
** level and hide flags, and calculated fields for one table or for every
** table; the table dictionary (dicttabl.dbf, tag "TBLSRC") gives a table's
** alias. Keys are the report's user name, the table's name and the data
** source's name, each cut or padded to its column's width.
**
** The tables are read with the data layer's own table, index and memo
** readers. An application first reads everything it needs (the rows of
** the new fields, the calculations' texts) and only then changes the
** report: a dictionary that turns out to be damaged part way gives its
** message and leaves the fields as they were.
**
** Each of the four dictionary messages is shown once in the life of the
** object (the program's run). The alias look-up never reports.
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

class CKesDoc;
class CKesComposite;
struct FieldRecord;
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
  std::string fieldName;  // at most 32 characters, trailing blanks removed
  int security = 0;
  std::string comment;
  uint32_t formulaBlock = 0;
  std::string formula;  // the calculation's text, read whole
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

class DataDictionary {
 public:
  DataDictionary(CKesDoc& doc, CKesComposite& composite);
  ~DataDictionary();
  DataDictionary(const DataDictionary&) = delete;
  DataDictionary& operator=(const DataDictionary&) = delete;

  // Applies the dictionary to the fields of the table just attached in
  // slot: descriptions, display settings and hide flags, the table's own
  // calculations and, unless tableOnly, the calculations for every table.
  // A slot below 0 adds only the calculations for every table. 0, or 1
  // when the dictionary was not usable.
  int ApplyFieldDictionary(int slot, bool tableOnly);
  // The table dictionary's alias of a table (its name as the source knows
  // it), cut at its first blank; false without a row or on any failure.
  bool LookupTableAlias(const std::string& table, std::string* alias);

  // The messages shown so far (one at most each run).
  bool errorShown() const { return m_errorShown; }

 private:
  struct FieldPlan {
    FieldRecord* field = nullptr;
    bool found = false;
    DictionaryRow row;
  };
  struct CalcPlan {
    DictionaryRow row;
    bool everyTable = false;
  };

  int OpenFieldDictionary();
  int OpenDictionaryTag(const std::string& path, const char* tag, IndexFile** out, bool quiet);
  void CloseDictionaryTag(IndexFile*& index);
  void CloseDictionaryFiles();
  std::string OwnerText() const;
  std::string DataSourceText() const;
  std::string SlotTableName(int slot) const;
  std::string FieldKey(const std::string& table, const std::string& field) const;
  std::string CalcKey(const std::string& table) const;
  // Reads the row of a record found through index under key: deleted
  // records are passed over to the next entry with the same key start.
  // 0 read, 1 no live row, -1 the table is damaged.
  int ReadDictionaryRow(IndexFile* index, std::string_view key, uint32_t record, DictionaryRow* row);
  int ReadFormula(DictionaryRow* row);
  // Every row of the calculations whose key begins with key; -1 damaged.
  int CollectCalculations(IndexFile* index, const std::string& key, bool everyTable,
                          std::vector<CalcPlan>* out);
  void ApplyDictionaryDisplay(FieldRecord* field, const DictionaryRow& row);
  void AddDictionaryCalculation(const CalcPlan& plan, int slot);
  void ReportDictionaryError(const std::string& text);

  CKesDoc& m_doc;
  CKesComposite& m_composite;
  DictionaryTable m_table;
  KesAppMemoReader m_memo;
  bool m_errorShown = false;
};

}  // namespace kes
