/*
 * Checks that numbers and padded text written by a ByteWriter come back through a ByteReader in
 * the same order, and that a read past the end gives zero or nothing and leaves the reader failed.
 */
#include <gtest/gtest.h>

#include "platform/bytes.h"

using kes::ByteReader;
using kes::ByteWriter;

TEST(Bytes, WriterAndReaderRoundTripLittleEndian) {
  ByteWriter w;
  w.u8(0xAB);
  w.u16(0x1234);
  w.i32(-2);
  w.f64(1.5);
  w.text("AB", 4);
  // The literal is split so that \x3F does not swallow the hex digits A and B.
  EXPECT_EQ(w.str(), std::string("\xAB\x34\x12\xFE\xFF\xFF\xFF\0\0\0\0\0\0\xF8\x3F" "AB\0\0", 19));
  ByteReader r(w.buffer());
  EXPECT_EQ(r.u8(), 0xAB);
  EXPECT_EQ(r.u16(), 0x1234);
  EXPECT_EQ(r.i32(), -2);
  EXPECT_EQ(r.f64(), 1.5);
  EXPECT_EQ(r.text(4), "AB");
  EXPECT_TRUE(r.ok());
  EXPECT_TRUE(r.atEnd());
}

TEST(Bytes, ShortReadFailsWithoutReadingPastTheEnd) {
  const uint8_t data[3] = {1, 2, 3};
  ByteReader r(data, 3);
  EXPECT_EQ(r.u16(), 0x0201);
  EXPECT_EQ(r.u32(), 0u);  // only one byte left
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.u8(), 0);  // stays failed
  char buf[4] = {9, 9, 9, 9};
  ByteReader r2(data, 3);
  EXPECT_FALSE(r2.bytes(buf, 4));
  EXPECT_EQ(buf[0], 0);
  ByteReader r3(data, 3);
  EXPECT_FALSE(r3.seek(4));
  EXPECT_TRUE(ByteReader(data, 3).seek(3));
  EXPECT_TRUE(ByteReader(data, 3).view(5).empty());
}
