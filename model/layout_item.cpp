/*
 * Cuts a text item's string by its length in characters, not bytes.
 */
#include "model/layout_item.h"

#include "platform/codepage.h"

namespace kes {

std::string_view TextItem::shownText() const {
  return std::string_view(text).substr(0, cp1252BytesOfChars(text, length));
}

}  // namespace kes
