/*
** The report's own SQL statement: parsed, kept whole (a growing text, any
** length), and opened as table slot 0 through the table opener, which
** describes its result. A statement the user types now is the user's
** own; one read from a report file or a query definition is shown in
** full first and runs only after Run, once per opened report; a run
** nobody attends (X switch, report script) runs such a statement only
** when it is one SELECT.
*/
#include <string>

#include "data/sql/composite_sql.h"
#include "data/sql/statement_dialog.h"
#include "composite/composite.h"
#include "document/kes_doc.h"
#include "model/table_slot.h"

namespace kes {

namespace {

constexpr std::string_view kRefusedUnattended =
    "The report's SQL statement was not run: a report run without a user runs only a single "
    "SELECT statement.";

// Status of a statement that was not let run (its message shows nothing).
constexpr int kNotRun = 3091;

}  // namespace

std::string_view KesCompositeSql::UserStatementBody() const {
  if (!m_reportStatement) return {};
  return std::string_view(*m_reportStatement).substr(std::min(m_statementBody, m_reportStatement->size()));
}

void KesCompositeSql::DefinitionEmptied() {
  m_reportStatement.reset();
  m_statementBody = 0;
  m_confirmedStatement.reset();
}

bool KesCompositeSql::MayRunStoredStatement(const std::string& text, std::string_view body) {
  if (m_confirmedStatement && *m_confirmedStatement == text) return true;
  if (m_doc.UnattendedRun()) {
    // What would run is the body with its markers replaced.
    std::string substituted, error;
    // A marker left open stops the statement as it would stop its run.
    if (!SubstituteSelectParameters(body, &substituted, &error)) {
      ShowDbError(error);
      return false;
    }
    if (IsSingleSelect(substituted)) return true;
    m_doc.messages().ShowErrorToFrame(kRefusedUnattended);
    return false;
  }
  StatementDialog dlg(m_doc.m_szReportPath, text);
  if (RunModal(dlg) != kIdOk) return false;
  m_confirmedStatement = std::make_unique<std::string>(text);
  return true;
}

void KesCompositeSql::ApplyFieldDictionary(int slot) {
  m_composite.fieldDictionary().ApplyFieldDictionary(slot, slot != 0);
}

int KesCompositeSql::SetUserSqlStatement(bool keepSlot, bool reuse, const char* text, bool quiet,
                                         StatementOrigin origin) {
  CKesComposite& c = m_composite;
  if (!reuse) {
    // A new definition: the statement confirmed before belonged to the
    // report before (DefinitionEmptied).
    c.ClearDataModel();
    m_newDefinition = true;
  }
  ParsedStatement parsed;
  bool hasText = text && *text;
  if (hasText) {
    size_t position = 0;
    if (int status = ParseUserStatement(text, PassExec(), &parsed, &position)) {
      c.ShowEngineMessage(status);
      return status;
    }
    if (parsed.reportView || m_doc.m_masterTablePath.empty()) m_doc.m_masterTablePath = parsed.resultName;
  }

  int slot = 0;
  if (!reuse && (slot = c.NewTableSlot()) < 0) return 3121;
  std::unique_ptr<std::string> kept;
  if (hasText) kept = std::make_unique<std::string>(text);

  int status = 0;
  std::string_view body = hasText ? std::string_view(*kept).substr(parsed.bodyOffset) : std::string_view();
  if (hasText && origin == StatementOrigin::Stored && !MayRunStoredStatement(*kept, body))
    status = kNotRun;
  if (status == 0 && !m_doc.m_masterTablePath.empty()) {
    m_openColumnNames = parsed.reportView ? &parsed.viewColumns : nullptr;
    m_openQuietly = quiet;
    std::string name = m_doc.m_masterTablePath;
    // The body runs to the end of the kept text.
    const char* statement = hasText ? kept->c_str() + parsed.bodyOffset : nullptr;
    status = c.AttachTable(name.c_str(), &slot, false, statement, 0, false, 0, nullptr);
    m_openColumnNames = nullptr;
    m_openQuietly = false;
  }
  // A report left without a master table still gets the dictionary's
  // calculations for every table.
  if (status == 0 && m_doc.m_masterTablePath.empty()) m_composite.fieldDictionary().ApplyFieldDictionary(-1, false);
  if (status == 0) {
    c.ResetFetchState();
    m_reportStatement = std::move(kept);
    m_statementBody = parsed.bodyOffset;
    return 0;
  }
  c.ShowEngineMessage(status);
  if (!keepSlot) c.FreeTableSlot(0);
  m_reportStatement.reset();
  return status;
}

}  // namespace kes
