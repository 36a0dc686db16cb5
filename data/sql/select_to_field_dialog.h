/*
** "Select To Field" (10142): the to-table's fields that fit the from-field
** of a join, in a list of name and type that sorts by either column and
** narrows to the names that begin with what is typed. It answers with the
** chosen entry's index in the to-field list it was given.
*/
#pragma once

#include <string>
#include <vector>

class QWidget;

namespace kes {

class CKesDoc;

// The to-table's candidate fields in field-list order: name and type
// order (0 character, 1 date, 2 datetime, 3 logical, 4 memo, 5 numeric,
// 6 time), and the current to-field (-1 none).
struct ToFieldEntry {
  std::string name;
  int typeOrder = 0;
};
struct ToFieldList {
  std::vector<ToFieldEntry> entries;
  int current = -1;
};

// The index in list of the chosen field, -1 for none.
int RunSelectToFieldDialog(CKesDoc& doc, QWidget* owner, const ToFieldList& list);

}  // namespace kes
