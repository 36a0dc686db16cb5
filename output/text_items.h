/*
** The document's list of text items: the literal texts of the layout, in
** the order they were appended. The list owns its items; the count always
** equals the length of the list. The report-content flag says that a
** report's content was read or set up; only then does FreeAllTextItems
** free anything (the document frees the selection criteria with it).
*/
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/layout_item.h"

namespace kes {

// The fatal-error code shown when an item to delete is not in the list.
inline constexpr int kFatalTextItemNotListed = 7;

class TextItemList {
 public:
  TextItemList() = default;
  ~TextItemList() { clear(); }
  TextItemList(const TextItemList&) = delete;
  TextItemList& operator=(const TextItemList&) = delete;

  TextItem* head() const { return m_head; }
  int32_t count() const { return m_count; }

  // A new empty item at the end of the list; null when memory is short.
  TextItem* AppendTextItem();
  // The same, owning room for a text of that many bytes; null when either
  // allocation fails (nothing is left behind then).
  TextItem* NewTextItem(size_t textLength);
  // Unlinks and frees the item: 0, or kFatalTextItemNotListed when it was
  // not in the list (it is freed all the same, the count kept).
  int DeleteTextItem(TextItem* item);
  // With the report-content flag set: frees every item and clears the
  // flag; true when it did. Otherwise does nothing.
  bool FreeAllTextItems();

  int32_t m_reportContent = 0;

 private:
  void clear();
  TextItem* m_head = nullptr;
  int32_t m_count = 0;
};

}  // namespace kes
