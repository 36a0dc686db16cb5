/*
** The parts of the SQL edition's table list that need no window: the
** catalogue entries turned into the list's texts and the chosen table
** written as the source needs it. A catalogue entry is owner, character
** 1, table name, character 1, table type (no owner: name, 1, type).
*/
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kes {

inline constexpr char kCatalogueSeparator = '\1';
inline constexpr std::string_view kSystemTablesEntry = "<<System tables>>";
inline constexpr std::string_view kAllOwnersEntry = "<<All Owners>>";
// The statement of a user-SQL report, with its terminating NUL.
inline constexpr size_t kUserStatementBuffer = 10240;

struct TableEntryFilter {
  bool systemTablesShown = false;  // system tables instead of user tables
  bool allOwnersForm = true;       // owner.table for every owner
  std::string_view ownerName;      // otherwise: bare names of this owner only
};

// The kept entries in list form, catalogue order; systemFound tells
// whether a system table was met. Entries without a name are dropped.
std::vector<std::string> FilterTableEntries(const std::vector<std::string>& entries,
                                            const TableEntryFilter& filter,
                                            const std::function<bool(const char*)>& isSystemType,
                                            bool* systemFound);

// The distinct owners (text before the first point) of list entries, in
// the order met.
std::vector<std::string> OwnersOfEntries(const std::vector<std::string>& entries);

// The chosen table as its source names it: database.owner.table for a
// SQL Server source with a database, owner.table with an owner (an
// Oracle table of PUBLIC alone), else the table.
std::string ChosenTableText(bool sqlServer, bool oracle, std::string_view qualifier,
                            std::string_view owner, std::string_view table);

// A statement that holds nothing but control characters (codes 1 to 20:
// tabs, line breaks) is empty; blanks are text.
bool IsEmptyStatement(std::string_view text);

}  // namespace kes
