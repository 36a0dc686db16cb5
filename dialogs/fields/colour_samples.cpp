/*
** The owner-drawn entries of the colour lists and of the line and box
** dialogs' thickness, style and pattern lists. Each sample is drawn in
** the colour chosen in the border colour list; a colour equal to the
** list's window colour is drawn in the window-text colour instead, so a
** white line stays visible on a white list. An entry of -1 (none
** selected) draws nothing.
*/
#include "dialogs/fields/line_samples.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <optional>

#include "output/kesdoc_output.h"
#include "platform/gdi/box_fill.h"
#include "platform/ui/dialog.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr uint32_t kStrNone = 48;  // " (None)"

QColor windowColour() { return QGuiApplication::palette().color(QPalette::Base); }
QColor windowTextColour() { return QGuiApplication::palette().color(QPalette::Text); }

// The colour of a colour list's selected entry (its data is the index);
// null when nothing or "(None)" is selected.
std::optional<QColor> selectedColour(const Dialog& dlg, int id) {
  const int row = dlg.curSel(id);
  if (row < 0) return std::nullopt;
  const intptr_t index = dlg.itemData(id, row);
  if (index < 0 || index > 15) return std::nullopt;
  return gdi::qColorOfRef(colorTable[index].rgb);
}

QColor sampleColour(const Dialog& dlg) {
  const QColor c = selectedColour(dlg, kIdBorderColourList).value_or(QColor(Qt::black));
  return c == windowColour() ? windowTextColour() : c;
}

int thicknessIndex(const Dialog& dlg) {
  const int t = dlg.curSel(kIdThicknessList);
  return t >= 0 && t < 5 ? t : 0;
}

}  // namespace

int MeasureColorItem() { return 16; }

void DrawColorItemFocus(DrawItemInfo& d) {
  if (!d.painter) return;
  QColor frame = d.selected ? QColor(Qt::black) : windowColour();
  if (d.selected && windowColour() == QColor(Qt::black)) frame = windowTextColour();
  d.painter->save();
  d.painter->setPen(QPen(frame, 1));
  d.painter->setBrush(Qt::NoBrush);
  d.painter->drawRect(d.rect.adjusted(0, 0, -1, -1));
  d.painter->restore();
}

void DrawSampleFocus(DrawItemInfo& d) { DrawColorItemFocus(d); }

void DrawColorItem(DrawItemInfo& d, bool withNone) {
  if (!d.painter || d.item < 0) return;
  QPainter& p = *d.painter;
  p.save();
  p.fillRect(d.rect, windowColour());
  const bool none = withNone && d.item == 0;
  const int index = withNone ? d.item - 1 : d.item;
  std::string name;
  if (none) {
    name = resourceString(kStrNone);
    name.erase(0, name.find_first_not_of(' '));
  } else if (index >= 0 && index < 16) {
    name = resourceString(colorTable[index].nameId);
    const QRect swatch(d.rect.left() + 4, d.rect.top() + 2, 20, d.rect.height() - 4);
    p.fillRect(swatch, gdi::qColorOfRef(colorTable[index].rgb));
    p.setPen(QPen(windowTextColour(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(swatch.adjusted(0, 0, -1, -1));
  }
  p.setClipRect(d.rect);
  p.setPen(windowTextColour());
  p.drawText(QPoint(d.rect.left() + 34, d.rect.bottom() + 1 - 2 - p.fontMetrics().descent()),
             QString::fromLatin1(name.data(), int(name.size())));
  p.restore();
  DrawColorItemFocus(d);
}

void DrawThicknessSample(const Dialog& dlg, DrawItemInfo& d) {
  if (!d.painter || d.item < 0 || d.item > 4) return;
  d.painter->fillRect(d.rect, windowColour());
  // The bar's height is that of the list's entries (1 to 9 pixels), centred
  // in whatever rectangle it is drawn: the closed box is taller than an
  // entry, and a bar inset from its edges would grow with it.
  const int high = std::max(kSampleEntryHeight + 2 * thicknessTable[d.item].inset + 1, 1);
  const QRect bar(d.rect.left() + 4, d.rect.top() + (d.rect.height() - high + 1) / 2, d.rect.width() - 8, high);
  d.painter->fillRect(bar, sampleColour(dlg));
  DrawSampleFocus(d);
}

void DrawLineStyleSample(const Dialog& dlg, DrawItemInfo& d) {
  if (!d.painter || d.item < 0 || d.item > 4) return;
  QPainter& p = *d.painter;
  p.save();
  p.fillRect(d.rect, windowColour());
  const int t = thicknessIndex(dlg);
  const int inset = -thicknessTable[t].inset;
  const QRect area = d.rect.adjusted(4, inset, -4, -inset);
  QPen pen(sampleColour(dlg), 1, gdi::penStyleOf(d.item));
  pen.setCapStyle(Qt::FlatCap);
  p.setPen(pen);
  for (int i = 0; i < thicknessTable[t].thickness; ++i)
    p.drawLine(area.left(), area.top() + i, area.right(), area.top() + i);
  p.restore();
  DrawSampleFocus(d);
}

void DrawPatternSample(const Dialog& dlg, DrawItemInfo& d) {
  if (!d.painter || d.item < 0 || d.item > 12) return;
  QPainter& p = *d.painter;
  p.save();
  p.fillRect(d.rect, windowColour());
  const QRect r = d.rect.adjusted(6, 1, -6, -1);
  const std::optional<QColor> chosenBack = selectedColour(dlg, kIdBackgroundList);
  const QColor back = chosenBack.value_or(windowColour());
  QColor fore = selectedColour(dlg, kIdForegroundList).value_or(QColor(Qt::black));
  p.setPen(QPen(sampleColour(dlg), 1));
  p.setBrush(back);
  p.drawRect(r.adjusted(0, 0, -1, -1));
  const QRect inside = r.adjusted(1, 1, -1, -1);
  const int pattern = patternOfEntry[d.item];
  if (pattern < 100 && fore == windowColour() && back == windowColour()) fore = windowTextColour();
  p.setBrushOrigin(r.topLeft());
  p.fillRect(inside, gdi::boxPatternBrush(pattern, fore, &back));
  p.restore();
  if (d.selected) DrawSampleFocus(d);
}

void SetBoxSideFlag(const Dialog& dlg, int checkBox, uint16_t bit, uint16_t& flags) {
  flags = dlg.isChecked(checkBox) ? uint16_t(flags | bit) : uint16_t(flags & ~bit);
}

}  // namespace kes
