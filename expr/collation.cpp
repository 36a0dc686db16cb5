#include "expr/collation.h"

#include <QString>

#include "platform/codepage.h"
#include "platform/file.h"

namespace kes {

namespace {

constexpr int kMaxFixedText = 251;

unsigned char foldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

int defaultKeyCompare(const char* key1, const char* key2, int length, int, int caseFlag) {
  return compareFixedTexts(key1, key2, length, caseFlag, 0);
}

}  // namespace

KeyCompareFn KeyCompareHook = defaultKeyCompare;

int compareFixedTexts(const char* key1, const char* key2, int length, int caseFlag,
                      int systemCompare) {
  if (length > kMaxFixedText) length = kMaxFixedText;
  if (length <= 0) return 0;
  if (systemCompare) {
    auto text = [length](const char* k) {
      int n = 0;
      while (n < length && k[n]) ++n;
      return toQString(std::string_view(k, size_t(n)));
    };
    QString a = text(key1), b = text(key2);
    if (caseFlag) {
      a = a.toLower();
      b = b.toLower();
    }
    return QString::localeAwareCompare(a, b);
  }
  // The same as copying both into terminated buffers and comparing them.
  for (int i = 0; i < length; ++i) {
    unsigned char a = static_cast<unsigned char>(key1[i]);
    unsigned char b = static_cast<unsigned char>(key2[i]);
    if (caseFlag) {
      a = foldAscii(a);
      b = foldAscii(b);
    }
    if (a != b) return a < b ? -1 : 1;
    if (a == 0) break;
  }
  return 0;
}

int compareBytes(const void* a, const void* b, size_t length) {
  const unsigned char* p = static_cast<const unsigned char*>(a);
  const unsigned char* q = static_cast<const unsigned char*>(b);
  for (size_t i = 0; i < length; ++i)
    if (p[i] != q[i]) return int(p[i]) - int(q[i]);
  return 0;
}

int zread(CFile& file, void* buffer, unsigned count) {
  // A lock violation, the one failure the user may retry, cannot happen on
  // this platform's unlocked reads; every failure ends the read.
  int64_t n = file.Read(buffer, count);
  return n < 0 ? -1 : int(n);
}

}  // namespace kes
