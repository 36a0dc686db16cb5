// "Export to DBF" (10088): the exported fields whose first ten characters
// clash with an earlier field's, which a DBF column name cannot tell
// apart. The list holds the fields left out; selecting one shows the
// field kept in its place. OK exports without them, Cancel stops.
#include "export/dbf_names_dialog.h"

#include "document/kes_doc.h"
#include "document/kes_export.h"
#include "platform/ui/help.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr int kIdIconPlace = 202;
constexpr int kIdLeftOut = 1230;
constexpr int kIdKept = 1232;
constexpr uint32_t kHelpTopic = 1166;

constexpr ControlDecl kDbfNamesControls[] = {
    {kIdIconPlace, ControlKind::Static, "", 0, 0, 0, QRect(12, 14, 32, 32)},
    {-1, ControlKind::Static, "WARNING: The following fields will not be exported.", 0, 0, 0,
     QRect(56, 10, 360, 18)},
    {-1, ControlKind::Static, "Export to DBF/Result Set requires that the first 10", 0, 0, 0,
     QRect(56, 28, 360, 18)},
    {-1, ControlKind::Static, "characters of each exported field name be unique.", 0, 0, 0,
     QRect(56, 46, 360, 18)},
    {-1, ControlKind::Static, "Fields that will not be exported:", 0, 0, 0, QRect(12, 76, 300, 18)},
    {kIdLeftOut, ControlKind::ListBox, "", 0, 0, 0, QRect(12, 96, 300, 110)},
    {-1, ControlKind::GroupBox, "Duplicate field already included in export::", 0, 0, 0,
     QRect(12, 214, 300, 52)},
    {kIdKept, ControlKind::Static, "", 0, 0, 0, QRect(24, 236, 280, 18)},
    {kIdOk, ControlKind::DefPushButton, "OK", 0, 0, 0, QRect(326, 96, 88, 26)},
    {kIdCancel, ControlKind::PushButton, "Cancel", 0, 0, 0, QRect(326, 128, 88, 26)},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, QRect(326, 160, 88, 26)},
};
const DialogTemplate kDbfNamesTemplate{"", 10088, "Export to DBF", kDbfNamesControls, QSize(426, 278)};
// Stands after the template because objects of one source file are initialised in order. The
// dialog is later run by its number alone.
const DialogTemplateRegistration kDbfNamesRegistration(kDbfNamesTemplate);

// Borrows both objects from the caller of RunDbfNamesDialog, which waits until the dialog has
// closed.
struct DbfNamesRequest {
  CKesExport* exporter = nullptr;
  const std::vector<DbfNameClash>* clashes = nullptr;
};
// The request of the dialog now running, through which the dialog procedure reaches its data; null
// when none is open.
DbfNamesRequest* g_dbfNames = nullptr;

// A row's index in the list is also its index in clashes, so the list must keep the order in which
// it was filled: row 2 shows the kept field of clashes[2]. With no valid selection the text is
// cleared.
void showKeptField(Dialog& dlg, const DbfNamesRequest& r) {
  const int at = dlg.curSel(kIdLeftOut);
  const bool valid = at >= 0 && size_t(at) < r.clashes->size();
  dlg.setText(kIdKept, valid ? r.exporter->DbfWarningLine(*(*r.clashes)[size_t(at)].kept) : std::string());
}

intptr_t dbfNamesDialogProc(Dialog& dlg, const DialogMessage& msg) {
  DbfNamesRequest* r = g_dbfNames;
  // Without a request there is nothing to show, and the message is reported as not handled.
  if (!r) return 0;
  CKesDoc& doc = *r->exporter->m_pDoc;
  switch (msg.type) {
    case DialogMsg::InitDialog:
      doc.dialogs().CenterDialog(dlg);
      // Adds one row per clash in vector order, which showKeptField relies on.
      for (const DbfNameClash& c : *r->clashes) dlg.addString(kIdLeftOut, r->exporter->DbfWarningLine(*c.leftOut));
      dlg.setCurSel(kIdLeftOut, 0);
      // Fills in the kept field for the first row directly, so the text does not depend on a
      // selection notice arriving.
      showKeptField(dlg, *r);
      dlg.setIcon(kIdIconPlace, kIconExclamation);
      return 1;
    case DialogMsg::Paint:
      doc.dialogs().DrawDialogIcon(dlg, kIdIconPlace, kIconExclamation);
      return 0;
    case DialogMsg::Command:
      if (msg.id == kIdLeftOut && msg.code == Notify::SelChange) {
        showKeptField(dlg, *r);
        return 1;
      }
      // Selection changes were dealt with above; from here on only clicks count.
      if (msg.code != Notify::Clicked) return 0;
      // The values passed to endDialog are the ones RunDbfNamesDialog tests: 1 goes on, 0 cancels.
      // Help ends nothing, so the dialog stays open.
      if (msg.id == kIdOk) dlg.endDialog(1);
      else if (msg.id == kIdCancel) dlg.endDialog(0);
      else if (msg.id == kIdDialogHelp) showHelpTopic(doc.dialogs().HelpFile(), kHelpTopic);
      return 1;
    default:
      return 0;
  }
}

}  // namespace

// An exporter without a document gets the same answer as Cancel, and no dialog is shown.
int RunDbfNamesDialog(CKesExport& exporter, const std::vector<DbfNameClash>& clashes) {
  CKesDoc* doc = exporter.m_pDoc;
  if (!doc) return 0;
  DbfNamesRequest request{&exporter, &clashes};
  // The earlier pointer is kept and put back after the run, so a dialog started while another is
  // open does not take away the outer one's request.
  DbfNamesRequest* outer = g_dbfNames;
  g_dbfNames = &request;
  const int result = doc->dialogs().RunModalDialogId(doc->dialogs().GetFrameWindowHandle(), dbfNamesDialogProc,
                                                     kDbfNamesTemplate.number, 0);
  // Restored before request goes out of scope, which would otherwise leave the pointer dangling.
  g_dbfNames = outer;
  // Anything but 1 counts as cancelled, so a result such as -1 does not let the export go on.
  return result == 1 ? 1 : 0;
}

}  // namespace kes
