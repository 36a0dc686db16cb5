// Objects in and out of the layout view: Paste Clipboard Image of what is
// not a picture, Paste Special and Paste Link, Esc while an object is open
// in its program, the drag of the one selected object, and drops.
//
// A drop is one of: a query definition ("DrovaneQuery", SQL edition), one
// report, library or template file (a DBF table starts a report in the
// Xbase edition), data or one other file that becomes an object at the
// drop point, or this view's own object dragged to a new place. While
// data is dragged over the layout a dotted rectangle of the object's size
// follows the pointer, snapped to the grid, and the view scrolls near its
// edges. Drop effects are kept as the layout counts them: 0 none, 1 copy,
// 2 move, 4 link.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QUrl>
#include <algorithm>

#include "composite/composite.h"
#include "dialogs/report/new_report_flow.h"
#include "document/kes_doc.h"
#include "layout/item_edits.h"
#include "layout/object_transfer.h"
#include "layout/picture_items.h"
#include "document/object_items.h"
#include "layout/layout_views.h"
#include "platform/edition.h"
#include "platform/gdi/dc.h"

namespace kes {

namespace {

// Brings objects in through two doors, clipboard commands and drops, which both end in
// AfterObjectPlaced when a new object was made. An object's own drag goes from ArmObjectDrag over
// TrackObjectDrag to RunObjectDrag, which waits in the toolkit's drag loop while the same view may
// receive the enter, over and drop calls. Both sides share m_drop. Its itemDrag flag tells the
// receiving methods that the object is this view's own, and OnDrop clears it to tell RunObjectDrag
// that the move is done.
constexpr uint32_t kCmdPasteClipboardImage = 30170, kCmdPasteSpecial = 57639, kCmdPasteLink = 57638;
constexpr uint32_t kCmdCancelInPlaceEdit = 32768;
constexpr int kEffectNone = 0, kEffectCopy = 1, kEffectMove = 2, kEffectLink = 4;
constexpr uint32_t kTempHeaderFlags = 0x202;
constexpr char kQueryDefinitionFormat[] = "DrovaneQuery";
// This view's own object being dragged: its item number.
constexpr char kLayoutObjectMimeType[] = "application/x-kestrin-layout-object";

// Link with Ctrl and Shift, copy with Ctrl, else move. Only this view's
// own object moves: what comes from another program is copied, so that
// its owner never deletes what the report now keeps.
int keyEffect(Qt::KeyboardModifiers keys, bool itemDrag) {
  const bool ctrl = keys & Qt::ControlModifier, shift = keys & Qt::ShiftModifier;
  // Shift alone changes nothing: an own object still moves and foreign data is still copied.
  return ctrl && shift ? kEffectLink : ctrl || !itemDrag ? kEffectCopy : kEffectMove;
}

const QMimeData* clipboardData() {
  // The data belongs to the clipboard and may be replaced at any change of its contents, so each
  // command fetches it anew and does not keep the pointer.
  const QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard ? clipboard->mimeData() : nullptr;
}

int localFileCount(const QMimeData* data) {
  int count = 0;
  if (data) OfferedLocalFile(*data, &count);
  return count;
}

std::string onlyFileOf(const QMimeData* data) {
  int count = 0;
  // The count is thrown away here; callers first make sure that localFileCount is 1.
  return data ? OfferedLocalFile(*data, &count) : std::string();
}

bool offersPicture(const QMimeData* data) {
  if (!data) return false;
  if (data->hasImage()) return true;
  const QStringList formats = data->formats();
  // Image formats count by name too, so a picture is noticed even when the toolkit does not report
  // it as an image.
  return std::any_of(formats.begin(), formats.end(), [](const QString& f) { return f.startsWith("image/"); });
}

bool offersObject(const QMimeData* data) {
  // Several files are no object: exactly one is needed unless the data has another usable format.
  return data && (localFileCount(data) == 1 || !ObjectDataFormats(*data).empty() || data->hasImage());
}

Qt::DropAction actionOf(int effect) {
  switch (effect) {
    case kEffectCopy: return Qt::CopyAction;
    case kEffectMove: return Qt::MoveAction;
    case kEffectLink: return Qt::LinkAction;
    default: return Qt::IgnoreAction;
  }
}

int effectOf(Qt::DropAction action) {
  switch (action) {
    case Qt::CopyAction: return kEffectCopy;
    case Qt::MoveAction: return kEffectMove;
    case Qt::LinkAction: return kEffectLink;
    // Combined or unknown actions count as no effect.
    default: return kEffectNone;
  }
}

// The extension of a file name, upper-cased, without the dot.
std::string upperExtension(const std::string& path) {
  // Only what follows the last dot counts: "sales.2.kp6" gives "KP6".
  return QFileInfo(QString::fromStdString(path)).suffix().toUpper().toStdString();
}

// Each edition knows only its own extensions. The comparison is exact, so the caller passes the
// upper-cased form.
bool isLibraryOrTemplate(const std::string& ext) {
  static constexpr const char* kSql[] = {"KP6", "KP3", "KT6"};
  static constexpr const char* kXbase[] = {"KP5", "KP1", "KT5", "KT1"};
  if (isXbase()) return std::find(std::begin(kXbase), std::end(kXbase), ext) != std::end(kXbase);
  return std::find(std::begin(kSql), std::end(kSql), ext) != std::end(kSql);
}

}  // namespace

// Removes the private folder of the last dragged copy.
CKesView::DragCopyFolder::~DragCopyFolder() { clear(); }
void CKesView::DragCopyFolder::clear() {
  // The test matters: a QDir made from an empty path stands for the current directory, which would
  // then be removed with all its contents.
  if (!path.empty()) QDir(QString::fromStdString(path)).removeRecursively();
  path.clear();
}

void CKesView::AddObjectTransferCommands() {
  CommandTarget& m = m_commandMap;
  m.onCommand(kCmdPasteClipboardImage, [this] { PasteClipboardObject(); });
  m.onCommand(kCmdPasteSpecial, [this] {
    const QMimeData* data = clipboardData();
    if (!m_doc || !data) return;
    AfterObjectPlaced(PasteSpecialCommand(*m_doc, *data));
  });
  m.onCommand(kCmdPasteLink, [this] {
    const QMimeData* data = clipboardData();
    if (!m_doc || !data) return;
    AfterObjectPlaced(InsertObjectFromData(*m_doc, *data, ObjectMake::Linked));
  });
  // Shared by both paste commands. The clipboard is read at each update, so the menu follows what
  // other programs put there.
  auto pasteEnabled = [this](CommandUpdate& u) {
    const QMimeData* data = clipboardData();
    u.enable(reportOpen() && !m_textEditor && (offersPicture(data) || offersObject(data)));
  };
  m.onUpdate(kCmdPasteClipboardImage, pasteEnabled);
  m.onUpdate(kCmdPasteSpecial, pasteEnabled);
  // A link needs a file to refer to, so exactly one local file must be offered.
  m.onUpdate(kCmdPasteLink, [this](CommandUpdate& u) { u.enable(reportOpen() && localFileCount(clipboardData()) == 1); });
  m.onCommand(kCmdCancelInPlaceEdit, [this] { CancelInPlaceEdit(); });
}

// The result tells whether an object was open, so that a caller can give Esc another meaning when
// none was.
bool CKesView::CancelInPlaceEdit() {
  if (!m_doc || m_doc->m_objectSessions.empty()) return false;
  m_doc->EndObjectEditing(true);
  return true;
}

void CKesView::PasteClipboardObject() {
  const QMimeData* data = clipboardData();
  if (!m_doc || !data) return;
  m_doc->dialogs().SetWaitCursor(true);
  // While a text is being edited, even a picture takes the object route. The wait cursor is
  // switched off on both routes before anything else follows.
  if (m_textEditor || !offersPicture(data)) {
    CKesCntrItem* placed = InsertObjectFromData(*m_doc, *data, ObjectMake::Embedded);
    m_doc->dialogs().SetWaitCursor(false);
    AfterObjectPlaced(placed);
    return;
  }
  PictureItem* picture = PasteClipboardImage(*m_doc);
  m_doc->dialogs().SetWaitCursor(false);
  if (!picture) return;
  setFocus();
  if (m_layoutFrame) m_layoutFrame->ShowItemPrompt(m_doc->m_cursor.current, true);
  SyncCursor(0);
}

// Common end of pasting and dropping. Null means nothing was placed; the cursor is then still
// brought back, but focus and prompt stay as they are.
void CKesView::AfterObjectPlaced(CKesCntrItem* placed) {
  if (!placed) {
    SyncCursor(0);
    return;
  }
  RefreshAllPanes();
  setFocus();
  if (m_layoutFrame) m_layoutFrame->ShowItemPrompt(&placed->item, true);
  SyncCursor(0);
}

// ---- The object drag ----

bool CKesView::ArmObjectDrag(QPoint at) {
  m_objectDrag.armed = false;
  // The mode word must be exactly the mouse move, so this is called after BeginMoveItems has
  // accepted the press. The flag is cleared first, so an earlier press cannot leave the drag
  // armed.
  if (modeWord() != kModeMouseMove || !m_doc->GetSelectedClientItem()) return false;
  m_objectDrag.armed = true;
  m_objectDrag.press = at;
  return true;
}

bool CKesView::TrackObjectDrag(QPoint at) {
  if (!m_objectDrag.armed) return false;
  // Small movements are held back so that a click does not start a drag. From (100, 100) to (104,
  // 107) the distance is 4 + 7 = 11, enough when the toolkit asks for 10. The result is true while
  // armed, which tells the caller that the movement was used here.
  if ((at - m_objectDrag.press).manhattanLength() >= QApplication::startDragDistance()) RunObjectDrag();
  return true;
}

void CKesView::RunObjectDrag() {
  // Disarmed before the drag loop starts, as further mouse movement would otherwise start a second
  // drag.
  m_objectDrag.armed = false;
  CKesDoc& d = *m_doc;
  CKesCntrItem* object = d.GetSelectedClientItem();
  if (!object) return;
  const QPoint at = m_objectDrag.press;
  if (LayoutItem* hit = HitTestItem(at.x(), at.y())) d.m_cursor.current = hit;
  const LayoutItem& h = object->item;
  // Right and bottom belong to the object, hence the 1: from left 10 to right 109 it is 100 wide.
  // The places that turn this size back into a rectangle subtract it again.
  m_drop.size = QSize(h.right - h.left + 1, h.bottom - h.top + 1);
  // The pointer's offset inside the object, which needs the scroll origin because the object's
  // rectangle is in layout coordinates and the pointer's in the window.
  m_drop.hotSpot = QPoint(at.x() + d.m_cursor.scrollX - h.left, at.y() + d.m_cursor.scrollY - h.top);
  m_drop.corner = QPoint(h.left, h.top);
  m_drop.itemDrag = true;

  // Another program gets the object as a file (a private copy, kept
  // until the next drag) and as its data; this view knows it by number.
  auto* data = new QMimeData;
  m_dragCopy.clear();
  const std::string file = d.WriteObjectCopy(*object, &m_dragCopy.path);
  if (!file.empty()) data->setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
  // Only an embedded object with a known media type carries its bytes; for others the receiver has
  // the file, if one could be written, and the item number.
  if (object->objectType == CKesCntrItem::kEmbedded && !object->mediaType.empty())
    data->setData(QString::fromStdString(object->mediaType), QByteArray::fromStdString(object->bytes));
  data->setData(QString::fromLatin1(kLayoutObjectMimeType), QByteArray::number(object->itemNumber));
  QDrag drag(this);
  // The drag takes over the data and frees it, so it must not be deleted here.
  drag.setMimeData(data);
  drag.setHotSpot(m_drop.hotSpot);
  Qt::DropAction answer = Qt::IgnoreAction;
  // A runner that has been set takes the place of the toolkit's blocking loop and supplies the
  // answer itself.
  if (objectDragRunner) answer = objectDragRunner(drag);
  else answer = drag.exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction);

  // The press had begun a mouse move, which is closed here. After a drop inside this view the mode
  // word is already 0, so nothing is settled twice.
  EndMoveItems();
  modeWord() = 0;
  m_bLeftButtonDown = false;
  // Moved inside this view: the drop cleared the flag and placed it.
  if (!m_drop.itemDrag) return;
  m_drop.itemDrag = false;
  // A move taken by another target deletes the object here. It is looked up again, since the
  // selection may have changed while the drag loop ran.
  if (answer == Qt::MoveAction && d.GetSelectedClientItem() == object) {
    d.DeleteSelectedItems();
    RefreshAllPanes();
  }
}

// ---- Drops ----

void CKesView::MoveCursorToDragRect(QPoint corner) {
  // A temporary item with the rectangle's place and size, so that the cursor follows the drag by
  // the same rules as a real item.
  LayoutItem header;
  header.itemFlags = kTempHeaderFlags;
  header.left = corner.x(), header.top = corner.y();
  header.right = corner.x() + m_drop.size.width() - 1;
  header.bottom = corner.y() + m_drop.size.height() - 1;
  header.bandLine = uint8_t(std::clamp(m_doc->BandLineFromY(header.top), 0, kMaxBandLines - 1));
  MoveCursorToItem(&header);
}

void CKesView::ShowDropRect(const QRect& r) {
  // An unchanged rectangle is not repainted, which avoids flicker while the pointer moves within
  // one grid step. A null rectangle hides it.
  if (m_drop.shown == r) return;
  if (!m_drop.shown.isNull()) update(m_drop.shown.adjusted(-1, -1, 1, 1));
  m_drop.shown = r;
  if (!r.isNull()) update(r.adjusted(-1, -1, 1, 1));
}

void CKesView::PaintDropRect(QPainter& p) {
  if (m_drop.shown.isNull()) return;
  p.save();
  p.setPen(QPen(Qt::black, 1, Qt::DotLine));
  p.setBrush(Qt::NoBrush);
  // A one pixel pen draws the right and bottom edges just outside the given size, so the rectangle
  // is made one smaller to stay within the area ShowDropRect repaints.
  p.drawRect(m_drop.shown.adjusted(0, 0, -1, -1));
  p.restore();
}

// Decides once what is being dragged, and OnDragOver relies on it: the own object, a query
// definition, a report or library file, or data for a new object. The first three are recognised
// by flags, the last by the size and hot spot set here.
int CKesView::OnDragEnter(const QMimeData* data, Qt::KeyboardModifiers keys, QPoint at) {
  if (!m_doc || !data) return kEffectNone;
  CKesDoc& d = *m_doc;
  if (m_drop.itemDrag) {
    MoveCursorToDragRect(at + QPoint(d.m_cursor.scrollX, d.m_cursor.scrollY) - m_drop.hotSpot);
    return OnDragOver(data, keys, at);
  }
  m_drop.hotSpot = QPoint();
  if (!isXbase() && data->hasFormat(QString::fromLatin1(kQueryDefinitionFormat))) {
    m_drop.queryDrop = true;
    return kEffectCopy;
  }
  const int files = localFileCount(data);
  if (files > 0) {
    // Only one file is taken; two or more are refused.
    const std::string file = files == 1 ? onlyFileOf(data) : std::string();
    if (files > 1) return kEffectNone;
    const std::string ext = upperExtension(file);
    // These files are opened, not placed, so they are accepted even when no report is open. Any
    // other single file goes on below to become an object.
    if (CKesDoc::IsCompoundFile(file) || isLibraryOrTemplate(ext) || (isXbase() && ext == "DBF")) {
      m_drop.fileDrop = true;
      return kEffectCopy;
    }
  }
  if (!reportOpen()) return kEffectNone;
  // This object is made only to learn its display size and is freed on return; the drop makes its
  // own.
  std::unique_ptr<CKesCntrItem> probe = MakeObjectFromData(d, *data, ObjectMake::Embedded);
  if (!probe) probe = MakeObjectFromData(d, *data, ObjectMake::Static);
  if (!probe) return m_drop.lastEffect;
  m_drop.size = QSize(probe->display[0] + 1, probe->display[1] + 1);
  // Foreign data has no grab point, so the rectangle is centred on the pointer.
  m_drop.hotSpot = QPoint(m_drop.size.width() / 2, m_drop.size.height() / 2);
  m_drop.corner = at - m_drop.hotSpot;
  return OnDragOver(data, keys, at);
}

// Scrolls by one step when the pointer is in the margin just inside the window's edge, and tells
// whether it did. Outside the window or in its middle nothing happens.
bool CKesView::DropAutoScroll(QPoint& at) {
  CKesDoc& d = *m_doc;
  CKesDoc::LayoutCursor& c = d.m_cursor;
  const QRect client = clientRect();
  // The margin is also the largest step: two columns across, and downwards 32 pixels at 96 dpi (2
  // * (96 / 6)).
  const int across = d.ColumnsToPixels(2), down = 2 * (gdi::screenDpiY() / 6);
  const QRect inner = client.adjusted(across, down, -across, -down);
  if (!client.contains(at) || inner.contains(at)) return false;
  const int oldX = c.scrollX, oldY = c.scrollY;
  auto atLeast1 = [](int s) { return s < 1 ? 0 : s; };
  // The sides come first, so in a corner the view scrolls only sideways. Each step is cut to what
  // is left: at scrollX 5 a step of 16 becomes 5, and at 0 nothing moves.
  if (at.x() <= inner.left()) {
    c.scrollX -= atLeast1(std::min(c.scrollX, across));
  } else if (at.x() < inner.right()) {
    if (at.y() <= inner.top()) {
      c.scrollY -= atLeast1(std::min(c.scrollY, down));
    } else if (at.y() >= inner.bottom()) {
      const int end = d.bandLine(kMaxBandLines - 1).bottom;
      c.scrollY += std::max(0, std::min(down, end - (c.scrollY + inner.height())));
    }
  } else {
    const int width = int(d.m_rowUnit);
    c.scrollX += std::max(0, std::min(across, width - (c.scrollX + inner.width())));
  }
  if (c.scrollX == oldX && c.scrollY == oldY) return false;
  // The rectangle is in window coordinates and would be wrong after the scroll. It is hidden here,
  // and OnDragOver then draws it again even if its corner is the same.
  ShowDropRect(QRect());
  m_drop.lastEffect = kEffectNone;
  UpdateScrollBars();
  RefreshAllPanes();
  return true;
}

int CKesView::OnDragOver(const QMimeData*, Qt::KeyboardModifiers keys, QPoint at) {
  if (m_drop.queryDrop || m_drop.fileDrop) return kEffectCopy;
  if (!reportOpen()) return kEffectNone;
  CKesDoc& d = *m_doc;
  // Scrolling comes before the origin is read, so the rectangle is computed for the view as it now
  // stands.
  DropAutoScroll(at);
  const QPoint scroll(d.m_cursor.scrollX, d.m_cursor.scrollY);
  QPoint corner = at + scroll - m_drop.hotSpot;
  const QRect target(corner - scroll, m_drop.size);
  int effect = kEffectNone;
  // The effect depends on the unsnapped rectangle touching the window, not on the pointer alone.
  if (target.intersects(clientRect())) effect = keyEffect(keys, m_drop.itemDrag);
  if (corner.x() >= 0 && corner.y() >= 0) corner = SnapPlacePoint(d, corner.x(), corner.y(), keys & Qt::AltModifier);
  if (corner == m_drop.corner && !m_drop.shown.isNull()) return effect;
  ShowDropRect(QRect());
  m_drop.lastEffect = effect;
  if (effect != kEffectNone) {
    m_drop.corner = corner;
    // The corner is kept in layout coordinates, but the rectangle is drawn in the window's.
    ShowDropRect(QRect(corner - scroll, m_drop.size));
    MoveCursorToDragRect(corner);
  }
  return effect;
}

// The itemDrag flag stays set, since the own object may come back into the view; RunObjectDrag
// clears it when the drag is over.
void CKesView::OnDragLeave() {
  ShowDropRect(QRect());
  m_drop.lastEffect = kEffectNone;
  m_drop.queryDrop = m_drop.fileDrop = false;
}

// Returns true when the file was dealt with, even if opening it failed or was declined, and false
// when it should become an object instead.
bool CKesView::DropFile(const std::string& file) {
  CKesDoc& d = *m_doc;
  const std::string ext = upperExtension(file);
  if (isXbase() && ext == "DBF") {
    window()->raise();
    window()->activateWindow();
    const int mode = d.m_newReportMode;
    // The mode is changed only for the length of the flow and put back afterwards.
    d.m_newReportMode = 2;
    NewReportFlow(d, file, false, false, false);
    d.m_newReportMode = mode;
    return true;
  }
  if (!CKesDoc::IsCompoundFile(file) && !isLibraryOrTemplate(ext)) return false;
  window()->raise();
  window()->activateWindow();
  // The open report is offered for saving before another replaces it.
  if (!d.SaveModified()) return true;
  const int opened = d.OnOpenDocument(file);
  if (!CKesDoc::IsCompoundFile(file)) d.m_bReportLoaded = opened != 0;
  if (opened) d.UpdateViewsWithHint(0);
  return true;
}

int CKesView::OnDrop(const QMimeData* data, int effect, QPoint at, Qt::KeyboardModifiers keys) {
  // Read first, because OnDragLeave clears the flag along with the rectangle.
  const bool query = m_drop.queryDrop;
  OnDragLeave();
  if (!m_doc || !data) return 0;
  CKesDoc& d = *m_doc;
  // The format is tested again besides the flag, so a drop is understood even without a preceding
  // enter.
  if (query || (!isXbase() && data->hasFormat(QString::fromLatin1(kQueryDefinitionFormat)))) {
    const std::string bytes = data->data(QString::fromLatin1(kQueryDefinitionFormat)).toStdString();
    if (!d.m_query.Load(&bytes)) {
      d.messages().ShowMessageText("Error in Drovane Query definition");
      return 0;
    }
    window()->raise();
    const int mode = d.m_newReportMode;
    d.m_newReportMode = 2;
    NewReportFlow(d, {}, false, false, true);
    d.m_newReportMode = mode;
    return 1;
  }
  const int files = localFileCount(data);
  if (files > 1) return 0;
  if (files == 1 && DropFile(onlyFileOf(data))) return 1;
  if (!reportOpen()) return 0;
  const QPoint scroll(d.m_cursor.scrollX, d.m_cursor.scrollY);
  // The own object moves in place: it keeps its identity and is not made anew from the data. With
  // Ctrl the effect is a copy, and the code further down makes a second object.
  if (effect == kEffectMove && m_drop.itemDrag) {
    CKesCntrItem* object = d.GetSelectedClientItem();
    if (!object) return 0;
    InvalidateItem(&object->item);
    // This tells RunObjectDrag, still waiting in its drag loop, that the object has been placed
    // and must not be deleted.
    m_drop.itemDrag = false;
    // The old place is taken before the rectangle changes; PushMovedPlaces needs it for undo.
    const std::vector<UndoPositionRecord> before{PlaceOf(&object->item)};
    const QPoint corner = SnapPlacePoint(d, at.x() + scroll.x() - m_drop.hotSpot.x(),
                                           at.y() + scroll.y() - m_drop.hotSpot.y(), keys & Qt::AltModifier);
    d.SetItemRect(*object, corner.x(), corner.y(), corner.x() + m_drop.size.width() - 1,
                  corner.y() + m_drop.size.height() - 1);
    object->item.bandLine = uint8_t(std::clamp(d.BandLineFromY(corner.y()), 0, kMaxBandLines - 1));
    // The object's band line comes from its top, but lines must exist down to its bottom, so the
    // layout is extended that far before the object is fitted to the page.
    d.ExtendBandLines(kBandRecord, std::clamp(d.BandLineFromY(object->item.bottom), 0, kMaxBandLines - 1));
    d.ClampItemX(&object->item, object->item.right - object->item.left);
    d.ClampItemToPage(&object->item);
    if (CKesComposite* c = d.composite()) c->BuildReadingOrder(true);
    PushMovedPlaces(d, before);
    d.SetModifiedFlag(true);
    // Ends the mouse move begun by the press, so that EndMoveItems, called after the drag loop,
    // does not settle it again.
    modeWord() = 0;
    RefreshAllPanes();
    return 0;  // the dragging side keeps the item
  }
  window()->raise();
  const ObjectMake how =
      effect == kEffectLink ? ObjectMake::Linked : ObjectMake::Embedded;
  std::unique_ptr<CKesCntrItem> made = MakeObjectFromData(d, *data, how);
  // Data that cannot be embedded is tried as a static object. A link gets no such substitute and
  // reports the failure.
  if (!made && how == ObjectMake::Embedded) made = MakeObjectFromData(d, *data, ObjectMake::Static);
  if (!made) {
    d.messages().ShowMessageText(kObjectCreationFailed);
    return 0;
  }
  // Ownership goes to PlaceNewObject with the move; from here on only the returned pointer may be
  // used, and it may be null.
  CKesCntrItem* placed =
      PlaceNewObject(d, std::move(made), at.x() + scroll.x() - m_drop.hotSpot.x(), at.y() + scroll.y() - m_drop.hotSpot.y());
  AfterObjectPlaced(placed);
  return placed ? 1 : 0;
}

// The toolkit's drag events: a field row of the Insert Field window is
// the field drop's (layout_field_commands.cpp); the rest come here.
void CKesView::ObjectDragEnter(QDragEnterEvent* event) {
  const int effect = OnDragEnter(event->mimeData(), event->modifiers(), event->position().toPoint());
  if (effect == kEffectNone) return event->ignore();
  event->setDropAction(actionOf(effect));
  event->accept();
}

void CKesView::ObjectDragMove(QDragMoveEvent* event) {
  const int effect = OnDragOver(event->mimeData(), event->modifiers(), event->position().toPoint());
  // Accepted even without an effect, so that leaving and coming back in
  // is seen.
  event->setDropAction(actionOf(effect));
  // The empty rectangle asks the toolkit to keep sending move events while the pointer rests,
  // which the scrolling near the edges depends on.
  if (effect == kEffectNone) event->ignore(QRect());
  else event->accept(QRect());
}

void CKesView::dragLeaveEvent(QDragLeaveEvent*) { OnDragLeave(); }

void CKesView::ObjectDrop(QDropEvent* event) {
  // The flag is read before OnDrop, which may clear it.
  int effect = keyEffect(event->modifiers(), m_drop.itemDrag);
  // If the source does not permit what the keys ask for, the action already agreed between source
  // and toolkit is used.
  if (!(event->possibleActions() & actionOf(effect))) effect = effectOf(event->dropAction());
  if (OnDrop(event->mimeData(), effect, event->position().toPoint(), event->modifiers())) {
    event->setDropAction(actionOf(effect));
    event->accept();
  } else {
    // A move inside this view also ends here, as OnDrop answers 0 for it; the source then sees no
    // move and does not delete the object.
    event->setDropAction(Qt::IgnoreAction);
    event->ignore();
  }
}

}  // namespace kes
