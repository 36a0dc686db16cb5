// The connection layer's answers to the report reader: the stored data
// source defined, connected and made current, the stored database, the
// report's own statement opened as slot 0 after its confirmation, and
// what the table-path rules ask of the current source (its database, its
// file kind, its table list).
#include "data/sql/composite_sql.h"
#include "composite/report_read_sources.h"
#include "platform/ui/dialog.h"

namespace kes {

namespace {

class SqlReportReadSources : public ReportReadSources {
 public:
  explicit SqlReportReadSources(KesCompositeSql& sql) : m_sql(sql) {}
  int EnsureDataSourceDefined(const std::string& name, const std::string& attributes,
                              const std::string& driver) override {
    return m_sql.EnsureDataSourceDefined(name.c_str(), attributes.c_str(), driver.c_str());
  }
  int ConnectDataSource(const std::string& name, bool prompt) override {
    return m_sql.ConnectDataSource(name.c_str(), prompt ? 1 : 0, 1, nullptr);
  }
  void SelectDataSource(const std::string& name) override {
    m_sql.SelectDataSource(name.empty() ? nullptr : name.c_str());
  }
  bool IsDataSourceConnected(const std::string& name) override { return m_sql.IsDataSourceConnected(name.c_str()); }
  int FindDataSourceIndex(const std::string& name) override {
    int position = -1;
    m_sql.FindDataSourceIndex(name.c_str(), &position);
    return position;
  }
  int UseStoredDatabase() override { return m_sql.UseStoredDatabase(); }
  void SetDatabaseName(const std::string& name) override {
    m_sql.SetDatabaseName(name.empty() ? nullptr : name.c_str());
  }
  int SwitchDatabase(const std::string& name) override { return m_sql.SwitchDatabase(name.c_str()); }
  int OpenStoredStatement(const std::string& text) override {
    // Another try of this read at a statement the user has let run (or
    // typed) is not shown again; a new read has emptied the confirmation.
    const bool confirmed = m_sql.IsStatementConfirmed(text);
    const int status = m_sql.SetUserSqlStatement(false, false, text.c_str(), false,
                                                 confirmed ? StatementOrigin::Typed : StatementOrigin::Stored);
    if (confirmed) m_sql.ConfirmStatement(text);
    // Not confirmed: the user declined it (or an unattended run refused it).
    if (status != 0 && !m_sql.IsStatementConfirmed(text)) return -1;
    return status;
  }
  bool IsFileFamilySource() override {
    return m_sql.IsDBaseSource() || m_sql.IsParadoxSource() || m_sql.IsBtrieveSource();
  }
  bool IsConnectedWithCurrentAttributes(const std::string& name) override {
    const ConnectionRecord* current = m_sql.CurrentConnection();
    return m_sql.IsConnectedWithAttributes(name.c_str(), current ? current->extraAttributes.c_str() : "");
  }
  bool JoinsAcrossDirectories() override { return m_sql.GetJoinAcrossDir() != 0; }
  std::string CurrentDataSourceName() override {
    const char* name = m_sql.GetCurrentDataSourceName();
    return name ? name : "";
  }
  std::string DatabaseName() override {
    char name[kDatabaseNameMax + 2] = {0};
    return m_sql.GetDatabaseName(name, sizeof name) ? name : "";
  }
  bool UsesDirPrefix() override { return m_sql.UsesDirPrefix(); }
  bool IsFileDataSource() override { return m_sql.IsFileDataSource(); }
  std::string DataSourceDescription(const std::string& name) override {
    char directory[kDatabaseNameMax + 2] = {0};
    return m_sql.DataSourceDescription(name.c_str(), directory, sizeof directory, 1) ? directory : "";
  }
  uint32_t DataSourceFileFilterId() override { return m_sql.DataSourceFileFilterId(); }
  std::string DataSourceFileExtension() override { return m_sql.DataSourceFileExtension(); }
  bool RunTableListDialog(int mode, std::string& table, int32_t& dataSource) override {
    KesCompositeSql::TableListRequest request;
    request.table = table;
    request.listMode = mode;
    if (m_sql.RunTableListDialog(request) != kIdOk || request.table.empty()) return false;
    table = request.table;
    dataSource = request.dataSourceIndex;
    return true;
  }
  bool EditStatement(std::string& statement) override {
    KesCompositeSql::TableListRequest request;
    request.statement = statement;
    request.listMode = 2;
    request.userSql = true;
    if (m_sql.RunTableListDialog(request) != kIdOk) return false;
    statement = request.statement;
    m_sql.ConfirmStatement(statement);
    return true;
  }

 private:
  KesCompositeSql& m_sql;
};

}  // namespace

ReportReadSources* KesCompositeSql::reportReadSources() {
  if (!m_readSources) m_readSources = std::make_unique<SqlReportReadSources>(*this);
  return m_readSources.get();
}

}  // namespace kes
