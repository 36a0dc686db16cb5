// "DGetTag" ("Key Expression"): the user picks one tag of an index file
// with several tags. Run centred as "File Open" when an index file with
// tags has been chosen (ChooseIndexTag), or beside the expression editor in
// the screen's lower right corner. FillTagList fills its list and the tag
// lists of the Xbase dialogs. The Xbase edition only: the SQL edition has
// no index files to choose tags of.
#include "dialogs/xbase/index_tag_dialog.h"

#include <QGuiApplication>
#include <QScreen>
#include <cstring>

#include "composite/composite.h"
#include "data/files/index_reader.h"
#include "document/kes_doc.h"

namespace kes {

namespace {

constexpr int kIdFileName = 201;
constexpr int kIdTags = 200;
constexpr uint32_t kHelpOpened = 1007;
constexpr uint32_t kHelpBesideEditor = 1015;

constexpr ControlDecl kGetTagControls[] = {
    {kIdFileName, ControlKind::Static, ""},
    {-1, ControlKind::Static, "&Select Index Tag:"},
    {kIdTags, ControlKind::ComboDropList, ""},
    {kIdOk, ControlKind::DefPushButton, "OK"},
    {kIdCancel, ControlKind::PushButton, "Cancel"},
    {kIdDialogHelp, ControlKind::PushButton, "&Help"},
};
const DialogTemplate kGetTag("DGetTag", 0, "Key Expression", kGetTagControls);
const DialogTemplateRegistration kGetTagRegistration(kGetTag);

// What the open dialog works on; one at a time, it is modal.
struct TagRequest {
  CKesDoc* doc = nullptr;
  std::string indexPath;
  char* tag = nullptr;  // kIndexTagBufferSize bytes: the current tag in, the chosen one out
  uint32_t helpContext = 0;
  // The list's own copy: the caller's tag changes only on OK.
  char shown[kIndexTagBufferSize] = {};
};
TagRequest* g_request = nullptr;

intptr_t getTagDialogProc(Dialog& dlg, const DialogMessage& msg) {
  TagRequest* r = g_request;
  if (!r) return 0;
  switch (msg.type) {
    case DialogMsg::InitDialog: {
      if (msg.param != 0) {
        QScreen* screen = QGuiApplication::primaryScreen();
        QRect w = dlg.windowRect();
        if (screen && !w.isEmpty()) {
          // The work area: a panel along the screen's edge does not cover it.
          const QRect area = screen->availableGeometry();
          QPoint at = IndexTagDialogCorner(area.size(), w.size(), int(screen->logicalDotsPerInchY()));
          dlg.moveWindow(QRect(area.topLeft() + at, w.size()));
        }
        r->helpContext = kHelpBesideEditor;
      } else {
        r->doc->dialogs().CenterDialog(dlg);
        dlg.setCaption("File Open");
        r->helpContext = kHelpOpened;
      }
      const char* shown = r->doc->fileDialogs().DisplayFileName(r->indexPath.c_str());
      dlg.setText(kIdFileName, shown ? shown : "");
      std::memcpy(r->shown, r->tag, std::strlen(r->tag) + 1);
      FillTagList(*r->doc, dlg, kIdTags, 0, r->indexPath, r->shown);
      return 1;
    }
    case DialogMsg::Command:
      if (msg.code != Notify::Clicked) return 0;
      if (msg.id == kIdOk) {
        std::string chosen = dlg.text(kIdTags);
        chosen.resize(std::min(chosen.size(), size_t(kIndexTagBufferSize - 1)));
        std::memcpy(r->tag, chosen.c_str(), chosen.size() + 1);
        dlg.endDialog(1);
      } else if (msg.id == kIdCancel) {
        dlg.endDialog(0);
      } else if (msg.id == kIdDialogHelp) {
        r->doc->dialogs().ShowDialogHelp(dlg, r->helpContext);
      }
      return 1;
    default:
      return 0;
  }
}

}  // namespace

void FillTagList(CKesDoc& doc, Dialog& dlg, int listId, int keyLabelId, const std::string& indexPath, char* tag) {
  dlg.resetContent(listId);
  CKesComposite* c = doc.composite();
  bool listed = false;
  if (c && tag && !indexPath.empty()) {
    KesCompositeIndexReader& reader = c->indexReader();
    IndexTagEntry* list = nullptr;
    if (reader.ListIndexTags(indexPath, &list) == 0 && list) {
      listed = true;
      for (IndexTagEntry* e = list; e; e = e->next) dlg.addString(listId, e->name);
    }
    reader.FreeIndexTagList();
  }
  dlg.enable(listId, listed);
  if (listed) {
    const int at = dlg.findString(listId, -1, tag);
    dlg.setCurSel(listId, at >= 0 ? at : 0);
    const std::string chosen = dlg.itemText(listId, dlg.curSel(listId)).substr(0, kIndexTagBufferSize - 1);
    std::memcpy(tag, chosen.c_str(), chosen.size() + 1);
  }
  if (keyLabelId == 0 || indexPath.empty() || !c) return;
  std::string expression;
  if (const int status = c->ReadIndexExpression(expression, indexPath, tag ? tag : "")) {
    dlg.setText(keyLabelId, "");
    c->ShowEngineMessageFor(doc.dialogs().MainWindow(), status);
    return;
  }
  dlg.setText(keyLabelId, expression);
}

QPoint IndexTagDialogCorner(QSize screen, QSize dialog, int dpiY) {
  // Sizes counted with both edges, as the window's rectangle gives them.
  int left = screen.width() - (dialog.width() + 1) - 4;
  left -= ((left % 8) + 8) % 8;  // down to a multiple of 8, below zero too
  int top = screen.height() - (dialog.height() + 1) - dpiY;
  return {left, top};
}

int RunIndexTagDialog(CKesDoc& doc, const std::string& indexPath, char* tag, bool besideEditor) {
  TagRequest request{&doc, indexPath, tag, 0};
  TagRequest* outer = g_request;
  g_request = &request;
  int result = doc.dialogs().RunModalDialog(doc.dialogs().GetFrameWindowHandle(), getTagDialogProc, "DGetTag",
                                            besideEditor ? 1 : 0);
  g_request = outer;
  return result;
}

}  // namespace kes
