/*
** Windows kept on the screen.
*/
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <algorithm>

namespace kes {

// Where a window of the size, meant to stand at topLeft, stands inside the
// room (a screen's available area): moved in as far as needed, its top
// left corner kept inside when it is larger than the room. An invalid
// room leaves it where it is.
inline QPoint keptInRoom(QPoint topLeft, QSize size, const QRect& room) {
  if (!room.isValid()) return topLeft;
  return QPoint(std::max(room.left(), std::min(topLeft.x(), room.right() + 1 - size.width())),
                std::max(room.top(), std::min(topLeft.y(), room.bottom() + 1 - size.height())));
}

}  // namespace kes
