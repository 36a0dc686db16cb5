/*
** Number texts and rounding to places: one rule for every printed figure,
** ROUND and every export.
**
** A number is rounded as the user reads it: a double holds the decimal a
** user typed or a calculation gave only nearly (2268.90 x 0.95 is held as
** 2155.45499999999970...), so a figure is first read at 15 significant
** digits, as spreadsheets show it (2155.45500000000000), and that reading
** is rounded half away from zero at the places shown (2155.46). A figure
** shown with more than 15 significant digits shows that reading and zeros
** after it: the 16th and 17th digits a double holds are neither the
** data's nor the reading's (100000000001 / 3 at 8 places is
** 33333333333.66670000). So 2.5 with no decimals is 3, 0.125 with two
** decimals 0.13, and 1.005 with two 1.01.
*/
#pragma once

#include <cstddef>
#include <cstdint>

namespace kes {

// Significant digits of the reading before the places are rounded.
inline constexpr int kReadDigits = 15;

// Writes x as a fixed-point text with the given decimals, right-aligned
// with blanks to width (a longer text is not cut), a '-' in front when x
// is negative and the text holds a digit other than 0. A negative
// decimals count means six, as a negative precision does in a format.
// Answers the length of the text; the text is written only when the
// length is below capacity. -1 for an infinity or a NaN, which have no
// such text.
int FormatFixedNumber(double x, int width, int decimals, char* out, size_t capacity);

// Writes x in exponential form: one digit, the decimals after a '.', 'E',
// the exponent's sign and exactly two exponent digits ("1.23E+08"),
// rounded as above. -1 for an infinity, a NaN or a magnitude whose
// exponent needs three digits; else the length, written when below
// capacity.
int FormatExponentNumber(double x, int decimals, char* out, size_t capacity);

// x rounded to places decimals by the rule above (negative places round
// to tens, hundreds, ...): the double nearest to the decimal the text of
// FormatFixedNumber shows. An infinity or a NaN, and a figure rounded at
// places past its 15th digit (whose text is its reading), is x itself.
double RoundAtPlaces(double x, int places);

// The decimal x reads as (its reading at kReadDigits significant digits)
// as two doubles whose sum holds it to about 32 digits: high is the
// double nearest it (x itself for a figure read from its decimal text),
// low the part high cannot hold. An infinity or a NaN is x with low 0.
void FigureAsRead(double x, double* high, double* low);

// Adds the figure x as stored, the shortest decimal whose double is x (at
// most 17 significant digits: the decimal a source stored or a user
// typed), to a sum kept as a pair of doubles, high the double nearest the
// sum and low the part it cannot hold: the sum of figures so kept is the
// sum of their decimals, to about 32 digits (123456789012.34,
// -123456789012.33 and 0.01 sum to 0.02, not to the 0.0199945... of their
// doubles; 123456789012345.6 twice to 246913578024691.2). An infinity or a
// NaN in the sum or in x leaves the plain double sum with low 0.
void AddFigureAsStored(double x, double& high, double& low);
// The sum high + low (kept as above) over count: the double nearest the
// quotient (0 for no count).
double KeptSumOverCount(double high, double low, int64_t count);

// The population variance and deviation of figures as the user reads
// them, kept while they stream, in one pass and flat memory: each
// figure's reading less the first one's, and its square, are summed in
// pairs of doubles. The spread of figures of any size is so kept far past
// the 15 digits it prints with, and a deviation that is an exact half at
// the places shown (11.715 at two) rounds up as every other figure does.
class FigureSpread {
 public:
  // Adds a figure; first: no figure was added before it since the start.
  void Add(double x, bool first);
  // Of the count figures added (0 for none).
  double Variance(int64_t count) const;
  double Deviation(int64_t count) const;

 private:
  double m_shift = 0.0, m_shiftLow = 0.0;
  double m_sum = 0.0, m_sumLow = 0.0;
  double m_squares = 0.0, m_squaresLow = 0.0;
};

}  // namespace kes
