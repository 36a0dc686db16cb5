/*
** The report parameter list of the SQL edition: up to 20 run-time clauses
** of the record selection, handed to the parameter library's query object
** as report parameters with the value lists of the report's fields, and
** the values the user entered there written back into the selection's
** token stream.
**
** An entry names the clause's field, its texts, its operand kind (2: a
** range, whose upper bound is entered apart) and the stream token letter
** of its values (criteria_stream.h), and where its operand lies in the
** stream. Entries are kept in stream order; an entry whose name repeats
** an earlier one's is linked to it and shares its parameter.
**
** Writing back is all or nothing: every entry's text is converted first,
** and the first value that breaks its type's rules is shown in the
** library's message box and leaves the stream as it was.
**
** No command of the program builds the list: the selection's clauses
** carry no run-time mark that would fill it, so entries come from
** AddEntry.
*/
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kes {

class CKesDoc;
namespace params {
class CQueryObject;
}

struct ReportParameterEntry {
  int32_t field = -1;        // the clause's field position, or -1
  std::string name;          // the parameter's name
  std::string text2;         // a second text
  uint8_t operandKind = 0;   // 2: a range of two values
  uint8_t operandType = 0;   // the stream token letter of its values
  uint16_t operandSize = 0;  // a text value's width (0: as typed)
  size_t operandOffset = 0;  // where the operand's tokens lie in the stream
  size_t operandLength = 0;  // and their length there
  int number = 0;            // 1-based number in the query object
  int link = 0;              // 1-based entry of the same name before it, 0 none
};

class ReportParameterList {
 public:
  static constexpr int kMaxEntries = 20;
  static constexpr int kMaxValues = 10;

  explicit ReportParameterList(CKesDoc& doc) : m_doc(doc) {}

  // The next entry: false when the table is full or the entry's operand
  // does not lie after the last entry's.
  bool AddEntry(const ReportParameterEntry& entry);
  int count() const { return m_count; }
  const ReportParameterEntry& entry(int i) const { return m_entries[size_t(i)]; }
  // Links each entry whose name repeats an earlier unlinked entry's name
  // and answers how many were linked.
  int LinkDuplicateNames();
  int duplicates() const { return m_duplicates; }

  // Registers each unlinked entry, numbered on from the parameters the
  // query object holds; a linked entry takes its link's number.
  void RegisterParameters(params::CQueryObject& query);
  // Offers the value list of each field that has one, and of each further
  // field the query object asks for.
  void OfferValueLists(params::CQueryObject& query);
  // Reads the entered texts and writes the values into the stream's
  // operands: false (after the library's message) when a value breaks
  // its type's rules, and the stream is unchanged.
  bool WriteEnteredValues(params::CQueryObject& query, std::vector<uint8_t>& stream);

  // One entered text as value tokens of the entry's type, appended to out:
  // 0, or the id of the library's message for the fault (the value at
  // fault in *culprit).
  uint32_t ConvertText(const ReportParameterEntry& entry, std::string_view text, std::vector<uint8_t>& out,
                       std::string* culprit);
  // An entered text split at commas into its values (trimmed; a value that
  // begins with a single quote runs to the next one, two standing for
  // one); false when there are more than kMaxValues.
  static bool SplitValues(std::string_view text, std::vector<std::string>& values);

 private:
  void offerField(params::CQueryObject& query, int field);
  std::string aliasOf(int field) const;

  CKesDoc& m_doc;
  std::array<ReportParameterEntry, kMaxEntries> m_entries;
  int m_count = 0;
  int m_duplicates = 0;
};

}  // namespace kes
