// The program's own About box, template "DAbout": product, version, user
// name and company, or a picture file named by [Defaults] AboutBox with
// the OK button centred below it.
#pragma once

#include <cstdint>

class QWidget;

namespace kes {

class Dialog;
struct DialogMessage;

intptr_t aboutDialogProc(Dialog& dlg, const DialogMessage& msg);
// Runs "DAbout" modally over the owner through the document's runner.
int RunAboutDialog(QWidget* owner);

}  // namespace kes
