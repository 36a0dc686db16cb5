// The least a program that prints through Qt Gui does: start
// QGuiApplication (offscreen in the benchmark), set one font and draw one
// glyph. bench_programs times the programs' start-up against it. Exit 0
// when the glyph left ink, 1 when it did not; Qt's warnings (the benchmark
// runs it without a runtime folder) are not printed.
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

int main(int argc, char** argv) {
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  QGuiApplication app(argc, argv);
  QImage image(32, 32, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(QFont("DejaVu Sans", 12));
  painter.drawText(4, 24, QStringLiteral("K"));
  painter.end();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != qRgb(255, 255, 255)) return 0;
  return 1;
}
