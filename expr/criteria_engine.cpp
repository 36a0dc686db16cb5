/*
** The selection-criteria token stream: token lengths, the search for a
** field reference, and the readable text.
**
** A stream is a sequence of tokens, each one lead byte and, for the
** operand kinds, a payload; it ends with one 0 byte. Every walk steps by
** CriteriaTokenLength and never reads past the stored length.
*/
#include <algorithm>
#include <cstring>

#include "document/composite.h"
#include "expr/composite_expr.h"

namespace kes {

namespace {
constexpr std::string_view kIncludeAllWhere = "Include all records where ";
}

int KesCompositeExpr::CriteriaTokenLength(const uint8_t* token) {
  switch (token[0]) {
    case ' ': return 5;
    case '"':
    case '&': return int(std::strlen(reinterpret_cast<const char*>(token + 1))) + 2;
    case '#':
    case '1': return 9;
    case '$': return 5;
    case '%': return 2;
    case '0': return 13;
    default: return 1;
  }
}

bool KesCompositeExpr::CountCriteriaRefs(const uint8_t* stream, size_t length, int n) const {
  if (!stream) return false;
  size_t i = 0;
  while (i < length) {
    const uint8_t* token = stream + i;
    size_t size;
    if (token[0] == '"' || token[0] == '&') {
      // The text must end inside the stream.
      const void* nul = std::memchr(token + 1, 0, length - i - 1);
      if (!nul) return false;
      size = size_t(static_cast<const uint8_t*>(nul) - token) + 1;
    } else {
      size = size_t(CriteriaTokenLength(token));
    }
    if (size > length - i) return false;
    if (token[0] == ' ' && int32_t(loadWord(token + 1)) == n) return true;
    i += size;
  }
  return false;
}

// The clause lines come with the criteria engine; until then the text is
// its heading.
size_t KesCompositeExpr::GetCriteriaTextLength() const { return kIncludeAllWhere.size(); }

void KesCompositeExpr::GetCriteriaText(char* buffer, size_t size) const {
  if (!size) return;
  size_t n = std::min(size - 1, kIncludeAllWhere.size());
  std::memcpy(buffer, kIncludeAllWhere.data(), n);
  buffer[n] = 0;
}

}  // namespace kes
