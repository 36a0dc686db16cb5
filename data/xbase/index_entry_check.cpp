// The check of an index entry against the record it names (see
// index_entry_check.h).
#include "data/xbase/index_entry_check.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

#include "data/files/index_reader.h"
#include "data/xbase/composite_xbase.h"
#include "platform/char_case.h"
#include "platform/codepage.h"
#include "platform/helpers.h"

namespace kes {

namespace {

// The number an NTX key's text holds (blanks around it, a sign, digits
// and a point); false when it holds none.
bool keyTextNumber(std::string_view t, double* value) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == 0)) t.remove_suffix(1);
  if (t.empty()) return false;
  if (plainDecimal(t, *value)) return true;
  const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), *value, std::chars_format::fixed);
  return error == std::errc() && end == t.data() + t.size();
}


// Whether the expression is one name that no field of the table has.
bool namesNoField(const std::string& tablePath, std::string_view expression) {
  while (!expression.empty() && expression.front() == ' ') expression.remove_prefix(1);
  while (!expression.empty() && expression.back() == ' ') expression.remove_suffix(1);
  auto nameCharacter = [](char c) { return std::isalnum(uint8_t(c)) || c == '_'; };
  if (expression.empty() || std::isdigit(uint8_t(expression.front())) ||
      !std::all_of(expression.begin(), expression.end(), nameCharacter))
    return false;
  XbaseTableReader table;
  if (!table.Open(tablePath)) return false;
  return std::none_of(table.fields().begin(), table.fields().end(),
                      [&](const XbaseDescriptor& d) { return equalNoCaseAscii(d.name, expression); });
}

}  // namespace

IndexEntryCheck::Fit IndexEntryCheck::Prepare(KesCompositeIndexReader& reader, IndexFile* index,
                                              const std::string& tablePath, uint32_t recordLength) {
  m_ready = false;
  m_index = index;
  m_table.Close();
  ForgetNamed();
  m_named.clear();
  if (!index) return Untold;
  char letter = 0;
  std::string expression;
  int expressionLength = 0, keyLength = 0, unique = 0, descending = 0;
  if (reader.ReadIndexHeader(index, &letter, &expression, &expressionLength, &keyLength, &unique, &descending) != 0)
    return Untold;
  if (const int r = m_table.Open(tablePath, expression); r != 0)
    return r == LinkKeyExpressionFailed && namesNoField(tablePath, expression) ? Mismatch : Untold;
  if (m_table.RecordLength() != recordLength) return Untold;
  m_keyLength = index->keyLength;
  m_decimals = index->itemSize;
  m_doubles = KesCompositeIndexReader::KeysAreDoubles(index);
  m_textNumber = index->kind == IndexKindNtx && m_table.numeric();
  m_dateKey = m_table.dateKey();
  m_bcd = index->kind == IndexKindMdx && m_doubles && !m_dateKey;
  m_oem = !reader.ansiData && !index->ansiKeys && !index->dosCodePage;
  // The expression must give keys of the index's kind and length: a key
  // that is one field as it stands is as wide as the field (a number in
  // an NTX as its text), any other key as long as the expression gives.
  if (m_doubles != (m_table.numeric() && !m_textNumber)) return Mismatch;
  if (m_textNumber && m_dateKey && m_keyLength != 8) return Mismatch;
  const int plainWidth = m_table.plainFieldWidth();
  if (plainWidth >= 0 && (!m_table.numeric() || m_textNumber) && plainWidth != m_keyLength) return Mismatch;
  if (!m_table.numeric() && m_table.keyLength() != m_keyLength) return plainWidth >= 0 ? Mismatch : Untold;
  m_named.assign(size_t(m_table.RecordsAtOpen() / 64 + 1), 0);
  m_ready = true;
  return Checked;
}

bool IndexEntryCheck::keyOf(const char* entry, const uint8_t* record) {
  char text[kIndexKeyBufferSize];
  double number = 0.0;
  // A record or a key that cannot be had cannot be told.
  if (!record || m_table.KeyOfRecord(record, text, &number) != 0) return true;
  if (m_doubles) {
    double held;
    std::memcpy(&held, entry, sizeof held);
    if (m_bcd) {
      uint8_t bcd[12];
      KesCompositeIndexReader::BuildBcdKey(number, bcd);
      KesCompositeIndexReader::BcdKeyToDouble(bcd, &number);
    }
    return held == number || std::fabs(held - number) <= 1e-9 * std::max(1.0, std::fabs(number));
  }
  if (m_textNumber) {
    if (m_dateKey) {
      char date[9];
      if (number == 0.0) std::memset(date, ' ', 8);
      else KesCompositeXbase::JulianToKeyText(number, date);
      return std::memcmp(date, entry, 8) == 0;
    }
    // The key's text holds the number at the index's decimals; a text
    // that holds none is damage (but for the stars of a number too wide
    // for the key, which cannot be told).
    double held = 0.0;
    const std::string_view keyText(entry, size_t(m_keyLength));
    if (!keyTextNumber(keyText, &held)) return keyText.find_first_not_of("* ") == std::string_view::npos;
    return std::fabs(held - number) <= 0.5 * std::pow(10.0, -m_decimals) + 1e-9 * std::fabs(number);
  }
  if (m_oem) oemToAnsi(text, size_t(m_keyLength));
  return std::memcmp(text, entry, size_t(m_keyLength)) == 0;
}

bool IndexEntryCheck::KeyHolds(const char* entry, const uint8_t* record) {
  return !m_ready || keyOf(entry, record);
}

bool IndexEntryCheck::KeyHoldsAt(const char* entry, uint32_t n) {
  return !m_ready || keyOf(entry, m_table.RecordBytes(n));
}

bool IndexEntryCheck::MissHolds(KesCompositeIndexReader& reader, int result) {
  if (!m_ready || result == IndexError) return true;
  char entry[kIndexKeyBufferSize];
  uint32_t record = 0;
  // Past every key (nothing found) the seek stands on the last key it
  // passed or just after it: that entry, the last of the index when the
  // tree is sound, decided the miss.
  if (result == IndexOnOtherKey || result == IndexNothing) {
    const int r = reader.IndexCurrentKey(m_index, entry, &record);
    if (r == IndexError || (r == IndexOnKey && !KeyHoldsAt(entry, record))) return false;
  }
  const int r = reader.IndexSkipPrevious(m_index, entry, &record);
  return r != IndexError && (r != IndexOnKey || KeyHoldsAt(entry, record));
}

bool IndexEntryCheck::FirstNaming(uint32_t record) {
  if (!m_ready || record == 0 || record / 64 >= m_named.size()) return true;
  uint64_t& word = m_named[record / 64];
  const uint64_t bit = uint64_t(1) << (record % 64);
  if (word & bit) return false;
  word |= bit;
  // Past one entry a word, clearing every word is cheaper: the list stops.
  if (m_namedList.size() <= m_named.size()) m_namedList.push_back(record);
  return true;
}

void IndexEntryCheck::ForgetNamed() {
  // As many clears as records were named: a walk's end costs what it used.
  if (m_namedList.size() > m_named.size()) {
    std::fill(m_named.begin(), m_named.end(), 0);
  } else {
    for (uint32_t record : m_namedList) m_named[record / 64] = 0;
  }
  m_namedList.clear();
}

}  // namespace kes
