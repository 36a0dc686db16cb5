/*
** The compile error messages. The Xbase edition speaks of a query where
** the SQL edition speaks of a filter, and has no SQL-only messages.
*/
#include "dialogs/calc/compile_errors.h"

#include <iterator>

#include "document/kes_doc.h"
#include "platform/edition.h"

namespace kes {

namespace {

constexpr EditionMessage kMessages[] = {
    {1, "Syntax error", nullptr},
    {2, "Too many arguments", nullptr},
    {4, "Invalid argument", nullptr},
    {5, "Required argument", nullptr},
    {6, "Invalid operation", nullptr},
    {9, "Calculation code overflow", nullptr},
    {10, "Syntax stack overflow", nullptr},
    {11, "Unbalanced parenthesis", nullptr},
    {12, "Unrecognized name or operator", nullptr},
    {13, "Unterminated string", nullptr},
    {15, "Duplicate field name must have table alias qualifier", nullptr},
    {17, "Invalid number of arguments", nullptr},
    {18, "Function requires field name argument", nullptr},
    {19, "Data directory does not exist", nullptr},
    {20, "Too many nested IIFs", nullptr},
    {21, "Use of invalid user function", nullptr},
    {22, "Cannot filter on running total if any totals are pre-processed",
     "Cannot query on running total if any totals are pre-processed"},
    {23, "Can filter only on highest level pre-processed totals",
     "Can query only on highest level pre-processed totals"},
    {24, "Insufficient memory", nullptr},
    {25, "Calculation buffer overflow", nullptr},
    {26, "Type cannot be changed. Field used in filter", "Type cannot be changed. Field used in query"},
    {27, "Cannot use page total field to control line printing", nullptr},
    {28, "Unsupported totals sort", nullptr},
    {29, "Cannot sort or group on running-total-related field", nullptr},
    {30, "Cannot skip if linking field is total-related", nullptr},
    {31, "Cannot sort or group on page number field", nullptr},
    {32, "Cannot link with page number field", nullptr},
    {33, "Cannot filter on page number field", "Cannot query on page number field"},
    {34, "Cannot link with composite record number field", nullptr},
    {35, "Cannot filter on composite record number field", "Cannot query on composite record number field"},
    {36, "Cannot sort on composite record number field", nullptr},
    {37, "Cannot sort or group on memo field", nullptr},
    {38, "Cannot link with memo field", nullptr},
    {39, "Cannot sort or group on PREVIOUS()-related field", nullptr},
    {40, "Cannot sort on self-referencing field", nullptr},
    {41, "Type cannot be changed. Field is linking field", nullptr},
    {42, "Type cannot be changed. Field is totaled", nullptr},
    {43, "Circular calculations. Cannot evaluate %s", nullptr},
    {44, "Not a valid report field name", nullptr},
    {45, "Field name already used", nullptr},
    {46, "Name in use", nullptr},
    {47, "No opening parenthesis", nullptr},
    {48, "Invalid argument name", nullptr},
    {49, "No closing parenthesis", nullptr},
    {50, "Invalid function name", nullptr},
    {51, "Argument name in use", nullptr},
    {52, "Missing argument", nullptr},
    {53, "First four characters of name not unique", nullptr},
    {54, "User function used in linking field '%s'", nullptr},
    {55, "Invalid date value", nullptr},
    {56, "Illegal use of QUERY()", nullptr},
    {57, "Cannot use QUERY() in a user-defined function", nullptr},
    {58, "QUERY() used indirectly", nullptr},
    {59, "Function used in another function cannot contain QUERY()", nullptr},
    {60, "Function used in the filter cannot contain QUERY()", "Function used in the query cannot contain QUERY()"},
    {61, "Change would cause invalid running total filter", "Change would cause invalid running total query"},
    {62, "From-field is no longer in table", "Field is no longer in database"},
    {63, "Change would make calculated join field untranslatable", ""},
    {64, "The SQLEXP() function is not supported in user-SQL reports.", ""},
    {65, "Condition cannot depend on a total", nullptr},
    {66, "Condition cannot be memo field", nullptr},
    {67, "The SQLEXP() function is not supported in User Defined Functions.", ""},
    {68, "Default value must be a constant", nullptr},
};

constexpr const char* kSyntaxError = "Syntax error";

}  // namespace

const char* FindEditionMessage(std::span<const EditionMessage> table, int code) {
  for (const EditionMessage& m : table)
    if (m.code == code) return isXbase() && m.xbase ? m.xbase : m.sql;
  return nullptr;
}

const char* CompileErrorMessage(int code) {
  const char* text = FindEditionMessage(kMessages, code);
  return text && *text ? text : kSyntaxError;
}

void ShowCompileError(CKesDoc& doc, QWidget* owner, int code, int /*position*/, const char* culprit) {
  doc.messages().ShowErrorOwnedFormat(owner, CompileErrorMessage(code), culprit ? culprit : "");
}

}  // namespace kes
