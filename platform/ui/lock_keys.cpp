/*
 * Reads the two lock indicators from the X server through function pointers looked up at run time.
 * A missing display, library or entry point leaves every field of KeyboardLocks false.
 */
#include "platform/ui/lock_keys.h"

#include <dlfcn.h>

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

namespace kes {

namespace {

// Xlib's entries, taken from the copy the process has loaded already: the
// program never loads Xlib for this.
using XAtom = unsigned long;
using InternAtom = XAtom (*)(void* display, const char* name, int onlyIfExists);
using GetNamedIndicator = int (*)(void* display, XAtom name, int* index, int* state, void* map, int* real);

struct Xlib {
  InternAtom internAtom = nullptr;
  GetNamedIndicator namedIndicator = nullptr;
  Xlib() {
    // RTLD_NOLOAD yields a handle only if the library is already in the process; the handle is
    // never closed, which keeps the two pointers valid.
    void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!lib) return;
    internAtom = reinterpret_cast<InternAtom>(dlsym(lib, "XInternAtom"));
    namedIndicator = reinterpret_cast<GetNamedIndicator>(dlsym(lib, "XkbGetNamedIndicator"));
  }
};

// An indicator's state; false when the display does not have it.
bool indicatorOn(const Xlib& x, void* display, const char* name, bool* known) {
  // The 1 asks for an existing atom only, so an unknown name yields 0 instead of being created on
  // the server.
  const XAtom atom = x.internAtom(display, name, 1);
  int state = 0;
  if (!atom || !x.namedIndicator(display, atom, nullptr, &state, nullptr, nullptr)) return false;
  *known = true;
  return state != 0;
}

}  // namespace

KeyboardLocks keyboardLocksOf(void* display) {
  KeyboardLocks locks;
  // Looked up on the first call; the outcome, found or not, is kept for the process.
  static const Xlib x;
  if (!display || !x.internAtom || !x.namedIndicator) return locks;
  locks.capsLock = indicatorOn(x, display, "Caps Lock", &locks.known);
  locks.numLock = indicatorOn(x, display, "Num Lock", &locks.known);
  return locks;
}

KeyboardLocks keyboardLocks() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return keyboardLocksOf(x11 ? static_cast<void*>(x11->display()) : nullptr);
}

}  // namespace kes
