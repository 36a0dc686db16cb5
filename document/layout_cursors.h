/*
** The layout's mouse cursors. Each is loaded by its name from the
** program's own cursor images; where an image is missing the cursor is a
** stock one (or none at all for the resize and cross cursors). The mouse
** modes of the layout view choose among them.
*/
#pragma once

#include <QCursor>
#include <QPixmap>
#include <array>
#include <functional>
#include <optional>
#include <string_view>

namespace kes {

class CKesDoc;

enum class LayoutCursor {
  Wait, Normal,                         // the main frame's, always stock
  LineDown, LineUp, BandSelect,         // the document's: "wflndn", "wflnup", "wband"
  Preview, Move, Box, Line, Image, Band,  // the main frame's: "wprev" ... "wband"
  Horizontal, Vertical, Cross, NorthEast, NorthWest,  // "whorz" ... "norwest", no stock
  DragField, NoDrop,                    // a field dragged from a list: "dragfld", "nodrop"
  Count
};

struct LayoutCursors {
  std::array<std::optional<QCursor>, size_t(LayoutCursor::Count)> cursors;
  const QCursor* get(LayoutCursor which) const {
    const auto& c = cursors[size_t(which)];
    return c ? &*c : nullptr;
  }
};

// The image named so (a cursor with its hot spot), null for a name the
// program has no image of.
using CursorImageSource = std::function<std::optional<QCursor>(std::string_view name)>;
std::optional<QCursor> layoutCursorImage(std::string_view name);
// Every cursor from the images, with the stock fallbacks.
LayoutCursors loadLayoutCursorsFrom(const CursorImageSource& images);
// Loads the cursors into the document (m_layoutCursors), once at start-up.
void LoadLayoutCursors(CKesDoc& doc);
// The loaded cursor of the document, else the stock one (the arrow when
// it has none).
QCursor layoutCursor(const CKesDoc& doc, LayoutCursor which);

}  // namespace kes
