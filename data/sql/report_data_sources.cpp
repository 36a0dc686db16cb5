// The connection layer's answers to the report writer: the current
// connection's driver, connect string, quote and profile flags, and the
// data-source table's entries.
#include "data/sql/composite_sql.h"

namespace kes {

namespace {

// Each answer is asked anew of the one KesCompositeSql referred to, with its C strings and filled
// buffers turned into std::string; nothing is cached here.
class SqlReportDataSources : public ReportDataSources {
 public:
  explicit SqlReportDataSources(KesCompositeSql& sql) : m_sql(sql) {}
  std::string DriverText() override { return text(m_sql.GetDataSourceDriverText()); }
  std::string ConnectStringWithoutLogin() override {
    char buf[256] = {};
    m_sql.GetConnectStringWithoutLogin(buf, sizeof buf);
    return buf;
  }
  std::string IdentifierQuote() override { return m_sql.GetIdentifierQuote(); }
  int JoinAcrossDir() override { return m_sql.GetJoinAcrossDir(); }
  bool IsFileDataSource() override { return m_sql.IsFileDataSource(); }
  bool IsSqlServerSource() override { return m_sql.IsSqlServerSource(); }
  bool DataSourceInfo(int position, std::string& name, std::string& database) override {
    // A position without an entry leaves both of the caller's strings untouched.
    if (!m_sql.GetDataSourceEntry(position)) return false;
    char n[34] = {}, d[262] = {};
    m_sql.GetDataSourceInfo(position, n, sizeof n, d, sizeof d);
    name = n;
    database = d;
    return true;
  }
  bool CurrentDataSourceName(std::string& name) override {
    // The name is overwritten even when the answer is false: a null or empty one leaves it empty.
    name = text(m_sql.GetCurrentDataSourceName());
    return !name.empty();
  }
  bool DatabaseName(std::string& database) override {
    char buf[262] = {};
    if (!m_sql.GetDatabaseName(buf, sizeof buf)) return false;
    database = buf;
    return true;
  }
  int ProbeStatement(std::string& database) override {
    char buf[262] = {};
    int r = m_sql.ProbeStatement(buf, sizeof buf);
    // Copied whatever the result is; the zeroed buffer makes this an empty string when the probe
    // writes nothing.
    database = buf;
    return r;
  }

 private:
  // A std::string must not be built from a null pointer, so null becomes empty.
  static std::string text(const char* s) { return s ? s : ""; }
  KesCompositeSql& m_sql;
};

}  // namespace

ReportDataSources* KesCompositeSql::reportDataSources() {
  // Made on the first call and owned here, so callers must not delete the pointer they get.
  if (!m_reportSources) m_reportSources = std::make_unique<SqlReportDataSources>(*this);
  return m_reportSources.get();
}

}  // namespace kes
