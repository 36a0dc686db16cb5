// The chart server's graph library drawing a chart into an image.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <vector>

#include "outside/chartserver/chart_state.h"
#include "tests/support/testsupport.h"

namespace kes::chartserver {
KES_CHART_EXPORT int GSOpenServer(int* server, const char* name);
KES_CHART_EXPORT int GSCloseServer();
KES_CHART_EXPORT int GSOpenChildWin(const int* window, int, int, int, int, int xExtent, int yExtent, double, int,
                                    int, int* handle);
KES_CHART_EXPORT int GSCloseWin(int handle);
KES_CHART_EXPORT int AGOpen();
KES_CHART_EXPORT int AGClose();
KES_CHART_EXPORT int GSSelectPalette(int palette);
KES_CHART_EXPORT int AGClr(int count, const int* codes);
KES_CHART_EXPORT int AGAmp(int points, int sets, const double* values);
KES_CHART_EXPORT int AGShow(int type, int flags, int);
}  // namespace kes::chartserver

using namespace kes::chartserver;

// A pie of many small slices (a share per customer) is a filled disc: the
// slices' edges must not paint it over in the background's white.
TEST(ChartGraph, PieOfManySlicesFillsItsDisc) {
  kes::test::ensureApp();
  constexpr int kSize = 400;
  int server = 0, handle = 0;
  const int window[2] = {kSize, kSize};
  ASSERT_EQ(GSOpenServer(&server, "HC"), 0);
  ASSERT_EQ(GSOpenChildWin(window, 0, 0, 0, 0, kSize, kSize, 0.0, 0, 0, &handle), 0);
  ASSERT_EQ(AGOpen(), 0);
  const std::vector<double> values(300, 1.0);
  ASSERT_EQ(AGAmp(300, 1, values.data()), 0);
  // Shades of one hue, none of them white.
  ASSERT_EQ(GSSelectPalette(5), 0);
  std::vector<int> codes(300);
  for (size_t i = 0; i < codes.size(); ++i) codes[i] = int(i * 7 % 128);
  ASSERT_EQ(AGClr(int(codes.size()), codes.data()), 0);
  ASSERT_EQ(AGShow(1, 0x1, 0), 0);  // a pie, no slice labels

  QImage image(kSize, kSize, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  ASSERT_TRUE(kes_chart_state()->render(painter, kSize, kSize));
  painter.end();
  AGClose();
  GSCloseWin(handle);
  GSCloseServer();

  // Points on circles well inside the pie (it takes 0.6 of the plot).
  int points = 0, white = 0;
  for (int radius : {40, 70}) {
    for (int step = 0; step < 360; ++step) {
      const double a = step * M_PI / 180;
      const QRgb c = image.pixel(kSize / 2 + int(radius * std::cos(a)), kSize / 2 + int(radius * std::sin(a)));
      ++points;
      if (qRed(c) > 240 && qGreen(c) > 240 && qBlue(c) > 240) ++white;
    }
  }
  EXPECT_LT(white, points / 10) << white << " of " << points << " points inside the pie are white";
}
