/*
** Numeric, logical and report built-ins. The number texts that the
** string and picture built-ins share, and ROUND, follow the one rounding
** rule of platform/number_text.h.
*/
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/number_text.h"

namespace kes {

class ExprEngine;

// A count from a number argument: truncated toward zero, NaN as 0, kept
// within +-10^15 so that sums of days and months stay exact.
int64_t TruncateCount(double x);

// The longest text a built-in builds: maxStringLength, in the Xbase
// edition 254 (512 with the data engine's wide-text switch).
int BuiltinTextLimit(const ExprEngine& c);

// ---- Evaluation routines ----
int EvalMin(ExprEngine& c);
int EvalMax(ExprEngine& c);
int EvalExp(ExprEngine& c);
int EvalInt(ExprEngine& c);
int EvalLog(ExprEngine& c);
int EvalRound(ExprEngine& c);
int EvalSqrt(ExprEngine& c);
int EvalVal(ExprEngine& c);
int EvalAbs(ExprEngine& c);
int EvalMod(ExprEngine& c);
int EvalSpellNum(ExprEngine& c);
int EvalIif(ExprEngine& c);
int EvalInrange(ExprEngine& c);
int EvalInlist(ExprEngine& c);
int EvalCase(ExprEngine& c);
int EvalError(ExprEngine& c);
int EvalIsNull(ExprEngine& c);
int EvalPageNo(ExprEngine& c);
int EvalLastPage(ExprEngine& c);
int EvalReportPage(ExprEngine& c);
int EvalCopy(ExprEngine& c);
int EvalRecNo(ExprEngine& c);
int EvalPrevious(ExprEngine& c);
int EvalKesUnin(ExprEngine& c);

}  // namespace kes
