// Key forms of every index kind: search values encoded, page keys decoded,
// and the comparison rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "data/files/index_reader.h"

namespace kes {
namespace {

// Keys are converted and compared in memory, with no index file opened: an Ix carries the kind,
// key length and key type that the reader's routines go by. encodeNumber puts a double into a key
// buffer, lets EncodeSearchKey rewrite it in place and returns the bytes as hex, and decodeNumber
// takes such hex the other way. CompareIndexKeys has no index argument, so its test must first
// make a record current through SelectIndex, which the using declaration brings into reach.
struct KeyReader : KesCompositeIndexReader {
  using KesCompositeIndexReader::SelectIndex;
};

// Separates bytes with a space but puts none before the first, so a byte starts at each third
// character; decodeNumber relies on that spacing. The digits are upper case and of fixed width, so
// two results of equal length compare as text in the order of their bytes.
std::string hex(const uint8_t* p, int n) {
  std::string s;
  char b[4];
  for (int i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
    s += b;
  }
  return s;
}

// An index record that is never opened, for the key routines alone.
struct Ix {
  IndexFile f;
  Ix(uint32_t kind, int keyLength, uint32_t keyType) {
    f.kind = kind;
    f.keyLength = keyLength;
    f.keyType = keyType;
  }
  // Lets an Ix be passed where a helper takes an IndexFile&, even a temporary one, which lives
  // until the end of the full expression.
  operator IndexFile&() { return f; }
  IndexFile* operator->() { return &f; }
};

struct Encoded {
  std::string bytes;
  int inexact;
};

Encoded encodeNumber(KeyReader& r, IndexFile& ix, double v) {
  uint8_t key[kIndexKeyBufferSize] = {};
  std::memcpy(key, &v, 8);
  // Starts outside the expected 0 and 1, so a call that leaves the flag unset cannot pass as
  // exact.
  int inexact = -1;
  r.EncodeSearchKey(key, &ix, ix.kind, &inexact);
  // Just the first keyLength bytes are the key: a 4-byte integer key starts in the space where the
  // 8-byte double was.
  return {hex(key, ix.keyLength), inexact};
}

double decodeNumber(KeyReader& r, IndexFile& ix, const std::string& hexBytes) {
  uint8_t key[kIndexKeyBufferSize] = {};
  for (size_t i = 0, n = 0; i < hexBytes.size(); i += 3, ++n)
    key[n] = uint8_t(std::stoi(hexBytes.substr(i, 2), nullptr, 16));
  // EXPECT, not ASSERT, because a fatal assertion cannot be used in a function that returns a
  // value.
  EXPECT_EQ(r.DecodeIndexKey(key, &ix, ix.kind), 0);
  double d;
  std::memcpy(&d, key, 8);
  return d;
}

TEST(IndexKeys, NtxNegativeNumberIsComplementedAndBack) {
  KeyReader r;
  Ix ix(IndexKindNtx, 6, 'N');
  uint8_t key[kIndexKeyBufferSize] = "-12.50";
  int inexact = 0;
  r.EncodeSearchKey(key, &ix.f, IndexKindNtx, &inexact);
  // The minus sign becomes ',' and each other character c becomes 0x5C - c: '1' (31) gives '+'
  // (2B), '5' (35) gives a quote (27), and '.' maps to itself. Larger magnitudes thus sort lower,
  // and ',' sorts below the digits of positive keys.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(key), 6), ",+*.',");
  EXPECT_EQ(r.DecodeIndexKey(key, &ix.f, IndexKindNtx), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(key), 6), "-12.50");

  // Positive numbers stay; a first byte below ',' is malformed; a text key
  // is never touched.
  uint8_t positive[kIndexKeyBufferSize] = "012.50";
  r.EncodeSearchKey(positive, &ix.f, IndexKindNtx, &inexact);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(positive), 6), "012.50");
  uint8_t bad[kIndexKeyBufferSize] = "  2.50";
  EXPECT_EQ(r.DecodeIndexKey(bad, &ix.f, IndexKindNtx), 1);
  // Same bytes and kind as the first key; the type letter alone keeps them from being
  // complemented.
  Ix text(IndexKindNtx, 6, 'C');
  uint8_t t[kIndexKeyBufferSize] = "-12.50";
  r.EncodeSearchKey(t, &text.f, IndexKindNtx, &inexact);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(t), 6), "-12.50");
}

TEST(IndexKeys, FoxProIntegerKeys) {
  KeyReader r;
  Ix ix(IndexKindCdx, 4, 'N');
  // The key is the value plus 2^31, high byte first, so -5 gives 7F FF FF FB and sorts below 5.
  // Fractions are cut toward zero and flagged inexact: 5.5 gives the key of 5, -5.5 that of -5.
  // 3e9 is held at the highest key and flagged; -3e9 and NaN give the zero key with the flag 0.
  struct Case {
    double value;
    const char* bytes;
    int inexact;
  } cases[] = {
      {5.0, "80 00 00 05", 0},  {5.5, "80 00 00 05", 1},       {-5.5, "7F FF FF FB", 1},
      {-5.0, "7F FF FF FB", 0}, {3e9, "FF FF FF FF", 1},       {-3e9, "00 00 00 00", 0},
      {0.0, "80 00 00 00", 0},  {2147483647.0, "FF FF FF FF", 0}, {NAN, "00 00 00 00", 0},
  };
  for (const Case& c : cases) {
    Encoded e = encodeNumber(r, ix, c.value);
    EXPECT_EQ(e.bytes, c.bytes) << c.value;
    EXPECT_EQ(e.inexact, c.inexact) << c.value;
  }
  EXPECT_EQ(decodeNumber(r, ix, "80 00 00 05"), 5.0);
  EXPECT_EQ(decodeNumber(r, ix, "7F FF FF FB"), -5.0);
  for (uint32_t kind : {IndexKindIdx, IndexKindCompactIdx, IndexKindNsx}) {
    Ix other(kind, 4, 'N');
    EXPECT_EQ(encodeNumber(r, other, 5.5).bytes, "80 00 00 05");
  }
}

TEST(IndexKeys, FoxProDoubleKeysKeepTheirOrderAsBytes) {
  KeyReader r;
  Ix ix(IndexKindCdx, 8, 'N');
  // A positive double has its sign bit flipped, 3F F0 to BF F0; a negative one has all its bits
  // complemented, BF F0 00 to 40 0F FF.
  EXPECT_EQ(encodeNumber(r, ix, 1.0).bytes, "BF F0 00 00 00 00 00 00");
  EXPECT_EQ(encodeNumber(r, ix, -1.0).bytes, "40 0F FF FF FF FF FF FF");
  EXPECT_EQ(encodeNumber(r, ix, 1.0).inexact, 0);
  for (double v : {1.0, -1.0, 0.0, 2415021.0, -1e300, 3.25})
    EXPECT_EQ(decodeNumber(r, ix, encodeNumber(r, ix, v).bytes), v);
  EXPECT_LT(encodeNumber(r, ix, -2.0).bytes, encodeNumber(r, ix, -1.0).bytes);
  EXPECT_LT(encodeNumber(r, ix, -1.0).bytes, encodeNumber(r, ix, 0.5).bytes);
  EXPECT_LT(encodeNumber(r, ix, 0.5).bytes, encodeNumber(r, ix, 2.0).bytes);
  // A text key of the same kinds is left as it is.
  Ix text(IndexKindCdx, 8, 'C');
  uint8_t k[kIndexKeyBufferSize] = "ABCDEFGH";
  int inexact;
  r.EncodeSearchKey(k, &text.f, IndexKindCdx, &inexact);
  // The string is read up to the first zero byte, so this also shows that nothing was put right
  // after the eighth character.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(k)), "ABCDEFGH");
}

TEST(IndexKeys, MdxPackedDecimalKeys) {
  uint8_t key[12];
  // The first byte follows the decimal magnitude: 35 for one digit before the point, 37 for three,
  // 32 for 0.001. The second gains 80 for a negative value, and the digits follow from the third
  // byte, two to a byte. Zero has a pattern of its own.
  struct Case {
    double value;
    const char* bytes;
  } cases[] = {
      {1.0, "35 01 10 00 00 00 00 00 00 00 00 00"},
      {-123.45, "37 81 12 34 50 00 00 00 00 00 00 00"},
      {0.0, "FF 03 99 99 99 99 99 99 99 99 99 99"},
      {0.001, "32 01 10 00 00 00 00 00 00 00 00 00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KesCompositeIndexReader::BuildBcdKey(c.value, key), 0);
    EXPECT_EQ(hex(key, 12), c.bytes) << c.value;
  }
  for (double v : {1.0, -123.45, 0.001, 98765.4321, -1e300, 1e-300}) {
    KesCompositeIndexReader::BuildBcdKey(v, key);
    double back;
    KesCompositeIndexReader::BcdKeyToDouble(key, &back);
    // Allows a few units in the last place, since the value passes through decimal digits.
    EXPECT_DOUBLE_EQ(back, v);
  }
  // Subnormal and non-finite values give a zero key and 1.
  for (double v : {1e-310, double(INFINITY), double(NAN)}) {
    EXPECT_EQ(KesCompositeIndexReader::BuildBcdKey(v, key), 1);
    // The buffer still holds the key of an earlier value, so zeros here prove that a failed build
    // clears it.
    EXPECT_EQ(hex(key, 12), "00 00 00 00 00 00 00 00 00 00 00 00");
  }
}

TEST(IndexKeys, MdxPackedDecimalComparison) {
  auto bcd = [](double v) {
    std::string k(12, '\0');
    KesCompositeIndexReader::BuildBcdKey(v, reinterpret_cast<uint8_t*>(k.data()));
    return k;
  };
  auto cmp = [](const std::string& a, const std::string& b) {
    return KesCompositeIndexReader::CompareBcdKeys(reinterpret_cast<const uint8_t*>(a.data()),
                                                   reinterpret_cast<const uint8_t*>(b.data()));
  };
  // Differing signs give exactly 2 or -2; for equal signs just the sign of the result is checked.
  EXPECT_EQ(cmp(bcd(1), bcd(-1)), 2);
  EXPECT_EQ(cmp(bcd(-1), bcd(1)), -2);
  EXPECT_GT(cmp(bcd(-1), bcd(-10)), 0);
  EXPECT_LT(cmp(bcd(-10), bcd(-1)), 0);
  EXPECT_LT(cmp(bcd(1.5), bcd(2.5)), 0);
  EXPECT_LT(cmp(bcd(9), bcd(10)), 0);
  EXPECT_GT(cmp(bcd(-1.5), bcd(-2.5)), 0);
  EXPECT_EQ(cmp(bcd(42.25), bcd(42.25)), 0);
}

TEST(IndexKeys, KesxDatesAndIntegers) {
  KeyReader r;
  // The low byte of keyType is the letter and the next byte picks the stored form, here a signed
  // day count, low byte first.
  Ix date(IndexKindKesx, 4, 'D' | (2u << 8));
  // Day number 2415021 is 1 January 1900, and 364 days later is the day counted as 0.
  const double dec31of1900 = 2415021.0 + 364;
  EXPECT_EQ(encodeNumber(r, date, dec31of1900).bytes, "00 00 00 00");
  EXPECT_EQ(encodeNumber(r, date, 0.0).bytes, "00 00 00 00");  // blank date
  EXPECT_EQ(encodeNumber(r, date, dec31of1900 + 1).bytes, "01 00 00 00");
  EXPECT_EQ(encodeNumber(r, date, 2415021.0).bytes, "94 FE FF FF");  // 1 January 1900: -364
  EXPECT_EQ(decodeNumber(r, date, "01 00 00 00"), dec31of1900 + 1);
  // The zero key is shared by the blank date and 31 December 1900, and is read back as blank.
  EXPECT_EQ(decodeNumber(r, date, "00 00 00 00"), 0.0);
  EXPECT_EQ(encodeNumber(r, date, 1e300).bytes, "FF FF FF 7F");  // clamped, not overflowed

  Ix integer(IndexKindKesx, 4, 'N' | (3u << 8));
  // The lowest 32-bit integer marks a blank, and -7.9 below is cut toward zero to -7.
  EXPECT_EQ(encodeNumber(r, integer, 0.0).bytes, "00 00 00 80");  // blank
  EXPECT_EQ(encodeNumber(r, integer, -7.9).bytes, "F9 FF FF FF");
  EXPECT_EQ(decodeNumber(r, integer, "F9 FF FF FF"), -7.0);

  Ix real(IndexKindKesx, 8, 'N' | (5u << 8));
  EXPECT_EQ(encodeNumber(r, real, 2.5).bytes, encodeNumber(r, Ix(IndexKindNdx, 8, 'N'), 2.5).bytes);
}

TEST(IndexKeys, ComparisonByKindAndType) {
  KeyReader r;
  auto compare = [&](IndexFile& ix, const void* page, const void* search, int n, char t) {
    // The comparison depends on the selected record's kind and flags, so it is selected anew
    // before each call.
    r.SelectIndex(&ix, true);
    return r.CompareIndexKeys(static_cast<const uint8_t*>(page),
                              static_cast<const uint8_t*>(search), n, t);
  };
  // Text: ABC before abc, equal when case is ignored; compared up to n.
  Ix text(IndexKindCdx, 3, 'C');
  EXPECT_LT(compare(text, "ABC", "abc", 3, 'C'), 0);
  r.keyCompareNoCase = 1;
  EXPECT_EQ(compare(text, "ABC", "abc", 3, 'C'), 0);
  // The switch belongs to the reader, not to the index, and would carry over into the comparisons
  // below.
  r.keyCompareNoCase = 0;
  EXPECT_EQ(compare(text, "ABX", "ABC", 2, 'C'), 0);

  // NDX numbers compare as doubles; FoxPro binary keys as bytes.
  Ix ndx(IndexKindNdx, 8, 'N');
  double a = -2, b = 1;
  EXPECT_LT(compare(ndx, &a, &b, 8, 'N'), 0);
  Ix fox(IndexKindCdx, 4, 'N');
  // The keys hold zero bytes, so a comparison that stopped at the first one would find them equal.
  EXPECT_GT(compare(fox, "\x80\0\0\x02", "\x80\0\0\x01", 4, 'N'), 0);

  // kesx: integers signed, text by text.
  Ix kesx(IndexKindKesx, 4, 'N' | (3u << 8));
  // As plain bytes -1 (FF FF FF FF) would sort above 1 (01 00 00 00).
  int32_t neg = -1, pos = 1;
  EXPECT_LT(compare(kesx, &neg, &pos, 4, 'N'), 0);

  // The descending flag turns NTX and MDX comparisons round, not CDX ones.
  Ix ntx(IndexKindNtx, 3, 'C');
  ntx->descending = 1;
  EXPECT_GT(compare(ntx, "ABC", "ABD", 3, 'C'), 0);
  Ix mdx(IndexKindMdx, 3, 'C');
  mdx->descending = 1;
  EXPECT_GT(compare(mdx, "ABC", "ABD", 3, 'C'), 0);
  Ix cdx(IndexKindCdx, 3, 'C');
  // The flag is set as for the two kinds above, yet ABC must still come out below ABD.
  cdx->descending = 1;
  EXPECT_LT(compare(cdx, "ABC", "ABD", 3, 'C'), 0);
}

}  // namespace
}  // namespace kes
