/*
** CTitleWnd: the title screen shown at start-up until timer 100 ends it.
** It shows the built-in picture with the licence, product and version
** lines, or a picture file named by [Defaults] TitleScreen without any
** text. The attribute library may show a screen of its own instead.
*/
#pragma once

#include <QSize>
#include <QWidget>

namespace kes {

class CMainFrame;
class PictureTable;
namespace gdi { class DeviceContext; }

class CTitleWnd : public QWidget {
 public:
  // Shows (show true) or takes down the title screen of the frame.
  static void Show(CMainFrame& frame, bool show);
  // A top-most window without title, owned by the frame.
  static CTitleWnd* CreateTopmost(CMainFrame& frame);

  // Paints the title screen into a device context; answers the size the
  // window takes (empty when nothing was painted).
  static QSize PaintTitle(gdi::DeviceContext& dc, PictureTable& pictures);
  // The built-in picture "titleImg".
  static QImage titleImage();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  explicit CTitleWnd(QWidget* owner);
};

}  // namespace kes
