/*
 * Reads the primary screen's logical resolution through Qt, rounded to whole dots per inch, with
 * 96 as the answer when no GUI application or screen exists.
 */
#include <QGuiApplication>
#include <QScreen>
#include <cmath>

#include "platform/gdi/dc.h"

namespace kes::gdi {

namespace {
int screenDpi(bool across) {
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    if (QScreen* s = app->primaryScreen())
      return int(std::lround(across ? s->logicalDotsPerInchX() : s->logicalDotsPerInchY()));
  return 96;
}
}  // namespace

int screenDpiX() { return screenDpi(true); }
int screenDpiY() { return screenDpi(false); }

}  // namespace kes::gdi
