/*
 * Lets the user choose which of the frame's two bars are visible and whether they show tips. The
 * tick of a bar lives in m_checks, indexed by list row, and not in the list control: opening loads
 * it from the frame, list input flips it and the draw handler paints it. The frame and settings
 * are left alone until OK, which compares the ticks with the frame's state at that moment and
 * applies the differences.
 */
#include "app/toolbars_dialog.h"

#include <QPainter>
#include <QPalette>
#include <QToolBar>
#include <cctype>

#include "app/format_bar.h"
#include "app/main_frame.h"
#include "document/kes_doc.h"
#include "platform/codepage.h"
#include "platform/ui/qt_host.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr uint32_t kStrStandard = 40, kStrFormatting = 43, kStrIniWriteFailed = 654;
constexpr uint32_t kHelpToolbars = 1081;

constexpr ControlDecl kControls[] = {
    {-1, ControlKind::Static, "&Toolbars:"},
    {ToolbarsDialog::kIdBars, ControlKind::OwnerDrawList, ""},
    {ToolbarsDialog::kIdToolTips, ControlKind::CheckBox, "&Show ToolTips"},
    {kIdOk, ControlKind::DefPushButton, "OK"},
    {kIdCancel, ControlKind::PushButton, "Cancel", kCtlSameRow},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", kCtlSameRow},
};
const DialogTemplate kTemplate{"DToolBar", 0, "Toolbars", kControls};
const DialogTemplateRegistration kRegistration(kTemplate);

// The 13-pixel check box drawn at the left of an item.
void drawCheckBox(QPainter& p, QPoint at, bool checked) {
  const QColor grey(0x80, 0x80, 0x80), light(0xC0, 0xC0, 0xC0), black(Qt::black);
  p.fillRect(QRect(at, QSize(13, 13)), Qt::white);
  p.setPen(grey);  // the outer frame
  // A one-pixel outline covers one pixel more than its size, so 12 gives the full 13.
  p.drawRect(QRect(at, QSize(12, 12)));
  // The inner frame, one pixel inside the outer: offsets 1 to 11.
  const int l = at.x() + 1, t = at.y() + 1, r = at.x() + 11, b = at.y() + 11;
  p.setPen(light);
  p.drawLine(r, t, r, b);
  p.drawLine(l, b, r, b);
  // The black lines stop one pixel short of the light ones, which keep the corners; dark at top
  // left and light at bottom right make the box look sunken.
  p.setPen(black);
  p.drawLine(l, t, r - 1, t);
  p.drawLine(l, t, l, b - 1);
  if (!checked) return;
  // Three short strokes down, then four up.
  for (int i = 0; i < 3; ++i) p.drawLine(at.x() + 3 + i, at.y() + 5 + i, at.x() + 3 + i, at.y() + 7 + i);
  // Continues from the tick's lowest point at x 5: x runs from 6 to 9 while the three-pixel stroke
  // climbs from y 6..8 to y 3..5.
  for (int i = 0; i < 4; ++i) p.drawLine(at.x() + 6 + i, at.y() + 6 - i, at.x() + 6 + i, at.y() + 8 - i);
}

}  // namespace

ToolbarsDialog::ToolbarsDialog(CMainFrame& frame) : Dialog(kTemplate), m_frame(frame) {}

bool ToolbarsDialog::onInitDialog(intptr_t) {
  m_frame.doc().dialogs().CenterDialog(*this);
  // isVisibleTo tells whether the bar would show if the frame did, so a frame that is itself
  // hidden does not make its bars count as off. A missing bar counts as hidden.
  m_checks[kItemStandard] = m_frame.mainToolBar() && m_frame.mainToolBar()->isVisibleTo(&m_frame);
  m_checks[kItemFormatting] = m_frame.formatBar() && m_frame.formatBar()->isVisibleTo(&m_frame);
  setListInputProc(kIdBars, barListInput);
  checkButton(kIdToolTips, m_frame.barTips() ? 1 : 0);
  // The order of these two must match kItemStandard and kItemFormatting, because the row number is
  // the index into m_checks.
  addString(kIdBars, resourceString(kStrStandard));
  addString(kIdBars, resourceString(kStrFormatting));
  setCurSel(kIdBars, kItemStandard);
  setFocus(kIdBars);
  return false;
}

void ToolbarsDialog::toggle(int item) {
  // m_checks has two elements, and the space key passes on whatever curSel returns, so any other
  // index is dropped here.
  if (item < 0 || item > 1) return;
  m_checks[size_t(item)] = !m_checks[size_t(item)];
}

bool ToolbarsDialog::barListInput(Dialog& dlg, int id, const DialogControl::ListInput& input) {
  // The cast holds because onInitDialog installs this handler on a ToolbarsDialog's own list.
  auto& self = static_cast<ToolbarsDialog&>(dlg);
  if (input.item >= 0) {
    self.toggle(input.item);
    self.setCurSel(id, input.item);
    return true;
  }
  if (input.key == Qt::Key_Space) {
    self.toggle(self.curSel(id));
    self.setCurSel(id, self.curSel(id));
    return true;
  }
  // Limited to ASCII, which keeps the value within the range std::toupper accepts. The search
  // starts at the top each time, so the first row with that letter wins.
  if (input.ch > 0 && input.ch < 128) {
    for (int i = 0; i < self.count(id); ++i) {
      const std::string name = self.itemText(id, i);
      if (!name.empty() && std::toupper(uint8_t(name[0])) == std::toupper(int(input.ch))) {
        self.setCurSel(id, i);
        return true;
      }
    }
  }
  return false;
}

void ToolbarsDialog::onDrawItem(DrawItemInfo& d) {
  if (d.controlId != kIdBars || d.item < 0 || d.item > 1 || !d.painter) return;
  QPainter& p = *d.painter;
  p.save();
  const QPalette palette;
  p.fillRect(d.rect, d.selected ? palette.highlight() : palette.base());
  // Centred vertically: in a row 17 high the 13-pixel box starts 2 below the top.
  drawCheckBox(p, QPoint(d.rect.left() + 1, d.rect.top() + (d.rect.height() - 13) / 2), m_checks[size_t(d.item)]);
  p.setPen(d.selected ? palette.highlightedText().color() : palette.text().color());
  // The box covers offsets 1 to 13, so text from 16 leaves a gap of two pixels.
  const QRect textRect(d.rect.left() + 16, d.rect.top(), d.rect.width() - 16, d.rect.height());
  p.drawText(textRect, Qt::AlignLeft | Qt::AlignBottom, toQString(d.text));
  if (d.focused) {
    QPen dotted(palette.text().color(), 1, Qt::DotLine);
    p.setPen(dotted);
    p.setBrush(Qt::NoBrush);
    // Shrunk by one because the outline would otherwise fall one pixel outside the row at the
    // right and bottom.
    p.drawRect(d.rect.adjusted(0, 0, -1, -1));
  }
  p.restore();
}

void ToolbarsDialog::onCommand(int id, Notify code) {
  if (id == kIdDialogHelp) {
    m_frame.doc().dialogs().ShowDialogHelp(*this, kHelpToolbars);
    return;
  }
  Dialog::onCommand(id, code);
}

void ToolbarsDialog::onOK() {
  CKesDoc& doc = m_frame.doc();
  const bool tips = isChecked(kIdToolTips) != 0;
  // Written even when the tip setting is unchanged. A failure is reported and the new state still
  // applies to this session.
  if (!doc.WriteIniInt("Preferences", "ToolHelp", tips ? 1 : 0))
    doc.messages().ShowErrorOwned(dialogWindow(*this), resourceString(kStrIniWriteFailed));
  if (tips != m_frame.barTips()) {
    doc.m_settings.toolHelp = tips ? 1 : 0;
    m_frame.SetBarTips(tips);
  }
  const bool standard = m_checks[kItemStandard], formatting = m_checks[kItemFormatting];
  const bool wasStandard = m_frame.mainToolBar() && m_frame.mainToolBar()->isVisibleTo(&m_frame);
  const bool wasFormatting = m_frame.formatBar() && m_frame.formatBar()->isVisibleTo(&m_frame);
  // If either bar differs, both are set again, which leaves the unchanged one in the state it had.
  if (standard != wasStandard || formatting != wasFormatting) {
    // Kept as [Save List] ActionBar and FormatBar when the program ends.
    doc.m_settings.actionBar = standard ? 1 : 0;
    doc.m_settings.formatBar = formatting ? 1 : 0;
    doc.RecalcLinePositions(false, -1);
    m_frame.ShowActionBar(standard);
    m_frame.ShowFormatBar(formatting);
  }
  endDialog(1);
}

int RunToolbarsDialog(CMainFrame& frame) {
  KesDocDialogs& dialogs = frame.doc().dialogs();
  dialogs.BeginModalDialog();
  ToolbarsDialog dlg(frame);
  // The layout view's window is the parent when there is one, else the frame. The Begin and End
  // calls must stay paired around the modal loop.
  const int result = dlg.doModal(dialogs.LayoutViewWindow() ? dialogs.LayoutViewWindow() : &frame);
  dialogs.EndModalDialog();
  return result == 1 ? 1 : 0;
}

}  // namespace kes
