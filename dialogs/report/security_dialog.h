/*
** The Security dialog (template 10086): the report's designer and runtime
** passwords, set by File > Security and asked for again before a report
** is opened, saved or printed. In set mode OK makes the two entries the
** passwords (an empty entry removes one); in verify mode OK ends the
** dialog with 1 only when both entries equal the passwords exactly, a
** password that is not set being left empty, else with 0.
*/
#pragma once

#include <string>

#include "document/report_dialogs.h"
#include "platform/ui/dialog.h"

namespace kes {

class CKesDoc;

class SecurityDialog : public Dialog {
 public:
  enum : int {
    kIdDesignerEdit = 1015,
    kIdRuntimeEdit = 1016,
    kIdRuntimeLabel = 1222,
    kIdDesignerLabel = 1223,
    kIdNote = 1224,
  };
  SecurityDialog(CKesDoc& doc, int mode);

  bool onInitDialog(intptr_t param) override;
  void onCommand(int id, Notify code) override;
  void onOK() override;

 private:
  std::string entry(int id) const;

  CKesDoc& m_doc;
  int m_mode;
};

// Runs the dialog as a modal one (the document's security link): 1 when
// it ends with OK, else 0.
int RunSecurityDialog(CKesDoc& doc, int mode);

}  // namespace kes
