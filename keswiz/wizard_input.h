/*
** The report wizard's exchange files. The designer describes its master
** table in an input file (Windows-1252 text, lines ending CR LF):
**
**   [System]    Product=1 (SQL) or 0 (Xbase), Pitch=characters per inch,
**               PageWidth=printable inches, Window=the designer's window
**   [TableDef]  one line per field: NAME=1,integers,decimals for a number,
**               NAME=kind,width otherwise (0 character, 2 date, 3 logical,
**               4 memo, 5 datetime, 6 time)
**   [Row1] ...  one section per sample record, NAME=value
**
** The wizard answers with a report script the designer runs: a column
** report of the chosen fields, the title above the column headings.
*/
#pragma once

#include <string>
#include <vector>

namespace kes {

struct WizardField {
  std::string name;  // Windows-1252
  int kind = 0;      // 1 numeric, else as in [TableDef]
  int width = 0;
  int decimals = 0;
};

struct WizardInput {
  bool xbase = false;
  int pitch = 10;
  double pageWidthInches = 8.0;
  unsigned long long window = 0;  // the designer's window; 0 none
  std::vector<WizardField> fields;
  // One row per sample record, one value per field (empty when missing).
  std::vector<std::vector<std::string>> rows;
};

// Reads the input file; false (with the reason) when it cannot be read or
// describes no field.
bool ReadWizardInput(const std::string& path, WizardInput& out, std::string& problem);

// The report script of a column report of the chosen fields (indexes
// into in.fields, in the order given) under the title; title and master
// in Windows-1252.
std::string BuildColumnReportScript(const WizardInput& in, const std::vector<int>& chosen, const std::string& title,
                                    const std::string& master);

// The name of the type of a field kind, for the field list.
const char* WizardKindName(int kind);

}  // namespace kes
