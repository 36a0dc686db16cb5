/*
 * Keeps printer settings as a DevMode byte record and turns them into the PrinterSettings that a
 * printer context is created with. printerDefaults builds a complete record, mergeStoredDevMode
 * lays the valid fields of a saved one over it, and settingsOf reads the result. The field bits
 * tie these steps together, since they say which values count. Other helpers choose the default
 * printer and list papers, with the program's PDF printer as the fallback.
 */
#include "platform/gdi/devmode.h"

#include <QPageSize>
#include <QPrinterInfo>
#include <algorithm>

#include "platform/profile.h"

namespace kes::gdi {

// The four bytes are joined lowest first, so the result depends on neither the machine's byte
// order nor alignment. Bytes 03 01 00 00 give 0x0103.
uint32_t DevMode::fields() const {
  return uint32_t(bytes[kDmFields]) | uint32_t(bytes[kDmFields + 1]) << 8 | uint32_t(bytes[kDmFields + 2]) << 16 |
         uint32_t(bytes[kDmFields + 3]) << 24;
}

void DevMode::setFields(uint32_t f) {
  for (int i = 0; i < 4; ++i) bytes[kDmFields + i] = uint8_t(f >> (8 * i));
}

std::string DevMode::deviceName() const {
  const auto* begin = reinterpret_cast<const char*>(bytes.data());
  // The search stops after 32 bytes, because a name that fills the field has no terminator.
  return std::string(begin, std::find(begin, begin + 32, '\0'));
}

bool printerAvailable(const std::string& name) { return name == kPdfPrinterName || printerExists(name); }

// Tries the profile's device entry, then the system's default, then the PDF printer, so the result
// is a usable name even without printers. A profile entry naming an unavailable printer is passed
// over.
std::string defaultPrinterOrPdf() {
  const std::string device = printerEntryField(profileString(kWinIni, "windows", "device", ""), 0);
  if (!device.empty() && printerAvailable(device)) return device;
  std::string name = defaultPrinterName();
  return name.empty() ? std::string(kPdfPrinterName) : name;
}

// Fields count from 0 and lose their surrounding spaces: field 1 of "A, B ,C" is "B". A missing or
// blank field gives an empty string.
std::string printerEntryField(const std::string& entry, int n) {
  size_t start = 0;
  for (int i = 0; i < n; ++i) {
    start = entry.find(',', start);
    if (start == std::string::npos) return {};
    ++start;
  }
  // For the last field find gives npos, and the resulting oversized count makes substr run to the
  // end.
  std::string field = entry.substr(start, entry.find(',', start) - start);
  const size_t first = field.find_first_not_of(' '), last = field.find_last_not_of(' ');
  return first == std::string::npos ? std::string() : field.substr(first, last - first + 1);
}

namespace {

// The upper bound keeps the user-defined code out, so callers that accept it must test for it
// themselves.
bool knownPaper(int code) { return code >= 1 && code < kPaperUser && QPageSize::id(code) != QPageSize::Custom; }

// One field of the layout with the rule of its valid values.
struct MergedField {
  uint32_t bit;
  uint16_t offset;
  bool (*valid)(int value);
};

// The stored fields that may replace a printer's own. Scale is not among them, so a stored scale
// is ignored. The negative print qualities pass here, and settingsOf turns them into 600.
constexpr MergedField kMerged[] = {
    {DM_ORIENTATION, kDmOrientation, [](int v) { return v == 1 || v == 2; }},
    {DM_PAPERSIZE, kDmPaperSize, [](int v) { return knownPaper(v) || v == kPaperUser; }},
    {DM_PAPERLENGTH, kDmPaperLength, [](int v) { return v > 0; }},
    {DM_PAPERWIDTH, kDmPaperWidth, [](int v) { return v > 0; }},
    {DM_COPIES, kDmCopies, [](int v) { return v >= 1 && v <= 9999; }},
    {DM_DEFAULTSOURCE, kDmDefaultSource, [](int v) { return v >= 1 && v <= 0x7FFF; }},
    {DM_PRINTQUALITY, kDmPrintQuality, [](int v) { return (v >= -4 && v <= -1) || (v >= 72 && v <= 4800); }},
    {DM_YRESOLUTION, kDmYResolution, [](int v) { return v >= 72 && v <= 4800; }},
    {DM_COLLATE, kDmCollate, [](int v) { return v == 0 || v == 1; }},
};

}  // namespace

DevMode printerDefaults(const std::string& printerName) {
  DevMode dm;
  // At most 31 characters are copied, which leaves the last of the name's 32 bytes for the
  // terminator.
  std::copy_n(printerName.begin(), std::min<size_t>(printerName.size(), 31), dm.bytes.begin());
  dm.set(kDmSpecVersion, 0x400);
  dm.set(kDmSize, int(kDevModeSize));
  // Letter stands unless the printer reports a default paper with a known code.
  int paper = 1;
  if (printerName != kPdfPrinterName) {
    QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(printerName));
    if (!info.isNull() && knownPaper(info.defaultPageSize().windowsId())) paper = info.defaultPageSize().windowsId();
  }
  dm.set(kDmOrientation, 1);
  dm.set(kDmPaperSize, paper);
  dm.set(kDmScale, 100);
  dm.set(kDmCopies, 1);
  dm.set(kDmDefaultSource, 1);
  dm.set(kDmPrintQuality, 600);
  dm.set(kDmYResolution, 600);
  dm.set(kDmCollate, 1);
  // The length and width bits stay clear. With both set, settingsOf would take the sheet as
  // user-defined.
  dm.setFields(DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DEFAULTSOURCE | DM_PRINTQUALITY | DM_YRESOLUTION |
               DM_COLLATE);
  return dm;
}

bool mergeStoredDevMode(DevMode& printer, const uint8_t* stored, size_t size) {
  // Both the buffer and the size the record states for itself must cover the full layout. On false
  // the printer's record is unchanged.
  if (!stored || size < kDevModeSize) return false;
  DevMode in;
  std::copy_n(stored, kDevModeSize, in.bytes.begin());
  if (uint16_t(in.get(kDmSize)) < kDevModeSize) return false;
  const uint32_t given = in.fields();
  uint32_t fields = printer.fields();
  for (const MergedField& f : kMerged) {
    // A field that is unflagged or out of range keeps the printer's value, so one bad entry does
    // not spoil the others. Copies of 0 are skipped, for example, while a valid orientation beside
    // them is still taken.
    if (!(given & f.bit) || !f.valid(in.get(f.offset))) continue;
    printer.set(f.offset, in.get(f.offset));
    fields |= f.bit;
  }
  // A user-defined size stands only with its length and width.
  if (printer.get(kDmPaperSize) == kPaperUser &&
      (printer.get(kDmPaperLength) <= 0 || printer.get(kDmPaperWidth) <= 0))
    printer.set(kDmPaperSize, printerDefaults(printer.deviceName()).get(kDmPaperSize));
  printer.setFields(fields);
  return true;
}

PrinterSettings settingsOf(const DevMode& dm) {
  PrinterSettings s;
  const uint32_t f = dm.fields();
  if (f & DM_PAPERSIZE) s.paperSize = dm.get(kDmPaperSize);
  // Length and width together override the paper code: a record with code 9 and both bits set
  // gives a user-defined sheet.
  if ((f & (DM_PAPERLENGTH | DM_PAPERWIDTH)) == (DM_PAPERLENGTH | DM_PAPERWIDTH)) {
    s.paperSize = kPaperUser;
    s.paperLength = dm.get(kDmPaperLength);
    s.paperWidth = dm.get(kDmPaperWidth);
  }
  s.orientation = dm.get(kDmOrientation) == 2 ? 2 : 1;
  s.copies = (f & DM_COPIES) ? std::max<int>(1, dm.get(kDmCopies)) : 1;
  s.collate = (f & DM_COLLATE) && dm.get(kDmCollate) == 1;
  const int quality = dm.get(kDmPrintQuality);
  // A quality of 300 is used as it is, while -4 becomes 600. The one value serves both directions,
  // and the separate vertical resolution is not read.
  s.resolution = quality >= 72 ? quality : 600;
  return s;
}

std::vector<PrinterPaper> printerPapersOrStandard(const std::string& printerName) {
  // Sizes are portrait, in tenths of a millimetre: Letter's 11 inches are 279.4 millimetres, hence
  // 2794.
  static const PrinterPaper standard[] = {
      {1, "Letter", 2794, 2159}, {5, "Legal", 3556, 2159}, {7, "Executive", 2667, 1842},
      {9, "A4", 2970, 2100},     {11, "A5", 2100, 1480},
  };
  std::vector<PrinterPaper> papers;
  if (printerName != kPdfPrinterName) papers = printerPapers(printerName);
  // Covers the PDF printer, which is not looked up, and printers that are unknown or report no
  // papers, so the list is never empty.
  if (papers.empty()) papers.assign(std::begin(standard), std::end(standard));
  return papers;
}

}  // namespace kes::gdi
