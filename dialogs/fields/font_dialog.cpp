/*
 * Runs the modal font dialog over a ChosenFont that the caller owns. onInitDialog fills the
 * controls from it, and onOK writes it back only once the size has passed its check, so Cancel
 * leaves it untouched. Face rows are added in font table order and a row number serves as the face
 * index. The size list depends on the selected face and is rebuilt by fillSizes when that changes.
 * Sizes are shown in points but kept in tenths of a point.
 */
#include "dialogs/fields/font_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dialogs/fields/line_samples.h"
#include "model/layout_item.h"
#include "output/font_table.h"
#include "output/kesdoc_output.h"
#include "platform/ui/dialog.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr uint32_t kHelpFont = 1037;
enum : int { kIdFace = 1136, kIdFontStyle = 1137, kIdSize = 1138, kIdColour = 1139, kIdStrikeOut = 1040,
             kIdUnderline = 1041 };

constexpr ControlDecl kFontControls[] = {
    {-1, ControlKind::Static, "&Font:"},
    {kIdFace, ControlKind::ComboDropList, "", kCtlSameRow},
    {-1, ControlKind::Static, "Font st&yle:"},
    {kIdFontStyle, ControlKind::ComboDropList, "", kCtlSameRow},
    {-1, ControlKind::Static, "&Size:"},
    {kIdSize, ControlKind::ComboDropDown, "", kCtlSameRow, 0, 5},
    {-2, ControlKind::GroupBox, "Effects"},
    {kIdStrikeOut, ControlKind::CheckBox, "Stri&keout", 0, -2},
    {kIdUnderline, ControlKind::CheckBox, "&Underline", kCtlSameRow, -2},
    {-1, ControlKind::Static, "&Color:", 0, -2},
    {kIdColour, ControlKind::ComboDropList, "", kCtlOwnerDraw | kCtlSameRow, -2},
    {kIdOk, ControlKind::DefPushButton, "OK"},
    {kIdCancel, ControlKind::PushButton, "Cancel", kCtlSameRow},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", kCtlSameRow},
};
const DialogTemplate kFontTemplate{"DFONT", 0, "Font", kFontControls};
const DialogTemplateRegistration kFontRegistration(kFontTemplate);

// The style list's rows and their bits.
struct FontStyleRow {
  const char* name;
  uint8_t bits;
};
constexpr FontStyleRow kFontStyles[] = {
    {"Regular", 0}, {"Italic", kStyleItalic}, {"Bold", kStyleBold}, {"Bold Italic", kStyleBold | kStyleItalic}};
// Sizes offered for a face that lists none (a scalable face).
constexpr int kScalableSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
constexpr int kMinPoints = kMinPointSize, kMaxPoints = kMaxPointSize;

// Prints a decimal only when there is one: 105 gives "10.5" and 100 gives "10", the same form as
// the whole sizes in the list.
std::string pointsText(int tenths) {
  char b[16];
  if (tenths % 10) std::snprintf(b, sizeof b, "%d.%d", tenths / 10, tenths % 10);
  else std::snprintf(b, sizeof b, "%d", tenths / 10);
  return b;
}

// Tenths of a point of a typed size ("10", "10.5"), or -1 when it is not one.
int tenthsOfText(const std::string& text) {
  const char* s = text.c_str();
  while (*s == ' ') ++s;
  char* end = nullptr;
  const double v = std::strtod(s, &end);
  if (end == s) return -1;
  while (*end == ' ') ++end;
  // Trailing characters make the text invalid, so "10pt" gives -1. The negated comparison also
  // rejects NaN, and the upper bound keeps the conversion to int in range.
  if (*end || !(v >= 0) || v > 100000) return -1;
  // Rounds to the nearest tenth: "10.46" becomes 104.6, then 105.
  return int(v * 10 + 0.5);
}

class FontDialog : public Dialog {
 public:
  FontDialog(CKesDoc& doc, CKesDoc::ChosenFont& chosen) : Dialog(kFontTemplate), m_doc(doc), m_chosen(chosen) {}

  bool onInitDialog(intptr_t) override {
    m_doc.dialogs().CenterDialog(*this);
    const FontTable& table = m_doc.output().m_FontTable;
    for (size_t i = 0; i < table.count(); ++i) addString(kIdFace, fontEntryFace(table.entry(i)));
    // A face index outside the table falls back to the first row.
    setCurSel(kIdFace, m_chosen.face >= 0 && size_t(m_chosen.face) < table.count() ? m_chosen.face : 0);
    for (const FontStyleRow& r : kFontStyles) addString(kIdFontStyle, r.name);
    // Only the bold and italic bits are compared, since strike-out and underline have check boxes
    // of their own. The four rows cover each combination of the two bits.
    for (size_t i = 0; i < std::size(kFontStyles); ++i)
      if (kFontStyles[i].bits == (m_chosen.style & (kStyleBold | kStyleItalic))) setCurSel(kIdFontStyle, int(i));
    // Needs the face selected above, because fillSizes reads it from the combo box.
    fillSizes();
    // A size of zero or less is shown as 10 points.
    setText(kIdSize, pointsText(m_chosen.pointSize > 0 ? m_chosen.pointSize : 100));
    checkButton(kIdStrikeOut, (m_chosen.style & kStyleStrikeOut) ? 1 : 0);
    checkButton(kIdUnderline, (m_chosen.style & kStyleUnderline) ? 1 : 0);
    setItemHeight(kIdColour, MeasureColorItem());
    // Each row carries its colour table index as item data, which onOK reads back.
    for (const ColorTableEntry& e : colorTable)
      setItemData(kIdColour, addString(kIdColour, resourceString(e.nameId)), intptr_t(&e - colorTable));
    setCurSel(kIdColour, m_chosen.colour < 16 ? m_chosen.colour : 0);
    setFocus(kIdFace);
    return false;
  }

  void onDrawItem(DrawItemInfo& d) override {
    if (d.controlId == kIdColour) DrawColorItem(d, false);
  }

  void onCommand(int id, Notify code) override {
    if (id == kIdDialogHelp) {
      m_doc.dialogs().ShowDialogHelp(*this, kHelpFont);
      return;
    }
    if (id == kIdFace && code == Notify::SelChange) {
      // The size text is saved around the refill, so a change of face does not lose what the user
      // typed.
      const std::string typed = text(kIdSize);
      fillSizes();
      setText(kIdSize, typed);
      return;
    }
    if (id == kIdSize && code == Notify::SelChange && curSel(kIdSize) >= 0) {
      // Copies the picked row into the edit part, so onOK can read picked and typed sizes from the
      // same place.
      setText(kIdSize, itemText(kIdSize, curSel(kIdSize)));
      return;
    }
    Dialog::onCommand(id, code);
  }

  void onOK() override {
    const int tenths = tenthsOfText(text(kIdSize));
    // Compared in tenths, so 4 points is 40 and 500 points is 5000. The -1 for unreadable text
    // fails the lower bound, and one test covers both errors.
    if (tenths < kMinPoints * 10 || tenths > kMaxPoints * 10) {
      m_doc.messages().ShowErrorOwned(nullptr, "Size must be between 4 and 500 points.");
      setFocus(kIdSize);
      setSel(kIdSize, 0, -1);
      return;
    }
    m_chosen.face = curSel(kIdFace);
    m_chosen.pointSize = tenths;
    // Assigns rather than adds, so the old style bits are gone before the check boxes put theirs
    // back. With no row selected the style is Regular.
    m_chosen.style = kFontStyles[size_t(std::max(curSel(kIdFontStyle), 0))].bits;
    if (isChecked(kIdStrikeOut)) m_chosen.style |= kStyleStrikeOut;
    if (isChecked(kIdUnderline)) m_chosen.style |= kStyleUnderline;
    // With no colour row selected the caller's colour stays as it was.
    if (const int row = curSel(kIdColour); row >= 0) m_chosen.colour = uint8_t(itemData(kIdColour, row));
    endDialog(kIdOk);
  }

 private:
  // The face's listed sizes, or the scalable sizes when it lists none.
  void fillSizes() {
    resetContent(kIdSize);
    const uint8_t* e = m_doc.output().m_FontTable.entry(size_t(std::max(curSel(kIdFace), 0)));
    // The stored count is capped at kFontMaxSizes so that the loop stays inside the entry's size
    // array. A missing entry counts as a face that lists no sizes.
    const int listed = e ? std::min<int>(e[kFontSizeCount], int(kFontMaxSizes)) : 0;
    if (listed > 0)
      for (int i = 0; i < listed; ++i) addString(kIdSize, std::to_string(e[kFontSizes + i]));
    else
      for (int points : kScalableSizes) addString(kIdSize, std::to_string(points));
  }

  CKesDoc& m_doc;
  CKesDoc::ChosenFont& m_chosen;
};

}  // namespace

int RunFontDialog(CKesDoc& doc, CKesDoc::ChosenFont& chosen) {
  FontDialog dlg(doc, chosen);
  return dlg.doModal(doc.dialogs().GetFrameWindowHandle()) == kIdOk ? kIdOk : kIdCancel;
}

}  // namespace kes
