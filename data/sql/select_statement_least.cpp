// The run statement in its least form, until the SELECT builder with its
// joins, selection and sort replaces this file: the report's own
// statement, or the needed columns of the master table in field order
// (the order the columns are bound in), each name in double quotes.
#include "data/sql/composite_sql.h"
#include "document/composite.h"
#include "model/field_record.h"
#include "model/table_slot.h"

namespace kes {

int KesCompositeSql::BuildSelectStatement(int mode) {
  (void)mode;
  m_statementBuffer.clear();
  const TableSlot* master = m_composite.m_slots[0];
  if (!master || !master->path[0]) return 0;
  // No WHERE clause is written: the engine tests the selection itself.
  m_composite.m_criteriaByEngine = true;
  if (HasUserStatement()) {
    m_statementBuffer = UserStatementBody();
    return 0;
  }
  std::string columns;
  for (FieldRecord* f = m_composite.firstField(); f; f = f->nextInList) {
    if (f->tableSlot != 0 || !f->isNeeded() || (f->kind & (kKindDuplicate | kKindNotColumn | kKindCalculated)))
      continue;
    columns += columns.empty() ? " " : ", ";
    AppendQuotedIdentifier(columns, f->name);
  }
  if (columns.empty()) return 0;
  m_statementBuffer = "select" + columns + " from ";
  AppendQuotedIdentifier(m_statementBuffer, master->path);
  return 0;
}

}  // namespace kes
