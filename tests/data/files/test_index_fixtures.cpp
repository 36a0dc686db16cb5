// Index files written by other programs (tests/fixtures/index, see its
// README): each is opened, walked from its first key to its last, and
// sought key by key, and every key is checked against its record in the
// table the index was built over. A misreading that the reader shares with
// the project's own writer shows here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/process.h"
#include "tests/data/files/reader_harness.h"

namespace kes::test {
namespace {

std::string fixture(const std::string& name) { return std::string(KES_FIXTURES) + "/index/" + name; }

// The values of one column of a dBASE table, by record number from 1,
// without their trailing blanks.
std::vector<std::string> column(const std::string& table, const std::string& field) {
  std::string b = readFile(fixture(table));
  if (b.size() < 32) return {};
  auto u16 = [&](size_t at) { return size_t(uint8_t(b[at])) | size_t(uint8_t(b[at + 1])) << 8; };
  size_t records = u16(4) | u16(6) << 16, headerLength = u16(8), recordLength = u16(10);
  // dBASE 7 tables have 48-byte field descriptors after a 68-byte header.
  const bool level7 = (b[0] & 7) == 4;
  const size_t first = level7 ? 68 : 32, size = level7 ? 48 : 32, nameWidth = level7 ? 32 : 11;
  size_t offset = 1, width = 0;
  bool found = false;
  for (size_t at = first; at + size <= headerLength && b[at] != '\r'; at += size) {
    std::string name = b.substr(at, nameWidth).c_str();
    width = uint8_t(b[at + (level7 ? 33 : 16)]);
    if (name == field) {
      found = true;
      break;
    }
    offset += width;
  }
  if (!found || headerLength + records * recordLength > b.size()) return {};
  std::vector<std::string> out;
  for (size_t r = 0; r < records; ++r) {
    std::string v = b.substr(headerLength + r * recordLength + offset, width);
    while (!v.empty() && v.back() == ' ') v.pop_back();
    out.push_back(v);
  }
  return out;
}

double number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

struct FixtureCase {
  const char* index;
  const char* tag;
  const char* table;
  const char* field;    // the column the key is made of
  char type;            // 'C' text keys, 'N' numeric keys
  uint32_t kind;
  const char* expression;
  // A value between two keys and the key a seek for it stands on.
  const char* missing;
  const char* landsOn;
  bool dictionaryOrder = false;  // text keys not in character-code order
};

// The fixture cases: every index and tag of every fixture.
const FixtureCase kCases[] = {
    {"tdbf3_name.ndx", "", "tdbf3.dbf", "NAME", 'C', IndexKindNdx, "NAME", "Kiwj", "Lime"},
    {"tdbf3_amount.ndx", "", "tdbf3.dbf", "AMOUNT", 'N', IndexKindNdx, "AMOUNT", "5.5", "6"},
    {"tdbf3_born.ndx", "", "tdbf3.dbf", "BORN", 'C', IndexKindNdx, "DTOS(BORN)", "19560000", "19560703"},
    {"tdbf4.mdx", "NAME", "tdbf4.dbf", "NAME", 'C', IndexKindMdx, "NAME", "Kiwj", "Lime"},
    {"tdbf4.mdx", "AMOUNT", "tdbf4.dbf", "AMOUNT", 'N', IndexKindMdx, "AMOUNT", "5.5", "6"},
    {"tdbf4.mdx", "BORN", "tdbf4.dbf", "BORN", 'C', IndexKindMdx, "DTOS(BORN)", "19560000", "19560703"},
    {"tdbf7.mdx", "NAME", "tdbf7.dbf", "NAME", 'C', IndexKindMdx, "NAME", "Kiwj", "Lime"},
    {"tdbf7.mdx", "AMOUNT", "tdbf7.dbf", "AMOUNT", 'N', IndexKindMdx, "AMOUNT", "5.5", "6"},
    {"tdbf7.mdx", "BORN", "tdbf7.dbf", "BORN", 'C', IndexKindMdx, "DTOS(BORN)", "19560000", "19560703"},
    // Dictionary order: lower case before upper case, letter by letter.
    {"tdbf4we.mdx", "NAME", "tdbf4we.dbf", "NAME", 'C', IndexKindMdx, "NAME", "Bananat", "cherry", true},
    {"tdbf4we.mdx", "AMOUNT", "tdbf4we.dbf", "AMOUNT", 'N', IndexKindMdx, "AMOUNT", "5.5", "6"},
    {"pyidx_name.idx", "", "pyidx.dbf", "NAME", 'C', IndexKindIdx, "NAME", "Kiwj", "Larch"},
    {"pyidx_amount.idx", "", "pyidx.dbf", "AMOUNT", 'N', IndexKindIdx, "AMOUNT", "5.5", "6"},
};

void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.index << " " << c.tag; }

class IndexFixtures : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(IndexFixtures, WalkAndSeekEveryKey) {
  const FixtureCase& c = GetParam();
  std::vector<std::string> values = column(c.table, c.field);
  ASSERT_FALSE(values.empty()) << c.table;
  OpenedIndex o(fixture(c.index), c.tag, c.kind == IndexKindIdx ? c.type : 0);
  ASSERT_EQ(o.openResult, 0) << "status " << o.reader.indexStatus;
  EXPECT_EQ(o.index->kind, c.kind);
  std::string expression;
  o.reader.ReadIndexHeader(o.index, nullptr, &expression, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(expression, c.expression);
  const bool numeric = c.type == 'N';
  const int kl = o.index->keyLength;
  auto textKey = [&](const std::string& v) { return ixw::textKey(v, kl); };

  // The walk: every record once, each with the key of its value, in order.
  Step first;
  if (numeric) {
    EXPECT_EQ(o.seekNumber(-1e300), IndexOnOtherKey);
    first = o.current();
  } else {
    ASSERT_EQ(o.seekText(""), IndexOnKey);
    first = o.current();
  }
  std::vector<uint32_t> seen;
  double previous = -1e300;
  std::string previousKey;
  for (Step s = first; s.result == IndexOnKey; s = o.next()) {
    ASSERT_TRUE(s.record >= 1 && s.record <= values.size()) << s.record;
    const std::string& v = values[s.record - 1];
    if (numeric) {
      EXPECT_EQ(s.number, number(v)) << "record " << s.record;
      EXPECT_LE(previous, s.number);
      previous = s.number;
    } else {
      EXPECT_EQ(s.key, textKey(v)) << "record " << s.record;
      if (!c.dictionaryOrder) EXPECT_LE(previousKey, s.key);
      previousKey = s.key;
    }
    seen.push_back(s.record);
  }
  std::sort(seen.begin(), seen.end());
  std::vector<uint32_t> all(values.size());
  for (uint32_t r = 0; r < all.size(); ++r) all[r] = r + 1;
  EXPECT_EQ(seen, all);

  // Every value is found, and stands on a record of that value.
  for (const std::string& v : values) {
    uint32_t record = 0;
    int d = numeric ? o.seekNumber(number(v), &record) : o.seekText(textKey(v), &record);
    ASSERT_EQ(d, IndexOnKey) << "seek " << v;
    ASSERT_TRUE(record >= 1 && record <= values.size()) << record;
    EXPECT_EQ(values[record - 1], v);
  }
  // A value between two keys stands on the next key in the index's order.
  int d = numeric ? o.seekNumber(number(c.missing)) : o.seekText(textKey(c.missing));
  EXPECT_EQ(d, IndexOnOtherKey) << c.missing;
  Step at = o.current();
  ASSERT_EQ(at.result, IndexOnKey);
  if (numeric)
    EXPECT_EQ(at.number, number(c.landsOn));
  else
    EXPECT_EQ(at.key, textKey(c.landsOn));
}

INSTANTIATE_TEST_SUITE_P(Written, IndexFixtures, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FixtureCase>& info) {
                           std::string n = std::string(info.param.index) + "_" + info.param.tag;
                           for (char& ch : n)
                             if (!std::isalnum(uint8_t(ch))) ch = '_';
                           return n;
                         });

// The project's MDX writer, with the tags of the TDbf fixture: the header
// fields a reader goes by hold what the fixture holds.
std::string writerMdxLikeFixture() {
  std::vector<ixw::KeyEntry> names, amounts, born;
  const std::vector<std::string> text = column("tdbf4.dbf", "NAME");
  const std::vector<std::string> days = column("tdbf4.dbf", "BORN");
  const std::vector<std::string> sums = column("tdbf4.dbf", "AMOUNT");
  for (uint32_t r = 0; r < text.size(); ++r) {
    names.push_back({ixw::textKey(text[r], 10), r + 1});
    born.push_back({ixw::textKey(days[r], 8), r + 1});
    amounts.push_back({ixw::mdxNumberKey(number(sums[r])), r + 1});
  }
  using Entry = const ixw::KeyEntry&;
  auto byKey = [](std::vector<ixw::KeyEntry>& v) {
    std::stable_sort(v.begin(), v.end(), [](Entry a, Entry b) { return a.key < b.key; });
  };
  byKey(names), byKey(born);
  std::stable_sort(amounts.begin(), amounts.end(), [](Entry a, Entry b) {
    return KesCompositeIndexReader::CompareBcdKeys(reinterpret_cast<const uint8_t*>(a.key.data()),
                                                   reinterpret_cast<const uint8_t*>(b.key.data())) < 0;
  });
  ixw::FoxSpec name, amount, day;
  name.keyLength = 10, name.expression = "NAME";
  amount.keyLength = 12, amount.expression = "AMOUNT";
  day.keyLength = 8, day.expression = "DTOS(BORN)";
  return ixw::mdxFile(
      {{"NAME", names, name, 'C'}, {"AMOUNT", amounts, amount, 'N'}, {"BORN", born, day, 'C'}}, false,
      "tdbf4");
}

TEST(IndexWriterMdx, HeadersHoldWhatDbaseFourFilesHold) {
  const std::string real = readFile(fixture("tdbf4.mdx"));
  const std::string ours = writerMdxLikeFixture();
  ASSERT_GE(real.size(), 2048u);
  ASSERT_GE(ours.size(), 2048u);
  auto range = [](const std::string& b, size_t from, size_t to) { return b.substr(from, to - from); };
  auto u32 = [](const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
  };
  // Version; block size, block adder, production flag, table entries, entry
  // size, tags in use; the flag at 529.
  EXPECT_EQ(ours[0], real[0]);
  EXPECT_EQ(range(ours, 20, 30), range(real, 20, 30));
  EXPECT_EQ(ours[529], real[529]);
  EXPECT_EQ(u32(ours, 32), ours.size() / 512);  // the file's blocks
  for (size_t n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    const size_t e = 544 + 32 * n;
    // Name, key format, tree links, reserved byte, key type.
    EXPECT_EQ(range(ours, e + 4, e + 32), range(real, e + 4, e + 32));
    // The tag header: key format and type, key length, keys per page, date
    // flag, entry size, version, unique flag, expression, key flag.
    const size_t ho = size_t(u32(ours, e)) * 512, hr = size_t(u32(real, e)) * 512;
    ASSERT_LE(ho + 512, ours.size());
    ASSERT_LE(hr + 512, real.size());
    EXPECT_EQ(range(ours, ho + 8, ho + 256), range(real, hr + 8, hr + 256));
  }
}

// Perl's XBase reads the writer's MDX and walks the keys of a tag.
TEST(IndexWriterMdx, AnIndependentReaderWalksItsTags) {
  Process probe;
  if (!probe.start("perl", {"-MXBase::Index", "-e", "1"}) || !probe.wait(test::kHangBoundMs) || probe.exitCode() != 0)
    GTEST_SKIP() << "perl with XBase::Index is not installed";
  const std::string dir = scratchDir("perlmdx");
  writeFile(dir + "/t.mdx", writerMdxLikeFixture());
  writeFile(dir + "/walk.pl",
            "use XBase::Index;\n"
            "my ($file, $tag, $out) = @ARGV;\n"
            "my $i = XBase::Index->new($file, 'tag' => $tag) or die XBase::Index->errstr;\n"
            "$i->prepare_select;\n"
            "open my $fh, '>', $out or die;\n"
            "while (my ($k, $v) = $i->fetch) { print $fh \"$k|$v\\n\"; }\n"
            "close $fh;\n");
  Process walk;
  ASSERT_TRUE(walk.start("perl", {dir + "/walk.pl", dir + "/t.mdx", "BORN", dir + "/keys.txt"}));
  ASSERT_TRUE(walk.wait(test::kHangBoundMs));
  ASSERT_EQ(walk.exitCode(), 0);
  // Every record once, with its own key, in key order.
  const std::vector<std::string> days = column("tdbf4.dbf", "BORN");
  std::string listed = readFile(dir + "/keys.txt");
  std::vector<uint32_t> seen;
  std::string previous;
  for (size_t at = 0; at < listed.size();) {
    size_t end = listed.find('\n', at);
    std::string line = listed.substr(at, end - at);
    at = end == std::string::npos ? listed.size() : end + 1;
    size_t bar = line.find('|');
    ASSERT_NE(bar, std::string::npos) << line;
    uint32_t record = uint32_t(std::strtoul(line.c_str() + bar + 1, nullptr, 10));
    ASSERT_TRUE(record >= 1 && record <= days.size()) << line;
    EXPECT_EQ(line.substr(0, bar), days[record - 1]);
    EXPECT_LE(previous, line.substr(0, bar));
    previous = line.substr(0, bar);
    seen.push_back(record);
  }
  std::sort(seen.begin(), seen.end());
  ASSERT_EQ(seen.size(), days.size());
  for (uint32_t r = 0; r < seen.size(); ++r) EXPECT_EQ(seen[r], r + 1);
}

}  // namespace
}  // namespace kes::test
