/*
** The table file's header and field descriptors, and a plain reader of a
** table's records outside the engine's file slots. The engine's table
** open checks the header and scans the descriptors through the same two
** routines; the plain reader serves callers that only list a table's
** records (the lookup value dialog) and must leave the report's slots and
** fields alone.
*/
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace kes {

struct XbaseHeader {
  uint8_t version = 0;
  bool dbase7 = false;
  uint32_t headerLength = 0;
  uint32_t recordLength = 0;
  uint32_t recordCount = 0;
  uint32_t firstDescriptor = 32;  // where the descriptors begin
  uint8_t codePageMark = 0;       // byte 29
};

// The first 32 bytes of a table file: 0, 3096 for a table the engine
// cannot read, 3090 for a damaged header. Whether the records lie in the
// file is known once the header's length is settled (below).
int CheckXbaseHeader(const uint8_t h[32], int64_t fileLength, XbaseHeader* out);

// Where the records begin. The descriptors end at their end marker and
// the records follow it, in a Visual FoxPro table after its 263-byte back
// link (which a writer may leave out). The header's length stands where
// it puts the records there and the file ends with them (just before its
// 0x1A end mark, or at its end). Otherwise the start is in doubt, and the
// file's size, record count and end mark settle it: the records end
// there from the marker, from past the back link, from where the header
// says (past blanks or zeros a writer put after the marker), or from past
// zeros a writer left there, wherever they then begin with their deletion
// flags. A file that goes on past its records (another program may be
// adding to it) keeps a length where the format puts them unless its
// records begin elsewhere, else is settled by the deletion flags where
// they allow one place only. Otherwise the header is damaged. A settled
// header's records lie wholly inside the file. 0, or 3090.
int SettleXbaseHeaderLength(CFile& file, int64_t fileLength, XbaseHeader* header);

// The code page of the table's text (platform/codepage_tables.h): the one
// its dBASE 7 language driver name (the 32 bytes after the header) names,
// else the one its code-page mark names. An unmarked Visual FoxPro table
// is Windows text (1252), an unmarked table of any other kind DOS text
// (437); a mark that names no code page gives kUnknownCodePage. With
// ansiData (DBCHARS=ANSI) every table but one of a Windows page other
// than 1252 is Windows-1252 text.
uint16_t XbaseTextCodePage(const XbaseHeader& header, std::string_view driverName, bool visualFoxPro,
                           bool ansiData = false);
// The table's text is Windows (ANSI) text, not DOS (OEM) text.
bool XbaseTextIsWindows(const XbaseHeader& header, std::string_view driverName, bool visualFoxPro);

// The extension ("CDX", "MDX", "NDX", ...) of the index a table usually
// has, in the case of the table's own extension: an index file of the
// table's name beside it first, else by the table's kind (a FoxPro table
// CDX, a dBASE IV or later table MDX, a dBASE III table NDX); empty for a
// file that is no table.
std::string UsualIndexExtension(const std::string& tablePath);

struct XbaseDescriptor {
  size_t at = 0;          // the descriptor's offset in the descriptor area
  std::string name;       // as stored, trailing blanks removed
  char type = 0;
  uint32_t length = 0;
  uint8_t decimals = 0;
  uint32_t offset = 0;    // in the record, after the deletion flag
};

// The descriptors of the area that follows the header, up to the end
// marker. Character fields wider than 255 keep their high byte in the
// decimals byte: read so when twoByteChars asks for it, or when only that
// reading makes the fields fill the record. 0, or 3090 when the
// descriptors do not fill the record.
int ScanXbaseDescriptors(const std::vector<uint8_t>& area, bool dbase7, bool twoByteChars,
                         uint32_t recordLength, std::vector<XbaseDescriptor>* out);

// Reads a table's records one by one into a buffer made at open.
class XbaseTableReader {
 public:
  // False when the file cannot be opened or its header is damaged.
  bool Open(const std::string& path);
  void Close();
  const std::vector<XbaseDescriptor>& fields() const { return m_fields; }
  uint32_t recordCount() const { return m_header.recordCount; }
  uint32_t recordLength() const { return m_header.recordLength; }
  // The count the header holds now (another program may be writing the
  // table); the count at open when it cannot be read. Records past the
  // count at open are not read.
  uint32_t CurrentRecordCount();
  // Loads record number (1-based); false when it cannot be read.
  bool ReadRecord(uint32_t number);
  bool IsDeleted() const { return m_record && m_record[0] == '*'; }
  // The loaded record's bytes (recordLength, the deletion flag first).
  const uint8_t* RecordBytes() const { return m_record.get(); }
  // The stored bytes of field i of the loaded record.
  std::string_view FieldBytes(size_t i) const;

 private:
  CFile m_file;
  XbaseHeader m_header;
  std::vector<XbaseDescriptor> m_fields;
  std::unique_ptr<uint8_t[]> m_record;
};

}  // namespace kes
