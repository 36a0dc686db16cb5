/*
** Key indexes of linked tables: an NDX index over a key expression of a
** table's fields, built by the system itself before each run, or by the
** outside index builder when it is installed beside the program.
**
** A key expression is compiled by the expression engine in a context of
** its own (LinkKeyTable), whose fields are the table's fields as the table
** stores them: character fields keep their trailing blanks, so that
** UPPER(NAME)+STR(CUSTNO,6) gives keys of one length whatever the name.
** Only the built-ins of the classic subset may be called. A character key
** is at most kNdxMaxKeyLength bytes; numeric keys, and date keys as their
** Julian day, are doubles. The table is read through the plain reader, so
** the report's slots and fields are left alone; each record loads only
** the fields the key reads, and no record allocates.
**
** The outside builder is started only from the program's folder, never
** through a shell; its job file lies in the private temporary folder.
*/
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "data/files/ndx_writer.h"
#include "data/files/plain_table.h"

namespace kes {

// Result codes of the key-index build besides those of the NDX writer.
enum : int {
  LinkKeyTableFailed = -101,       // the table cannot be opened or read
  LinkKeyExpressionFailed = -102,  // the expression does not compile as a key
};

// A table with its key expression compiled: the source of the keys of a
// rebuild.
class LinkKeyTable final : public NdxKeySource {
 public:
  LinkKeyTable();
  ~LinkKeyTable() override;
  LinkKeyTable(const LinkKeyTable&) = delete;
  LinkKeyTable& operator=(const LinkKeyTable&) = delete;

  // Opens the table and compiles the expression: 0, LinkKeyTableFailed or
  // LinkKeyExpressionFailed.
  int Open(const std::string& tablePath, std::string_view expression);
  void Close();
  // The key's length (8 for numbers and dates) and kind.
  int keyLength() const { return m_keyLength; }
  bool numeric() const { return m_numeric; }
  // A date key (numeric, as its Julian day).
  bool dateKey() const { return m_date; }
  // The stored width of the field the key is, when it is one character
  // or number field as it stands; -1 for any other key.
  int plainFieldWidth() const { return m_plainField < 0 ? -1 : int(m_table.fields()[size_t(m_plainField)].length); }

  uint32_t RecordCount() override;
  int ReadRecord(uint32_t n) override;
  int BuildKey(char* text, double* number) override;
  // The table's record length, and its count of records at open.
  uint32_t RecordLength() const { return m_table.recordLength(); }
  uint32_t RecordsAtOpen() const { return m_table.recordCount(); }
  // The bytes of record n as the table stores them (RecordLength bytes,
  // the deletion flag first); null when it cannot be read.
  const uint8_t* RecordBytes(uint32_t n);
  // The key of a record given by its bytes, as BuildKey gives it. A key
  // that is one field of the table as it stands is taken from the bytes
  // at once; any other is evaluated. 0, or LinkKeyExpressionFailed.
  int KeyOfRecord(const uint8_t* bytes, char* text, double* number);

 private:
  class Context;
  // Takes the key's fields from a record's bytes as the table stores them.
  void TakeRecord(const uint8_t* bytes);
  // Loads the fields the key reads, each from the bytes fieldBytes gives
  // for its descriptor.
  template <class FieldBytes>
  void loadKeyFields(const FieldBytes& fieldBytes);
  std::unique_ptr<Context> m_context;
  XbaseTableReader m_table;
  int m_keyLength = 0;
  bool m_numeric = false;
  bool m_date = false;
  // The table's descriptor the key is when it is one character or number
  // field as it stands; -1 for any other key.
  int m_plainField = -1;
};

// Where a linked table's key index lives: the alias with ".kesx" in the
// private temporary folder (a character that would leave the folder
// becomes '_'). Empty when the folder cannot be made.
std::string LinkKeyIndexPath(std::string_view alias);

// Writes a new key index (its header and an empty root) over the table's
// key expression, replacing any file of that name: 0, or the failing
// step's code.
int CreateLinkKeyIndex(const std::string& tablePath, std::string_view expression, const std::string& indexPath);

// Builds the key index afresh: the file takes the new index only when the
// build is whole, so a cancel (NdxCancelled) or a failure keeps the old
// one. progress is called before each record.
int BuildLinkKeyIndex(const std::string& tablePath, std::string_view expression, const std::string& indexPath,
                      const NdxProgressStep& progress = {});
// Why a build with that result failed, for a message: the table that
// cannot be read, the expression that makes no key, the index that
// cannot be written; empty for a success or a cancel.
std::string LinkKeyBuildProblem(int result, const std::string& tablePath, const std::string& indexPath);

// The outside index builder: the job file's three lines (table, output
// index, expression), the program started with the job file's path and
// waited for. poll is called about every 20 ms while it runs; true ends
// the builder. True when the builder left "0" CR LF at the job file's end;
// the job file is removed in every case.
inline constexpr std::string_view kIndexBuilderProgram = "quellix";
bool RunIndexBuilderJob(const std::string& programDir, const std::string& tablePath,
                        const std::string& indexPath, std::string_view expression,
                        const std::function<bool()>& poll = {});
// The outside builder over a key index name: the name's extension becomes
// ".idx" for the build and stays so when the builder succeeded; otherwise
// the name gets ".kesx" back and whatever the builder left is removed.
bool BuildLinkIndexOutside(const std::string& programDir, std::string& keyIndexName, const std::string& tablePath,
                           std::string_view expression, const std::function<bool()>& poll = {});
// The result convention of the job file: the digit before a final CR LF
// (0 success), or -1 when the file does not end so.
int IndexBuilderJobResult(std::string_view contents);

}  // namespace kes
