/*
 * Writes and reads strings behind a length prefix of growing size; both functions must agree on
 * its steps.
 */
#include "platform/archive.h"

namespace kes {

void archiveWriteString(ByteWriter& out, std::string_view text) {
  const size_t n = text.size();
  if (n < 0xFF) {
    // 255 itself takes the longer form, since 0xFF marks it.
    out.u8(uint8_t(n));
  } else if (n < 0xFFFF) {
    out.u8(0xFF);
    out.u16(uint16_t(n));
  } else {
    out.u8(0xFF);
    out.u16(0xFFFF);
    out.u32(uint32_t(n));
  }
  out.bytes(text);
}

bool archiveReadString(ByteReader& in, std::string& text) {
  size_t n = in.u8();
  if (n == 0xFF) {
    n = in.u16();
    if (n == 0xFFFF) n = in.u32();
  }
  std::string_view v = in.view(n);
  if (!in.ok()) return false;
  text.assign(v);
  return true;
}

}  // namespace kes
