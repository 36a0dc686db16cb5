/*
** Caps Lock and Num Lock as the keyboard shows them: the named indicators
** of the X server's keyboard extension, read through the Xlib the xcb
** platform has loaded. Where no X display is in use (offscreen, another
** platform) nothing is known and both read as off.
*/
#pragma once

namespace kes {

struct KeyboardLocks {
  bool known = false;  // the display told
  bool capsLock = false;
  bool numLock = false;
};

// The locks of an Xlib display (a Display*); unknown when it is null or
// Xlib is not loaded.
KeyboardLocks keyboardLocksOf(void* display);
// The locks of the application's own display.
KeyboardLocks keyboardLocks();

}  // namespace kes
