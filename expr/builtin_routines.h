/*
** The routines that the built-in function table names: the type routine
** of every built-in (builtin_types.cpp) and the evaluation routines, one
** file per family (builtins_date, builtins_numeric, builtins_string,
** builtins_picture,
** builtins_xbase).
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
#include "expr/builtins_xbase.h"
#include "expr/type_checker.h"

namespace kes {

class ExprEngine;

// ---- Type routines ----
// Results that do not depend on the arguments.
template <int IntegerDigits>
int TypeNumeric(ExprEngine& c);
template <int Width, int Length>
int TypeCharacter(ExprEngine& c);
int TypeDayName(ExprEngine& c);
int TypeMonthName(ExprEngine& c);
int TypeQueryText(ExprEngine& c);
// A result that one builder of type_checker.h makes.
template <void (*Push)(ExprEngine&)>
int TypeFixed(ExprEngine& c);
// Results that keep an argument's descriptor.
int TypeKeep(ExprEngine& c);
int TypeCapFirst(ExprEngine& c);
int TypeDateShift(ExprEngine& c);
int TypeTextOfFirst(ExprEngine& c);
int TypeInt(ExprEngine& c);
int TypeAbs(ExprEngine& c);
int TypeMod(ExprEngine& c);
// Numeric results computed from the arguments.
int TypeMinMax(ExprEngine& c);
int TypeExp(ExprEngine& c);
int TypeRound(ExprEngine& c);
int TypeVal(ExprEngine& c);
int TypeLength(ExprEngine& c);
int TypeSecondPosition(ExprEngine& c);
int TypeWordCount(ExprEngine& c);
int TypeInlist(ExprEngine& c);
int TypeDatePart(ExprEngine& c);
// Character results computed from the arguments.
int TypeSpace(ExprEngine& c);
int TypeSubstr(ExprEngine& c);
int TypeLeftRight(ExprEngine& c);
int TypeReplicate(ExprEngine& c);
int TypeStuff(ExprEngine& c);
int TypeStrRep(ExprEngine& c);
int TypeStr(ExprEngine& c);
int TypeTransform(ExprEngine& c);
int TypeSecondsText(ExprEngine& c);
int TypeLibraryName(ExprEngine& c);
int TypeFunctionLibraryName(ExprEngine& c);
int TypeReportName(ExprEngine& c);
// Results that follow the argument types.
int TypeIif(ExprEngine& c);
int TypeCase(ExprEngine& c);
int TypeDateAdd(ExprEngine& c);
// The Xbase data engine's routine of DBF.
int TypeTableFileName(ExprEngine& c);

extern template int TypeNumeric<1>(ExprEngine&);
extern template int TypeNumeric<2>(ExprEngine&);
extern template int TypeNumeric<3>(ExprEngine&);
extern template int TypeNumeric<4>(ExprEngine&);
extern template int TypeNumeric<5>(ExprEngine&);
extern template int TypeNumeric<6>(ExprEngine&);
extern template int TypeCharacter<1, 1>(ExprEngine&);
extern template int TypeCharacter<4, 4>(ExprEngine&);
extern template int TypeCharacter<8, 8>(ExprEngine&);
extern template int TypeCharacter<10, 10>(ExprEngine&);
extern template int TypeCharacter<12, 12>(ExprEngine&);
extern template int TypeCharacter<23, 23>(ExprEngine&);
extern template int TypeCharacter<15, 0>(ExprEngine&);
extern template int TypeCharacter<10, 0>(ExprEngine&);
extern template int TypeCharacter<45, 0>(ExprEngine&);
extern template int TypeFixed<pushDateResult>(ExprEngine&);
extern template int TypeFixed<pushTimeResult>(ExprEngine&);
extern template int TypeFixed<pushDatetimeResult>(ExprEngine&);
extern template int TypeFixed<pushLogicalResult>(ExprEngine&);

}  // namespace kes
