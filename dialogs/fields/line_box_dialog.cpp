#include "dialogs/fields/line_box_dialog.h"

#include <array>
#include <string>

#include "document/kes_doc.h"
#include "model/layout_item.h"
#include "platform/ui/dialog.h"
#include "resources/strings.h"

namespace kes {

namespace {

enum : int {
  kIdThickness = 1101,
  kIdStyle = 1102,
  kIdColour = 1103,
  kIdLeft = 1104,
  kIdRight = 1105,
  kIdTop = 1106,
  kIdBottom = 1107,
  kIdPattern = 1108,
  kIdForeground = 1109,
  kIdBackground = 1110,
};

constexpr std::array<int, 5> kThicknesses = {1, 2, 4, 6, 8};
constexpr std::array<std::string_view, 5> kStyles = {"Solid", "Dash", "Dot", "Dash Dot", "Dash Dot Dot"};
// The fill patterns a box offers, 255 first for none.
constexpr std::array<int, 8> kPatterns = {255, 0, 1, 2, 3, 4, 5, 102};
constexpr std::array<std::string_view, 8> kPatternNames = {"None",     "Horizontal", "Vertical", "Forward",
                                                           "Backward", "Cross",      "Diagonal", "Half shade"};
constexpr uint32_t kStrFirstColour = 270;
constexpr int kColours = 16;

constexpr ControlDecl kLineControls[] = {
    {0, ControlKind::Static, "&Thickness:"}, {kIdThickness, ControlKind::ComboDropList},
    {0, ControlKind::Static, "&Style:"},     {kIdStyle, ControlKind::ComboDropList},
    {0, ControlKind::Static, "&Color:"},     {kIdColour, ControlKind::ComboDropList},
    {kIdOk, ControlKind::DefPushButton, "OK"}, {kIdCancel, ControlKind::PushButton, "Cancel"},
};
const DialogTemplate kLineTemplate{"DLine", 0, "Line Properties", kLineControls};
const DialogTemplateRegistration kLineRegistration(kLineTemplate);

constexpr ControlDecl kBoxControls[] = {
    {0, ControlKind::Static, "&Thickness:"},   {kIdThickness, ControlKind::ComboDropList},
    {0, ControlKind::Static, "&Style:"},       {kIdStyle, ControlKind::ComboDropList},
    {0, ControlKind::Static, "&Color:"},       {kIdColour, ControlKind::ComboDropList},
    {kIdLeft, ControlKind::CheckBox, "&Left"}, {kIdRight, ControlKind::CheckBox, "&Right"},
    {kIdTop, ControlKind::CheckBox, "T&op"},   {kIdBottom, ControlKind::CheckBox, "&Bottom"},
    {0, ControlKind::Static, "&Pattern:"},     {kIdPattern, ControlKind::ComboDropList},
    {0, ControlKind::Static, "&Foreground:"},  {kIdForeground, ControlKind::ComboDropList},
    {0, ControlKind::Static, "Bac&kground:"},  {kIdBackground, ControlKind::ComboDropList},
    {kIdOk, ControlKind::DefPushButton, "OK"}, {kIdCancel, ControlKind::PushButton, "Cancel"},
};
const DialogTemplate kBoxTemplate{"DBox", 0, "Box Properties", kBoxControls};
const DialogTemplateRegistration kBoxRegistration(kBoxTemplate);

struct SideBox {
  int id;
  uint16_t bit;
};
constexpr SideBox kSides[] = {{kIdLeft, 0x01}, {kIdRight, 0x02}, {kIdTop, 0x04}, {kIdBottom, 0x08}};

class LineBoxDialog : public Dialog {
 public:
  LineBoxDialog(BoxItem& item, bool line) : Dialog(line ? kLineTemplate : kBoxTemplate), m_item(item), m_line(line) {}

  bool onInitDialog(intptr_t) override {
    for (size_t i = 0; i < kThicknesses.size(); ++i) {
      addString(kIdThickness, std::to_string(kThicknesses[i]));
      if (kThicknesses[i] == m_item.lineWidth) setCurSel(kIdThickness, int(i));
    }
    if (curSel(kIdThickness) < 0) setCurSel(kIdThickness, 0);
    for (std::string_view s : kStyles) addString(kIdStyle, s);
    setCurSel(kIdStyle, m_item.lineStyle < kStyles.size() ? m_item.lineStyle : 0);
    fillColours(kIdColour, m_item.lineColour, false);
    if (m_line) return true;
    for (const SideBox& s : kSides) checkButton(s.id, (m_item.borderFlags & s.bit) ? 1 : 0);
    for (size_t i = 0; i < kPatterns.size(); ++i) {
      addString(kIdPattern, kPatternNames[i]);
      if (kPatterns[i] == m_item.pattern) setCurSel(kIdPattern, int(i));
    }
    if (curSel(kIdPattern) < 0) setCurSel(kIdPattern, 0);
    fillColours(kIdForeground, m_item.fillColour, false);
    fillColours(kIdBackground, m_item.shadeBackground, true);
    return true;
  }

  void onOK() override {
    m_item.lineWidth = uint8_t(kThicknesses[size_t(std::max(curSel(kIdThickness), 0))]);
    m_item.lineStyle = uint8_t(std::max(curSel(kIdStyle), 0));
    m_item.lineColour = colourOf(kIdColour);
    if (m_line) {
      if (m_item.right - m_item.left > m_item.bottom - m_item.top) m_item.height = m_item.lineWidth;
    } else {
      uint16_t sides = uint16_t(m_item.borderFlags & ~0x0F);
      for (const SideBox& s : kSides)
        if (isChecked(s.id)) sides = uint16_t(sides | s.bit);
      m_item.borderFlags = sides;
      m_item.pattern = uint8_t(kPatterns[size_t(std::max(curSel(kIdPattern), 0))]);
      m_item.fillColour = colourOf(kIdForeground);
      m_item.shadeBackground = colourOf(kIdBackground);
    }
    endDialog(kIdOk);
  }

 private:
  // The colour names by index; with none, "None" first stands for 255.
  void fillColours(int id, int current, bool withNone) {
    if (withNone) setItemData(id, addString(id, "None"), 255);
    for (int i = 0; i < kColours; ++i) setItemData(id, addString(id, resourceString(kStrFirstColour + uint32_t(i))), i);
    for (int row = 0; row < count(id); ++row)
      if (itemData(id, row) == current) setCurSel(id, row);
    if (curSel(id) < 0) setCurSel(id, 0);
  }
  uint8_t colourOf(int id) const {
    const int row = curSel(id);
    return uint8_t(row < 0 ? 0 : itemData(id, row));
  }

  BoxItem& m_item;
  bool m_line;
};

}  // namespace

int RunLineBoxDialog(CKesDoc& doc, BoxItem& item, bool line) {
  LineBoxDialog dlg(item, line);
  return dlg.doModal(doc.dialogs().GetFrameWindowHandle()) == kIdOk ? kIdOk : kIdCancel;
}

}  // namespace kes
