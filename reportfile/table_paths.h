/*
** Paths of tables, text files and pictures stored in reports.
**
** Stored paths may come from Windows ("C:\DATA\ORDERS.DBF",
** "\\SRV\SHARE\X.DBF") or from this platform ("/srv/data/orders.dbf"):
** both separators are understood everywhere. A root is a drive ("C:"), a
** UNC server and share ("\\SRV\SHARE"), or nothing for a path that begins
** with a separator. Roots and directories compare ignoring case.
**
** TablePaths holds the rules and asks nobody: what they need from the
** data sources, the document or the user comes through its links, which
** the layer above fills (the document's reader and writer,
** document/rep_io.h, fills every one of them).
*/
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace kes {

// The extensions of a text file and of a table (Xbase edition) the
// document takes when a name has none.
inline constexpr std::string_view kDefaultTextExtension = "TXT";
inline constexpr std::string_view kDefaultTableExtension = "DBF";

inline bool isPathSeparator(char c) { return c == '\\' || c == '/'; }

// The separator a directory text uses: '\' for Windows-style texts, '/'
// otherwise.
char pathSeparatorOf(std::string_view directory);

// The table a path is resolved for: its path and data-source index, and
// whether it is the master table. A master read from a statement has the
// statement instead, which the user edits in place of choosing a table.
struct TablePathTarget {
  std::string* path = nullptr;
  int32_t* dataSourceIndex = nullptr;
  bool master = false;
  std::string* statement = nullptr;
};

// The routines of other subsystems that the table-path routines call. An
// unset one answers as a program without that subsystem does: no data
// source is current, no table list is shown and nobody locates a table.
struct TablePathLinks {
  // The document and the composite.
  std::function<std::string()> masterTablePath;        // path of table slot 0
  std::function<std::string()> reportFilePath;         // current report file or library
  std::function<std::string()> defaultPictureDir;
  std::function<std::string()> defaultPictureExtension;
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
  // The same dialog editing a statement: true on OK, with the new text.
  std::function<bool(std::string& statement)> EditStatement;
  // Choosing another data source for the master table: 0 chosen and
  // connected, 2 cancelled, anything else asks again.
  std::function<int()> ChooseDataSource;
  // The status bar's prompt.
  std::function<void(const std::string& text)> SetPrompt;
  // The document's default data folder.
  std::function<std::string()> defaultDataDir;
  // The user locating a table: 0 chosen, 1 cancelled.
  std::function<int(TablePathTarget& target, int status, const char* message)> ResolveTablePath;
};

// Calls a link, or gives the fallback when it is unset.
template <class F, class R, class... A>
R callLink(const F& f, R fallback, A&&... args) {
  return f ? R(f(std::forward<A>(args)...)) : fallback;
}

// The path rules of stored reports, over the links.
class TablePaths {
 public:
  // The part after the last separator (the whole path without one).
  static std::string_view FileNamePart(std::string_view path);
  // The directory (given a separator when it lacks one) and the path's
  // file name part replace the path.
  static void ReplaceDirectory(std::string& path, std::string_view directory);
  static bool IsUncPath(std::string_view path);
  // Where the root ends: for a UNC path the separator after the share
  // (the end when none follows), after "C:" for a drive, 0 for a path
  // without a root.
  static size_t PathAfterRoot(std::string_view path);
  // A path that is only a root: "C:", "C:\", "\\SRV\SHARE", "/".
  static bool IsDriveRoot(std::string_view path);
  // The path as stored relative to a base file: the file name alone in
  // the base's directory, the path without its root on the base's drive
  // or share, else the whole path. A view into the path.
  static std::string_view PathRelativeTo(std::string_view path, std::string_view base);
  std::string_view PathRelativeToMaster(std::string_view path) const;
  // The table kind to open a stored table type with (Xbase edition: an
  // extension other than the default table extension selects the
  // alternative kinds unless overrideKind is set).
  int TableKindFromType(int storedType, std::string_view path, bool overrideKind = false) const;
  // Completes a stored path against the master table's; the table kind.
  int ResolveStoredPath(std::string& path) const;
  // Builds the path to try for a path mode (1 to 15) into the target's
  // path (the path buffer without a target): 0 built, 1 cancelled. Modes
  // 3, 5, 6 and 7 let the user locate the table (ResolveTablePath).
  int BuildTablePathByKind(int mode, TablePathTarget* target, std::string_view storedName, int status,
                           const char* message);

  TablePathLinks m_pathLinks;
  // The path built when no table is given (settings slot 0 of the
  // document).
  std::string m_szPathBuffer;
};

// Rewrites a table path as a quoted catalog and table name when the
// connection's catalog separator is a single backslash and it has an
// identifier quote: "q catalog q \ q table q", or "q table q" without a
// catalog. Otherwise the path stays.
void qualifyCatalogPath(std::string& path, std::string_view catalogSeparator,
                        std::string_view identifierQuote);

}  // namespace kes
