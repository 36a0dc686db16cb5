/*
 * Shows the comment of the document's edit field in a modal box and writes it back on OK. The
 * runner refuses to start without a field, runs the dialog over a reference to that record, and
 * asks for the field list to be refreshed once OK was pressed. The record is written in onOK
 * alone, so leaving by Cancel needs no undo.
 */
#include "dialogs/calc/field_comment.h"

#include <string>

#include "document/kes_doc.h"
#include "model/field_record.h"
#include "platform/ui/dialog.h"
#include "platform/ui/help.h"

namespace kes {

namespace {

constexpr int kIdName = 200, kIdComment = 201;
constexpr int kCommentLimit = 100;
constexpr int kHelpTopic = 1039;

constexpr ControlDecl kControls[] = {
    {-1, ControlKind::Static, "Field:", 0, 0, 0, QRect(10, 12, 70, 18)},
    {kIdName, ControlKind::Static, "", 0, 0, 0, QRect(84, 12, 260, 18)},
    {-1, ControlKind::Static, "&Comment:", 0, 0, 0, QRect(10, 40, 200, 18)},
    {kIdComment, ControlKind::MultiEdit, "", 0, 0, kCommentLimit, QRect(10, 60, 334, 70)},
    {kIdOk, ControlKind::DefPushButton, "OK", 0, 0, 0, QRect(84, 140, 84, 26)},
    {kIdCancel, ControlKind::PushButton, "Cancel", 0, 0, 0, QRect(172, 140, 84, 26)},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, QRect(260, 140, 84, 26)},
};
const DialogTemplate kTemplate{"DCalcNote", 0, "Field Comment", kControls, QSize(354, 176)};
const DialogTemplateRegistration kRegistration(kTemplate);

class FieldCommentDialog : public Dialog {
 public:
  FieldCommentDialog(CKesDoc& doc, FieldRecord& field) : Dialog(kTemplate), m_doc(doc), m_field(field) {}

  bool onInitDialog(intptr_t) override {
    m_doc.dialogs().CenterDialog(*this);
    setText(kIdName, m_field.name);
    // The limit is set before the text goes in; onOK reads back with the same limit.
    limitText(kIdComment, kCommentLimit);
    setText(kIdComment, m_field.comment.substr(0, kCommentLimit));
    setFocus(kIdComment);
    // False because the focus was set here, as in a Windows dialog procedure.
    return false;
  }
  void onCommand(int id, Notify code) override {
    if (id == kIdDialogHelp && code == Notify::Clicked) return m_doc.dialogs().ShowDialogHelp(*this, kHelpTopic);
    Dialog::onCommand(id, code);
  }
  bool onHelpInfo(int) override {
    showHelpTopic(m_doc.dialogs().HelpFile(), kHelpTopic);
    return true;
  }
  void onOK() override {
    const std::string comment = text(kIdComment, kCommentLimit);
    // Compared as stored: a comment changed only in letter case is a change.
    if (comment != m_field.comment) {
      // The flag is raised under the same test as the store, so OK on an unchanged text does not
      // mark the document.
      m_field.comment = comment;
      m_doc.SetModifiedFlag();
    }
    endDialog(1);
  }
  void onCancel() override { endDialog(0); }

 private:
  CKesDoc& m_doc;
  FieldRecord& m_field;
};

}  // namespace

int RunFieldComment(CKesDoc& doc, QWidget* owner) {
  if (!doc.m_pEditField) return 0;
  FieldCommentDialog dlg(doc, *doc.m_pEditField);
  if (dlg.doModal(owner ? owner : doc.dialogs().MainWindow()) != 1) return 0;
  // Sent after each OK, even when the text was the same.
  doc.dialogs().NotifyFieldList(-1);
  return 1;
}

}  // namespace kes
