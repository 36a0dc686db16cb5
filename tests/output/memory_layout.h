// Layout items made in memory and chained in reading order, for the run's
// tests and benchmark.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "composite/composite.h"
#include "model/field_record.h"

namespace kes::test {

struct MemoryLayout {
  TextItem* text(int line, int left, const std::string& t, uint32_t flags = kItemUntrimmed) {
    auto item = std::make_unique<TextItem>();
    item->bandLine = uint8_t(line);
    item->left = left;
    item->right = left + 10 * int(t.size());
    item->itemFlags = flags;
    item->text = t;
    item->pointSize = 100;
    item->textFlags = 0x10;
    TextItem* p = item.get();
    link(p);
    texts.push_back(std::move(item));
    return p;
  }
  // A graphic item of a kind (kItemChart, kItemPicture ...).
  TextItem* graphic(int line, int left, uint32_t kind) {
    TextItem* g = text(line, left, "", kind);
    g->right = left + 100;
    return g;
  }
  FieldRecord* field(int line, int left, uint32_t kind, uint32_t format, int width, uint8_t* value,
                     uint32_t flags = kItemUntrimmed) {
    auto f = std::make_unique<FieldRecord>();
    f->bandLine = uint8_t(line);
    f->left = left;
    f->right = left + 10 * width;
    f->itemFlags = kItemField | flags;
    f->kind = kind;
    f->format = format;
    f->width = width;
    f->value = value;
    f->pointSize = 100;
    FieldRecord* p = f.get();
    link(p);
    fields.push_back(std::move(f));
    return p;
  }
  // Items are read in the order they were made; the composite the run
  // reads the order from (when set) takes it.
  void link(LayoutItem* item) {
    if (!head) {
      head = tail = item;
    } else {
      tail->nextInReading = item;
      item->prevInReading = tail;
      tail = item;
    }
    if (order) order->SetReadingOrder(head, tail);
  }

  LayoutItem* head = nullptr;
  LayoutItem* tail = nullptr;
  CKesComposite* order = nullptr;
  std::vector<std::unique_ptr<TextItem>> texts;
  std::vector<std::unique_ptr<FieldRecord>> fields;
};

}  // namespace kes::test
