// Unattended runs of both programs against what they read: the PDF
// printer's port never replaces a settings file, a library the run read
// (by any path to it) or a file of the program's own folder, and a
// picture whose name holds no picture prints the report without it, as a
// missing one does; an index damaged in place ends the run naming it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/report/install_report_dialogs.h"
#include "dialogs/xbase/relations_dialog.h"
#include "data/xbase/composite_xbase.h"
#include "document/kes_doc.h"
#include "document/rep_io.h"
#include "expr/expr_engine.h"
#include "platform/edition.h"
#include "platform/ui/scripted_host.h"
#include "data/files/plain_table.h"
#include "samples/writers/dbf_writer.h"
#include "samples/writers/index_files.h"
#include "tests/app/edition_scope.h"
#include "tests/document/layout_placing.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/testsupport.h"

#include <QImage>

using namespace kes;

namespace {

namespace fs = std::filesystem;

struct Ran {
  int code = -1;
  std::string shown;  // stderr
};

// Runs program /G over file with its settings in home (env: the changes
// to its environment); the exit code and what it wrote to stderr.
Ran runUnattended(const std::string& program, const std::string& home, const std::string& file,
                  const std::vector<std::string>& env = {}) {
  const std::string err = home + "/../stderr", out = home + "/../stdout";
  test::Command command = test::buildProgram(program, home, {"/G", file}, out, err);
  command.env.insert(command.env.end(), env.begin(), env.end());
  const int code = test::run(command);
  return {code, test::readFile(err)};
}

// The text of a PDF; empty when there is none.
std::string printedText(const std::string& pdf) { return fs::exists(pdf) ? test::pdfText(pdf) : std::string(); }

constexpr int kCustomers = 60;

std::string custno(int i) {
  char text[8];
  std::snprintf(text, sizeof text, "C%04d", i * 10);
  return text;
}
std::string name(int i) { return "Name" + std::to_string(i); }

// The entries of a sound index over CUSTNO (customer i is record i + 1),
// in key order.
std::vector<ixw::KeyEntry> soundEntries() {
  std::vector<ixw::KeyEntry> entries;
  for (int i = 0; i < kCustomers; ++i) entries.push_back({custno(i), uint32_t(i + 1)});
  return entries;
}

struct Kind {
  const char* file;  // the index file
  const char* tag;   // the tag the lookup names ("" none)
  std::function<std::string(const std::vector<ixw::KeyEntry>&)> write;
};

// The index writers of each kind, over keys of keyLength bytes of the
// expression.
std::vector<Kind> kinds(int keyLength = 5, const char* expression = "CUSTNO") {
  ixw::NtxSpec ntx;
  ntx.keyLength = keyLength;
  ntx.expression = expression;
  ntx.tree.keysPerPage = 8;
  ixw::NdxSpec ndx;
  ndx.keyLength = keyLength;
  ndx.expression = expression;
  ndx.tree.keysPerPage = 8;
  ixw::FoxSpec fox;
  fox.keyLength = keyLength;
  fox.expression = expression;
  fox.tree.keysPerPage = 8;
  auto tag = [fox](const std::vector<ixw::KeyEntry>& e) {
    ixw::TagSpec t;
    t.name = "CUSTNO";
    t.entries = e;
    t.fox = fox;
    t.type = 'C';
    return t;
  };
  return {
      {"CUSTOMER.NTX", "", [ntx](const auto& e) { return ixw::ntxFile(e, ntx); }},
      {"CUSTOMER.NDX", "", [ndx](const auto& e) { return ixw::ndxFile(e, ndx); }},
      {"CUSTOMER.IDX", "", [fox](const auto& e) { return ixw::idxFile(e, fox); }},
      {"CUSTOMER.CDX", "CUSTNO", [tag](const auto& e) { return ixw::cdxFile({tag(e)}); }},
      {"CUSTOMER.MDX", "CUSTNO", [tag](const auto& e) { return ixw::mdxFile({tag(e)}); }},
  };
}

// The customers (CUSTNO of the width given, in reverse order when asked)
// and one order of each, in dir.
void writeLookupTables(const std::string& dir, uint8_t custnoWidth, bool reversed) {
  ixw::DbfLayout customers;
  customers.fields = {{"CUSTNO", 'C', custnoWidth, 0}, {"NAME", 'C', 12, 0}};
  std::vector<std::string> rows;
  for (int k = 0; k < kCustomers; ++k) {
    const int i = reversed ? kCustomers - 1 - k : k;
    rows.push_back(ixw::recordBytes(false, {ixw::charValue(custno(i), custnoWidth), ixw::charValue(name(i), 12)}));
  }
  test::writeFile(dir + "/CUSTOMER.DBF", ixw::dbfFile(customers, rows));
  ixw::DbfLayout orders;
  orders.fields = {{"ORDNO", 'C', 4, 0}, {"CUSTNO", 'C', 5, 0}};
  rows.clear();
  for (int i = 0; i < kCustomers; ++i)
    rows.push_back(ixw::recordBytes(false, {ixw::charValue(std::to_string(1000 + i), 4), ixw::charValue(custno(i), 5)}));
  test::writeFile(dir + "/ORDERS.DBF", ixw::dbfFile(orders, rows));
}

// A script printing each order with its customer's name, looked up
// through the index of the kind: its path.
std::string writeLookupScript(const std::string& dir, const Kind& kind) {
  const std::string script = dir + "/lookup.kss";
  test::writeFile(script, "[Report]\nMasterTable=" + dir + "/ORDERS.DBF\n[Record]\n"
                          "CalcChar=Line,F,0,0,,40,\"\"Order \"+ORDNO+\" \"+TRIM(CLOOKUP(CUSTNO,\"NAME\","
                          "\"CUSTOMER\",\"" + std::string(kind.file) + "\",\"" + kind.tag + "\"))\"\n");
  return script;
}

}  // namespace

// The port names a settings file of either program, read by the run or
// not (the settings folder's win.ini and ini files, the data sources'
// odbc.ini files and odbcinst.ini, which kxb never reads, and the user's
// ~/.odbc.ini while ODBCINI names another file), or the ODBC
// driver library the run loaded (a copy of the SQLite driver the set-up
// names), directly, through a link, a chain of links, a linked folder or
// "..", made yet or not: each is refused naming the port, the run ends
// with 3 and the file stays as it was. The same port naming a new file
// takes the PDF.
TEST(RunTargets, PdfPortRefusesTheSettingsFilesAndLibrariesTheRunRead) {
  const std::string dir = test::scratchDir("runtargets");
  const std::string odbc = dir + "/odbc", home = dir + "/home", lib = odbc + "/lib";
  fs::create_directories(lib);
  fs::create_directories(home);
  const std::string driver = lib + "/libsqlite3odbc.so", db = dir + "/port.db";
  ASSERT_EQ(std::system(("sqlite3 '" + db + "' \"create table buyers (customer varchar(12)); "
                         "insert into buyers values ('Ackerley');\"").c_str()),
            0);
  test::writeFile(dir + "/buyers.kss", "[Report]\nDataSource=KesPort\nMasterTable=buyers\n[Record]\n"
                                       "CharField=CUSTOMER,F,0.5\n");
  ixw::DbfLayout layout;
  layout.fields = {{"CUSTOMER", 'C', 12, 0}};
  test::writeFile(dir + "/ORDERS.DBF", ixw::dbfFile(layout, {ixw::recordBytes(false, {ixw::charValue("Brandt", 12)})}));
  test::writeFile(dir + "/orders.kss", "[Report]\nMasterTable=" + dir + "/ORDERS.DBF\n[Record]\nCharField=CUSTOMER,F,0.5\n");
  // The user's own ~/.odbc.ini stays a set-up file while ODBCINI names another.
  const std::string user = dir + "/user";
  fs::create_directories(user);
  const std::vector<std::string> env = {"ODBCSYSINI=" + odbc, "ODBCINI=" + odbc + "/user.ini", "HOME=" + user};
  // Every file afresh before each run, so that a failure stays with its case.
  const std::string driverBytes = test::readFile("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so");
  ASSERT_FALSE(driverBytes.empty());
  auto setUp = [&](const std::string& port) {
    test::writeFile(home + "/win.ini", "[windows]\ndevice=Kestrin PDF Export,PDF," + port + "\n");
    test::writeFile(home + "/ksqlite.ini", "[Defaults]\nPts=120\n");
    test::writeFile(home + "/kxblite.ini", "[Defaults]\nPts=120\n");
    test::writeFile(odbc + "/odbcinst.ini", "[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=" + driver + "\n");
    test::writeFile(odbc + "/odbc.ini", "");
    test::writeFile(odbc + "/user.ini", "[ODBC Data Sources]\nKesPort=SQLite3\n\n[KesPort]\nDriver=SQLite3\nDatabase=" +
                                            db + "\nStepAPI=1\n");
    test::writeFile(driver, driverBytes);
    test::writeFile(user + "/.odbc.ini", "[ODBC Data Sources]\n");
  };
  ASSERT_EQ(symlink(driver.c_str(), (dir + "/driver.link").c_str()), 0);
  ASSERT_EQ(symlink((home + "/win.ini").c_str(), (dir + "/win.link").c_str()), 0);
  ASSERT_EQ(symlink((dir + "/win.link").c_str(), (dir + "/chain.link").c_str()), 0);
  ASSERT_EQ(symlink(odbc.c_str(), (dir + "/linked").c_str()), 0);
  struct Case {
    const char* program;
    std::string port;
  } const cases[] = {
      {"ksq", home + "/win.ini"},
      {"ksq", home + "/ksqlite.ini"},
      {"ksq", odbc + "/user.ini"},
      {"ksq", odbc + "/odbc.ini"},
      {"ksq", odbc + "/odbcinst.ini"},
      {"ksq", user + "/.odbc.ini"},
      {"ksq", driver},
      {"ksq", dir + "/driver.link"},
      {"ksq", dir + "/chain.link"},
      {"ksq", dir + "/linked/odbcinst.ini"},
      {"ksq", lib + "/../user.ini"},
      {"ksq", odbc + "/../odbc/lib/libsqlite3odbc.so"},
      {"ksq", home + "/kxblite.ini"},
      {"kxb", home + "/kxblite.ini"},
      {"kxb", dir + "/chain.link"},
      {"kxb", home + "/../home/win.ini"},
      {"kxb", lib + "/../user.ini"},
      {"kxb", odbc + "/odbcinst.ini"},
      {"kxb", dir + "/linked/odbc.ini"},
      {"kxb", home + "/ksqlite.ini"},
      {"kxb", user + "/.odbc.ini"},
      {"kxb", lib + "/../../home/ksq.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.port);
    setUp(c.port);
    const std::string before = test::readFile(c.port);
    const Ran ran = runUnattended(c.program, home, dir + (std::string(c.program) == "ksq" ? "/buyers.kss" : "/orders.kss"),
                                  env);
    EXPECT_EQ(ran.code, 3);
    EXPECT_EQ(ran.shown, std::string(c.program) + ": Cannot write to " + c.port + ": the report reads this file\n");
    // The file as it was (a settings file the program keeps may have
    // gained its own keys): no PDF took its place.
    EXPECT_EQ(test::readFile(c.port).substr(0, before.size()), before);
  }
  // A new file beside them takes the report.
  setUp(odbc + "/buyers.pdf");
  const Ran ran = runUnattended("ksq", home, dir + "/buyers.kss", env);
  EXPECT_EQ(ran.code, 0) << ran.shown;
  EXPECT_NE(printedText(odbc + "/buyers.pdf").find("Ackerley"), std::string::npos);
}

// A picture of the report whose file is missing, or whose name is a FIFO,
// a device, a folder or a file of no picture, is one case: the report
// prints without it (exit 0) and the run says which picture it left out.
// The report is the related sample with a picture added to its first line.
TEST(RunTargets, APictureThatCannotBeReadPrintsTheReportWithoutIt) {
  test::ensureApp();
  const std::string dir = test::scratchDir("runpictures") + "/sample";
  fs::copy(std::string(KES_FIXTURES) + "/xbase_sample", dir, fs::copy_options::recursive);
  const std::string picture = dir + "/logo.bmp", report = dir + "/pictured.kxb", home = dir + "/../home";
  fs::create_directories(home);
  QImage logo(40, 20, QImage::Format_RGB32);
  logo.fill(Qt::blue);
  ASSERT_TRUE(logo.save(QString::fromStdString(picture), "BMP"));
  {
    ScriptedDialogHost host;
    test::EditionScope xbase(Edition::Xbase);
    CKesDoc doc;
    ASSERT_TRUE(doc.CreateReportObjects());
    ASSERT_EQ(doc.composite()->expr().StartExpressionEngine(kXbaseWorkAreaSize, kXbaseLongestString), 0);
    InstallReportDialogs(doc);
    InstallXbaseDialogs(doc);
    doc.m_szCurrentFilePath = dir + "/related.kxb";
    ASSERT_EQ(doc.OnOpenDocument(dir + "/related.kxb"), 1)
        << (host.messages().empty() ? "" : host.messages()[0].text);
    auto item = std::make_unique<PictureItem>();
    item->itemFlags = kItemPicture;
    item->path = picture;
    item->xinch = 40;
    item->yinch = 20;
    item->frame[2] = 40;
    item->frame[3] = 20;
    test::placeOnLine(*doc.composite(), item.get(), 0, 300, 4);
    item->picture = doc.LoadPicture(picture);
    ASSERT_GE(item->picture, 0);
    doc.m_pictures.push_back(std::move(item));
    ASSERT_EQ(doc.repIO()->WriteToStorage(report), 0);
    EXPECT_TRUE(host.messages().empty()) << host.messages()[0].text;
    doc.composite()->ClearReadingOrder();
    doc.composite()->ClearDataModel();
  }
  const std::string notAFile = " (it is not a file)";
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string shown;  // a line of stderr, after the program's name
  } const cases[] = {
      {"the picture", nullptr, ""},
      {"a missing picture", [&] { fs::remove(picture); }, "Cannot open picture file"},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(picture.c_str(), 0600), 0); }, "Cannot open file: " + picture + notAFile},
      {"a device", [&] { ASSERT_EQ(symlink("/dev/zero", picture.c_str()), 0); }, "Cannot open file: " + picture + notAFile},
      {"a folder", [&] { fs::create_directory(picture); }, "Cannot open file: " + picture + notAFile},
      {"a file of no picture", [&] { test::writeFile(picture, "BM"); }, "Invalid picture file format: " + picture},
  };
  const std::string good = test::readFile(picture);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(picture);
    test::writeFile(picture, good);
    if (c.arrange) {
      fs::remove_all(picture);
      c.arrange();
    }
    fs::remove(dir + "/pictured.pdf");
    const Ran ran = runUnattended("kxb", home, report);
    EXPECT_EQ(ran.code, 0) << ran.shown;
    if (c.shown.empty())
      EXPECT_EQ(ran.shown, "");
    else
      EXPECT_NE(ran.shown.find("kxb: " + c.shown), std::string::npos) << ran.shown;
    const std::string text = printedText(dir + "/pictured.pdf");
    for (const char* printed : {"Orders from 0000005", "Order 0000005", "Order 0000012"})
      EXPECT_NE(text.find(printed), std::string::npos) << printed << "\n" << text;
  }
  fs::remove_all(picture);
}

// The related report of the sample over a master index (ORDERS.CDX, tag
// ORDNO) damaged in seeded ways: cut short, a header field of the tag
// directory or of the tag (root, key length, order) changed, a count or a
// bit layout of a leaf, a page pointer, the key bytes of a leaf. Every run either ends with 3 and
// the index named with the reason, and no PDF, or prints what the sound
// index prints.
TEST(RunTargets, ADamagedMasterIndexEndsTheRunNamingIt) {
  const std::string dir = test::scratchDir("rundamagedindex") + "/sample";
  fs::copy(std::string(KES_FIXTURES) + "/xbase_sample", dir, fs::copy_options::recursive);
  const std::string index = dir + "/ORDERS.CDX", pdf = dir + "/related.pdf", home = dir + "/../home";
  fs::create_directories(home);
  const std::string good = test::readFile(index);
  ASSERT_EQ(good.size(), 3072u);  // directory header, tag header, the tag's leaf, the directory's leaf
  const Ran sound = runUnattended("kxb", home, dir + "/related.kxb");
  ASSERT_EQ(sound.code, 0) << sound.shown;
  const std::string printed = printedText(pdf);
  ASSERT_NE(printed.find("Order 0000005"), std::string::npos) << printed;

  std::mt19937 random(20260315);
  auto below = [&](uint32_t n) { return uint32_t(random() % n); };
  struct Mutation {
    std::string what;
    std::string bytes;
  };
  std::vector<Mutation> mutations;
  auto with = [&](const std::string& what, size_t at, const std::vector<uint8_t>& bytes) {
    std::string b = good;
    for (uint8_t v : bytes) b[at++] = char(v);
    mutations.push_back({what, b});
  };
  auto u32 = [](uint32_t v) {
    return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  };
  for (int i = 0; i < 3; ++i) {
    const size_t at = below(uint32_t(good.size()));
    mutations.push_back({"cut at " + std::to_string(at), good.substr(0, at)});
  }
  // A page offset: aligned inside the file, or anywhere.
  auto pointer = [&] { return below(2) ? below(6) * 512 : uint32_t(random()); };
  for (size_t at : {size_t(0), size_t(1024)}) {
    const uint32_t v = pointer();
    with("root at " + std::to_string(at) + " = " + std::to_string(v), at, u32(v));
  }
  for (size_t at : {size_t(12), size_t(1024 + 12)}) {
    const uint8_t v = uint8_t(below(256));
    with("key length at " + std::to_string(at) + " = " + std::to_string(v), at, {v});
  }
  with("order", 1024 + 502, {uint8_t(2 + below(254))});
  for (size_t at : {size_t(2048 + 2), size_t(2560 + 2)}) {
    const uint8_t v = uint8_t(below(64));
    with("key count at " + std::to_string(at) + " = " + std::to_string(v), at, {v});
  }
  for (size_t at = 2048 + 12; at < 2048 + 24; at += 3) {
    const uint8_t v = uint8_t(below(256));
    with("leaf header byte " + std::to_string(at) + " = " + std::to_string(v), at, {v});
  }
  for (size_t at : {size_t(2048 + 4), size_t(2048 + 8), size_t(2560 + 8)}) {
    const uint32_t v = pointer();
    with("sibling at " + std::to_string(at) + " = " + std::to_string(v), at, u32(v));
  }
  // The key bytes of the tag's leaf, which fill it down from its end: the
  // first key whole ("0000001" at 2553), the others after the bytes they
  // share with the key before. A byte of the first key every key shares
  // leaves the keys in order, above the scope or below it; a byte of one
  // key alone puts it out of order.
  with("first key's first byte", 2553, {0xA8});
  with("first key's first byte low", 2553, {0x01});
  with("first key's sixth byte", 2558, {' '});
  with("a key's own byte", 2543, {0xF0});
  for (const Mutation& m : mutations) {
    SCOPED_TRACE(m.what);
    test::writeFile(index, m.bytes);
    fs::remove(pdf);
    const Ran ran = runUnattended("kxb", home, dir + "/related.kxb");
    if (ran.code == 0) {
      EXPECT_EQ(ran.shown, "");
      EXPECT_EQ(printedText(pdf), printed);
    } else {
      EXPECT_EQ(ran.code, 3);
      EXPECT_EQ(ran.shown, "kxb: Invalid index file: ORDERS.CDX\n");
      EXPECT_FALSE(fs::exists(pdf));
    }
  }
  test::writeFile(index, good);
}

// A writable copy of the program's folder: its programs and libraries
// linked in, the program started from there. The PDF printer's port
// naming a file of that folder (an export plug-in, a helper program, the
// sort definition file, a new file) or a program or library elsewhere (a
// copy of a plug-in, a shell script with its run bit) is refused naming
// the port and why; the run ends with
// 3 and the file stays byte for byte.
TEST(RunTargets, NoOutputReplacesTheProgramsOwnFiles) {
  const std::string dir = test::scratchDir("programfiles"), bin = dir + "/bin", home = dir + "/home";
  const std::string work = dir + "/work", other = dir + "/other";
  for (const std::string& d : {bin, home, work, other}) fs::create_directories(d);
  // The build's folder as the program's: links where the file system
  // allows them, copies elsewhere.
  for (const auto& e : fs::directory_iterator(std::string(KES_BINARY_DIR) + "/bin")) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file() || name.rfind("test_", 0) == 0 || name.rfind("fuzz_", 0) == 0) continue;
    std::error_code linked;
    fs::create_hard_link(e.path(), bin + "/" + name, linked);
    if (linked) fs::copy_file(e.path(), bin + "/" + name);
  }
  test::writeFile(bin + "/KXB.SRT", "CASE=COMBINED\n");
  fs::copy_file(bin + "/libkescsvx.so", other + "/libkescsvx.so");
  // A script the system runs: "#!" and its run bit.
  test::writeFile(other + "/tidy.sh", "#!/bin/sh\nrm -f \"$1\"\n");
  fs::permissions(other + "/tidy.sh", fs::perms::owner_exec | fs::perms::group_exec, fs::perm_options::add);
  ixw::DbfLayout layout;
  layout.fields = {{"CUSTOMER", 'C', 12, 0}};
  test::writeFile(work + "/ORDERS.DBF", ixw::dbfFile(layout, {ixw::recordBytes(false, {ixw::charValue("Brandt", 12)})}));
  test::writeFile(work + "/orders.kss", "[Report]\nMasterTable=" + work + "/ORDERS.DBF\n[Record]\nCharField=CUSTOMER,F,0.5\n");
  const std::string inFolder = "it is in the program's own folder", program = "it is a program or a library";
  struct Case {
    std::string port;
    std::string why;
  } const cases[] = {
      {bin + "/libkescsvx.so", inFolder}, {bin + "/libkesxtab.so", inFolder}, {bin + "/keswiz", inFolder},
      {bin + "/kes_samples", inFolder},   {bin + "/KXB.SRT", inFolder},       {bin + "/new.pdf", inFolder},
      {other + "/libkescsvx.so", program}, {other + "/tidy.sh", program},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    test::writeFile(home + "/win.ini", "[windows]\ndevice=Kestrin PDF Export,PDF," + c.port + "\n");
    const bool existed = fs::exists(c.port);
    const std::string before = existed ? test::readFile(c.port) : std::string();
    test::Command command = test::buildProgram("kxb", home, {"/G", work + "/orders.kss"}, dir + "/stdout", dir + "/stderr");
    command.program = bin + "/kxb";
    EXPECT_EQ(test::run(command), 3);
    EXPECT_EQ(test::readFile(dir + "/stderr"), "kxb: Cannot write to " + c.port + ": " + c.why + "\n");
    EXPECT_EQ(fs::exists(c.port), existed);
    if (existed) EXPECT_TRUE(test::readFile(c.port) == before) << "the file was replaced";
  }
  // A new file of another folder takes the report.
  test::writeFile(home + "/win.ini", "[windows]\ndevice=Kestrin PDF Export,PDF," + other + "/orders.pdf\n");
  test::Command command = test::buildProgram("kxb", home, {"/G", work + "/orders.kss"}, dir + "/stdout", dir + "/stderr");
  command.program = bin + "/kxb";
  EXPECT_EQ(test::run(command), 0) << test::readFile(dir + "/stderr");
  EXPECT_NE(printedText(other + "/orders.pdf").find("Brandt"), std::string::npos);
}

// Index entries damaged in place: an entry whose key was changed, whose
// record number was changed, keys out of order, an entry written twice.
// Each page of such an index reads as sound; only the records tell. The
// lookups (CLOOKUP over an index of every kind) and the master's scoped
// walk use an entry only when its record has its key, and otherwise end
// the run with "Invalid index file: NAME", exit 3 and no PDF. The same
// indexes written sound print what the tables hold.

// Each order looks its customer's name up through the customer index. A
// sound index of each kind prints every order's own customer. Damaged:
// - a key changed to another customer's key (the entries stay in order),
//   so that looking up that customer lands on the wrong record;
// - a record number changed, so that a customer's key names another's
//   record;
// - two keys out of order, so that searches of the keys near them miss;
// - the last entry's key changed or out of order, so that the seeks past
//   the keys before it find nothing.
// Each ends the run naming the index, where the lookups printed another
// customer's name or a blank.
TEST(RunTargets, ALookupUsesAnEntryOnlyWhenItsRecordHasItsKey) {
  const std::string dir = test::scratchDir("indexentries"), home = dir + "/home";
  fs::create_directories(home);
  writeLookupTables(dir, 5, false);

  struct Damage {
    const char* what;
    std::function<void(std::vector<ixw::KeyEntry>&)> apply;
  } const damages[] = {
      {"sound", [](auto&) {}},
      {"a key changed to another's", [](auto& e) { e[20].key = custno(21); }},
      {"a record number changed", [](auto& e) { e[33].record = 41; }},
      {"two keys out of order", [](auto& e) { std::swap(e[10].key, e[45].key); }},
      // Each entry holds its record's key, two of a page in the wrong order.
      {"two entries of a page swapped whole", [](auto& e) { std::swap(e[1], e[2]); }},
      // The last entry: seeks past it find nothing, which it decided.
      {"the last key changed in place", [](auto& e) { e.back().key = "C0585"; }},
      {"the last key out of order", [](auto& e) { e.back().key = "C0575"; }},
      // An index of a longer table in place of the customers' own.
      {"a record number past the table's end", [](auto& e) { e[33].record = kCustomers + 40; }},
  };
  std::string truth;
  for (int i = 0; i < kCustomers; ++i) truth += "Order " + std::to_string(1000 + i) + " " + name(i) + "\n";
  for (const Kind& kind : kinds()) {
    const std::string script = writeLookupScript(dir, kind), pdf = dir + "/lookup.pdf";
    for (const Damage& damage : damages) {
      SCOPED_TRACE(std::string(kind.file) + ": " + damage.what);
      std::vector<ixw::KeyEntry> entries = soundEntries();
      damage.apply(entries);
      test::writeFile(dir + "/" + kind.file, kind.write(entries));
      fs::remove(pdf);
      const Ran ran = runUnattended("kxb", home, script);
      if (std::string(damage.what) == "sound") {
        EXPECT_EQ(ran.code, 0) << ran.shown;
        EXPECT_EQ(test::wordsByLine(printedText(pdf)), test::wordsByLine(truth));
      } else {
        EXPECT_EQ(ran.code, 3);
        EXPECT_EQ(ran.shown, "kxb: Invalid index file: " + std::string(kind.file) + "\n");
        EXPECT_FALSE(fs::exists(pdf));
      }
    }
  }
}

// An index whose key is not its table's: CUSTNO widened from 5 to 7 and
// the customers written again in reverse order, beside the index of the
// old table (keys of 5, records in the old order); an index over a field
// the table does not have. Each entry would name a record that holds
// another customer (the entry check cannot compare keys of another
// length): the lookups printed other customers' names, exit 0. Each kind
// ends the run naming the index.
TEST(RunTargets, AnIndexWhoseKeyIsNotItsTablesIsNotUsed) {
  const std::string dir = test::scratchDir("indexfit"), home = dir + "/home";
  fs::create_directories(home);
  writeLookupTables(dir, 7, true);
  for (const char* expression : {"CUSTNO", "CUSTCODE"}) {
    for (const Kind& kind : kinds(5, expression)) {
      SCOPED_TRACE(std::string(kind.file) + " over " + expression);
      const std::string script = writeLookupScript(dir, kind), pdf = dir + "/lookup.pdf";
      test::writeFile(dir + "/" + kind.file, kind.write(soundEntries()));
      fs::remove(pdf);
      const Ran ran = runUnattended("kxb", home, script);
      EXPECT_EQ(ran.code, 3);
      EXPECT_EQ(ran.shown, "kxb: Invalid index file: " + std::string(kind.file) + "\n");
      EXPECT_FALSE(fs::exists(pdf));
    }
  }
}

// A numeric key of an NTX index is the number's text: the last entry's
// key changed in place to a text that is no number (still in order)
// ends the run naming the index, where the lookup past it found nothing.
TEST(RunTargets, ALookupPastANumericNtxKeyOfNoNumberEndsTheRun) {
  const std::string dir = test::scratchDir("numericntx"), home = dir + "/home";
  fs::create_directories(home);
  ixw::DbfLayout layout;
  layout.fields = {{"CUSTNO", 'N', 5, 0}, {"NAME", 'C', 12, 0}};
  std::vector<std::string> rows;
  std::vector<ixw::KeyEntry> entries;
  char key[8];
  for (int i = 0; i < kCustomers; ++i) {
    rows.push_back(ixw::recordBytes(false, {ixw::numberValue(i * 10, 5, 0), ixw::charValue(name(i), 12)}));
    std::snprintf(key, sizeof key, "%05d", i * 10);
    entries.push_back({key, uint32_t(i + 1)});
  }
  test::writeFile(dir + "/CUSTOMER.DBF", ixw::dbfFile(layout, rows));
  layout.fields = {{"ORDNO", 'C', 4, 0}, {"CUSTNO", 'N', 5, 0}};
  rows.clear();
  for (int i = 0; i < kCustomers; ++i)
    rows.push_back(ixw::recordBytes(false, {ixw::charValue(std::to_string(1000 + i), 4), ixw::numberValue(i * 10, 5, 0)}));
  test::writeFile(dir + "/ORDERS.DBF", ixw::dbfFile(layout, rows));
  test::writeFile(dir + "/lookup.kss", "[Report]\nMasterTable=" + dir + "/ORDERS.DBF\n[Record]\n"
                                       "CalcChar=Line,F,0,0,,40,\"\"Order \"+ORDNO+\" \"+TRIM(CLOOKUP(CUSTNO,\"NAME\","
                                       "\"CUSTOMER\",\"CUSTOMER.NTX\",\"\"))\"\n");
  ixw::NtxSpec ntx;
  ntx.keyLength = 5;
  ntx.expression = "CUSTNO";
  ntx.tree.keysPerPage = 8;
  std::string truth;
  for (int i = 0; i < kCustomers; ++i) truth += "Order " + std::to_string(1000 + i) + " " + name(i) + "\n";
  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged" : "sound");
    if (damaged) entries.back().key = "0058Z";
    test::writeFile(dir + "/CUSTOMER.NTX", ixw::ntxFile(entries, ntx));
    fs::remove(dir + "/lookup.pdf");
    const Ran ran = runUnattended("kxb", home, dir + "/lookup.kss");
    EXPECT_EQ(ran.code, damaged ? 3 : 0) << ran.shown;
    if (damaged) EXPECT_EQ(ran.shown, "kxb: Invalid index file: CUSTOMER.NTX\n");
    else EXPECT_EQ(test::wordsByLine(printedText(dir + "/lookup.pdf")), test::wordsByLine(truth));
  }
}

// The sample's related report walks ORDERS through its master index
// (ORDERS.CDX, tag ORDNO) within the scope 0000005 to 0000012. The index
// written again with one entry naming another order's record, or with an
// entry written twice, ends the run naming it: the walk printed an order
// outside the scope in place of its own, or one order twice.
TEST(RunTargets, AScopedWalkUsesEachRecordOnceAndOnlyUnderItsKey) {
  const std::string dir = test::scratchDir("indexwalk") + "/sample", home = dir + "/../home";
  fs::copy(std::string(KES_FIXTURES) + "/xbase_sample", dir, fs::copy_options::recursive);
  fs::create_directories(home);
  XbaseTableReader table;
  ASSERT_TRUE(table.Open(dir + "/ORDERS.DBF"));
  size_t ordno = 0;
  while (ordno < table.fields().size() && table.fields()[ordno].name != "ORDNO") ++ordno;
  ASSERT_LT(ordno, table.fields().size());
  std::vector<ixw::KeyEntry> sound;
  for (uint32_t r = 1; r <= table.recordCount(); ++r) {
    ASSERT_TRUE(table.ReadRecord(r));
    sound.push_back({std::string(table.FieldBytes(ordno)), r});
  }
  std::sort(sound.begin(), sound.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
  ixw::FoxSpec fox;
  fox.keyLength = int(sound.front().key.size());
  fox.expression = "ORDNO";
  auto write = [&](const std::vector<ixw::KeyEntry>& entries) {
    ixw::TagSpec tag;
    tag.name = "ORDNO";
    tag.entries = entries;
    tag.fox = fox;
    test::writeFile(dir + "/ORDERS.CDX", ixw::cdxFile({tag}));
  };
  const std::string pdf = dir + "/related.pdf";
  write(sound);
  const Ran first = runUnattended("kxb", home, dir + "/related.kxb");
  ASSERT_EQ(first.code, 0) << first.shown;
  const std::string printed = printedText(pdf);
  ASSERT_NE(printed.find("Order 0000007"), std::string::npos) << printed;

  // The entry of 0000007, in the middle of the scope.
  const size_t at = size_t(std::find_if(sound.begin(), sound.end(), [](const auto& e) { return e.key == "0000007"; }) -
                           sound.begin());
  ASSERT_LT(at, sound.size());
  struct Damage {
    const char* what;
    std::function<void(std::vector<ixw::KeyEntry>&)> apply;
  } const damages[] = {
      {"another order's record", [&](auto& e) { e[at].record = e[at + 20].record; }},
      {"an entry written twice", [&](auto& e) { e.insert(e.begin() + long(at), e[at]); }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    std::vector<ixw::KeyEntry> entries = sound;
    damage.apply(entries);
    write(entries);
    fs::remove(pdf);
    const Ran ran = runUnattended("kxb", home, dir + "/related.kxb");
    EXPECT_EQ(ran.code, 3);
    EXPECT_EQ(ran.shown, "kxb: Invalid index file: ORDERS.CDX\n");
    EXPECT_FALSE(fs::exists(pdf));
  }
}
