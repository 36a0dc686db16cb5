/*
** The text-item list (see text_items.h).
*/
#include "output/text_items.h"

#include <new>
#include <string>

namespace kes {

TextItem* TextItemList::AppendTextItem() {
  auto* t = new (std::nothrow) TextItem;
  if (!t) return nullptr;
  TextItem** link = &m_head;
  while (*link) link = &(*link)->nextInList;
  *link = t;
  ++m_count;
  return t;
}

TextItem* TextItemList::NewTextItem(size_t textLength) {
  // The text lives in the item: an item that cannot be made leaves no
  // text behind.
  TextItem* t = AppendTextItem();
  if (t) t->text.reserve(textLength + 1);
  return t;
}

int TextItemList::DeleteTextItem(TextItem* item) {
  TextItem** link = &m_head;
  while (*link && *link != item) link = &(*link)->nextInList;
  int result = kFatalTextItemNotListed;
  if (*link) {
    *link = item->nextInList;
    --m_count;
    result = 0;
  }
  delete item;
  return result;
}

bool TextItemList::FreeAllTextItems() {
  if (!m_reportContent) return false;
  clear();
  m_reportContent = 0;
  return true;
}

void TextItemList::clear() {
  while (m_head) {
    TextItem* next = m_head->nextInList;
    delete m_head;
    m_head = next;
  }
  m_count = 0;
}

}  // namespace kes
