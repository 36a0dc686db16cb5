// The connection layer's answers to the new-report flow: a data source
// connected (a query definition's with its connect string) and made
// current, a report script's login for the next connect, and the new
// report's own statement opened as slot 0.
#include "data/sql/composite_sql.h"
#include "platform/ui/dialog.h"

namespace kes {

namespace {

class SqlNewReportSources : public NewReportSources {
 public:
  explicit SqlNewReportSources(KesCompositeSql& sql) : m_sql(sql) {}
  int ConnectDataSource(const std::string& name, const std::string& connect, bool prompt) override {
    // An empty connect string goes on as null, so the connection layer sees "none given" and not
    // an empty string.
    return m_sql.ConnectDataSource(name.c_str(), prompt ? 1 : 0, 1, connect.empty() ? nullptr : connect.c_str());
  }
  void SelectDataSource(const std::string& name) override {
    m_sql.SelectDataSource(name.empty() ? nullptr : name.c_str());
  }
  void SetScriptLogin(const std::string& source, const std::string& user, const std::string& password) override {
    m_sql.SetScriptDataSource(source.c_str());
    m_sql.SetScriptUserName(user.c_str());
    m_sql.SetScriptPassword(password.c_str());
  }
  // Settles on a connection without asking: a current one is kept, and a sole open one is
  // selected. With none, or with two or more, it returns false and changes nothing.
  bool SettleCurrentSource() override {
    if (m_sql.CurrentConnection()) return true;
    if (m_sql.ConnectionCount() != 1) return false;
    m_sql.BeginConnectionWalk();
    const char* name = m_sql.NextConnectionName();
    if (!name) return false;
    // The temporary string lives until the call returns, so the selection works on a copy and not
    // on the walk's own pointer.
    m_sql.SelectDataSource(std::string(name).c_str());
    return m_sql.CurrentConnection() != nullptr;
  }
  int OpenStatement(const std::string& text, bool stored) override {
    return m_sql.SetUserSqlStatement(false, false, text.c_str(), false,
                                     stored ? StatementOrigin::Stored : StatementOrigin::Typed);
  }
  int ConnectionCount() override { return m_sql.ConnectionCount(); }
  bool IsDataSourceConnected(const std::string& name) override { return m_sql.IsDataSourceConnected(name.c_str()); }
  void SelectFirstConnection() override {
    m_sql.BeginConnectionWalk();
    const char* first = m_sql.NextConnectionName();
    // Copied before the walk goes on, since the next step may reuse the memory behind the pointer.
    const std::string name = first ? first : "";
    // Runs the walk to its end, so none is left half done when the selection below is made.
    while (m_sql.NextConnectionName()) {
    }
    if (!name.empty()) m_sql.SelectDataSource(name.c_str());
  }
  int RunDataSourceListDialog(int selectMode, int& listed) override {
    return m_sql.RunDataSourceListDialog(selectMode, &listed);
  }
  int RunCurrentConnectionsDialog(int selectMode) override { return m_sql.RunCurrentConnectionsDialog(selectMode); }
  std::vector<std::string> DataSourceNames() override {
    std::vector<std::string> names;
    // A library that does not start gives an empty list, the same answer as no data sources.
    if (!m_sql.StartQueryLibrary()) return names;
    while (const char* name = m_sql.NextDataSourceName()) names.push_back(name);
    return names;
  }
  bool RunTableListDialog(std::string& table, std::string& statement, int listMode, bool noMasterOption,
                          bool userSql) override {
    KesCompositeSql::TableListRequest request;
    request.table = table;
    request.statement = statement;
    request.listMode = listMode;
    request.noMasterOption = noMasterOption;
    request.userSql = userSql;
    // table and statement seed the request and are overwritten only on OK, so a cancel leaves the
    // caller's values alone.
    if (m_sql.RunTableListDialog(request) != kIdOk) return false;
    table = request.table;
    statement = request.statement;
    return true;
  }

 private:
  KesCompositeSql& m_sql;
};

}  // namespace

NewReportSources* KesCompositeSql::newReportSources() {
  // Built at the first call and kept, so later calls return the same object. The composite owns it
  // and it refers back to the composite, so callers must neither delete the pointer nor use it
  // after the composite is gone.
  if (!m_newSources) m_newSources = std::make_unique<SqlNewReportSources>(*this);
  return m_newSources.get();
}

}  // namespace kes
