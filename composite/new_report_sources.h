/*
** NewReportSources: what the links of the new-report flow ask of the SQL
** edition's connection layer: connect a data source (by name, or with a
** query definition's connect string), make it current, hand a report
** script's login to the next connect, settle the current source, and open
** a statement as the new report's data. The composite's DataAccess hands
** it out and the SQL edition's data layer implements it; the Xbase edition
** has no data sources and none.
*/
#pragma once

#include <string>
#include <vector>

namespace kes {

class NewReportSources {
 public:
  virtual ~NewReportSources() = default;
  // 1 connected; anything else failed, was cancelled or refused. A connect
  // string goes through the connection layer's attribute filter.
  virtual int ConnectDataSource(const std::string& name, const std::string& connect, bool prompt) = 0;
  // Makes the source current (empty: none).
  virtual void SelectDataSource(const std::string& name) = 0;
  // The data source, user name and password of a report script, for the
  // next connect only.
  virtual void SetScriptLogin(const std::string& source, const std::string& user,
                              const std::string& password) = 0;
  // True when a source is current, making the one open connection current
  // when none is.
  virtual bool SettleCurrentSource() = 0;
  // Opens the statement as table slot 0 of an emptied definition; a
  // stored one (a query definition's) is shown before it runs. 0 done, else
  // a status (its message shown).
  virtual int OpenStatement(const std::string& text, bool stored) = 0;

  // What the Database menu's choice of a new report's data source and
  // master table asks of the layer.
  virtual int ConnectionCount() = 0;
  virtual bool IsDataSourceConnected(const std::string& name) = 0;
  // Makes the first open connection current.
  virtual void SelectFirstConnection() = 0;
  // The data-source list (no connection open) and the open connections:
  // 0 a source chosen, else nonzero; listed gets the sources enumerated.
  virtual int RunDataSourceListDialog(int selectMode, int& listed) = 0;
  virtual int RunCurrentConnectionsDialog(int selectMode) = 0;
  // The names of the data sources known to ODBC.
  virtual std::vector<std::string> DataSourceNames() = 0;
  // The table list of the current source (a user-SQL report: its
  // statement): true after OK, table empty for a report without one.
  virtual bool RunTableListDialog(std::string& table, std::string& statement, int listMode,
                                  bool noMasterOption, bool userSql) = 0;
};

}  // namespace kes
