// Stored printer settings merged over a printer's defaults: each field
// only when present and in range; a short block or a bad size is ignored.
#include <gtest/gtest.h>

#include "platform/gdi/devmode.h"

using namespace kes::gdi;

namespace {

// Builds printer settings blocks and checks how they are merged over a printer's defaults and then
// read out as plain settings. The helper writes the size, the mask of present fields and the given
// values, leaving other fields as a new DevMode has them. A table of blocks then goes through the
// merge, each starting from a fresh copy of the defaults so that no row affects the next.
DevMode stored(uint32_t fields, std::initializer_list<std::pair<uint16_t, int>> values, int size = kDevModeSize) {
  DevMode dm;
  dm.set(kDmSize, size);
  dm.setFields(fields);
  for (auto [offset, value] : values) dm.set(offset, value);
  return dm;
}

}  // namespace

TEST(DevMode, StoredSettingsMergeFieldByField) {
  const DevMode defaults = printerDefaults(std::string(kPdfPrinterName));
  EXPECT_EQ(defaults.get(kDmSize), int(kDevModeSize));
  EXPECT_EQ(defaults.deviceName(), kPdfPrinterName);
  struct Case {
    const char* what;
    DevMode block;
    // The byte count handed to the merge, separate from the size written inside the block: "short"
    // passes 100 for a full block, while the next row writes 64 but passes the full length.
    size_t length;
    // Says whether the block as a whole was accepted. It is true even when every field is refused
    // or unmarked and the defaults 1, 1, 1, 1, 600 remain.
    bool taken;
    int orientation, paper, copies, collate, quality;
  };
  const Case cases[] = {
      {"valid", stored(0xFFFF, {{kDmOrientation, 2}, {kDmPaperSize, 5}, {kDmCopies, 4}, {kDmCollate, 0},
                                {kDmPrintQuality, 300}}),
       kDevModeSize, true, 2, 5, 4, 0, 300},
      {"short", stored(0xFFFF, {{kDmOrientation, 2}, {kDmPaperSize, 5}}), 100, false, 1, 1, 1, 1, 600},
      {"size field too small", stored(0xFFFF, {{kDmOrientation, 2}}, 64), kDevModeSize, false, 1, 1, 1, 1, 600},
      {"out of range", stored(0xFFFF, {{kDmOrientation, 7}, {kDmPaperSize, 999}, {kDmCopies, 0}, {kDmCollate, 3},
                                       {kDmPrintQuality, 20000}}),
       kDevModeSize, true, 1, 1, 1, 1, 600},
      {"fields not marked", stored(0, {{kDmOrientation, 2}, {kDmPaperSize, 5}}), kDevModeSize, true, 1, 1, 1, 1, 600},
      {"user size without length", stored(0xFFFF, {{kDmPaperSize, kPaperUser}}), kDevModeSize, true, 1, 1, 1, 0, 600},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    DevMode dm = defaults;
    EXPECT_EQ(mergeStoredDevMode(dm, k.block.bytes.data(), k.length), k.taken);
    EXPECT_EQ(dm.get(kDmOrientation), k.orientation);
    EXPECT_EQ(dm.get(kDmPaperSize), k.paper);
    EXPECT_EQ(dm.get(kDmCopies), k.copies);
    EXPECT_EQ(dm.get(kDmCollate), k.collate);
    EXPECT_EQ(dm.get(kDmPrintQuality), k.quality);
  }
  DevMode dm = defaults;
  EXPECT_FALSE(mergeStoredDevMode(dm, nullptr, kDevModeSize));
}

TEST(DevMode, SettingsOfAUserSizeCarryLengthAndWidth) {
  DevMode dm = printerDefaults(std::string(kPdfPrinterName));
  dm.set(kDmPaperSize, kPaperUser);
  dm.set(kDmPaperLength, 2000);
  dm.set(kDmPaperWidth, 1000);
  // The paper size bit is cleared on purpose: with length and width marked instead, the settings
  // still report the user size, 2000 by 1000.
  dm.setFields((dm.fields() & ~DM_PAPERSIZE) | DM_PAPERLENGTH | DM_PAPERWIDTH);
  dm.set(kDmOrientation, 2);
  const PrinterSettings s = settingsOf(dm);
  EXPECT_EQ(s.paperSize, kPaperUser);
  EXPECT_EQ(s.paperLength, 2000);
  EXPECT_EQ(s.paperWidth, 1000);
  EXPECT_EQ(s.orientation, 2);
}
