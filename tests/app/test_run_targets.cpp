// Unattended runs of both programs against what they read: the PDF
// printer's port never replaces a settings file or a library the run
// read (by any path to it), and a picture whose name holds no picture
// prints the report without it, as a missing one does.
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
#include "samples/writers/dbf_writer.h"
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

}  // namespace

// The port names a settings file of either program, read by the run or
// not (the settings folder's win.ini and ini files, the data sources'
// odbc.ini files and odbcinst.ini, which kxb never reads), or the ODBC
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
  const std::vector<std::string> env = {"ODBCSYSINI=" + odbc, "ODBCINI=" + odbc + "/user.ini"};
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
