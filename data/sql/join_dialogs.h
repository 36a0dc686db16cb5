/*
** The SQL edition's Database menu dialogs over an open report: "DRel"
** (the report's joins, one line each, with the chosen join's sentence)
** and "Join" (10144), which edits one join: the to-table, its alias and
** up to ten pairs of a from-field and a to-field, matched exactly or
** approximately, with or without the unmatched records; and "Database",
** the Master Table dialog, which replaces the master table (or the
** statement of a user-SQL report) of the open report.
**
** The filters and texts the Join dialog builds its lists with are here
** too, so that what they let through can be checked without a window.
*/
#pragma once

#include <string>
#include <string_view>

namespace kes {

class CKesComposite;
class CKesDoc;
class KesCompositeSql;
struct FieldRecord;

// Database > Joins: 0 when closed.
int RunJoinsDialog(KesCompositeSql& sql);
// The Join dialog alone, for relation n (0 a new join): 1 after OK.
int RunJoinDialog(KesCompositeSql& sql, int relation);
// Database > Master Table (and the user-SQL report's statement): 1 once
// the change is made, 0 when cancelled.
int RunMasterTableDialog(KesCompositeSql& sql);

// The number of the report's joins (relations 1, 2, ... that describe).
int CountReportJoins(CKesComposite& c);

// Whether a field may be the to-side of a pair whose from-field is from
// (none: any type): no memo, logical, calculated, duplicate, record or
// page number, total or preprocessed field; of from's type.
bool JoinToFieldFilter(const FieldRecord& field, const FieldRecord* from);
// Whether a field may be the from-side of a pair: no memo, duplicate,
// record or page number, total or preprocessed field, none that depends
// on the edited to-table; a calculation only with its SQL translation.
bool JoinFromFieldFilter(const FieldRecord& field);
// The line a field shows in the pair lists: its name, and the
// dictionary's description after it at width 32.
std::string JoinFieldListText(const FieldRecord& field);

// The alias a master table's path gives when none is typed: the file
// name (after the last folder separator) up to its first '.', at most 8
// characters.
std::string AliasFromFileName(std::string_view path);

// Whether tables of the current source are chosen as files in the
// open-file dialog: a dBASE or Paradox source under [Preferences]
// UseCommonDlg, not for a user-SQL report.
bool ChoosesTableFiles(KesCompositeSql& sql);

}  // namespace kes
