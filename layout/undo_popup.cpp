/*
 * Shows the undo or redo steps in a popup and carries out a run of them, always counted from the
 * first row down to the chosen one. SetTexts has to come before Create, which sizes the frame,
 * shows it and then opens the list inside. Mouse, keys and scroll bar all end in HoverAt or
 * Scroll; these move the list's choice and repaint the owner, whose caption reads it back. Release
 * or Enter goes through CarryOut to the view's PerformSteps, while Escape, lost focus or a press
 * elsewhere only closes.
 */
#include "layout/undo_popup.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <cstdio>

#include "layout/layout_views.h"
#include "platform/codepage.h"
#include "platform/helpers.h"
#include "platform/ui/host.h"

namespace kes {

namespace {

// A least width for the list, so that short texts don't make a narrow popup.
constexpr char kSampleAction[] = "Some Undo Action";

}  // namespace

// ---- the list -------------------------------------------------------------

UndoListWnd::UndoListWnd(UndoCaptionWnd* owner) : QWidget(owner), m_owner(owner) {
  setObjectName("undoList");
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Hidden explicitly, so that showing the owner doesn't show the list before Create has placed
  // it.
  hide();
}

bool UndoListWnd::Create(const QRect& rect, const QFont& font, int itemHeight) {
  if (m_texts.empty()) return false;
  setFont(font);
  m_itemHeight = std::max(itemHeight, 1);
  setGeometry(rect);
  // Without more texts than visible rows there is no bar, and m_bar stays null.
  if (count() > kVisibleRows) {
    m_bar = new QScrollBar(Qt::Vertical, this);
    const int w = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    m_bar->setGeometry(rect.width() - w, 0, w, rect.height());
    m_bar->setRange(0, count() - kVisibleRows);
    m_bar->setPageStep(kVisibleRows);
    m_bar->setSingleStep(1);
    // A bar that took the focus would make the list lose it, and focusOutEvent closes the popup.
    m_bar->setFocusPolicy(Qt::NoFocus);
    QObject::connect(m_bar, &QScrollBar::actionTriggered, this, [this](int action) {
      switch (action) {
        case QAbstractSlider::SliderSingleStepSub: Scroll(kLineUp); break;
        case QAbstractSlider::SliderSingleStepAdd: Scroll(kLineDown); break;
        case QAbstractSlider::SliderPageStepSub: Scroll(kPageUp); break;
        case QAbstractSlider::SliderPageStepAdd: Scroll(kPageDown); break;
        case QAbstractSlider::SliderToMinimum: Scroll(kTop); break;
        case QAbstractSlider::SliderToMaximum: Scroll(kBottom); break;
        // While this signal runs, sliderPosition already holds the dragged place but value doesn't
        // yet.
        case QAbstractSlider::SliderMove: Scroll(kThumbTrack, m_bar->sliderPosition()); break;
        default: break;
      }
    });
  }
  m_top = 0;
  // The first row starts out chosen, so Enter at once carries out one step.
  m_hover = 0;
  show();
  setFocus(Qt::PopupFocusReason);
  return true;
}

void UndoListWnd::Scroll(int code, int thumb) {
  // max is zero or negative when all rows fit; the tests below then give no step down.
  const int pos = m_top, max = count() - kVisibleRows;
  int step = 0;
  switch (code) {
    case kLineUp: step = pos > 0 ? -1 : 0; break;
    case kLineDown: step = pos < max ? 1 : 0; break;
    case kPageUp: step = pos > 0 ? -std::min(kVisibleRows, pos) : 0; break;
    // The last page is cut short: with max 15 and pos 12 the step is 3 at most.
    case kPageDown: step = pos < max ? std::min(kVisibleRows, max - pos) : 0; break;
    case kTop: step = pos > 0 ? -pos : 0; break;
    case kBottom: step = pos < max ? max - pos : 0; break;
    case kThumbPosition:
    case kThumbTrack: step = std::clamp(thumb, 0, std::max(max, 0)) - pos; break;
    default: return;
  }
  if (step == 0) return;
  m_top = pos + step;
  // The choice follows the scrolling: the new top row going up, the last
  // visible row going down.
  m_hover = step < 0 ? m_top : std::min(m_top + kVisibleRows - 1, count() - 1);
  if (m_bar) {
    // m_top is the master and the bar follows it, so setting the bar must not signal back.
    const QSignalBlocker quiet(m_bar);
    m_bar->setValue(m_top);
  }
  update();
  m_owner->repaint();
}

void UndoListWnd::HoverAt(int y) {
  // A negative y is refused first, since -5 / 17 is 0 and would choose the top row.
  if (m_itemHeight <= 0 || y < 0) return;
  // With rows 17 high and m_top 3, y 40 gives 2 + 3, row 5. Below the last text the choice stays
  // as it was.
  const int index = y / m_itemHeight + m_top;
  if (index >= count() || index == m_hover) return;
  m_hover = index;
  update();
  m_owner->repaint();
}

void UndoListWnd::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  const int width = this->width() - (m_bar ? m_bar->width() : 0);
  p.fillRect(QRect(0, 0, width, height()), pal.color(QPalette::Base));
  if (m_hover >= m_top) {
    // One band covers the top visible row down to the chosen one: for the third visible row at
    // height 17 it is 50 pixels high.
    const int band = (m_hover - m_top + 1) * m_itemHeight - 1;
    p.fillRect(QRect(0, 0, width, std::min(band, height())), pal.color(QPalette::Highlight));
  }
  p.setFont(font());
  const int last = std::min(count(), m_top + kVisibleRows);
  for (int i = m_top; i < last; ++i) {
    const QRect row(2, (i - m_top) * m_itemHeight + 1, width - 4, m_itemHeight - 3);
    p.setPen(pal.color(i <= m_hover ? QPalette::Base : QPalette::Text));
    p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, toQString(m_texts[size_t(i)]));
  }
}

void UndoListWnd::mouseMoveEvent(QMouseEvent* event) { HoverAt(event->position().toPoint().y()); }

// The press chooses the rows down to it and stays in the list: passed on,
// the popup would close before the release carries them out.
void UndoListWnd::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton) HoverAt(event->position().toPoint().y());
}

void UndoListWnd::mouseReleaseEvent(QMouseEvent* event) {
  // Takes the choice as it stands and doesn't look at where the button was released.
  if (event->button() == Qt::LeftButton) m_owner->CarryOut();
}

void UndoListWnd::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: m_owner->CarryOut(); return;
    case Qt::Key_Escape: m_owner->Close(); return;
    case Qt::Key_PageUp: Scroll(kPageUp); return;
    case Qt::Key_PageDown: Scroll(kPageDown); return;
    case Qt::Key_End: Scroll(kBottom); return;
    case Qt::Key_Home: Scroll(kTop); return;
    case Qt::Key_Up: Scroll(kLineUp); return;
    case Qt::Key_Down: Scroll(kLineDown); return;
    default: QWidget::keyPressEvent(event);
  }
}

void UndoListWnd::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  // Hiding the list during Close also takes its focus away; it needs no second Close then.
  if (isVisible()) m_owner->Close();
}

// ---- the popup ------------------------------------------------------------

UndoCaptionWnd::UndoCaptionWnd() : QWidget(nullptr, Qt::Popup), m_list(this) {
  setObjectName("undoPopup");
  // Closing deletes the popup, so it must be made with new and not used after it closes.
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

UndoCaptionWnd::~UndoCaptionWnd() { ClearSlot(); }

void UndoCaptionWnd::ClearSlot() {
  // The slot is the outside pointer to this popup. It is emptied only while it still names this
  // one, so a newer popup's entry survives.
  if (m_slot && *m_slot == this) *m_slot = nullptr;
  m_slot = nullptr;
}

void UndoCaptionWnd::SetTexts(const std::vector<std::string>& texts) {
  m_texts = texts;
  m_list.SetTexts(texts);
}

bool UndoCaptionWnd::Create(QPoint anchor, QPoint right, QWidget* parent, uint32_t command, bool undo) {
  m_command = command;
  m_undo = undo;
  m_font = parent ? parent->font() : QApplication::font();
  m_font.setPointSize(8);
  setFont(m_font);
  const QFontMetrics fm(m_font);
  const int itemHeight = fm.height() + 4;
  int widest = fm.horizontalAdvance(kSampleAction) + 4;
  for (const std::string& t : m_texts) widest = std::max(widest, fm.horizontalAdvance(toQString(t)) + 4);
  // Room for the scroll bar is kept even when the list turns out not to need one.
  m_listWidth = widest + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 6;
  m_listHeight = UndoListWnd::kVisibleRows * itemHeight;
  m_captionHeight = fm.height() + 6;
  m_captionWidth = m_listWidth;

  // The 9 extra pixels are three gaps of 3: above the list, between list and caption, and below
  // the caption.
  QRect r(anchor, QSize(m_listWidth + 6, m_listHeight + m_captionHeight + 9));
  QRect work = dialogHost().desktopRect();
  if (QScreen* screen = QGuiApplication::screenAt(anchor) ? QGuiApplication::screenAt(anchor)
                                                          : QGuiApplication::primaryScreen())
    work &= screen->availableGeometry();
  // At the right edge of the work area the popup moves to end just left of the point right.
  if (r.right() >= work.right()) r.moveRight(right.x() - 1);
  setGeometry(r);
  // The frame is shown first because the list takes the focus in its Create, which needs a visible
  // parent. With no texts Create gives false with the frame already up.
  show();
  if (!m_list.Create(QRect(3, 3, m_listWidth, m_listHeight - 1), m_font, itemHeight)) return false;
  return true;
}

std::string UndoCaptionWnd::CaptionText() const {
  // The index counts from 0: 0 reads "Undo 1 Action", 2 reads "Undo 3 Actions".
  const int hover = m_list.hoverIndex();
  if (hover < 0) return {};
  char text[64];
  std::snprintf(text, sizeof text, "%s %d Action%s", m_undo ? "Undo" : "Redo", hover + 1, hover + 1 > 1 ? "s" : "");
  return text;
}

void UndoCaptionWnd::Close() {
  // Hiding the list and closing the window can both lead back here through the focus and close
  // events.
  if (m_closing) return;
  m_closing = true;
  ClearSlot();
  m_list.hide();
  close();
}

void UndoCaptionWnd::CarryOut() {
  // All that is needed is copied before Close, which gives the popup up for deletion. The steps
  // run last, with the popup off the screen.
  const int hover = m_list.hoverIndex();
  const bool undo = m_undo;
  CKesView* view = m_view;
  Close();
  if (hover >= 0 && view) view->PerformSteps(undo, hover + 1);
}

void UndoCaptionWnd::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  // The list paints its own area, so the frame's fill is kept off it.
  p.setClipRegion(QRegion(rect()).subtracted(QRegion(m_list.geometry())));
  const QRect outer = rect().adjusted(0, 0, -1, -1);
  p.fillRect(outer.adjusted(1, 1, 0, 0), pal.color(QPalette::Button));
  p.setPen(pal.color(QPalette::Light));
  p.drawLine(outer.topLeft(), outer.topRight());
  p.drawLine(outer.topLeft(), outer.bottomLeft());
  p.setPen(pal.color(QPalette::Dark));
  p.drawLine(outer.bottomLeft(), outer.bottomRight());
  p.drawLine(outer.topRight(), outer.bottomRight());
  const std::string caption = CaptionText();
  if (caption.empty()) return;
  p.setFont(m_font);
  p.setPen(pal.color(QPalette::ButtonText));
  const QRect strip(QPoint(3, m_listHeight + 6), QPoint(m_captionWidth + 2, m_listHeight + 6 + m_captionHeight - 1));
  p.drawText(strip, Qt::AlignCenter | Qt::TextSingleLine, toQString(caption));
}

// A popup also receives presses outside itself, so these close it just like one on the frame or
// caption.
void UndoCaptionWnd::mousePressEvent(QMouseEvent*) { Close(); }

void UndoCaptionWnd::closeEvent(QCloseEvent* event) {
  // Qt may close a popup without going through Close, so the flag and the slot are settled here
  // too.
  m_closing = true;
  ClearSlot();
  QWidget::closeEvent(event);
}

}  // namespace kes
