/*
 * Measures text with the application font when a QApplication exists and by plain character
 * counting otherwise; a bare QCoreApplication or QGuiApplication takes the counting path too.
 */
#include "platform/ui/metrics.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>
#include <algorithm>

#include "platform/codepage.h"

namespace kes {

namespace {

// Fixed metrics without an application: 6 pixels a character, 13 a line.
QSize fixedMeasure(std::string_view text, int maxWidth) {
  constexpr int kChar = 6, kLine = 13;
  int perLine = std::max(1, maxWidth / kChar);
  int lines = 0, widest = 0;
  size_t i = 0;
  // The <= lets an empty text, or the part after a final line break, count as a line: "a\n" is two
  // lines high.
  while (i <= text.size()) {
    size_t j = text.find('\n', i);
    std::string_view line = text.substr(i, j == std::string_view::npos ? text.size() - i : j - i);
    int n = 0;
    for (char c : line)
      if (c != '\r') n += c == '\t' ? 8 : 1;
    // Rounds up: with maxWidth 60, 25 characters at 10 a row take (25 + 9) / 10 = 3 rows, 60 by 39
    // pixels in all. An empty line still takes one row.
    int rows = std::max(1, (n + perLine - 1) / perLine);
    lines += rows;
    widest = std::max(widest, std::min(n, perLine) * kChar);
    if (j == std::string_view::npos) break;
    i = j + 1;
  }
  return {widest, lines * kLine};
}

}  // namespace

QSize measureDialogText(std::string_view text, int maxWidth) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return fixedMeasure(text, maxWidth);
  QFontMetrics fm(QApplication::font());
  QString s = toQString(text);
  s.remove(QChar('\r'));
  QRect r = fm.boundingRect(QRect(0, 0, std::max(1, maxWidth), 100000),
                            Qt::TextWordWrap | Qt::TextExpandTabs, s);
  return {r.width(), r.height() + fm.leading()};
}

DialogFrameMetrics dialogFrameMetrics() {
  DialogFrameMetrics m;
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    int frame = app->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    if (frame > 0) m.dlgFrameWidth = m.dlgFrameHeight = frame + 1;
  }
  return m;
}

}  // namespace kes
