// The report script interpreter.
#include "app/report_script.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "composite/run_abort.h"
#include "dialogs/calc/compile_errors.h"
#include "dialogs/fields/label_stocks.h"
#include "dialogs/report/new_report_flow.h"
#include "document/kes_doc.h"
#include "layout/layout_views.h"
#include "model/band_line.h"
#include "model/field_record.h"
#include "output/font_table.h"
#include "platform/char_case.h"
#include "platform/codepage.h"
#include "platform/edition.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"
#include "platform/helpers.h"
#include "platform/paths.h"
#include "resources/message_format.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr uint32_t kStrInvalidParameter = 1147;
constexpr uint32_t kStrNoBandLine = 1149;
constexpr uint32_t kStrCalcMustBeEdited = 728;
constexpr size_t kMaxLine = 298;
constexpr size_t kMaxScriptPath = 260;

// Key ids: the string id of each word less 6000.
enum Word : int {
  kReport = 0, kMasterTable, kTextFile, kReportName, kDataSource, kUserName, kPassword,
  kActions, kMenu, kFilePrintPreview, kFilePrint,
  kPageFormat, kPageSize, kTopMargin, kBottomMargin, kLeftMargin, kRightMargin, kLandscape,
  kInterlineSpacing, kPreviewZoom,
  kRecordFormat, kAveryLabel, kRecordsAcross, kPrintColsAcross, kRecordWidth, kRecordHeight,
  kCompressRecordGroup, kSuppressRecordLines, kBeginLineOnSemi, kHeadFootSummary, kBreakRecordArea,
  kTitle, kPageHeader, kGroupHeader1, kRecord = kGroupHeader1 + 8, kGroupFooter1,
  kPageFooter = kGroupFooter1 + 8, kSummary, kSort, kGroup, kSortField, kSortOrder, kGroupField,
  kCharField, kNumField, kDateField, kTextField, kCalcChar, kCalcNum, kCalcDate, kDateTimeField,
  kTimeField, kCalcDateTime, kCalcTime, kFileExit, kPointSize, kNewPage,
};

// A word of the script, looked up once per edition: every line of a
// script is matched against several of them.
std::string_view word(int id) {
  constexpr int kWords = kNewPage + 1;
  auto lookUp = [] {
    std::array<std::string_view, kWords> words;
    for (int i = 0; i < kWords; ++i) words[size_t(i)] = resourceString(uint32_t(6000 + i));
    return words;
  };
  if (id < 0 || id >= kWords) return resourceString(uint32_t(6000 + id));
  if (isXbase()) {
    static const std::array<std::string_view, kWords> xbaseWords = lookUp();
    return xbaseWords[size_t(id)];
  }
  static const std::array<std::string_view, kWords> sqlWords = lookUp();
  return sqlWords[size_t(id)];
}

enum class SectionKind { Report, Actions, Page, Record, Band, Sort };

constexpr int kBandKeys[] = {kCharField, kNumField,  kDateField,     kTextField,    kCalcChar,
                             kCalcNum,   kCalcDate,  kDateTimeField, kTimeField,    kCalcDateTime,
                             kCalcTime,  kPointSize, kNewPage};

// Number, date and time format codes by the position in their lists.
constexpr uint32_t kNumberCodes[] = {5, 1, 6, 7, 2, 4};
// The digits of a count a key other than CalcNum makes without a width.
constexpr int kCountWidth = 10;
constexpr uint32_t kDateCodes[] = {0x1,    0x11,   0x4,    0x5,    0x15,   0x116,  0x117,  0x118,
                                   0x109,  0x10A,  0x1000, 0x1010, 0x2000, 0x2010, 0x3000, 0x3010,
                                   0x4000, 0x4010, 0x5000, 0x6000, 0x7000, 0x8000, 0x9000, 0xA000};
constexpr uint32_t kTimeCodes[] = {2, 6, 3, 7, 0, 4, 1, 5, 0x8000};
constexpr uint32_t kCharAlignWords[] = {0x10, 0x20, 0x30, 0x140, 0x340, 0x240};

// Paper codes of PageSize 0-3 and their sizes in tenths of a millimetre.
struct Paper {
  uint16_t code;
  int32_t length, width;
};
constexpr Paper kPapers[] = {{1, 2794, 2159}, {5, 3556, 2159}, {7, 2667, 1842}, {9, 2970, 2100}};

// A field key's type test: the kind bits it must have (0: neither
// numeric nor date).
uint32_t wantedType(int key) {
  switch (key) {
    case kNumField: case kCalcNum: return kKindNumeric;
    case kDateField: case kCalcDate: return kKindDate;
    case kDateTimeField: case kCalcDateTime: return kKindDateTime;
    case kTimeField: case kCalcTime: return kKindTime;
    default: return 0;
  }
}

bool typeFits(const FieldRecord* f, uint32_t wanted) {
  if (wanted == 0) return !(f->kind & (kKindNumeric | kKindDate));
  return (f->kind & wanted) != 0;
}

bool parseBoolean(std::string_view p, bool* out) {
  if (p.size() != 1) return false;
  char c = upperAscii(p[0]);
  if (c != 'T' && c != 'F') return false;
  *out = c == 'T';
  return true;
}

// A count: leading digits, the rest ignored. Empty: 0 and *empty set.
bool parseCount(std::string_view p, int* out, bool* empty = nullptr) {
  if (empty) *empty = p.empty();
  *out = 0;
  if (p.empty()) return true;
  if (!isDigit(p[0])) return false;
  long v = 0;
  for (size_t i = 0; i < p.size() && isDigit(p[i]); ++i) v = std::min(v * 10 + (p[i] - '0'), 1000000L);
  *out = int(v);
  return true;
}

// A measure scaled by 10^decimals, at most limit; empty is 0.
bool parseMeasure(std::string_view p, int decimals, int limit, int* out) {
  *out = 0;
  if (p.empty()) return true;
  std::string text(p);
  int v = 0;
  if (strToInt(text, &v, decimals, '.') < 0 || v > limit) return false;
  *out = v;
  return true;
}

// The width of an Xbase numeric field as its table gives it: the digits,
// and the decimal point when there are decimals.
int xbaseWidth(const FieldRecord* f) { return f->width + (f->decimals ? 1 : 0); }

// Whether a script's bytes are UTF-16 text (a byte-order mark, or a NUL
// beside a character in its first two bytes, as "[" is written there),
// with its first line as engine text.
bool utf16FirstLine(std::string_view bytes, std::string& line) {
  line.clear();
  if (bytes.size() < 2) return false;
  const auto b0 = uint8_t(bytes[0]), b1 = uint8_t(bytes[1]);
  bool little;
  size_t at = 0;
  if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF)) {
    little = b0 == 0xFF;
    at = 2;
  } else if ((b0 == 0) != (b1 == 0)) {
    little = b1 == 0;
  } else {
    return false;
  }
  std::u16string units;
  for (; at + 1 < bytes.size() && units.size() <= kMaxLine; at += 2) {
    const auto lo = uint8_t(bytes[at + (little ? 0 : 1)]), hi = uint8_t(bytes[at + (little ? 1 : 0)]);
    const char16_t u = char16_t(lo | (hi << 8));
    if (u == u'\r' || u == u'\n' || u == 0) break;
    units += u;
  }
  line = fromQString(QString::fromUtf16(units.data(), qsizetype(units.size())));
  return true;
}

}  // namespace

struct ReportScript::Section {
  int id;
  SectionKind kind;
  uint8_t band;
};

struct ReportScript::ItemParams {
  std::string name;
  bool trim = false;
  bool relative = false;
  int position = 0;   // tenths of an inch
  int alignment = 0;
  uint8_t style = 0;
};

namespace {

const std::vector<ReportScript::Section>& sections() {
  static const std::vector<ReportScript::Section> table = [] {
    std::vector<ReportScript::Section> t = {{kReport, SectionKind::Report, 0},
                                            {kActions, SectionKind::Actions, 0},
                                            {kPageFormat, SectionKind::Page, 0},
                                            {kRecordFormat, SectionKind::Record, 0},
                                            {kTitle, SectionKind::Band, kBandTitle},
                                            {kPageHeader, SectionKind::Band, kBandPageHeader}};
    for (int i = 0; i < 8; ++i) t.push_back({kGroupHeader1 + i, SectionKind::Band, uint8_t(kBandGroupHeader1 + i)});
    t.push_back({kRecord, SectionKind::Band, kBandRecord});
    for (int i = 0; i < 8; ++i) t.push_back({kGroupFooter1 + i, SectionKind::Band, uint8_t(kBandGroupFooter1 + i)});
    t.push_back({kPageFooter, SectionKind::Band, kBandPageFooter});
    t.push_back({kSummary, SectionKind::Band, kBandSummary});
    t.push_back({kSort, SectionKind::Sort, 0});
    t.push_back({kGroup, SectionKind::Sort, 0});
    return t;
  }();
  return table;
}

}  // namespace

// ---- The file ----

bool ReportScript::Load(const std::string& path) {
  if (path.empty() || !pathExists(path) || isDirectory(path)) return false;
  std::string bytes;
  if (!readWholeFile(path, bytes)) return false;
  m_utf16 = utf16FirstLine(bytes, m_utf16Line);
  // Windows-1252, or UTF-8 as its mark or its bytes say.
  m_data = textFileToCp1252(bytes);
  m_pos = 0;
  m_open = true;
  return true;
}

bool ReportScript::Open() {
  std::string& path = m_doc.m_scriptPath;
  if (!Load(path)) return false;
  std::string full = absolutePath(path);
  if (full.size() <= kMaxScriptPath) path = full;
  return true;
}

void ReportScript::Close() {
  m_data.clear();
  m_data.shrink_to_fit();
  m_open = false;
}

int ReportScript::ReadLine() {
  for (;;) {
    m_line.clear();
    if (!m_open || m_pos >= m_data.size()) return 0;
    ++lineNumber;
    bool ended = false;
    // The line's length counts characters: a kept letter is one.
    size_t chars = 0;
    while (m_pos < m_data.size() && !ended) {
      char c = m_data[m_pos];
      // A script is text: a NUL byte is damage, never the script's end.
      if (c == 0) return kNulInLine;
      if (c == '\r' || c == '\n') {
        ++m_pos;
        // After a CR the next character goes with it, whatever it is.
        if (c == '\r' && m_pos < m_data.size() && m_data[m_pos] != 0) m_pos += cp1252CharBytes(m_data, m_pos);
        ended = true;
      } else if (chars == kMaxLine) {
        return -1;
      } else {
        const size_t n = cp1252CharBytes(m_data, m_pos);
        m_line.append(m_data, m_pos, n);
        m_pos += n;
        ++chars;
      }
    }
    // A last line without its line end is a line like any other.
    // Empty lines and comments are skipped.
    if (!m_line.empty() && m_line.front() != ';') return 1;
  }
}

void ReportScript::ShowInvalid(std::string_view text) const {
  const std::string_view format = resourceString(kStrInvalidParameter);
  // The message names the line's number whatever the line: a text too
  // long for the message is shown by its start, in whole letters.
  const size_t around = formatMessageText(format, {std::string_view(), lineNumber}, SIZE_MAX).size();
  const size_t room = kMessageTextLimit > around ? kMessageTextLimit - around : 0;
  if (text.size() <= room) {
    m_doc.messages().ShowMessageFormat2(format, text, lineNumber);
    return;
  }
  constexpr std::string_view kCut = "...";
  std::string shown(text.substr(0, cp1252CutLength(text, room > kCut.size() ? room - kCut.size() : 0)));
  shown += kCut;
  m_doc.messages().ShowMessageFormat2(format, shown, lineNumber);
}

void ReportScript::ShowLineFault(int read) const {
  // A UTF-16 file reads as NUL bytes between its letters: its first line
  // is shown as written, with what the file is.
  if (read == kNulInLine && m_utf16 && lineNumber == 1)
    ShowInvalid(m_utf16Line + " (a UTF-16 file: a script is UTF-8 or Windows-1252)");
  else if (read == kNulInLine)
    ShowInvalid(m_line + " (a NUL byte)");
  else ShowTooLong();
}

void ReportScript::ShowTooLong() const {
  constexpr size_t kShownStart = 40;
  std::string text = m_line.substr(0, cp1252BytesOfChars(m_line, kShownStart));
  text += "... (line longer than " + std::to_string(kMaxLine) + " characters)";
  ShowInvalid(text);
}

// ---- Sections ----

const ReportScript::Section* ReportScript::FindSection(std::string_view line) {
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return nullptr;
  std::string_view name = line.substr(1, line.size() - 2);
  const Section* found = nullptr;
  for (const Section& s : sections())
    if (equalNoCase1252(name, word(s.id))) found = &s;
  return found;
}

bool ReportScript::ReadSectionHeader() {
  const Section* found = FindSection(m_line);
  if (!found) return false;
  if (found->kind == SectionKind::Band) {
    int position = 0;
    if (!m_doc.FindBandLinePosition(found->band, &position, true) || position >= kMaxBandLines ||
        m_doc.bandLine(kMaxBandLines - 1).kind != kBandEnd) {
      m_doc.messages().ShowErrorOwned(nullptr, resourceString(kStrNoBandLine));
      return false;
    }
    // Items placed so far are ordered once the script ends; a band line
    // put in among theirs moves them through the reading order. A line
    // after the last one moves none of them: nothing reads the order
    // before it is made at the end, so it is not made for each line.
    if (m_doc.bandLine(0).kind == kBandEnd) {
      position = 0;
    } else if (position <= m_doc.lastBandLine()) {
      m_doc.composite()->BuildReadingOrder(false);
      m_doc.InsertBandLine(position);
    }
    m_doc.ClearBandLine(position);
    m_doc.bandLine(position).kind = found->band;
    m_doc.RecountBandLines();
    m_bandLine = position;
    m_currentX = 0;
    m_itemOnLine = false;
    m_newPageGiven = false;
  }
  m_section = found;
  return true;
}

// ---- Parameters ----

bool ReportScript::NextParam(std::string& out) {
  out.clear();
  if (!m_token) return false;
  const char* p = m_token;
  while (p < m_tokenEnd && isWhiteSpace(*p)) ++p;
  bool quoted = false;
  const char* start = p;
  for (; p < m_tokenEnd; ++p) {
    if (*p == '"') quoted = !quoted;
    else if (*p == ',' && !quoted) break;
  }
  out.assign(start, p);
  m_token = p < m_tokenEnd ? p + 1 : nullptr;
  return true;
}

// ---- Key lines ----

bool ReportScript::DispatchKeyLine() {
  if (!m_section) return false;
  size_t eq = m_line.find('=');
  if (eq == std::string::npos) return false;
  std::string_view key = std::string_view(m_line).substr(0, eq);
  std::string_view value = std::string_view(m_line).substr(eq + 1);
  while (!value.empty() && isWhiteSpace(value.front())) value.remove_prefix(1);
  m_token = value.data();
  m_tokenEnd = value.data() + value.size();
  return Key(key, value);
}

bool ReportScript::Key(std::string_view key, std::string_view value) {
  auto is = [&](int id) { return equalNoCase1252(key, word(id)); };
  switch (m_section->kind) {
    case SectionKind::Report: {
      const int k = ReportKeyOf(key);
      return k >= 0 && ReportKey(k, value);
    }
    case SectionKind::Actions:
      if (!is(kMenu)) return false;
      if (equalNoCase1252(value, word(kFilePrintPreview))) actionFlags |= 0x01;
      else if (equalNoCase1252(value, word(kFilePrint))) actionFlags |= 0x02;
      else return false;
      return true;
    case SectionKind::Page:
      for (int k = kPageSize; k <= kPreviewZoom; ++k)
        if (is(k)) return PageKey(k);
      return false;
    case SectionKind::Record:
      for (int k = kAveryLabel; k <= kBreakRecordArea; ++k)
        if (is(k)) return RecordKey(k, value);
      return false;
    case SectionKind::Sort:
      return SortKey(key);
    case SectionKind::Band:
      for (int k : kBandKeys)
        if (is(k)) return BandKey(k, value);
      return false;
  }
  return false;
}

int ReportScript::ReportKeyOf(std::string_view key) {
  for (int k : {kMasterTable, kTextFile, kReportName, kDataSource, kUserName, kPassword}) {
    if (!equalNoCase1252(key, word(k))) continue;
    // The Xbase edition has no data sources to log in to.
    if (isXbase() && (k == kDataSource || k == kUserName || k == kPassword)) return -1;
    return k;
  }
  return -1;
}

bool ReportScript::ReportKey(int key, std::string_view value) {
  CKesComposite* c = m_doc.composite();
  switch (key) {
    case kTextFile: {
      // The script's Windows-1252 text named to the file system in UTF-8.
      std::string path = cp1252ToUtf8(value);
      if (!c || path.empty() || !pathExists(path)) return false;
      TextFileSettings record;
      record.path = path;
      record.alias = c->TextFileAlias(path);
      int lost = 0;
      if (c->AttachTextFile(record, &lost) != 0) return false;
      c->ApplyTextFileAlias(record);
      return true;
    }
    case kReportName:
      m_doc.m_szReportPath.assign(value.substr(0, cp1252BytesOfChars(value, 30)));
      return true;
    default:
      // Read before the run.
      return true;
  }
}

int32_t ReportScript::ToReportMeasure(int hundredthsInch) const {
  if (m_doc.m_page.measureMode == 1) return hundredthsInch;
  return int32_t(ConvertUnits(uint16_t(hundredthsInch), kLineTenthsMm, kLineHundredthsInch, false).value);
}

bool ReportScript::PageKey(int key) {
  std::string p;
  NextParam(p);
  PageSettings& page = m_doc.m_page;
  int v = 0;
  bool on = false;
  switch (key) {
    case kPageSize: {
      if (!parseCount(p, &v) || v > 3) return false;
      const Paper& paper = kPapers[v];
      page.paperCode = paper.code;
      int length = 0, width = 0;
      if (!m_doc.LookupPaperSize(paper.code, nullptr, &length, &width)) {
        length = paper.length;
        width = paper.width;
      }
      page.paperLength = length;
      page.paperWidth = width;
      break;
    }
    case kTopMargin: case kBottomMargin: case kLeftMargin: case kRightMargin: {
      if (!parseMeasure(p, 2, 9999, &v)) return false;
      int32_t* margin = key == kTopMargin      ? &page.topMargin
                        : key == kBottomMargin ? &page.bottomMargin
                        : key == kLeftMargin   ? &page.leftMargin
                                               : &page.rightMargin;
      *margin = ToReportMeasure(v);
      break;
    }
    case kLandscape:
      if (!parseBoolean(p, &on)) return false;
      page.landscape = on ? 1 : 0;
      break;
    case kInterlineSpacing:
      if (!parseBoolean(p, &on)) return false;
      // The page records keep the option inverted: 0 when it is on.
      m_doc.reportFiles().m_pageRecord.convertedFonts = on ? 0 : 1;
      return true;
    case kPreviewZoom:
      if (!parseCount(p, &v) || v > 2) return false;
      m_doc.m_savedPreviewZoom = v;
      return true;
    default:
      return false;
  }
  m_doc.RefreshPageMetrics();
  return true;
}

bool ReportScript::RecordKey(int key, std::string_view value) {
  PageRecordSettings& pr = m_doc.reportFiles().m_pageRecord;
  const bool down = pr.acrossDown != 0;
  std::string p;
  int v = 0;
  bool on = false;
  auto setColumns = [&](int columns, bool downOrder) { SetLabelStartPosition(m_doc, downOrder, columns); };
  switch (key) {
    case kAveryLabel:
      if (value.empty()) {
        pr.labelStockName.clear();
        return true;
      }
      return ApplyLabelStock(m_doc, std::string(value), false);
    case kRecordsAcross:
      NextParam(p);
      if (!parseCount(p, &v) || v > 999) return false;
      setColumns(v, down);
      return true;
    case kPrintColsAcross:
      NextParam(p);
      if (!parseBoolean(p, &on)) return false;
      setColumns(down ? pr.labelColumns : pr.recordColumnsLess1 + 1, !on);
      return true;
    case kRecordWidth: case kRecordHeight:
      NextParam(p);
      if (!parseMeasure(p, 2, 9999, &v)) return false;
      (key == kRecordWidth ? pr.recordWidth : pr.recordHeight) = ToReportMeasure(v);
      return true;
    default: {
      NextParam(p);
      if (!parseBoolean(p, &on)) return false;
      // The page records keep these options inverted: 0 when on.
      int32_t& option = key == kCompressRecordGroup   ? pr.compress
                        : key == kSuppressRecordLines ? pr.recordLines
                        : key == kBeginLineOnSemi     ? pr.semicolon
                        : key == kHeadFootSummary     ? pr.summary
                                                      : pr.recordBreak;
      option = on ? 0 : 1;
      return true;
    }
  }
}

// The first field of the list that is no duplicate and has the name, in
// any case: looked up in the composite's name index, not by walking the
// list, so a script of many fields is read in time linear in its lines.
FieldRecord* ReportScript::FindField(std::string_view name) const {
  CKesComposite* c = m_doc.composite();
  if (!c || name.empty()) return nullptr;
  for (const NamedField& n : c->FieldsNamed(name))
    if (!n.field->isDuplicate() && equalNoCase1252(n.field->name, name)) return n.field;
  return nullptr;
}

bool ReportScript::SortKey(std::string_view key) {
  int which = -1;
  for (int k : {kSortField, kSortOrder, kGroupField}) {
    std::string_view w = word(k);
    if (key.size() == w.size() + 1 && equalNoCase1252(key.substr(0, w.size()), w)) which = k;
  }
  if (which < 0) return false;
  char digit = key.back();
  if (digit < '1' || digit > '8') return false;
  const size_t level = size_t(digit - '1');
  std::string p;
  NextParam(p);
  if (which == kSortOrder) {
    bool ascending = false;
    if (!parseBoolean(p, &ascending)) return false;
    m_doc.m_sortDirections[level] = ascending ? 1 : 0;
    return true;
  }
  FieldRecord* f = FindField(p);
  if (!f) return false;
  const int32_t index = m_doc.composite()->IndexOfField(f);
  const auto sortFields = m_doc.m_sortFields;
  const auto groups = m_doc.m_groups;
  const bool given = m_groupFieldsGiven;
  if (which == kSortField) {
    m_doc.m_sortFields[level] = index;
    if (!m_groupFieldsGiven) m_doc.m_groups[level].field = index;
  } else {
    m_groupFieldsGiven = true;
    m_doc.m_groups[level].field = index;
  }
  // A ninth key (eight group fields and a sort field besides them) is
  // refused: the run sorts by eight.
  if (m_doc.CombinedSortKeyCount() > 8) {
    m_doc.m_sortFields = sortFields;
    m_doc.m_groups = groups;
    m_groupFieldsGiven = given;
    return false;
  }
  return true;
}

// ---- Band keys ----

bool ReportScript::ReadItemParams(ItemParams& params, bool characterAlignments) {
  std::string p;
  NextParam(params.name);
  if (NextParam(p) && !parseBoolean(p, &params.trim)) return false;
  if (NextParam(p)) {
    std::string_view v = p;
    params.relative = !v.empty() && v.front() == '+';
    if (params.relative) v.remove_prefix(1);
    int hundredths = 0;
    if (!parseMeasure(v, 2, 32767, &hundredths)) return false;
    params.position = hundredths / 10;
  }
  if (NextParam(p) && (!parseCount(p, &params.alignment) || params.alignment > (characterAlignments ? 5 : 2)))
    return false;
  if (NextParam(p)) {
    if (p.size() >= 5) return false;
    for (char ch : p) {
      switch (upperAscii(ch)) {
        case 'B': params.style |= 0x01; break;
        case 'I': params.style |= 0x02; break;
        case 'U': params.style |= 0x04; break;
        case 'S': params.style |= 0x08; break;
        default: break;
      }
    }
  }
  return true;
}

bool ReportScript::BandKey(int key, std::string_view) {
  std::string p;
  if (key == kPointSize) {
    NextParam(p);
    int size = 0;
    if (!parseMeasure(p, 1, 32767, &size) || (size != 0 && (size < 40 || size > 5000))) return false;
    m_pointSize = size;
    return true;
  }
  if (key == kNewPage) {
    NextParam(p);
    bool on = false;
    if (!parseBoolean(p, &on) || !on || m_itemOnLine || m_newPageGiven) return false;
    if (m_doc.IsHeaderFooterBand(m_doc.bandLine(m_bandLine).kind)) return false;
    m_doc.bandLine(m_bandLine).flags |= 0x01;
    m_newPageGiven = true;
    return true;
  }
  m_itemOnLine = true;
  if (m_newPageGiven || m_bandLine < 0) return false;
  ItemParams params;
  if (!ReadItemParams(params, key == kCharField || key == kCalcChar)) return false;
  // An item that would start beyond 253 tenths of an inch is refused
  // before anything is made for it.
  if (params.relative) params.position += m_currentX;
  params.relative = false;
  if (params.position > 253) return false;
  switch (key) {
    case kTextField: return TextKey(params);
    case kCalcChar: case kCalcNum: case kCalcDate: case kCalcDateTime: case kCalcTime:
      return CalcKey(key, params);
    default: return FieldKey(key, params);
  }
}

FieldRecord* ReportScript::PrepareField(const std::string& name, uint32_t wanted) {
  const std::string& master = isXbase() ? m_doc.xbase().m_masterFilePath : m_doc.m_masterTablePath;
  if (master.empty()) return nullptr;
  FieldRecord* f = FindField(name);
  if (!f || !typeFits(f, wanted)) return nullptr;
  if (!(f->flags & kFlagNewField)) {
    FieldRecord* copy = m_doc.CloneFieldItem(f);
    if (!copy) {
      m_doc.messages().ShowErrorOwned(nullptr, resourceString(kStrNoMemoryForField));
      return nullptr;
    }
    f = copy;
  }
  f->flags &= uint8_t(~kFlagNewField);
  f->itemFlags = (f->itemFlags & ~uint32_t(kItemDeleted | kItemCut)) | kItemField;
  f->savedMarks = uint16_t(f->savedMarks & ~kSavedNotPlaced);
  return f;
}

// The alignment word of a field's format by its type.
static uint32_t alignWord(uint32_t type, int alignment) {
  if (type & kKindNumeric) return uint32_t(alignment + 1) << 12;
  if (type & (kKindDate | kKindDateTime | kKindTime)) return uint32_t(alignment + 1) << 8;
  return kCharAlignWords[alignment];
}

bool ReportScript::FieldKey(int key, ItemParams& params) {
  FieldRecord* f = PrepareField(params.name, wantedType(key));
  if (!f) return false;
  std::string p;
  int width = 0, value = 0;
  uint32_t format = alignWord(f->type(), params.alignment);
  switch (key) {
    case kCharField:
      NextParam(p);
      if (!parseCount(p, &width) || width > 254) return false;
      break;
    case kNumField: {
      int integers = 0, decimals = 0, number = 0;
      bool noIntegers = true, noDecimals = true;
      if (NextParam(p) && !parseCount(p, &integers, &noIntegers)) return false;
      if (NextParam(p) && !parseCount(p, &decimals, &noDecimals)) return false;
      if (NextParam(p) && (!parseCount(p, &number) || number > 5)) return false;
      if (isXbase()) {
        if (noDecimals) decimals = f->decimals;
        if (noIntegers) integers = xbaseWidth(f) - f->decimals - (f->decimals ? 1 : 0);
      } else {
        // A field placed again is a copy of it: the column is the first's.
        const FieldRecord* source = f->isDuplicate() ? m_doc.composite()->FieldByIndex(uint32_t(f->linkedField)) : f;
        if (!source) source = f;
        const int column = source->columnPrecision > 0 ? source->columnPrecision : 0;
        if (noIntegers) integers = column ? column - source->columnScale : 6;
        if (noDecimals) decimals = column ? source->columnScale : 0;
        // A column of more figures than a number prints (NUMERIC(30,20))
        // gives the empty ones the width and decimals its field was given.
        if ((noIntegers || noDecimals) && integers + decimals > 20) {
          if (noDecimals) decimals = f->decimals;
          if (noIntegers) integers = std::max(f->width - decimals, 0);
        }
      }
      if (integers < 0 || (integers == 0 && decimals == 0) || integers + decimals > 20) return false;
      f->decimals = uint8_t(decimals);
      width = integers + decimals;
      format |= kNumberCodes[number];
      break;
    }
    case kDateField:
    case kDateTimeField:
      NextParam(p);
      if (!parseCount(p, &value) || value > 23) return false;
      format |= kDateCodes[value];
      if (key == kDateTimeField) {
        NextParam(p);
        if (!parseCount(p, &value) || value > 8) return false;
        f->format2 = kTimeCodes[value] | 0x30;
      }
      width = 8;
      break;
    case kTimeField:
      NextParam(p);
      if (!parseCount(p, &value) || value > 8) return false;
      f->format2 = kTimeCodes[value];
      break;
    default:
      return false;
  }
  ApplyFieldAttributes(f, params, width, format);
  std::string text;
  m_doc.BuildFieldFillText(f, true, char(m_doc.Pictures().GetTemplateFillChar(f->typeface)), text);
  if (key == kDateTimeField) f->width = 8;
  return PlaceItem(f, params, m_doc.m_settings.fieldNames ? std::string_view(f->name) : std::string_view(text));
}

void ReportScript::ApplyFieldAttributes(FieldRecord* f, const ItemParams& params, int width, uint32_t format) {
  if (width != 0) f->width = width;
  f->format = format;
  if (params.trim) f->itemFlags &= ~uint32_t(kItemUntrimmed);
  else f->itemFlags |= kItemUntrimmed;
  f->style = params.style;
  const int chars = m_doc.GetFieldWidthChars(f);
  m_doc.SetFieldWidth(f, chars, !f->isMemo());
  f->length = uint8_t(std::clamp(chars, 0, 255));
}

bool ReportScript::TextKey(ItemParams& params) {
  const std::string& v = params.name;
  // The text stands between quotes: at least one character, at most the
  // 254 a text item holds, of any script (a kept letter is one).
  if (v.size() < 3 || v.front() != '"' || v.back() != '"') return false;
  std::string_view text = std::string_view(v).substr(1, v.size() - 2);
  const size_t chars = cp1252CharCount(text);
  if (chars > kMaxTextItemChars) return false;
  const uint8_t textFlags = uint8_t((params.alignment + 1) << 4);
  TextItem* t = m_doc.CreateTextItem(text, m_bandLine, 0, int(chars), params.style, textFlags, params.trim);
  if (!t) return true;
  // A blank is kept as the fill character, as the layout keeps a typed
  // one: the run drops a blank that follows an empty field, and a text of
  // blanks alone prints nothing that keeps its line.
  std::replace(t->text.begin(), t->text.end(), ' ', char(m_doc.Pictures().GetTemplateFillChar(t->typeface)));
  return PlaceItem(t, params, text);
}

FieldRecord* ReportScript::MakeTotal(int key, const std::string& name, const std::string& typeText) {
  std::string p;
  const int type = typeText[0] - '0';
  const bool character = key != kCalcNum;
  if (type < 0 || type > kTotalVariance ||
      (character && type != kTotalCount && type != kTotalMinimum && type != kTotalMaximum))
    return nullptr;
  NextParam(p);
  FieldRecord* target = FindField(p);
  if (!target) return nullptr;
  uint8_t reset = 0, accumulation = 0;
  NextParam(p);
  if (p.empty()) return nullptr;
  const char r = upperAscii(p[0]);
  if (r >= '1' && r <= '8') reset = uint8_t(r - '1');
  else if (r == 'G') reset = kLevelGrand;
  else if (r == 'P') reset = kLevelPage;
  else return nullptr;
  NextParam(p);
  if (p.empty()) return nullptr;
  const char a = upperAscii(p[0]);
  if (a >= '1' && a <= '8') accumulation = uint8_t(a - '1');
  else if (a == 'A') accumulation = kLevelAutomatic;
  else if (a == 'E') accumulation = kLevelEveryRecord;
  else if (a == 'P') accumulation = kLevelPage;
  else return nullptr;
  bool running = false;
  if (!NextParam(p) || !parseBoolean(p, &running)) return nullptr;

  uint32_t typeBits = 0;
  switch (key) {
    case kCalcNum: typeBits = kKindNumeric; break;
    case kCalcDate: typeBits = kKindDate; break;
    // Datetime and time totals keep their own type.
    case kCalcDateTime: typeBits = kKindDateTime; break;
    case kCalcTime: typeBits = kKindTime; break;
    default: break;
  }
  // A count is a number, whichever key made it. The least or greatest of
  // a field is a value of the field's own kind (of a logical field a
  // logical value): a key of another kind cannot hold it.
  const uint32_t targetType = target->type();
  if (type == kTotalCount) {
    typeBits = kKindNumeric;
  } else if (type == kTotalMinimum || type == kTotalMaximum) {
    const bool dated = targetType & (kKindDate | kKindDateTime | kKindTime);
    const bool holds = key == kCalcNum ? targetType == kKindNumeric
                       : key == kCalcChar ? !dated && targetType != kKindNumeric
                                          : dated;
    if (!holds) return nullptr;
    if (key == kCalcChar && targetType == kKindLogical) typeBits = kKindLogical;
  } else if (targetType != kKindNumeric && targetType != kKindLogical) {
    // A sum, an average or a spread is of numbers (of a logical field, its
    // true values), as the Total Field dialog offers them: text or days
    // would add up to nothing the report means.
    return nullptr;
  }

  CKesComposite* c = m_doc.composite();
  FieldRecord* f = m_doc.AddTempField();
  if (!f) return nullptr;
  f->name = name.substr(0, cp1252BytesOfChars(name, 129));
  f->itemFlags = kItemField | kItemUntrimmed;
  f->flags = uint8_t(kFlagTotal | (running ? 0 : kFlagPreprocessed));
  f->format = target->format;
  f->tableSlot = target->tableSlot;
  f->linkedField = c->IndexOfField(target);
  f->resetLevel = reset;
  f->accumulation = accumulation;
  f->totalType = uint8_t(type);
  f->colour = uint8_t(m_doc.m_settings.defaultColour);
  f->kind = typeBits | kKindNotColumn;
  if (target->isTotal() || (target->kind & kKindOnTotal)) f->kind |= kKindOnTotal;
  return f;
}

bool ReportScript::CalcKey(int key, ItemParams& params) {
  CKesComposite* c = m_doc.composite();
  if (!c) return false;
  std::string p;
  int width = 0, integers = 0, decimals = 0, number = 0, date = 0, time = 0;
  bool noIntegers = true, noDecimals = true;
  switch (key) {
    case kCalcChar:
      NextParam(p);
      if (!parseCount(p, &width) || width < 1 || width > 254) return false;
      break;
    case kCalcNum:
      if (NextParam(p) && !parseCount(p, &integers, &noIntegers)) return false;
      if (NextParam(p) && !parseCount(p, &decimals, &noDecimals)) return false;
      if (NextParam(p) && (!parseCount(p, &number) || number > 5)) return false;
      break;
    case kCalcDate:
    case kCalcDateTime:
      NextParam(p);
      if (!parseCount(p, &date) || date > 23) return false;
      if (key == kCalcDate) break;
      [[fallthrough]];
    case kCalcTime:
      NextParam(p);
      if (!parseCount(p, &time) || time > 8) return false;
      break;
    default:
      return false;
  }
  NextParam(p);
  const std::string name = params.name.substr(0, cp1252BytesOfChars(params.name, 254));
  // A new field needs a name no other field has.
  if (p.empty() || name.empty() || FindField(name)) return false;
  FieldRecord* f = nullptr;
  if (p.front() == '"') {
    std::string_view expression = std::string_view(p).substr(1);
    if (!expression.empty() && expression.back() == '"') expression.remove_suffix(1);
    // Ordered once the script ends, as its items are.
    int parseError = 0;
    f = c->CreateCalcFromText(name, expression, false, nullptr, false, &parseError);
    if (!f) {
      // The compile's own message with the calculation's name, before the
      // line is refused.
      if (parseError) {
        std::string text = formatMessageText(resourceString(kStrCalcMustBeEdited), {FormatArg(name)});
        text += "\r\n";
        text += formatMessageText(CompileErrorMessage(parseError), {FormatArg(name)});
        m_doc.messages().ShowErrorOwned(nullptr, text);
      }
      return false;
    }
    if (!typeFits(f, wantedType(key))) {
      c->DeleteField(f);
      return false;
    }
    f->flags &= uint8_t(~kFlagNewField);
    f->itemFlags = kItemField | kItemUntrimmed;
    f->colour = uint8_t(m_doc.m_settings.defaultColour);
    if (key == kCalcNum && ((integers == 0 && decimals == 0) || integers + decimals > 20)) {
      c->DeleteField(f);
      return false;
    }
  } else {
    f = MakeTotal(key, name, p);
    if (!f) return false;
    if (key == kCalcNum) {
      const FieldRecord* target = c->FieldByIndex(uint32_t(f->linkedField));
      const int W = isXbase() ? xbaseWidth(target) : target->width, D = target->decimals;
      const bool count = f->totalType == kTotalCount;
      if (isXbase()) {
        if (noDecimals && !count) decimals = D;
        if (noIntegers) {
          integers = W;
          if (D && !count) integers -= D + 1;
          if (integers + decimals < 20) ++integers;
          if (f->totalType == kTotalSum && integers + decimals < 20) ++integers;
        }
      } else {
        if (noDecimals && W != 0 && !count) decimals = D;
        // The target's width holds its decimals: integers taken from it
        // leave them out; integers the script gives are integer digits.
        if (noIntegers) {
          integers = W != 0 ? W : 6;
          if (decimals != 0 && !count) integers -= decimals;
        }
        if (integers + decimals < 20) ++integers;
        if (f->totalType == kTotalSum && integers + decimals < 20) ++integers;
      }
      if (integers < 0 || (integers == 0 && decimals == 0) || integers + decimals > 20) {
        c->DeleteField(f);
        return false;
      }
    }
  }
  uint32_t format = alignWord(f->type(), params.alignment);
  if (key == kCalcNum) {
    f->decimals = uint8_t(decimals);
    width = integers + decimals;
    format |= kNumberCodes[number];
  } else if (f->type() == kKindNumeric) {
    // A count made by another key is a whole number, as wide as the key
    // gives (a date key gives no width: as wide as any count).
    if (width == 0) width = kCountWidth;
    f->decimals = 0;
    format |= kNumberCodes[0];
  } else if (key != kCalcChar) {
    if (key != kCalcTime) format |= kDateCodes[date];
    if (key != kCalcDate) f->format2 = kTimeCodes[time] | (key == kCalcDateTime ? 0x30 : 0);
  }
  ApplyFieldAttributes(f, params, width, format);
  // The fill text sets a datetime or time field's width to its picture's:
  // the stored width of a date, datetime or time calculation is 8.
  std::string text;
  m_doc.BuildFieldFillText(f, true, char(m_doc.Pictures().GetTemplateFillChar(f->typeface)), text);
  if ((key == kCalcDate || key == kCalcDateTime || key == kCalcTime) && f->type() != kKindNumeric) f->width = 8;
  return PlaceItem(f, params, m_doc.m_settings.fieldNames ? std::string_view(f->name) : std::string_view(text));
}

// ---- Placing ----

// The width of text in pixels in the font an item placed now takes:
// measured once for each font and text, as a script places many items of
// the same fill text (a few thousand texts are kept). The key names the
// font by what makes it: the default font's own description, and with a
// point size the face and height the item's font is made of.
int ReportScript::ItemTextWidth(std::string_view text) {
  DocFonts& fonts = m_doc.m_docFonts;
  const ScreenFont* standard = fonts.Get(fonts.defaultFont ? fonts.defaultFont : fonts.StockFont());
  if (standard && (!m_described || !(standard->font == m_describedFont))) {
    m_describedFont = standard->font;
    m_fontDescription = standard->font.key().toStdString();
    m_described = true;
  }
  // The key is built in a buffer kept between calls: a script of many
  // items of one font and text measures the text once and allocates
  // nothing for the others.
  std::string& key = m_widthKey;
  key.assign(standard ? std::string_view(m_fontDescription) : std::string_view());
  if (m_pointSize != 0) {
    const int index = m_doc.output().m_defaultFontIndex;
    const uint8_t* entry = index >= 0 ? m_doc.output().m_FontTable.entry(size_t(index)) : nullptr;
    key += '|';
    if (entry) key += fontEntryFace(entry);
    char pixels[16];
    const auto end = std::to_chars(pixels, pixels + sizeof pixels, m_doc.FontHeightToPixels(m_pointSize)).ptr;
    key += '|';
    key.append(pixels, end);
  }
  key += '|';
  key += text;
  if (auto it = m_textWidths.find(key); it != m_textWidths.end()) return it->second;
  uint32_t fontId = fonts.defaultFont, made = 0;
  if (m_pointSize != 0) {
    made = m_doc.CreateItemFont(m_doc.output().m_defaultFontIndex, 0, m_pointSize);
    if (made) fontId = made;
  }
  const ScreenFont* font = fonts.Get(fontId ? fontId : fonts.StockFont());
  const int pixels = font ? int(gdi::textWidth(font->font, text)) : m_doc.ColumnsToPixels(1);
  // The item takes its own font when the layout's metrics are made.
  if (made) fonts.Delete(made);
  if (font) {
    if (m_textWidths.size() >= kKeptTextWidths) m_textWidths.clear();
    m_textWidths.emplace(key, pixels);
  }
  return pixels;
}

// The width the layout gives a field item in the font it takes now.
int ReportScript::FieldItemWidth(LayoutItem* item) {
  DocFonts& fonts = m_doc.m_docFonts;
  uint32_t fontId = fonts.defaultFont, made = 0;
  if (m_pointSize != 0 && (made = m_doc.CreateItemFont(m_doc.output().m_defaultFontIndex, 0, m_pointSize)))
    fontId = made;
  // The picture a time or datetime is measured by would set its stored
  // width: the width the key gave stays.
  auto* f = static_cast<FieldRecord*>(item);
  const int32_t stored = f->width;
  const int width = m_doc.MeasureItem(item, fontId ? fontId : fonts.StockFont()).width;
  f->width = stored;
  if (made) fonts.Delete(made);
  return width;
}

bool ReportScript::PlaceItem(LayoutItem* item, const ItemParams& params, std::string_view text) {
  const int x = params.position;
  if (m_pointSize != 0) item->pointSize = m_pointSize;
  // The item is measured in the layout's fonts, whose inch is the layout's
  // (the columns of an inch), a field as wide as the layout makes it: an
  // item placed at "+0" starts at the next tenth of an inch the item does
  // not reach.
  const int pixels = (item->itemFlags & kItemField) && !m_doc.m_settings.fieldNames ? FieldItemWidth(item)
                                                                                    : ItemTextWidth(text);
  const int pitch = m_doc.m_nPitch > 0 ? m_doc.m_nPitch : 10;
  const int inch = std::max(m_doc.LayoutInchX(), 1);
  m_currentX = x + (pixels * 10 + inch - 1) / inch;
  item->column = pitch == 10 ? x : (x * pitch + 5) / 10;
  item->left = m_doc.ColumnsToPixels(item->column);
  item->bandLine = uint8_t(m_bandLine);
  return true;
}

// ---- The run ----

// Every line of the script: false after the invalid-parameter message,
// or in silence when the script does not open or is empty, or when the
// program was asked to end (its caller says so).
static bool ReadScriptLines(ReportScript& script) {
  if (!script.Open()) return false;
  if (const int first = script.ReadLine(); first != 1) {
    if (first < 0) script.ShowLineFault(first);
    return false;
  }
  if (!script.ReadSectionHeader()) {
    script.ShowInvalid(script.m_line);
    return false;
  }
  int read;
  while ((read = script.ReadLine()) == 1) {
    if (runAbortRequested()) {
      script.Close();
      return false;
    }
    if (script.DispatchKeyLine() || script.ReadSectionHeader()) continue;
    script.Close();
    script.ShowInvalid(script.m_line);
    return false;
  }
  script.Close();
  if (read < 0) {
    script.ShowLineFault(read);
    return false;
  }
  return true;
}

bool ReportScript::ShowHeadFault() {
  for (int read; (read = ReadLine()) != 0;) {
    if (read < 0) {
      ShowLineFault(read);
      return true;
    }
    if (const Section* s = FindSection(m_line)) {
      m_section = s;
      continue;
    }
    // The script begins with a section; a key line of [Report] names a
    // key of that section.
    if (!m_section || m_section->kind != SectionKind::Report) {
      if (m_section) continue;
      ShowInvalid(m_line);
      return true;
    }
    const size_t eq = m_line.find('=');
    const int key = eq == std::string::npos ? -1 : ReportKeyOf(std::string_view(m_line).substr(0, eq));
    std::string_view value = eq == std::string::npos ? std::string_view() : std::string_view(m_line).substr(eq + 1);
    while (!value.empty() && isWhiteSpace(value.front())) value.remove_prefix(1);
    if (key < 0 || (key == kMasterTable && value.empty())) {
      ShowInvalid(m_line);
      return true;
    }
    if (key == kMasterTable) return false;
  }
  return false;
}

bool ShowScriptHeadFault(CKesDoc& doc, const std::string& path) {
  ReportScript script(doc);
  return script.Load(path) && script.ShowHeadFault();
}

bool RunReportScript(CKesDoc& doc) {
  ReportScript script(doc);
  doc.m_savedPreviewZoom = 1;
  for (int i = 0; i < kMaxBandLines; ++i) doc.bandLine(i).kind = kBandEnd;
  doc.RecountBandLines();

  // The items and calculations the script made are ordered once,
  // whatever its end. Its fields are taken from the heap in blocks, its
  // calculations translated into SQL together when it ends.
  CKesComposite* c = doc.composite();
  bool read = false;
  {
    auto bulk = c->BulkFieldRecords();
    read = ReadScriptLines(script);
  }
  c->BuildReadingOrder(false);
  FieldRecord* cycle = c->OrderByDependency();
  if (!read) return false;
  if (cycle) c->ReportEvalOrderError(cycle);
  doc.UpdateViewsWithHint(107);
  doc.UpdateViewsWithHint(108);
  doc.m_bReportLoaded = true;
  // Measuring the items orders them again as they now stand.
  doc.RecalcItemMetrics(0, 0, 1);
  FinishNewReport(doc);
  doc.SetModifiedFlag(true);

  // Preview or print once the layout view can: it exists, a printer is
  // chosen and its font table is not empty.
  const bool canPrint = doc.view(CKesDoc::kLayoutView) && !doc.m_printerDevice.empty() &&
                        doc.output().m_FontTable.count() != 0;
  if (script.actionFlags && canPrint) {
    if (auto* layout = dynamic_cast<CKesView*>(doc.view(CKesDoc::kLayoutView))) {
      if (script.actionFlags & 0x01) layout->PostCommand(CKesView::kCmdFilePrintPreview);
      if (script.actionFlags & 0x02) layout->PostCommand(CKesView::kCmdFilePrintNow);
    }
  }
  return true;
}

}  // namespace kes
