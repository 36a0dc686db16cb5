// The layout view's picture and object commands: Insert > Picture from
// File and Picture from Field arm the picture tool (its release places
// the picture, layout_rubber.cpp), Save As Picture writes the one selected object's
// picture to an image file, Insert > Object takes a file in as an object.
#include "document/kes_doc.h"
#include "layout/object_transfer.h"
#include "layout/layout_views.h"

namespace kes {

namespace {

constexpr uint32_t kCmdInsertPicture = 30460, kCmdInsertFieldPicture = 32812, kCmdSaveAsPicture = 32774;
constexpr uint32_t kCmdInsertObject = 57856;
constexpr CommandInfo kObjectCommands[] = {{kCmdSaveAsPicture, "&Save As Picture..."}};

}  // namespace

void CKesView::AddPictureCommands() {
  CommandTarget& m = m_commandMap;
  m.onCommand(kCmdInsertPicture, [this] { BeginPlacementTool(CKesDoc::kToolPicture); });
  m.onCommand(kCmdInsertFieldPicture, [this] { BeginPlacementTool(CKesDoc::kToolFieldPicture); });
  for (uint32_t id : {kCmdInsertPicture, kCmdInsertFieldPicture})
    m.onUpdate(id, [this](CommandUpdate& u) { u.enable(reportOpen() && !m_inPlaceEditor && mode() == 0); });
  registerCommands(kObjectCommands);
  m.onCommand(kCmdInsertObject, [this] {
    if (!m_doc || !InsertObjectCommand(*m_doc)) return;
    setFocus();
    SyncCursor(0);
  });
  m.onUpdate(kCmdInsertObject, [this](CommandUpdate& u) { u.enable(reportOpen()); });
  m.onCommand(kCmdSaveAsPicture, [this] {
    if (CKesCntrItem* item = m_doc ? m_doc->GetSelectedClientItem() : nullptr) m_doc->SaveAsPictureCommand(*item);
  });
  m.onUpdate(kCmdSaveAsPicture,
             [this](CommandUpdate& u) { u.enable(reportOpen() && m_doc->GetSelectedClientItem() != nullptr); });
}

}  // namespace kes
