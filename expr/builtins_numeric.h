/*
** Numeric, logical and report built-ins, and the number texts that the
** string and picture built-ins share.
**
** Number texts follow the rules of the run time the stored reports were
** made with, written out here rather than taken from the C library: a
** fixed-point text carries at most 17 significant digits (the places
** after them are zeros) and is rounded half away from zero at its last
** place, so 2.5 with no decimals is 3 and 0.125 with two decimals 0.13.
*/
#pragma once

#include <cstddef>
#include <cstdint>

namespace kes {

class ExprEngine;

// Writes x as a fixed-point text with the given decimals, right-aligned
// with blanks to width (a longer text is not cut), a '-' in front when x
// is negative (negative zero included). A negative decimals count means
// six, as a negative precision does in a format. Answers the length of
// the text; the text is written only when the length is below capacity.
// -1 for an infinity or a NaN, which have no such text.
int FormatFixedNumber(double x, int width, int decimals, char* out, size_t capacity);
// Writes x in exponential form: one digit, the decimals after a '.', 'E',
// the exponent's sign and exactly two exponent digits ("1.23E+08"),
// rounded as above. -1 for an infinity, a NaN or a magnitude whose
// exponent needs three digits; else the length, written when below
// capacity.
int FormatExponentNumber(double x, int decimals, char* out, size_t capacity);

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
