// The run statement in its least form, until the SELECT builder with its
// joins, selection and sort replaces this file: the report's own
// statement, or the needed columns of the master table, each name in the
// driver's quotes.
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
  if (HasUserStatement()) {
    m_statementBuffer = UserStatementBody();
    m_composite.m_criteriaByEngine = true;
    return 0;
  }
  std::string quote = GetIdentifierQuote();
  auto quoted = [&](std::string_view name) {
    std::string out = quote;
    for (char ch : name) {
      if (!quote.empty() && ch == quote[0]) out += ch;
      out += ch;
    }
    return out + quote;
  };
  std::string columns;
  for (FieldRecord* f = m_composite.firstField(); f; f = f->nextInList) {
    if (f->tableSlot != 0 || !f->isNeeded() || (f->kind & (kKindDuplicate | kKindNotColumn | kKindCalculated)))
      continue;
    columns += columns.empty() ? " " : ", ";
    columns += quoted(f->name);
  }
  if (columns.empty()) return 0;
  m_statementBuffer = "select" + columns + " from " + quoted(master->path);
  return 0;
}

}  // namespace kes
