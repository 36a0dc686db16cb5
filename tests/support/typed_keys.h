// Keys typed as a keyboard of any language gives them: each character a
// press and a release whose text is that character and whose key is its
// upper case, as the window system reports a letter's key. QTest's own
// keyClicks takes Latin-1 characters only.
#pragma once

#include <QChar>
#include <QString>
#include <QTest>
#include <QWidget>

namespace kes::test {

inline void typeKeys(QWidget* w, const QString& text) {
  for (const char32_t u : text.toUcs4()) {
    const Qt::Key key = Qt::Key(QChar::toUpper(u));
    QTest::sendKeyEvent(QTest::Click, w, key, QString::fromUcs4(&u, 1), Qt::NoModifier);
  }
}

}  // namespace kes::test
