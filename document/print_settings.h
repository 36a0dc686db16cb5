/*
** The report's print settings as the print dialog and the print job read
** and write them: the printer by its three names, the stored device
** settings (their public 148 bytes as report files carry them), where the
** output goes, what is printed and whether copies are collated. The
** copies, collate and print destination are the page settings', the page
** range the run's (RunSettings).
*/
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kes {

// The fields of the stored device settings the program reads and writes,
// at their places in the 148 bytes.
struct DevModeFields {
  int orientation = 1;      // 1 portrait, 2 landscape
  int paperSize = 1;
  int copies = 1;
  int defaultSource = 0;
  int printQuality = 600;   // dots per inch
  int yResolution = 600;
  int collate = 0;
};
// False (and the defaults left) when the block is short or a value is out
// of its range.
bool ReadDevMode(const std::vector<uint8_t>& block, DevModeFields* fields);
// Writes the fields into a block of at least 148 bytes, its size field and
// the device name (cut to 31 characters) with them.
void WriteDevMode(std::vector<uint8_t>& block, const DevModeFields& fields, const std::string& deviceName);


}  // namespace kes
