/*
** The report definition listing: a plain description of the open report
** (system and report facts, the format settings, the data and its
** relations, the record filter, every layout item with its fonts and the
** graphic objects, the computed fields, conditional lines and height
** overrides, the sort and group levels, the regional settings) printed
** through the loaded output driver in a fixed-pitch font, one line of at
** most 128 characters at a time, the driver laying out the pages.
**
** Every line begins with the 8-byte font escape of the fixed-pitch font,
** counted in the 128 characters; what goes beyond is dropped. Texts taken
** from the report are written as they stand, never as format strings.
** The document's run state decides: -1 (a line could not be stored) turns
** into -2 at the next line, and from then on every line is discarded; any
** negative state skips the remaining sections.
**
** The clock, the operating system's facts and the files' times come from
** ListingFacts, which tests replace.
*/
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kes {

// A numbered text of the listing, and the "None" it writes under empty
// lists.
std::string listingString(uint32_t id);
inline constexpr uint32_t kListingNone = 2189;

class CKesDoc;
class CKesComposite;
struct FieldRecord;
struct LayoutItem;
struct BoxItem;
struct PictureItem;
struct ChartEntry;
struct CKesCntrItem;
struct XbaseFileSlot;
struct BandLine;

// Where the listing's outside facts come from.
class ListingFacts {
 public:
  virtual ~ListingFacts() = default;
  // The local time now.
  virtual std::tm Now() const;
  // The operating system's lines: its name and release, the distribution.
  virtual std::vector<std::string> SystemLines() const;
  // A file's modification time in local time; false when its status
  // cannot be read.
  virtual bool FileTime(const std::string& path, std::tm* out) const;
};

class ReportListing {
 public:
  explicit ReportListing(CKesDoc& doc, const ListingFacts* facts = nullptr);
  ReportListing(const ReportListing&) = delete;
  ReportListing& operator=(const ReportListing&) = delete;

  // The whole listing through the output driver (toFile 0): 1, also when
  // it stopped midway. The file destination is switched off: toFile
  // nonzero returns 0 at once and writes nothing.
  int WriteReportSpecification(int toFile);

  // ---- Line building: each appends to the pending line ----
  void ListingPutChar(char c);
  void ListingPutChars(char c, int n);
  void ListingPutWord(uint16_t w);
  void ListingPutString(std::string_view text);
  int ListingPrintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int ListingIndent(int n);
  void ListingSelectFont();

  // ---- Lines and pages ----
  int ListingNewLine();
  void ListingLine(std::string_view title);
  void ListingEndPage(int final);
  bool ListingContinue();
  int ListingFlush();

  // ---- Text routines ----
  void ListingWriteWrapped(const std::string* label, std::string_view text, int labelColumn, bool breakFirst,
                           int textColumn, bool wordWrap);
  // Cuts text (a writable, zero-terminated buffer) after at most width
  // characters: the rest, or null when the whole text fits; saved is the
  // character the cut replaced (0 when a blank or line break was dropped).
  char* ListingBreakText(char* text, int width, char* saved) const;
  // The stamp is that of the file the value names, or of stampPath when
  // one is given (a report's name stands for its file). In the Xbase
  // edition breakFirst is the relative flag: a path is shown relative to
  // the master file's folder (the label always stands on its own line).
  void ListingWriteLabelValue(const std::string& label, const std::string& value, bool breakFirst,
                              const std::string* note, bool withStamp, const std::string* stampPath = nullptr);
  void ListingWriteWords(std::string_view text, int firstIndent, int nextIndent);
  std::string ListingDateText(int month, int day, int year) const;
  static std::string ListingScaledNumber(uint32_t value, unsigned width, unsigned decimals);
  void ListingFieldName(const FieldRecord* field);
  std::string ListingBandName(int line) const;

  // ---- Sections ----
  void ListingSystemInformation();
  void ListingSelectStatement();
  void ListingDatabaseInformation();
  void ListingMasterTable(const std::string& aliasNote);
  void ListingFilterInformation();
  void ListingFieldInformation();
  void ListingComputedFields();
  void ListingFieldDataTypes();
  void ListingLineInformation();
  void ListingFormatInformation();
  void ListingExportOptions();
  void ListingSortGroupInformation();
  void ListingRegionalSettings();
  void ListingXbaseSettings();
  void ListingMultiScan();
  // The Xbase edition's file blocks.
  void ListingMasterFileBlock(const std::string& aliasNote);
  void ListingRelatedFileBlock(int position, int slot, const std::string& aliasNote);
  void ListingKeyTypeLine(char letter);
  void ListingRecordCountLine(int slot);
  void ListingIndexKeyLines(int slot);
  void ListingMemoFileLine(const std::string* label, int slot);
  void ListingScanGroups(const XbaseFileSlot* file, int depth);
  void ListingScanGroup(const XbaseFileSlot* file);

  // The pending line as it stands (tests).
  std::string_view pendingLine() const { return {m_line, size_t(m_count)}; }

 private:
  struct ObjectLists {
    std::vector<CKesCntrItem*> ole;
    std::vector<const PictureItem*> pictures;
    std::vector<const BoxItem*> lines, boxes;
    std::vector<const ChartEntry*> charts;
  };
  void ListingLayoutItemRow(const LayoutItem* item, ObjectLists& lists);
  int ListingFontNumber(int fontIndex, int size);
  void ListingFontNames();
  void ListingObjectLists(const ObjectLists& lists);
  void ListingChartType(int n, const ChartEntry& entry);
  void ListingChartFields(const ChartEntry& entry);
  void ListingChartTitles(const ChartEntry& entry);
  void ListingChartSize(const ChartEntry& entry);
  void ListingChartFont(const ChartEntry& entry);
  void ListingComputedField(const FieldRecord* field);
  void ListingSortGroupLevel(int level);
  void ListingRelatedFiles();
  // A table of band lines: for each line that listed() takes, a row of
  // its band name and number (column 8, 18) that rest() ends; the heading
  // and rule before the first, "None" when there is none.
  void ListingBandLineTable(uint32_t heading, uint32_t rule, const std::function<bool(const BandLine&)>& listed,
                            const std::function<void(int line, const BandLine&)>& rest);
  void ListingFormatRow(int row);
  std::string ListingFieldFormat(const FieldRecord& field) const;
  std::string ListingUnitWord() const;
  const FieldRecord* fieldAt(int32_t index) const;
  std::string fieldNameText(const FieldRecord* field) const;
  void writeSized(const std::string& name, int32_t width, int32_t height, uint16_t scaling, bool first);
  int32_t& runState();
  bool xbase() const { return m_xbase; }

  CKesDoc& m_doc;
  CKesComposite* m_c;
  std::unique_ptr<ListingFacts> m_ownFacts;
  const ListingFacts& m_facts;
  bool m_xbase;
  // The pending line (the call's own buffer, one byte more for the zero
  // that ends it for the driver) and its count of characters.
  char m_line[129] = {};
  int m_count = 0;
  int m_fontIndex = 0;
  int m_destination = 0;
  // The length of the last type word of a computed-field entry.
  int m_lastTypeWidth = 0;
  // The composite's line-break marker character.
  uint8_t m_marker = 0xB7;
  // The font and size pairs of the field rows.
  std::vector<std::pair<int, int>> m_fontPairs;
};

}  // namespace kes
