/*
** ReportReadSources: what the report reader asks of the SQL edition's
** connection layer while it reads a report's data-source and master-table
** records: define, connect and select the stored data source, the stored
** database, and the report's own statement. The composite's DataAccess
** hands it out and the SQL edition's data layer implements it; without one
** (a data layer that has no connections) the reader opens the stored
** tables on whatever the data layer serves.
*/
#pragma once

#include <cstdint>
#include <string>

namespace kes {

class ReportReadSources {
 public:
  virtual ~ReportReadSources() = default;
  // 1 when the source is known to ODBC (defined now if it was not).
  virtual int EnsureDataSourceDefined(const std::string& name, const std::string& attributes,
                                      const std::string& driver) = 0;
  // 1 connected; anything else failed or was refused.
  virtual int ConnectDataSource(const std::string& name, bool prompt) = 0;
  virtual void SelectDataSource(const std::string& name) = 0;
  virtual bool IsDataSourceConnected(const std::string& name) = 0;
  // The position of the source in the data-source table (-1 none).
  virtual int FindDataSourceIndex(const std::string& name) = 0;
  // Makes the stored database (if any) current on the connection: 0 done.
  virtual int UseStoredDatabase() = 0;
  // The database a connection switches to once connected; an empty name
  // clears it.
  virtual void SetDatabaseName(const std::string& name) = 0;
  // Switches the current connection to the database now: 1 switched (or
  // already there), 0 failed.
  virtual int SwitchDatabase(const std::string& name) = 0;
  // Opens the report's own statement, stored in the report, as slot 0
  // (shown for confirmation first): 0, a status, or -1 when it was not
  // allowed to run.
  virtual int OpenStoredStatement(const std::string& text) = 0;
  // The source reads dBASE, Paradox or Btrieve files.
  virtual bool IsFileFamilySource() = 0;
  // Connected with the extra attributes of the current connection.
  virtual bool IsConnectedWithCurrentAttributes(const std::string& name) = 0;
  // The source joins tables of different directories: a table not found
  // is looked for along the path modes before the user is asked.
  virtual bool JoinsAcrossDirectories() = 0;
  virtual std::string CurrentDataSourceName() = 0;

  // What the table-path rules ask of the current source.
  // The current connection's database name (empty when none can be had).
  virtual std::string DatabaseName() = 0;
  // The source names its tables with a directory in front.
  virtual bool UsesDirPrefix() = 0;
  // The source reads files: a table is located with the file dialog.
  virtual bool IsFileDataSource() = 0;
  // The database directory of a source, connecting it for the question
  // when needed (empty when it cannot be had).
  virtual std::string DataSourceDescription(const std::string& name) = 0;
  // The file filter (a string id) and default extension of the source's
  // tables.
  virtual uint32_t DataSourceFileFilterId() = 0;
  virtual std::string DataSourceFileExtension() = 0;
  // The table list of the current source in a list mode (2 master, 4
  // related table): true on OK with the chosen table and the index of
  // the source in the data-source table.
  virtual bool RunTableListDialog(int mode, std::string& table, int32_t& dataSource) = 0;
  // The same dialog editing the report's statement: true on OK with the
  // new text, which runs without being shown again (the user typed it).
  virtual bool EditStatement(std::string& statement) = 0;
};

}  // namespace kes
