/*
** The report's result set: a run reads its records from one statement,
** the generated SELECT or the report's own. OpenResultSet builds and
** executes it once (with the row limit and the query timeout, scrollable
** when rows must be fetched again by number), binds its columns to the
** fields' fetch buffers, and the data engine fetches through FetchNextRow
** and FetchRowAt; RestartQuery executes it again before a further pass of
** a result that is not scrollable; CloseResultSet ends it.
**
** The result keeps its statement's handle and text: a statement of a
** dialog or a describe on the same connection ends it, and the result
** then runs its own text again where it restarts, or is made anew at the
** next run (ResultSetIntact), never read through a handle that is gone.
**
** Invariants: while the result is open its columns stay bound to the
** fields' fetch buffers (a restart keeps them); the connection's query
** timeout is 0 outside an execution; a failed open leaves no value
** buffers behind.
*/
#include <string>

#include "data/sql/composite_sql.h"
#include "composite/composite.h"
#include "document/kes_doc.h"
#include "model/field_record.h"
#include "model/table_slot.h"

namespace kes {

namespace {

// The fields a result binds: not calculated, duplicate or memo, no total.
bool isColumnField(const FieldRecord* f) {
  return !(f->kind & (kKindCalculated | kKindDuplicate | kKindMemo)) && !(f->flags & kFlagTotal);
}

// Shows the wait cursor for the life of the scope.
struct WaitCursor {
  CKesDoc& doc;
  explicit WaitCursor(CKesDoc& d) : doc(d) { doc.dialogs().SetWaitCursor(true); }
  ~WaitCursor() { doc.dialogs().SetWaitCursor(false); }
};

}  // namespace

int KesCompositeSql::OpenResultSet() {
  CKesComposite& c = m_composite;
  // Rows are kept to be fetched again by number only for a run that does;
  // any other reads each row once per pass.
  const bool scrollable = c.RunFetchesRowsAgain();
  m_runSetup = m_resultOpen = true;
  m_newDefinition = false;
  m_cutField.clear();
  m_cutReported = false;
  m_sortKeyCount = BuildSelectStatement(0);
  if (nameRefused()) {
    // A table or column name the driver cannot be sent: nothing runs.
    m_runSetup = m_resultOpen = false;
    return 3091;
  }

  c.OpenRunData(true);
  if (c.PrepareFieldsForRun() != 0) return 3121;
  c.BuildFieldIndex();

  if (!m_statement.empty()) {
    std::string substituted;
    const std::string* text = &m_statement;
    if (HasUserStatement()) {
      std::string error;
      if (!SubstituteSelectParameters(m_statement, &substituted, &error)) {
        ShowDbError(error);
        c.FreeValueBuffers();
        return 1;
      }
      text = &substituted;
    } else if (IsSqlServerSource() && c.m_slots[0]) {
      SwitchToDatabaseOf(c.m_slots[0]->path);
    }
    if (ExecuteReportStatement(text->c_str(), nullptr, 0, m_sortKeyCount, scrollable) != 0) {
      c.FreeValueBuffers();
      return 1;
    }
  }

  m_scrollable = scrollable;
  m_rewound = false;
  for (FieldRecord* f = c.firstField(); f; f = f->nextInList) {
    if (!isColumnField(f)) continue;
    f->options &= ~kOptScrollableResult;
    if (scrollable && f->isNeeded()) f->options |= kOptScrollableResult;
  }
  return 0;
}

int KesCompositeSql::ExecuteReportStatement(const char* text, char* errorBuffer, int errorSize,
                                            int sortKeyCount, bool scrollable) {
  m_sortKeyCount = sortKeyCount;
  if (runResultStatement(text, errorBuffer, errorSize, scrollable) != 0) return 1;
  return BindResultColumns(true, m_sortKeyCount);
}

int KesCompositeSql::runResultStatement(const char* text, char* errorBuffer, int errorSize, bool scrollable) {
  m_resultStatement = 0;
  m_resultConnection = nullptr;
  m_resultText = text ? text : "";
  if (ApplyMaxRows(int(m_composite.m_resultRowLimit)) != 0) return 1;
  SetQueryTimeout(int(m_composite.m_queryTimeout));
  int failed;
  {
    WaitCursor wait(m_doc);
    // Rows are logged for fetching them again only when they will be.
    if (scrollable) EnableRandomFetch();
    else qeSetSelectOptions(m_current ? m_current->libraryConnection : QeHandle(0), 0);
    failed = ExecuteStatement(text, errorBuffer, errorSize);
    SetQueryTimeout(0);
  }
  if (failed) return 1;
  m_resultStatement = m_current->libraryStatement;
  m_resultConnection = m_current;
  return 0;
}

bool KesCompositeSql::resultStatementLive() const {
  return m_resultStatement && m_current && m_current == m_resultConnection &&
         m_current->libraryStatement == m_resultStatement;
}

int KesCompositeSql::RestartQuery() {
  MarkQueryFields();
  m_rewound = false;
  if (resultStatementLive()) {
    // A scrollable result is read again from its first row; any other
    // result runs again.
    m_rewound = m_scrollable;
    if (!m_rewound) {
      RestartStatement();
      m_resultStatement = m_current->libraryStatement;
    }
  } else if (m_resultOpen && !m_resultText.empty()) {
    // Another statement ended the result's: its own text runs again.
    const std::string text = m_resultText;
    if (runResultStatement(text.c_str(), nullptr, 0, m_scrollable) != 0) return 1;
  }
  // The columns go to the buffers the fields hold.
  return BindResultColumns(false, m_sortKeyCount);
}

void KesCompositeSql::EndResultStatement() {
  m_rewound = false;
  EndStatement();
  ApplyMaxRows(0);
}

void KesCompositeSql::FreeFetchBuffers() {
  for (FieldRecord* f = m_composite.firstField(); f; f = f->nextInList)
    if (isColumnField(f)) ReleaseBindBuffer(f);
  m_bound.clear();
}

void KesCompositeSql::CloseResultSet() {
  reportCutText();
  EndResultStatement();
  m_composite.FreeValueBuffers();
  FreeFetchBuffers();
  m_resultOpen = false;
  m_resultText.clear();
}

void KesCompositeSql::SetMaxRows(long rows) { m_composite.m_resultRowLimit = rows; }

long KesCompositeSql::GetMaxRows() const { return m_composite.m_resultRowLimit; }

int KesCompositeSql::TestStatement(const char* text, char* errorBuffer, int errorSize) {
  WaitCursor wait(m_doc);
  int result = ExecuteStatement(text, errorBuffer, errorSize);
  EndStatement();
  return result;
}

}  // namespace kes
