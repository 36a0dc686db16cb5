/*
 * Carries the five summary texts from the caller's SummaryInformation into a modal dialog and
 * back. RunFilePropertiesDialog copies them into the dialog's members, onInitDialog puts the
 * members into the controls, and onOK reads the controls back into the members. Only a result of
 * kIdOk lets them reach the summary, so the members work as a draft that Cancel discards.
 */
#include "dialogs/report/file_properties.h"

#include "document/kes_doc.h"
#include "reportfile/summary_info.h"

namespace kes {

namespace {

constexpr int kHelpTopic = 1084;

// The ids do not follow the order on screen: Title comes first as 1104, Comments last as 1101.
// onInitDialog and onOK pair members with controls by these ids, so a changed id must change in
// both.
constexpr ControlDecl kControls[] = {
    {-1, ControlKind::Static, "Report:"},
    {1106, ControlKind::Static, "Place report name here", kCtlSameRow},
    {-1, ControlKind::Static, "&Title:"},
    {1104, ControlKind::Edit, "", kCtlSameRow, 0, 255},
    {-1, ControlKind::Static, "&Subject:"},
    {1105, ControlKind::Edit, "", kCtlSameRow, 0, 255},
    {-1, ControlKind::Static, "&Author:"},
    {1102, ControlKind::Edit, "", kCtlSameRow, 0, 255},
    {-1, ControlKind::Static, "&Keywords:"},
    {1103, ControlKind::Edit, "", kCtlSameRow, 0, 255},
    {-1, ControlKind::Static, "&Comments:"},
    {1101, ControlKind::MultiEdit, "", kCtlSameRow, 0, 255},
    {-1, ControlKind::Static,
     "The Comments property is the only property included with a report stored in a report library."},
    {kIdOk, ControlKind::DefPushButton, "OK"},
    {kIdCancel, ControlKind::PushButton, "Cancel"},
    {kIdDialogHelp, ControlKind::PushButton, "&Help"},
};
const DialogTemplate kTemplate{"", 132, "File Properties", kControls};
const DialogTemplateRegistration kRegistration(kTemplate);

}  // namespace

CFilePropertiesDlg::CFilePropertiesDlg(CKesDoc& doc) : Dialog(kTemplate), m_doc(doc) {}

bool CFilePropertiesDlg::onInitDialog(intptr_t) {
  for (int id : {1101, 1102, 1103, 1104, 1105}) limitText(id, 255);
  setText(1106, m_name);
  setText(1101, m_comments);
  setText(1102, m_author);
  setText(1103, m_keywords);
  setText(1104, m_title);
  setText(1105, m_subject);
  m_doc.dialogs().CenterDialog(*this);
  return true;
}

void CFilePropertiesDlg::onCommand(int id, Notify code) {
  if (id == kIdDialogHelp) m_doc.dialogs().ShowDialogHelp(*this, kHelpTopic);
  else Dialog::onCommand(id, code);
}

// The controls are read before endDialog, because RunFilePropertiesDialog looks only at the
// members once doModal returns.
void CFilePropertiesDlg::onOK() {
  m_comments = text(1101);
  m_author = text(1102);
  m_keywords = text(1103);
  m_title = text(1104);
  m_subject = text(1105);
  endDialog(kIdOk);
}

bool RunFilePropertiesDialog(CKesDoc& doc, SummaryInformation& summary) {
  CFilePropertiesDlg dlg(doc);
  dlg.m_name = doc.title();
  dlg.m_comments = summary.comments;
  dlg.m_author = summary.author;
  dlg.m_keywords = summary.keywords;
  dlg.m_title = summary.title;
  dlg.m_subject = summary.subject;
  doc.dialogs().BeginModalDialog();
  int result = dlg.doModal(doc.dialogs().MainWindow());
  // Ends the modal state before the result is tested, so that OK and Cancel both balance
  // BeginModalDialog.
  doc.dialogs().EndModalDialog();
  if (result != kIdOk) return false;
  summary.comments = dlg.m_comments;
  summary.author = dlg.m_author;
  summary.keywords = dlg.m_keywords;
  summary.title = dlg.m_title;
  summary.subject = dlg.m_subject;
  return true;
}

}  // namespace kes
