/*
** Database > Show SQL and Limit Result of the SQL edition. Show SQL shows
** the SELECT statement the report sends ("DShowSQL"), read-only, with a
** button that copies all of it to the clipboard. Limit Result
** ("DLimitResult") sets the most rows a report reads from its result set:
** 0 for all of them, else up to nine digits; a changed limit sets the
** composite's limited-result flag so that data read under the old limit
** is read again.
*/
#pragma once

#include <string>

#include "platform/ui/dialog.h"

namespace kes {

class CKesDoc;

class ShowSqlDialog : public Dialog {
 public:
  enum : int { kIdCopy = 200, kIdStatement = 201 };
  ShowSqlDialog(CKesDoc& doc, std::string statement);

  bool onInitDialog(intptr_t param) override;
  void onCommand(int id, Notify code) override;

 private:
  CKesDoc& m_doc;
  std::string m_statement;
};

class LimitResultDialog : public Dialog {
 public:
  enum : int { kIdEntire = 200, kIdLimit = 201, kIdMaximum = 202 };
  LimitResultDialog(CKesDoc& doc, long limit);

  bool onInitDialog(intptr_t param) override;
  void onCommand(int id, Notify code) override;
  void onOK() override;

  // The limit OK took (the one given while OK has not been pressed).
  long limit() const { return m_limit; }

 private:
  CKesDoc& m_doc;
  long m_limit;
};

}  // namespace kes
