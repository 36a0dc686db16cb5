/*
** File New over a document: the new report in the mode of the
** preferences, the choice of its data (through the document's new-report
** links and the SQL edition's NewReportSources), the template, the query
** definition and the report script that feed it.
*/
#pragma once

#include <string>

namespace kes {

class CKesDoc;

// File New in the mode of [Preferences] FileNew (or m_newReportMode when
// not -1): 1 when a new report stands or the wizard was started.
int NewReportFlow(CKesDoc& doc, const std::string& name, bool prompt, bool startup, bool queryDefinition);
int ChooseNewReportData(CKesDoc& doc, const std::string& name, bool prompt, bool query, bool blank,
                        bool queryDefinition);
int PrepareNewReport(CKesDoc& doc, int mode);
int NewReportFromTemplate(CKesDoc& doc, const std::string& name, bool prompt);
// A new report has no file and no name: "Untitled".
void MakeReportUntitled(CKesDoc& doc);
// The summary information every new report starts with: the title
// "Untitled", the user as author, no other texts, no saves counted.
void ResetNewReportSummary(CKesDoc& doc);
void AfterNewReport(CKesDoc& doc);
// Reads a query definition file; deleted after a good parse when it lies
// in the temporary folder. 1 read, 0 not parsed.
int TakeQueryDefinitionFile(CKesDoc& doc, const std::string& path);
int ConnectQueryDefinition(CKesDoc& doc);
// The [Report] MasterTable of a report script: 1 with output set.
int GetScriptMasterTable(CKesDoc& doc, const std::string& scriptPath, std::string& output);
// The Xbase edition's choice of a new report's master file: a given name
// at once, else the file dialog of tables and database containers in the
// default data folder, proposing the previous master's name there
// (withoutMasterOption: the dialog that also offers a report without a
// master table). A container leads to the choice of one of its tables;
// none chosen is a cancel. True with m_newMasterName set.
bool PromptMasterFile(CKesDoc& doc, const std::string& name, bool withoutMasterOption);
// Brings the document up to date after a new report was built: the title
// "Untitled", the report-present flag and the views when a master table
// is set.
void FinishNewReport(CKesDoc& doc);
// The SQL edition's choice of a new report's data source and master table
// through the data-source and table dialogs of its data layer.
bool SelectMasterDataSource(CKesDoc& doc, bool askTable, bool checkListed, bool noMasterOption);
// The master table (m_newMasterName, empty for none) or, for a user-SQL
// report, the statement (m_sqlStatement) in the current source.
bool ChooseMasterTable(CKesDoc& doc, bool noMasterOption);
// Changes the master table's alias (slot 0) once.
void MakeMasterAliasUnique(CKesDoc& doc);
void NextUniqueAlias(char (&alias)[9]);
// Changes the master table's alias until no other slot has it.
void ResolveMasterAliasClash(CKesDoc& doc);

}  // namespace kes
