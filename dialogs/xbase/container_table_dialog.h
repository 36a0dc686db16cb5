/*
** The table list of a database container (template "DBCTable"): the
** container's tables by name; OK or a double click takes the one
** selected.
*/
#pragma once

#include <string>

#include "platform/ui/dialog.h"

namespace kes {

class CKesDoc;
class KesDocXbase;

class DbcTableDialog : public Dialog {
 public:
  enum : int { kIdList = 200 };
  DbcTableDialog(const KesDocXbase& container, std::string& chosen);
  bool onInitDialog(intptr_t param) override;
  void onCommand(int id, Notify code) override;
  void onOK() override;

 private:
  const KesDocXbase& m_container;
  std::string& m_chosen;
};

// Runs the dialog as a modal one over the tables read into `container`
// (the document's container-table link): the path of the table chosen,
// empty on Cancel.
std::string RunContainerTableDialog(CKesDoc& doc, const KesDocXbase& container);

}  // namespace kes
