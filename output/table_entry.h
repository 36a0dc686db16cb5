/*
** CTableEntry: one item of the report's record band as the HTML driver
** sees it (where it sits, how wide, how aligned, its text or field name,
** colour, face, HTML font size, style bits, image file). The job set-up
** hands the driver a list of them; the driver reads and changes an entry
** only through its virtual operations, so their order below is part of
** the driver interface and never changes.
**
** The data block (set data) is the entry's own copy of some bytes; it is
** freed by free data, not by the destructor, which frees the texts only.
*/
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kes {

// Flag bits of an entry.
enum TableEntryFlag : int32_t {
  kEntryBold = 0x01,
  kEntryItalic = 0x02,
  kEntryStrikeOut = 0x04,
  kEntryUnderline = 0x08,
  kEntryNumericField = 0x10,
  kEntryWrapped = 0x20,
};

// Entry flags of an item's style byte (0x01 bold, 0x02 italic, 0x04
// underline, 0x08 strikeout): underline and strikeout swap places.
int32_t TableEntryStyleFlags(uint8_t style);

// The default face of new entries: FaceName of [Defaults] in the main
// settings file, at most 32 characters, else "Arial".
std::string DefaultEntryFace();

class CTableEntry {
 public:
  CTableEntry();

  // The root class's operations.
  virtual const char* RuntimeClassName() const;
  virtual ~CTableEntry();
  virtual void Serialize(void* archive);
  virtual bool AssertValid() const;
  virtual void Dump(std::string& out) const;

  virtual void SetColumn(int32_t v);
  virtual void GetColumn(int32_t& out) const;
  virtual int32_t Column() const;
  virtual void SetBandLine(int32_t v);
  virtual void GetBandLine(int32_t& out) const;
  virtual int32_t BandLine() const;
  virtual void SetAnchor(int32_t v);
  virtual void GetAnchor(int32_t& out) const;
  virtual int32_t Anchor() const;
  virtual void SetText(const char* text);
  virtual void GetText(std::string& out) const;
  virtual std::string Text() const;
  virtual void SetWidth(int32_t v);
  virtual void GetWidth(int32_t& out) const;
  virtual int32_t Width() const;
  virtual void SetValue1(int32_t v);
  virtual void GetValue1(int32_t& out) const;
  virtual int32_t Value1() const;
  virtual void SetValue2(int32_t v);
  virtual void GetValue2(int32_t& out) const;
  virtual int32_t Value2() const;
  virtual void SetData(const void* bytes, int32_t length);
  virtual void GetData(const void*& bytes, int32_t& length) const;
  virtual int32_t Flags() const;
  virtual void SetFlags(int32_t flags);
  virtual void SetWrapped(bool on);
  virtual bool IsWrapped() const;
  virtual int32_t ImagePathLength() const;
  virtual void SetImagePath(const char* path);
  virtual std::string ImagePath() const;
  virtual void SetSizeClass(int32_t v);
  virtual int32_t SizeClass() const;
  virtual void GetSizeClass(int32_t& out) const;
  virtual int32_t SizeClassOf(int32_t fontSize) const;
  virtual void SetColour(uint32_t bgr);
  virtual std::string Colour() const;
  virtual void GetColour(std::string& out) const;
  virtual void SetStrikeOut(bool on);
  virtual bool IsStrikeOut() const;
  virtual void GetStrikeOut(int32_t& out) const;
  virtual void SetUnderline(bool on);
  virtual bool IsUnderline() const;
  virtual void GetUnderline(int32_t& out) const;
  virtual void SetFaceName(const char* face);
  virtual std::string FaceName() const;
  virtual void GetFaceName(std::string& out) const;
  virtual void SetBold(bool on);
  virtual bool IsBold() const;
  virtual void GetBold(int32_t& out) const;
  virtual void QueryBold(int32_t on) const;
  virtual void SetItalic(bool on);
  virtual bool IsItalic() const;
  virtual void GetItalic(int32_t& out) const;
  virtual void QueryItalic(int32_t on) const;
  virtual void SetNumericField(bool on);
  virtual bool IsNumericField() const;
  virtual void GetNumericField(int32_t& out) const;
  virtual void QueryNumericField(int32_t on) const;
  virtual void AppendNotes(const char* text);
  virtual std::string Notes() const;
  virtual void GetNotes(std::string& out) const;
  virtual void ClearNotes();
  virtual bool HasNotes() const;
  virtual void SetAlignment(int32_t v);
  virtual int32_t Alignment() const;
  virtual void GetAlignment(int32_t& out) const;
  virtual void FreeData();

 private:
  void setFlag(int32_t bit, bool on) { m_flags = on ? (m_flags | bit) : (m_flags & ~bit); }

  int32_t m_bandLine = 0;
  int32_t m_anchor = 0;
  int32_t m_column = -1;
  int32_t m_width = 0;
  std::string m_text;
  int32_t m_value1 = 0;
  int32_t m_value2 = 0;
  void* m_data = nullptr;
  int32_t m_dataLength = 0;
  int32_t m_flags = 0;
  int32_t m_alignment = 0;
  std::string m_notes;
  int32_t m_sizeClass = 2;
  std::string m_colour = "#00000000";
  std::string m_faceName;
  std::string m_imagePath;
};

// The entries of a job, in order; the job's maker owns them.
using TableEntryList = std::vector<std::unique_ptr<CTableEntry>>;

}  // namespace kes
