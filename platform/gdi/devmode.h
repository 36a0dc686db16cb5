/*
** Printer device settings in the system's 148-byte layout (the public
** part of a printer's device mode, single-byte texts). Report files carry
** such a block for their printer; a print job starts from the printer's
** own defaults with the stored block merged over them.
**
** Merging trusts nothing: a block shorter than the layout, or with a size
** field below it, is ignored whole; a field whose value is out of range
** keeps the printer's default.
**
** The PDF printer is always present: it prints into a PDF file named by
** the job, beside whatever printers the system lists.
*/
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/dc.h"

namespace kes::gdi {

inline constexpr size_t kDevModeSize = 148;
inline constexpr std::string_view kPdfPrinterName = "Kestrin PDF Export";
inline constexpr std::string_view kPdfPrinterPort = "FILE:";

// Field offsets.
enum DevModeField : uint16_t {
  kDmDeviceName = 0,   // 32 bytes
  kDmSpecVersion = 32,
  kDmSize = 36,
  kDmDriverExtra = 38,
  kDmFields = 40,      // 32-bit
  kDmOrientation = 44,
  kDmPaperSize = 46,
  kDmPaperLength = 48, // tenths of a millimetre
  kDmPaperWidth = 50,
  kDmScale = 52,
  kDmCopies = 54,
  kDmDefaultSource = 56,
  kDmPrintQuality = 58,
  kDmColor = 60,
  kDmDuplex = 62,
  kDmYResolution = 64,
  kDmTTOption = 66,
  kDmCollate = 68,
  kDmFormName = 70,    // 32 bytes
};
// The dmFields bits.
enum : uint32_t {
  DM_ORIENTATION = 0x1,
  DM_PAPERSIZE = 0x2,
  DM_PAPERLENGTH = 0x4,
  DM_PAPERWIDTH = 0x8,
  DM_COPIES = 0x100,
  DM_DEFAULTSOURCE = 0x200,
  DM_PRINTQUALITY = 0x400,
  DM_YRESOLUTION = 0x2000,
  DM_COLLATE = 0x8000,
};
inline constexpr int kPaperUser = 256;

struct DevMode {
  std::array<uint8_t, kDevModeSize> bytes{};

  int16_t get(uint16_t offset) const { return int16_t(bytes[offset] | bytes[offset + 1] << 8); }
  void set(uint16_t offset, int value) {
    bytes[offset] = uint8_t(value);
    bytes[offset + 1] = uint8_t(value >> 8);
  }
  uint32_t fields() const;
  void setFields(uint32_t f);
  std::string deviceName() const;
};

// True for the PDF printer's name and for the printers the system lists.
bool printerAvailable(const std::string& name);
// The default printer: WIN.INI's ([windows] device) when it is available,
// else the system's, else the PDF printer. Only a default that is not the
// PDF printer asks the print system.
std::string defaultPrinterOrPdf();
// The n-th comma-separated field of a WIN.INI printer entry, blanks cut.
std::string printerEntryField(const std::string& entry, int n);

// The settings a printer starts from: its default paper, portrait, one
// copy, collated, the first paper source, 600 dots per inch.
DevMode printerDefaults(const std::string& printerName);
// Merges a stored block over a printer's settings, field by field; false
// when the block was ignored whole (too short or a bad size field).
bool mergeStoredDevMode(DevMode& printer, const uint8_t* stored, size_t size);
// The sheet settings a device context is made with.
PrinterSettings settingsOf(const DevMode& dm);

// The papers of a printer as dialogs offer them: the printer's own, or
// for the PDF printer and a printer that lists none the usual sheets.
std::vector<PrinterPaper> printerPapersOrStandard(const std::string& printerName);
// The paper sources offered (dmDefaultSource codes).
struct PaperSource {
  int code;
  const char* name;
};
inline constexpr PaperSource kPaperSources[] = {
    {7, "Automatically Select"}, {1, "Upper Tray"}, {2, "Lower Tray"}, {4, "Manual Feed"}};

}  // namespace kes::gdi
