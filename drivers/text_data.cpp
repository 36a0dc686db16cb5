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

int32_t TextDataWriter::begin(uint8_t* job, const void* const* items, FieldFilterFn filter,
                              FieldDescriptionFn describe, bool tabOnly) {
  m_kind = tabOnly ? uint8_t(kDelimTab) : job[kRecJobDelimiterKind];
  const char* sep = reinterpret_cast<const char*>(job + kRecJobSeparator);
  m_separator.assign(sep, strnlen(sep, kRecJobSeparatorSize));
  // Settings out of range fall back to commas.
  if (m_kind < kDelimComma || m_kind > kDelimText) m_kind = kDelimComma;
  if (m_kind == kDelimComma) m_separator = ",";
  if (m_kind == kDelimTab) m_separator = "\t";
  if (m_kind == kDelimFixed) m_separator.clear();
  if (m_kind == kDelimText && m_separator.empty()) m_separator = ",";
  m_quote = !tabOnly && loadU32(job + kRecJobQuote) != 0;
  m_dos = !tabOnly && loadU32(job + kRecJobDosCharset) != 0;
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

void TextDataWriter::writeText(std::string_view text) {
  if (!m_dos) {
    m_file.Write(text);
    return;
  }
  for (char c : text) m_file.Put(char(ansiToOemChar(uint8_t(c))));
}

void TextDataWriter::writeValue(std::string_view text, const RecordColumn& column) {
  if (m_kind == kDelimFixed) {
    const size_t width = size_t(std::max(column.width, 0));
    if (isNumberColumn(column.type) && text.size() > width) {
      m_file.Fill('*', width);
      return;
    }
    std::string_view cut = text.substr(0, std::min(text.size(), width));
    size_t pad = width - cut.size();
    if (isNumberColumn(column.type)) m_file.Fill(' ', pad);
    for (char c : cut) {
      char out = (c == '\r' || c == '\n') ? ' ' : c;
      m_file.Put(m_dos ? char(ansiToOemChar(uint8_t(out))) : out);
    }
    if (!isNumberColumn(column.type)) m_file.Fill(' ', pad);
    return;
  }
  bool must = text.find_first_of("\"\r\n") != std::string_view::npos ||
              text.find(m_separator) != std::string_view::npos;
  if (!must && !(m_quote && isTextColumn(column.type))) {
    writeText(text);
    return;
  }
  m_file.Put('"');
  size_t start = 0;
  for (size_t q = text.find('"'); q != std::string_view::npos; q = text.find('"', q + 1)) {
    writeText(text.substr(start, q + 1 - start));
    m_file.Put('"');
    start = q + 1;
  }
  writeText(text.substr(start));
  m_file.Put('"');
}

void TextDataWriter::writeNames() {
  const auto& columns = m_record.columns();
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) m_file.Write(m_separator);
    RecordColumn asText = columns[i];
    asText.type = 'C';
    writeValue(columns[i].name, asText);
  }
  m_file.Write("\r\n", 2);
}

void TextDataWriter::writeRecord() {
  const auto& columns = m_record.columns();
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) m_file.Write(m_separator);
    std::string_view v = m_record.nullState(i) ? std::string_view() : m_record.value(i);
    writeValue(v, columns[i]);
  }
  m_file.Write("\r\n", 2);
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
