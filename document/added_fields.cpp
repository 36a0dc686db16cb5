// Fields the program adds to a report: a new work field, a copy of a
// field item.
#include "document/kes_doc.h"

namespace kes {

namespace {
}  // namespace

FieldRecord* CKesDoc::AddTempField() {
  FieldRecord* f = m_pComposite ? m_pComposite->NewFieldRecord(1) : nullptr;
  if (!f) messages().ShowMessageId(kStrNoMemoryForField);
  return f;
}

FieldRecord* CKesDoc::CloneFieldItem(FieldRecord* field) {
  if (!m_pComposite) return nullptr;
  FieldRecord* copy = m_pComposite->CreateDuplicateField(field);
  if (!copy) return nullptr;
  // The whole layout header, except its places in the reading order: the
  // copy is linked where it is placed.
  static_cast<LayoutItem&>(*copy) = static_cast<const LayoutItem&>(*field);
  copy->nextInReading = copy->prevInReading = nullptr;
  copy->format = field->format;
  copy->format2 = field->format2;
  copy->decimals = field->decimals;
  copy->width = field->width;
  copy->options = field->options;
  copy->savedMarks = uint16_t(field->savedMarks & ~kSavedNotPlaced);
  copy->itemFlags |= kItemUntrimmed;
  return copy;
}

}  // namespace kes
