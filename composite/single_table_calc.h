/*
** Whether a calculated field is a calculation over one table: it belongs
** to a table, has compiled code, and that code reads only plain columns
** of a single table (no table reference, no user-function argument, no
** calculation or total). Such a field can be handed to the data
** dictionary as the table's own calculation.
*/
#pragma once

namespace kes {

class CKesComposite;
struct FieldRecord;

bool IsSingleTableCalc(const CKesComposite& composite, const FieldRecord* field);

}  // namespace kes
