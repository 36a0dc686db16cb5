/*
** Select Field: a list of the report's fields that a filter accepts,
** under a caller's title, OK text and help context. It answers the
** chosen field's position, -1 on Cancel.
**
** This is the dialog's least form (a plain list of names) until the
** shared field lists come.
*/
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace kes {

class CKesDoc;
struct FieldRecord;

// A filter may carry what it tests against (the field being compared).
using SelectFieldFilter = std::function<bool(const FieldRecord& field)>;
// Every field but a duplicate.
bool defaultFieldFilter(const FieldRecord& field);
// Every field not excluded from the pickers (option bit 0x100).
bool fieldFilterDefault(const FieldRecord& field);
// The parameter fields that are not duplicates.
bool parameterFieldFilter(const FieldRecord& field);

struct SelectFieldRequest {
  std::string title;
  std::string okText = "OK";
  int helpContext = 0;
  SelectFieldFilter filter = defaultFieldFilter;
};

int RunSelectFieldDialog(CKesDoc& doc, const SelectFieldRequest& request, QWidget* owner = nullptr);

}  // namespace kes
