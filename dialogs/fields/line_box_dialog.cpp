/*
 * Edits the thickness, style and colours of one line or box in a modal dialog, then spreads part
 * of the result over the other selected items of its kind. EditLineBoxProperties picks the target
 * and calls the dialog through the handler stored in the document; RunLineBoxDialog has the
 * signature that handler needs. One dialog class serves both templates, a flag telling which
 * controls exist. The item is read when the dialog opens and written only on OK, so a cancel
 * leaves it as it was, and the document is marked modified and repainted only after OK.
 */
#include "dialogs/fields/line_box_dialog.h"

#include <array>
#include <string>

#include "dialogs/fields/line_samples.h"
#include "document/kes_doc.h"
#include "model/layout_item.h"
#include "platform/ui/dialog.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr uint32_t kHelpLine = 1063;
constexpr uint32_t kHelpBox = 1064;
constexpr uint32_t kStrNone = 48;  // " (None)"
constexpr unsigned kOwnerList = kCtlOwnerDraw | kCtlSameRow;

constexpr ControlDecl kLineControls[] = {
    {-1, ControlKind::Static, "&Thickness:"},
    {kIdThicknessList, ControlKind::ComboDropList, "", kOwnerList},
    {-1, ControlKind::Static, "&Style:"},
    {kIdLineStyleList, ControlKind::ComboDropList, "", kOwnerList},
    {-1, ControlKind::Static, "&Color:"},
    {kIdBorderColourList, ControlKind::ComboDropList, "", kOwnerList},
    {kIdOk, ControlKind::DefPushButton, "OK"},
    {kIdCancel, ControlKind::PushButton, "Cancel", kCtlSameRow},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", kCtlSameRow},
};
// The template must be defined before its registration object: namespace-scope objects in one
// source file are initialized in order of definition, and the registration takes the template in
// its constructor.
const DialogTemplate kLineTemplate{"DLINE", 0, "Line Properties", kLineControls};
const DialogTemplateRegistration kLineRegistration(kLineTemplate);

// The last number of a control repeats the negative id of the group box it belongs to: -1 Borders,
// -2 Show, -3 Shading.
constexpr ControlDecl kBoxControls[] = {
    {-1, ControlKind::GroupBox, "Borders"},
    {-1, ControlKind::Static, "&Thickness:", 0, -1},
    {kIdThicknessList, ControlKind::ComboDropList, "", kOwnerList, -1},
    {-1, ControlKind::Static, "&Style", 0, -1},
    {kIdLineStyleList, ControlKind::ComboDropList, "", kOwnerList, -1},
    {-1, ControlKind::Static, "&Color:", 0, -1},
    {kIdBorderColourList, ControlKind::ComboDropList, "", kOwnerList, -1},
    {-2, ControlKind::GroupBox, "Show"},
    {kIdSideLeft, ControlKind::CheckBox, "&Left", 0, -2},
    {kIdSideRight, ControlKind::CheckBox, "&Right", kCtlSameRow, -2},
    {kIdSideTop, ControlKind::CheckBox, "T&op", kCtlSameRow, -2},
    {kIdSideBottom, ControlKind::CheckBox, "&Bottom", kCtlSameRow, -2},
    {-3, ControlKind::GroupBox, "Shading"},
    {-1, ControlKind::Static, "&Pattern:", 0, -3},
    {kIdPatternList, ControlKind::ComboDropList, "", kOwnerList, -3},
    {-1, ControlKind::Static, "&Foreground:", 0, -3},
    {kIdForegroundList, ControlKind::ComboDropList, "", kOwnerList, -3},
    {-1, ControlKind::Static, "B&ackground:", 0, -3},
    {kIdBackgroundList, ControlKind::ComboDropList, "", kOwnerList, -3},
    {kIdOk, ControlKind::DefPushButton, "OK"},
    {kIdCancel, ControlKind::PushButton, "Cancel", kCtlSameRow},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", kCtlSameRow},
};
const DialogTemplate kBoxTemplate{"DBOX", 0, "Box Properties", kBoxControls};
const DialogTemplateRegistration kBoxRegistration(kBoxTemplate);

struct SideBox {
  int id;
  uint16_t bit;
};
// Used both to set the check boxes and to read them back, so a control and its bit in borderFlags
// cannot drift apart. Flags 0x05, for example, check Left and Top.
constexpr SideBox kSides[] = {
    {kIdSideLeft, 0x01}, {kIdSideRight, 0x02}, {kIdSideTop, 0x04}, {kIdSideBottom, 0x08}};
// The position in this array is the stored lineStyle: choosing "Dot" stores 2. A further style
// also needs the limit of 5 in onInitDialog raised.
constexpr const char* kStyleNames[5] = {"Solid", "Dash", "Dot", "Dash Dot", "Dash Dot Dot"};

class LineBoxDialog : public Dialog {
 public:
  LineBoxDialog(CKesDoc& doc, BoxItem& item, bool line)
      : Dialog(line ? kLineTemplate : kBoxTemplate), m_doc(doc), m_item(item), m_line(line) {}

  bool onInitDialog(intptr_t) override {
    m_doc.dialogs().CenterDialog(*this);
    setItemHeight(kIdThicknessList, kSampleEntryHeight);
    setItemHeight(kIdLineStyleList, m_line ? kSampleEntryHeight : MeasureColorItem());
    setItemHeight(kIdBorderColourList, MeasureColorItem());
    // A thickness the table lacks selects nothing.
    for (size_t i = 0; i < std::size(thicknessTable); ++i) {
      // Rows must stay in table order, since the selection below uses the table index as the row
      // and onOK indexes the table by row.
      setItemData(kIdThicknessList, addString(kIdThicknessList, std::to_string(thicknessTable[i].thickness)),
                  thicknessTable[i].thickness);
      if (thicknessTable[i].thickness == m_item.lineWidth) setCurSel(kIdThicknessList, int(i));
    }
    fillColours(kIdBorderColourList, m_item.lineColour, false);
    for (const char* s : kStyleNames) addString(kIdLineStyleList, s);
    // A style outside 0 to 4 selects nothing, and onOK then leaves the item's style alone.
    setCurSel(kIdLineStyleList, m_item.lineStyle < 5 ? m_item.lineStyle : -1);
    if (!m_line) {
      setItemHeight(kIdPatternList, kSampleEntryHeight);
      setItemHeight(kIdForegroundList, MeasureColorItem());
      setItemHeight(kIdBackgroundList, MeasureColorItem());
      fillColours(kIdBackgroundList, m_item.shadeBackground, true);
      fillColours(kIdForegroundList, m_item.fillColour, false);
      for (size_t i = 0; i < std::size(patternOfEntry); ++i) {
        setItemData(kIdPatternList, addString(kIdPatternList, std::to_string(patternOfEntry[i])), patternOfEntry[i]);
        if (patternOfEntry[i] == m_item.pattern) setCurSel(kIdPatternList, int(i));
      }
      // Unlike thickness, a pattern the table lacks falls back to the first entry, so OK replaces
      // it with that entry's pattern.
      if (curSel(kIdPatternList) < 0) setCurSel(kIdPatternList, 0);
      for (const SideBox& s : kSides) checkButton(s.id, (m_item.borderFlags & s.bit) ? 1 : 0);
    }
    setFocus(kIdOk);
    return false;
  }

  // The line and pattern samples get the dialog itself, as their look depends on choices in other
  // lists. The flag for the colour rows is true just for the background list, the one with a
  // "(None)" entry.
  void onDrawItem(DrawItemInfo& d) override {
    switch (d.controlId) {
      case kIdThicknessList: DrawThicknessSample(*this, d); break;
      case kIdLineStyleList: DrawLineStyleSample(*this, d); break;
      case kIdPatternList: DrawPatternSample(*this, d); break;
      case kIdBorderColourList:
      case kIdForegroundList: DrawColorItem(d, false); break;
      case kIdBackgroundList: DrawColorItem(d, true); break;
      default: break;
    }
  }

  void onCommand(int id, Notify code) override {
    if (id == kIdDialogHelp) {
      m_doc.dialogs().ShowDialogHelp(*this, m_line ? kHelpLine : kHelpBox);
      return;
    }
    // A new choice changes how rows of other lists look, so those lists are repainted here; the
    // pattern list exists only in the box dialog, hence the check.
    if (code == Notify::SelChange) {
      // The samples are drawn in the border colour and at the thickness.
      if (id == kIdThicknessList) redrawControl(kIdLineStyleList);
      if (id == kIdBorderColourList) {
        redrawControl(kIdThicknessList);
        redrawControl(kIdLineStyleList);
        if (!m_line) redrawControl(kIdPatternList);
      }
      if (id == kIdForegroundList || id == kIdBackgroundList) redrawControl(kIdPatternList);
      return;
    }
    Dialog::onCommand(id, code);
  }

  void onOK() override {
    // With no row selected the item keeps its value, so a thickness missing from the table
    // survives an OK.
    if (const int t = curSel(kIdThicknessList); t >= 0) m_item.lineWidth = uint8_t(thicknessTable[t].thickness);
    if (const int s = curSel(kIdLineStyleList); s >= 0) m_item.lineStyle = uint8_t(s);
    m_item.lineColour = colourOf(kIdBorderColourList, m_item.lineColour);
    if (m_line) {
      // Only a line wider than it is tall takes its thickness as height: one spanning 400 by 2
      // does, one spanning 2 by 400 does not.
      if (m_item.right - m_item.left > m_item.bottom - m_item.top) m_item.height = m_item.lineWidth;
      if (m_doc.RecalcLinePositions(false, 0xFFFF)) m_doc.RefreshAllPanes();
    } else {
      m_item.pattern = uint8_t(patternOfEntry[std::max(curSel(kIdPatternList), 0)]);
      // "(None)" thus becomes 255 in the byte, which lies outside 0 to 15 and so selects "(None)"
      // again when the dialog next opens. Row 4 gives colour 3.
      m_item.fillColour = colourOf(kIdForegroundList, m_item.fillColour);
      // "(None)" is entry 0: the background is the entry minus one.
      m_item.shadeBackground = uint8_t(std::max(curSel(kIdBackgroundList), 0) - 1);
      for (const SideBox& s : kSides) SetBoxSideFlag(*this, s.id, s.bit, m_item.borderFlags);
    }
    endDialog(kIdOk);
  }

 private:
  // The 16 colour names, their data the colour index; with none, the
  // "(None)" entry first (data -1), selected unless the item has a colour.
  void fillColours(int id, int current, bool withNone) {
    if (withNone) {
      std::string none(resourceString(kStrNone));
      // The resource text starts with a space, which is dropped for the list.
      none.erase(0, none.find_first_not_of(' '));
      setItemData(id, addString(id, none), -1);
    }
    for (const ColorTableEntry& e : colorTable)
      setItemData(id, addString(id, resourceString(e.nameId)), intptr_t(&e - colorTable));
    // With "(None)" present the colours move down one row: colour 3 is row 4, and 255 is row 0.
    // Without it colour 3 is row 3, and an index outside 0 to 15 selects nothing.
    const int row = current >= 0 && current < 16 ? current + (withNone ? 1 : 0) : withNone ? 0 : -1;
    setCurSel(id, row);
  }
  // Reads the colour from the row's data; with no selection it returns the value passed in, so an
  // unknown colour is kept.
  uint8_t colourOf(int id, uint8_t unchanged) const {
    const int row = curSel(id);
    return row < 0 ? unchanged : uint8_t(itemData(id, row));
  }

  CKesDoc& m_doc;
  BoxItem& m_item;
  bool m_line;
};

}  // namespace

int RunLineBoxDialog(CKesDoc& doc, BoxItem& item, bool line) {
  LineBoxDialog dlg(doc, item, line);
  return dlg.doModal(doc.dialogs().GetFrameWindowHandle()) == kIdOk ? kIdOk : kIdCancel;
}

// ---- Format > Properties of lines and boxes ----
namespace {

// Visits the selected items in reading order that match the kind mask, leaving out the edited one.
// The shape test must come before the cast to BoxItem.
template <typename Visit>
void forOtherSelected(CKesDoc& d, const BoxItem* edited, uint32_t kind, Visit visit) {
  if (CKesComposite* c = d.composite())
    for (LayoutItem* i = c->readingHead(); i; i = i->nextInReading)
      if (i != edited && (i->itemFlags & kItemSelected) && (i->itemFlags & kind) && i->shape == LayoutItem::Shape::Box)
        visit(*static_cast<BoxItem*>(i));
}

void invalidateBox(CKesDoc& d, const BoxItem& b) { d.InvalidateItemArea(&b); }

bool isHorizontalLine(const BoxItem& b) { return b.right - b.left > b.bottom - b.top; }

}  // namespace

// Copies thickness, pattern and the three colours; line style and visible sides stay each box's
// own.
void ApplyBoxToSelection(CKesDoc& doc, const BoxItem* box) {
  if (!box) return;
  forOtherSelected(doc, box, kItemBox, [&](BoxItem& b) {
    b.lineWidth = box->lineWidth;
    b.pattern = box->pattern;
    b.lineColour = box->lineColour;
    b.shadeBackground = box->shadeBackground;
    b.fillColour = box->fillColour;
    invalidateBox(doc, b);
  });
}

// Each line is invalidated before and after the change, because a new height can alter the area it
// covers and the old area needs repainting too.
void ApplyLineToSelection(CKesDoc& doc, const BoxItem* line) {
  if (!line) return;
  forOtherSelected(doc, line, kItemLine, [&](BoxItem& b) {
    invalidateBox(doc, b);
    b.lineWidth = line->lineWidth;
    if (isHorizontalLine(b)) b.height = line->lineWidth;
    b.lineColour = line->lineColour;
    invalidateBox(doc, b);
  });
}

// Returns 1 after an OK, and 0 when cancelled or when there is no composite, no line or box, or no
// dialog handler installed.
int EditLineBoxProperties(CKesDoc& doc) {
  CKesComposite* c = doc.composite();
  if (!c) return 0;
  BoxItem* target = nullptr;
  for (LayoutItem* i = c->readingHead(); i && !target; i = i->nextInReading)
    if ((i->itemFlags & kItemSelected) && (i->itemFlags & kItemLineOrBox) && i->shape == LayoutItem::Shape::Box)
      target = static_cast<BoxItem*>(i);
  // Runs only when nothing suitable is selected, and then takes the first line or box in reading
  // order.
  for (LayoutItem* i = c->readingHead(); i && !target; i = i->nextInReading)
    if ((i->itemFlags & kItemLineOrBox) && i->shape == LayoutItem::Shape::Box) target = static_cast<BoxItem*>(i);
  if (!target || !doc.m_lineBoxDialog) return 0;
  const bool line = (target->itemFlags & kItemLine) != 0;
  if (doc.m_lineBoxDialog(doc, *target, line) != kIdOk) return 0;
  doc.SetModifiedFlag(true);
  invalidateBox(doc, *target);
  if (doc.m_selection.boxes > 1) ApplyBoxToSelection(doc, target);
  else if (doc.m_selection.lines > 1) ApplyLineToSelection(doc, target);
  return 1;
}

}  // namespace kes
