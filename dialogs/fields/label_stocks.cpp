// Label stocks: the value parser, and the reading, describing,
// converting and applying of a stock for a document (label_stocks.h).
#include "dialogs/fields/label_stocks.h"

#include <algorithm>
#include <cstdio>

#include "document/kes_doc.h"
#include "model/band_line.h"
#include "platform/char_case.h"
#include "platform/gdi/dc.h"
#include "platform/helpers.h"
#include "platform/library_manager.h"
#include "platform/profile.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr char kLabelsSection[] = "Labels";
constexpr size_t kFieldMax = 25;
constexpr int kLabelFields = 10;

// The kinds: letter and word.
struct LabelKindRow {
  char letter;
  uint32_t word;
};
constexpr LabelKindRow kLabelKinds[] = {{'U', 1100}, {'L', 2233}, {'A', 2236}, {'P', 1099}, {'M', 1098}};
constexpr uint32_t kStrAcross = 1096, kStrDown = 1097, kStrInches = 2072, kStrCentimetres = 2073;

bool leadSkip(unsigned char c) { return c < 33 || c == '=' || c > 165; }
bool trailSkip(unsigned char c) { return c < 33 || c == ';' || c > 165; }

// Field k (0-based) of the value, or false when its comma is missing.
bool labelField(std::string_view value, size_t& at, bool last, std::string& out) {
  while (at < value.size() && leadSkip(static_cast<unsigned char>(value[at]))) ++at;
  size_t end = value.size();
  if (!last) {
    end = value.find(',', at);
    if (end == std::string_view::npos) return false;
  }
  out.assign(value.substr(at, std::min(end - at, kFieldMax)));
  while (out.size() > 1 && trailSkip(static_cast<unsigned char>(out.back()))) out.pop_back();
  at = last ? end : end + 1;
  return true;
}

// Digits with at most one point: the value times scale (10 or 100), the
// next digit rounding half up, limited to 9999; false for other text.
bool labelDecimal(const std::string& text, uint32_t scale, uint16_t& out) {
  if (text.empty()) return false;
  uint32_t whole = 0, fraction = 0, fractionDigits = 0;
  bool point = false, roundUp = false;
  const uint32_t wanted = scale == 100 ? 2 : 1;
  for (char c : text) {
    if (c == '.') {
      if (point) return false;
      point = true;
    } else if (c >= '0' && c <= '9') {
      if (!point) whole = std::min<uint32_t>(whole * 10 + uint32_t(c - '0'), 100000);
      else if (fractionDigits < wanted) fraction = fraction * 10 + uint32_t(c - '0'), ++fractionDigits;
      else if (fractionDigits++ == wanted) roundUp = c >= '5';
    } else {
      return false;
    }
  }
  for (; fractionDigits < wanted; ++fractionDigits) fraction *= 10;
  out = uint16_t(std::min<uint32_t>(whole * scale + fraction + (roundUp ? 1 : 0), 9999));
  return true;
}

// A count: the same characters, the whole part, 0 counting as 1.
bool labelCount(const std::string& text, int limit, int16_t& out) {
  uint16_t scaled = 0;
  if (!labelDecimal(text, 100, scaled)) return false;
  long whole = 0;
  for (char c : text) {
    if (c == '.') break;
    whole = std::min<long>(whole * 10 + (c - '0'), 100000);
  }
  out = int16_t(std::clamp<long>(whole, 1, limit));
  return true;
}

std::string twoDecimals(uint16_t v) {
  std::string s;
  intToStr(v, s, 2, '.');
  return s;
}

}  // namespace

bool ParseLabelStock(std::string_view name, std::string_view value, LabelStock& out) {
  value = value.substr(0, kLabelValueMax);
  std::string f[kLabelFields];
  size_t at = 0;
  for (int k = 0; k < kLabelFields; ++k)
    if (!labelField(value, at, k == kLabelFields - 1, f[k])) return false;
  LabelStock s;
  s.name = std::string(name.substr(0, kLabelNameMax));
  s.description = f[0].substr(0, kLabelDescriptionMax);
  const char letter = f[1].empty() ? 0 : char(toupper(static_cast<unsigned char>(f[1][0])));
  const auto kind = std::find_if(std::begin(kLabelKinds), std::end(kLabelKinds),
                                 [letter](const LabelKindRow& r) { return r.letter == letter; });
  if (kind == std::end(kLabelKinds)) return false;
  s.kind = uint8_t(kind - std::begin(kLabelKinds));
  const uint32_t scale = s.kind == kLabelA4 ? 10 : 100;
  if (!labelDecimal(f[2], scale, s.labelHeight) || !labelDecimal(f[3], scale, s.labelWidth) ||
      !labelCount(f[4], 99, s.across) || !labelCount(f[5], 999, s.down) ||
      !labelDecimal(f[6], scale, s.topBottomMargin) || !labelDecimal(f[7], scale, s.leftRightMargin) ||
      !labelDecimal(f[8], scale, s.horizontalPitch) || !labelDecimal(f[9], scale, s.verticalPitch))
    return false;
  out = std::move(s);
  return true;
}

std::string LabelsIniPath(const CKesDoc& doc) {
  return doc.m_labelsIniPath.empty() ? libraryManager().GetLabelsIniPath() : doc.m_labelsIniPath;
}

std::vector<std::string> LabelStockNames(const CKesDoc& doc) { return profileKeys(LabelsIniPath(doc), kLabelsSection); }

bool ReadLabelStock(const CKesDoc& doc, const std::string& name, LabelStock& out) {
  if (name.empty()) return false;
  const std::string file = LabelsIniPath(doc);
  char value[kLabelValueMax + 1] = {};
  std::string key = name;
  // A name the report keeps cut to 15 characters finds its stock by
  // those characters.
  if (!profileValue(file, kLabelsSection, key) && name.size() == kLabelNameMax)
    for (const std::string& k : profileKeys(file, kLabelsSection))
      if (equalNoCaseAscii(std::string_view(k).substr(0, kLabelNameMax), name)) {
        key = k;
        break;
      }
  getPrivateProfileString(kLabelsSection, key.c_str(), "", value, sizeof value, file);
  return value[0] && ParseLabelStock(key, value, out);
}

std::string DescribeLabelStock(const LabelStock& s) {
  std::string text = s.description;
  char suffix[160];
  std::snprintf(suffix, sizeof suffix, " (%s, %d %s, %d %s, %s x %s %s)",
                std::string(resourceString(kLabelKinds[std::min<size_t>(s.kind, 4)].word)).c_str(), s.across,
                std::string(resourceString(kStrAcross)).c_str(), s.down, std::string(resourceString(kStrDown)).c_str(),
                twoDecimals(s.labelWidth).c_str(), twoDecimals(s.labelHeight).c_str(),
                std::string(resourceString(s.kind == kLabelA4 ? kStrCentimetres : kStrInches)).c_str());
  if (text.size() + std::char_traits<char>::length(suffix) < 334) text += suffix;
  return text;
}

void ConvertLabelStock(const CKesDoc& doc, LabelStock& s) {
  const int source = s.kind == kLabelA4 ? kUnitTenthsMm : kUnitHundredthsInch;
  const int target = doc.m_page.measureMode == 1 ? kUnitHundredthsInch : kUnitTenthsMm;
  auto convert = [&](uint16_t& v, bool height) {
    v = uint16_t(std::min<uint32_t>(ConvertUnitsAtPitch(v, target, source, doc.m_nPitch, height).value, 0xFFFF));
  };
  convert(s.labelHeight, true);
  convert(s.labelWidth, false);
  convert(s.topBottomMargin, true);
  convert(s.leftRightMargin, false);
  convert(s.horizontalPitch, false);
  convert(s.verticalPitch, true);
}

namespace {

// For a Letter or A4 stock, the printer's paper of that size (within
// 0.3 mm); null for the other kinds, or when the printer has none such.
const gdi::PrinterPaper* stockPaper(const LabelStock& s, const std::vector<gdi::PrinterPaper>& papers) {
  if (s.kind != kLabelLetter && s.kind != kLabelA4) return nullptr;
  const int width = s.kind == kLabelLetter ? 2159 : 2100, length = s.kind == kLabelLetter ? 2794 : 2970;
  for (const gdi::PrinterPaper& p : papers)
    if (std::abs(p.width - width) <= 3 && std::abs(p.length - length) <= 3) return &p;
  return nullptr;
}

constexpr int kLetterWidth = 2159, kLetterLength = 2794;
// What a stock's labels may reach past its paper, in tenths of a
// millimetre: a sixteenth of an inch, for the rounding of its sizes to
// hundredths (three labels of 2.625 in kept as 2.63).
constexpr double kLabelSlack = 15.875;

}  // namespace

bool LabelStockFits(const CKesDoc& doc, const LabelStock& s) {
  const std::vector<gdi::PrinterPaper> papers = doc.PrinterPapers();
  const gdi::PrinterPaper* found = stockPaper(s, papers);
  double width = found ? found->width : doc.m_page.paperWidth, length = found ? found->length : doc.m_page.paperLength;
  if (width <= 0 || length <= 0) width = kLetterWidth, length = kLetterLength;
  // The stock's sizes in tenths of a millimetre.
  const double unit = s.kind == kLabelA4 ? 1.0 : 2.54;
  const double labelWidth = s.labelWidth * unit, labelHeight = s.labelHeight * unit;
  const double across = (s.across - 1) * (s.horizontalPitch * unit) + labelWidth;
  const double down = (s.down - 1) * (s.verticalPitch * unit) + labelHeight;
  double sides = 2.0 * s.leftRightMargin * unit, ends = 2.0 * s.topBottomMargin * unit;
  if (s.kind == kLabelPin) {
    // A Pin stock's paper across is its form; its labels are centred on
    // the form and on their pitch down.
    width = s.leftRightMargin * unit;
    sides = 0;
    ends = std::max(0.0, (double(s.verticalPitch) - s.labelHeight) * unit);
  }
  return sides + across <= width + kLabelSlack && ends + down <= length + kLabelSlack;
}

void SetLabelStartPosition(CKesDoc& doc, bool down, int columns) {
  PageRecordSettings& pr = doc.reportFiles().m_pageRecord;
  pr.acrossDown = down ? 1 : 0;
  pr.recordColumnsLess1 = down ? 0 : std::max(columns - 1, 0);
  pr.labelColumns = down ? columns : 1;
  doc.m_page.downColumns = int16_t(pr.labelColumns);
}

bool ApplyLabelStock(CKesDoc& doc, const std::string& name, bool down) {
  PageRecordSettings& pr = doc.reportFiles().m_pageRecord;
  PageSettings& page = doc.m_page;
  if (name.empty()) {
    pr.labelStockName.clear();
    return false;
  }
  LabelStock s;
  if (!ReadLabelStock(doc, name, s) || !LabelStockFits(doc, s)) return false;
  pr.labelStockName = s.name;
  ConvertLabelStock(doc, s);
  SetLabelStartPosition(doc, down, s.across);
  pr.recordWidth = s.horizontalPitch;
  pr.recordHeight = s.verticalPitch;
  page.topMargin = page.bottomMargin = s.topBottomMargin;
  page.leftMargin = page.rightMargin = s.leftRightMargin;
  page.landscape = 0;
  if (s.kind == kLabelLetter || s.kind == kLabelA4) {
    // The printer's paper of that size; else the paper stays.
    const std::vector<gdi::PrinterPaper> papers = doc.PrinterPapers();
    if (const gdi::PrinterPaper* p = stockPaper(s, papers)) {
      page.paperCode = uint16_t(p->code);
      page.paperLength = p->length;
      page.paperWidth = p->width;
    }
  } else if (s.kind == kLabelPin) {
    // A form narrower than its labels leaves no margin.
    page.topMargin = page.bottomMargin = std::max(0, (int(s.verticalPitch) - int(s.labelHeight)) / 2);
    const int used = (s.across - 1) * int(s.horizontalPitch) + int(s.labelWidth);
    page.leftMargin = page.rightMargin = std::max(0, (int(s.leftRightMargin) - used) / 2);
  }
  // The run reads its margins from the page metrics.
  doc.RefreshPageMetrics();
  return true;
}

}  // namespace kes
