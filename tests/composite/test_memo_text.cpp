/*
 * Feeds memo texts to the composite and compares what its memo window shows with what should be
 * printed. A fake source answers either from a string held per field or from a byte string
 * standing for a memo file, and the fixture gives a memo field a window whose start and limit tell
 * where its text lies. FillMemoWindow then turns raw text into shown text: the tests call it to
 * begin, read the value, and pass back how many bytes they used until it comes up empty. The read
 * cache is also driven directly, without a window.
 */
#include <gtest/gtest.h>

#include <map>

#include "expr/app_expr.h"
#include "model/value_header.h"
#include "output/field_picture.h"
#include "output/font_table.h"
#include "platform/codepage.h"
#include "tests/document/expr_doc_fixture.h"

using namespace kes;
using kes::test::EngineFixture;

namespace {

// Memo texts by field: in memory, or as a memo file whose blocks carry an
// 8-byte header and whose text is OEM.
struct Texts : MemoTextSource {
  // Keyed by record and not by name, so several fields called "M" in one test each keep their own
  // text. A field with no entry here is read through ReadAt from the file string.
  std::map<const FieldRecord*, std::string> memory;
  std::string file;
  int headerBytes = 0;
  int reads = 0;
  bool failReads = false;
  const uint8_t* TextInMemory(const FieldRecord& f, int64_t, int64_t, int64_t* size) override {
    auto it = memory.find(&f);
    if (it == memory.end()) return nullptr;
    *size = int64_t(it->second.size());
    // Points into the map's own string, so it stays valid only until that field's entry is
    // assigned again or removed.
    return reinterpret_cast<const uint8_t*>(it->second.data());
  }
  // The offset counts from the start of the whole file, not from the memo's block. A failure gives
  // -1, an offset at or past the end gives 0, and a read across the end is cut short: 20 bytes
  // asked at 190 of a 200-byte file return 10.
  int ReadAt(const FieldRecord&, int64_t, int64_t offset, uint8_t* out, int count) override {
    ++reads;
    if (failReads || offset < 0) return -1;
    if (offset >= int64_t(file.size())) return 0;
    int n = int(std::min<int64_t>(count, int64_t(file.size()) - offset));
    std::memcpy(out, file.data() + offset, size_t(n));
    return n;
  }
  int HeaderBytes(const FieldRecord&, int64_t) override { return headerBytes; }
};

struct Memo : EngineFixture {
  Texts texts;
  // Owns the value buffers. A field's value points inside its block, past the header, so the
  // record frees nothing and a block lives as long as the fixture.
  std::vector<std::unique_ptr<uint8_t[]>> blocks;
  std::vector<std::unique_ptr<uint32_t[]>> works;

  void SetUp() override {
    EngineFixture::SetUp();
    c->SetMemoSource(&texts);
  }
  void TearDown() override {
    // The source is a member of this fixture and is destroyed before the base class, so the
    // composite must let go of it first.
    c->SetMemoSource(nullptr);
    EngineFixture::TearDown();
  }
  // A memo field whose text is held in memory.
  FieldRecord* memoOf(const char* name, const std::string& text, uint32_t format = 0) {
    FieldRecord* f = field(name, kKindMemo);
    f->format = format;
    texts.memory[f] = text;
    window(f, 0, int32_t(text.size()));
    return f;
  }
  // Lays a zeroed header directly in front of the value, which is where headerOf looks for it.
  // Start and position begin equal; for a text in memory they are 0 and the limit is its length,
  // while a memo file passes the offset of its block and -1 for a length not known.
  void window(FieldRecord* f, int32_t start, int32_t limit) {
    blocks.emplace_back(new uint8_t[sizeof(ValueHeader) + kMemoWindowBytes + 2]());
    works.emplace_back(new uint32_t[kMemoCells]());
    ValueHeader* h = new (blocks.back().get()) ValueHeader();
    h->workBuffer = works.back().get();
    h->start = h->position = start;
    h->limit = limit;
    f->value = blocks.back().get() + sizeof(ValueHeader);
  }
  // The whole printed text: windows filled and consumed until empty.
  std::string printed(FieldRecord* f, int step = kMemoCells) {
    std::string out;
    // The count -1 sends the window back to the start of the text, so the same field can be
    // printed again; the call with 0 then fills it without using anything up.
    EXPECT_EQ(c->FillMemoWindow(f, f->value, -1, false), 0);
    EXPECT_EQ(c->FillMemoWindow(f, f->value, 0, false), 0);
    // The bound only stops a window that never empties from hanging the test.
    for (int round = 0; round < 100000; ++round) {
      std::string w(reinterpret_cast<const char*>(f->value));
      if (w.empty()) break;
      // The last window may hold less than a step, and only bytes really shown may be reported as
      // used.
      size_t n = std::min<size_t>(size_t(step), w.size());
      out += w.substr(0, n);
      EXPECT_EQ(c->FillMemoWindow(f, f->value, int32_t(n), false), 0);
    }
    return out;
  }
};

// Rewinds by hand what a fill carries on from: the position, the fill state and the text still
// shown. The next fill then starts over, under whatever settings the test has changed meanwhile.
std::string restart(CKesComposite* c, FieldRecord* f) {
  headerOf(f->value)->position = headerOf(f->value)->start;
  headerOf(f->value)->fillState = 0;
  f->value[0] = 0;
  EXPECT_EQ(c->FillMemoWindow(f, f->value, 0, false), 0);
  return reinterpret_cast<const char*>(f->value);
}

}  // namespace

// One line break, with its two bytes in either order, prints as a space, while two or more in a
// row stay as newlines; a soft return (0x8D) counts as one break, with or without its line feed. A
// style code is swallowed only if it is well formed, so P10.5 vanishes but P10.55 prints as typed.
// A code cut off by the end of the text is dropped if it could still have become valid ("<B"), and
// kept if not ("<Q").
TEST_F(Memo, LineBreaksCodesAndPlainText) {
  struct Case {
    const char *text, *shown;
  } cases[] = {
      {"one\r\ntwo", "one two"},
      {"one\n\rtwo", "one two"},
      {"para\r\n\r\nnext", "para\n\nnext"},
      {"a\n\n\nb", "a\n\n\nb"},
      {"tab\there", "tab here"},
      {"bell\x07gone", "bellgone"},
      {"lone\rcr", "lonecr"},
      {"soft\x8D\nreturn", "soft return"},
      {"lone\x8Dsoft", "lone soft"},
      {"soft\x8D\n\r\nbreaks", "soft\n\nbreaks"},
      {"two << one", "two < one"},
      {"<X>kept", "<X>kept"},
      {"<B>bold<N>", "bold"},
      {"<P1000>big", "<P1000>big"},
      {"<P10.5>ok", "ok"},
      {"<P10.55>no", "<P10.55>no"},
      {"<P>no", "<P>no"},
      {"<R>\r\nkept", "\nkept"},
      {"<RB>x", "<RB>x"},
      {"<BN>x", "<BN>x"},
      {"<BB>x", "<BB>x"},
      {"<Fnone>x", "<Fnone>x"},
      {"end<B", "end"},
      {"end<Q", "end<Q"},
      {"stop\x1Ahidden", "stop"},
      {"nul\0hidden", "nul"},
      {"\\NOSUCH\\ x", "\\NOSUCH\\ x"},
  };
  for (const Case& k : cases) {
    FieldRecord* f = memoOf("M", k.text);
    EXPECT_EQ(printed(f), k.shown) << k.text;
  }
}

// Each cell is two bytes, the character and then its style, and the work buffer holds one word per
// cell: the size in tenths of a point above the typeface. The style bits add up, bold 1, italic 2,
// underline 4, so BI gives 3 and UB gives 5. D returns to the field's own style, 8.
TEST_F(Memo, StylesInAttributeMode) {
  FieldRecord* f = memoOf("M", "<B>bold<N>plain<D>own<BI>both<P12>big<UB>ub", 0x40);
  f->style = 0x8;
  f->pointSize = 90;
  f->typeface = 3;
  ASSERT_EQ(c->FillMemoWindow(f, f->value, -1, true), 0);
  ASSERT_EQ(c->FillMemoWindow(f, f->value, 0, true), 0);
  std::string chars, styles;
  const uint32_t* work = headerOf(f->value)->workBuffer;
  std::vector<uint32_t> words;
  for (int i = 0; f->value[i * 2]; ++i) {
    chars += char(f->value[i * 2]);
    styles += char('0' + f->value[i * 2 + 1]);
    words.push_back(work[i]);
  }
  EXPECT_EQ(chars, "boldplainownbothbigub");
  EXPECT_EQ(styles, "111100000888333333355");
  EXPECT_EQ(words[0], (90u << 16) | 3u);
  // Cell 18 is the "g" of "big": P12 makes the size 120 and leaves the typeface and the style 3
  // alone.
  EXPECT_EQ(words[18], (120u << 16) | 3u);
  // UB is taken; BU would not be (bold before underline refuses it).
  FieldRecord* g = memoOf("G", "<BU>x", 0x40);
  c->FillMemoWindow(g, g->value, -1, true);
  c->FillMemoWindow(g, g->value, 0, true);
  EXPECT_EQ(g->value[0], '<');
  // Without the attribute format the cells are single bytes.
  FieldRecord* h = memoOf("H", "<B>x");
  c->FillMemoWindow(h, h->value, 0, true);
  EXPECT_STREQ(reinterpret_cast<const char*>(h->value), "x");
}

TEST_F(Memo, FontCodeNamesAFaceOfTheFontTable) {
  doc.output().m_FontTable.append(FontEntryValues{"Arial"});
  doc.output().m_FontTable.append(FontEntryValues{"Courier New"});
  FieldRecord* f = memoOf("M", "<F Courier New>x<Fx>y", 0x40);
  c->FillMemoWindow(f, f->value, 0, true);
  EXPECT_EQ(f->value[0], 'x');
  // Courier New was appended second and has index 1. The blank after F is skipped, and a name
  // matching no face leaves the code as text, its "<" in the second cell at byte 2.
  EXPECT_EQ(headerOf(f->value)->workBuffer[0] & 0xFFFF, 1u);
  EXPECT_EQ(f->value[2], '<');
}

TEST_F(Memo, FieldInserts) {
  slot(0, "ORD");
  FieldRecord* name = field("NAME", 0, 0);
  name->width = name->columnWidth = 10;
  name->kind |= kKindNeeded;
  uint8_t nameValue[16] = "  Smith   ";
  name->value = nameValue;
  FieldRecord* amount = field("AMOUNT", kKindNumeric | kKindNeeded, 0);
  amount->format = kNumFixed;
  amount->width = 8;
  amount->decimals = 2;
  uint8_t amountValue[8];
  storeDouble(amountValue, 12.5);
  amount->value = amountValue;
  FieldRecord* dotted = field("DOTTED", kKindNeeded, 0);
  dotted->width = dotted->columnWidth = 6;
  // Byte 183 prints as a blank but is not trimmed as one: the value comes out as "a b" and two
  // blanks, where the real blanks around Smith are lost.
  uint8_t dottedValue[8] = {'a', 183, 'b', ' ', 183, 0};
  dotted->value = dottedValue;
  // Inserts print as the run prints the fields: by their formats.
  FieldRecord* price = field("PRICE", kKindNumeric | kKindNeeded, 0);
  price->format = kNumCurrency;
  price->width = 10;
  price->decimals = 2;
  uint8_t priceValue[8];
  storeDouble(priceValue, 1234.5);
  price->value = priceValue;
  uint8_t whenValue[12] = {};
  DateRecord may4;
  may4.year = 1999, may4.month = 5, may4.day = 4;
  int32_t day = 0;
  ASSERT_EQ(KesAppExpr::DateToDayNumber(may4, &day), 0);
  storeDay(whenValue, day);
  // One buffer serves three fields: the day number in the first four bytes, then the time as a
  // double in microseconds, here 47,100 seconds for 13:05.
  storeDouble(whenValue + 4, (13 * 3600 + 5 * 60) * 1e6);
  FieldRecord* when = field("WHEN", kKindDate | kKindNeeded, 0);
  when->format = 0x2010;
  when->width = 10;
  when->value = whenValue;
  FieldRecord* at = field("AT", kKindTime | kKindNeeded, 0);
  at->format2 = kTime24Hour;
  at->width = 8;
  at->value = whenValue;
  FieldRecord* stamp = field("STAMP", kKindDateTime | kKindNeeded, 0);
  stamp->format = 0x1000;
  stamp->format2 = kShowDatePart | kShowTimePart | kTime24Hour;
  stamp->width = 20;
  stamp->value = whenValue;
  // A character field prints its whole value, whatever its width.
  FieldRecord* longer = field("LONGER", kKindNeeded, 0);
  longer->width = 4;
  longer->columnWidth = 12;
  uint8_t longerValue[16] = "Tallahassee";
  longer->value = longerValue;

  // The closing backslash may be missing; the name then ends at the blank, which is still printed.
  // A name may carry its table's alias, and one that matches no field leaves the text untouched.
  struct Case {
    const char *text, *shown;
  } cases[] = {
      {"Dear \\NAME\\, hello", "Dear Smith, hello"},
      {"Total \\ORD.AMOUNT\\!", "Total 12.50!"},
      {"Sum \\AMOUNT ok", "Sum 12.50 ok"},
      {"\\DOTTED\\|", "a b  |"},
      {"\\MISSING\\ stays", "\\MISSING\\ stays"},
      {"at end \\NAME", "at end Smith"},
      {"Pay \\PRICE\\.", "Pay $1,234.50."},
      {"On \\WHEN\\.", "On 04/05/1999."},
      {"At \\AT\\.", "At 13:05."},
      {"Stamped \\STAMP\\.", "Stamped 05/04/99 13:05."},
      {"To \\LONGER\\.", "To Tallahassee."},
  };
  for (const Case& k : cases) {
    FieldRecord* f = memoOf("M", k.text);
    EXPECT_EQ(printed(f), k.shown) << k.text;
  }
  // A memo cannot be inserted.
  FieldRecord* other = memoOf("OTHER", "x");
  (void)other;
  FieldRecord* f = memoOf("M", "\\OTHER\\");
  EXPECT_EQ(printed(f), "\\OTHER\\");
  // The values are arrays local to this test while the records live on, so no record may keep
  // pointing at them.
  for (FieldRecord* g = c->firstField(); g; g = g->nextInList) g->value = nullptr;
}

TEST_F(Memo, WindowsMoveOnAcrossInserts) {
  slot(0, "ORD");
  FieldRecord* name = field("NAME", kKindNeeded, 0);
  name->width = name->columnWidth = 20;
  uint8_t value[24] = "abcdefghijklmnopqrst";
  name->value = value;
  std::string text;
  std::string expected;
  for (int i = 0; i < 60; ++i) {
    text += "word" + std::to_string(i) + " \\NAME\\ ";
    expected += "word" + std::to_string(i) + " abcdefghijklmnopqrst ";
  }
  FieldRecord* f = memoOf("M", text);
  // A step of 1 stops at every byte, so also inside every inserted name, and the larger steps cut
  // at other places; the joined text must not depend on it.
  for (int step : {1, 7, 100, 255}) EXPECT_EQ(printed(f, step), expected) << step;
  name->value = nullptr;
}

TEST_F(Memo, MemoFileThroughTheCacheInOem) {
  FieldRecord* f = field("M", kKindMemo);
  // OEM e-acute, e-grave, and a soft return with its line feed (not the
  // OEM i-grave that byte 141 stands for).
  std::string body = "Caf\x82\x8D\ncr\x8Ame";
  // The block starts at 64 and its header takes 8 bytes, so the text begins at 72. With no limit
  // given, the 0x1A ends it and the junk behind must not show.
  texts.file = std::string(64, 'x') + std::string(8, '\0') + body + "\x1A" + "junk";
  texts.headerBytes = 8;
  window(f, 64, -1);
  EXPECT_EQ(printed(f), "Caf\xE9 cr\xE8me");
  c->m_memoTextsAnsi = true;
  EXPECT_EQ(restart(c, f), "Caf\x82 cr\x8Ame");  // ANSI: no conversion
  c->m_memoTextsAnsi = false;
  EXPECT_GT(c->memoCache().loads(), 0);

  // A failing read ends the fill with 1, the status saying why.
  c->MemoCache(1);
  texts.failReads = true;
  headerOf(f->value)->position = 64;
  EXPECT_EQ(c->FillMemoWindow(f, f->value, 0, false), 1);
  EXPECT_STREQ(c->GetEngineErrorText(c->status()), "Cannot read memo file");
}

TEST(MemoReadCache, ThreeSourcesTwoBlocksEach) {
  Texts texts;
  texts.file.resize(200);
  // Each byte equals its own offset, so the value read tells where it came from.
  for (size_t i = 0; i < texts.file.size(); ++i) texts.file[i] = char(i);
  FieldRecord f;
  MemoReadCache cache;
  uint8_t b = 0;
  ASSERT_EQ(cache.ReadByte(texts, f, 1, 0, 0, 200, 25, &b), 0);
  EXPECT_EQ(b, 25);
  EXPECT_EQ(cache.loads(), 1);
  cache.ReadByte(texts, f, 1, 0, 0, 200, 39, &b);
  EXPECT_EQ(cache.loads(), 1);  // same block (20-39)
  cache.ReadByte(texts, f, 1, 0, 0, 200, 45, &b);
  cache.ReadByte(texts, f, 1, 0, 0, 200, 21, &b);
  // Offset 45 loads a second block (40-59) beside the first, so going back to 21 costs no load.
  EXPECT_EQ(cache.loads(), 2);  // two blocks held
  for (int key = 2; key <= 4; ++key) cache.ReadByte(texts, f, key, 0, 0, 200, 0, &b);
  // Source 1 was the last of the list and gave its entry away.
  int before = cache.loads();
  cache.ReadByte(texts, f, 1, 0, 0, 200, 25, &b);
  EXPECT_EQ(cache.loads(), before + 1);
  EXPECT_EQ(cache.ReadByte(texts, f, 1, 0, 0, 200, 200, &b), 1);
  // The limit applies to the index within the text, not to the file offset: index 29 is inside a
  // length of 30 and reads byte 10 + 29 = 39. An index equal to the length, as above, returns 1.
  EXPECT_EQ(cache.ReadByte(texts, f, 1, 10, 10, 30, 29, &b), 0);
  EXPECT_EQ(b, 39);
}

// Random texts of codes, inserts and line breaks never leave the window
// or the text (the sanitizers watch).
TEST_F(Memo, RandomTextsStayInBounds) {
  slot(0, "ORD");
  FieldRecord* name = field("NAME", kKindNeeded, 0);
  name->width = name->columnWidth = 8;
  uint8_t value[16] = "filler";
  name->value = value;
  static const char kPieces[][8] = {"<", ">", "\\", "NAME", "B", "P1", ".", "\r", "\n", " ", "<<", "R", "x", "\x1A", "F", "\t"};
  // A fixed seed gives the same texts on every run, so a failure can be repeated.
  uint32_t seed = 7;
  for (int round = 0; round < 300; ++round) {
    std::string text;
    int pieces = int(seed % 400);
    for (int i = 0; i < pieces; ++i) {
      seed = seed * 1103515245u + 12345u;
      // Taken from the upper bits because the low bits of such a generator repeat after a few
      // steps; the low four alone would cycle every 16 pieces.
      text += kPieces[(seed >> 16) % 16];
    }
    FieldRecord* f = memoOf("M", text, (round & 1) ? 0x40 : 0);
    bool attributes = round & 1;
    c->FillMemoWindow(f, f->value, -1, attributes);
    // The count can reach 299 and is the same for all 50 calls, whatever the window shows, so it
    // may claim more bytes than are there.
    for (int k = 0; k < 50; ++k) c->FillMemoWindow(f, f->value, int(seed % 300), attributes);
    seed = seed * 1103515245u + 12345u;
  }
  name->value = nullptr;
}
