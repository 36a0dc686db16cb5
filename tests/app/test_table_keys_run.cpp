// kxb runs over tables and indexes of other writers: lookups (CLOOKUP)
// through an index of every kind of a code page 437 table whose names hold
// its letters above 127 (python3-dbf writes the tables, the indexes are
// written here over the bytes the table stores); an index of a smaller
// copy of the table; tables whose header length is in doubt (a Visual
// FoxPro length a byte off or without its back link, a length that
// counts blanks after the descriptors). Expected lines come from Python.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "samples/writers/index_files.h"
#include "tests/app/program_print.h"
#include "tests/support/program_run.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

namespace fs = std::filesystem;

bool runPythonIn(const std::string& dir, const std::string& program, const std::vector<std::string>& args = {}) {
  test::writeFile(dir + "/make.py", program);
  std::string command = "/usr/bin/python3 '" + dir + "/make.py' '" + dir + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  const int rc = std::system((command + " >'" + dir + "/make.out' 2>&1").c_str());
  return WIFEXITED(rc) && WEXITSTATUS(rc) == 0;
}

std::string bytesOfHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// The index entries Python listed in dir/keys.txt (a line each: the key's
// bytes in hex, the record number), in the order of their bytes.
std::vector<ixw::KeyEntry> listedKeyEntries(const std::string& dir, size_t count = SIZE_MAX) {
  std::vector<ixw::KeyEntry> entries;
  const std::string text = test::readFile(dir + "/keys.txt");
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos && entries.size() < count; at = end + 1) {
    const std::string line = text.substr(at, end - at);
    const size_t blank = line.find(' ');
    entries.push_back({bytesOfHex(line.substr(0, blank)), uint32_t(std::stoul(line.substr(blank + 1)))});
  }
  std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.key < b.key; });
  return entries;
}

struct KeyIndexKind {
  const char* file;  // the index file
  const char* tag;   // the tag the lookup names ("" none)
  // The index over the entries; unique or filtered as its header says.
  std::function<std::string(const std::vector<ixw::KeyEntry>&, bool unique, bool filtered)> write;
};

// An index of each kind over NAME, keys of 12 bytes in small pages.
std::vector<KeyIndexKind> keyIndexKinds() {
  ixw::NtxSpec ntx;
  ntx.keyLength = 12;
  ntx.expression = "NAME";
  ntx.tree.keysPerPage = 6;
  ixw::NdxSpec ndx;
  ndx.keyLength = 12;
  ndx.expression = "NAME";
  ndx.tree.keysPerPage = 6;
  ixw::FoxSpec fox;
  fox.keyLength = 12;
  fox.expression = "NAME";
  fox.tree.keysPerPage = 6;
  auto tag = [fox](const std::vector<ixw::KeyEntry>& e, bool unique, bool filtered) {
    ixw::TagSpec t;
    t.name = "NAME";
    t.entries = e;
    t.fox = fox;
    t.fox.unique = unique;
    t.fox.filtered = filtered;
    t.type = 'C';
    return t;
  };
  return {
      {"CUSTOMER.NTX", "",
       [ntx](const auto& e, bool unique, bool filtered) {
         ixw::NtxSpec s = ntx;
         s.unique = unique;
         if (filtered) s.condition = "CITY <> ' '";
         return ixw::ntxFile(e, s);
       }},
      {"CUSTOMER.NDX", "",
       [ndx](const auto& e, bool unique, bool) {
         ixw::NdxSpec s = ndx;
         s.unique = unique;
         return ixw::ndxFile(e, s);
       }},
      {"CUSTOMER.IDX", "",
       [fox](const auto& e, bool unique, bool filtered) {
         ixw::FoxSpec s = fox;
         s.unique = unique;
         s.filtered = filtered;
         return ixw::idxFile(e, s);
       }},
      {"CUSTOMER.CDX", "NAME", [tag](const auto& e, bool u, bool f) { return ixw::cdxFile({tag(e, u, f)}); }},
      {"CUSTOMER.MDX", "NAME", [tag](const auto& e, bool u, bool f) { return ixw::mdxFile({tag(e, u, f)}); }},
  };
}

// Customers (NAME C(12), CITY C(10)) and one order of each of the first
// `ordered` customers, in another order (ORDNO C(4), NAME C(12)), in code
// page 437 (mark 0x01; mark 0 with the argument "unmarked"). The names
// are made of 437's letters above 127. keys.txt lists each customer's
// NAME bytes and record; expected.txt the line each order prints.
constexpr const char* kCustomers = R"(
import dbf, sys
folder, count, ordered, mark = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
letters = ('\u00c7\u00fc\u00e9\u00e2\u00e4\u00e0\u00e5\u00e7\u00ea\u00eb\u00e8\u00ef\u00ee\u00ec\u00c4\u00c5'
           '\u00c9\u00e6\u00c6\u00f4\u00f6\u00f2\u00fb\u00f9\u00ff\u00d6\u00dc\u00a2\u00a3\u00a5\u0192\u00e1'
           '\u00ed\u00f3\u00fa\u00f1\u00d1\u00bf\u00bd\u00bc\u00a1\u03b1\u00df\u0393\u03c0\u03a3\u03c3\u00b5'
           '\u03c4\u03a6\u0398\u03a9\u03b4\u03c6\u03b5\u00b1\u2265\u2264\u00f7\u2248\u00b0\u00b2')
names = ['%s%s %03d' % (letters[i % len(letters)], letters[(i * 7 + 3) % len(letters)], i) for i in range(count)]
customers = dbf.Table(folder + '/CUSTOMER.DBF', 'NAME C(12); CITY C(10)', dbf_type='db3', codepage='cp437')
customers.open(mode=dbf.READ_WRITE)
for i, name in enumerate(names):
    customers.append((name, 'City%d' % i))
customers.close()
orders = dbf.Table(folder + '/ORDERS.DBF', 'ORDNO C(4); NAME C(12)', dbf_type='db3', codepage='cp437')
orders.open(mode=dbf.READ_WRITE)
chosen = [(k * 37) % ordered for k in range(ordered)]
for k, i in enumerate(chosen):
    orders.append(('%d' % (1000 + k), names[i]))
orders.close()
for table in ('CUSTOMER.DBF', 'ORDERS.DBF'):
    data = bytearray(open(folder + '/' + table, 'rb').read())
    assert data[29] == 0x01
    if mark == 'unmarked':
        data[29] = 0
    open(folder + '/' + table, 'wb').write(data)
with open(folder + '/keys.txt', 'w') as out:
    for i, name in enumerate(names):
        out.write('%s %d\n' % (name.ljust(12).encode('cp437').hex(), i + 1))
with open(folder + '/expected.txt', 'w', encoding='utf-8') as out:
    for k, i in enumerate(chosen):
        out.write('%d %s City%d\n' % (1000 + k, names[i], i))
)";

// The orders with their customers' cities looked up through the index.
void writeCityLookup(const std::string& dir, const KeyIndexKind& kind) {
  test::writeFile(dir + "/lookup.kss",
                  "[Report]\nMasterTable=" + dir + "/ORDERS.DBF\n[Record]\n"
                  "CalcChar=Line,F,0,0,,60,\"ORDNO+\" \"+TRIM(NAME)+\" \"+TRIM(CLOOKUP(NAME,\"CITY\",\"CUSTOMER\",\"" +
                      kind.file + "\",\"" + kind.tag + "\"))\"\n");
}

struct KxbRan {
  int code = -1;
  std::string shown;  // stderr
};

KxbRan runKxbUnattended(const std::string& dir, const std::string& file) {
  const test::Command command =
      test::buildProgram("kxb", dir + "/home", {"/G", dir + "/" + file}, dir + "/stdout", dir + "/stderr");
  const int code = test::run(command);
  return {code, test::readFile(dir + "/stderr")};
}

std::vector<std::string> pdfLines(const std::string& pdf) {
  const std::string text = pdf + ".txt";
  if (!fs::exists(pdf) || std::system(("pdftotext -layout '" + pdf + "' '" + text + "'").c_str()) != 0) return {};
  return test::wordsByLine(test::readFile(text));
}

}  // namespace

// 150 customers of a table marked 437, and unmarked, each name holding two
// of 437's letters above 127 ("\u00c7\u00fc 000", "\u0393\u03c0 043", "x\u2265"...): every
// order finds its customer's city through an index of each kind, and
// prints the names as written. (The keys were sought in a best fit's
// other bytes: most lookups printed blank, exit 0.)
TEST(TableKeysRun, LookupsThroughIndexesOfA437TableFindEveryRecord) {
  const std::string dir = test::scratchDir("table_keys_437");
  for (const char* mark : {"marked", "unmarked"}) {
    ASSERT_TRUE(runPythonIn(dir, kCustomers, {"150", "150", mark})) << test::readFile(dir + "/make.out");
    const std::vector<std::string> expected = test::wordsByLine(test::readFile(dir + "/expected.txt"));
    ASSERT_EQ(expected.size(), 150u);
    for (const KeyIndexKind& kind : keyIndexKinds()) {
      SCOPED_TRACE(std::string(mark) + " " + kind.file);
      test::writeFile(dir + "/" + kind.file, kind.write(listedKeyEntries(dir), false, false));
      writeCityLookup(dir, kind);
      EXPECT_EQ(test::printWithProgram("kxb", dir, "lookup.kss"), expected);
      fs::remove(dir + "/" + kind.file);
    }
  }
}

// Keys holding bytes a Windows page leaves undefined (1250, 1251, 1255,
// and 1252, whose five such bytes the engine keeps as characters of their
// own), and 0xB7, a middle dot to a Windows-1252 table and the report's hard
// space (0xFA in a 437 table), written here byte for byte: each order
// finds its customer's city through an NTX of the customers' names. (They
// were sought in other bytes and printed blank.)
TEST(TableKeysRun, LookupsOfKeysHoldingUndefinedBytesAndHardSpacesFindTheirRecords) {
  const std::string dir = test::scratchDir("table_keys_bytes");
  struct Case {
    uint8_t mark;
    std::string bytes;  // the keys are made of
  } const cases[] = {
      {0xC8, "\x81\x83\x88\x90\x98"}, {0xC9, "\x98\xC0"}, {0x7D, "\x81\xD9\xDF\xFB\xFF"},
      {0x03, "\xB7\xE9"},                {0x01, "\xFA\x82"},              {0x03, "\x81\x8D\x8F\x90\x9D"},
  };
  ixw::NtxSpec ntx;
  ntx.keyLength = 12;
  ntx.expression = "NAME";
  ntx.tree.keysPerPage = 4;
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "mark " << int(k.mark));
    ixw::DbfLayout customers;
    customers.fields = {{"NAME", 'C', 12, 0}, {"CITY", 'C', 10, 0}};
    ixw::DbfLayout orders;
    orders.fields = {{"ORDNO", 'C', 4, 0}, {"NAME", 'C', 12, 0}};
    std::vector<std::string> customerRows, orderRows, expected;
    std::vector<ixw::KeyEntry> entries;
    constexpr int kCount = 24;
    for (int i = 0; i < kCount; ++i) {
      const std::string name = std::string(1, k.bytes[size_t(i) % k.bytes.size()]) + "a" +
                               k.bytes[size_t(i * 3 + 1) % k.bytes.size()] + std::to_string(100 + i);
      customerRows.push_back(
          ixw::recordBytes(false, {ixw::charValue(name, 12), ixw::charValue("City" + std::to_string(i), 10)}));
      entries.push_back({ixw::textKey(name, 12), uint32_t(i + 1)});
      const int order = (i * 5) % kCount;  // another order of the same names
      const std::string ordered = std::string(1, k.bytes[size_t(order) % k.bytes.size()]) + "a" +
                                  k.bytes[size_t(order * 3 + 1) % k.bytes.size()] + std::to_string(100 + order);
      orderRows.push_back(
          ixw::recordBytes(false, {ixw::charValue(std::to_string(1000 + i), 4), ixw::charValue(ordered, 12)}));
      expected.push_back(std::to_string(1000 + i) + " City" + std::to_string(order));
    }
    std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.key < b.key; });
    auto marked = [&](std::string bytes) {
      bytes[29] = char(k.mark);
      return bytes;
    };
    test::writeFile(dir + "/CUSTOMER.DBF", marked(ixw::dbfFile(customers, customerRows)));
    test::writeFile(dir + "/ORDERS.DBF", marked(ixw::dbfFile(orders, orderRows)));
    test::writeFile(dir + "/CUSTOMER.NTX", ixw::ntxFile(entries, ntx));
    test::writeFile(dir + "/lookup.kss", "[Report]\nMasterTable=" + dir + "/ORDERS.DBF\n[Record]\n"
                                         "CalcChar=Line,F,0,0,,40,\"ORDNO+\" \"+TRIM(CLOOKUP(NAME,\"CITY\","
                                         "\"CUSTOMER\",\"CUSTOMER.NTX\",\"\"))\"\n");
    EXPECT_EQ(test::printWithProgram("kxb", dir, "lookup.kss"), expected);
  }
}

// An index of the first 30 of 300 customers (made before the table grew):
// a lookup of a later customer misses, the index holds fewer entries than
// the table has records, and the run ends naming it, exit 3, no PDF. (It
// printed 270 blank cities, exit 0.) An index whose header says it is
// unique or filtered may hold fewer: its misses print blank. Orders of the
// first 30 customers only all find theirs and the run prints.
TEST(TableKeysRun, ALookupMissInAnIndexOfASmallerCopyEndsTheRun) {
  const std::string dir = test::scratchDir("table_keys_stale");
  struct Case {
    const char* what;
    int ordered;  // orders of the first customers
    bool unique, filtered;
    bool fails;
  } const cases[] = {
      {"a lookup misses", 300, false, false, true},
      {"unique", 300, true, false, false},
      {"filtered", 300, false, true, false},
      {"every lookup found", 30, false, false, false},
  };
  for (const Case& k : cases) {
    ASSERT_TRUE(runPythonIn(dir, kCustomers, {"300", std::to_string(k.ordered), "marked"}))
        << test::readFile(dir + "/make.out");
    const std::vector<std::string> expected = test::wordsByLine(test::readFile(dir + "/expected.txt"));
    for (const KeyIndexKind& kind : keyIndexKinds()) {
      // NDX headers hold no filter.
      if (k.filtered && std::string(kind.file) == "CUSTOMER.NDX") continue;
      SCOPED_TRACE(std::string(k.what) + " " + kind.file);
      test::writeFile(dir + "/" + kind.file, kind.write(listedKeyEntries(dir, 30), k.unique, k.filtered));
      writeCityLookup(dir, kind);
      const std::string pdf = dir + "/lookup.pdf";
      fs::remove(pdf);
      const KxbRan ran = runKxbUnattended(dir, "lookup.kss");
      if (k.fails) {
        EXPECT_EQ(ran.code, 3);
        EXPECT_EQ(ran.shown, "kxb: Invalid index file: " + std::string(kind.file) + "\n");
        EXPECT_FALSE(fs::exists(pdf));
      } else {
        EXPECT_EQ(ran.code, 0) << ran.shown;
        const std::vector<std::string> printed = pdfLines(pdf);
        ASSERT_EQ(printed.size(), expected.size());
        // A customer past the index's 30 prints without a city.
        for (size_t i = 0; i < expected.size(); ++i) {
          const std::string& line = expected[i];
          const int customer = std::stoi(line.substr(line.rfind("City") + 4));
          EXPECT_EQ(printed[i], customer < 30 ? line : line.substr(0, line.rfind(' '))) << i;
        }
      }
      fs::remove(dir + "/" + kind.file);
    }
  }
}

// Visual FoxPro tables (versions 0x30, 0x31, 0x32) that python3-dbf wrote,
// their header's 263-byte back link after the descriptors, with a memo;
// the header's length stated one byte short or long, or 263 bytes short
// (the back link left out; every record read off, exit 0), prints every
// record as python3-dbf reads the table back. So do a dBASE III and a
// FoxPro 2 table whose header's length counts blanks written after the
// descriptors' end marker (the file's size agreeing; the records were
// read from the marker: 1.25 printed 1.20). A length that puts the
// records nowhere (and leaves no place after the marker where they
// begin) refuses the table naming it, exit 1.
TEST(TableKeysRun, AHeaderLengthInDoubtPrintsTheRecordsAsStored) {
  const std::string dir = test::scratchDir("vfp_header");
  ASSERT_TRUE(runPythonIn(dir, R"(
import dbf, sys
folder = sys.argv[1]
t = dbf.Table(folder + '/V.DBF', 'NAME C(12); QTY N(5,0); NOTE M', dbf_type='vfp', codepage='cp1252')
t.open(mode=dbf.READ_WRITE)
for row in [('  Ann', 7, 'first note'), ('Bob', 40, 'second'), ('Cy', 0, 'third and last')]:
    t.append(row)
t.close()
t = dbf.Table(folder + '/V.DBF')
t.open()
with open(folder + '/expected.txt', 'w') as out:
    for r in t:
        out.write('%s %d\n%s\n' % (r.name.strip(), r.qty, r.note.strip()))
t.close()
data = open(folder + '/V.DBF', 'rb').read()
header = data[8] | data[9] << 8
marker = next(k for k in range(32, len(data), 32) if data[k] == 0x0d)
assert data[0] == 0x30 and header == marker + 1 + 263, (data[0], header, marker)
for kind in ('db3', 'fp'):
    # (python3-dbf marks a FoxPro 2 table without a memo field version 0.)
    t = dbf.Table(folder + '/P' + kind + '.DBF', 'NAME C(12); PRICE N(6,2); NOTE M', dbf_type=kind)
    t.open(mode=dbf.READ_WRITE)
    for row in [('Ann', 1.25, 'a'), ('Bob', -0.5, 'b'), ('Cy', 12.75, 'c')]:
        t.append(row)
    t.close()
t = dbf.Table(folder + '/Pdb3.DBF')
t.open()
with open(folder + '/prices.txt', 'w') as out:
    for r in t:
        out.write('%s %.2f\n' % (r.name.strip(), r.price))
t.close()
)")) << test::readFile(dir + "/make.out");
  const std::string table = test::readFile(dir + "/V.DBF"), memo = test::readFile(dir + "/V.FPT");
  const std::vector<std::string> expected = test::wordsByLine(test::readFile(dir + "/expected.txt"));
  ASSERT_EQ(expected.size(), 6u);
  const uint16_t header = uint16_t(uint8_t(table[8]) | uint8_t(table[9]) << 8);
  test::writeFile(dir + "/notes.kss", "[Report]\nMasterTable=" + dir + "/W.DBF\n[Record]\n"
                                      "CalcChar=Line,F,0,0,,40,\"TRIM(NAME)+\" \"+STR(QTY,5)\"\n"
                                      "[Record]\nCharField=NOTE,F,0,3,,60\n");
  for (const uint8_t version : {0x30, 0x31, 0x32}) {
    for (const int off : {-1, 1, -263}) {
      SCOPED_TRACE(::testing::Message() << "version " << int(version) << ", header " << off);
      std::string damaged = table;
      damaged[0] = char(version);
      ixw::put16(damaged, 8, uint16_t(header + off));
      test::writeFile(dir + "/W.DBF", damaged);
      test::writeFile(dir + "/W.FPT", memo);
      EXPECT_EQ(test::printWithProgram("kxb", dir, "notes.kss"), expected);
    }
  }
  // Blanks after the marker that the header's length counts.
  const std::vector<std::string> prices = test::wordsByLine(test::readFile(dir + "/prices.txt"));
  ASSERT_EQ(prices.size(), 3u);
  test::writeFile(dir + "/prices.kss", "[Report]\nMasterTable=" + dir + "/B.DBF\n[Record]\n"
                                       "CharField=NAME,F,0\nNumField=PRICE,F,1.5,0,,6,2,0\n");
  for (const char* kind : {"db3", "fp"}) {
    for (const size_t blanks : {1, 4}) {
      SCOPED_TRACE(::testing::Message() << kind << ", " << blanks << " blanks");
      std::string bytes = test::readFile(dir + "/P" + kind + ".DBF");
      size_t marker = 32;
      while (marker < bytes.size() && bytes[marker] != '\r') marker += 32;
      ASSERT_LT(marker, bytes.size());
      bytes.insert(marker + 1, blanks, ' ');
      ixw::put16(bytes, 8, uint16_t(uint8_t(bytes[8]) | uint8_t(bytes[9]) << 8) + uint16_t(blanks));
      test::writeFile(dir + "/B.DBF", bytes);
      const std::string memo = std::string(kind) == "fp" ? ".FPT" : ".DBT";
      test::writeFile(dir + "/B" + memo, test::readFile(dir + "/P" + kind + memo));
      EXPECT_EQ(test::printWithProgram("kxb", dir, "prices.kss"), prices);
    }
  }
  // The first record's deletion flag made another byte: no length puts
  // the records where they begin.
  std::string damaged = table;
  ixw::put16(damaged, 8, uint16_t(header + 1));
  damaged[header] = 'x';
  test::writeFile(dir + "/W.DBF", damaged);
  const KxbRan ran = runKxbUnattended(dir, "notes.kss");
  EXPECT_EQ(ran.code, 1);  // a table that does not open
  EXPECT_NE(ran.shown.find(dir + "/W.DBF (Not a database file)"), std::string::npos) << ran.shown;
}
