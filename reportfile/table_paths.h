/*
** Paths of tables, text files and pictures stored in reports.
**
** Stored paths may come from Windows ("C:\DATA\ORDERS.DBF",
** "\\SRV\SHARE\X.DBF") or from this platform ("/srv/data/orders.dbf"):
** both separators are understood everywhere. A root is a drive ("C:"), a
** UNC server and share ("\\SRV\SHARE"), or nothing for a path that begins
** with a separator. Roots and directories compare ignoring case.
*/
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kes {

inline bool isPathSeparator(char c) { return c == '\\' || c == '/'; }

// The separator a directory text uses: '\' for Windows-style texts, '/'
// otherwise.
char pathSeparatorOf(std::string_view directory);

// The routines of other subsystems that the table-path routines call
// besides the document's own message boxes and file dialogs. An unset one
// answers as a program without that subsystem does: no data source is
// current and no table list is shown.
struct TablePathLinks {
  // The document and the composite.
  std::function<std::string()> masterTablePath;        // path of table slot 0
  std::function<std::string()> reportFilePath;         // current report file or library
  std::function<std::string()> defaultPictureDir;
  std::function<std::string()> defaultPictureExtension;
  std::function<std::string()> defaultTextExtension;
  std::function<std::string()> defaultTableExtension;  // Xbase edition; "DBF" when unset
  std::function<bool()> relativeTablePaths;
  std::function<bool()> userSqlReport;
  std::function<bool()> alwaysSameDataSource;          // when reading reports
  // The reader of the report being read.
  std::function<bool()> readerHasUserSql;
  std::function<std::string()> storedDataSourceName;
  std::function<std::string()> storedDatabaseDirectory;   // from its data-source record
  // The data sources of the SQL edition.
  std::function<std::string()> GetDatabaseName;           // empty when none can be had
  std::function<bool()> UsesDirPrefix;
  std::function<bool()> IsFileDataSource;
  std::function<std::string(const std::string& source)> DataSourceDescription;
  std::function<int(const std::string& source)> FindDataSourceIndex;
  std::function<std::string()> GetCurrentDataSourceName;
  std::function<bool(const std::string& source)> SelectDataSource;
  std::function<uint32_t()> DataSourceFileFilterId;
  std::function<std::string()> DataSourceFileExtension;
  // Table list dialog of the current source in a mode: true on OK, with
  // the chosen table and data-source index.
  std::function<bool(int mode, std::string& table, int32_t& dataSource)> RunTableListDialog;
  // Choosing another data source for the master table: 0 chosen and
  // connected, 2 cancelled, anything else asks again.
  std::function<int()> ChooseDataSource;
  // The status bar's prompt.
  std::function<void(const std::string& text)> SetPrompt;
};

// The table a path is resolved for: its path and data-source index, and
// whether it is the master table.
struct TablePathTarget {
  std::string* path = nullptr;
  int32_t* dataSourceIndex = nullptr;
  bool master = false;
};

// Rewrites a table path as a quoted catalog and table name when the
// connection's catalog separator is a single backslash and it has an
// identifier quote: "q catalog q \ q table q", or "q table q" without a
// catalog. Otherwise the path stays.
void qualifyCatalogPath(std::string& path, std::string_view catalogSeparator,
                        std::string_view identifierQuote);

}  // namespace kes
