// Word-wrapped fields: the lines a text breaks into, counted and measured,
// the run each line becomes, memo windows moving on, and the items that
// wait below a field that stretches.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "model/value_header.h"
#include "output/escapes.h"
#include "platform/codepage.h"
#include "tests/output/run_fixture.h"

using namespace kes;
using namespace kes::test;

namespace {

// A run as text: escapes as <code:args>, a doubled 27 as <ESC>.
std::string decode(const uint8_t* run, int length) {
  std::string s;
  TextRunReader reader(run, size_t(length));
  RunToken t;
  while (reader.next(t)) {
    if (t.kind == RunToken::Text) {
      for (size_t i = 0; i < t.length; ++i)
        s += t.text[i] == kEsc ? std::string("<ESC>") : std::string(1, char(t.text[i]));
      continue;
    }
    s += "<" + std::to_string(t.code);
    for (int i = 0; i < t.argumentCount; ++i) s += (i ? "," : ":") + std::to_string(t.args[i]);
    s += ">";
  }
  if (reader.truncated()) s += "<cut>";
  return s;
}

// Only the characters of a run.
std::string textOf(const uint8_t* run, int length) {
  std::string s;
  TextRunReader reader(run, size_t(length));
  RunToken t;
  while (reader.next(t))
    if (t.kind == RunToken::Text) s.append(reinterpret_cast<const char*>(t.text), t.length);
  return s;
}

struct WrapFixture : RunFixture {
  uint8_t value[300] = {};
  FieldRecord* field = nullptr;

  FieldRecord* character(const std::string& text, int width, uint32_t format = kTextWrapped) {
    std::memcpy(value, text.data(), std::min(text.size(), sizeof value - 1));
    report.setLines({kBandRecord, kBandRecord, kBandRecord, kBandRecord});
    field = report.field(0, 0, 0, format, width, value);
    return field;
  }
  // Every line of the field, as BuildItemText asks for them; runs[i] is
  // the run of line i (empty when the line held only blanks).
  std::vector<std::string> lines(std::vector<std::string>* runs = nullptr) {
    std::vector<std::string> out;
    int continuing = 1, held = 0;
    field->wrapPos = 0;
    field->outputState = 0;
    uint8_t buffer[kItemTextSize];
    for (int guard = 0; continuing > 0 && guard < 100; ++guard) {
      const int textLength = int(std::strlen(reinterpret_cast<char*>(value)));
      const int n = run.WrapFieldLine(buffer, field, &continuing, kBandRecord, field->isMemo() ? 0 : textLength,
                                      0, &held, 0);
      EXPECT_LE(n, int(kItemTextSize) - 36);
      out.push_back(textOf(buffer, n));
      if (runs) runs->push_back(decode(buffer, n));
    }
    return out;
  }
};

using Lines = std::vector<std::string>;

}  // namespace

TEST(WordWrap, CountedLinesBreakAfterBlanksAndHyphens) {
  struct Case {
    const char* text;
    int width;
    Lines lines;
  } cases[] = {
      {"alpha beta gamma", 10, {"alpha beta", "gamma"}},
      {"alphabetagamma", 5, {"alpha", "betag", "amma"}},
      {"well-known fact", 8, {"well-", "known", "fact"}},
      // An empty paragraph still takes its line; a final break adds none.
      {"a\n\nb", 10, {"a", "", "b"}},
      {"a\n", 10, {"a"}},
      // Blanks after a line break stay, blanks after a wrap go.
      {"x\n  b", 10, {"x", "  b"}},
      {"one two   three", 7, {"one two", "three"}},
      // A hyphen after a blank or "(" is no break point.
      {"ab (-cd ef", 6, {"ab", "(-cd", "ef"}},
  };
  for (const Case& c : cases) {
    WrapFixture t;
    t.character(c.text, c.width);
    EXPECT_EQ(t.lines(), c.lines) << c.text;
  }
}

TEST(WordWrap, MeasuredLinesFollowTheDriverWidths) {
  // The recording driver answers 20 for a character and the width itself
  // for ordinal 4: a field of 100 takes five characters.
  struct Case {
    const char* text;
    Lines lines;
  } cases[] = {
      {"abcd efgh", {"abcd", "efgh"}},           // the blank that no longer fits ends the line
      {"abcdefgh ij", {"abcde", "fgh", "ij"}},   // one word wider than the field is cut
      {"ab cdefg", {"ab", "cdefg"}},
  };
  for (const Case& c : cases) {
    WrapFixture t;
    t.character(c.text, 30)->options = kOptSizedInches;
    t.field->fixedWidth = 100;
    EXPECT_EQ(t.lines(), c.lines) << c.text;
  }
  // Nothing fits at all: each character still takes a line of its own.
  WrapFixture t;
  t.character("abc", 30)->options = kOptSizedInches;
  t.field->fixedWidth = 10;
  EXPECT_EQ(t.lines(), (Lines{"a", "b", "c"}));
}

TEST(WordWrap, RunsCarryJustificationAndRightAlignment) {
  struct Case {
    const char* text;
    uint32_t align;
    int left, right;
    Lines runs;
  } cases[] = {
      // Counted: 10 characters of the width of "x" (20); the last line has
      // no pair. The field's edges, 30 and 150 of the layout's 100 to the
      // inch, stand at 29 and 144 of the screen's 96.
      {"alpha beta gamma", 0x200, 30, 130,
       {"<1:29><4:200><12:0,0,0><3:0,0,100>alpha beta<4>", "<1:29><12:0,0,0><3:0,0,100>gamma"}},
      {"a\nbb", 0x300, 50, 150, {"<5><12:0,0,0><3:0,0,100>a<8:144>", "<5><12:0,0,0><3:0,0,100>bb<8:144>"}},
      // A justified line that ends at a line break has no pair either.
      {"a\nb", 0x200, 0, 100, {"<1:0><12:0,0,0><3:0,0,100>a", "<1:0><12:0,0,0><3:0,0,100>b"}},
  };
  for (const Case& c : cases) {
    WrapFixture t;
    t.character(c.text, 10, kTextWrapped | c.align);
    t.field->left = c.left;
    t.field->right = c.right;
    std::vector<std::string> runs;
    t.lines(&runs);
    EXPECT_EQ(runs, c.runs) << c.text;
  }
}

// A field reaching past the end of the printable width wraps within the
// room left to it (100 layout pixels to an inch, a character 20 wide, so
// 100 pixels hold five); right-aligned lines end at that edge (100 of the
// layout, 96 of the screen); a field that starts at the edge prints
// nothing, in one call.
TEST(WordWrap, AFieldPastThePrintableWidthWrapsWithinIt) {
  struct Case {
    const char* name;
    bool measured;
    uint32_t align;
    int left, printableRight;
    Lines lines;
    const char* firstRun;
  } cases[] = {
      {"counted", false, 0, 0, 100, {"alpha", "beta", "gamma"}, "<1:0><12:0,0,0><3:0,0,100>alpha"},
      {"measured", true, 0, 40, 140, {"alpha", "beta", "gamma"}, "<1:38><12:0,0,0><3:0,0,100>alpha"},
      {"inside the page", false, 0, 0, 1000, {"alpha beta", "gamma"}, "<1:0><12:0,0,0><3:0,0,100>alpha beta"},
      {"right-aligned", false, 0x300, 0, 100, {"alpha", "beta", "gamma"}, "<5><12:0,0,0><3:0,0,100>alpha<8:96>"},
      {"at the edge", false, 0, 100, 100, {""}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WrapFixture t;
    t.run.m_settings.printableRight = c.printableRight;
    t.character("alpha beta gamma", 10, kTextWrapped | c.align);
    if (c.measured) {
      t.field->options = kOptSizedInches;
      t.field->fixedWidth = 200;
    }
    t.field->left = c.left;
    t.field->right = c.left + 200;
    std::vector<std::string> runs;
    EXPECT_EQ(t.lines(&runs), c.lines);
    EXPECT_EQ(runs[0], c.firstRun);
  }
}

TEST(WordWrap, EscapeBytesOfTheTextAreDoubledWithinTheLimit) {
  WrapFixture t;
  std::string text = "a";
  text += char(kEsc);
  text += "b";
  t.character(text, 10);
  std::vector<std::string> runs;
  EXPECT_EQ(t.lines(&runs), (Lines{text}));
  EXPECT_EQ(runs[0], "<1:0><12:0,0,0><3:0,0,100>a<ESC>b");

  // A line of 254 escape bytes keeps every one of them, doubled.
  WrapFixture w;
  w.character(std::string(254, char(kEsc)), 254);
  runs.clear();
  w.lines(&runs);
  ASSERT_GE(runs.size(), 1u);
  EXPECT_EQ(runs[0].find("<cut>"), std::string::npos);
  size_t escapes = 0;
  for (size_t at = 0; (at = runs[0].find("<ESC>", at)) != std::string::npos; at += 5) ++escapes;
  EXPECT_EQ(escapes, 254u);
}

TEST(WordWrap, LogicalFieldsWrapTheirTrueOrFalseText) {
  WrapFixture t;
  t.settings.trueText = "yes indeed  ";
  t.character("", 4)->kind = kKindLogical;
  t.value[0] = 1;
  EXPECT_EQ(t.lines(), (Lines{"yes", "inde", "ed"}));
}

TEST(WordWrap, SemicolonBreaksTheLineWhenTheSettingAsks) {
  WrapFixture t;
  t.character("ab;cd", 10);
  EXPECT_EQ(t.lines(), (Lines{"ab;cd"}));
  WrapFixture s;
  s.run.m_settings.semicolonBreaksLine = true;
  s.character("ab;cd", 10);
  EXPECT_EQ(s.lines(), (Lines{"ab", "cd"}));
}

namespace {

// A memo read through its window from a memo file; moving the
// window on refills it from the text.
// A memo file of Windows-1252 bytes, or a source that holds its memos as
// the engine's text (as a table of another page gives its memos, and a
// long text column its texts).
struct EngineTextMemos : TestMemoFile {
  bool engineText = false;
  const uint8_t* TextInMemory(const FieldRecord&, int64_t memoStart, int64_t, int64_t* size) override {
    if (!engineText || memoStart < 0 || memoStart > int64_t(bytes.size())) return nullptr;
    *size = int64_t(bytes.size()) - memoStart;
    return reinterpret_cast<const uint8_t*>(bytes.data()) + memoStart;
  }
};

struct MemoHost : MemoryReport {
  EngineTextMemos memos;
  alignas(16) uint8_t block[kMemoPairBytes] = {};
  uint8_t* window = block + sizeof(ValueHeader);
  MemoHost() {
    composite.c.SetMemoSource(&memos);
    new (block) ValueHeader{};
    headerOf(window)->start = 0;
  }
  ~MemoHost() { composite.c.SetMemoSource(nullptr); }
};

}  // namespace

// A memo wraps window after window, every word printed in its order and
// no line longer than the field: plain words, Cyrillic words whose lines
// take more bytes than a window of 255 has cells, and 254 emoji (six bytes
// each), every one in another style than the one before, on one line.
TEST(WordWrap, MemoWindowsMoveOnThroughALongText) {
  DriverModule rec{"libkesrecord.so"};
  std::string words, cyrillic, emoji, styled;
  for (int i = 0; i < 400; ++i) words += "word" + std::to_string(i) + " ";
  for (int i = 0; i < 120; ++i) cyrillic += utf8ToCp1252("\u0441\u043b\u043e\u0432\u043e") + std::to_string(i) + " ";
  const std::string smile = utf8ToCp1252("\U0001F600");
  for (int i = 0; i < 254; ++i) {
    styled += (i % 2 ? "<N>" : "<B>") + smile;
    emoji += smile;
  }
  struct Case {
    const char* what;
    std::string memo;
    int width;
    std::string printed;  // the lines joined, a blank after each
    size_t lines;         // 0: any number
    bool engineText;      // the memo comes as the engine's text, not 1252 bytes
  } cases[] = {
      {"plain words", words, 40, words, 0, false},
      {"Cyrillic words", cyrillic, 100, cyrillic, 0, true},
      {"styled emoji", styled, 254, emoji + " ", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoHost host;
    RunParts parts(host, host.engine());
    parts.output.m_hOutputDriver = rec.handle();
    parts.output.m_pJobRecord->set(kJobFillChar, ' ');
    ASSERT_GT(c.memo.size(), size_t(kMemoCells));
    host.memos.bytes = c.memo;
    host.memos.engineText = c.engineText;
    host.setLines({kBandRecord});
    FieldRecord* f = host.field(0, 0, kKindMemo, kTextWrapped, c.width, host.window);
    ASSERT_EQ(host.engine().FillRunMemoWindow(f, host.window), 0);
    const int loadReads = host.memos.reads;
    int continuing = 1, held = 0;
    std::string joined;
    size_t lines = 0;
    uint8_t buffer[kItemTextSize];
    for (int guard = 0; continuing > 0 && guard < 100; ++guard) {
      const int n = parts.run.WrapFieldLine(buffer, f, &continuing, kBandRecord, 0, 0, &held, 0);
      const std::string line = textOf(buffer, n);
      EXPECT_LE(cp1252CharCount(line), size_t(c.width));
      joined += line + " ";
      ++lines;
    }
    EXPECT_EQ(joined, c.printed);
    if (c.lines) EXPECT_EQ(lines, c.lines);
    // The text past the first window was read as the window moved on.
    if (!c.engineText && c.printed.size() > size_t(kMemoCells)) EXPECT_GT(host.memos.reads, loadReads);
    EXPECT_EQ(parts.output.m_RunState, kRunGoOn);
  }

  // A window that cannot be refilled ends the run with the engine's error.
  int continuing = 1, held = 0;
  uint8_t buffer[kItemTextSize];
  MemoHost failing;
  RunParts p2(failing, failing.engine());
  p2.output.m_hOutputDriver = rec.handle();
  failing.memos.bytes = words;
  failing.setLines({kBandRecord});
  FieldRecord* g = failing.field(0, 0, kKindMemo, kTextWrapped, 40, failing.window);
  ASSERT_EQ(failing.engine().FillRunMemoWindow(g, failing.window), 0);
  failing.memos.failAtRead = failing.memos.reads + 1;
  for (int guard = 0; continuing > 0 && guard < 100 && p2.output.RunGoesOn(); ++guard)
    p2.run.WrapFieldLine(buffer, g, &continuing, kBandRecord, 0, 0, &held, 0);
  EXPECT_EQ(p2.output.m_RunState, kRunDriverRefused);
  EXPECT_EQ(failing.shownErrors(), std::vector<std::string>{failing.engineText(3169)});
}

TEST(WordWrap, AFieldEndingAboveANewPageLineHoldsNothingBelowIt) {
  for (bool newPage : {false, true}) {
    WrapFixture t;
    t.character("abc", 10);
    t.report.lines[2].flags = newPage ? kLineNewPage : 0;
    TextItem* below = t.report.text(3, 0, "Below");
    TextItem* beside = t.report.text(3, 500, "Beside");
    int continuing = 1, held = 0;
    uint8_t buffer[kItemTextSize];
    t.field->outputState = kOutContinues;
    t.run.WrapFieldLine(buffer, t.field, &continuing, kBandRecord, 3, 3, &held, 0);
    EXPECT_EQ(continuing, 0);
    EXPECT_EQ(bool(below->outputState & kOutHeld), !newPage);
    EXPECT_EQ(held, newPage ? 0 : 1);
    EXPECT_FALSE(beside->outputState & kOutHeld);
  }
}

TEST(WordWrap, AWrappedFieldHoldsDownTheItemsBelowItInTheRun) {
  RunFixture t;
  MemoryReport& r = t.report;
  r.setLines({kBandPageHeader, kBandRecord, kBandRecord, kBandSummary});
  uint8_t value[64] = {};
  std::strcpy(reinterpret_cast<char*>(value), "alpha beta gamma delta");
  r.text(0, 0, "Head");
  r.field(1, 0, 0, kTextWrapped, 10, value);
  r.text(1, 200, "Right");
  r.text(2, 0, "Below");
  r.text(3, 0, "End");
  r.rows(1);
  t.output.m_pJobRecord->set(kJobPageHeight, 7200);
  t.run.RunReport();
  EXPECT_EQ(t.output.m_RunState, kRunGoOn);
  EXPECT_EQ(t.storedRuns(),
            "<1:0><3:0,0,100><12:0,0,0>Head\n"
            "<1:0><12:0,0,0><3:0,0,100>alpha beta<1:192><3:0,0,100><12:0,0,0>Right\n"
            "<1:0><12:0,0,0><3:0,0,100>gamma\n"
            "<1:0><12:0,0,0><3:0,0,100>delta\n"
            "<1:0><3:0,0,100><12:0,0,0>Below\n"
            "<1:0><3:0,0,100><12:0,0,0>End\n");
}
