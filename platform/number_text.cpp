// Number texts and rounding to places (see number_text.h).
#include "platform/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace kes {

namespace {

// The significant digits of a > 0 (at most 17) and the power of ten of
// the first.
void significantDigits(double a, char* sig, int* count, int* exponent) {
  *count = 0;
  *exponent = 0;
  if (a == 0.0) return;
  char buffer[40];
  std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, a, std::chars_format::scientific, 16);
  const char* e = std::find(buffer, r.ptr, 'e');
  sig[(*count)++] = buffer[0];
  for (const char* p = buffer + 2; p < e; ++p) sig[(*count)++] = *p;
  const char* digits = e + 1;
  bool minus = *digits == '-';
  if (*digits == '-' || *digits == '+') ++digits;
  std::from_chars(digits, r.ptr, *exponent);
  if (minus) *exponent = -*exponent;
}

// Keeps the first keep digits, rounded half away from zero; a carry out
// of the first digit raises the exponent.
void roundDigits(char* sig, int* count, int keep, int* exponent) {
  if (keep >= *count) return;
  bool up = keep >= 0 && sig[keep] >= '5';
  *count = std::max(keep, 0);
  if (!up) return;
  int i = *count - 1;
  while (i >= 0 && sig[i] == '9') sig[i--] = '0';
  if (i >= 0) {
    ++sig[i];
  } else {
    std::memmove(sig + 1, sig, size_t(*count));
    sig[0] = '1';
    ++*count;
    ++*exponent;
  }
}

// Rounds the digits to those a figure shows: the reading at kReadDigits
// first, then the digits shown when they are fewer (more are zeros).
// shown(exponent) is the count of digits shown for the power of ten of
// the first digit.
template <typename Shown>
void roundAsRead(char* sig, int* count, int* exponent, Shown shown) {
  roundDigits(sig, count, kReadDigits, exponent);
  roundDigits(sig, count, shown(*exponent), exponent);
}

}  // namespace

int FormatFixedNumber(double x, int width, int decimals, char* out, size_t capacity) {
  if (!std::isfinite(x)) return -1;
  if (decimals < 0) decimals = 6;
  char sig[24];
  int count = 0, exponent = 0;
  significantDigits(std::fabs(x), sig, &count, &exponent);
  roundAsRead(sig, &count, &exponent, [decimals](int e) { return e + 1 + decimals; });
  if (count == 0) exponent = 0;
  // A text without a non-zero digit is not negative: -0.001 to two places
  // and a negative zero print as zero.
  const bool negative = std::signbit(x) && std::any_of(sig, sig + count, [](char d) { return d != '0'; });
  int integerDigits = exponent >= 0 ? exponent + 1 : 1;
  int length = (negative ? 1 : 0) + integerDigits + (decimals > 0 ? decimals + 1 : 0);
  int total = std::max(length, width);
  if (size_t(total) >= capacity) return total;
  auto digitAt = [&](int power) {
    int j = exponent - power;
    return j >= 0 && j < count ? sig[j] : '0';
  };
  char* p = out;
  for (int i = length; i < width; ++i) *p++ = ' ';
  if (negative) *p++ = '-';
  for (int power = integerDigits - 1; power >= 0; --power) *p++ = digitAt(power);
  if (decimals > 0) {
    *p++ = '.';
    for (int power = -1; power >= -decimals; --power) *p++ = digitAt(power);
  }
  *p = 0;
  return total;
}

int FormatExponentNumber(double x, int decimals, char* out, size_t capacity) {
  if (!std::isfinite(x)) return -1;
  if (decimals < 0) decimals = 0;
  bool negative = x < 0;
  char sig[24];
  int count = 0, exponent = 0;
  significantDigits(std::fabs(x), sig, &count, &exponent);
  roundAsRead(sig, &count, &exponent, [decimals](int) { return decimals + 1; });
  if (count == 0) exponent = 0;
  int magnitude = std::abs(exponent);
  if (magnitude > 99) return -1;
  int length = (negative ? 1 : 0) + 1 + (decimals > 0 ? decimals + 1 : 0) + 4;
  if (size_t(length) >= capacity) return length;
  auto digit = [&](int j) { return j < count ? sig[j] : '0'; };
  char* p = out;
  if (negative) *p++ = '-';
  *p++ = digit(0);
  if (decimals > 0) {
    *p++ = '.';
    for (int j = 1; j <= decimals; ++j) *p++ = digit(j);
  }
  *p++ = 'E';
  *p++ = exponent < 0 ? '-' : '+';
  *p++ = char('0' + magnitude / 10);
  *p++ = char('0' + magnitude % 10);
  *p = 0;
  return length;
}

double RoundAtPlaces(double x, int places) {
  if (!std::isfinite(x) || x == 0.0) return x;
  char sig[24];
  int count = 0, exponent = 0;
  significantDigits(std::fabs(x), sig, &count, &exponent);
  const auto shown = [places](int e) { return e + 1 + places; };
  if (shown(exponent) > kReadDigits) return x;
  roundAsRead(sig, &count, &exponent, shown);
  if (count == 0) return std::signbit(x) ? -0.0 : 0.0;
  // "d.ddd" with the exponent, read back as the nearest double.
  char text[48];
  char* p = text;
  if (std::signbit(x)) *p++ = '-';
  *p++ = sig[0];
  if (count > 1) *p++ = '.';
  for (int j = 1; j < count; ++j) *p++ = sig[j];
  *p++ = 'e';
  p = std::to_chars(p, text + sizeof text, exponent).ptr;
  double r = x;
  std::from_chars(text, p, r, std::chars_format::scientific);
  return r;
}

namespace {

// A number held as the sum of two doubles, the second below half an ulp
// of the first (about 32 significant digits).
struct Pair {
  double high = 0.0, low = 0.0;
};

Pair quickTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

Pair twoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

Pair add(Pair a, Pair b) {
  Pair s = twoSum(a.high, b.high);
  const Pair t = twoSum(a.low, b.low);
  s = quickTwoSum(s.high, s.low + t.high);
  return quickTwoSum(s.high, s.low + t.low);
}

Pair negate(Pair a) { return {-a.high, -a.low}; }

Pair multiply(Pair a, Pair b) {
  const double p = a.high * b.high;
  const double e = std::fma(a.high, b.high, -p) + (a.high * b.low + a.low * b.high);
  return quickTwoSum(p, e);
}

Pair divide(Pair a, double n) {
  const double q = a.high / n;
  const double r = std::fma(-q, n, a.high) + a.low;
  return quickTwoSum(q, r / n);
}

// 10^0 to 10^22, each held exactly.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kExactPowers = 22;

// digits x 10^-places as a pair: digits an integer below 2^53.
Pair scaledDecimal(double digits, int places) {
  if (places <= 0) {
    const double scale = kPowersOfTen[-places];
    const double p = digits * scale;
    return {p, std::fma(digits, scale, -p)};
  }
  const double scale = kPowersOfTen[places];
  const double q = digits / scale;
  return quickTwoSum(q, std::fma(-q, scale, digits) / scale);
}

Pair asRead(double x) {
  Pair r;
  FigureAsRead(x, &r.high, &r.low);
  return r;
}

// Sum of squares less the square of the sum over count: count times the
// variance.
Pair spreadOf(Pair sum, Pair squares, int64_t count) {
  const Pair v = add(squares, negate(multiply(divide(sum, double(count)), sum)));
  return v.high < 0 ? Pair{} : v;
}

}  // namespace

void FigureAsRead(double x, double* high, double* low) {
  *high = x;
  *low = 0.0;
  if (!std::isfinite(x) || x == 0.0) return;
  // A figure read from a short decimal: the fewest places at which the
  // decimal's double is x. That decimal, of 15 digits at most, is the
  // reading (every other 15-digit decimal lies several ulps away).
  const int most = kReadDigits - 1 - int(std::floor(std::log10(std::fabs(x))));
  for (int places = 0; places <= std::min(most, kExactPowers); ++places) {
    const double digits = std::nearbyint(x * kPowersOfTen[places]);
    if (std::fabs(digits) >= 1e15) break;
    if (digits / kPowersOfTen[places] == x) {
      *low = std::fma(-x, kPowersOfTen[places], digits) / kPowersOfTen[places];
      return;
    }
  }
  // Any other figure: the digits of its reading.
  char sig[24];
  int count = 0, exponent = 0;
  significantDigits(std::fabs(x), sig, &count, &exponent);
  roundDigits(sig, &count, kReadDigits, &exponent);
  double digits = 0.0;
  for (int j = 0; j < kReadDigits; ++j) digits = digits * 10 + (j < count ? sig[j] - '0' : 0);
  const int places = kReadDigits - 1 - exponent;
  if (places < -kExactPowers || places > kExactPowers) return;
  const Pair r = scaledDecimal(std::signbit(x) ? -digits : digits, places);
  *high = r.high;
  *low = r.low;
}

namespace {

// The shortest decimal whose double is x (17 significant digits at most:
// the decimal a source stored or a user typed) as a pair, to about 32
// digits; x itself where its power of ten is past the exact ones.
Pair asStored(double x) {
  if (!std::isfinite(x) || x == 0.0) return {x, 0.0};
  char text[32];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, std::fabs(x), std::chars_format::scientific);
  const char* e = std::find(text, r.ptr, 'e');
  double high = 0.0, low = 0.0;
  int count = 0;
  // The first 9 digits and the rest (8 at most) each held exactly.
  for (const char* p = text; p < e; ++p) {
    if (*p == '.') continue;
    double& part = count < 9 ? high : low;
    part = part * 10 + (*p - '0');
    ++count;
  }
  int exponent = 0;
  const char* digits = e + 1;
  const bool minus = *digits == '-';
  if (*digits == '-' || *digits == '+') ++digits;
  std::from_chars(digits, r.ptr, exponent);
  if (minus) exponent = -exponent;
  const int rest = std::max(count - 9, 0);
  // digits x 10^(exponent - count + 1): high x 10^rest + low, scaled.
  Pair d = add(multiply({high, 0.0}, {kPowersOfTen[rest], 0.0}), {low, 0.0});
  const int places = count - 1 - exponent;
  if (places < -kExactPowers || places > kExactPowers) return {x, 0.0};
  d = places >= 0 ? divide(d, kPowersOfTen[places]) : multiply(d, {kPowersOfTen[-places], 0.0});
  return std::signbit(x) ? negate(d) : d;
}

}  // namespace

void AddFigureAsStored(double x, double& high, double& low) {
  const Pair sum = add({high, low}, asStored(x));
  if (!std::isfinite(sum.high) || !std::isfinite(sum.low)) {
    high += x;
    low = 0.0;
    return;
  }
  high = sum.high;
  low = sum.low;
}

double KeptSumOverCount(double high, double low, int64_t count) {
  if (count <= 0) return 0.0;
  if (!std::isfinite(high)) return high / double(count);
  const Pair q = divide({high, low}, double(count));
  return q.high + q.low;
}

void FigureSpread::Add(double x, bool first) {
  const Pair v = asRead(x);
  if (first) {
    *this = FigureSpread();
    m_shift = v.high;
    m_shiftLow = v.low;
  }
  const Pair d = add(v, negate({m_shift, m_shiftLow}));
  const Pair sum = add({m_sum, m_sumLow}, d);
  const Pair squares = add({m_squares, m_squaresLow}, multiply(d, d));
  m_sum = sum.high;
  m_sumLow = sum.low;
  m_squares = squares.high;
  m_squaresLow = squares.low;
}

double FigureSpread::Variance(int64_t count) const {
  if (count <= 0) return 0.0;
  const Pair v = divide(spreadOf({m_sum, m_sumLow}, {m_squares, m_squaresLow}, count), double(count));
  return v.high + v.low;
}

double FigureSpread::Deviation(int64_t count) const {
  if (count <= 0) return 0.0;
  const Pair v = divide(spreadOf({m_sum, m_sumLow}, {m_squares, m_squaresLow}, count), double(count));
  if (v.high <= 0) return 0.0;
  // One Newton step from the double's root: the root of the pair.
  const double s = std::sqrt(v.high);
  return s + (std::fma(-s, s, v.high) + v.low) / (2 * s);
}

}  // namespace kes
