/*
 * Builds and reads back the property-set stream that holds a report file's title, author, revision
 * number and times. On a save, WriteSummaryInfo calls BuildSummaryInfo, which first updates the
 * revision and creation time in the caller's record and then goes over the properties twice, once
 * to compute their offsets and once to write their bytes, so both passes must agree on the size of
 * each value. ReadSummaryInfo walks the same layout into the same record. A stored report has to
 * be read before it is saved again, because the save continues from the revision and creation time
 * found there.
 */
#include "reportfile/summary_info.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/bytes.h"
#include "platform/compound_file.h"

namespace kes {

namespace {

// FMTID_SummaryInformation, F29F85E0-4FF9-1068-AB91-08002B27B3D9.
constexpr uint8_t kFormatId[16] = {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                                   0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};
constexpr uint32_t kVtLpstr = 30, kVtFiletime = 64;
// The mark, the zero word, the system version, the class identifier, the section count, the format
// identifier and the section's offset take 2 + 2 + 4 + 16 + 4 + 16 + 4 bytes, so the section
// starts directly after them.
constexpr uint32_t kHeaderSize = 48;
// The section's size and property count take 8 bytes and the ten pairs of id and offset 80, so the
// first value is at 88; one more property would move it by 8.
constexpr uint32_t kFirstValue = 88;
constexpr uint64_t kEpochDifference = 11644473600ull;  // seconds from 1601 to 1970
constexpr char kApplicationName[] = "Kestrin";

struct Property {
  uint32_t id;
  uint32_t type;
  std::string text;
  uint64_t time = 0;
  bool bareWhenEmpty = false;  // the comments: count 0 and no bytes
};

// Counts the closing NUL and rounds up to a multiple of four: 3 bytes give 4, 4 bytes give 8, and
// an empty text gives 4 unless it is bare.
uint32_t textCount(const Property& p) {
  if (p.bareWhenEmpty && p.text.empty()) return 0;
  return uint32_t(p.text.size() + 4) & ~3u;
}

uint32_t valueSize(const Property& p) { return p.type == kVtFiletime ? 12 : 8 + textCount(p); }

}  // namespace

uint64_t fileTimeOf(std::time_t t) { return (uint64_t(t) + kEpochDifference) * 10000000ull; }

std::string BuildSummaryInfo(SummaryInformation& info, uint64_t now) {
  ++info.revision;
  // A creation time once known is kept; only a report never saved takes
  // the time of this save.
  if (!info.createdKnown || info.created == 0) {
    info.created = now;
    info.createdKnown = 1;
  }
  const std::array<Property, 10> props = {{
      {2, kVtLpstr, info.title},
      {3, kVtLpstr, info.subject},
      {4, kVtLpstr, info.author},
      {5, kVtLpstr, info.keywords},
      {6, kVtLpstr, info.comments, 0, true},
      {8, kVtLpstr, info.lastAuthor},
      {9, kVtLpstr, std::to_string(info.revision)},
      {12, kVtFiletime, {}, info.created},
      {13, kVtFiletime, {}, now},
      {18, kVtLpstr, kApplicationName},
  }};

  ByteWriter w;
  w.u16(0xFFFE);
  w.u16(0);
  w.u32(kSummarySystemVersion);
  w.bytes(kFormatId, sizeof kFormatId);
  w.u32(1);
  w.bytes(kFormatId, sizeof kFormatId);
  w.u32(kHeaderSize);

  uint32_t offset = kFirstValue;
  std::array<uint32_t, props.size()> offsets{};
  for (size_t i = 0; i < props.size(); ++i) {
    offsets[i] = offset;
    offset += valueSize(props[i]);
  }
  w.u32(offset);  // the section's size
  w.u32(uint32_t(props.size()));
  for (size_t i = 0; i < props.size(); ++i) {
    w.u32(props[i].id);
    w.u32(offsets[i]);
  }
  for (const Property& p : props) {
    w.u32(p.type);
    if (p.type == kVtFiletime) {
      w.u64(p.time);
      continue;
    }
    const uint32_t count = textCount(p);
    w.u32(count);
    w.bytes(p.text);
    // Writes the NUL and the fill bytes, which textCount has already included in the offsets; a
    // bare empty comment gets none.
    w.zeros(count - p.text.size());
  }
  return w.str();
}

namespace {

constexpr uint32_t kSummaryTextLimit = 1024;

// A VT_LPSTR value at pos: the bytes up to the first zero.
bool readSummaryString(ByteReader& r, size_t pos, std::string& out) {
  if (!r.seek(pos) || r.u32() != kVtLpstr) return false;
  uint32_t count = r.u32();
  // The count includes the NUL and the fill: a text of 1,019 bytes is stored with count 1,020 and
  // accepted, while count 1,024 is refused.
  if (!r.ok() || count >= kSummaryTextLimit) return false;
  std::string_view v = r.view(count);
  if (!r.ok()) return false;
  out.assign(v.substr(0, v.find('\0')));
  return true;
}

bool readSummaryTime(ByteReader& r, size_t pos, uint64_t& out) {
  if (!r.seek(pos) || r.u32() != kVtFiletime) return false;
  uint64_t t = r.u64();
  if (!r.ok()) return false;
  out = t;
  return true;
}

}  // namespace

void ReadSummaryInfo(std::string_view bytes, SummaryInformation& info) {
  ByteReader r(bytes);
  uint8_t header[kHeaderSize];
  if (!r.bytes(header, sizeof header)) return;
  // Only the first four bytes of the class and format identifiers are
  // compared.
  if (loadU16(header) != 0xFFFE || loadU16(header + 2) != 0 ||
      std::memcmp(header + 8, kFormatId, 4) != 0 || std::memcmp(header + 28, kFormatId, 4) != 0)
    return;
  const size_t section = loadU32(header + 44);
  if (!r.seek(section)) return;
  r.u32();  // the section's size
  const uint32_t count = r.u32();
  std::array<std::pair<uint32_t, uint32_t>, 10> pairs{};
  // Ten pairs are read whatever the count says, so a section too short for them is dropped whole;
  // the count only limits how many are used.
  for (auto& p : pairs) {
    p.first = r.u32();
    p.second = r.u32();
  }
  if (!r.ok()) return;
  for (uint32_t i = 0; i < count && i < pairs.size(); ++i) {
    // Offsets count from the section, not from the stream: offset 88 in a section at 48 is stream
    // position 136.
    const size_t pos = section + pairs[i].second;
    std::string text;
    switch (pairs[i].first) {
      case 2: case 3: case 4: case 5: case 9:
        if (!readSummaryString(r, pos, text)) return;
        if (pairs[i].first == 2) info.title = text;
        else if (pairs[i].first == 3) info.subject = text;
        else if (pairs[i].first == 4) info.author = text;
        else if (pairs[i].first == 5) info.keywords = text;
        else info.revision = uint32_t(std::strtol(text.c_str(), nullptr, 10));
        break;
      case 12: {
        uint64_t t = 0;
        if (!readSummaryTime(r, pos, t)) return;
        // Kept for the next save, which would otherwise stamp a new one.
        info.created = t;
        // A stored time of 0 sets the flag too, but BuildSummaryInfo tests the value as well and
        // then stamps a new time.
        info.createdKnown = 1;
        break;
      }
      default:
        break;
    }
  }
}

bool WriteSummaryInfo(CompoundFileWriter& storage, SummaryInformation& info, uint64_t now) {
  const std::string bytes = BuildSummaryInfo(info, now);
  return storage.BeginStream("\005SummaryInformation") && storage.Write(bytes.data(), bytes.size()) &&
         storage.EndStream();
}

}  // namespace kes
