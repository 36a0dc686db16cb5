/*
** A statement typed to replace the report's own: parsed and kept aside
** while the composite attaches it on trial, then made the report's own
** or dropped. While it is kept, an open of a statement's result names a
** REPORTVIEW's columns as the kept statement does.
*/
#include <string>

#include "data/sql/composite_sql.h"
#include "composite/composite.h"
#include "document/kes_doc.h"

namespace kes {

int KesCompositeSql::SetPendingStatement(std::string_view text) {
  DropPendingStatement();
  ParsedStatement parsed;
  size_t position = 0;
  if (int status = ParseUserStatement(text, PassExec(), &parsed, &position)) {
    m_composite.ShowEngineMessage(status);
    return status;
  }
  m_pendingStatement = std::make_unique<std::string>(text);
  m_pendingParse = std::move(parsed);
  if (m_pendingParse.reportView) m_openColumnNames = &m_pendingParse.viewColumns;
  return 0;
}

bool KesCompositeSql::PendingStatement(std::string* resultName, const char** body) const {
  if (!m_pendingStatement) return false;
  // A REPORTVIEW names the result; a plain statement keeps the name the
  // report's result has.
  const std::string& current = m_doc.m_masterTablePath;
  *resultName = m_pendingParse.reportView || current.empty() ? m_pendingParse.resultName : current;
  *body = m_pendingStatement->c_str() + std::min(m_pendingParse.bodyOffset, m_pendingStatement->size());
  return true;
}

void KesCompositeSql::CommitPendingStatement() {
  if (!m_pendingStatement) return;
  m_reportStatement = std::move(m_pendingStatement);
  m_statementBody = m_pendingParse.bodyOffset;
  DropPendingStatement();
}

void KesCompositeSql::DropPendingStatement() {
  m_pendingStatement.reset();
  m_pendingParse = ParsedStatement{};
  m_openColumnNames = nullptr;
}

}  // namespace kes
