// The listing's format information (printer, page, record layout and
// export options) and the Xbase edition's file blocks, scan groups,
// band lines that scan a file and miscellaneous settings.
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "composite/composite.h"
#include "data/files/index_reader.h"
#include "data/xbase/composite_xbase.h"
#include "data/xbase/file_slot.h"
#include "document/kes_doc.h"
#include "document/kes_export.h"
#include "resources/message_format.h"
#include "export/report_listing.h"
#include "model/band_line.h"
#include "output/kesdoc_output.h"
#include "output/report_run.h"
#include "platform/helpers.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr uint32_t kListingYes = 52, kListingNo = 53;

// How a format row writes what follows its label.
enum class ListingRowKind : uint8_t {
  Title,       // the label as the section's title
  Label,       // the label alone
  Printer,     // the current printer
  Number,      // "%s %d" of a page setting
  Page,        // "%s %ld" of the starting or ending page
  PaperSource,
  PrintFile,
  YesNo,       // "Yes" for 0, "No" for 1
  YesIfSet,    // "Yes" for nonzero (collate)
  Paper,
  Measure,
  Orientation,
  Ruler,       // "%s %d" of a ruler spacing, with a label of its own
  LabelStock,
  RecordOrder,
  Across,      // page setting plus one
  RecordCopies,
  WhichRecords,
  End,
};

// One row of the format section. Before its text come as many new lines as lines says (255 marks
// the end of the table), then the indent. The label is a text id, and 0 gives an empty label.
struct ListingRowEntry {
  uint8_t lines, indent;
  ListingRowKind kind;
  uint32_t label;
  // The meaning depends on kind: for most kinds that print a value it is an index into
  // listingPageSetting, but for Page and Ruler rows it is a selector, where 0 takes the starting
  // page or the first ruler pitch and 1 the other one.
  int32_t argument;
};

// The rows of the SQL edition; the Xbase edition adds two (see below).
constexpr ListingRowEntry kListingRows[] = {
    {2, 0, ListingRowKind::Title, 2089, 0},        {1, 8, ListingRowKind::Label, 2184, 0},
    {1, 10, ListingRowKind::Printer, 2201, 0},     {1, 10, ListingRowKind::Number, 2197, 9},
    {1, 10, ListingRowKind::Page, 2209, 0},        {1, 10, ListingRowKind::Page, 2186, 1},
    {1, 10, ListingRowKind::PaperSource, 326, 25}, {1, 10, ListingRowKind::PrintFile, 327, 15},
    {1, 10, ListingRowKind::YesIfSet, 328, 13},    {1, 8, ListingRowKind::Label, 2195, 0},
    {1, 10, ListingRowKind::Paper, 2202, 0},       {1, 10, ListingRowKind::Measure, 2199, 1},
    {1, 10, ListingRowKind::Measure, 2200, 2},     {1, 10, ListingRowKind::Measure, 2198, 4},
    {1, 10, ListingRowKind::Measure, 2210, 3},     {1, 10, ListingRowKind::Orientation, 2173, 11},
    {1, 10, ListingRowKind::YesNo, 312, 19},       {1, 10, ListingRowKind::Ruler, 2192, 0},
    {1, 10, ListingRowKind::Ruler, 3406, 1},       {1, 8, ListingRowKind::Label, 2196, 0},
    {1, 10, ListingRowKind::YesNo, 2172, 7},       {1, 10, ListingRowKind::YesNo, 2178, 10},
    {1, 10, ListingRowKind::YesNo, 2182, 18},      {1, 10, ListingRowKind::YesNo, 2208, 23},
    {1, 10, ListingRowKind::YesNo, 2185, 24},      {1, 10, ListingRowKind::WhichRecords, 2190, 17},
    {1, 10, ListingRowKind::LabelStock, 1101, 0},  {1, 10, ListingRowKind::RecordOrder, 329, 27},
    {1, 10, ListingRowKind::Across, 2205, 14},     {1, 10, ListingRowKind::Number, 330, 26},
    {1, 10, ListingRowKind::Measure, 2206, 5},     {1, 10, ListingRowKind::Measure, 2191, 6},
    {1, 10, ListingRowKind::RecordCopies, 2207, 22}, {255, 0, ListingRowKind::End, 0, 0},
};

// The rows only the Xbase edition has.
bool listingXbaseOnlyRow(const ListingRowEntry& row) { return row.label == 2182 || row.label == 2190; }

}  // namespace

// The report's page settings by their place in the page block.
static int32_t listingPageSetting(const CKesDoc& doc, int index) {
  // The settings come from two stores, the document's page settings and the page record kept with
  // the report files. The case numbers must agree with the argument column of kListingRows, so
  // renumbering one side means changing the other.
  const PageSettings& page = doc.m_page;
  const PageRecordSettings& pr = doc.reportFiles().m_pageRecord;
  switch (index) {
    case 1: return page.topMargin;
    case 2: return page.bottomMargin;
    case 3: return page.rightMargin;
    case 4: return page.leftMargin;
    case 5: return pr.recordWidth;
    case 6: return pr.recordHeight;
    case 7: return pr.compress;
    case 9: return page.copies;
    case 10: return pr.recordLines;
    case 11: return page.landscape;
    case 13: return page.collate;
    case 14: return pr.recordColumnsLess1;
    case 15: return page.printDestination;
    case 18: return pr.semicolon;
    case 19: return pr.convertedFonts;
    case 22: return pr.recordCopies;
    case 23: return pr.summary;
    case 24: return pr.recordBreak;
    case 25: return page.paperSource;
    case 26: return pr.labelColumns;
    case 27: return pr.acrossDown;
    // Rows without a page setting of their own, such as argument 0 of the titles and labels, end
    // here, which lets ListingFormatRow look up a value for every row before it knows the kind.
    default: return 0;
  }
}

// Walks kListingRows in order, so the table alone fixes the sequence and spacing of the section.
// New lines come before a row's text, not after it, so the last row is still pending when
// ListingExportOptions starts.
void ReportListing::ListingFormatInformation() {
  for (const ListingRowEntry& row : kListingRows) {
    if (row.lines == 255) break;
    // The test comes before the new lines are written, so a row that the SQL edition skips leaves
    // no blank line behind.
    if (listingXbaseOnlyRow(row) && !m_xbase) continue;
    for (int i = 0; i < row.lines; ++i) ListingNewLine();
    ListingIndent(row.indent);
    // The subtraction gives the row's place in the table. It holds because row is a reference into
    // kListingRows; a loop over copies would make it meaningless.
    ListingFormatRow(int(&row - kListingRows));
  }
  ListingExportOptions();
}

// Writes the text of one row onto the pending line, which the caller has already started and
// indented. It looks up the label and the page setting first, and the kind then decides which of
// them are used and how they are joined.
void ReportListing::ListingFormatRow(int index) {
  const ListingRowEntry& row = kListingRows[index];
  const std::string label = row.label ? listingString(row.label) : std::string();
  const int32_t value = listingPageSetting(m_doc, row.argument);
  const PageRecordSettings& pr = m_doc.reportFiles().m_pageRecord;
  auto yesNo = [](bool yes) { return listingString(yes ? kListingYes : kListingNo); };
  switch (row.kind) {
    case ListingRowKind::Title:
      ListingLine(label);
      break;
    case ListingRowKind::Label:
      ListingPutString(label);
      break;
    case ListingRowKind::Printer: {
      std::string driver = m_doc.m_printerDriver;
      // The cast to uint8_t keeps characters above 127 from reaching toupper as negative values,
      // for which its behaviour is undefined.
      for (char& c : driver) c = char(std::toupper(uint8_t(c)));
      ListingPrintf("%s %s on %s (%s.DRV)", label.c_str(), m_doc.m_printerDevice.c_str(),
                    m_doc.m_printerPort.c_str(), driver.c_str());
      break;
    }
    case ListingRowKind::Number:
      ListingPrintf("%s %d", label.c_str(), int(value));
      break;
    case ListingRowKind::Page:
      ListingPrintf("%s %ld", label.c_str(),
                    long(row.argument == 0 ? m_doc.m_runSettings.startPage : m_doc.m_runSettings.endPage));
      break;
    case ListingRowKind::PaperSource:
      // Codes 1 to 11 map to texts 4100 to 4110 and 14 to 4113, so code 7 gives 4106. Other codes
      // below 15 print the label with nothing after it, and from 15 up the row stays empty apart
      // from its indent.
      if (value < 15) {
        const std::string source = value >= 1 && value <= 11 ? listingString(4099 + uint32_t(value))
                                   : value == 14             ? listingString(4099 + 14)
                                                             : std::string();
        ListingPrintf("%s %s", label.c_str(), source.c_str());
      }
      break;
    case ListingRowKind::PrintFile:
      // Destination 2 means the report prints to a file, whose name is shown; any other
      // destination prints the "No" text. The temporary string lives until the call returns, so
      // its c_str() stays valid for the formatting.
      ListingPrintf("%s %s", label.c_str(), value == 2 ? m_doc.m_printFileName.c_str() : listingString(kListingNo).c_str());
      break;
    case ListingRowKind::YesIfSet:
      ListingPrintf("%s %s", label.c_str(), yesNo(value != 0).c_str());
      break;
    case ListingRowKind::YesNo:
      // These settings count as "Yes" when they are 0, the reverse of the YesIfSet row above. A
      // nonzero value prints "No", so a setting moved from one kind to the other changes its
      // meaning in the listing.
      ListingPrintf("%s %s", label.c_str(), yesNo(value == 0).c_str());
      break;
    case ListingRowKind::Paper: {
      const int code = m_doc.m_page.paperCode;
      std::string name;
      int length = 0, width = 0;
      if (code == 256) {
        // A user-defined size: the page's own length and width.
        const bool inches = m_doc.m_page.measureMode == 1;
        // Takes tenths of a millimetre, limits them to 0 to 65535 and converts them for inches:
        // 2540 becomes 1000 hundredths of an inch, and without inches it stays 2540. The decimal
        // character is always a full stop here, while the Measure rows use the locale's.
        auto measure = [inches](int32_t tenthsMm) {
          const uint16_t v = uint16_t(std::clamp(tenthsMm, 0, 0xFFFF));
          const uint32_t converted = inches ? ConvertUnits(v, kUnitHundredthsInch, kUnitTenthsMm, false).value : v;
          std::string out;
          intToStr(uint16_t(std::min<uint32_t>(converted, 0xFFFF)), out, 2, '.');
          return out;
        };
        const std::string text =
            formatMessageText(resourceString(29), {FormatArg(measure(m_doc.m_page.paperLength)),
                                                   FormatArg(measure(m_doc.m_page.paperWidth)),
                                                   FormatArg(listingString(inches ? 13 : 126))});
        ListingPrintf("%s %s", label.c_str(), text.c_str());
      } else if (m_doc.LookupPaperSize(code, &name, &length, &width)) {
        ListingPrintf("%s %s", label.c_str(), name.c_str());
      } else {
        // A code that is neither 256 nor known to LookupPaperSize leaves the label alone on the
        // line.
        ListingPutString(label);
      }
      break;
    }
    case ListingRowKind::Measure: {
      std::string number;
      // The low 16 bits of the setting are what gets printed. No unit conversion takes place here;
      // measureMode just picks the unit word that follows the number.
      intToStr(uint16_t(value & 0xFFFF), number, 2, m_doc.m_settings.locale.decimal);
      ListingPrintf("%s %s %s", label.c_str(), number.c_str(), listingString(m_doc.m_page.measureMode == 1 ? 13 : 2229).c_str());
      break;
    }
    case ListingRowKind::Orientation:
      ListingPrintf("%s %s", label.c_str(), listingString(value ? 2175 : 2174).c_str());
      break;
    case ListingRowKind::Ruler:
      ListingPrintf("%s %d", label.c_str(),
                    int(row.argument == 0 ? m_doc.m_settings.rulerPitch : m_doc.m_settings.verticalRulerPitch));
      break;
    case ListingRowKind::LabelStock:
      ListingPutString(label);
      if (!pr.labelStockName.empty()) ListingPrintf(" %s", pr.labelStockName.c_str());
      break;
    case ListingRowKind::RecordOrder:
      // Value 1 selects text 332; every other value, 0 included, falls back to 331.
      ListingPrintf("%s %s", label.c_str(), listingString(value == 1 ? 332 : 331).c_str());
      break;
    case ListingRowKind::Across:
      // The setting is stored as the number of columns less one, so a stored 0 prints 1 and a
      // stored 2 prints 3.
      ListingPrintf("%s %d", label.c_str(), int(value) + 1);
      break;
    case ListingRowKind::RecordCopies: {
      // A field can supply the number of copies, and its name then replaces the stored number,
      // with "()" after it when the field is calculated. The fixed count is printed when fieldAt
      // finds no field.
      const FieldRecord* copies = fieldAt(m_doc.m_page.fieldIndex);
      if (!copies)
        ListingPrintf("%s %d", label.c_str(), int(value));
      else
        ListingPrintf("%s %s%s", label.c_str(), fieldNameText(copies).c_str(), copies->isCalculated() ? "()" : "");
      break;
    }
    case ListingRowKind::WhichRecords: {
      // Needs the Xbase side of the composite, which is why ListingFormatInformation leaves this
      // row out of the SQL edition. Both flags set gives 2237 and deleted records alone 2238;
      // undeleted records alone, or neither flag, gives 2239.
      const KesCompositeXbase& x = m_c->xbase();
      const uint32_t id = x.m_readDeleted && x.m_readUndeleted ? 2237 : x.m_readDeleted ? 2238 : 2239;
      ListingPrintf("%s %s", label.c_str(), listingString(id).c_str());
      break;
    }
    case ListingRowKind::End:
      break;
  }
}

// ---- Export options ----

void ReportListing::ListingExportOptions() {
  // Writes one block per export target that has an output name, in the fixed order of the tests
  // below. Without export settings nothing is added, and the line pending from the format rows is
  // left as it is.
  const CKesExport* e = m_doc.exportSettings();
  if (!e) return;
  // Delays the section heading until the first target is found, so a report whose export settings
  // name no file gets no heading. The new line inside start also moves off the last format row,
  // which is still pending.
  bool headingDue = true;
  // Opens a target's block with its type name and file. The type doubles as the index into
  // CKesExport::kTypes, so it must be one of that table's entries.
  auto start = [&](int type, const std::string& file, bool newLineAfter) {
    if (headingDue) {
      ListingNewLine();
      ListingIndent(8);
      ListingPutString(listingString(1054));
      ListingNewLine();
      headingDue = false;
    }
    ListingIndent(10);
    ListingPrintf("%s %s", listingString(CKesExport::kTypes[size_t(type)].nameId).c_str(), listingString(315).c_str());
    const std::string fileLabel = listingString(1055);
    ListingWriteWrapped(&fileLabel, file, 12, false, 14, true);
    if (newLineAfter) ListingNewLine();
  };
  // Names the band line whose data the target receives. The new line is written even when the band
  // is not a stored one, which leaves an indented line without text in its place.
  auto bandLine = [&](uint8_t band) {
    ListingIndent(12);
    if (isStoredExportBand(band)) ListingPrintf("%s %s", listingString(1059).c_str(), m_doc.GetBandLineName(band).c_str());
    ListingNewLine();
  };
  // Shared by the text data and merge targets, whose settings have the same form. It describes the
  // kind of separator, the character set and whether field names come first, and finishes on a
  // fresh line so that the next block can begin with its indent.
  auto delimited = [&](const DelimitedExportSettings& d) {
    ListingIndent(12);
    const uint32_t kind = d.kind == kDelimitFixed ? 1088 : d.kind == kDelimitTab ? 1087 : d.kind == kDelimitComma ? 1086 : 1089;
    ListingPrintf("%s %s", listingString(1081).c_str(), listingString(kind).c_str());
    if (d.kind == kDelimitCharacter) {
      ListingNewLine();
      ListingIndent(14);
      ListingPrintf("%s ", listingString(1091).c_str());
      // An empty separator is replaced by text 1090, so the label never stands without a value.
      // The separator goes through ListingPutString, not into a format string, because it is text
      // from the report.
      ListingPutString(d.separator.empty() ? listingString(1090) : d.separator);
    }
    ListingNewLine();
    ListingIndent(12);
    ListingPrintf("%s %s", listingString(1057).c_str(), listingString((d.options & kDelimDosCharset) ? 1061 : 1060).c_str());
    ListingNewLine();
    ListingIndent(12);
    ListingPrintf("%s %s", listingString(1082).c_str(), listingString((d.options & kDelimNamesFirst) ? 1083 : 1084).c_str());
    ListingNewLine();
  };
  if (const std::string& f = e->FileOfType(kExportTypeText); !f.empty()) {
    start(kExportTypeText, f, true);
    ListingIndent(12);
    // The flag here means the opposite of the one in the delimited settings: set, it selects text
    // 1060, while a set kDelimDosCharset selects 1061. Cleared flags therefore describe different
    // character sets in the two places.
    ListingPrintf("%s %s", listingString(1057).c_str(), listingString((e->m_textFlags & kTextWindowsCharset) ? 1060 : 1061).c_str());
    ListingNewLine();
    ListingIndent(12);
    ListingPrintf("%s %s", listingString(1058).c_str(), listingString((e->m_textFlags & kTextReturnsOncePerBand) ? 1063 : 1062).c_str());
    ListingNewLine();
  }
  if (const std::string& f = e->FileOfType(kExportTypeXbase); !f.empty()) {
    start(kExportTypeXbase, f, true);
    bandLine(e->m_dbfBand);
  }
  if (const std::string& f = e->FileOfType(kExportTypeWorksheet); !f.empty()) {
    start(kExportTypeWorksheet, f, true);
    bandLine(e->m_worksheetBand);
  }
  if (const std::string& f = e->FileOfType(kExportTypeRtf); !f.empty()) start(kExportTypeRtf, f, true);
  // The HTML target is recognised by the output name in its own options, not through FileOfType
  // like the other targets.
  if (const HtmlExportOptions& h = e->m_html; !h.outputName.empty()) {
    start(kExportTypeHtml, h.outputName, false);
    if (h.tableBorder == 1) {
      ListingIndent(10);
      ListingPutString(formatMessageText(resourceString(7034), {FormatArg(int(h.borderWidth))}));
      ListingNewLine();
    }
    if (h.backgroundKind == 1) {
      // Starts from the first table entry, whose name is therefore printed when no entry matches.
      // The comparison drops the top byte, so 0x01FF0000 is looked up as 0xFF0000, but the number
      // printed in the line keeps all its bits.
      uint32_t nameId = colorTable[0].nameId;
      for (const ColorTableEntry& c : colorTable)
        if (c.rgb == (h.backgroundColour & 0xFFFFFF)) {
          nameId = c.nameId;
          break;
        }
      ListingIndent(10);
      ListingPutString(formatMessageText(resourceString(7035), {FormatArg(unsigned(h.backgroundColour)),
                                                                 FormatArg(listingString(nameId))}));
      ListingNewLine();
    } else {
      // Any background kind other than 1 comes here, and the image line is written whether or not
      // an image is named.
      const std::string imageLabel = listingString(7036);
      ListingWriteWrapped(&imageLabel, h.backgroundImage, 12, false, 14, true);
    }
    ListingIndent(10);
    ListingPutString(formatMessageText(resourceString(7040), {FormatArg(h.imageFormat)}));
    ListingNewLine();
    ListingNewLine();
  }
  if (const std::string& f = e->FileOfType(kExportTypeViewer); !f.empty()) start(kExportTypeViewer, f, true);
  if (const std::string& f = e->FileOfType(kExportTypeTextData); !f.empty()) {
    start(kExportTypeTextData, f, true);
    bandLine(e->m_textData.band);
    delimited(e->m_textData);
  }
  if (const std::string& f = e->FileOfType(kExportTypeMerge); !f.empty()) {
    start(kExportTypeMerge, f, true);
    bandLine(e->m_merge.band);
    delimited(e->m_merge);
  }
}

// ---- The Xbase edition's file blocks ----

namespace {

// Maps a key type letter to its text id. Letters other than C, D and A, among them N and 0, share
// 2274.
uint32_t listingKeyTypeWord(char letter) {
  switch (letter) {
    case 'C': return 2273;
    case 'D': return 2275;
    case 'A': return 2276;
    default: return 2274;
  }
}

}  // namespace

void ReportListing::ListingKeyTypeLine(char letter) {
  ListingNewLine();
  ListingPrintf("     %s %s", listingString(2277).c_str(), listingString(listingKeyTypeWord(letter)).c_str());
}

void ReportListing::ListingRecordCountLine(int slot) {
  const XbaseFileSlot* s = m_c->xbase().fileSlot(slot);
  if (!s) return;
  ListingNewLine();
  ListingPrintf("     %s %lu", listingString(2278).c_str(), static_cast<unsigned long>(s->recordCount));
}

// Describes the index open on a slot: its tag if it has one, the key expression, the sort
// direction, the key type and the unique mark. It writes nothing for an empty slot or one without
// an index.
void ReportListing::ListingIndexKeyLines(int slot) {
  const XbaseFileSlot* s = m_c->xbase().fileSlot(slot);
  if (!s || !s->index) return;
  if (!s->tagName.empty()) {
    ListingNewLine();
    ListingIndent(12);
    ListingPrintf("%s %s", listingString(2279).c_str(), s->tagName.c_str());
  }
  char letter = 0;
  std::string expression;
  int expressionLength = 0, keyLength = 0, unique = 0, descending = 0;
  // A result of 0 means the header was read. Otherwise the key type and direction come from the
  // open index in memory and the expression line is left out, so the block still says how the file
  // is ordered.
  if (m_c->indexReader().ReadIndexHeader(s->index, &letter, &expression, &expressionLength, &keyLength, &unique,
                                         &descending) == 0) {
    const std::string keyLabel = listingString(2280);
    ListingWriteWrapped(&keyLabel, expression, 12, true, 12, true);
  } else {
    letter = char(s->index->keyType & 0xFF);
    descending = s->index->descending;
  }
  ListingNewLine();
  ListingIndent(12);
  // The two calls build one line: the direction is padded to 10 characters and the label
  // right-aligned in 33, so the label ends 43 characters after the indent whichever direction word
  // is used, provided both texts fit.
  ListingPrintf("%-10s", listingString(descending ? 2281 : 2282).c_str());
  ListingPrintf("%33s %s", listingString(2283).c_str(), listingString(listingKeyTypeWord(letter)).c_str());
  if (unique) {
    ListingNewLine();
    ListingIndent(12);
    ListingPutString(listingString(2284));
  }
}

// A null label becomes an empty one, as the related files use it. A slot without a memo file adds
// no line at all.
void ReportListing::ListingMemoFileLine(const std::string* label, int slot) {
  const std::string memo = m_c->xbase().MemoFilePath(slot);
  if (memo.empty()) return;
  ListingWriteLabelValue(label ? *label : std::string(), memo, false, nullptr, true);
}

// Describes the file in slot 0, the master: its name, record count, index, the start and end of
// its scope and its memo file, followed by the text file if one is open. Without a master nothing
// is written, not even the text file.
void ReportListing::ListingMasterFileBlock(const std::string& aliasNote) {
  KesCompositeXbase& x = m_c->xbase();
  const XbaseFileSlot* master = x.fileSlot(0);
  if (!master) return;
  // A master from a database container is named by its table there.
  const KesDocXbase& state = m_doc.xbase();
  const char* containerName = nullptr;
  if (!state.m_containerPath.empty()) {
    containerName = state.DbcTableNameOfPath(master->path);
    ListingWriteLabelValue("Database Container:", state.m_containerPath, false, &aliasNote, true);
  }
  // The name shown can be the table's name in the container, but the stamp is always taken from
  // the master's own path. A file that DbcTableNameOfPath does not find keeps its path as the
  // name.
  ListingWriteLabelValue(listingString(2001), containerName ? std::string(containerName) : master->path, false,
                         &aliasNote, true, &master->path);
  if (!master->path.empty()) {
    ListingRecordCountLine(0);
    if (master->index && containerName)
      ListingWriteLabelValue(listingString(2002), containerName, false, nullptr, true, &master->indexName);
    else if (master->index)
      ListingWriteLabelValue(listingString(2002), master->indexName, true, nullptr, true);
    else
      ListingWriteLabelValue(listingString(2002), listingString(2285), false, nullptr, false);
    // With a master key type the scope values are limits on the key, so the key lines come first
    // and the scope uses labels 2286 and 2287. Without one the labels are 2288 and 2289. In both
    // cases the start is written before the end.
    if (x.m_masterKeyType) {
      ListingKeyTypeLine(x.m_masterKeyType);
      ListingIndexKeyLines(0);
      for (bool isEnd : {false, true}) {
        std::string value;
        m_c->FormatScopeValue(value, isEnd, 1);
        // Only a numeric key has a decimal point to adapt to the locale. In a key of another type
        // a full stop is part of the value and must stay.
        if (x.m_masterKeyType == 'N') m_c->LocalizeDecimalPoint(value);
        const std::string label = listingString(isEnd ? 2287 : 2286);
        ListingWriteWrapped(&label, value, 8, true, 10, false);
      }
    } else {
      for (bool isEnd : {false, true}) {
        std::string value;
        m_c->FormatScopeValue(value, isEnd, 1);
        const std::string label = listingString(isEnd ? 2289 : 2288);
        ListingWriteWrapped(&label, value, 8, true, 10, false);
      }
    }
    const std::string memoLabel = listingString(2009);
    ListingMemoFileLine(&memoLabel, 0);
  }
  if (m_c->textFileOpen()) {
    TextFileSettings text;
    m_c->GetTextFileSettings(text);
    ListingWriteLabelValue("Text File:", text.path, false, nullptr, true);
  }
}

// Writes the block of one related file. The position decides just the heading label, which the
// first file gets and the later ones leave blank; the slot finds the file itself.
void ReportListing::ListingRelatedFileBlock(int position, int slot, const std::string& aliasNote) {
  const XbaseFileSlot* s = m_c->xbase().fileSlot(slot);
  if (!s) return;
  const KesDocXbase& state = m_doc.xbase();
  const char* containerName = state.m_containerPath.empty() ? nullptr : state.DbcTableNameOfPath(s->path);
  ListingWriteLabelValue(position == 0 ? listingString(2007) : std::string(),
                         containerName ? std::string(containerName) : s->path, !containerName, &aliasNote, true,
                         &s->path);
  ListingRecordCountLine(slot);
  // A link by record number uses no index, so text 2285 stands in the index line and the key lines
  // are skipped.
  if (s->isRecordNumberLink() || s->indexName.empty()) {
    ListingWriteLabelValue(std::string(), listingString(2285), false, nullptr, false);
  } else {
    if (containerName) {
      // The table's structural index: its path with "cdx" for the last
      // three characters.
      const std::string indexLabel = "Index:";
      ListingWriteWrapped(&indexLabel, containerName, 12, true, 12, true);
      std::string path;
      // When the container does not give the table's path, the slot's own path takes its place.
      // Replacing the last three characters then turns "orders.dbf" into "orders.cdx"; a path
      // shorter than that is left alone.
      if (!m_c->xbase().LookupDbcTablePath(containerName, &path)) path = s->path;
      if (path.size() >= 3) path.replace(path.size() - 3, 3, "cdx");
      ListingWriteLabelValue(std::string(), path, false, nullptr, true);
    } else if (s->keyIndexFlag) {
      // A key index built for the link lives in a working folder: named
      // as the relations name it, without its extension.
      ListingWriteLabelValue(std::string(), m_c->RelationIndexText(*s), false, nullptr, true, &s->indexName);
    } else {
      ListingWriteLabelValue(std::string(), s->indexName, true, nullptr, true);
    }
    const FieldRecord* link = fieldAt(s->linkField);
    const uint32_t type = link ? link->type() : 0;
    // The kinds are tested in this order, so date wins over numeric and numeric over date-time. A
    // missing link field has type 0 and counts as character. This line reflects the field, while
    // ListingIndexKeyLines below reports the type held by the index.
    ListingKeyTypeLine(type & kKindDate ? 'D' : type & kKindNumeric ? 'N' : type & kKindDateTime ? 'A' : 'C');
    ListingIndexKeyLines(slot);
  }
  ListingMemoFileLine(nullptr, slot);
  ListingNewLine();
}

// Asks for the related files by their place in the relation order, starting at 1, and stops at the
// first gap or after 99 files. The position starts at 0 so that the first block carries the label.
void ReportListing::ListingRelatedFiles() {
  int position = 0;
  for (int n = 1; n < 100; ++n) {
    const XbaseFileSlot* s = m_c->GetFileInRelationOrder(n);
    if (!s) break;
    const std::string note = formatMessageText(resourceString(2019), {FormatArg(std::string_view(s->alias))});
    ListingRelatedFileBlock(position++, s->number, note);
  }
}

// Lists a file together with the siblings that follow it, one alias to a line. A file without a
// next sibling forms no group and writes nothing. The closing text depends on bit 0x08 of the
// first file's flags; the siblings' flags are not looked at.
void ReportListing::ListingScanGroup(const XbaseFileSlot* file) {
  if (!file || !file->nextSibling) return;
  ListingNewLine();
  ListingNewLine();
  ListingIndent(10);
  ListingPutString(file->alias);
  int guard = 0;
  // The guard ends the walk after 100 siblings, so a chain that runs back into itself cannot loop
  // forever.
  for (const XbaseFileSlot* s = file->nextSibling; s && guard < 100; s = s->nextSibling, ++guard) {
    ListingNewLine();
    ListingIndent(10);
    ListingPutString(s->alias);
  }
  ListingNewLine();
  ListingIndent(10);
  ListingPutString(listingString((file->relationFlags & 0x08) ? 2290 : 2291));
}

// Writes the group that starts at file, then goes down into the children of each of its members.
// If A alone has children B and C, and B has the single child D, the result is one group, B and C,
// since A and D have no siblings. The depth limit ends a relation tree that leads back into
// itself.
void ReportListing::ListingScanGroups(const XbaseFileSlot* file, int depth) {
  if (!file || depth > 100) return;
  ListingScanGroup(file);
  int guard = 0;
  for (const XbaseFileSlot* s = file; s && guard < 100; s = s->nextSibling, ++guard)
    if (s->firstChild) ListingScanGroups(s->firstChild, depth + 1);
}

void ReportListing::ListingMultiScan() {
  ListingNewLine();
  ListingNewLine();
  ListingIndent(5);
  ListingPutString(listingString(2292));
  ListingNewLine();
  ListingNewLine();
  // A band line's options hold the slot number of the file it scans, and 0 means it scans none, so
  // such lines are left out. If the slot is empty the row still appears, with its band name and no
  // alias.
  ListingBandLineTable(2293, 2294, [](const BandLine& b) { return b.options != 0; },
                       [this](int, const BandLine& b) {
                         const XbaseFileSlot* scan = m_c->xbase().fileSlot(b.options);
                         ListingPutString(scan ? scan->alias : "");
                       });
}

// Writes the settings that belong to the program and not to this report: the memo editor choice
// and the default index and memo extensions. The last line is left pending for whatever is written
// next.
void ReportListing::ListingXbaseSettings() {
  ListingNewLine();
  ListingNewLine();
  ListingLine(listingString(2095));
  // The setting Preferences keeps ([Preferences] MemoEd).
  const bool memoEditor = m_doc.m_settings.memoEditor != 0;
  ListingIndent(8);
  ListingPrintf("%s %s", listingString(2295).c_str(), listingString(memoEditor ? 2296 : 2297).c_str());
  ListingNewLine();
  ListingIndent(8);
  ListingPrintf("%s %s", listingString(2298).c_str(), m_doc.m_settings.indexExt.c_str());
  ListingNewLine();
  ListingIndent(8);
  ListingPrintf("%s %s", listingString(2270).c_str(), m_doc.m_settings.memoExt.c_str());
}

}  // namespace kes
