#include "dialogs/calc/dependents_dialog.h"

#include <iterator>

#include "composite/composite.h"
#include "document/kes_doc.h"
#include "resources/message_format.h"
#include "expr/user_function.h"
#include "platform/ui/help.h"
#include "platform/ui/host.h"
#include "resources/strings.h"

namespace kes {

namespace {
DependentsDialog* g_open = nullptr;

constexpr int kIdList = 200;
constexpr int kIdMessage = 201;
constexpr int kIdIconPlace = 202;
constexpr int kIdCharts = 203;
constexpr uint32_t kHelpTopic = 1009;
constexpr uint32_t kInsufficientMemory = 619;

constexpr ControlDecl kControls[] = {
    {kIdIconPlace, ControlKind::Static, "", 0, 0, 0, QRect(12, 12, 32, 32)},
    {kIdMessage, ControlKind::Static, "", 0, 0, 0, QRect(52, 12, 380, 44)},
    {-1, ControlKind::Static, "", kCtlEtched, 0, 0, QRect(6, 6, 432, 56)},
    {-1, ControlKind::Static, "&Name/Type:", 0, 0, 0, QRect(6, 70, 200, 16)},
    {kIdList, ControlKind::ListBox, "", 0, 0, 0, QRect(6, 88, 432, 120)},
    {-1, ControlKind::Static, "&Chart Title:", 0, 0, 0, QRect(6, 214, 200, 16)},
    {kIdCharts, ControlKind::ListBox, "", 0, 0, 0, QRect(6, 232, 432, 64)},
    {kIdOk, ControlKind::PushButton, "OK", 0, 0, 0, QRect(150, 306, 88, 26)},
    {kIdCancel, ControlKind::DefPushButton, "Cancel", 0, 0, 0, QRect(246, 306, 88, 26)},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, QRect(342, 306, 88, 26)},
};
const DialogTemplate kTemplate{"DDelCon", 0, "", kControls, QSize(444, 340)};
const DialogTemplateRegistration kRegistration(kTemplate);

// Per mode: the caption and, without a subject, the event text (0: the
// caption). The Xbase edition's texts of a relation are the string
// table's own.
struct ModeTexts {
  uint32_t caption;
  uint32_t event;
};
constexpr ModeTexts kModes[] = {
    {113, 0},    // delete a total
    {80, 0},     // edit a calculation
    {179, 183},  // change a join
    {182, 184},  // remove a join
    {185, 186},  // change the master table
    {147, 199},  // remove a text file
    {87, 0},     // delete a calculation
    {88, 0},     // delete a user function
    {88, 0},     // edit a user function
    {210, 301},  // purge calculations
    {1196, 0},   // edit a parameter field
    {1196, 0},
};

// The document of the dialog being run (one modal run at a time per
// document; a nested run keeps the outer one's).
CKesDoc* g_doc = nullptr;

std::string stringText(uint32_t id) { return std::string(resourceString(id)); }

// Steps 2-4 of the opening: caption, event text, the composite's
// description. False when the description ran out of memory.
bool describe(CKesDoc& doc, Dialog& dlg, int mode) {
  const ModeTexts& texts = kModes[mode];
  dlg.setCaption(stringText(texts.caption));
  const bool functionMode = mode == kDependentsDeleteUserFunction || mode == kDependentsEditUserFunction;
  const FieldRecord* field = functionMode ? nullptr : doc.m_pDependentsSubject;
  const UserFunctionRecord* function = functionMode ? doc.m_pDependentsFunction : nullptr;
  std::string event;
  std::string name;
  const bool subject = field || function;
  if (subject) {
    name = function ? function->name : field->name;
    if (mode == kDependentsEditCalculation || mode == kDependentsEditUserFunction) event = name;
    else event = formatMessageText(resourceString(uint32_t(doc.m_nDependentsCode)), {name});
  } else {
    event = stringText(texts.event ? texts.event : texts.caption);
  }
  CKesComposite* c = doc.composite();
  if (!c) return false;
  if (mode == kDependentsEditCalculation) return c->WarnMustEdit(name.c_str(), field, nullptr) != 0;
  if (mode == kDependentsEditUserFunction) return c->WarnMustEdit(name.c_str(), nullptr, function) != 0;
  return c->WarnRemoval(event.c_str()) != 0;
}

}  // namespace

DependentsDialog::DependentsDialog() : m_previous(g_open) { g_open = this; }

DependentsDialog::~DependentsDialog() {
  if (g_open == this) g_open = m_previous;
}

DependentsDialog* DependentsDialog::Open() { return g_open; }

void DependentsDialog::SetMessageText(std::string_view text) {
  if (g_open) g_open->m_message = text;
}

void DependentsDialog::AddDependentField(std::string_view line) {
  if (g_open && !line.empty()) g_open->m_fields.emplace_back(line);
}

void DependentsDialog::AddDependentChart(std::string_view title) {
  if (g_open && !title.empty()) g_open->m_charts.emplace_back(title);
}

intptr_t dependentsDialogProc(Dialog& dlg, const DialogMessage& msg) {
  CKesDoc* doc = g_doc;
  if (!doc) return 0;
  switch (msg.type) {
    case DialogMsg::InitDialog: {
      const int mode = int(msg.param);
      doc->dialogs().CenterDialog(dlg);
      if (mode < 0 || mode >= int(std::size(kModes))) {
        dlg.endDialog(0);
        return 0;
      }
      // The composite writes the message line and the lists into this
      // window while it is registered.
      DependentsDialog lists;
      const bool described = describe(*doc, dlg, mode);
      dlg.setText(kIdMessage, lists.message());
      for (const std::string& line : lists.fields()) dlg.addString(kIdList, line);
      for (const std::string& title : lists.charts()) dlg.addString(kIdCharts, title);
      if (!described) {
        doc->messages().ShowErrorOwned(doc->dialogs().MainWindow(), resourceString(kInsufficientMemory));
        dlg.endDialog(0);
        return 0;
      }
      dlg.setIcon(kIdIconPlace, kIconExclamation);
      dlg.setDefaultButton(kIdCancel);
      dlg.setFocus(kIdCancel);
      return 0;  // the focus is set
    }
    case DialogMsg::Paint:
      doc->dialogs().DrawDialogIcon(dlg, kIdIconPlace, kIconExclamation);
      return 0;
    case DialogMsg::Command:
      if (msg.code != Notify::Clicked) return 0;
      if (msg.id == kIdOk) dlg.endDialog(1);
      else if (msg.id == kIdCancel) dlg.endDialog(0);
      // Help leaves Cancel the default button: Enter must not confirm.
      else if (msg.id == kIdDialogHelp) showHelpTopic(doc->dialogs().HelpFile(), kHelpTopic);
      return 1;
    default:
      return 0;
  }
}

int RunDependentsDialog(CKesDoc& doc, int mode) {
  CKesDoc* outer = g_doc;
  g_doc = &doc;
  int result = doc.dialogs().RunModalDialog(doc.dialogs().MainWindow(), dependentsDialogProc, "DDelCon", mode);
  g_doc = outer;
  // The close box and a window that could not be shown are a Cancel.
  return result == 1 ? 1 : 0;
}

DependentsSink DependentsDialog::Sink() {
  return {&DependentsDialog::SetMessageText, &DependentsDialog::AddDependentField,
          &DependentsDialog::AddDependentChart};
}

}  // namespace kes
