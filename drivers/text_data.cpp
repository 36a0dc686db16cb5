/*
 * Turns the values the engine delivers one at a time into lines of delimited or fixed-width text.
 * begin settles the format and creates the file, put gathers values in the record assembly and
 * writes a line whenever a record is complete, and end writes the record still pending and closes
 * the file. Names and records alike pass through writeValue into one shared line buffer, which
 * endLine hands to the text form and then empties.
 */
#include "drivers/text_data.h"

#include <algorithm>
#include <cstring>

#include "platform/bytes.h"
#include "platform/codepage.h"

namespace kes {

namespace {

bool isTextColumn(uint8_t type) { return type == 'C' || type == 'M'; }
bool isNumberColumn(uint8_t type) { return type == 'N'; }

}  // namespace

class TextDataWriter::FileSink final : public TextFileForm::Sink {
 public:
  explicit FileSink(RecordFile& file) : m_file(file) {}
  void append(const char* data, size_t length) override { m_file.Write(data, length); }
  std::string written() override { return m_file.ReadWritten(); }
  void replaceWritten(const std::string& bytes) override { m_file.ReplaceWritten(bytes); }

 private:
  RecordFile& m_file;
};

int32_t TextDataWriter::begin(uint8_t* job, const void* const* items, FieldFilterFn filter,
                              FieldDescriptionFn describe, bool tabOnly) {
  m_kind = tabOnly ? uint8_t(kDelimTab) : job[kRecJobDelimiterKind];
  const char* sep = reinterpret_cast<const char*>(job + kRecJobSeparator);
  // The separator may fill its whole field without a terminating zero, so the length is bounded by
  // the field size.
  m_separator.assign(sep, strnlen(sep, kRecJobSeparatorSize));
  // Settings out of range fall back to commas.
  if (m_kind < kDelimComma || m_kind > kDelimText) m_kind = kDelimComma;
  if (m_kind == kDelimComma) m_separator = ",";
  if (m_kind == kDelimTab) m_separator = "\t";
  if (m_kind == kDelimFixed) m_separator.clear();
  // An empty separator would be found in every value, so each one would be quoted and nothing
  // would stand between them.
  if (m_kind == kDelimText && m_separator.empty()) m_separator = ",";
  m_quote = !tabOnly && loadU32(job + kRecJobQuote) != 0;
  m_form.begin(!tabOnly && loadU32(job + kRecJobDosCharset) != 0, m_kind != kDelimFixed);
  m_line.clear();
  // Fields are collected before the file is created, so a job without a usable field creates no
  // file.
  if (!m_record.Collect(items, filter, describe)) {
    setRecordJobStatus(job, kRecNoField);
    return 0;
  }
  if (!m_file.Create(recordJobFileName(job))) {
    setRecordJobFailure(job, kRecCannotCreate, m_file.error());
    return 0;
  }
  if (!tabOnly && loadU32(job + kRecJobNamesLine) != 0) writeNames();
  return fails(job) ? 0 : 1;
}

// A write that failed ends the export with status 4 and its reason.
bool TextDataWriter::fails(uint8_t* job) {
  if (m_file.ok()) return false;
  setRecordJobFailure(job, kRecCannotWrite, m_file.error());
  return true;
}

void TextDataWriter::writeValue(std::string_view text, const RecordColumn& column) {
  if (m_kind == kDelimFixed) {
    // Widths count characters.
    const size_t width = size_t(std::max(column.width, 0));
    const size_t chars = charCount(text);
    // Cutting digits would leave a wrong but believable number: 12345 in a width of 4 becomes
    // ****, while the text Berlin becomes Berl.
    if (isNumberColumn(column.type) && chars > width) {
      m_line.append(width, '*');
      return;
    }
    const std::string_view cut = text.substr(0, cp1252BytesOfChars(text, width));
    const size_t pad = width - std::min(chars, width);
    if (isNumberColumn(column.type)) m_line.append(pad, ' ');
    for (char c : cut) m_line += (c == '\r' || c == '\n') ? ' ' : c;
    if (!isNumberColumn(column.type)) m_line.append(pad, ' ');
    return;
  }
  bool must = text.find_first_of("\"\r\n") != std::string_view::npos ||
              text.find(m_separator) != std::string_view::npos;
  if (!must && !(m_quote && isTextColumn(column.type))) {
    m_line += text;
    return;
  }
  m_line += '"';
  // With a comma as separator, the value 5" disk is written as "5"" disk".
  for (char c : text) {
    if (c == '"') m_line += '"';
    m_line += c;
  }
  m_line += '"';
}

// The line made goes into the file in the file's characters.
void TextDataWriter::endLine() {
  m_line += "\r\n";
  FileSink sink(m_file);
  m_form.write(sink, m_line);
  m_line.clear();
}

void TextDataWriter::writeNames() {
  const auto& columns = m_record.columns();
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) m_line += m_separator;
    RecordColumn asText = columns[i];
    // As text, a name longer than a numeric column is cut instead of turned into asterisks, and it
    // follows the quote setting.
    asText.type = 'C';
    writeValue(columns[i].name, asText);
  }
  endLine();
}

void TextDataWriter::writeRecord() {
  const auto& columns = m_record.columns();
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) m_line += m_separator;
    // A null value still takes its place: nothing between separators, or blanks over the full
    // fixed width.
    std::string_view v = m_record.nullState(i) ? std::string_view() : m_record.value(i);
    writeValue(v, columns[i]);
  }
  endLine();
  m_record.Written();
}

int32_t TextDataWriter::put(uint8_t* job, const void* item, const char* value, int32_t nullState) {
  if (!m_file.open()) return 0;
  while (m_record.Put(job, item, value, nullState) == RecordAssembly::Take::FlushFirst) writeRecord();
  return fails(job) ? 0 : 1;
}

int32_t TextDataWriter::end(uint8_t* job) {
  if (!m_file.open()) return 0;
  if (m_record.Pending()) writeRecord();
  const bool ok = m_file.Close();
  return endRecordsResult(job, ok, m_record, m_file.error());
}

}  // namespace kes
