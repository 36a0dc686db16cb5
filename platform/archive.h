/*
** The framework's archive form of values, used by records that a report
** stores as one archived block (the HTML export options, charts): integers
** little-endian as ByteWriter writes them, and strings with a length
** prefix: one byte below 255; else 0xFF and a u16 below 0xFFFF; else 0xFF,
** 0xFFFF and a u32. The characters follow without a NUL.
*/
#pragma once

#include <string>
#include <string_view>

#include "platform/bytes.h"

namespace kes {

void archiveWriteString(ByteWriter& out, std::string_view text);
// False (and the reader failed) when the prefix or the characters run past
// the end.
bool archiveReadString(ByteReader& in, std::string& text);

}  // namespace kes
