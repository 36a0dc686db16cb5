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

class CKesComposite;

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
int EvalAt(CKesComposite& c);
int EvalLen(CKesComposite& c);
int EvalLower(CKesComposite& c);
int EvalUpper(CKesComposite& c);
int EvalSpace(CKesComposite& c);
int EvalSubstr(CKesComposite& c);
int EvalTrim(CKesComposite& c);
int EvalLtrim(CKesComposite& c);
int EvalAsc(CKesComposite& c);
int EvalChr(CKesComposite& c);
int EvalStr(CKesComposite& c);
int EvalIsAlpha(CKesComposite& c);
int EvalIsLower(CKesComposite& c);
int EvalIsUpper(CKesComposite& c);
int EvalLeft(CKesComposite& c);
int EvalRight(CKesComposite& c);
int EvalReplicate(CKesComposite& c);
int EvalStuff(CKesComposite& c);
int EvalCapFirst(CKesComposite& c);
int EvalSoundex(CKesComposite& c);
int EvalWdCount(CKesComposite& c);
int EvalWord(CKesComposite& c);
int EvalStrSearch(CKesComposite& c);
int EvalStrCount(CKesComposite& c);
int EvalStrRep(CKesComposite& c);
int EvalLike(CKesComposite& c);
int EvalQuery(CKesComposite& c);
int EvalRiParam(CKesComposite& c);
int EvalCdll(CKesComposite& c);
int EvalSqlExp(CKesComposite& c);
// KES and PERCOMP: the argument's value is the result.
int EvalPassValue(CKesComposite& c);
int EvalLibName(CKesComposite& c);
int EvalRepName(CKesComposite& c);
int EvalUdfName(CKesComposite& c);

}  // namespace kes
