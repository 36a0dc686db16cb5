/*
 * Shows the start dialog in two variants and returns the chosen way to make a report. The button
 * ids run without gaps from kIdWizards, so an id minus kIdWizards is the choice index used
 * throughout. Clicks, Enter and the Alt letters all reach choose(), which ends the dialog.
 * m_choice is the index Enter takes: onInitDialog sets it, and onDrawItem moves it along with the
 * focus. RunStartDialog installs FilterKey as a message filter around the modal run.
 */
#include "app/start_dialog.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <cmath>

#include "app/about_dialog.h"
#include "app/wizard_bridge.h"
#include "document/kes_doc.h"
#include "platform/ui/host.h"
#include "platform/ui/qt_host.h"

namespace kes {

namespace {

constexpr uint32_t kHelpStart = 1080;
constexpr int kIdChoices = 100;
constexpr int kIconSize = 32;

// The labels carry no "&": the dialog's key filter takes Alt with the
// letters.
#define KES_START_CONTROLS(groupHeight)                                                               \
  {kIdChoices, ControlKind::GroupBox, "Create Report Using", 0, 0, 0, QRect(8, 4, 212, groupHeight)}, \
      {StartDialog::kIdWizards, ControlKind::OwnerDrawButton, "&Report Wizards", 0, kIdChoices,       \
       0, QRect(16, 24, 40, 40)},                                                                     \
      {StartDialog::kIdWizardsLabel, ControlKind::Static, "Report Wizards", 0, kIdChoices, 0,        \
       QRect(64, 36, 150, 16)},                                                                       \
      {StartDialog::kIdInstant, ControlKind::OwnerDrawButton, "&Instant Report", 0, kIdChoices, 0,    \
       QRect(16, 70, 40, 40)},                                                                        \
      {-1, ControlKind::Static, "Instant Report", 0, kIdChoices, 0, QRect(64, 82, 150, 16)},        \
      {StartDialog::kIdBlank, ControlKind::OwnerDrawButton, "&Blank Report", 0, kIdChoices, 0,        \
       QRect(16, 116, 40, 40)},                                                                       \
      {-1, ControlKind::Static, "Blank Report", 0, kIdChoices, 0, QRect(64, 128, 150, 16)},         \
      {StartDialog::kIdTemplate, ControlKind::OwnerDrawButton, "&Template", 0, kIdChoices, 0,         \
       QRect(16, 162, 40, 40)},                                                                       \
      {-1, ControlKind::Static, "Template", 0, kIdChoices, 0, QRect(64, 174, 150, 16)}

constexpr ControlDecl kFileNewControls[] = {
    KES_START_CONTROLS(208),
    {kIdCancel, ControlKind::PushButton, "Cancel", 0, 0, 0, QRect(232, 24, 80, 26)},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, QRect(232, 58, 80, 26)},
};
// One more row than the other table: Open sits 46 below Template (162 + 46 = 208), so the group
// box grows from 208 to 254 and the dialog from 222 to 268.
constexpr ControlDecl kNewOpenControls[] = {
    KES_START_CONTROLS(254),
    {StartDialog::kIdOpen, ControlKind::OwnerDrawButton, "&Open Existing Report", 0, kIdChoices, 0,
     QRect(16, 208, 40, 40)},
    {-1, ControlKind::Static, "Open Existing Report", 0, kIdChoices, 0, QRect(64, 220, 150, 16)},
    {kIdCancel, ControlKind::PushButton, "Cancel", 0, 0, 0, QRect(232, 24, 80, 26)},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, QRect(232, 58, 80, 26)},
};
#undef KES_START_CONTROLS
const DialogTemplate kFileNewTemplate{"DFileNew", 0, "New", kFileNewControls, QSize(328, 222)};
// The caption is empty here because onInitDialog sets the program's title.
const DialogTemplate kNewOpenTemplate{"DNewOpen", 0, "", kNewOpenControls, QSize(328, 268)};

// Alt with a letter chooses a button.
constexpr struct {
  int key;
  int button;
} kAltKeys[] = {{Qt::Key_B, StartDialog::kIdBlank},
                {Qt::Key_I, StartDialog::kIdInstant},
                {Qt::Key_T, StartDialog::kIdTemplate},
                {Qt::Key_R, StartDialog::kIdWizards},
                {Qt::Key_O, StartDialog::kIdOpen}};

// The buttons' pictures, drawn in a 32-pixel square: a wand with a star,
// a lightning bolt, a blank page, a page of lines, an open folder.
void drawStartIcon(QPainter& p, int button, QRect r, bool disabled) {
  const QColor ink = disabled ? QColor(0x80, 0x80, 0x80) : QColor(Qt::black);
  const QColor paper = disabled ? QColor(0xE0, 0xE0, 0xE0) : QColor(Qt::white);
  const QColor accent = disabled ? QColor(0xA0, 0xA0, 0xA0) : QColor(0xE0, 0xB0, 0x00);
  // Origin, pen, brush and render hint change below; the restore at the end gives the caller its
  // own coordinates back for drawing the button's edges.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(r.topLeft());
  p.setPen(QPen(ink, 1.5));
  // The outline cuts the top right corner from (20, 3) to (26, 9), and two further lines draw the
  // fold.
  auto page = [&](bool lines) {
    p.setBrush(paper);
    QPainterPath path;
    path.moveTo(7, 3);
    path.lineTo(20, 3);
    path.lineTo(26, 9);
    path.lineTo(26, 29);
    path.lineTo(7, 29);
    path.closeSubpath();
    p.drawPath(path);
    p.drawLine(QPointF(20, 3), QPointF(20, 9));
    p.drawLine(QPointF(20, 9), QPointF(26, 9));
    // Four lines, at y 13, 17, 21 and 25, above the page's lower edge at 29.
    if (lines)
      for (int y = 13; y <= 25; y += 4) p.drawLine(QPointF(10, y), QPointF(23, y));
  };
  switch (button) {
    case StartDialog::kIdWizards: {
      p.setPen(QPen(ink, 3));
      p.drawLine(QPointF(6, 27), QPointF(20, 13));
      p.setPen(QPen(ink, 1));
      p.setBrush(accent);
      QPolygonF star;
      for (int i = 0; i < 10; ++i) {
        // Ten corners 36 degrees apart, alternating between radius 7.5 and 3. Starting at -90
        // degrees puts the first at (23, 1.5), the upper tip, since y grows downwards.
        const double a = i * 3.14159265 / 5 - 3.14159265 / 2, rad = i % 2 ? 3.0 : 7.5;
        star << QPointF(23 + rad * std::cos(a), 9 + rad * std::sin(a));
      }
      p.drawPolygon(star);
      break;
    }
    case StartDialog::kIdInstant: {
      p.setBrush(accent);
      p.drawPolygon(QPolygonF({QPointF(19, 2), QPointF(8, 18), QPointF(15, 18), QPointF(12, 30), QPointF(25, 12),
                               QPointF(17, 12), QPointF(21, 2)}));
      break;
    }
    case StartDialog::kIdBlank: page(false); break;
    case StartDialog::kIdTemplate: page(true); break;
    case StartDialog::kIdOpen: {
      p.setBrush(accent.lighter(130));
      p.drawPolygon(QPolygonF({QPointF(3, 8), QPointF(12, 8), QPointF(14, 11), QPointF(27, 11), QPointF(27, 27),
                               QPointF(3, 27)}));
      p.setBrush(accent);
      p.drawPolygon(QPolygonF({QPointF(3, 27), QPointF(8, 15), QPointF(31, 15), QPointF(27, 27)}));
      break;
    }
    default: break;
  }
  p.restore();
}

}  // namespace

StartDialog::StartDialog(CKesDoc& doc, bool open)
    : Dialog(open ? kNewOpenTemplate : kFileNewTemplate), m_doc(doc), m_open(open) {}

bool StartDialog::onInitDialog(intptr_t) {
  m_doc.dialogs().CenterDialog(*this);
  if (m_open) setCaption(m_doc.dialogs().ProgramTitle());
  // A user-SQL report has no wizard.
  const bool wizard = !m_doc.m_bNewUserSql && WizardBridge::IsWizardAvailable();
  enable(kIdWizards, wizard);
  enable(kIdWizardsLabel, wizard);
  // Without the wizard the dialog starts on Instant Report: index 1, so the focus goes to id 201
  // and not to the disabled button.
  m_choice = wizard ? 0 : 1;
  setFocus(kIdWizards + m_choice);
  return false;
}

// The result is the index plus 1, which keeps 0 free for Cancel: Blank Report, id 202, has index 2
// and ends the dialog with 3.
void StartDialog::choose(int index) {
  m_choice = index;
  endDialog(index + 1);
}

void StartDialog::onCommand(int id, Notify code) {
  // The upper bound follows the variant, so Open counts only where its button exists. The label's
  // id, 205, lies outside both ranges.
  if (id >= kIdWizards && id <= (m_open ? kIdOpen : kIdTemplate) && code == Notify::Clicked) return choose(id - kIdWizards);
  switch (id) {
    // Neither template has an OK button; FilterKey posts this id for Enter.
    case kIdOk: return choose(m_choice);
    case kIdCancel: return endDialog(0);
    case kIdDialogHelp: return m_doc.dialogs().ShowDialogHelp(*this, kHelpStart);
    case kCmdAbout: RunAboutDialog(dialogWindow(*this)); return;
    default: Dialog::onCommand(id, code);
  }
}

void StartDialog::onDrawItem(DrawItemInfo& d) {
  if (d.controlId < kIdWizards || d.controlId > kIdOpen) return;
  // Drawing also tracks the current choice: the button drawn as focused or pressed becomes the one
  // Enter takes. This stands before the painter test, so a call without a painter still updates
  // it.
  if (d.selected || d.focused) m_choice = d.controlId - kIdWizards;
  if (!d.painter) return;
  QPainter& p = *d.painter;
  const QPalette palette;
  p.fillRect(d.rect, palette.button());
  // Centres the picture: a rectangle 40 wide leaves (40 - 32) / 2 = 4 on either side. A pressed
  // button shifts it one pixel right and down.
  const QRect icon(d.rect.left() + (d.rect.width() - kIconSize) / 2 + (d.selected ? 1 : 0),
                   d.rect.top() + (d.rect.height() - kIconSize) / 2 + (d.selected ? 1 : 0), kIconSize, kIconSize);
  drawStartIcon(p, d.controlId, icon, d.disabled);
  // Pressed: sunken edge; focused: a dotted frame inside.
  p.setPen(d.selected ? palette.dark().color() : palette.light().color());
  p.drawLine(d.rect.topLeft(), d.rect.topRight());
  p.drawLine(d.rect.topLeft(), d.rect.bottomLeft());
  p.setPen(d.selected ? palette.light().color() : palette.dark().color());
  p.drawLine(d.rect.bottomLeft(), d.rect.bottomRight());
  p.drawLine(d.rect.topRight(), d.rect.bottomRight());
  if (d.focused) {
    p.setPen(QPen(palette.text().color(), 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    // With a one-pixel pen drawRect reaches one pixel past the rectangle's right and bottom, so 4
    // there matches the inset of 3 at the left and top.
    p.drawRect(d.rect.adjusted(3, 3, -4, -4));
  }
}

bool StartDialog::FilterKey(int key, unsigned modifiers) {
  const bool ctrl = modifiers & Qt::ControlModifier, alt = modifiers & Qt::AltModifier;
  if (key == Qt::Key_F1) {
    if (!ctrl) postCommand(kIdDialogHelp);
    else if (m_open) postCommand(kCmdAbout);
    else return false;
    return true;
  }
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !alt) {
    // Left to the normal handling, so that Enter on Cancel or Help does not choose a report.
    if (focusId() == kIdCancel || focusId() == kIdDialogHelp) return false;
    postCommand(kIdOk);
    return true;
  }
  if (!alt) return false;
  for (const auto& k : kAltKeys) {
    if (k.key != key) continue;
    // The key table serves both variants; without this test Alt+O would end the "New" dialog with
    // 5, a choice it does not offer.
    if (k.button == kIdOpen && !m_open) return false;
    // choose() does not look at the button's state, so a disabled wizard has to be refused here.
    if (k.button == kIdWizards && !isEnabled(kIdWizards)) return false;
    choose(k.button - kIdWizards);
    return true;
  }
  return false;
}

int RunStartDialog(CKesDoc& doc, bool open) {
  KesDocDialogs& dialogs = doc.dialogs();
  dialogs.BeginModalDialog();
  StartDialog dlg(doc, open);
  // The filter holds dlg by reference and must be removed before dlg goes out of scope. Comparing
  // the target keeps keys meant for another dialog, such as the About box opened from this one,
  // away from FilterKey.
  const int hook = installMessageFilter([&dlg](int code, Dialog& target, int key, unsigned modifiers) {
    return code == kFilterDialogBox && &target == &dlg && dlg.FilterKey(key, modifiers);
  });
  int result = dlg.doModal(dialogs.LayoutViewWindow() ? dialogs.LayoutViewWindow() : dialogs.MainWindow());
  removeMessageFilter(hook);
  // A dialog that could not be shown is reported and then counts as cancelled, so the caller gets
  // 0 and not -1.
  if (result == -1) {
    dialogs.ShowSystemModalMessage("Cannot display dialog box. Check available memory.");
    result = 0;
  }
  // Pairs with BeginModalDialog above and is reached after a failure too.
  dialogs.EndModalDialog();
  return result;
}

}  // namespace kes
