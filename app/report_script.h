/*
** Report scripts: a text file that describes a whole report (its name, a
** text-file table, page and record format, band lines with fields, texts,
** calculations and totals, sort and group levels, what to do when built).
** RunReportScript reads the script named by the document's script path
** line by line and builds the report through the document's and the
** composite's own operations, as a user laying it out would. The master
** table is open before it runs.
**
** The language's section names, key names and menu words are string-table
** texts (strings_script.inc), so a translated table translates them too.
*/
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include <QFont>

namespace kes {

class CKesDoc;
struct FieldRecord;

// Runs the document's script (m_scriptPath): true when the whole script
// was read and the report built; false after an error (already shown) or
// when the script cannot be opened, is empty or begins with a line too
// long. What the lines before a bad one built stays in the document.
bool RunReportScript(CKesDoc& doc);

// Why the script at path names no master table, when a line of it says:
// the first line before its MasterTable that a run would refuse (a UTF-16
// file, a NUL byte, a line too long, a first line that opens no section,
// a key [Report] does not know, an empty MasterTable) is shown as the
// invalid-parameter message with its number. False, showing nothing, when
// no line is at fault.
bool ShowScriptHeadFault(CKesDoc& doc, const std::string& path);

// The state of one run of a script.
class ReportScript {
 public:
  explicit ReportScript(CKesDoc& doc) : m_doc(doc) {}

  // Reads the script at path as text (UTF-8 or Windows-1252).
  bool Load(const std::string& path);
  // Opens the script at the document's script path; the stored path
  // becomes the file's full path (at most 260 characters).
  bool Open();
  // The next line into m_line: 1 read, 0 end of input, -1 too long,
  // kNulInLine a NUL byte in it (m_line: the text before it).
  static constexpr int kNulInLine = -2;
  int ReadLine();
  void Close();
  // The current line as a section header: true when it opened a section.
  bool ReadSectionHeader();
  // The lines up to [Report]'s MasterTable checked as a run reads them:
  // true after the message on the first at fault (ShowScriptHeadFault).
  bool ShowHeadFault();
  // The current line as a key line of the current section: true when
  // the key was known and its value accepted.
  bool DispatchKeyLine();
  // Shows "Invalid parameter" with text and the current line number.
  void ShowInvalid(std::string_view text) const;
  // 1147 for a line too long to read: its number, its start and why.
  void ShowTooLong() const;
  // The fault of a line ReadLine could not read (its answer): too long,
  // a UTF-16 file, or the text before a NUL byte.
  void ShowLineFault(int read) const;

  // Action flags: 0x01 preview, 0x02 print once built.
  uint32_t actionFlags = 0;
  int lineNumber = 0;
  std::string m_line;

  // Parameters of the current value, one at a time: false when none is
  // left (the caller takes the default).
  bool NextParam(std::string& out);

  struct Section;
  struct ItemParams;

 private:
  // The section a line opens, or null when it opens none.
  static const Section* FindSection(std::string_view line);
  // The key id of a [Report] key of this edition, -1 for none.
  static int ReportKeyOf(std::string_view key);
  bool Key(std::string_view key, std::string_view value);
  bool ReportKey(int key, std::string_view value);
  bool PageKey(int key);
  bool RecordKey(int key, std::string_view value);
  bool SortKey(std::string_view key);
  bool BandKey(int key, std::string_view value);
  bool ReadItemParams(ItemParams& params, bool characterAlignments);
  FieldRecord* PrepareField(const std::string& name, uint32_t wanted);
  bool FieldKey(int key, ItemParams& params);
  bool TextKey(ItemParams& params);
  bool CalcKey(int key, ItemParams& params);
  FieldRecord* MakeTotal(int key, const std::string& name, const std::string& typeText);
  void ApplyFieldAttributes(FieldRecord* f, const ItemParams& params, int width, uint32_t format);
  bool PlaceItem(struct LayoutItem* item, const ItemParams& params, std::string_view text);
  int ItemTextWidth(std::string_view text);
  int FieldItemWidth(struct LayoutItem* item);
  FieldRecord* FindField(std::string_view name) const;
  int32_t ToReportMeasure(int hundredthsInch) const;

  CKesDoc& m_doc;
  std::string m_data;   // the script's text
  size_t m_pos = 0;
  bool m_open = false;
  bool m_utf16 = false;       // the file is UTF-16 text
  std::string m_utf16Line;    // its first line, read as such
  int m_currentX = 0;     // tenths of an inch
  int m_pointSize = 0;    // tenths of a point; 0 the default font
  int m_bandLine = -1;
  bool m_groupFieldsGiven = false;
  bool m_newPageGiven = false;
  bool m_itemOnLine = false;
  const Section* m_section = nullptr;
  const char* m_token = nullptr;
  const char* m_tokenEnd = nullptr;
  // Widths of item texts by font and text (ItemTextWidth).
  static constexpr size_t kKeptTextWidths = 4096;
  std::unordered_map<std::string, int> m_textWidths;
  std::string m_widthKey;  // the key being looked up, its room kept
  // The default font's description, kept with the font it describes:
  // making it anew took longer than finding a width already measured.
  QFont m_describedFont;
  std::string m_fontDescription;
  bool m_described = false;
};

}  // namespace kes
