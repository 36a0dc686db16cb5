/*
** The selection dialogs' texts of clause records: one clause as a line of
** the readable selection, and the messages of the clause checks.
*/
#pragma once

#include <string>

namespace kes {

class CKesComposite;
struct CriteriaClause;

// The clause as a line: "and " or "or ", its "(", the field name (with its
// table's alias when more than one table is open), " is " and the
// operator's text (a blank instead of " is " for the null tests), a blank
// and the values, and its ")". The composite takes it as its
// ConditionTextHook.
void FormatConditionText(CKesComposite& composite, const CriteriaClause& clause, std::string& line);
// The message of a clause check's code (1-31) in the running edition;
// empty for a code without one.
const char* CriteriaErrorMessage(int code);

}  // namespace kes
