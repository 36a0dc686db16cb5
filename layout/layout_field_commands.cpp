// Placing fields and editing texts from the layout view: Insert > Field
// and a double click on empty layout open the Insert Field window; a row
// dragged from its list (or a calculation list) and dropped here places
// that field at the drop point; F2 (32771) and a double click on a text edit it in place; the
// one-item alignment of a line or box (30500). Before another window
// takes the input the view finishes what it has under way.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>

#include "composite/composite.h"
#include "dialogs/fields/insert_field.h"
#include "dialogs/fields/justify_dialog.h"
#include "document/kes_doc.h"
#include "layout/layout_views.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr uint32_t kCmdInsertField = 30400, kCmdEditTextInPlace = 32771, kCmdItemAlignment = 30500;
constexpr uint32_t kStrInsertFieldPrompt = 30400;

// The one selected item, or null.
LayoutItem* onlySelectedItem(CKesDoc& d) {
  if (d.m_selection.total != 1 || !d.composite()) return nullptr;
  for (LayoutItem* i = d.composite()->readingHead(); i; i = i->nextInReading)
    if (i->itemFlags & kItemSelected) return i;
  return nullptr;
}

bool carriesFieldRow(const QMimeData* data) { return data && data->hasFormat(QString::fromLatin1(kDialogRowMimeType)); }

}  // namespace

void CKesView::AddFieldCommands() {
  CommandTarget& m = m_commandMap;
  m.onCommand(kCmdInsertField, [this] { OpenInsertFieldWindow(*m_doc); });
  m.onUpdate(kCmdInsertField, [this](CommandUpdate& u) { u.enable(reportOpen() && !m_inPlaceEditor); });

  m.onCommand(kCmdEditTextInPlace, [this] { EditCurrentTextInPlace(); });
  m.onUpdate(kCmdEditTextInPlace, [this](CommandUpdate& u) {
    LayoutItem* only = reportOpen() && !m_textEditor ? onlySelectedItem(*m_doc) : nullptr;
    if (only && m_doc->m_cursor.current != only) MakeItemCurrent(only);
    const LayoutItem* current = m_doc->m_cursor.current;
    u.enable(only && current && current->isText());
  });

  m.onCommand(kCmdItemAlignment, [this] {
    LayoutItem* item = onlySelectedItem(*m_doc);
    if (!item || !(item->itemFlags & kItemLineOrBox)) return;
    if (RunItemJustifyDialog(*m_doc, item)) InvalidateItem(item);
  });
  m.onUpdate(kCmdItemAlignment, [this](CommandUpdate& u) {
    const LayoutItem* item = reportOpen() && !m_inPlaceEditor && mode() == 0 ? onlySelectedItem(*m_doc) : nullptr;
    u.enable(item && (item->itemFlags & kItemLineOrBox));
  });
}

bool CKesView::EditCurrentTextInPlace() {
  if (!m_doc || !m_doc->m_bReportLoaded || m_textEditor) return false;
  LayoutItem* only = onlySelectedItem(*m_doc);
  if (!only || !only->isText()) return false;
  if (m_doc->m_cursor.current != only) MakeItemCurrent(only);
  m_doc->m_pEditText = static_cast<TextItem*>(only);
  if (BeginTextEdit(0)) return true;
  m_doc->m_pEditText = nullptr;
  return false;
}

bool CKesView::InsertFieldOnDoubleClick(int x, int y) {
  if (!clientRect().contains(x, y) || HitTestItem(x, y)) return false;
  if (m_layoutFrame) {
    const std::string prompt(resourceString(kStrInsertFieldPrompt));
    m_layoutFrame->ShowSimpleText(prompt.substr(0, prompt.find('\n')).c_str());
  }
  return OpenInsertFieldWindow(*m_doc);
}

void CKesView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !reportOpen() || m_doc->m_busy || m_doc->m_bPreviewOpen) return;
  if (m_textEditor) m_doc->EndTextEdit(true);
  const QPoint at = event->position().toPoint();
  // The second click's press came first and started a drag of nothing.
  if (m_bLeftButtonDown) FinishMouseDrag(at);
  if (modeWord() != 0 || m_bLeftButtonDown || m_bRightButtonDown) return;
  if (InsertFieldOnDoubleClick(at.x(), at.y())) return;
  DeselectAll();
  ClearLineSelection();
  ToggleItemSelection(at.x(), at.y(), false);
  if (m_layoutFrame) m_layoutFrame->UpdateFormatBar();
  // An object opens in the desktop's program.
  if (CKesCntrItem* object = m_doc->GetSelectedClientItem()) {
    m_doc->OpenObject(*object);
    return;
  }
  // A text edits in place, as F2 does.
  EditCurrentTextInPlace();
}

void CKesView::FinishPendingWork() {
  if (!m_doc) return;
  if (m_textEditor) return m_doc->EndTextEdit(true);
  if (modeWord() & kModeBandSelectKeys) return LeaveBandSelection();
  if (modeWord() & (kModeMouseMove | kModeKeyboardMove)) EndMoveItems();
}

void CKesView::dragEnterEvent(QDragEnterEvent* event) {
  Dialog* window = m_doc ? m_doc->dialogs().FieldDropWindow() : nullptr;
  if (window && reportOpen() && carriesFieldRow(event->mimeData())) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return;
  }
  if (carriesFieldRow(event->mimeData())) return event->ignore();
  ObjectDragEnter(event);
}

void CKesView::dragMoveEvent(QDragMoveEvent* event) {
  if (!carriesFieldRow(event->mimeData())) return ObjectDragMove(event);
  const bool inside = clientRect().contains(event->position().toPoint());
  if (inside) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void CKesView::dropEvent(QDropEvent* event) {
  Dialog* window = m_doc ? m_doc->dialogs().FieldDropWindow() : nullptr;
  const QPoint at = event->position().toPoint();
  m_mouseAlt = (event->modifiers() & Qt::AltModifier) != 0;
  if (!carriesFieldRow(event->mimeData())) return ObjectDrop(event);
  if (!window || !reportOpen() ||
      !clientRect().contains(at)) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  setFocus();
  window->sendMessage(kMsgFieldDropped, FieldDropParam(at.x(), at.y()));
}

}  // namespace kes
