/*
** Text File ("DTextFile"): attaches a plain text file to the report as an
** extra table under an alias, replaces it, changes its alias or character
** set, or detaches it. The engine prepares each change and says which
** fields it would remove; those are listed in the dependents dialog
** before anything is committed, and a refusal leaves the report as it was.
** Insert > Text File opens it; a report script attaches text files
** through the engine directly.
*/
#pragma once

class QWidget;

namespace kes {

class CKesDoc;

enum : int {
  kIdTextFilePath = 200,
  kIdTextFileAlias = 201,
  kIdTextFileSelect = 202,
  kIdTextFileDetach = 203,
  kIdTextFileAnsi = 204,
  kIdTextFileOem = 205,
};

// 1 when the dialog ended with OK, 0 otherwise.
int RunTextFileDialog(CKesDoc& doc, QWidget* owner = nullptr);

}  // namespace kes
