// Which property dialog the selected objects open, and properties of the
// object under a point. Field and text objects can be edited together
// only when they are of one type group; boxes only with boxes; lines
// only with lines; pictures, charts and OLE items one at a time.
#include "layout/item_edits.h"

#include "composite/composite.h"
#include "document/kes_doc.h"
#include "document/report_dialogs.h"

namespace kes {

namespace {

// The type groups of the non-graphic objects, in the order of
// CountSelectedByType's counters.
enum TypeGroup { kGroupCharacter, kGroupDate, kGroupNumeric, kGroupDateTime, kGroupTime, kGroupText, kGroups };

// Only these bits of a field's kind decide its group; its other bits are masked off before the
// switch, so they cannot spoil a match.
constexpr uint32_t kFieldTypeBits = 0x30204;
// The expression editor's kind for a calculated field.
constexpr int kEditCalculatedField = 1;

// The cast to FieldRecord holds only because items without kItemField have already returned as
// text. A field whose masked kind matches none of the four cases counts as character.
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

// Null gives false, so callers still have to test the pointer themselves.
bool isGraphicObject(const LayoutItem* item) { return item && (item->itemFlags & kItemAnyGraphic); }

}  // namespace

// Adds to the counters without clearing them, so the caller passes them in zeroed. Without a
// composite they stay as they were. Graphic objects are left out of total as well.
void CountSelectedByType(const CKesDoc& doc, int& characters, int& dates, int& numerics, int& dateTimes, int& times,
                         int& texts, int& total) {
  int* counters[kGroups] = {&characters, &dates, &numerics, &dateTimes, &times, &texts};
  const CKesComposite* c = doc.composite();
  if (!c) return;
  for (const LayoutItem* i = c->readingHead(); i; i = i->nextInReading) {
    if (!(i->itemFlags & kItemSelected) || isGraphicObject(i)) continue;
    ++*counters[typeGroupOf(*i)];
    ++total;
  }
}

// Decides by the cheap selection counts first and walks the reading order only for a selection of
// several fields and texts. The three switches each add a refusal: textLimit lets no text join
// other objects, mixedCharacter keeps character fields apart from other groups, sameType demands
// one group.
bool CanEditSelectionTogether(const CKesDoc& doc, bool textLimit, bool mixedCharacter, bool sameType) {
  const CKesDoc::SelectionCounts& s = doc.m_selection;
  if (s.total <= 0) return false;
  if (s.total == 1) return true;
  if (s.boxes > 0) return s.boxes == s.total;
  if (s.lines > 0 || s.pictures > 0 || s.oleItems > 0 || s.charts > 0) return s.lines == s.total;
  int n[kGroups] = {};
  int total = 0;
  CountSelectedByType(doc, n[kGroupCharacter], n[kGroupDate], n[kGroupNumeric], n[kGroupDateTime], n[kGroupTime],
                      n[kGroupText], total);
  if (textLimit && (n[kGroupText] > 1 || (n[kGroupText] == 1 && total > 1))) return false;
  if (mixedCharacter && n[kGroupCharacter] > 0 && n[kGroupCharacter] != total) return false;
  if (!sameType) return true;
  // One group must hold the whole count: two dates and a numeric make total 3, and 2 is not 3, so
  // they are refused.
  for (int count : n)
    if (count > 0 && count != total) return false;
  return true;
}

bool CountSelectedTextItems(const CKesDoc& doc) {
  const CKesDoc::SelectionCounts& s = doc.m_selection;
  return s.total - s.boxes - s.lines - s.pictures - s.charts - s.oleItems > 0;
}

bool CanEditProperties(const CKesDoc& doc) { return CanEditSelectionTogether(doc, true, false, true); }

// An item hit at the point wins; a miss or a graphic hit falls back to the cursor's current
// object. Returns 1 when an editor was opened, else 0.
int EditPropertiesAtPoint(CKesDoc& doc, int x, int y) {
  LayoutItem* item = doc.m_layoutViewLinks.hitTestItem ? doc.m_layoutViewLinks.hitTestItem(x, y) : nullptr;
  if (!item || isGraphicObject(item)) item = doc.m_cursor.current;
  if (!item || isGraphicObject(item)) return 0;
  if (!(item->itemFlags & kItemField)) {
    doc.m_pEditText = static_cast<TextItem*>(item);
    return doc.BeginTextEdit(0) ? 1 : 0;
  }
  auto* field = static_cast<FieldRecord*>(item);
  // Tested on the field that was hit, before a duplicate is swapped for its base.
  if (!field->isCalculated() && !field->isTotal()) return 0;
  if (field->isDuplicate()) {
    // A duplicate stands for the field it repeats, while that exists.
    if (FieldRecord* base = doc.composite() ? doc.composite()->FieldByIndex(uint32_t(field->linkedField)) : nullptr)
      field = base;
  }
  const int ran = EditFieldCalculation(doc, field);
  if (ran) doc.UpdateViewsWithHint(103);
  return ran;
}

// The result says that a dialog was run, not that the user changed anything. A dialog that is not
// installed, or a table calculation that is no total, gives 0.
int EditFieldCalculation(CKesDoc& doc, FieldRecord* field) {
  int ran = 0;
  if (field->isTotal()) {
    if (doc.m_reportDialogs.totalFieldSheet) {
      doc.m_reportDialogs.totalFieldSheet(doc, *field);
      ran = 1;
    }
  } else if (!(field->options2 & kOpt2TableCalc)) {
    if (field->isParameter()) {
      if (doc.m_reportDialogs.parameterSheet) {
        doc.m_reportDialogs.parameterSheet(doc, *field);
        ran = 1;
      }
    } else if (doc.m_reportDialogs.expressionEditor) {
      // The expression editor is not handed the field, so it goes through m_pEditField. The outer
      // values are put back afterwards, which keeps an edit already under way intact.
      FieldRecord* const outerEdit = doc.m_pEditField;
      FieldRecord* const outerCopy = doc.m_pCopyFromField;
      doc.m_pEditField = field;
      doc.m_pCopyFromField = nullptr;
      doc.m_reportDialogs.expressionEditor(doc, kEditCalculatedField);
      doc.m_pEditField = outerEdit;
      doc.m_pCopyFromField = outerCopy;
      ran = 1;
    }
  }
  return ran;
}

}  // namespace kes
