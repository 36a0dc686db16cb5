/*
 * Paints the start-up screen and manages its window. Show asks the application whether a screen is
 * wanted and whether the attribute library has already shown one, before the frame is told to show
 * its own. CreateTopmost opens the window at the built-in picture's size; paintEvent then calls
 * PaintTitle, which draws a configured picture file or the built-in picture with its text and
 * reports the size used. If that differs from the window, paintEvent resizes and centres it.
 */
#include "app/title_window.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "app/kes_app.h"
#include "app/main_frame.h"
#include "platform/gdi/picture_table.h"
#include "platform/codepage.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"
#include "platform/library_manager.h"
#include "platform/profile.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr int kTextX = 320;
// Names start at 320 and end by 491, inside the 520 pixels of the built-in picture.
constexpr int kNameWidth = 171;

std::string titleString(uint32_t id) { return std::string(resourceString(id)); }

std::string iniText(const char* section, const char* key, const char* def) {
  return profileString(libraryManager().iniPath(), section, key, def, 260);
}

// A window of the picture's size, centred on the desktop.
void centreOnDesktop(QWidget* w, QSize size) {
  if (!w) return;
  QRect desk = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                 : QRect(0, 0, 1024, 768);
  // The top left corner is the desktop centre less half the size. On a 1024 by 768 desktop the
  // centre is (511, 383), so a 520 by 320 window goes to (251, 223).
  w->setGeometry(QRect(QPoint(desk.center().x() - size.width() / 2, desk.center().y() - size.height() / 2), size));
}

QFont titleFont(int points, bool bold, int dpiY) {
  gdi::LogicalFont lf;
  lf.face = "MS Sans Serif";
  // Converts points to pixels, where adding 36, half of 72, rounds to nearest: 8 points at 96 dpi
  // give -804 / 72 = -11. By GDI convention a negative height measures the characters without
  // internal leading.
  lf.height = -(points * dpiY + 36) / 72;
  lf.weight = bold ? 700 : 400;
  QFont f = gdi::makeFont(lf);
  f.setStyleHint(QFont::SansSerif);
  return f;
}

// Cut from the end until the text is at most width pixels wide.
std::string cutToWidth(std::string text, const QFont& font, int width) {
  while (!text.empty() && gdi::textWidth(font, text) > width) text.pop_back();
  return text;
}

void textAt(QPainter& p, int x, int y, const std::string& text, bool centred = false) {
  const QString q = toQString(text);
  // Measures with the painter's current font, so callers must set the font first.
  const QFontMetrics m(p.font());
  const int w = m.horizontalAdvance(q);
  // The caller's y is the top of the text, while drawText expects the baseline, hence the added
  // ascent. With centred set, x is the middle of the text.
  p.drawText(QPoint(centred ? x - w / 2 : x, y + m.ascent()), q);
}

}  // namespace

CTitleWnd::CTitleWnd(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool) {
  setObjectName("titleWindow");
  // Keeps the keyboard focus where it was when the title screen appears.
  setAttribute(Qt::WA_ShowWithoutActivating);
}

QImage CTitleWnd::titleImage() {
  // Our own picture: a sky, a hill line and a hovering bird on the left,
  // the text area on the right in the dialog grey.
  QImage image(520, 320, QImage::Format_RGB32);
  image.fill(QColor(192, 192, 192));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 320);
  sky.setColorAt(0, QColor(40, 70, 140));
  sky.setColorAt(1, QColor(150, 190, 230));
  // The picture takes the left 300 pixels, leaving the grey to the right for the text that
  // PaintTitle draws from x = 320.
  p.fillRect(QRect(0, 0, 300, 320), sky);
  QPainterPath hills;
  hills.moveTo(0, 260);
  hills.cubicTo(80, 210, 160, 290, 300, 240);
  hills.lineTo(300, 320);
  hills.lineTo(0, 320);
  p.fillPath(hills, QColor(70, 110, 60));
  QPainterPath bird;
  bird.moveTo(150, 120);
  bird.cubicTo(120, 80, 80, 90, 50, 110);
  bird.cubicTo(90, 100, 120, 110, 145, 135);
  bird.cubicTo(170, 110, 200, 100, 250, 110);
  bird.cubicTo(220, 90, 180, 80, 150, 120);
  p.fillPath(bird, QColor(120, 70, 40));
  p.setPen(QPen(QColor(128, 128, 128), 2));
  p.drawLine(300, 0, 300, 320);
  return image;
}

QSize CTitleWnd::PaintTitle(gdi::DeviceContext& dc, PictureTable& pictures) {
  QPainter* p = dc.painter();
  // Without a painter the size is empty, which tells paintEvent to leave the window as it is.
  if (!p) return {};
  const std::string setting = iniText("Defaults", "TitleScreen", "*");
  // An empty setting or one starting with an asterisk, the default, selects the built-in picture.
  if (!setting.empty() && setting[0] != '*') {
    const int index = pictures.LoadPicture(setting);
    int w = 0, h = 0;
    if (index >= 0 && pictures.GetPictureInfo(index, &w, &h, nullptr)) {
      pictures.PaintPicture(index, dc, 0, 0, w, h);
      pictures.FreePicture(index);
      // The file's own size is returned and none of the text below is drawn over it.
      return QSize(w, h);
    }
    // A picture file that cannot be read: the built-in picture instead.
  }
  const QImage image = titleImage();
  p->drawImage(0, 0, image);
  const int dpiY = dc.dpiY();
  // Saved and restored so that the caller's painter keeps its own pen, font and background mode.
  p->save();
  p->setPen(Qt::black);
  p->setBackgroundMode(Qt::TransparentMode);
  QFont font = titleFont(8, false, dpiY);
  p->setFont(font);
  int h = gdi::textMetrics(font).height;
  textAt(*p, kTextX, 32, titleString(35));
  // Leaves half a line free under the heading: with a line height of 13 the name is at 51 and the
  // company at 64.
  int y = 32 + h + h / 2;
  textAt(*p, kTextX, y, cutToWidth(iniText("User Info", "UserName", ""), font, kNameWidth));
  textAt(*p, kTextX, y + h, cutToWidth(iniText("User Info", "Company", ""), font, kNameWidth));
  font = titleFont(8, false, dpiY);
  p->setFont(font);
  h = gdi::textMetrics(font).height;
  y = 226;
  char build[64];
  // The resource string is the format and must hold one %s; longer results are cut to 63
  // characters.
  std::snprintf(build, sizeof build, titleString(2644).c_str(), "12.0.001");
  for (const std::string& line : {titleString(3), titleString(5), titleString(2643), std::string(build)}) {
    textAt(*p, kTextX, y, line);
    y += h;
  }
  p->setFont(titleFont(10, true, dpiY));
  textAt(*p, kTextX, 190, titleString(2645));
  char version[64];
  std::snprintf(version, sizeof version, titleString(320).c_str(), titleString(838).c_str());
  textAt(*p, kTextX, 206, version);
  p->setFont(titleFont(8, false, dpiY));
  // 260 is half the picture's width, so this line is centred across the whole picture.
  textAt(*p, 260, 294, titleString(1), true);
  p->restore();
  return image.size();
}

void CTitleWnd::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  auto dc = gdi::DeviceContext::forPainter(&painter, gdi::screenDpiX(), gdi::screenDpiY());
  // The table lives for one paint, so a configured picture file is loaded again each time.
  PictureTable pictures;
  const QSize size = PaintTitle(*dc, pictures);
  // Resizing leads to another paint; by then the sizes agree, so the window settles instead of
  // resizing again.
  if (!size.isEmpty() && size != this->size()) centreOnDesktop(this, size);
}

CTitleWnd* CTitleWnd::CreateTopmost(CMainFrame& frame) {
  auto* w = new CTitleWnd(&frame);
  w->setGeometry(0, 0, 1, 1);
  // The first paint gives it its real size.
  w->resize(titleImage().size());
  // Starts from the built-in picture's size; a configured picture of another size is corrected by
  // paintEvent.
  centreOnDesktop(w, titleImage().size());
  w->show();
  return w;
}

void CTitleWnd::Show(CMainFrame& frame, bool show) {
  CKesApp& app = frame.app();
  if (show) {
    if (!app.showTitleScreen()) return;
    // A true answer means the attribute library shows its own screen, so the frame must not add a
    // second one.
    if (app.AttrShowStartup()) return;
    frame.ShowTitleWindow();
    return;
  }
  // Closing does not consult the start-up setting, so it is requested even if no title screen was
  // shown.
  app.CloseTitleScreen();
}

}  // namespace kes
