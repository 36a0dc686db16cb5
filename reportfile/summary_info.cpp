#include "reportfile/summary_info.h"

#include <array>

#include "platform/bytes.h"
#include "platform/compound_file.h"

namespace kes {

namespace {

// FMTID_SummaryInformation, F29F85E0-4FF9-1068-AB91-08002B27B3D9.
constexpr uint8_t kFormatId[16] = {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                                   0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};
constexpr uint32_t kVtLpstr = 30, kVtFiletime = 64;
constexpr uint32_t kHeaderSize = 48;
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
    w.zeros(count - p.text.size());
  }
  return w.str();
}

bool WriteSummaryInfo(CompoundFileWriter& storage, SummaryInformation& info, uint64_t now) {
  const std::string bytes = BuildSummaryInfo(info, now);
  return storage.BeginStream("\005SummaryInformation") && storage.Write(bytes.data(), bytes.size()) &&
         storage.EndStream();
}

}  // namespace kes
