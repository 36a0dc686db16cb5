/*
** Value Lists ("Value Lists", 10059) of the SQL edition: per report
** column a list of typical values, started from the value list the field
** keeps. The values of a column can be read from the data source (its
** distinct values, up to a maximum, asking before reading past it),
** typed in, changed and removed; a numeric column takes digits only, a
** date or time column a text that reads as one. OK hands the lists back.
** The name entry ("Value List Name", 10058) asks for a list's name and
** refuses an empty one. No menu command opens either.
*/
#pragma once

#include <string>
#include <vector>

#include "platform/ui/dialog.h"

namespace kes {

class CKesDoc;
class KesCompositeSql;
struct FieldRecord;

class ValueListsDialog : public Dialog {
 public:
  enum : int {
    kIdMaximum = 1015,
    kIdCaseSensitive = 1021,
    kIdValue = 1022,
    kIdValues = 1023,
    kIdAdd = 1024,
    kIdDelete = 1025,
    kIdGetValues = 1026,
    kIdColumns = 1027,
    kIdCount = 1030,
    kIdClearAll = 1033,
    kIdModify = 1034,
  };
  ValueListsDialog(CKesDoc& doc, KesCompositeSql& sql);

  bool onInitDialog(intptr_t param) override;
  void onCommand(int id, Notify code) override;

  // The report's fields in list order and, for each, its values as the
  // dialog left them.
  const std::vector<FieldRecord*>& fields() const { return m_fields; }
  const std::vector<std::vector<std::string>>& lists() const { return m_lists; }

 private:
  FieldRecord* shownField() const;
  void showColumn();
  void updateState();
  // The value edit's text when the shown column can take it; else its
  // message is shown and false returned.
  bool acceptValue(std::string* value);
  void getValues();

  CKesDoc& m_doc;
  KesCompositeSql& m_sql;
  std::vector<FieldRecord*> m_fields;
  std::vector<std::vector<std::string>> m_lists;
  std::vector<bool> m_caseSensitive;
  int m_shown = -1;
};

class ValueListNameDialog : public Dialog {
 public:
  enum : int { kIdName = 1135 };
  ValueListNameDialog(CKesDoc& doc, std::string name);

  bool onInitDialog(intptr_t param) override;
  void onCommand(int id, Notify code) override;
  void onOK() override;

  const std::string& name() const { return m_name; }

 private:
  CKesDoc& m_doc;
  std::string m_name;
};

}  // namespace kes
