/*
** The field Properties sheet: one sheet, captioned "Properties", over the
** field items or the one text item selected on the layout. Its pages
** depend on the type of the selection: a format page that suits the type,
** Alignment, Comment and, for character fields and text items, Export.
**
** Every page derives from ReportPropertyPage: it reads the selection into
** its members when it is built (LoadFromSelection) and writes them back to
** every selected item on OK or Apply (ApplyToSelection). A page writes
** what the user changed and what the selection held uniformly; a setting
** that was mixed and left alone is left as each item has it. Applying is
** idempotent, and OK applies every page once, also pages never shown.
**
** The start page is a number the layout view keeps for its life: each page
** stores its fixed number there when it becomes active, and a number
** beyond the sheet's last page opens the first.
*/
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "document/kes_doc.h"
#include "platform/ui/property_sheet.h"

namespace kes {


inline constexpr uint32_t kStrPropertiesCaption = 7050;
inline constexpr uint32_t kStrMultipleFieldsSelected = 10001;
inline constexpr uint32_t kStrTextField = 817;
inline constexpr int kIdFieldLabel = 310;
inline constexpr int kHintFieldsChanged = 103;

// Selected items that are no graphic: fields and text items.
bool isSelectedTextItem(const LayoutItem* item);

// Calls f(LayoutItem&) for every selected field or text item in reading
// order.
template <typename F>
void forEachSelectedItem(CKesDoc& doc, F f) {
  if (!doc.composite()) return;
  for (LayoutItem* it = doc.composite()->readingHead(); it;) {
    LayoutItem* next = it->nextInReading;  // f may take the item out
    if (isSelectedTextItem(it)) f(*it);
    it = next;
  }
}

// The label every page shows: ALIAS.NAME (ALIAS->NAME in the Xbase
// edition) for a field of a table, the bare name for one without, and
// "Multiple Fields Selected" when two or more items are selected.
std::string BuildFieldPropertiesLabel(CKesDoc& doc, const FieldRecord& field);

class ReportPropertyPage : public PropertyPage {
 public:
  // startNumber: what the page stores in the view's start page when it
  // becomes active.
  ReportPropertyPage(CKesDoc& doc, std::string_view label, const DialogTemplate& t, int startNumber,
                     int* startPage, int helpTopic);

  // Reads the selection's state into the members.
  virtual void LoadFromSelection() = 0;
  // Writes the members to every selected item; running it again on its own
  // output changes nothing.
  virtual void ApplyToSelection() = 0;

  bool onInitDialog(intptr_t param) override;
  bool onSetActive() override;
  // The first made page applies every page of the sheet, tells the views
  // and marks the document modified; the others only clear their marks.
  bool onApply() override;
  void onCommandHelp() override;
  bool onHelpInfo(int focusId) override;

  const std::string& label() const { return m_label; }
  CKesDoc& doc() const { return m_doc; }

 protected:
  CKesDoc& m_doc;
  std::string m_label;

 private:
  int m_startNumber;
  int* m_startPage;
  int m_helpTopic;
};

class FieldPropertiesSheet : public PropertySheet {
 public:
  FieldPropertiesSheet(CKesDoc& doc, int startPage);
};

// The entry points by the type of the selected fields, each given the
// first selected item in reading order and the view's start page: 1 when
// the sheet ended with OK, else 0 (the layout cursor brought up to date).
int RunCharFieldProperties(CKesDoc& doc, FieldRecord& field, int& startPage);
int RunNumberFieldProperties(CKesDoc& doc, FieldRecord& field, int& startPage);
int RunDateFieldProperties(CKesDoc& doc, FieldRecord& field, int& startPage);
int RunDateTimeFieldProperties(CKesDoc& doc, FieldRecord& field, int& startPage);
int RunTimeFieldProperties(CKesDoc& doc, FieldRecord& field, int& startPage);
// The text item's sheet opens at Text unless the start page is 0 or 1.
int RunTextItemProperties(CKesDoc& doc, TextItem& item, int& startPage);

// Properties on selected fields and text: the sheet for a uniform
// selection (fields of one type group, or exactly one text item and
// nothing else), else a beep. 1 after OK.
int RunSelectionProperties(CKesDoc& doc, int& startPage);

}  // namespace kes
