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

class KesCompositeExpr;

// The entry a user library exports for CDLL: called with the active
// document and the text buffer, which holds the argument text and has
// room for size bytes; non-zero after it wrote its result text (with a
// terminating zero) into the buffer, 0 for failure.
extern "C" {
typedef int32_t (*UserLibraryEntry)(void* document, char* text, uint32_t size);
}

// The folder CDLL loads user libraries from (ends with '/').
std::string UserLibraryFolder();
// The full path of the user library a report names, or empty when it is
// in neither the user-function folder nor the program's folder.
std::string FindUserLibrary(std::string_view name);

// ---- Evaluation routines ----
int EvalAt(KesCompositeExpr& c);
int EvalLen(KesCompositeExpr& c);
int EvalLower(KesCompositeExpr& c);
int EvalUpper(KesCompositeExpr& c);
int EvalSpace(KesCompositeExpr& c);
int EvalSubstr(KesCompositeExpr& c);
int EvalTrim(KesCompositeExpr& c);
int EvalLtrim(KesCompositeExpr& c);
int EvalAsc(KesCompositeExpr& c);
int EvalChr(KesCompositeExpr& c);
int EvalStr(KesCompositeExpr& c);
int EvalIsAlpha(KesCompositeExpr& c);
int EvalIsLower(KesCompositeExpr& c);
int EvalIsUpper(KesCompositeExpr& c);
int EvalLeft(KesCompositeExpr& c);
int EvalRight(KesCompositeExpr& c);
int EvalReplicate(KesCompositeExpr& c);
int EvalStuff(KesCompositeExpr& c);
int EvalCapFirst(KesCompositeExpr& c);
int EvalSoundex(KesCompositeExpr& c);
int EvalWdCount(KesCompositeExpr& c);
int EvalWord(KesCompositeExpr& c);
int EvalStrSearch(KesCompositeExpr& c);
int EvalStrCount(KesCompositeExpr& c);
int EvalStrRep(KesCompositeExpr& c);
int EvalLike(KesCompositeExpr& c);
int EvalQuery(KesCompositeExpr& c);
int EvalRiParam(KesCompositeExpr& c);
int EvalCdll(KesCompositeExpr& c);
int EvalSqlExp(KesCompositeExpr& c);
// KES and PERCOMP: the argument's value is the result.
int EvalPassValue(KesCompositeExpr& c);
int EvalLibName(KesCompositeExpr& c);
int EvalRepName(KesCompositeExpr& c);
int EvalUdfName(KesCompositeExpr& c);

}  // namespace kes
