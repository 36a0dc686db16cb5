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

class KesCompositeExpr;

// ---- Type routines ----
// Results that do not depend on the arguments.
template <int IntegerDigits>
int TypeNumeric(KesCompositeExpr& c);
template <int Width, int Length>
int TypeCharacter(KesCompositeExpr& c);
int TypeDayName(KesCompositeExpr& c);
int TypeMonthName(KesCompositeExpr& c);
int TypeQueryText(KesCompositeExpr& c);
// A result that one builder of type_checker.h makes.
template <void (*Push)(KesCompositeExpr&)>
int TypeFixed(KesCompositeExpr& c);
// Results that keep an argument's descriptor.
int TypeKeep(KesCompositeExpr& c);
int TypeCapFirst(KesCompositeExpr& c);
int TypeDateShift(KesCompositeExpr& c);
int TypeTextOfFirst(KesCompositeExpr& c);
int TypeInt(KesCompositeExpr& c);
int TypeAbs(KesCompositeExpr& c);
int TypeMod(KesCompositeExpr& c);
// Numeric results computed from the arguments.
int TypeMinMax(KesCompositeExpr& c);
int TypeExp(KesCompositeExpr& c);
int TypeRound(KesCompositeExpr& c);
int TypeVal(KesCompositeExpr& c);
int TypeLength(KesCompositeExpr& c);
int TypeSecondPosition(KesCompositeExpr& c);
int TypeWordCount(KesCompositeExpr& c);
int TypeInlist(KesCompositeExpr& c);
int TypeDatePart(KesCompositeExpr& c);
// Character results computed from the arguments.
int TypeSpace(KesCompositeExpr& c);
int TypeSubstr(KesCompositeExpr& c);
int TypeLeftRight(KesCompositeExpr& c);
int TypeReplicate(KesCompositeExpr& c);
int TypeStuff(KesCompositeExpr& c);
int TypeStrRep(KesCompositeExpr& c);
int TypeStr(KesCompositeExpr& c);
int TypeTransform(KesCompositeExpr& c);
int TypeSecondsText(KesCompositeExpr& c);
int TypeLibraryName(KesCompositeExpr& c);
int TypeFunctionLibraryName(KesCompositeExpr& c);
int TypeReportName(KesCompositeExpr& c);
// Results that follow the argument types.
int TypeIif(KesCompositeExpr& c);
int TypeCase(KesCompositeExpr& c);
int TypeDateAdd(KesCompositeExpr& c);
// The Xbase data engine's routine of DBF.
int TypeTableFileName(KesCompositeExpr& c);

extern template int TypeNumeric<1>(KesCompositeExpr&);
extern template int TypeNumeric<2>(KesCompositeExpr&);
extern template int TypeNumeric<3>(KesCompositeExpr&);
extern template int TypeNumeric<4>(KesCompositeExpr&);
extern template int TypeNumeric<5>(KesCompositeExpr&);
extern template int TypeNumeric<6>(KesCompositeExpr&);
extern template int TypeCharacter<1, 1>(KesCompositeExpr&);
extern template int TypeCharacter<4, 4>(KesCompositeExpr&);
extern template int TypeCharacter<8, 8>(KesCompositeExpr&);
extern template int TypeCharacter<10, 10>(KesCompositeExpr&);
extern template int TypeCharacter<12, 12>(KesCompositeExpr&);
extern template int TypeCharacter<23, 23>(KesCompositeExpr&);
extern template int TypeCharacter<15, 0>(KesCompositeExpr&);
extern template int TypeCharacter<10, 0>(KesCompositeExpr&);
extern template int TypeCharacter<45, 0>(KesCompositeExpr&);
extern template int TypeFixed<pushDateResult>(KesCompositeExpr&);
extern template int TypeFixed<pushTimeResult>(KesCompositeExpr&);
extern template int TypeFixed<pushDatetimeResult>(KesCompositeExpr&);
extern template int TypeFixed<pushLogicalResult>(KesCompositeExpr&);

}  // namespace kes
