/*
 * Opens the property sheets for selected fields and text items and writes the result back to the
 * document. A Run function chooses the sheet kind, makePages builds its pages and runSheet shows
 * them modally. On apply, the first page whose window was created calls ApplyToSelection on every
 * page, then updates the views and marks the document modified; the other pages only clear their
 * own modified state. The pages share the caller's start page variable through a pointer and write
 * their number there when activated.
 */
#include "dialogs/fields/field_sheet.h"

#include <memory>
#include <vector>

#include "dialogs/fields/field_pages.h"
#include "model/table_slot.h"
#include "platform/edition.h"
#include "resources/strings.h"

namespace kes {

// Only graphics are ruled out. There is no test for kItemField, so a selected field passes too
// unless it carries a graphic flag.
bool isSelectedTextItem(const LayoutItem* item) {
  return item && (item->itemFlags & kItemSelected) && !(item->itemFlags & kItemAnyGraphic);
}

// With two or more items selected the label is a general text and field is not looked at.
// Otherwise a field NAME from a table with alias CUST gives CUST.NAME, or CUST->NAME when
// isXbase() is true.
std::string BuildFieldPropertiesLabel(CKesDoc& doc, const FieldRecord& field) {
  if (doc.m_selection.total >= 2) return std::string(resourceString(kStrMultipleFieldsSelected));
  // A calculation, total or parameter belongs to no table, whichever slot
  // the run evaluates it in; a table's field goes by its table's alias
  // (in kxb the engine's file slot holds it for a report read from file).
  const CKesComposite* c = doc.composite();
  if (!c || field.isCalculated() || field.isTotal() || field.isParameter() || field.tableSlot >= kSlotExcluded)
    return field.name;
  const std::string alias = c->tableAlias(field.tableSlot);
  if (alias.empty()) return field.name;
  return alias + (isXbase() ? "->" : ".") + field.name;
}

// startPage is kept as a pointer and written on each activation, so the variable must outlive the
// page. It may be null, and then nothing is recorded.
ReportPropertyPage::ReportPropertyPage(CKesDoc& doc, std::string_view label, const DialogTemplate& t,
                                       int startNumber, int* startPage, int helpTopic)
    : PropertyPage(t), m_doc(doc), m_label(label), m_startNumber(startNumber), m_startPage(startPage),
      m_helpTopic(helpTopic) {}

bool ReportPropertyPage::onInitDialog(intptr_t) {
  setText(kIdFieldLabel, m_label);
  return true;
}

bool ReportPropertyPage::onSetActive() {
  if (m_startPage) *m_startPage = m_startNumber;
  return true;
}

bool ReportPropertyPage::onApply() {
  PropertySheet* s = sheet();
  if (!s) return true;
  int firstMade = -1;
  // Looks for the first page whose window exists. Several created pages can receive onApply for
  // one OK, and this picks the single one that does the work for all.
  for (int i = 0; i < s->pageCount() && firstMade < 0; ++i)
    if (s->page(i)->isCreated()) firstMade = i;
  // Every page applies once per OK, also a page never shown: each writes
  // only what the user changed or what the selection held uniformly.
  if (s->pageIndex(this) == firstMade) {
    for (int i = 0; i < s->pageCount(); ++i) {
      // The cast is unchecked, so only pages derived from ReportPropertyPage may be added to a
      // sheet that holds one.
      auto* p = static_cast<ReportPropertyPage*>(s->page(i));
      p->ApplyToSelection();
    }
    m_doc.UpdateViewsWithHint(kHintFieldsChanged);
    m_doc.SetModifiedFlag(true);
    // An open Insert Field window shows the comments written.
    m_doc.dialogs().NotifyFieldList(-1);
  }
  setPageModified(false);
  return true;
}

void ReportPropertyPage::onCommandHelp() { m_doc.dialogs().ShowDialogHelp(*this, uint32_t(m_helpTopic)); }

bool ReportPropertyPage::onHelpInfo(int) {
  onCommandHelp();
  return true;
}

FieldPropertiesSheet::FieldPropertiesSheet(CKesDoc& doc, int startPage)
    : PropertySheet(resourceString(kStrPropertiesCaption), doc.dialogs().MainWindow(), startPage) {}

namespace {

enum class SheetKind { Character, Number, Date, DateTime, Time, Text };

// The pages of each sheet, in order.
std::vector<std::unique_ptr<ReportPropertyPage>> makePages(SheetKind kind, CKesDoc& doc,
                                                           const std::string& label, int* start) {
  std::vector<std::unique_ptr<ReportPropertyPage>> pages;
  switch (kind) {
    case SheetKind::Character: pages.push_back(std::make_unique<WidthPage>(doc, label, start)); break;
    case SheetKind::Number: pages.push_back(std::make_unique<NumberFormatPage>(doc, label, start)); break;
    case SheetKind::Date: pages.push_back(std::make_unique<DateFormatPage>(doc, label, start)); break;
    case SheetKind::DateTime: pages.push_back(std::make_unique<DateTimePage>(doc, label, start)); break;
    case SheetKind::Time: pages.push_back(std::make_unique<TimeFormatPage>(doc, label, start)); break;
    case SheetKind::Text: pages.push_back(std::make_unique<TextItemPage>(doc, label, start)); break;
  }
  pages.push_back(std::make_unique<AlignmentPage>(doc, label, start));
  if (kind != SheetKind::Text) pages.push_back(std::make_unique<CommentPage>(doc, label, start));
  if (kind == SheetKind::Character || kind == SheetKind::Text)
    pages.push_back(std::make_unique<FieldExportPage>(doc, label, start));
  return pages;
}

// startPage is the page to open on, and viewStart is the variable the pages update while the sheet
// is up. They are separate so that a caller can open on a corrected page. Returns 1 for OK;
// otherwise it calls the syncCursor hook, if one is set, and returns 0.
int runSheet(CKesDoc& doc, SheetKind kind, const std::string& label, int startPage, int& viewStart) {
  // The pages outlive the sheet that holds them.
  auto pages = makePages(kind, doc, label, &viewStart);
  FieldPropertiesSheet sheet(doc, startPage);
  for (auto& p : pages) sheet.addPage(p.get());
  if (sheet.doModal() == kIdOk) return 1;
  if (doc.dialogs().UiLinks().syncCursor) doc.dialogs().UiLinks().syncCursor(0);
  return 0;
}

int runFieldSheet(CKesDoc& doc, SheetKind kind, FieldRecord& field, int& startPage) {
  // The same variable is passed twice: its present value chooses the opening page, and the
  // reference receives later activations.
  return runSheet(doc, kind, BuildFieldPropertiesLabel(doc, field), startPage, startPage);
}

// The type group of a field: character, logical and memo share one.
SheetKind fieldSheetKind(const FieldRecord& f) {
  const uint32_t t = f.type();
  if (t & kKindNumeric) return SheetKind::Number;
  if (t & kKindDate) return SheetKind::Date;
  if (t & kKindDateTime) return SheetKind::DateTime;
  if (t & kKindTime) return SheetKind::Time;
  return SheetKind::Character;
}

}  // namespace

int RunCharFieldProperties(CKesDoc& doc, FieldRecord& field, int& startPage) {
  return runFieldSheet(doc, SheetKind::Character, field, startPage);
}
int RunNumberFieldProperties(CKesDoc& doc, FieldRecord& field, int& startPage) {
  return runFieldSheet(doc, SheetKind::Number, field, startPage);
}
int RunDateFieldProperties(CKesDoc& doc, FieldRecord& field, int& startPage) {
  return runFieldSheet(doc, SheetKind::Date, field, startPage);
}
int RunDateTimeFieldProperties(CKesDoc& doc, FieldRecord& field, int& startPage) {
  return runFieldSheet(doc, SheetKind::DateTime, field, startPage);
}
int RunTimeFieldProperties(CKesDoc& doc, FieldRecord& field, int& startPage) {
  return runFieldSheet(doc, SheetKind::Time, field, startPage);
}

int RunTextItemProperties(CKesDoc& doc, TextItem&, int& startPage) {
  // The variable may hold a page number from another sheet. Only 0 and 1 are taken over, so a 3
  // opens the first page.
  const int start = startPage == 0 || startPage == 1 ? startPage : 0;
  return runSheet(doc, SheetKind::Text, std::string(resourceString(kStrTextField)), start, startPage);
}

// Opens one sheet for the whole selection, which must be either a single text item or fields of
// one type group. Two numeric fields open the Number sheet; a numeric field with a date, or a text
// item with a field, only beeps and returns 0.
int RunSelectionProperties(CKesDoc& doc, int& startPage) {
  LayoutItem* first = nullptr;
  int texts = 0, fields = 0;
  bool uniform = true;
  forEachSelectedItem(doc, [&](LayoutItem& i) {
    if (!first) first = &i;
    if (!(i.itemFlags & kItemField)) {
      ++texts;
      return;
    }
    ++fields;
    // When the first item is a text there is no type to compare with. Such a selection is refused
    // below anyway unless it is that one text alone.
    if ((first->itemFlags & kItemField) &&
        fieldSheetKind(static_cast<FieldRecord&>(i)) != fieldSheetKind(static_cast<FieldRecord&>(*first)))
      uniform = false;
  });
  const bool oneText = texts == 1 && fields == 0 && doc.m_selection.total == 1;
  if (!first || (texts > 0 && !oneText) || !uniform) {
    doc.dialogs().DefaultBeep();
    return 0;
  }
  if (oneText) return RunTextItemProperties(doc, static_cast<TextItem&>(*first), startPage);
  // No text item is left in the selection at this point, so first is a field and the cast holds.
  // It supplies the sheet kind and the label, while the pages work on the whole selection.
  auto& f = static_cast<FieldRecord&>(*first);
  switch (fieldSheetKind(f)) {
    case SheetKind::Number: return RunNumberFieldProperties(doc, f, startPage);
    case SheetKind::Date: return RunDateFieldProperties(doc, f, startPage);
    case SheetKind::DateTime: return RunDateTimeFieldProperties(doc, f, startPage);
    case SheetKind::Time: return RunTimeFieldProperties(doc, f, startPage);
    default: return RunCharFieldProperties(doc, f, startPage);
  }
}

}  // namespace kes
