/*
** The dialog that shows a report's stored SQL statement in full before
** any of it runs: Run lets it run, Cancel (the default) runs nothing. A
** statement stored in a report file or a query definition is not the
** user's own typing, so the user sees what it will do first.
*/
#pragma once

#include <string>

#include "platform/ui/dialog.h"

namespace kes {

class StatementDialog : public Dialog {
 public:
  enum : int { kIdSource = 1001, kIdStatement = 1002 };
  // source: the report or query definition the statement comes from.
  StatementDialog(std::string source, std::string statement);

  bool onInitDialog(intptr_t param) override;

 private:
  std::string m_source, m_statement;
};

}  // namespace kes
