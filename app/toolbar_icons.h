// Images of the toolbar buttons, 16 x 15 pixels, drawn by the program.
#pragma once

#include <QIcon>
#include <cstdint>

namespace kes {

// The image of a command's button; a plain frame for a command without
// an image of its own.
QIcon toolbarIcon(uint32_t id);

}  // namespace kes
