// The layout view's picture and object commands: Insert > Picture from
// File and Picture from Field arm the picture tool (its release places
// the picture, layout_rubber.cpp), Save As Picture writes the one selected object's
// picture to an image file, Insert > Object takes a file in as an object
// and the object menu's Open opens the selected one in its program.
#include "document/kes_doc.h"
#include "layout/object_transfer.h"
#include "layout/layout_views.h"

namespace kes {

namespace {

constexpr uint32_t kCmdInsertPicture = 30460, kCmdInsertFieldPicture = 32812, kCmdSaveAsPicture = 32774;
constexpr uint32_t kCmdInsertObject = 57856, kCmdObjectVerb = 57872;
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
  // The object menu's verb opens the one selected object in the
  // desktop's program, as a double click does.
  m.onCommand(kCmdObjectVerb, [this] {
    if (CKesCntrItem* item = m_doc ? m_doc->GetSelectedClientItem() : nullptr) m_doc->OpenObject(*item);
  });
  for (uint32_t id : {kCmdSaveAsPicture, kCmdObjectVerb})
    m.onUpdate(id, [this](CommandUpdate& u) { u.enable(reportOpen() && m_doc->GetSelectedClientItem() != nullptr); });
}

}  // namespace kes
