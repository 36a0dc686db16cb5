/*
** The routines that the built-in function table names: the type routine
** of every built-in (builtin_types.cpp) and the evaluation routines, one
** file per family (builtins_date, builtins_numeric, builtins_string,
** builtins_picture).
**
** A type routine pops callArgCount descriptors from the type checker's
** stack (the last argument on top) and pushes one result descriptor with
** the result builders of type_checker.h. An evaluation routine does the
** same with values on the value stack. Both answer 0, or a code that
** stops the check (the field gets its defaults) or the evaluation.
*/
#pragma once

#include "expr/builtins_date.h"
#include "expr/builtins_numeric.h"
#include "expr/builtins_picture.h"
#include "expr/builtins_string.h"
#include "expr/type_checker.h"

namespace kes {

class CKesComposite;

// ---- Type routines ----
// Results that do not depend on the arguments.
template <int IntegerDigits>
int TypeNumeric(CKesComposite& c);
template <int Width, int Length>
int TypeCharacter(CKesComposite& c);
int TypeDayName(CKesComposite& c);
int TypeMonthName(CKesComposite& c);
int TypeQueryText(CKesComposite& c);
// A result that one builder of type_checker.h makes.
template <void (*Push)(CKesComposite&)>
int TypeFixed(CKesComposite& c);
// Results that keep an argument's descriptor.
int TypeKeep(CKesComposite& c);
int TypeCapFirst(CKesComposite& c);
int TypeDateShift(CKesComposite& c);
int TypeTextOfFirst(CKesComposite& c);
int TypeInt(CKesComposite& c);
int TypeAbs(CKesComposite& c);
int TypeMod(CKesComposite& c);
// Numeric results computed from the arguments.
int TypeMinMax(CKesComposite& c);
int TypeExp(CKesComposite& c);
int TypeRound(CKesComposite& c);
int TypeVal(CKesComposite& c);
int TypeLength(CKesComposite& c);
int TypeSecondPosition(CKesComposite& c);
int TypeWordCount(CKesComposite& c);
int TypeInlist(CKesComposite& c);
int TypeDatePart(CKesComposite& c);
// Character results computed from the arguments.
int TypeSpace(CKesComposite& c);
int TypeSubstr(CKesComposite& c);
int TypeLeftRight(CKesComposite& c);
int TypeReplicate(CKesComposite& c);
int TypeStuff(CKesComposite& c);
int TypeStrRep(CKesComposite& c);
int TypeStr(CKesComposite& c);
int TypeTransform(CKesComposite& c);
int TypeSecondsText(CKesComposite& c);
int TypeLibraryName(CKesComposite& c);
int TypeFunctionLibraryName(CKesComposite& c);
int TypeReportName(CKesComposite& c);
// Results that follow the argument types.
int TypeIif(CKesComposite& c);
int TypeCase(CKesComposite& c);
int TypeDateAdd(CKesComposite& c);
// The Xbase data engine's routine of DBF.
int TypeTableFileName(CKesComposite& c);

extern template int TypeNumeric<1>(CKesComposite&);
extern template int TypeNumeric<2>(CKesComposite&);
extern template int TypeNumeric<3>(CKesComposite&);
extern template int TypeNumeric<4>(CKesComposite&);
extern template int TypeNumeric<5>(CKesComposite&);
extern template int TypeNumeric<6>(CKesComposite&);
extern template int TypeCharacter<1, 1>(CKesComposite&);
extern template int TypeCharacter<4, 4>(CKesComposite&);
extern template int TypeCharacter<8, 8>(CKesComposite&);
extern template int TypeCharacter<10, 10>(CKesComposite&);
extern template int TypeCharacter<12, 12>(CKesComposite&);
extern template int TypeCharacter<23, 23>(CKesComposite&);
extern template int TypeCharacter<15, 0>(CKesComposite&);
extern template int TypeCharacter<10, 0>(CKesComposite&);
extern template int TypeCharacter<45, 0>(CKesComposite&);
extern template int TypeFixed<pushDateResult>(CKesComposite&);
extern template int TypeFixed<pushTimeResult>(CKesComposite&);
extern template int TypeFixed<pushDatetimeResult>(CKesComposite&);
extern template int TypeFixed<pushLogicalResult>(CKesComposite&);

}  // namespace kes
