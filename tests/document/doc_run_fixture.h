// A report held in memory over the in-memory table: five rows, a title,
// a page header with a page counter, a record line of a name, an amount
// and a calculation, a summary and a page footer.
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <sstream>

#include "document/kes_doc.h"
#include "output/driver_loading.h"
#include "platform/gdi/metafile.h"
#include "platform/handles.h"
#include "tests/document/dataflow_fixture.h"
#include "tests/document/layout_placing.h"
#include "tests/document/text_run.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/support/testsupport.h"

namespace kes::test {

struct DocRun : DataflowFixture {
  FieldRecord *name = nullptr, *amount = nullptr, *doubled = nullptr, *page = nullptr, *big = nullptr;
  std::vector<std::unique_ptr<TextItem>> texts;

  void SetUp() override {
    DataflowFixture::SetUp();
    doc.m_rowUnit = 10000;
    name = column("NAME", 0, 10);
    amount = column("AMOUNT", kKindNumeric);
    doubled = calc("DOUBLED", "AMOUNT * 2");
    page = calc("PAGED", "PAGENO() + 100");
    big = calc("BIG", "AMOUNT > 4");
    for (int i = 1; i <= 5; ++i) table.rows.push_back({{0, "Row " + std::to_string(i), false}, {1.5 * i, "", false}});
    setBandLines(doc, {kBandTitle, kBandPageHeader, kBandRecord, kBandSummary, kBandPageFooter});
    text(0, 0, "Amounts");
    text(1, 0, "Page");
    place(page, 1, 60, kNumGeneral | 0x1000, 4);
    place(name, 2, 0, 0x10, 10);
    place(amount, 2, 120, kNumFixed | 0x3000, 8)->decimals = 2;
    place(doubled, 2, 240, kNumFixed | 0x3000, 8)->decimals = 2;
    text(3, 0, "End");
    text(4, 0, "Footer");
    // Headers/Footers in Summary on (stored as 0), as in a new report.
    doc.reportFiles().m_pageRecord.summary = 0;
    prepare();
  }
  void TearDown() override {
    c->ClearReadingOrder();
    DataflowFixture::TearDown();
  }
  void at(LayoutItem* item, int line, int left, int width) { placeOnLine(*c, item, line, left, width); }
  FieldRecord* place(FieldRecord* f, int line, int left, uint32_t format, int width) {
    f->itemFlags |= kItemField | kItemUntrimmed;
    f->format = format;
    f->width = width;
    at(f, line, left, width);
    return f;
  }
  void text(int line, int left, const std::string& t) {
    texts.push_back(std::make_unique<TextItem>());
    TextItem* item = texts.back().get();
    item->itemFlags = kItemUntrimmed;
    item->text = t;
    item->textFlags = 0x10;
    at(item, line, left, int(t.size()));
  }

  // A picture of the file on the line, 120 pixels wide, zoomed; the
  // document holds it.
  PictureItem* picture(const std::string& file, int line, int left) {
    auto owned = std::make_unique<PictureItem>();
    owned->itemFlags = kItemPicture;
    owned->path = file;
    at(owned.get(), line, left, 12);
    owned->right = owned->left + 119;
    doc.m_pictures.push_back(std::move(owned));
    return doc.m_pictures.back().get();
  }
  // An embedded object on the line whose picture is red; the document
  // holds it.
  CKesCntrItem* redObject(int line, int left, int width) {
    auto client = std::make_unique<CKesCntrItem>();
    auto presentation = std::make_shared<gdi::Metafile>();
    presentation->frame = QRect(0, 0, 10 * width, 16);
    auto recording = gdi::recordMetafile(*presentation, 96, 96);
    recording->painter()->fillRect(presentation->frame, Qt::red);
    recording->finish();
    client->presentation = presentation;
    client->scaling = 2;
    at(&client->item, line, left, width);
    return doc.AddClientItem(std::move(client));
  }

  // Runs the report through the text driver the loader loads; the file's text.
  std::string runToText() {
    std::string text;
    EXPECT_EQ(runReportToText(doc, scratchDir("doc_report_run") + "/amounts.txt", text), kRunGoOn);
    return text;
  }
};


}  // namespace kes::test
