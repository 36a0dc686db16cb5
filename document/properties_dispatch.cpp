// Which property dialog the selected objects open, and properties of the
// object under a point. Field and text objects can be edited together
// only when they are of one type group; boxes only with boxes; lines
// only with lines; pictures, charts and OLE items one at a time.
#include "document/kes_doc.h"
#include "document/report_dialogs.h"

namespace kes {

namespace {

// The type groups of the non-graphic objects, in the order of
// CountSelectedByType's counters.
enum TypeGroup { kGroupCharacter, kGroupDate, kGroupNumeric, kGroupDateTime, kGroupTime, kGroupText, kGroups };

constexpr uint32_t kFieldTypeBits = 0x30204;
// The expression editor's kind for a calculated field.
constexpr int kEditCalculatedField = 1;

TypeGroup typeGroupOf(const LayoutItem& item) {
  if (!(item.itemFlags & kItemField)) return kGroupText;
  switch (static_cast<const FieldRecord&>(item).kind & kFieldTypeBits) {
    case kKindNumeric: return kGroupNumeric;
    case kKindDate: return kGroupDate;
    case kKindDateTime: return kGroupDateTime;
    case kKindTime: return kGroupTime;
    default: return kGroupCharacter;
  }
}

bool isGraphicObject(const LayoutItem* item) { return item && (item->itemFlags & kItemAnyGraphic); }

}  // namespace

void CKesDoc::CountSelectedByType(int& characters, int& dates, int& numerics, int& dateTimes, int& times, int& texts,
                                  int& total) const {
  int* counters[kGroups] = {&characters, &dates, &numerics, &dateTimes, &times, &texts};
  if (!m_pComposite) return;
  for (const LayoutItem* i = m_pComposite->readingHead(); i; i = i->nextInReading) {
    if (!(i->itemFlags & kItemSelected) || isGraphicObject(i)) continue;
    ++*counters[typeGroupOf(*i)];
    ++total;
  }
}

bool CKesDoc::CanEditSelectionTogether(bool textLimit, bool mixedCharacter, bool sameType) const {
  const SelectionCounts& s = m_selection;
  if (s.total <= 0) return false;
  if (s.total == 1) return true;
  if (s.boxes > 0) return s.boxes == s.total;
  if (s.lines > 0 || s.pictures > 0 || s.oleItems > 0 || s.charts > 0) return s.lines == s.total;
  int n[kGroups] = {};
  int total = 0;
  CountSelectedByType(n[kGroupCharacter], n[kGroupDate], n[kGroupNumeric], n[kGroupDateTime], n[kGroupTime],
                      n[kGroupText], total);
  if (textLimit && (n[kGroupText] > 1 || (n[kGroupText] == 1 && total > 1))) return false;
  if (mixedCharacter && n[kGroupCharacter] > 0 && n[kGroupCharacter] != total) return false;
  if (!sameType) return true;
  for (int count : n)
    if (count > 0 && count != total) return false;
  return true;
}

bool CKesDoc::CountSelectedTextItems() const {
  const SelectionCounts& s = m_selection;
  return s.total - s.boxes - s.lines - s.pictures - s.charts - s.oleItems > 0;
}

bool CKesDoc::CanEditProperties() const { return CanEditSelectionTogether(true, false, true); }

int CKesDoc::EditPropertiesAtPoint(int x, int y) {
  LayoutItem* item = m_layoutViewLinks.hitTestItem ? m_layoutViewLinks.hitTestItem(x, y) : nullptr;
  if (!item || isGraphicObject(item)) item = m_cursor.current;
  if (!item || isGraphicObject(item)) return 0;
  if (!(item->itemFlags & kItemField)) {
    m_pEditText = static_cast<TextItem*>(item);
    return BeginTextEdit(0) ? 1 : 0;
  }
  auto* field = static_cast<FieldRecord*>(item);
  if (!field->isCalculated() && !field->isTotal()) return 0;
  if (field->isDuplicate()) {
    // A duplicate stands for the field it repeats, while that exists.
    if (FieldRecord* base = m_pComposite ? m_pComposite->FieldByIndex(uint32_t(field->linkedField)) : nullptr)
      field = base;
  }
  int ran = 0;
  if (field->isTotal()) {
    if (m_reportDialogs.totalFieldSheet) {
      m_reportDialogs.totalFieldSheet(*this, *field);
      ran = 1;
    }
  } else if (!(field->options2 & kOpt2TableCalc)) {
    if (field->isParameter()) {
      if (m_reportDialogs.parameterSheet) {
        m_reportDialogs.parameterSheet(*this, *field);
        ran = 1;
      }
    } else if (m_reportDialogs.expressionEditor) {
      FieldRecord* const outerEdit = m_pEditField;
      FieldRecord* const outerCopy = m_pCopyFromField;
      m_pEditField = field;
      m_pCopyFromField = nullptr;
      m_reportDialogs.expressionEditor(*this, kEditCalculatedField);
      m_pEditField = outerEdit;
      m_pCopyFromField = outerCopy;
      ran = 1;
    }
  }
  if (ran) UpdateViewsWithHint(103);
  return ran;
}

}  // namespace kes
