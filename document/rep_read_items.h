/*
** The document's reading of a report's layout and report-level records:
** text items, lines and boxes, pictures and charts, the band-line table,
** sorting and grouping, the page and print settings, the printer and the
** font names, passwords, the selection criteria, the mail and export
** settings and the export commands. Used by the report reader's host
** (rep_read_host.cpp) for the record types it owns; after the end record
** it maps the fonts and runs the fix-ups.
*/
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "model/layout_item.h"
#include "platform/bytes.h"

namespace kes {

class CKesDoc;
class CKesRepIO;
class ReportReader;
struct ReadContext;
struct LayoutItem;
enum class RecordHandler : int;

// What a record reader answers besides 0: the file is damaged, or the
// user or a failed connection stopped the reading.
constexpr int kReadDamaged = -1, kReadStopped = -2;
// Sort and group levels a report stores.
constexpr int kStoredLevels = 8;

// Positions from the file: sums that wrap as the stored words do, never
// an overflow.
inline int32_t wrapPlus(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t wrapMinus(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
// A stored point size held to what the font dialogs take (tenths of a
// point); what is below 0 is the default size, 0.
inline int32_t heldPointSize(int32_t tenths) { return std::clamp(tenths, 0, kMaxPointSize * 10); }
// A part of a picture shown, held to the largest picture read.
inline int32_t heldPicturePixel(int32_t v) { return std::clamp(v, -65535, 65535); }

// Texts of one record in the form it was written: in the file form each
// text ends with a NUL; in the library form a counted text has its count
// byte and a text ending the record runs to its end.
class RecordTexts {
 public:
  RecordTexts(ByteReader& in, bool fileForm) : m_in(in), m_fileForm(fileForm) {}
  bool counted(std::string& out) { return m_fileForm ? zeroEnded(out) : withCount(out); }
  bool last(std::string& out) {
    if (m_fileForm) return zeroEnded(out);
    out.assign(m_in.view(m_in.remaining()));
    return m_in.ok();
  }
  // The rest of the record in either form, up to a NUL where it has one.
  bool toEnd(std::string& out) {
    out.assign(m_in.view(m_in.remaining()));
    out.resize(std::min(out.size(), out.find('\0')));
    return m_in.ok();
  }
  // The rest of the record as one name: false when a zero byte stands
  // before a byte that is not zero, a name hidden or cut by damage (the
  // writer ends a name with its record, or with one zero in the file form).
  bool wholeName(std::string& out) {
    const std::string_view rest = m_in.view(m_in.remaining());
    const size_t end = std::min(rest.size(), rest.find('\0'));
    out.assign(rest.substr(0, end));
    return m_in.ok() && rest.find_first_not_of('\0', end) == std::string_view::npos;
  }
  bool zeroEnded(std::string& out) {
    const uint8_t* at = m_in.data() + m_in.pos();
    const void* end = std::memchr(at, 0, m_in.remaining());
    if (!end) return false;
    const size_t n = size_t(static_cast<const uint8_t*>(end) - at);
    out.assign(m_in.view(n));
    m_in.skip(1);
    return m_in.ok();
  }

 private:
  bool withCount(std::string& out) {
    const uint8_t n = m_in.u8();
    out.assign(m_in.view(n));
    return m_in.ok();
  }
  ByteReader& m_in;
  bool m_fileForm;
};

class LayoutRecordReader {
 public:
  LayoutRecordReader(CKesRepIO& io, ReportReader& reader);

  // True for the record types read here.
  static bool Owns(RecordHandler handler, uint32_t type);
  // One record: 0, or the result that ends the read.
  int Read(uint32_t type, const uint8_t* data, uint32_t length, ReadContext& context);
  // After the end record: every field and text item gets the font of its
  // stored font number, then the fix-ups run. 0 or the result of the read.
  int Finish(ReadContext& context);
  // A failed read: the layout items read so far are dropped.
  void Discard();

  // The font names of records 76, in order (at most 255).
  std::vector<std::string> m_fontNames;

 private:
  int readText(uint32_t type, ByteReader& in, const ReadContext& context);
  int readBox(uint32_t type, ByteReader& in);
  int readPicture(uint32_t type, ByteReader& in, const ReadContext& context);
  int readChart(ByteReader& in);
  int readPageOrBand(uint32_t type, ByteReader& in, ReadContext& context);
  int readPrintRecord(ByteReader& in, ReadContext& context);
  int readOlderPageUnits(ByteReader& in, ReadContext& context);
  int readOlderPicture(ByteReader& in);
  int readSetting(uint32_t type, ByteReader& in, const ReadContext& context);
  int readPasswords(ByteReader& in);
  int readCriteria(uint32_t type, ByteReader& in);
  int readExportCommand(ByteReader& in);
  // The item part of the file form's item records (31 bytes).
  bool readItemPart(ByteReader& in, LayoutItem& item);
  void mapFonts();
  int damaged();

  CKesRepIO& m_io;
  CKesDoc& m_doc;
  ReportReader& m_reader;
  // The hard space the stored texts use (record 97; 183 without it).
  uint8_t m_storedHardSpace = 183;
  // The measure of the stored positions (records 90 and 135).
  int32_t m_storedMeasure = 0;
  // The pictures of record 96, whose sizes are always in the measure and
  // which are fitted into their frames once the read is done.
  std::vector<PictureItem*> m_olderPictures;
  // Each picture's rectangle from its stored size, or (a report whose
  // record 88 does not say so) its stored pixel extent made a size.
  void placePictures(const ReadContext& context);
};

}  // namespace kes
