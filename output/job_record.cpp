/*
 * Reads and writes the zoom states and texts of the output job record by byte offset.
 */
#include "output/job_record.h"

#include <cstring>

namespace kes {

ZoomState jobZoomState(const uint8_t* job, size_t stateOffset) {
  ZoomState z;
  z.height = jobInt(job, stateOffset);
  z.width = jobInt(job, stateOffset + 4);
  z.scrollX = jobInt(job, stateOffset + 8);
  z.scrollY = jobInt(job, stateOffset + 12);
  return z;
}

void setJobZoomState(uint8_t* job, size_t stateOffset, const ZoomState& z) {
  setJobInt(job, stateOffset, z.height);
  setJobInt(job, stateOffset + 4, z.width);
  setJobInt(job, stateOffset + 8, z.scrollX);
  setJobInt(job, stateOffset + 12, z.scrollY);
}

size_t jobCurrentZoomState(const uint8_t* job) {
  int32_t at = jobInt(job, kJobZoomState);
  // The field is checked against the three known offsets before it is used as one, so a zeroed
  // record gives the fit-width state.
  if (at == kJobZoomDouble || at == kJobZoomFitWidth || at == kJobZoomThird) return size_t(at);
  return kJobZoomFitWidth;
}

void OutputJobRecord::setText(size_t offset, size_t width, std::string_view text) {
  if (width == 0 || offset + width > kJobRecordSize) return;
  // The last byte stays zero: a 32-byte field takes at most 31 bytes of text. Clearing the whole
  // width first removes the rest of a longer earlier text.
  size_t n = std::min(text.size(), width - 1);
  std::memset(bytes_.data() + offset, 0, width);
  std::memcpy(bytes_.data() + offset, text.data(), n);
}

std::string_view OutputJobRecord::text(size_t offset, size_t width) const {
  if (offset + width > kJobRecordSize) return {};
  const char* p = reinterpret_cast<const char*>(bytes_.data() + offset);
  // The view points into the record, so a later write to the field shows through it.
  return std::string_view(p, strnlen(p, width));
}

}  // namespace kes
