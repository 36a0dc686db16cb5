// The connection layer's answers to the report reader: the stored data
// source defined, connected and made current, the stored database, and
// the report's own statement opened as slot 0 after its confirmation.
#include "data/sql/composite_sql.h"
#include "document/report_read_sources.h"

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
    const int status = m_sql.SetUserSqlStatement(false, false, text.c_str(), false, StatementOrigin::Stored);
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
  // No data-source chooser exists yet: the choice counts as cancelled.
  int ChooseDataSource() override { return 2; }

 private:
  KesCompositeSql& m_sql;
};

}  // namespace

ReportReadSources* KesCompositeSql::reportReadSources() {
  if (!m_readSources) m_readSources = std::make_unique<SqlReportReadSources>(*this);
  return m_readSources.get();
}

}  // namespace kes
