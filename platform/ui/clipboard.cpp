/*
 * Copies text between Windows-1252 strings and Qt's clipboard; without a clipboard, setting does
 * nothing and reading gives an empty text.
 */
#include "platform/ui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include "platform/codepage.h"

namespace kes {

void setClipboardText(std::string_view cp1252) {
  if (QClipboard* board = QGuiApplication::clipboard()) board->setText(toQString(cp1252));
}

std::string clipboardText() {
  QClipboard* board = QGuiApplication::clipboard();
  return board ? fromQString(board->text()) : std::string();
}

}  // namespace kes
