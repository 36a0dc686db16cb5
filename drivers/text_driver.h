/*
** The text export driver: writes the report's pages as plain text, one
** character cell per column at the job's pitch and one row per sixth of an
** inch (a line of the page grid is 120/720 inch).
**
** A page is built in a buffer of rows (so a run may move back up the page
** to print the next column of a page) and written when the page ends:
** ordinal 7 ends it with a form feed, ordinal 12 (a page start without an
** eject, as without page breaks) and ordinal 11 write what is pending.
** Rows end with CR LF; trailing blanks are dropped; every row starts with
** the left margin of the page description in blanks. With "Carriage
** Returns Once Per Band" the rows of one band make one text line, joined
** by a blank, and rows without text are left out.
**
** Text: x positions of the runs are screen pixels, turned into columns at
** the pitch; a baseline offset (ESC 10) picks the row of a line of set
** height; fonts and colours are ignored; widths (ordinals 3 and 4) are
** columns. A letter is one column however the engine keeps it. The
** report's hard-space character prints as a blank. The file is in
** Windows-1252 while every character fits, else in UTF-8; with the DOS
** character set in the OEM code page (drivers/text_form.h).
**
** The output file is the one the program created for the export; its
** handle id stands in the job record (a QFile).
*/
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drivers/text_form.h"
#include "output/run_layout.h"

namespace kes {

class TextDriver {
 public:
  int32_t beginDoc(uint8_t* job, const uint8_t* pageDescription);
  int32_t endDoc(uint8_t* job);
  int32_t newPage(uint8_t* job, int32_t topMargin);
  int32_t beginLine(uint8_t* job, int32_t height, int32_t print);
  int32_t storeRun(uint8_t* job, const uint8_t* run, int32_t length);
  int32_t endLine(uint8_t* job, int32_t descent);
  int32_t skip(uint8_t* job, int32_t distance);
  int32_t spaceLeft(uint8_t* job, int32_t bottomMargin);
  int32_t eject(uint8_t* job, int32_t print);
  int32_t endBand();
  int32_t measureWidth(int32_t width) const;

 private:
  class Grid;
  class FileSink;
  std::u32string& row(int index);
  void put(int rowIndex, double column, const uint8_t* text, size_t length);
  // Writes the first count rows and drops them from the buffer.
  void writeRows(uint8_t* job, int count);
  void writeBytes(uint8_t* job, const char* data, size_t length);

  int pitch_ = 10;
  double screenDpi_ = 96;
  double screenDpiY_ = 96;
  int marginColumns_ = 0;
  bool oncePerBand_ = false;
  char32_t hardSpace_ = 0;
  TextFileForm form_;
  bool writeFailed_ = false;
  bool pendingLine_ = false;   // a joined band line is open in the output

  std::vector<std::u32string> rows_;
  std::vector<uint8_t> joined_;
  int rowCount_ = 0;
  int rowBase_ = 0;            // page row of rows_[0]
  int bandFirstRow_ = -1;
  int lineRow_ = 0;
  bool linePrint_ = false;
  int32_t baseline_ = 0;
  TextRunLayout layout_;
  std::string out_;  // as the engine keeps texts
};

}  // namespace kes
