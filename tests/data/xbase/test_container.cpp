// A database container written by python3-dbf (tests/fixtures/tables/dbc,
// see make_python_dbc.py): the tables it lists with their paths and long
// field names, and the containers the reader refuses.
#include <filesystem>

#include "data/xbase/doc_xbase.h"
#include "platform/paths.h"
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
