// Opening index files: kinds, headers, tag lists, slots and statuses.
#include <gtest/gtest.h>

#include "tests/data/files/reader_harness.h"

namespace kes::test {
namespace {

using ixw::KeyEntry;

std::vector<KeyEntry> someKeys(int n = 5) {
  std::vector<KeyEntry> e;
  for (int i = 0; i < n; ++i) e.push_back({std::string("KEY") + char('A' + i), uint32_t(i + 1)});
  return e;
}

ixw::FoxSpec fox4() {
  ixw::FoxSpec f;
  f.keyLength = 4;
  return f;
}

struct Opened {
  int result;
  int status;
  IndexFile* index;
};

Opened openOnce(KesCompositeIndexReader& r, const std::string& path, const std::string& tag = {}) {
  IndexFile* ix = nullptr;
  int result = r.OpenIndex(path, &ix, 0, tag);
  return {result, r.indexStatus, ix};
}

// Opens and closes again: the result and status of the opening.
Opened tryOpen(KesCompositeIndexReader& r, const std::string& path, const std::string& tag = {}) {
  Opened o = openOnce(r, path, tag);
  if (o.index) r.CloseIndex(o.index);
  o.index = nullptr;
  return o;
}

std::vector<std::string> tagNames(KesCompositeIndexReader& r, const std::string& path) {
  IndexTagEntry* list = nullptr;
  EXPECT_EQ(r.ListIndexTags(path, &list), 0) << r.indexStatus;
  std::vector<std::string> names;
  for (IndexTagEntry* e = list; e; e = e->next) names.push_back(e->name);
  r.FreeIndexTagList();
  return names;
}

TEST(IndexOpen, KindsAndHeadersOfEveryKind) {
  const auto keys = someKeys();
  ixw::FoxSpec desc = fox4();
  desc.descending = true;
  desc.unique = true;
  desc.expression = "UPPER(NAME)  ";
  std::string wdxDir = scratchDir("wdx");
  writeFile(wdxDir + "/L.WDX", ixw::wdxListFile("BASENAME", {"T0"}));
  writeFile(wdxDir + "/BASENAME.W00", ixw::ndxFile(keys, {4, false, true, "W", {}}));
  struct Case {
    std::string path, tag;
    uint32_t kind;
    int pageSize;
    char letter;
    std::string expression;
    int unique, descending;
  } cases[] = {
      {writeScratch("a.ndx", ixw::ndxFile(keys, {4, false, true, "NAME", {}})), "", IndexKindNdx, 512, 'C', "NAME", 1, 0},
      {writeScratch("n.ndx", ixw::ndxFile({}, {8, true, false, "AMT", {}})), "", IndexKindNdx, 512, 'N', "AMT", 0, 0},
      {writeScratch("a.ntx", ixw::ntxFile(keys, {4, 0, true, "NAME", {}})), "", IndexKindNtx, 1024, 'C', "NAME", 0, 1},
      {writeScratch("a.idx", ixw::idxFile(keys, desc)), "", IndexKindIdx, 512, 0, "UPPER(NAME)", 1, 0},
      {writeScratch("c.idx", ixw::compactIdxFile(keys, desc)), "", IndexKindCompactIdx, 512, 0, "UPPER(NAME)", 1, 0},
      {writeScratch("a.cdx", ixw::cdxFile({{"T", keys, desc}})), "T", IndexKindCdx, 512, 0, "UPPER(NAME)", 1, 1},
      {writeScratch("a.mdx", ixw::mdxFile({{"T", keys, desc, 'C'}})), "T", IndexKindMdx, 1024, 'C', "UPPER(NAME)", 1, 1},
      {writeScratch("a.nsx", ixw::nsxFile({{"T", keys, desc, 'C'}})), "T", IndexKindNsx, 1024, 'C', "UPPER(NAME)", 1, 1},
      {writeScratch("a.kesx", ixw::kesxFile(keys, {4, 1, true, "NAME", {}})), "", IndexKindKesx, 1024, 'C', "NAME", 1, 0},
      {wdxDir + "/L.WDX", "t0", IndexKindWdxTag, 512, 'C', "W", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    KesCompositeIndexReader r;
    Opened o = openOnce(r, c.path, c.tag);
    ASSERT_EQ(o.result, 0) << o.status;
    EXPECT_EQ(o.index->kind, c.kind);
    EXPECT_EQ(o.index->pageSize, c.pageSize);
    EXPECT_EQ(char(o.index->keyType & 0xFF), c.letter);
    char letter = 0;
    std::string expression;
    int length = 0, keyLength = 0, unique = -1, descending = -1;
    ASSERT_EQ(r.ReadIndexHeader(o.index, &letter, &expression, &length, &keyLength, &unique,
                                &descending),
              0);
    EXPECT_EQ(expression, c.expression);
    EXPECT_EQ(length, int(c.expression.size()));
    EXPECT_EQ(keyLength, o.index->keyLength);
    EXPECT_EQ(unique, c.unique);
    EXPECT_EQ(descending, c.descending);
    if (c.letter) {
      EXPECT_EQ(letter, c.letter);
    }
    EXPECT_EQ(r.CloseIndex(o.index), 0);
  }
}

TEST(IndexOpen, TheContentDecidesTheKindNotTheName) {
  const auto keys = someKeys();
  KesCompositeIndexReader r;
  // An NDX named .idx and one named .kesx are NDX files. (Byte 14 is the
  // low byte of the keys per page, not read otherwise.)
  std::string ndx = ixw::ndxFile(keys, {4, false, false, "K", {}});
  ndx[14] = char(ndx[14] & ~0x20);
  for (const char* name : {"x.idx", "x.kesx"}) {
    Opened o = openOnce(r, writeScratch(name, ndx));
    ASSERT_EQ(o.result, 0);
    EXPECT_EQ(o.index->kind, IndexKindNdx) << name;
    r.CloseIndex(o.index);
  }
  // With bit 5 of byte 14 set, an .idx is taken for a compact IDX.
  std::string marked = ndx;
  marked[14] = char(marked[14] | 0x20);
  Opened c = openOnce(r, writeScratch("m.idx", marked));
  if (c.result == 0) {
    EXPECT_EQ(c.index->kind, IndexKindCompactIdx);
    r.CloseIndex(c.index);
  } else {
    EXPECT_EQ(c.status, IndexStatusInvalid);
  }
  // A kesx file under any name is a kesx index.
  Opened k = openOnce(r, writeScratch("k.ndx", ixw::kesxFile(keys, {4, 1, false, "NAME", {}})));
  ASSERT_EQ(k.result, 0);
  EXPECT_EQ(k.index->kind, IndexKindKesx);
  r.CloseIndex(k.index);
  // A zero word at 12 marks an MDX under any name; its block size must be 1024.
  std::string mdx = ixw::mdxFile({{"T", keys, fox4(), 'C'}});
  Opened m = openOnce(r, writeScratch("m.dat", mdx), "T");
  ASSERT_EQ(m.result, 0);
  EXPECT_EQ(m.index->kind, IndexKindMdx);
  r.CloseIndex(m.index);
  mdx[22] = 0, mdx[23] = 2;
  EXPECT_EQ(tryOpen(r, writeScratch("b.mdx", mdx), "T").status, IndexStatusBlockSize);
}

TEST(IndexOpen, HeaderChecks) {
  const auto keys = someKeys();
  KesCompositeIndexReader r;
  std::string ndx = ixw::ndxFile(keys, {4, false, false, "K", {}});
  // A trailing end-of-file byte is accepted, two bytes are not.
  EXPECT_EQ(tryOpen(r, writeScratch("one.ndx", ndx + "\x1A")).result, 0);
  EXPECT_EQ(tryOpen(r, writeScratch("two.ndx", ndx + "\x1A\x1A")).status, IndexStatusInvalid);
  // Expression of 255 characters, key length 251, an entry too small for
  // its key, and an empty file.
  EXPECT_EQ(tryOpen(r, writeScratch("e.ndx", ixw::ndxFile(keys, {4, false, false, std::string(255, 'E'), {}}))).status,
            IndexStatusInvalid);
  EXPECT_EQ(tryOpen(r, writeScratch("e2.ndx", ixw::ndxFile(keys, {4, false, false, std::string(254, 'E'), {}}))).result, 0);
  std::string wide = ndx;
  wide[12] = char(251 & 0xFF), wide[13] = 0;
  EXPECT_EQ(tryOpen(r, writeScratch("w.ndx", wide)).status, IndexStatusInvalid);
  std::string narrow = ndx;
  narrow[18] = 4, narrow[19] = 0;
  EXPECT_EQ(tryOpen(r, writeScratch("s.ndx", narrow)).status, IndexStatusInvalid);
  // A file shorter than a header is a damaged index, not a read error.
  EXPECT_EQ(tryOpen(r, writeScratch("z.ndx", "")).status, IndexStatusInvalid);
  EXPECT_EQ(tryOpen(r, writeScratch("short.ndx", ndx.substr(0, 700))).status, IndexStatusInvalid);
  // A missing file, a folder.
  EXPECT_EQ(tryOpen(r, scratchDir("none") + "/missing.ndx").status, IndexStatusCannotOpen);
  EXPECT_EQ(tryOpen(r, scratchDir("folder")).status, IndexStatusCannotOpen);
}

TEST(IndexOpen, TagListsAndTagNames) {
  const auto keys = someKeys();
  ixw::FoxSpec f = fox4();
  KesCompositeIndexReader r;
  // CDX: the directory is sorted by name, and the list is its reverse;
  // two directory pages are walked through their right link.
  std::string cdx = writeScratch("t.cdx", ixw::cdxFile({{"ZETA", keys, f}, {"ALPHA", keys, f}, {"MID", keys, f}}, {2}));
  EXPECT_EQ(tagNames(r, cdx), (std::vector<std::string>{"ZETA", "MID", "ALPHA"}));
  // MDX, wide MDX, NSX: the reverse of the table order.
  std::vector<ixw::TagSpec> tags = {{"FIRST", keys, f, 'C'}, {"SECOND", keys, f, 'C'}};
  EXPECT_EQ(tagNames(r, writeScratch("t.mdx", ixw::mdxFile(tags))), (std::vector<std::string>{"SECOND", "FIRST"}));
  std::string wide = writeScratch("w.mdx", ixw::mdxFile(tags, true));
  EXPECT_EQ(tagNames(r, wide), (std::vector<std::string>{"SECOND", "FIRST"}));
  // The entry size at 26 picks the table (32 at 544, 43 at 555) whatever the
  // version; a file that leaves it 0 goes by its version byte (3: wide).
  std::string version3Narrow = ixw::mdxFile(tags), wideUnsized = ixw::mdxFile(tags, true);
  version3Narrow[0] = 3, version3Narrow[26] = 32;
  wideUnsized[26] = 0;
  EXPECT_EQ(tagNames(r, writeScratch("v3.mdx", version3Narrow)), (std::vector<std::string>{"SECOND", "FIRST"}));
  EXPECT_EQ(tagNames(r, writeScratch("w0.mdx", wideUnsized)), (std::vector<std::string>{"SECOND", "FIRST"}));
  EXPECT_EQ(tagNames(r, writeScratch("t.nsx", ixw::nsxFile(tags))), (std::vector<std::string>{"SECOND", "FIRST"}));
  // Single indexes list no tags.
  for (auto path : {writeScratch("a.ndx", ixw::ndxFile(keys, {4, false, false, "K", {}})),
                    writeScratch("a.ntx", ixw::ntxFile(keys, {4, 0, false, "K", {}})),
                    writeScratch("a.idx", ixw::idxFile(keys, f)),
                    writeScratch("a.kesx", ixw::kesxFile(keys, {4, 1, false, "K", {}}))})
    EXPECT_TRUE(tagNames(r, path).empty()) << path;

  // A tag is found in any case; an empty or unknown name is status 9.
  Opened o = openOnce(r, wide, "second");
  ASSERT_EQ(o.result, 0);
  EXPECT_EQ(o.index->kind, IndexKindMdx);
  r.CloseIndex(o.index);
  EXPECT_EQ(tryOpen(r, wide, "").status, IndexStatusNoTag);
  EXPECT_EQ(tryOpen(r, wide, "THIRD").status, IndexStatusNoTag);
  EXPECT_EQ(tryOpen(r, cdx, "").status, IndexStatusNoTag);
  EXPECT_EQ(tryOpen(r, cdx, "mid").result, 0);
  EXPECT_EQ(r.tagList, nullptr);  // opening frees the list it read
}

TEST(IndexOpen, OemTagNamesAreReadAsAnsi) {
  ixw::FoxSpec f = fox4();
  KesCompositeIndexReader r;
  std::string path = writeScratch("o.cdx", ixw::cdxFile({{"M\x81LL", someKeys(), f}}));
  EXPECT_EQ(tagNames(r, path), std::vector<std::string>{"M\xFCLL"});
  r.ansiData = 1;
  EXPECT_EQ(tagNames(r, path), std::vector<std::string>{"M\x81LL"});
}

TEST(IndexOpen, BadTagCountsAndListFiles) {
  const auto keys = someKeys();
  KesCompositeIndexReader r;
  std::string nsx = ixw::nsxFile({{"T", keys, fox4(), 'C'}});
  nsx[2] = 48;
  EXPECT_EQ(tryOpen(r, writeScratch("b.nsx", nsx), "T").status, IndexStatusInvalid);
  std::string mdx = ixw::mdxFile({{"T", keys, fox4(), 'C'}});
  mdx[28] = 0;
  EXPECT_EQ(tryOpen(r, writeScratch("b.mdx", mdx), "T").status, IndexStatusInvalid);

  std::string dir = scratchDir("wdx");
  std::string list = ixw::wdxListFile("BASE0001", {"A"});
  writeFile(dir + "/base0001.w00", ixw::ndxFile(keys, {4, false, false, "K", {}}));
  writeFile(dir + "/ok.wdx", list);
  Opened ok = openOnce(r, dir + "/ok.wdx", "A");  // the work file's name in another case
  ASSERT_EQ(ok.result, 0);
  r.CloseIndex(ok.index);
  std::string bad = list;
  bad[0] = 0x34;
  writeFile(dir + "/sig.wdx", bad);
  EXPECT_EQ(tryOpen(r, dir + "/sig.wdx", "A").status, IndexStatusInvalid);
  // A base name that leaves the folder is refused.
  writeFile(dir + "/up.wdx", ixw::wdxListFile("../../xx", {"A"}));
  EXPECT_EQ(tryOpen(r, dir + "/up.wdx", "A").status, IndexStatusInvalid);
  writeFile(dir + "/gone.wdx", ixw::wdxListFile("MISSING0", {"A"}));
  EXPECT_EQ(tryOpen(r, dir + "/gone.wdx", "A").status, IndexStatusCannotOpen);
}

TEST(IndexOpen, OneHundredSlots) {
  std::string path = writeScratch("s.ndx", ixw::ndxFile(someKeys(), {4, false, false, "K", {}}));
  KesCompositeIndexReader r;
  std::vector<IndexFile*> open;
  for (int i = 0; i < 100; ++i) {
    Opened o = openOnce(r, path);
    ASSERT_EQ(o.result, 0) << i;
    EXPECT_EQ(o.index->slotNumber, i);
    open.push_back(o.index);
  }
  // The 101st fails before any file is touched.
  EXPECT_EQ(tryOpen(r, scratchDir("none") + "/missing.ndx").status, IndexStatusNoSlot);
  EXPECT_EQ(r.CloseIndex(open[42]), 0);
  Opened again = openOnce(r, path);
  ASSERT_EQ(again.result, 0);
  EXPECT_EQ(again.index->slotNumber, 42);
  open[42] = again.index;
  for (IndexFile* ix : open) r.CloseIndex(ix);
  // A failed opening takes no slot.
  EXPECT_EQ(tryOpen(r, scratchDir("none") + "/missing.ndx").status, IndexStatusCannotOpen);
  Opened first = openOnce(r, path);
  EXPECT_EQ(first.index->slotNumber, 0);
  r.CloseIndex(first.index);
  EXPECT_EQ(r.CloseIndex(nullptr), 1);
  EXPECT_EQ(r.indexStatus, IndexStatusNoIndex);
  char letter;
  EXPECT_EQ(r.ReadIndexHeader(nullptr, &letter, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  uint32_t rec;
  char key[kIndexKeyBufferSize];
  EXPECT_EQ(r.SeekIndexKey(nullptr, "K", &rec), 1);
  EXPECT_EQ(r.IndexSkipNext(nullptr, key, &rec), 1);
  EXPECT_EQ(r.IndexSkipPrevious(nullptr, key, &rec), 1);
  EXPECT_EQ(r.IndexCurrentKey(nullptr, key, &rec), 1);
  EXPECT_EQ(r.indexStatus, IndexStatusNoIndex);
}

}  // namespace
}  // namespace kes::test
