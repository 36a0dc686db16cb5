// The report definition listing: the entry, the line buffer, line and
// page output, the text routines and the order of the sections. The
// sections are in report_listing_sections.cpp, report_listing_items.cpp
// and report_listing_format.cpp.
#include "export/report_listing.h"

#include <sys/stat.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "composite/composite.h"
#include "composite/run_abort.h"
#include "document/kes_doc.h"
#include "output/driver_api.h"
#include "output/field_picture.h"
#include "output/kesdoc_output.h"
#include "platform/edition.h"
#include "platform/paths.h"
#include "reportfile/table_paths.h"
#include "resources/strings.h"

namespace kes {

namespace {

// The most bytes a pending line holds. The font escape that begins it takes 8, which leaves 120
// for text; what goes beyond is dropped.
constexpr int kListingLineSize = 128;
constexpr uint32_t kListingNoMemory = 626;
constexpr uint32_t kListingDate = 2101, kListingTime = 2102;

}  // namespace

std::string listingString(uint32_t id) { return std::string(resourceString(id)); }

// ---- Outside facts ----

std::tm ListingFacts::Now() const {
  const std::time_t t = std::time(nullptr);
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

// The kernel's name and release, then the system's display name from os-release; a source that
// fails adds no line.
std::vector<std::string> ListingFacts::SystemLines() const {
  std::vector<std::string> lines;
  struct utsname u {};
  if (uname(&u) == 0) lines.push_back(std::string(u.sysname) + " " + u.release);
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::string text;
    if (!readWholeFile(path, text)) continue;
    for (size_t from = 0; from < text.size();) {
      size_t end = text.find('\n', from);
      if (end == std::string::npos) end = text.size();
      const std::string_view line(text.data() + from, end - from);
      from = end + 1;
      if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
      std::string value(line.substr(12));
      // Quotes go only as a matching pair; the size test keeps a lone quote mark from counting as
      // both ends.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
      if (!value.empty()) lines.push_back(value);
      break;
    }
    // The first file that can be read settles it, even when it holds no name line.
    break;
  }
  return lines;
}

// On false the contents of out must not be used.
bool ListingFacts::FileTime(const std::string& path, std::tm* out) const {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  const std::time_t t = st.st_mtime;
  return localtime_r(&t, out) != nullptr;
}

// ---- The listing ----

ReportListing::ReportListing(CKesDoc& doc, const ListingFacts* facts)
    : m_doc(doc),
      m_c(doc.composite()),
      m_ownFacts(facts ? nullptr : std::make_unique<ListingFacts>()),
      m_facts(facts ? *facts : *m_ownFacts),
      m_xbase(isXbase()) {
  // ListingBreakText breaks lines at the composite's hard space as at a blank.
  if (m_c) m_marker = m_c->m_hardSpace;
}

int32_t& ReportListing::runState() { return m_doc.output().m_RunState; }

// Writes the sections in order, each only while ListingContinue allows it. Returns 1 even when the
// run broke off or there is no composite; a nonzero toFile writes nothing and returns 0.
int ReportListing::WriteReportSpecification(int toFile) {
  if (toFile) return 0;
  m_count = 0;
  m_destination = 0;
  m_fontPairs.clear();
  m_fontIndex = std::max(0, m_doc.FindFixedPitchFont());
  // The first line needs its font escape before any section adds text; ListingNewLine does this
  // for the lines after it.
  ListingSelectFont();
  if (!m_c) return 1;
  ListingSystemInformation();
  if (!m_xbase && ListingContinue()) ListingSelectStatement();
  if (ListingContinue()) ListingFormatInformation();
  if (ListingContinue()) ListingDatabaseInformation();
  if (ListingContinue()) ListingFilterInformation();
  for (int i = 0; i < 3; ++i) ListingNewLine();
  if (ListingContinue()) ListingFieldInformation();
  if (ListingContinue()) ListingSortGroupInformation();
  if (ListingContinue()) ListingRegionalSettings();
  if (m_xbase && ListingContinue()) ListingXbaseSettings();
  // Text waits in the buffer until a new line is asked for, so this sends the last section's final
  // line before the page ends.
  ListingNewLine();
  if (runState() == kRunGoOn) ListingEndPage(1);
  return 1;
}

// ---- Line building ----

void ReportListing::ListingPutChar(char c) {
  if (m_count < kListingLineSize) m_line[m_count++] = c;
}

void ReportListing::ListingPutChars(char c, int n) {
  for (int i = 0; i < n && m_count < kListingLineSize; ++i) m_line[m_count++] = c;
}

void ReportListing::ListingPutWord(uint16_t w) {
  ListingPutChar(char(w & 0xFF));
  ListingPutChar(char(w >> 8));
}

void ReportListing::ListingPutString(std::string_view text) {
  for (char c : text) ListingPutChar(c);
}

// A piece is cut at 511 characters. The returned length counts the whole piece, even where a full
// line buffer dropped part of it.
int ReportListing::ListingPrintf(const char* format, ...) {
  char piece[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(piece, sizeof piece, format, args);
  va_end(args);
  if (n <= 0) return 0;
  const int length = std::min(n, int(sizeof piece) - 1);
  ListingPutString(std::string_view(piece, size_t(length)));
  return length;
}

int ReportListing::ListingIndent(int n) {
  if (n >= 0) ListingPutChars(' ', n);
  return n;
}

// The words go in low byte first and can hold zero bytes, so a line must be passed on with its
// count, not as a null-terminated string.
void ReportListing::ListingSelectFont() {
  ListingPutChar(char(kEsc));
  ListingPutChar(char(kEscFont));
  ListingPutWord(uint16_t(m_fontIndex));
  ListingPutWord(0);
  ListingPutWord(100);
}

// ---- Lines and pages ----

int ReportListing::ListingNewLine() {
  // Sends the pending line and begins the next: 0 when it was handed to the driver, 1 when it was
  // dropped. Either way the buffer then holds just a fresh font escape.
  KesDocOutput& out = m_doc.output();
  auto discard = [this] {
    m_count = 0;
    ListingSelectFont();
    return 1;
  };
  for (int ordinal : {kOrdBeginLine, kOrdEndLine, kOrdSpaceLeft, kOrdNewPage})
    if (!out.DriverEntry(ordinal)) return discard();
  if (runState() == kRunDriverRefused) return discard();
  // A failure becomes the refused state here, so that later lines are dropped by the test above.
  if (runState() == kRunFailed) {
    ListingEndPage(1);
    runState() = kRunDriverRefused;
    return discard();
  }
  if (runState() == 2) return discard();
  // A cancel replaces only the going-on state, so it never hides an earlier failure.
  if (pollRunAbort() && runState() == kRunGoOn) runState() = kRunCancelled;
  const DriverCall space = out.CallDriver<kOrdSpaceLeft>(360);
  // Compared as unsigned, so a negative answer reads as ample room: -1 becomes 4294967295 and
  // starts no new page.
  if (uint32_t(space.result) < 120) {
    ListingEndPage(0);
    // The wait in the preview or a failed eject may have changed the state; then no page is begun.
    if (runState() != kRunGoOn) {
      if (runState() == kRunFailed) runState() = kRunDriverRefused;
      return discard();
    }
    out.CallDriver<kOrdNewPage>(360, 1);
  }
  // The count can be the full 128 here, so the buffer needs one byte beyond the limit.
  m_line[m_count] = 0;
  out.CallDriver<kOrdBeginLine>(120, 1);
  if (m_count > 0) ListingFlush();
  out.CallDriver<kOrdEndLine>(0, 1);
  m_count = 0;
  ListingSelectFont();
  return 0;
}

// A missing driver entry counts as a failure, like a zero result. The failed state set here is
// what stops the listing, since ListingNewLine does not look at the return value.
int ReportListing::ListingFlush() {
  const DriverCall stored =
      m_doc.output().CallDriver<kOrdStoreRun>(reinterpret_cast<const uint8_t*>(m_line), int32_t(m_count));
  if (stored.present && stored.result != 0) return 0;
  runState() = kRunFailed;
  m_doc.messages().ShowError(listingString(kListingNoMemory));
  return 1;
}

void ReportListing::ListingLine(std::string_view title) {
  ListingIndent(3);
  ListingPutString(title);
  ListingNewLine();
}

// Does nothing unless the run is going on. With the preview open it waits there instead of
// ejecting; otherwise a job result that is already negative keeps further ejects from being sent.
void ReportListing::ListingEndPage(int final) {
  KesDocOutput& out = m_doc.output();
  if (runState() == kRunGoOn) {
    if (m_doc.m_bPreviewOpen) {
      // The preview shows the page and its status, and waits for the user.
      if (m_doc.m_previewWaitForPage) m_doc.m_previewWaitForPage(m_doc, final != 0);
    } else if (out.m_jobResult >= 0 && out.DriverEntry(kOrdEject)) {
      out.m_jobResult = out.CallDriver<kOrdEject>(1).result;
      if (out.m_jobResult < 0 && out.m_jobResult != kRunCancelled) out.EndRun(kRunFailed);
    }
  }
  // The pending line already begins with the font escape (every line is
  // begun with it), so none is added in the middle of its text.
}

bool ReportListing::ListingContinue() {
  if (m_destination != 0 || runState() >= 0) return true;
  ListingEndPage(1);
  return false;
}

// ---- Text routines ----

char* ReportListing::ListingBreakText(char* text, int width, char* saved) const {
  // Cuts text in place to at most width characters and returns where the rest begins, null when
  // nothing is left. At width 10, "alpha beta gamma" gives "alpha" and the rest "beta gamma",
  // since the blank at index 10 is outside the scan.
  char* lastBreak = nullptr;
  char* lastComma = nullptr;
  int i = 0;
  for (; i < width; ++i) {
    char& c = text[i];
    if (c == 0) {
      *saved = 0;
      return nullptr;
    }
    if (c == '\r' && text[i + 1] == '\n') {
      c = 0;
      *saved = 0;
      return text + i + 2;
    }
    if (c == '\t') c = ' ';
    if (c == ' ' || uint8_t(c) == m_marker)
      lastBreak = &c;
    else if (c == ',')
      lastComma = &c;
  }
  if (text[i] == 0) {
    *saved = 0;
    return nullptr;
  }
  // A blank wins over a comma further right, and is dropped: "ab cd,efgh" at width 8 gives "ab".
  if (lastBreak) {
    *lastBreak = 0;
    *saved = 0;
    return lastBreak + 1;
  }
  // A comma stays with its piece; with neither, the word is split at width. The zero overwrites
  // the rest's first character, which the caller must put back: "one,two,three" at width 8 gives
  // "one,two," and saves the t.
  char* cut = lastComma ? lastComma + 1 : text + width;
  *saved = *cut;
  *cut = 0;
  return cut;
}

// Without a label or a first break, the text joins the pending line. The last piece stays pending
// until the next ListingNewLine. Without word wrap, the text is cut at column 75 and ends at a
// zero or 0xFF.
void ReportListing::ListingWriteWrapped(const std::string* label, std::string_view text, int labelColumn,
                                        bool breakFirst, int textColumn, bool wordWrap) {
  int column = labelColumn;
  if (label) {
    ListingNewLine();
    ListingIndent(labelColumn);
    ListingPutString(*label);
    ListingPutChar(' ');
    column = labelColumn + int(label->size());
  }
  if (breakFirst) {
    column = -1;
    ListingNewLine();
    ListingIndent(textColumn);
  }
  if (text.empty()) return;
  if (wordWrap) {
    std::string copy(text);
    copy.push_back(0);
    // At least 1: at width 0 the cut would fall on the piece's own start and the loop would never
    // advance.
    const int width = std::max(1, 75 - textColumn);
    char* piece = copy.data();
    while (piece) {
      char saved = 0;
      char* rest = ListingBreakText(piece, width, &saved);
      ListingPutString(piece);
      if (!rest) break;
      ListingNewLine();
      ListingIndent(textColumn);
      // Put back only after the shortened piece was written, because the zero in its place ended
      // that piece.
      if (saved) *rest = saved;
      piece = rest;
    }
    return;
  }
  // The break above left -1, which stands for the text column.
  if (column < 0) column = textColumn;
  for (char c : text) {
    if (c == 0 || uint8_t(c) == 0xFF) break;
    if (column >= 75) {
      ListingNewLine();
      ListingIndent(textColumn);
      column = textColumn;
    }
    ListingPutChar(c);
    ++column;
  }
}

// The time stamp is looked up by stampPath or the full value, not by the shortened path that may
// be shown.
void ReportListing::ListingWriteLabelValue(const std::string& label, const std::string& value, bool breakFirst,
                                           const std::string* note, bool withStamp,
                                           const std::string* stampPath) {
  // The Xbase form always breaks after the label and stamps the file; its
  // flag asks for the path relative to the master file's folder instead.
  std::string_view shown = value;
  if (m_xbase) {
    if (breakFirst)
      if (const XbaseFileSlot* master = m_c->xbase().fileSlot(0))
        shown = TablePaths::PathRelativeTo(value, master->path);
    breakFirst = true;
    withStamp = true;
  }
  ListingWriteWrapped(&label, shown, 8, breakFirst, 12, true);
  if (note) ListingWriteWrapped(nullptr, *note, 12, true, 12, false);
  if (!withStamp) return;
  ListingNewLine();
  ListingIndent(12);
  std::tm t{};
  // The new line is already begun, so a file without a time leaves it holding only the indent.
  if (!m_facts.FileTime(stampPath ? *stampPath : value, &t)) return;
  // The tm structure counts months from 0 and years from 1900.
  const std::string date = ListingDateText(t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
  ListingPrintf("%s %-11.11s", listingString(kListingDate).c_str(), date.c_str());
  ListingIndent(5);
  ListingPrintf("%s %2d:%02d:%02d", listingString(kListingTime).c_str(), t.tm_hour, t.tm_min, t.tm_sec);
}

// Words up to the next blank, comma or line feed (the blank or comma
// going with the word); a word that would reach column 75 goes to a new
// line at the continuation indent, and one wider than the room there is
// written in pieces of that room.
void ReportListing::ListingWriteWords(std::string_view text, int firstIndent, int nextIndent) {
  ListingNewLine();
  ListingIndent(firstIndent);
  int column = firstIndent, lineStart = firstIndent;
  // At least 1, or the loop that cuts wide words would never shorten them.
  const int room = std::max(1, 75 - nextIndent);
  size_t at = 0;
  while (at < text.size() && text[at] != 0 && uint8_t(text[at]) != 0xFF) {
    size_t end = at;
    while (end < text.size() && text[end] != 0 && uint8_t(text[end]) != 0xFF && text[end] != ' ' &&
           text[end] != ',' && text[end] != '\n')
      ++end;
    bool lineFeed = false;
    if (end < text.size() && (text[end] == ' ' || text[end] == ',')) ++end;
    else if (end < text.size() && text[end] == '\n') lineFeed = true;
    // The blank or comma counts in the length: at column 70, "amount " would reach 77 and so moves
    // to the next line.
    std::string_view word = text.substr(at, end - at);
    // A line that holds no word yet takes the word whatever its length.
    if (column + int(word.size()) >= 75 && column > lineStart) {
      ListingNewLine();
      ListingIndent(nextIndent);
      column = lineStart = nextIndent;
    }
    // With a continuation indent of 12 the room is 63, so a word of 130 characters is written as
    // 63, 63 and 4.
    while (int(word.size()) > room) {
      ListingPutString(word.substr(0, size_t(room)));
      word.remove_prefix(size_t(room));
      ListingNewLine();
      ListingIndent(nextIndent);
      column = lineStart = nextIndent;
    }
    ListingPutString(word);
    column += int(word.size());
    at = end;
    // The line feed was left out of the word and is stepped over here; the text after it starts
    // again at the first indent.
    if (lineFeed) {
      ++at;
      ListingNewLine();
      ListingIndent(firstIndent);
      column = lineStart = firstIndent;
    }
  }
}

// Years of the 1900s show two digits, others four: 1998 gives 98, 2024 stays 2024. An empty date
// pattern puts the month first.
std::string ReportListing::ListingDateText(int month, int day, int year) const {
  char m[16], d[16], y[16];
  std::snprintf(m, sizeof m, "%02d", month);
  std::snprintf(d, sizeof d, "%02d", day);
  if (year >= 1900 && year <= 1999)
    std::snprintf(y, sizeof y, "%02d", year - 1900);
  else
    std::snprintf(y, sizeof y, "%04d", year);
  // The report's date order: day first, year first, else month first.
  const std::string& order = m_doc.m_settings.locale.shortDate;
  const char first = order.empty() ? 'M' : char(std::toupper(uint8_t(order[0])));
  const uint32_t code = first == 'D' ? 0x2000 : first == 'Y' ? 0x4000 : 0x1000;
  std::string out;
  ComposeDateText(m, d, y, out, code);
  return out;
}

// Shows a whole number with a decimal point put in: 12345 with width 3 and 2 decimals builds the
// format %3u.%02u and gives 123.45. The width pads the part before the point and is ignored for 0
// decimals.
std::string ReportListing::ListingScaledNumber(uint32_t value, unsigned width, unsigned decimals) {
  char out[64];
  if (decimals == 0) {
    std::snprintf(out, sizeof out, "%u", value);
    return out;
  }
  // The ninth power of ten is the last that fits in 32 bits; another step would overflow scale.
  decimals = std::min(decimals, 9u);
  uint32_t scale = 1;
  for (unsigned i = 0; i < decimals; ++i) scale *= 10;
  char format[32];
  std::snprintf(format, sizeof format, "%%%uu.%%0%uu", std::min(width, 20u), decimals);
  std::snprintf(out, sizeof out, format, value / scale, value % scale);
  return out;
}

// Empty for no field or no composite, so callers can print the result unchecked.
std::string ReportListing::fieldNameText(const FieldRecord* field) const {
  return field && m_c ? m_c->QualifiedFieldName(field) : std::string();
}

void ReportListing::ListingFieldName(const FieldRecord* field) {
  // Padded or cut to a fixed width, so that what follows the name lines up.
  ListingPrintf(m_xbase ? "%-20.20s" : "%-30.30s", fieldNameText(field).c_str());
}

const FieldRecord* ReportListing::fieldAt(int32_t index) const {
  // A negative index would turn into a huge one in the cast below.
  if (!m_c || index < 0) return nullptr;
  return m_c->FieldByIndex(uint32_t(index));
}

std::string ReportListing::ListingBandName(int line) const {
  if (line < 0 || line >= kMaxBandLines) return {};
  return m_doc.GetBandLineName(m_doc.bandLine(line).kind);
}

std::string ReportListing::ListingUnitWord() const { return listingString(m_doc.m_page.measureMode == 1 ? 2072 : 2073); }

}  // namespace kes
