/*
** Page, label and record-layout settings that the report's page records
** carry beside the members of the document's PageSettings. The print
** settings (copies, collate, print destination and file, page range) are
** the document's own: the print dialog, the print job and the records read
** and write those. The numbers in the comments are the members' places in
** the report's 28-member page block.
*/
#pragma once

#include <cstdint>
#include <string>

namespace kes {

struct PageRecordSettings {
  int32_t recordWidth = 0;          // 6
  int32_t recordHeight = 0;         // 7
  int32_t compress = 1;             // 8: 0 when record and group lines are compressed
  int32_t linesPerInch = 6;         // 9: a line no font measures is 720 / this
  int32_t recordLines = 1;          // 11: 0 when record lines are suppressed
  int32_t outputSelector = 0;       // 13
  int32_t recordColumnsLess1 = 0;   // 15
  int32_t pitchCode = 0;            // 17: 0 ten, 1 twelve per inch, 2 compressed
  int32_t semicolon = 1;            // 19: 0 when a semicolon begins a new line
  int32_t convertedFonts = 0;       // 20
  int32_t recordCopies = 1;         // 23
  int32_t summary = 1;              // 24: 0 when headers and footers print in the summary
  int32_t recordBreak = 1;          // 25: 0 when the record area breaks across pages
  int32_t labelColumns = 0;         // 27
  int32_t acrossDown = 0;           // 28 (not stored)

  std::string labelStockName;       // empty: no label stock
  bool operator==(const PageRecordSettings&) const = default;
};

}  // namespace kes
