// Seeks and steps over index files of every kind made by the fixture
// writer, with pages small enough to give trees of several levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "tests/data/files/reader_harness.h"

namespace kes::test {
namespace {

using ixw::KeyEntry;

// Checks that index files made from known key entries give those entries back by seek and by step.
// The tests have an ixw writer turn entries into bytes, write these to a scratch path and open it
// through OpenedIndex, or in the last test through the reader itself. A seek gives 0 for a hit, 8
// when it stands on the following key in index order and 7 when no key follows; a step gives 9 or
// 11 once it runs off an end. Steps start from the place the previous call left, so the order of
// calls within a test matters.
struct Built {
  std::string path;
  std::string tag;
  char keyType = 0;  // set after opening (FoxPro kinds)
};

// Makes ascending keys with gaps between them, so a test can seek a value that is absent: with
// step 2, count 3 gives K002, K004 and K006 under records 101, 102 and 103. Records differ from
// positions, which shows up a reader that confuses the two. Keep count * step at 999 or less, or
// the keys outgrow the four bytes the callers declare.
std::vector<KeyEntry> textEntries(int count, int step = 2) {
  std::vector<KeyEntry> e;
  for (int i = 1; i <= count; ++i) {
    char k[16];
    std::snprintf(k, sizeof k, "K%03d", i * step);
    e.push_back({k, uint32_t(100 + i)});
  }
  return e;
}

// One index of the named kind over 4-byte text keys.
Built buildText(const std::string& kind, const std::vector<KeyEntry>& entries, int perPage) {
  // The same page limit goes to each kind, through the FoxSpec for those that take one and
  // directly for the rest.
  ixw::TreeOptions tree{perPage};
  ixw::FoxSpec fox;
  fox.keyLength = 4;
  fox.tree = tree;
  if (kind == "ndx") return {writeScratch("t.ndx", ixw::ndxFile(entries, {4, false, false, "KEY", tree})), "", 0};
  if (kind == "ntx") return {writeScratch("t.ntx", ixw::ntxFile(entries, {4, 0, false, "KEY", tree})), "", 0};
  if (kind == "idx") return {writeScratch("t.idx", ixw::idxFile(entries, fox)), "", 'C'};
  if (kind == "compact") return {writeScratch("c.idx", ixw::compactIdxFile(entries, fox)), "", 'C'};
  if (kind == "cdx") {
    // A second tag with keys of its own proves that the reader picks the tag asked for: OTHER
    // holds just K002 to K006, so landing there would miss K008, and would find keys where NAME is
    // empty. NAME is asked for in lower case, so the lookup has to ignore case.
    ixw::TagSpec other{"OTHER", textEntries(3), fox};
    return {writeScratch("t.cdx", ixw::cdxFile({other, {"NAME", entries, fox}})), "name", 'C'};
  }
  if (kind == "mdx")
    return {writeScratch("t.mdx", ixw::mdxFile({{"NAME", entries, fox, 'C'}})), "NAME", 0};
  if (kind == "nsx") return {writeScratch("t.nsx", ixw::nsxFile({{"NAME", entries, fox, 'C'}})), "NAME", 0};
  if (kind == "kesx")
    return {writeScratch("t.kesx", ixw::kesxFile(entries, {4, 1, false, "KEY", tree})), "", 0};
  if (kind == "wdx") {
    // This kind is a list file with one NDX work file per tag in the same directory. The position
    // of a name in the list is the number given to wdxWorkName, so NAME, second in the list, must
    // lead to work file 1 and not to the three keys of work file 0.
    std::string dir = scratchDir("wdx");
    writeFile(dir + "/LIST.wdx", ixw::wdxListFile("WORKBASE", {"FIRST", "NAME"}));
    writeFile(dir + "/" + ixw::wdxWorkName("WORKBASE", 0),
              ixw::ndxFile(textEntries(3), {4, false, false, "A", tree}));
    writeFile(dir + "/" + ixw::wdxWorkName("WORKBASE", 1),
              ixw::ndxFile(entries, {4, false, false, "KEY", tree}));
    return {dir + "/LIST.wdx", "NAME", 0};
  }
  // A kind without a branch above fails the test here; the empty Built merely satisfies the return
  // type.
  ADD_FAILURE() << kind;
  return {};
}

// The parameter is the kind name that buildText compares.
class EveryKind : public ::testing::TestWithParam<std::string> {};

// Runs the same walk over one kind with two page limits. The exact result codes matter as much as
// the keys, since they tell a caller which end was reached.
TEST_P(EveryKind, SeeksStepsAndEnds) {
  const auto entries = textEntries(40);
  // Three keys per page spread the 40 keys over at least 14 pages, so seeks descend and steps
  // cross from page to page; the second round sets the limit to 0.
  for (int perPage : {3, 0}) {
    SCOPED_TRACE(perPage);
    Built b = buildText(GetParam(), entries, perPage);
    OpenedIndex o(b.path, b.tag, b.keyType);
    ASSERT_EQ(o.openResult, 0) << o.reader.indexStatus;

    // Every key is found with its record.
    for (const KeyEntry& e : entries) {
      uint32_t rec = 0;
      // A failed seek leaves nothing useful to compare, so it stops the test, while a wrong record
      // or key is reported and the loop goes on.
      ASSERT_EQ(o.seekText(e.key, &rec), 0) << e.key;
      EXPECT_EQ(rec, e.record) << e.key;
      // Reading the current key must not depend on the seek's own output: it returns the key again
      // from the position kept in the index.
      Step c = o.current();
      EXPECT_EQ(c.result, 0);
      EXPECT_EQ(c.key, e.key);
    }
    // Between two keys: 8, standing on the next greater; before all: the
    // first; past all: 7.
    EXPECT_EQ(o.seekText("K023"), 8);
    // All keys are even, so K023 is absent and K024 follows it.
    EXPECT_EQ(o.current().key, "K024");
    EXPECT_EQ(o.seekText("A"), 8);
    EXPECT_EQ(o.current().key, "K002");
    EXPECT_EQ(o.seekText("K999"), 7);
    // A shorter compare length finds the first key that begins so.
    EXPECT_EQ(o.seekText("K05"), 0);
    EXPECT_EQ(o.current().key, "K050");

    // Forward over every key, then past the end.
    ASSERT_EQ(o.seekText("K002"), 0);
    Step s = o.current();
    std::vector<std::string> seen;
    // The walk starts with the current key, because next moves before it reads; starting with next
    // would lose K002. The step that ends the loop stays in s for the check of its code.
    for (; s.result == 0; s = o.next()) seen.push_back(s.key);
    EXPECT_EQ(s.result, 9);
    // Stepping again past the end has to stay there and not wrap round or start over.
    EXPECT_EQ(o.next().result, 9);
    ASSERT_EQ(seen.size(), entries.size());
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], entries[i].key);
    // From past the end a step back gives the last key.
    Step last = o.previous();
    EXPECT_EQ(last.result, 0);
    EXPECT_EQ(last.key, "K080");

    // Backward over every key, then before the first.
    ASSERT_EQ(o.seekText("K080"), 0);
    // Begins with the record under the seek, for the same reason as the forward walk.
    std::vector<uint32_t> back{o.current().record};
    for (s = o.previous(); s.result == 0; s = o.previous()) back.push_back(s.record);
    EXPECT_EQ(s.result, 11);
    EXPECT_EQ(o.previous().result, 11);
    ASSERT_EQ(back.size(), entries.size());
    // Backward order mirrors the entries: back[0] is record 140 of K080, the last of 40, and
    // back[39] is record 101 of K002.
    for (size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i], entries[entries.size() - 1 - i].record);
    // And from before the first, forward again.
    EXPECT_EQ(o.next().key, "K002");
  }
}

// Each name must have a branch in buildText, and a new kind added there is tested only once it is
// named here as well.
INSTANTIATE_TEST_SUITE_P(Kinds, EveryKind,
                         ::testing::Values("ndx", "ntx", "idx", "compact", "cdx", "mdx", "nsx",
                                           "kesx", "wdx"));

TEST(IndexSearch, StepsBeforeAnySeekAndOnAnEmptyIndex) {
  const auto entries = textEntries(5);
  Built b = buildText("cdx", entries, 0);
  OpenedIndex o(b.path, b.tag, b.keyType);
  ASSERT_EQ(o.openResult, 0);
  // Without a seek there is no current key, and next reports 9 although the index holds five keys;
  // it does not begin at the first one.
  EXPECT_EQ(o.next().result, 9);

  // With no keys at all, seeks and steps alike give 7, not the 9 or 11 of a walk that ran off an
  // end of a filled index.
  for (const char* kind : {"ndx", "cdx", "ntx", "nsx", "mdx", "kesx"}) {
    SCOPED_TRACE(kind);
    Built e = buildText(kind, {}, 0);
    OpenedIndex empty(e.path, e.tag, e.keyType);
    ASSERT_EQ(empty.openResult, 0);
    EXPECT_EQ(empty.seekText("K001"), 7);
    EXPECT_EQ(empty.next().result, 7);
    EXPECT_EQ(empty.previous().result, 7);
    EXPECT_EQ(empty.current().result, 7);
  }
}

// The keys are 4-byte integers while the value sought is a double, so fractions and values outside
// the integer range must still land on the right side of each key.
TEST(IndexSearch, FoxProIntegerSeekStandsOnTheNextKey) {
  std::vector<KeyEntry> entries;
  // Adding 100 keeps the record numbers positive: -7 gets record 93 and 5 gets 105.
  for (int v : {-7, -5, 1, 5, 6, 9}) entries.push_back({ixw::foxIntKey(v), uint32_t(v + 100)});
  ixw::FoxSpec fox;
  fox.keyLength = 4;
  fox.type = 'N';
  OpenedIndex o(writeScratch("i.cdx", ixw::cdxFile({{"NUM", entries, fox}})), "NUM", 'N');
  ASSERT_EQ(o.openResult, 0);
  uint32_t rec = 0;
  // 5.5 lies between 5 and 6 and must stand on 6. Cutting it down to 5 would report a hit that is
  // not there.
  EXPECT_EQ(o.seekNumber(5.5), 8);
  EXPECT_EQ(o.current().number, 6.0);
  EXPECT_EQ(o.seekNumber(5.0, &rec), 0);
  EXPECT_EQ(rec, 105u);
  EXPECT_EQ(o.current().number, 5.0);
  // The negative case tells rounding down from cutting towards zero: -5.5 cut to -5 would be a
  // false hit, yet the answer is 8, standing on -5.
  EXPECT_EQ(o.seekNumber(-5.5), 8);
  EXPECT_EQ(o.current().number, -5.0);
  // 3e9 and -3e9 do not fit a signed 32-bit integer. Wrapped round, 3e9 would turn negative and
  // stand on -7, and -3e9 would turn positive and find nothing, just the reverse of what is
  // expected.
  EXPECT_EQ(o.seekNumber(3e9), 7);
  EXPECT_EQ(o.seekNumber(-3e9), 8);
  EXPECT_EQ(o.current().number, -7.0);
  EXPECT_EQ(o.next().number, -5.0);
}

TEST(IndexSearch, DescendingFoxProAndNsxTagsStandOnTheKeyBefore) {
  std::vector<KeyEntry> entries;
  // Entries go to these writers in ascending order even though the tags are descending; the NTX
  // and MDX test has to reverse its entries first.
  for (int v : {1, 3, 5}) entries.push_back({ixw::foxDoubleKey(v), uint32_t(v)});
  ixw::FoxSpec fox;
  fox.keyLength = 8;
  fox.type = 'N';
  fox.descending = true;
  for (bool nsx : {false, true}) {
    SCOPED_TRACE(nsx);
    std::string path = nsx ? writeScratch("d.nsx", ixw::nsxFile({{"DESC", entries, fox, 'N'}}))
                           : writeScratch("d.cdx", ixw::cdxFile({{"DESC", entries, fox}}));
    // The key type is set from outside for the CDX file only; the NSX writer was given 'N' with
    // the tag.
    OpenedIndex o(path, "DESC", nsx ? 0 : 'N');
    ASSERT_EQ(o.openResult, 0);
    // In a descending index the key that follows a missing value is the next smaller one: 4 stands
    // on 3, and 6, above them all, stands on 5.
    EXPECT_EQ(o.seekNumber(4), 8);
    EXPECT_EQ(o.current().number, 3.0);
    uint32_t rec = 0;
    EXPECT_EQ(o.seekNumber(3, &rec), 0);
    EXPECT_EQ(rec, 3u);
    EXPECT_EQ(o.current().number, 3.0);
    EXPECT_EQ(o.seekNumber(6), 8);
    EXPECT_EQ(o.current().number, 5.0);
    // Nothing is smaller than 0 here, so no key follows it in index order.
    EXPECT_EQ(o.seekNumber(0), 7);
    // Index order is 5, 3, 1.
    ASSERT_EQ(o.seekNumber(5), 0);
    EXPECT_EQ(o.next().number, 3.0);
    EXPECT_EQ(o.next().number, 1.0);
    // The end codes go with the key values, not with the direction of the step: next runs off
    // below the smallest key and gives 11, and previous runs off above the largest and gives 9.
    EXPECT_EQ(o.next().result, 11);
    ASSERT_EQ(o.seekNumber(5), 0);
    EXPECT_EQ(o.previous().result, 9);
  }
}

TEST(IndexSearch, DescendingNtxAndMdxStoreTheirKeysInIndexOrder) {
  auto entries = textEntries(12);
  // The first entry is now K024 with record 112 and the last K002 with record 101. Expected orders
  // below are read from this reversed list.
  std::reverse(entries.begin(), entries.end());
  ixw::FoxSpec fox;
  fox.keyLength = 4;
  fox.descending = true;
  // Twelve keys at three per page need at least four pages, so the descending walk has to cross
  // page borders.
  fox.tree.keysPerPage = 3;
  for (bool mdx : {false, true}) {
    SCOPED_TRACE(mdx);
    std::string path =
        mdx ? writeScratch("d.mdx", ixw::mdxFile({{"DESC", entries, fox, 'C'}}))
            : writeScratch("d.ntx", ixw::ntxFile(entries, {4, 0, true, "KEY", fox.tree}));
    OpenedIndex o(path, mdx ? "DESC" : "");
    ASSERT_EQ(o.openResult, 0);
    // K013 is absent, and going down from it the next key is K012.
    EXPECT_EQ(o.seekText("K013"), 8);
    EXPECT_EQ(o.current().key, "K012");
    // K024 comes first in index order, so the walk from here must meet all twelve records.
    ASSERT_EQ(o.seekText("K024"), 0);
    std::vector<uint32_t> order;
    for (Step s = o.current(); s.result == 0; s = o.next()) order.push_back(s.record);
    ASSERT_EQ(order.size(), entries.size());
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], entries[i].record);
  }
}

// An NTX separator is a key with its own record, not a copy of one in a leaf. A walk that only
// went from leaf to leaf would skip K006.
TEST(IndexSearch, NtxStepsThroughTheParentSeparator) {
  // Two keys per page: a root of separators over leaves.
  const auto entries = textEntries(5);
  OpenedIndex o(writeScratch("s.ntx", ixw::ntxFile(entries, {4, 0, false, "KEY", {2}})));
  ASSERT_EQ(o.openResult, 0);
  // K002 K004 | K006 | K008 K010: the last key of the first leaf, then the
  // separator, then the first key of the next leaf.
  ASSERT_EQ(o.seekText("K004"), 0);
  EXPECT_EQ(o.next().key, "K006");
  EXPECT_EQ(o.next().key, "K008");
  // The way back from K008 passes the same separator before it enters the first leaf at its last
  // key.
  EXPECT_EQ(o.previous().key, "K006");
  EXPECT_EQ(o.previous().key, "K004");
  // A seek past every key of a leaf lands on the separator.
  uint32_t rec = 0;
  EXPECT_EQ(o.seekText("K006", &rec), 0);
  EXPECT_EQ(rec, 103u);
  // K005 belongs after K004, where the first leaf has no more keys, so the search must climb to
  // the separator to find the next greater one.
  EXPECT_EQ(o.seekText("K005"), 8);
  EXPECT_EQ(o.current().key, "K006");
}

TEST(IndexSearch, NumericKeysOfEveryKind) {
  const double values[] = {-123.45, -10, -1, 0.5, 1, 7.25, 1e6, 2415021};
  // Takes the key encoder as an argument, so one list of values serves each file format. Records
  // count from 1 anew on each call, in the ascending order of values.
  auto entriesOf = [&](auto keyOf) {
    std::vector<KeyEntry> e;
    uint32_t r = 1;
    for (double v : values) e.push_back({keyOf(v), r++});
    return e;
  };
  struct Case {
    const char* name;
    std::string path;
    std::string tag;
    char keyType;
  };
  ixw::FoxSpec fox8;
  fox8.keyLength = 8;
  fox8.type = 'N';
  fox8.tree.keysPerPage = 3;
  // A copy of fox8 that keeps its type and page limit; just the key length changes, to the 12
  // bytes of an MDX number key.
  ixw::FoxSpec bcd = fox8;
  bcd.keyLength = 12;
  std::vector<Case> cases = {
      {"ndx", writeScratch("n.ndx", ixw::ndxFile(entriesOf(ixw::leDouble), {8, true, false, "N", {3}})), "", 0},
      {"cdx", writeScratch("n.cdx", ixw::cdxFile({{"N", entriesOf(ixw::foxDoubleKey), fox8}})), "N", 'N'},
      {"idx", writeScratch("n.idx", ixw::idxFile(entriesOf(ixw::foxDoubleKey), fox8)), "", 'N'},
      {"nsx", writeScratch("n.nsx", ixw::nsxFile({{"N", entriesOf(ixw::foxDoubleKey), fox8, 'N'}})), "N", 0},
      {"mdx N", writeScratch("n.mdx", ixw::mdxFile({{"N", entriesOf(ixw::mdxNumberKey), bcd, 'N'}})), "N", 0},
      {"mdx D", writeScratch("d.mdx", ixw::mdxFile({{"D", entriesOf(ixw::leDouble), fox8, 'D'}})), "D", 0},
      {"kesx", writeScratch("n.kesx", ixw::kesxFile(entriesOf(ixw::leDouble), {8, 5, false, "N", {3}})), "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenedIndex o(c.path, c.tag, c.keyType);
    ASSERT_EQ(o.openResult, 0) << o.reader.indexStatus;
    uint32_t expected = 1;
    for (double v : values) {
      uint32_t rec = 0;
      ASSERT_EQ(o.seekNumber(v, &rec), 0) << v;
      EXPECT_EQ(rec, expected++);
      // Compared with a small tolerance, because a value such as -123.45 has no exact binary form
      // and one of the formats does not store it as a double.
      EXPECT_DOUBLE_EQ(o.current().number, v);
    }
    // 2 falls between 1 and 7.25, so the larger neighbour is expected.
    EXPECT_EQ(o.seekNumber(2.0), 8);
    EXPECT_EQ(o.current().number, 7.25);
    EXPECT_EQ(o.seekNumber(-1000), 8);
    EXPECT_DOUBLE_EQ(o.current().number, -123.45);
    EXPECT_EQ(o.seekNumber(3e6), 7);
    // The seek for 3e6 found nothing to stand on, so the walk needs a fresh start at the first
    // key.
    ASSERT_EQ(o.seekNumber(-1000), 8);
    std::vector<double> seen;
    for (Step s = o.current(); s.result == 0; s = o.next()) seen.push_back(s.number);
    ASSERT_EQ(seen.size(), std::size(values));
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_DOUBLE_EQ(seen[i], values[i]);
  }
}

// Pages as full as their kind allows, of numeric keys: every key is found
// with its record, a value between two keys stands on the larger, one
// below them all on the first, and one above them all finds nothing.
TEST(IndexSearch, NumericSeeksOverFullPages) {
  std::vector<double> values;
  // Gives 1, 4, 7 and so on up to 1798. The gap of 3 leaves room for value + 1, which is never a
  // key.
  for (int i = 0; i < 600; ++i) values.push_back(1 + 3.0 * i);
  auto entriesOf = [&](auto keyOf) {
    std::vector<KeyEntry> e;
    for (size_t i = 0; i < values.size(); ++i) e.push_back({keyOf(values[i]), uint32_t(i + 1)});
    return e;
  };
  // The NTX file keeps numbers as text six characters wide, so the value sought has to be put in
  // the same form as the stored keys.
  auto ntxText = [](double v) { return ixw::ntxNumberKey(v, 6, 0); };
  ixw::FoxSpec fox8;
  fox8.keyLength = 8;
  fox8.type = 'N';
  struct Case {
    const char* name;
    std::string path;
    std::string tag;
    char keyType;
  };
  std::vector<Case> cases = {
      {"ntx", writeScratch("f.ntx", ixw::ntxFile(entriesOf(ntxText), {6, 0, false, "N", {}})), "", 'N'},
      {"cdx", writeScratch("f.cdx", ixw::cdxFile({{"N", entriesOf(ixw::foxDoubleKey), fox8}})), "N", 'N'},
      {"compact idx", writeScratch("f.idx", ixw::compactIdxFile(entriesOf(ixw::foxDoubleKey), fox8)), "", 'N'},
      {"ndx", writeScratch("f.ndx", ixw::ndxFile(entriesOf(ixw::leDouble), {8, true, false, "N", {}})), "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenedIndex o(c.path, c.tag, c.keyType);
    ASSERT_EQ(o.openResult, 0) << o.reader.indexStatus;
    // Hides the difference between text and number keys behind seek and currentValue, so the loop
    // below can treat all four files alike.
    const bool text = o.index->kind == IndexKindNtx;
    auto seek = [&](double v, uint32_t* rec) { return text ? o.seekText(ntxText(v), rec) : o.seekNumber(v, rec); };
    auto currentValue = [&] {
      Step s = o.current();
      return text ? std::stod(s.key) : s.number;
    };
    for (size_t i = 0; i < values.size(); ++i) {
      uint32_t rec = 0;
      ASSERT_EQ(seek(values[i], &rec), 0) << values[i];
      EXPECT_EQ(rec, i + 1);
      // After the hit on 4, the seek for 5 must stand on 7. After the last value, 1798, the seek
      // for 1799 has no larger key and gives 7.
      ASSERT_EQ(seek(values[i] + 1, &rec), i + 1 < values.size() ? 8 : 7) << values[i] + 1;
      if (i + 1 < values.size()) EXPECT_EQ(currentValue(), values[i + 1]);
    }
    uint32_t rec = 0;
    // 0 lies below the smallest value, 1, and stands on it.
    EXPECT_EQ(seek(0, &rec), 8);
    EXPECT_EQ(currentValue(), values.front());
  }
}

// A page read once is kept: with every page overwritten under the open
// index each key is still found, until the buffers are prepared again for
// the next run, which reads the file anew.
TEST(IndexSearch, PagesAreKeptUntilTheBuffersArePreparedAgain) {
  const std::vector<KeyEntry> entries = textEntries(400);
  const std::string bytes = ixw::ntxFile(entries, {4, 0, false, "KEY", {}});
  const std::string path = writeScratch("kept.ntx", bytes);
  OpenedIndex o(path);
  ASSERT_EQ(o.openResult, 0);
  // Stops at the first key that is missing or has another record. The first call also loads the
  // pages that the second call relies on.
  auto everyKeyFound = [&] {
    for (const KeyEntry& e : entries) {
      uint32_t rec = 0;
      if (o.seekText(e.key, &rec) != 0 || rec != e.record) return false;
    }
    return true;
  };
  ASSERT_TRUE(everyKeyFound());
  std::string blank(bytes.size(), '\0');
  // The first 1,024 bytes are put back and the length stays the same, so only what follows the
  // header block turns to zeros.
  blank.replace(0, 1024, bytes, 0, 1024);
  writeFile(path, blank);
  // A page read again from disk would now hold no keys, so success shows that the kept copies were
  // used. The pages touched by the first pass must therefore all fit in the buffers; many more
  // entries could break this check.
  EXPECT_TRUE(everyKeyFound());
  IndexFile* list[1] = {o.index};
  // Preparing the buffers gives up the kept pages, so the next seek meets the zeros on disk and
  // even the first key is gone.
  ASSERT_EQ(o.reader.PrepareIndexBuffers(list, false), 0);
  EXPECT_EQ(o.seekText(entries.front().key), 7);
}

// An MDX key for 0 comes in two forms: FF 03 and ten 99 bytes, sorting
// above every positive key, or 34 01 and zeros (the exponent of 0.x, no
// digits), sorting below them. A seek for 0 finds either; without a zero
// key it stands where the first form sorts.
TEST(IndexSearch, MdxZeroKeyInEitherForm) {
  // The length is given explicitly because the key contains zero bytes, at which the string would
  // otherwise end.
  const std::string low("\x34\x01\0\0\0\0\0\0\0\0\0\0", 12);
  struct Case {
    const char* name;
    std::vector<std::string> keys;  // in file order
    int zeroRecord;                 // 0: no zero key
  };
  const std::string m1 = ixw::mdxNumberKey(-1), half = ixw::mdxNumberKey(0.5), two = ixw::mdxNumberKey(2);
  const Case cases[] = {
      {"high form", {m1, half, two, ixw::mdxNumberKey(0)}, 4},
      {"low form", {m1, low, half, two}, 2},
      {"none", {m1, half, two}, 0},
  };
  ixw::FoxSpec bcd;
  bcd.keyLength = 12;
  bcd.type = 'N';
  // Two keys per page put the four keys of the first two cases on more than one page, so a search
  // for both forms cannot rely on looking at one page.
  bcd.tree.keysPerPage = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<KeyEntry> entries;
    // The record is the position in the list counted from 1, which is what zeroRecord refers to.
    for (const std::string& k : c.keys) entries.push_back({k, uint32_t(entries.size() + 1)});
    OpenedIndex o(writeScratch("z.mdx", ixw::mdxFile({{"N", entries, bcd, 'N'}})), "N");
    ASSERT_EQ(o.openResult, 0);
    uint32_t record = 0;
    if (c.zeroRecord) {
      ASSERT_EQ(o.seekNumber(0, &record), IndexOnKey);
      EXPECT_EQ(record, uint32_t(c.zeroRecord));
      EXPECT_EQ(o.current().number, 0.0);
    } else {
      // The high form sorts above every other key, so without a zero key nothing follows that
      // place, although 0.5 and 2 are greater than 0.
      EXPECT_EQ(o.seekNumber(0), IndexNothing);
    }
    // The other keys are found as before.
    ASSERT_EQ(o.seekNumber(0.5, &record), IndexOnKey);
    // The low form sits before 0.5 and moves it from record 2 to record 3; the high form comes
    // last and moves nothing.
    EXPECT_EQ(record, c.zeroRecord == 2 ? 3u : 2u);
  }
}

// Among negative numbers text order and number order differ: as plain text "-0001.00" precedes
// "-0012.50", yet -1 is the larger. Seeks and steps must follow the numbers.
TEST(IndexSearch, ClipperNumericKeysWithNegativeNumbers) {
  std::vector<KeyEntry> entries;
  uint32_t r = 1;
  for (double v : {-100.0, -12.5, -1.0, 0.0, 3.25, 12.5})
    entries.push_back({ixw::ntxNumberKey(v, 8, 2), r++});
  OpenedIndex o(writeScratch("n.ntx", ixw::ntxFile(entries, {8, 2, false, "AMOUNT", {2}})), "",
                'N');
  ASSERT_EQ(o.openResult, 0);
  uint32_t rec = 0;
  EXPECT_EQ(o.seekText("-0012.50", &rec), 0);
  EXPECT_EQ(rec, 2u);
  EXPECT_EQ(o.current().key, "-0012.50");
  // -5 lies between -12.5 and -1, so the seek stands on -1, and the next step crosses from the
  // negative keys to zero.
  EXPECT_EQ(o.seekText("-0005.00"), 8);
  EXPECT_EQ(o.current().key, "-0001.00");
  EXPECT_EQ(o.next().key, "00000.00");
  EXPECT_EQ(o.seekText("00010.00"), 8);
  EXPECT_EQ(o.current().key, "00012.50");
}

TEST(IndexSearch, KesxDatesIntegersAndRecordNumbers) {
  const double jan1 = 2415021.0;
  std::vector<KeyEntry> dates;
  // Day 0 stands for the blank date and is passed as 0, not as jan1. The records are the day plus
  // 1: 1, 365, 366 and 40001.
  for (int d : {0, 364, 365, 40000}) dates.push_back({ixw::kesxDateKey(d ? jan1 + d : 0), uint32_t(d + 1)});
  OpenedIndex o(writeScratch("d.kesx", ixw::kesxFile(dates, {4, 2, false, "DATE", {}})));
  ASSERT_EQ(o.openResult, 0);
  // The type word carries the letter in its low byte and, in the byte above, the number 2 that was
  // given to the writer.
  EXPECT_EQ(o.index->keyType, uint32_t('D' | (2u << 8)));
  uint32_t rec = 0;
  EXPECT_EQ(o.seekNumber(0.0, &rec), 0);  // the blank date is key 0
  EXPECT_EQ(rec, 1u);
  // The record is not checked, because the entries for day 0 and day 364 share key 0 and either
  // could be the one found.
  EXPECT_EQ(o.seekNumber(jan1 + 364, &rec), 0);  // 31 December 1900 is also 0
  EXPECT_EQ(o.seekNumber(jan1 + 365, &rec), 0);
  EXPECT_EQ(rec, 366u);
  EXPECT_EQ(o.current().number, jan1 + 365);
  EXPECT_EQ(o.seekNumber(jan1 + 1000), 8);
  EXPECT_EQ(o.current().number, jan1 + 40000);

  // A stored record number 0 is record 1.
  std::vector<KeyEntry> ints = {{ixw::le32(-5), 1}, {ixw::le32(7), 2}};
  OpenedIndex i(writeScratch("i.kesx", ixw::kesxFile(ints, {4, 3, false, "N", {}})));
  ASSERT_EQ(i.openResult, 0);
  // -5 is stored as the bytes FB FF FF FF. Compared byte by byte or as unsigned it would sort
  // above 7, so finding it first shows a signed comparison.
  EXPECT_EQ(i.seekNumber(-5, &rec), 0);
  EXPECT_EQ(rec, 1u);
  EXPECT_EQ(i.next().number, 7.0);
}

TEST(IndexSearch, NsxLeavesWithEscapesRepeatsAndNarrowRecords) {
  // Keys with runs, 0xFF bytes and repeats, under 2- and 3-byte records.
  std::vector<KeyEntry> entries;
  // The last letter is added separately because a hex escape takes in all hex digits that follow:
  // "\xFFC" would be read as one escape and not as FF and then C.
  const std::string keys[] = {std::string("AAAAAAAB"), std::string("AAAAAAAB"), std::string("AAAAB\xFF\xFF", 7) + "C",
                              std::string("AB\xFF\xFF\xFF\xFF\xFF", 7) + "Z", "B       ", "BB      ",
                              "BBBBBBBB", "C1      ", "C1      ", "C2      "};
  uint32_t r = 1;
  // Records run from 1000 to 10000, too large for one byte but within the two bytes of the
  // narrowest width tested.
  for (const auto& k : keys) entries.push_back({k, r++ * 1000});
  for (int width : {2, 3, 4}) {
    for (int perPage : {0, 2}) {
      // Puts both settings in one number: 32 means 3-byte records and two keys per page.
      SCOPED_TRACE(width * 10 + perPage);
      ixw::FoxSpec fox;
      fox.keyLength = 8;
      fox.tree.keysPerPage = perPage;
      ixw::TagSpec tag{"T", entries, fox, 'C', width};
      OpenedIndex o(writeScratch("e.nsx", ixw::nsxFile({tag})), "T");
      ASSERT_EQ(o.openResult, 0);
      o.reader.ansiData = 1;  // keep the 0xFF bytes as they are
      // Must stand on the first of the two equal keys, or the walk would come out one short of the
      // ten entries.
      ASSERT_EQ(o.seekText(keys[0]), 0);
      std::vector<Step> seen;
      for (Step s = o.current(); s.result == 0; s = o.next()) seen.push_back(s);
      ASSERT_EQ(seen.size(), entries.size());
      for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].key, entries[i].key) << i;
        EXPECT_EQ(seen[i].record, entries[i].record) << i;
      }
      uint32_t rec = 0;
      EXPECT_EQ(o.seekText("C1      ", &rec), 0);
      // The repeated key has records 8000 and 9000, and the seek must give the first. As the
      // eighth and ninth entries, the two can fall on different leaves when a page holds two keys.
      EXPECT_EQ(rec, 8000u);
    }
  }
}

TEST(IndexSearch, OemKeysAreReadAsAnsi) {
  // 0x81 is u-umlaut in the OEM set and 0xFC in ANSI.
  std::vector<KeyEntry> entries = {{"M\x81LL", 1}, {"ZZZZ", 2}};
  ixw::FoxSpec fox;
  fox.keyLength = 4;
  for (const char* kind : {"cdx", "ndx"}) {
    SCOPED_TRACE(kind);
    std::string path = std::string(kind) == "cdx"
                           ? writeScratch("o.cdx", ixw::cdxFile({{"T", entries, fox}}))
                           : writeScratch("o.ndx", ixw::ndxFile(entries, {4, false, false, "K", {}}));
    OpenedIndex o(path, std::string(kind) == "cdx" ? "T" : "", std::string(kind) == "cdx" ? 'C' : 0);
    ASSERT_EQ(o.openResult, 0);
    // "A" sorts before both keys, so the seek reaches the first key without spelling the umlaut in
    // either character set.
    EXPECT_EQ(o.seekText("A"), 8);
    EXPECT_EQ(o.current().key, "M\xFCLL");
    // Changed on the open reader: the same stored key must now come back with its byte untouched.
    o.reader.ansiData = 1;
    EXPECT_EQ(o.seekText("A"), 8);
    EXPECT_EQ(o.current().key, "M\x81LL");
  }
}

// Opens more indexes than there are buffers and steps them in turn, so a reader that kept a
// position in a shared page instead of in the index would mix them up.
TEST(IndexSearch, BuffersAreSharedOutOfTwentyAndIndexesKeepTheirPositions) {
  const auto entries = textEntries(60);
  Built b = buildText("cdx", entries, 3);
  Built n = buildText("ntx", entries, 3);

  KesCompositeIndexReader reader;
  std::vector<IndexFile*> open;
  // Even numbers open the CDX file and odd ones the NTX file, so neighbours in the list differ in
  // kind.
  for (int i = 0; i < 25; ++i) {
    IndexFile* ix = nullptr;
    ASSERT_EQ(reader.OpenIndex(i % 2 ? n.path : b.path, &ix, 0, i % 2 ? "" : "name"), 0);
    if (!(i % 2)) ix->keyType = 'C';
    open.push_back(ix);
  }
  std::vector<IndexFile*> three(open.begin(), open.begin() + 3);
  reader.PrepareIndexBuffers(three, false);
  // 20 shared among 3 is 6 each with 2 left over, and the first two indexes get one more.
  EXPECT_EQ(three[0]->bufferBudget, 7);
  EXPECT_EQ(three[1]->bufferBudget, 7);
  EXPECT_EQ(three[2]->bufferBudget, 6);
  // The new division replaces the earlier one. With 25 indexes the first 20 get one buffer each
  // and the last five get none.
  reader.PrepareIndexBuffers(open, false);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(open[size_t(i)]->bufferBudget, i < 20 ? 1 : 0) << i;

  // The last indexes have no buffer of their own: they borrow and read
  // through the work page, and every index keeps its own place.
  char key[kIndexKeyBufferSize];
  uint32_t rec;
  for (size_t i = 0; i < open.size(); ++i)
    ASSERT_EQ(reader.SeekIndexValue(open[i], entries[i].key.data(), &rec, 4), 0);
  // The rounds are the outer loop on purpose: between two steps of one index all the others have
  // moved, so pages held in common have changed hands.
  for (int round = 1; round <= 10; ++round)
    for (size_t i = 0; i < open.size(); ++i) {
      ASSERT_EQ(reader.IndexSkipNext(open[i], key, &rec), 0);
      // Index i began at entry i, so after a given round it stands at i + round. The highest
      // position reached is 24 + 10 = 34, well inside the 60 entries.
      EXPECT_EQ(std::string(key, 4), entries[i + size_t(round)].key) << i << " " << round;
      EXPECT_EQ(rec, entries[i + size_t(round)].record);
    }
  for (size_t i = 0; i < open.size(); ++i) {
    // Ten steps forward and one back leave index i at entry i + 9.
    ASSERT_EQ(reader.IndexSkipPrevious(open[i], key, &rec), 0);
    EXPECT_EQ(std::string(key, 4), entries[i + 9].key);
  }
  // Needs the index pointers, so it comes before the loop that closes them.
  reader.FreeIndexKeyBuffers(open, false);
  for (IndexFile* ix : open) EXPECT_EQ(reader.CloseIndex(ix), 0);
}

}  // namespace
}  // namespace kes::test
