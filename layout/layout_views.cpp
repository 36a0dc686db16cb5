#include "layout/layout_views.h"

#include <QApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "document/kes_doc.h"
#include "platform/codepage.h"
#include "platform/gdi/dc.h"
#include "platform/library_manager.h"
#include "platform/profile.h"

namespace kes {

CBandView::CBandView(QWidget* parent) : QWidget(parent) {
  setObjectName("bandPane");
  m_storedWidth = getPrivateProfileInt("Save List", "BandWidth", 0, libraryManager().iniPath());
  if (m_storedWidth < 0) m_storedWidth = 0;
}

void CBandView::SaveWidth(int width) {
  writeProfileInt(libraryManager().iniPath(), "Save List", "BandWidth", width);
}

void CBandView::SetPaneWidth(int width) {
  if (width >= 0) m_storedWidth = width;
  setVisible(m_storedWidth > 0);
}

void CBandView::LeaveBandSelection(int) { m_bandSelection = false; }

void CBandView::SetSelectedLineHeights() {}

CKesView::CKesView(QWidget* parent) : QWidget(parent) {
  setObjectName("layoutView");
  registerLayoutCommands();
  setFocusPolicy(Qt::StrongFocus);
  m_stacks.undoLast = [this] { PerformSteps(true, 1); };
  // Undo List: the document's dialog over this view's undo stack.
  constexpr uint32_t kCmdUndoList = 30101;
  m_commandMap.onCommand(kCmdUndoList, [this] {
    if (m_doc) m_doc->RunUndoListDialog();
  });
  m_commandMap.onUpdate(kCmdUndoList, [this](CommandUpdate& u) { u.enable(m_doc && !m_stacks.undo.empty()); });
}

CKesView::~CKesView() {
  if (m_doc && m_doc->m_pUndoStack == &m_stacks) m_doc->m_pUndoStack = nullptr;
}

void CKesView::AttachDocument(QWidget* frame, CKesDoc* doc) {
  if (m_doc && m_doc->m_pUndoStack == &m_stacks) m_doc->m_pUndoStack = nullptr;
  m_frame = frame;
  m_doc = doc;
  if (doc) {
    doc->dialogs().SetLayoutViewWindow(this);
    doc->m_pUndoStack = &m_stacks;
  }
}

void CKesView::SyncCursor(int) {}

static int roundedDiv(long long a, long long b) { return int((a * 2 + b) / (2 * b)); }

int CKesView::PixelsToHundredthsX(int pixels) { return roundedDiv(100LL * pixels, gdi::screenDpiX()); }
int CKesView::PixelsToHundredthsY(int pixels) { return roundedDiv(100LL * pixels, gdi::screenDpiY()); }

int CKesView::PixelsToMeasureX(int pixels) const {
  if (!m_doc || m_doc->m_measureMode == 1) return PixelsToHundredthsX(pixels);
  return roundedDiv(254LL * pixels, gdi::screenDpiX());
}

void CKesView::EndMoveItems() {}

static std::vector<std::string> newestFirst(const std::vector<UndoEntry>& stack, bool redo) {
  std::vector<std::string> texts;
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) texts.push_back(DescribeUndoAction(*it, redo));
  return texts;
}

std::vector<std::string> CKesView::UndoTexts() const { return newestFirst(m_stacks.undo, false); }
std::vector<std::string> CKesView::RedoTexts() const { return newestFirst(m_stacks.redo, true); }

void CKesView::PerformSteps(bool undo, int count) {
  std::vector<UndoEntry>& from = undo ? m_stacks.undo : m_stacks.redo;
  std::vector<UndoEntry>& to = undo ? m_stacks.redo : m_stacks.undo;
  for (; count > 0 && !from.empty(); --count) {
    to.push_back(std::move(from.back()));
    from.pop_back();
  }
}

CRulerView::CRulerView(QWidget* parent) : QWidget(parent), m_view(new CKesView(this)) {
  setObjectName("rulerView");
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(m_view);
}

UndoDropDownList::UndoDropDownList() : QListWidget(nullptr) {
  setWindowFlags(Qt::Popup);
  QObject::connect(this, &QListWidget::itemClicked, this,
                   [this](QListWidgetItem* item) { Choose(row(item)); });
}

void UndoDropDownList::SetTexts(const std::vector<std::string>& texts) {
  clear();
  for (const std::string& t : texts) addItem(toQString(t));
}

void UndoDropDownList::Open(QPoint bottomLeft, QPoint bottomRight, QWidget* frame, uint32_t command,
                            bool undo) {
  m_command = command;
  m_undo = undo;
  QPoint at = frame ? frame->mapToGlobal(bottomLeft) : bottomLeft;
  int width = std::max(bottomRight.x() - bottomLeft.x(), 160);
  QRect work = QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry()
                                             : QRect(0, 0, 1024, 768);
  QRect r(at, QSize(width, 120));
  if (r.right() > work.right()) r.moveRight(work.right());
  if (r.bottom() > work.bottom()) r.moveBottom(work.bottom());
  setGeometry(r);
  show();
}

void UndoDropDownList::Choose(int index) {
  hide();
  if (index >= 0 && m_view) m_view->PerformSteps(m_undo, index + 1);
}

}  // namespace kes
