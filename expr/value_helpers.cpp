/*
** Number markers and small text helpers of the application object (see
** app_expr.h). The markers are compared on all eight bytes, so a value
** that merely equals the null number after arithmetic is the marker only
** when its bit pattern is the marker's.
*/
#include <cmath>
#include <cstring>
#include <limits>

#include "expr/app_expr.h"
#include "platform/char_case.h"
#include "platform/helpers.h"
#include "expr/value_model.h"

namespace kes {

namespace {
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
}  // namespace

bool KesAppExpr::IsNullNumber(double d) { return sameBits(d, kNullNumber); }
void KesAppExpr::GetNullNumber(double* out) { *out = kNullNumber; }
double KesAppExpr::PositiveInfinity() { return std::numeric_limits<double>::infinity(); }
bool KesAppExpr::IsPositiveInfinity(double d) { return sameBits(d, PositiveInfinity()); }
bool KesAppExpr::isNegativeInfinity(double d) { return sameBits(d, -PositiveInfinity()); }

size_t KesAppExpr::TrimRightChar(char* text, char c) {
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == c) --n;
  text[n] = 0;
  return n;
}

void KesAppExpr::PadRight(char* text, char fill, size_t n) {
  size_t length = std::strlen(text);
  if (length >= n) return;
  std::memset(text + length, fill, n - length);
  text[n] = 0;
}

void KesAppExpr::PadRight(std::string& text, char fill, size_t n) {
  if (text.size() < n) text.append(n - text.size(), fill);
}

void KesAppExpr::MoveBytes(void* destination, const void* source, size_t n) {
  if (destination != source && n) std::memmove(destination, source, n);
}

const char* KesAppExpr::SkipWhiteSpace(const char* text) {
  while (*text && isWhiteSpace(*text)) ++text;
  return text;
}

char* KesAppExpr::SkipWhiteSpace(char* text) {
  return const_cast<char*>(SkipWhiteSpace(static_cast<const char*>(text)));
}

const char* skipBlanks(const void*, const char* text) { return KesAppExpr::SkipWhiteSpace(text); }

const char* fileExtensionOf(const char* path) {
  return path + withoutExtension(path).size();
}

}  // namespace kes
