/*
** Measures the dialogs lay themselves out with: the size a text takes in
** the dialog font, and the frame and border widths of a dialog window.
** With a Qt application present the font's real metrics are used; without
** one (a tool, a test that never made one) fixed metrics of an 8-point
** font stand in, so the layout still comes out the same every time.
*/
#pragma once

#include <QSize>
#include <string_view>

namespace kes {

// Size of a Windows-1252 text in the dialog font, broken at words to fit
// maxWidth pixels, with tabs expanded and the font's external leading.
QSize measureDialogText(std::string_view text, int maxWidth);

struct DialogFrameMetrics {
  int dlgFrameWidth = 3;   // dialog-frame width and height
  int dlgFrameHeight = 3;
  int borderWidth = 1;
};
DialogFrameMetrics dialogFrameMetrics();

}  // namespace kes
