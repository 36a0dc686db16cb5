// A database container written by python3-dbf (tests/fixtures/tables/dbc,
// see make_python_dbc.py): the tables it lists with their paths and long
// field names, and the containers the reader refuses.
#include <filesystem>

#include "data/xbase/doc_xbase.h"
#include "platform/paths.h"
#include "samples/writers/index_files.h"
#include "tests/data/xbase/xbase_fixture.h"

using namespace kes;
using namespace kes::test;
namespace fs = std::filesystem;

namespace {

const std::string kFixtures = std::string(KES_FIXTURES) + "/tables/dbc/";

// The container and its tables copied into a folder "dbc" of a scratch
// folder, as the container names them.
std::string copyContainer(const std::string& root) {
  fs::create_directories(root + "/dbc");
  for (const char* name : {"pysales.dbc", "pysales.dct", "pycust.dbf", "pyord.dbf"})
    fs::copy_file(kFixtures + name, root + "/dbc/" + name, fs::copy_options::overwrite_existing);
  return root + "/dbc/pysales.dbc";
}

std::vector<std::string> tables(const KesDocXbase& d) {
  std::vector<std::string> out;
  for (const ContainerTable* t = d.m_containerTables; t; t = t->next) {
    std::string line = t->name + "=" + std::string(fs::path(t->path).lexically_normal()) + ":";
    for (const ContainerField* f = t->fields; f; f = f->next) line += " " + f->longName + "/" + f->physicalName;
    out.push_back(line);
  }
  return out;
}

}  // namespace

TEST(Container, TablesPathsAndLongFieldNamesOfAContainerMovedWithItsTables) {
  const std::string root = scratchDir("container-moved");
  const std::string dbc = copyContainer(root);
  KesDocXbase d;
  std::string failed;
  ASSERT_EQ(d.ReadContainerFile(dbc, &failed), KesDocXbase::kContainerRead) << failed;
  // "..\dbc\pyord.dbf" resolves against the container's new folder; the
  // deleted table record and the field of a missing table leave nothing.
  EXPECT_EQ(tables(d), (std::vector<std::string>{
                           "customers=" + root + "/dbc/pycust.dbf: customer_number/CUSTNO customer_name/CUSTNAME",
                           "orders=" + root + "/dbc/pyord.dbf: order_number/ORDNO ordered_by/CUSTNO"}));
  EXPECT_EQ(d.m_containerPath, dbc);
  EXPECT_STREQ(d.DbcTableNameOfPath(d.m_containerTables->path), "customers");
}

TEST(Container, AbsolutePathsOfTheContainersTables) {
  struct Case {
    const char* path;
    const char* absolute;
  } cases[] = {
      {"cust.dbf", "/data/db/cust.dbf"},
      {"..\\other\\cust.dbf", "/data/other/cust.dbf"},
      {"..\\..\\cust.dbf", "/cust.dbf"},
      {".\\cust.dbf", "/data/db/./cust.dbf"},
      {"/abs/cust.dbf", "/abs/cust.dbf"},
      {"\\abs\\cust.dbf", "/abs/cust.dbf"},
      {"C:\\x\\cust.dbf", "C:/x/cust.dbf"},
  };
  for (const Case& c : cases) EXPECT_EQ(KesDocXbase::AbsoluteContainerPath("/data/db/", c.path), c.absolute) << c.path;
}

TEST(Container, DamagedContainersAndMissingFilesAreRefused) {
  const std::string root = scratchDir("container-bad");
  const std::string dbc = copyContainer(root);
  std::string good;
  ASSERT_TRUE(readWholeFile(dbc, good));
  std::string memo;
  ASSERT_TRUE(readWholeFile(root + "/dbc/pysales.dct", memo));
  auto patched = [&](const std::string& bytes, size_t at, std::string with) {
    std::string out = bytes;
    out.replace(at, with.size(), with);
    return out;
  };
  struct Case {
    const char* name;
    std::string dbc, dct;
    int status;
    std::string failed;
  } cases[] = {
      {"version", patched(good, 0, "\x03"), memo, KesDocXbase::kContainerBadFile, "pysales.dct"},
      {"byte 15", patched(good, 15, "\x01"), memo, KesDocXbase::kContainerBadFile, "pysales.dct"},
      {"block size", good, patched(memo, 6, std::string("\x08\x01", 2)), KesDocXbase::kContainerBadFile,
       "pysales.dct"},
      // PARENTID renamed: a needed column is missing.
      {"column", patched(good, 0x40, "PARENTXX"), memo, KesDocXbase::kContainerBadFile, "pysales.dct"},
      {"short header", good.substr(0, 20), memo, KesDocXbase::kContainerBadFile, "pysales.dct"},
      // A table's memo block past the end of the memo file.
      {"memo", good, memo.substr(0, 600), KesDocXbase::kContainerBadFile, "pysales.dct"},
  };
  for (const Case& c : cases) {
    writeFile(dbc, c.dbc);
    writeFile(root + "/dbc/pysales.dct", c.dct);
    KesDocXbase d;
    std::string failed;
    EXPECT_EQ(d.ReadContainerFile(dbc, &failed), c.status) << c.name;
    EXPECT_EQ(fs::path(failed).filename(), c.failed) << c.name;
  }
  writeFile(dbc, good);
  writeFile(root + "/dbc/pysales.dct", memo);

  // A table that is not a Visual FoxPro table is named by the table's name.
  std::string cust;
  ASSERT_TRUE(readWholeFile(root + "/dbc/pycust.dbf", cust));
  writeFile(root + "/dbc/pycust.dbf", patched(cust, 0, "\x03"));
  KesDocXbase d;
  std::string failed;
  EXPECT_EQ(d.ReadContainerFile(dbc, &failed), KesDocXbase::kContainerBadTable);
  EXPECT_EQ(failed, "customers");
  fs::remove(root + "/dbc/pycust.dbf");
  EXPECT_EQ(d.ReadContainerFile(dbc, &failed), KesDocXbase::kContainerBadTable);

  fs::remove(root + "/dbc/pysales.dct");
  EXPECT_EQ(d.ReadContainerFile(dbc, &failed), KesDocXbase::kContainerCannotOpen);
  EXPECT_EQ(fs::path(failed).filename(), "pysales.DCT");
  EXPECT_EQ(d.ReadContainerFile(root + "/nowhere.dbc", &failed), KesDocXbase::kContainerCannotOpen);
}

// Object ids are whole numbers and a table's memo block number has the
// column's four bytes: a field of object 258 belongs to table 258, not to
// table 2, and a table whose path lies in block 70,000 is found.
TEST(Container, WholeObjectIdsAndWideMemoBlocks) {
  const std::string root = scratchDir("container-wide");
  const uint16_t blockSize = 32;
  std::string dct(512, '\0');
  ixw::put16be(dct, 6, blockSize);
  std::vector<std::string> records;
  auto object = [&](uint32_t id, uint32_t parent, const char* type, const std::string& name, uint32_t block) {
    records.push_back(ixw::recordBytes(false, {ixw::le32Value(id), ixw::le32Value(parent), ixw::charValue(type, 10),
                                               ixw::charValue(name, 128), ixw::le32Value(block)}));
  };
  // A table's property block: the path at offset 23 (15 bytes into the text).
  auto pathBlock = [&](uint32_t block, const std::string& path) {
    std::string b(blockSize, '\0');
    ixw::put32be(b, 0, 1);
    ixw::put32be(b, 4, uint32_t(15 + path.size()));
    ixw::putText(b, 23, path);
    if (dct.size() < size_t(block + 1) * blockSize) dct.resize(size_t(block + 1) * blockSize, '\0');
    dct.replace(size_t(block) * blockSize, blockSize, b);
  };
  object(1, 1, "Database", "db", 0);
  object(2, 1, "Table", "first", 16);
  pathBlock(16, "t2.dbf");
  object(258, 1, "Table", "second", 70000);
  pathBlock(70000, "t258.dbf");
  object(259, 258, "Field", "second_long", 0);
  object(260, 2, "Field", "first_long", 0);
  for (uint32_t id = 261; id <= 300; ++id) object(id, 999, "Field", "orphan", 0);
  ixw::DbfLayout layout{0x30,
                        {{"OBJECTID", 'I', 4}, {"PARENTID", 'I', 4}, {"OBJECTTYPE", 'C', 10}, {"OBJECTNAME", 'C', 128},
                         {"PROPERTY", 'M', 4}}};
  fs::create_directories(root + "/db");
  writeFile(root + "/db/wide.dbc", ixw::dbfFile(layout, records));
  writeFile(root + "/db/wide.dct", dct);
  ixw::DbfLayout one{0x30, {{"F2", 'C', 4}}};
  writeFile(root + "/db/t2.dbf", ixw::dbfFile(one, {}));
  ixw::DbfLayout other{0x30, {{"F258", 'C', 4}}};
  writeFile(root + "/db/t258.dbf", ixw::dbfFile(other, {}));

  KesDocXbase d;
  std::string failed;
  ASSERT_EQ(d.ReadContainerFile(root + "/db/wide.dbc", &failed), KesDocXbase::kContainerRead) << failed;
  EXPECT_EQ(tables(d), (std::vector<std::string>{"first=" + root + "/db/t2.dbf: first_long/F2",
                                                 "second=" + root + "/db/t258.dbf: second_long/F258"}));
}
