/*
** The summary information of a report file: the standard summary
** property set written into the stream 0x05 "SummaryInformation" of the
** compound file beside "Contents".
**
** The stream has one section with ten properties (2, 3, 4, 5, 6, 8, 9, 12,
** 13, 18) in that order, the values from section offset 88, each on a
** 4-byte boundary. A text is VT_LPSTR with a count that holds the NUL and
** the fill bytes; an empty comment has count 0 and no bytes.
*/
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace kes {

class CompoundFileWriter;

struct SummaryInformation {
  std::string author, lastAuthor, keywords, title, subject, comments;
  // Counts the saves to report files; the stored number is read back.
  uint32_t revision = 0;
  // The creation time as a FILETIME, kept once known (read from the file
  // or stamped by the first save).
  uint64_t created = 0;
  int32_t createdKnown = 0;
};

// The word at offset 4 of the stream: 0x20000 and this system's version.
inline constexpr uint32_t kSummarySystemVersion = 0x20000 | 0x0001;

// 100-nanosecond intervals since 1601 of a time.
uint64_t fileTimeOf(std::time_t t);

// The stream's bytes for a save at now (a FILETIME): the revision counter
// is incremented first, and a report without a known creation time takes
// now as its creation time.
std::string BuildSummaryInfo(SummaryInformation& info, uint64_t now);

// Takes the title, subject, author, keywords, revision and creation time
// back from the stream's bytes. The walk is tolerant: the first ten pairs
// at most; a header that does not match, a value out of the stream, of the
// wrong type or a text of 1,024 bytes or more ends it silently, and what
// was read before stays. The creation time is kept with its known flag.
void ReadSummaryInfo(std::string_view bytes, SummaryInformation& info);

// Writes the stream; false when the container refused it.
bool WriteSummaryInfo(CompoundFileWriter& storage, SummaryInformation& info, uint64_t now);

}  // namespace kes
