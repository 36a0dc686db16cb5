/*
** Text data: one line per record, the values separated by a comma, a tab
** or the settings' separator text, or set in fixed-width columns (SDF).
** Optionally a first line of field names, quotes around texts, and the
** DOS (OEM 437) character set. The text data driver writes it, and the
** worksheet driver for its tab-text types. The file is Windows-1252 while
** every character fits, else UTF-8, a delimited file with a byte-order
** mark (drivers/text_form.h).
**
** A value that holds the separator, a quote or a line break is always
** quoted (quotes doubled inside), whatever the quote setting: otherwise
** a reader would split or join records wrongly. In fixed-width columns
** a text is cut to its column, a number too wide for it becomes
** asterisks and line breaks become blanks, so a line always has the
** columns' total width in characters (a letter is never cut).
*/
#pragma once

#include "drivers/record_driver.h"
#include "drivers/text_form.h"

namespace kes {

class TextDataWriter {
 public:
  // Begin records with the job block's settings; tabOnly (the worksheet's
  // tab text) ignores them and writes tabs without a names line.
  int32_t begin(uint8_t* job, const void* const* items, FieldFilterFn filter, FieldDescriptionFn describe,
                bool tabOnly = false);
  int32_t put(uint8_t* job, const void* item, const char* value, int32_t nullState);
  int32_t end(uint8_t* job);

 private:
  class FileSink;
  void writeRecord();
  void writeNames();
  void writeValue(std::string_view text, const RecordColumn& column);
  void endLine();
  bool fails(uint8_t* job);

  RecordAssembly m_record;
  RecordFile m_file;
  TextFileForm m_form;
  std::string m_line;  // the line being made, as the engine keeps texts
  uint8_t m_kind = kDelimComma;
  std::string m_separator;
  bool m_quote = false;
};

}  // namespace kes
