// A layout view over a document whose report is built in memory: band
// lines of record bands, text items with real screen fonts, boxes and
// lines, pitch 10 and ten rows per inch on a 96-dpi layout.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <cstring>
#include <memory>

#include "document/kes_doc.h"
#include "layout/layout_views.h"
#include "tests/document/expr_doc_fixture.h"
#include "tests/document/layout_placing.h"

namespace kes::test {

struct LayoutViewFixture : ExprFixture {
  std::unique_ptr<CKesView> view;

  void SetUp() override {
    ExprFixture::SetUp();
    setScreenLayout(doc);
  }
  void TearDown() override {
    view.reset();
    c->ClearReadingOrder();
    doc.m_textItems.m_reportContent = 1;
    doc.FreeAllTextItems();
    doc.m_boxes.clear();
    doc.DeleteAllFontObjects(true);
    doc.m_bReportLoaded = false;
    ExprFixture::TearDown();
  }
  void lines(const std::vector<uint8_t>& kinds) { setBandLines(doc, kinds); }
  TextItem* text(const char* s, int line, int column, uint8_t align = 0x10) {
    TextItem* t = doc.CreateTextItem(s, line, column, int(std::strlen(s)), 0, align, false);
    t->pointSize = 100;
    c->BuildReadingOrder(true);
    return t;
  }
  BoxItem* box(int line, int left, int top, int right, int bottom, uint32_t kind = kItemBox) {
    auto b = std::make_unique<BoxItem>();
    b->itemFlags = kind;
    b->bandLine = uint8_t(line);
    b->left = left, b->top = top, b->right = right, b->bottom = bottom;
    b->lineWidth = 1;
    b->borderFlags = 0x0F;
    b->pattern = 255;
    b->shadeBackground = 255;
    BoxItem* raw = b.get();
    doc.m_boxes.push_back(std::move(b));
    c->InsertReadingOrder(raw);
    return raw;
  }
  // Fonts, line heights and item places from the items, then the view.
  void open(int width = 800, int height = 400) {
    doc.RecalcItemMetrics(0, 0, 0);
    view = std::make_unique<CKesView>();
    view->AttachDocument(nullptr, &doc);
    view->resize(width, height);
    view->show();
    view->grab();  // delivers the pending resize
  }
  QImage shot() { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  static uint32_t rgb(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }
  // Dark pixels inside a rectangle.
  static int inked(const QImage& image, QRect r) {
    int n = 0;
    r = r.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if (qGray(image.pixel(x, y)) < 128) ++n;
    return n;
  }
};

}  // namespace kes::test
