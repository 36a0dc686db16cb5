/*
** String and system built-ins: lengths, case and blanks, parts of texts,
** searches, words and sound codes, numbers as text, and the report and
** system functions (query text, run-time parameters, user libraries,
** library, report and user-function library names).
**
** CDLL calls an entry of a user library. The library is looked for only
** in the user-function folder ([Defaults] UdfFolder of the main ini file,
** by default the "udf" folder of the settings folder) and then in the
** program's folder; of the name a report gives only the file name counts,
** so no report can make the program load a library from anywhere else.
** A Windows name ("MYUDF.DLL", or "MYUDF" without an extension) is looked
** for under this platform's name ("libmyudf.so"), without regard to case.
*/
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kes {

class ExprEngine;

// The entry a user library exports for CDLL: called with the active
// document and the text buffer, which holds the argument text and has
// room for size bytes; non-zero after it wrote its result text (with a
// terminating zero) into the buffer, 0 for failure.
extern "C" {
typedef int32_t (*UserLibraryEntry)(void* document, char* text, uint32_t size);
}
// A user library declares its entries: it exports under this name an
// array of their names ending with a null pointer
// (const char* const kes_user_functions[] = {"UPPERIT", 0};). CDLL calls
// no other entry.
inline constexpr char kUserFunctionList[] = "kes_user_functions";

// The folder CDLL loads user libraries from (ends with '/').
std::string UserLibraryFolder();
// The full path of the user library a report names, or empty when it is
// not in the user-library folder.
std::string FindUserLibrary(std::string_view name);

// ---- Evaluation routines ----
// The system's character classes (Windows-1252): lower and upper case
// letters, and letters of either case or none.
bool isLowerChar(uint8_t ch);
bool isUpperChar(uint8_t ch);
bool isAlphaChar(uint8_t ch);

int EvalAt(ExprEngine& c);
int EvalLen(ExprEngine& c);
int EvalLower(ExprEngine& c);
int EvalUpper(ExprEngine& c);
int EvalSpace(ExprEngine& c);
int EvalSubstr(ExprEngine& c);
int EvalTrim(ExprEngine& c);
int EvalLtrim(ExprEngine& c);
int EvalAsc(ExprEngine& c);
int EvalChr(ExprEngine& c);
int EvalStr(ExprEngine& c);
int EvalIsAlpha(ExprEngine& c);
int EvalIsLower(ExprEngine& c);
int EvalIsUpper(ExprEngine& c);
int EvalLeft(ExprEngine& c);
int EvalRight(ExprEngine& c);
int EvalReplicate(ExprEngine& c);
int EvalStuff(ExprEngine& c);
int EvalCapFirst(ExprEngine& c);
int EvalSoundex(ExprEngine& c);
int EvalWdCount(ExprEngine& c);
int EvalWord(ExprEngine& c);
int EvalStrSearch(ExprEngine& c);
int EvalStrCount(ExprEngine& c);
int EvalStrRep(ExprEngine& c);
int EvalLike(ExprEngine& c);
int EvalQuery(ExprEngine& c);
int EvalRiParam(ExprEngine& c);
int EvalCdll(ExprEngine& c);
int EvalSqlExp(ExprEngine& c);
// KES and PERCOMP: the argument's value is the result.
int EvalPassValue(ExprEngine& c);
int EvalLibName(ExprEngine& c);
int EvalRepName(ExprEngine& c);
int EvalDbf(ExprEngine& c);
int EvalUdfName(ExprEngine& c);

// Pushes length characters of text as a string result (an empty one when
// length is 0, whatever text points at).
void pushText(ExprEngine& c, const char* text, size_t length);

}  // namespace kes
