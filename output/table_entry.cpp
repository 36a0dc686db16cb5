/*
 * Holds the state of one layout entry for the HTML driver: plain values, texts, a flag word and a
 * block of raw bytes. Most operations just store a member or hand it back, either as the result or
 * through an out parameter, so both forms give the same value. The yes/no styles share one flag
 * word, changed a bit at a time or replaced whole. Two helpers turn outside values into the
 * entry's own form: a style byte into flag bits, a font size into a size class. Nothing here
 * checks one member against another, so whoever fills the entry keeps them consistent.
 */
#include "output/table_entry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/edition.h"
#include "platform/profile.h"

namespace kes {

// Reads the settings on each call, so an entry keeps the face that was set when it was made. The
// cut counts bytes: a name of 40 bytes keeps its first 32.
std::string DefaultEntryFace() {
  std::string face = profileString(editionNames().mainIni, "Defaults", "FaceName", "Arial");
  if (face.size() > 32) face.resize(32);
  return face;
}

// Style 0x05 (bold and underline) gives 0x01 | 0x08 = 0x09. The result never holds the numeric or
// wrapped bit, so passing it to SetFlags clears both.
int32_t TableEntryStyleFlags(uint8_t style) {
  return (style & 0x01 ? kEntryBold : 0) | (style & 0x02 ? kEntryItalic : 0) |
         (style & 0x08 ? kEntryStrikeOut : 0) | (style & 0x04 ? kEntryUnderline : 0);
}

CTableEntry::CTableEntry() : m_faceName(DefaultEntryFace()) {}

const char* CTableEntry::RuntimeClassName() const { return "CTableEntry"; }
CTableEntry::~CTableEntry() = default;
void CTableEntry::Serialize(void*) {}
bool CTableEntry::AssertValid() const { return true; }
void CTableEntry::Dump(std::string& out) const { out += "a CTableEntry"; }

void CTableEntry::SetColumn(int32_t v) { m_column = v; }
void CTableEntry::GetColumn(int32_t& out) const { out = m_column; }
int32_t CTableEntry::Column() const { return m_column; }
void CTableEntry::SetBandLine(int32_t v) { m_bandLine = v; }
void CTableEntry::GetBandLine(int32_t& out) const { out = m_bandLine; }
int32_t CTableEntry::BandLine() const { return m_bandLine; }
void CTableEntry::SetAnchor(int32_t v) { m_anchor = v; }
void CTableEntry::GetAnchor(int32_t& out) const { out = m_anchor; }
int32_t CTableEntry::Anchor() const { return m_anchor; }
// A null text is stored as an empty one, as for the face name and the image path.
void CTableEntry::SetText(const char* text) { m_text = text ? text : ""; }
void CTableEntry::GetText(std::string& out) const { out = m_text; }
std::string CTableEntry::Text() const { return m_text; }
void CTableEntry::SetWidth(int32_t v) { m_width = v; }
void CTableEntry::GetWidth(int32_t& out) const { out = m_width; }
int32_t CTableEntry::Width() const { return m_width; }
void CTableEntry::SetValue1(int32_t v) { m_value1 = v; }
void CTableEntry::GetValue1(int32_t& out) const { out = m_value1; }
int32_t CTableEntry::Value1() const { return m_value1; }
void CTableEntry::SetValue2(int32_t v) { m_value2 = v; }
void CTableEntry::GetValue2(int32_t& out) const { out = m_value2; }
int32_t CTableEntry::Value2() const { return m_value2; }

// A block that cannot be had keeps no pointer and a length of 0, so that
// no reader takes the length for bytes that are not there.
void CTableEntry::SetData(const void* bytes, int32_t length) {
  m_data = nullptr;
  m_dataLength = 0;
  // A negative length must stop here, since the cast to size_t below would turn it into a huge
  // one.
  if (length <= 0 || bytes == nullptr) return;
  void* block = std::malloc(size_t(length));
  if (block == nullptr) return;
  std::memcpy(block, bytes, size_t(length));
  m_data = block;
  m_dataLength = length;
}
// Hands out the entry's own block, not a copy: the caller must not free it, and the pointer is
// dead after FreeData.
void CTableEntry::GetData(const void*& bytes, int32_t& length) const {
  bytes = m_data;
  length = m_dataLength;
}

int32_t CTableEntry::Flags() const { return m_flags; }
// Replaces the whole word, including the wrapped and numeric bits; the single setters leave the
// other bits alone.
void CTableEntry::SetFlags(int32_t flags) { m_flags = flags; }
void CTableEntry::SetWrapped(bool on) { setFlag(kEntryWrapped, on); }
bool CTableEntry::IsWrapped() const { return m_flags & kEntryWrapped; }
int32_t CTableEntry::ImagePathLength() const { return int32_t(m_imagePath.size()); }
void CTableEntry::SetImagePath(const char* path) { m_imagePath = path ? path : ""; }
std::string CTableEntry::ImagePath() const { return m_imagePath; }
void CTableEntry::SetSizeClass(int32_t v) { m_sizeClass = v; }
int32_t CTableEntry::SizeClass() const { return m_sizeClass; }
void CTableEntry::GetSizeClass(int32_t& out) const { out = m_sizeClass; }

// Only computes the class; SetSizeClass has to store it. The first bound is inclusive, the others
// are not: 80 gives 1, 81 to 139 give 2, 140 gives 3.
int32_t CTableEntry::SizeClassOf(int32_t v) const {
  if (v <= 80) return 1;
  if (v < 140) return 2;
  if (v < 250) return 3;
  if (v < 360) return 4;
  if (v < 470) return 5;
  if (v < 570) return 6;
  return 7;
}

// The lowest byte is written first and the top byte is ignored: 0x00FF8000 becomes "#0080FF".
void CTableEntry::SetColour(uint32_t bgr) {
  // Exactly '#', six digits and the closing zero.
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", unsigned(bgr & 0xFF), unsigned((bgr >> 8) & 0xFF),
                unsigned((bgr >> 16) & 0xFF));
  m_colour = text;
}
std::string CTableEntry::Colour() const { return m_colour; }
void CTableEntry::GetColour(std::string& out) const { out = m_colour; }

void CTableEntry::SetStrikeOut(bool on) { setFlag(kEntryStrikeOut, on); }
bool CTableEntry::IsStrikeOut() const { return m_flags & kEntryStrikeOut; }
// Goes through the bool, so the caller gets 0 or 1 and not the bit's own value 0x04.
void CTableEntry::GetStrikeOut(int32_t& out) const { out = IsStrikeOut(); }
void CTableEntry::SetUnderline(bool on) { setFlag(kEntryUnderline, on); }
bool CTableEntry::IsUnderline() const { return m_flags & kEntryUnderline; }
void CTableEntry::GetUnderline(int32_t& out) const { out = IsUnderline(); }
void CTableEntry::SetFaceName(const char* face) { m_faceName = face ? face : ""; }
std::string CTableEntry::FaceName() const { return m_faceName; }
void CTableEntry::GetFaceName(std::string& out) const { out = m_faceName; }
void CTableEntry::SetBold(bool on) { setFlag(kEntryBold, on); }
bool CTableEntry::IsBold() const { return m_flags & kEntryBold; }
void CTableEntry::GetBold(int32_t& out) const { out = IsBold(); }
// Does nothing, as do the other two Query operations, but each holds its place in the virtual
// order the driver relies on.
void CTableEntry::QueryBold(int32_t) const {}
void CTableEntry::SetItalic(bool on) { setFlag(kEntryItalic, on); }
bool CTableEntry::IsItalic() const { return m_flags & kEntryItalic; }
void CTableEntry::GetItalic(int32_t& out) const { out = IsItalic(); }
void CTableEntry::QueryItalic(int32_t) const {}
void CTableEntry::SetNumericField(bool on) { setFlag(kEntryNumericField, on); }
bool CTableEntry::IsNumericField() const { return m_flags & kEntryNumericField; }
void CTableEntry::GetNumericField(int32_t& out) const { out = IsNumericField(); }
void CTableEntry::QueryNumericField(int32_t) const {}
// Adds straight to the end with no separator; null leaves the notes as they are, whereas SetText
// empties its text on null.
void CTableEntry::AppendNotes(const char* text) {
  if (text) m_notes += text;
}
std::string CTableEntry::Notes() const { return m_notes; }
void CTableEntry::GetNotes(std::string& out) const { out = m_notes; }
void CTableEntry::ClearNotes() { m_notes.clear(); }
bool CTableEntry::HasNotes() const { return !m_notes.empty(); }
void CTableEntry::SetAlignment(int32_t v) { m_alignment = v; }
int32_t CTableEntry::Alignment() const { return m_alignment; }
void CTableEntry::GetAlignment(int32_t& out) const { out = m_alignment; }

// Pairs with the malloc in SetData. The pointer is cleared, so a second call frees nothing.
void CTableEntry::FreeData() {
  std::free(m_data);
  m_data = nullptr;
}

}  // namespace kes
