// Paths a report script names and paths on the command line, and the
// text encodings a script is read in, printed unattended to PDF and read
// back with pdftotext.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "samples/writers/dbf_writer.h"
#include "tests/app/program_print.h"
#include "tests/support/odbc_sandbox.h"
#include "tests/support/sqlite_rows.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

// A dBASE table of two names, written here (dBASE III, code page 1252).
void writeNames(const std::string& path) {
  ixw::DbfLayout layout{0x03, {{"NAME", 'C', 10}}};
  test::writeFile(path, ixw::dbfFile(layout, {ixw::recordBytes(false, {ixw::charValue("Alpha", 10)}),
                                             ixw::recordBytes(false, {ixw::charValue("Beta", 10)})}));
}

const char* const kBody = "[Record]\nCharField=NAME,F,0\n";

}  // namespace

// A script is Windows-1252 text: the folder "Données été" it names (its
// letters one byte each in the script) is the folder of that name on
// disk, whose name the file system holds in UTF-8. A folder that is not
// there is named right in the message that says so.
TEST(ScriptPaths, AFolderWithLettersOutsideAsciiIsTheFolderOfThatName) {
  const std::string dir = test::scratchDir("script_paths");
  const std::string folder = dir + "/Donn\xC3\xA9" "es \xC3\xA9t\xC3\xA9";  // UTF-8, as on disk
  std::filesystem::create_directory(folder);
  writeNames(folder + "/NAMES.DBF");
  const std::string named = dir + "/Donn\xE9" "es \xE9t\xE9";  // Windows-1252, as in the script
  test::writeFile(dir + "/names.kss", "[Report]\nMasterTable=" + named + "/NAMES.DBF\n" + kBody);
  EXPECT_EQ(test::printWithProgram("kxb", dir, "names.kss"), (std::vector<std::string>{"Alpha", "Beta"}));

  test::writeFile(dir + "/missing.kss", "[Report]\nMasterTable=" + named + " absent/NAMES.DBF\n" + kBody);
  const test::Command command = test::buildProgram("kxb", dir + "/home-kxb", {"/G", dir + "/missing.kss"},
                                                   dir + "/missing.out", dir + "/missing.err");
  EXPECT_NE(test::run(command), 0);
  const std::string said = test::readFile(dir + "/missing.err");
  EXPECT_NE(said.find(folder + " absent/NAMES.DBF"), std::string::npos) << said;
}

// A /G path of 120 Cyrillic letters (240 bytes, its folder's name) is
// taken whole by both programs. The PDF printer's port names the file the
// run writes, outside that folder.
TEST(ScriptPaths, ALongCommandLinePathRunsInBothPrograms) {
  const std::string dir = test::scratchDir("long_paths");
  std::string letters;
  for (int i = 0; i < 120; ++i) letters += i % 2 ? "\xD0\xB4" : "\xD1\x8F";  // "я" and "д"
  const std::string folder = dir + "/" + letters;
  std::filesystem::create_directory(folder);
  writeNames(dir + "/NAMES.DBF");
  ASSERT_TRUE(test::sqliteScript(test::odbcSandbox().testDb, dir + "/names.sql",
                                 "drop table if exists longnames; create table longnames (name varchar(10)); "
                                 "insert into longnames values ('Alpha'), ('Beta');"));
  test::writeFile(folder + "/kxb.kss", "[Report]\nMasterTable=" + dir + "/NAMES.DBF\n" + kBody);
  test::writeFile(folder + "/ksq.kss", std::string("[Report]\nDataSource=KesTest\nMasterTable=longnames\n") + kBody);
  for (const std::string program : {"kxb", "ksq"}) {
    SCOPED_TRACE(program);
    const std::string home = dir + "/home-" + program, pdf = dir + "/" + program + ".pdf";
    std::filesystem::create_directory(home);
    test::writeFile(home + "/win.ini", "[PrinterPorts]\nKestrin PDF Export=kespdf," + pdf + "\n");
    const std::string script = folder + "/" + program + ".kss";
    ASSERT_GT(script.size(), 240u + 9);
    const test::Command command =
        test::buildProgram(program, home, {"/G", script}, dir + "/" + program + ".out", dir + "/" + program + ".err");
    EXPECT_EQ(test::run(command), 0) << test::readFile(command.err);
    ASSERT_EQ(std::system(("pdftotext -layout '" + pdf + "' '" + pdf + ".txt'").c_str()), 0);
    EXPECT_EQ(test::wordsByLine(test::readFile(pdf + ".txt")), (std::vector<std::string>{"Alpha", "Beta"}));
  }
}

namespace {

// Three towns, in a dBASE table of code page 1250 (mark 0xC8, the bytes as
// Python's cp1250 encodes the names) in a folder named in Polish, and in
// the test data source.
void writeTowns(const std::string& folder) {
  ixw::DbfLayout layout{0x03, {{"NAME", 'C', 10}}};
  std::string table = ixw::dbfFile(layout, {ixw::recordBytes(false, {ixw::charValue("\xAF" "ory", 10)}),
                                            ixw::recordBytes(false, {ixw::charValue("\xA3\xF3" "d\x9F", 10)}),
                                            ixw::recordBytes(false, {ixw::charValue("Brno", 10)})});
  table[29] = char(0xC8);
  test::writeFile(folder + "/TOWNS.DBF", table);
  ASSERT_TRUE(test::sqliteScript(test::odbcSandbox().testDb, folder + "/towns.sql",
                                 "drop table if exists towns; create table towns (name varchar(10)); "
                                 "insert into towns values ('Żory'), ('Łódź'), ('Brno');"));
}

}  // namespace

// A script saved in UTF-8 (what Linux editors write), with or without
// the byte-order mark, is read as UTF-8: its literals are the letters it
// shows, so a comparison with "Żory" picks Żory and a text item prints
// as written, and the path it names is the UTF-8 name on disk. A script
// whose bytes are no UTF-8 is still Windows-1252. A wrong line is echoed
// to the terminal in UTF-8.
TEST(ScriptPaths, AUtf8ScriptIsReadAsUtf8WithOrWithoutItsMark) {
  const std::string dir = test::scratchDir("utf8_scripts");
  const std::string folder = dir + "/Łódź";
  std::filesystem::create_directory(folder);
  writeTowns(folder);
  writeTowns(dir);
  const std::string body = "[Record]\nCharField=NAME,F,0\nCalcChar=Hit,F,2.0,0,,4,\"IIF(NAME = 'Żory', 'yes', 'no')\"\n"
                           "TextField=\"Żory!\",F,3.0\n";
  const std::vector<std::string> printed = {"Żory yes Żory!", "Łódź no Żory!", "Brno no Żory!"};
  for (const std::string program : {"kxb", "ksq"}) {
    const std::string head = program == "kxb" ? "[Report]\nMasterTable=" + folder + "/TOWNS.DBF\n"
                                              : "[Report]\nDataSource=KesTest\nMasterTable=towns\n";
    for (const std::string mark : {"", "\xEF\xBB\xBF"}) {
      SCOPED_TRACE(program + (mark.empty() ? " without a mark" : " with a mark"));
      test::writeFile(dir + "/towns.kss", mark + head + body);
      EXPECT_EQ(test::printWithProgram(program, dir, "towns.kss"), printed);
      EXPECT_EQ(test::readFile(dir + "/stderr"), "");
    }
    // Windows-1252 bytes that are no UTF-8: the script of before, which
    // names a path in plain letters.
    const std::string plain = program == "kxb" ? "[Report]\nMasterTable=" + dir + "/TOWNS.DBF\n" : head;
    test::writeFile(dir + "/cafe.kss", plain + "[Record]\nTextField=\"Caf\xE9 cr\xE8me\",F,0\n");
    EXPECT_EQ(test::printWithProgram(program, dir, "cafe.kss"),
              (std::vector<std::string>{"Café crème", "Café crème", "Café crème"}));
    // A wrong line of either, told as the terminal reads: UTF-8.
    for (const std::string& wrong : {head + "[Record]\nCharField=Żory\n", plain + "[Record]\nCharField=Caf\xE9\n"}) {
      test::writeFile(dir + "/wrong.kss", wrong);
      const test::Command command = test::buildProgram(program, dir + "/home-" + program, {"/G", dir + "/wrong.kss"},
                                                       dir + "/wrong.out", dir + "/wrong.err");
      EXPECT_NE(test::run(command), 0);
      const std::string said = test::readFile(dir + "/wrong.err");
      EXPECT_NE(said.find(wrong.find("Żory") != std::string::npos ? "CharField=Żory" : "CharField=Café"),
                std::string::npos)
          << said;
    }
  }
}

// A report at a long path prints to its PDF beside itself, as long as the
// system takes the path: a name of 255 bytes, a path of 4,090 to 4,095
// bytes (with a long name or a short one). A
// PDF file the system would refuse (the PDF printer's port naming a name
// of 256 bytes, or a path of 4,096) is refused with the message that says
// so, and nothing is written.
TEST(ScriptPaths, APdfTakesAnyPathTheSystemTakes) {
  const std::string dir = test::scratchDir("pdf_paths");
  writeNames(dir + "/NAMES.DBF");
  const std::string script = "[Report]\nMasterTable=" + dir + "/NAMES.DBF\n" + kBody;
  // Folders of 200 bytes below dir, deep enough that the file of a name
  // of `name` bytes in the last makes a path of `length` bytes.
  auto deepPath = [&](size_t length, size_t name) {
    std::string folder = dir;
    for (size_t left = length - dir.size() - 1 - name; left > 0;) {
      const size_t part = left - 1 <= 200 ? left - 1 : left - 201 >= 2 ? 200 : 150;
      folder += "/" + std::string(part, 'f');
      left -= part + 1;
    }
    std::filesystem::create_directories(folder);
    return folder + "/" + std::string(name - 4, 'r');
  };
  const std::string home = dir + "/home", err = dir + "/stderr";
  std::filesystem::create_directory(home);
  struct Case {
    std::string report;  // without its extension
    std::string port;    // the PDF printer's file, when not beside the report
    int code;
  } cases[] = {
      {dir + "/" + std::string(251, 'n'), "", 0},
      {deepPath(4095, 100), "", 0},
      {deepPath(4095, 255), "", 0},
      // A short name in a folder so deep that its temporary's longer name
      // would pass the system's limit.
      {deepPath(4090, 5), "", 0},
      {deepPath(4093, 7), "", 0},
      {deepPath(4095, 5), "", 0},
      {dir + "/short", dir + "/" + std::string(252, 'p') + ".pdf", 3},
      {dir + "/short", deepPath(4096, 100) + ".pdf", 3},
  };
  for (const Case& c : cases) {
    const std::string kss = c.report + ".kss", pdf = c.port.empty() ? c.report + ".pdf" : c.port;
    SCOPED_TRACE(std::to_string(kss.size()) + " " + std::to_string(pdf.size()));
    test::writeFile(kss, script);
    std::remove((home + "/win.ini").c_str());
    if (!c.port.empty())
      test::writeFile(home + "/win.ini", "[PrinterPorts]\nKestrin PDF Export=kespdf," + c.port + "\n");
    const test::Command command = test::buildProgram("kxb", home, {"/G", kss}, dir + "/stdout", err);
    EXPECT_EQ(test::run(command), c.code) << test::readFile(err);
    if (c.code != 0) {
      // One line, naming the file as far as a message holds it.
      const std::string said = test::readFile(err), message = "The file name is too long: " + pdf;
      ASSERT_GT(said.size(), 64u) << said;
      EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
      EXPECT_EQ(message.compare(0, said.size() - 6, said, 5, said.size() - 6), 0) << said;
      EXPECT_NE(::access(pdf.c_str(), F_OK), 0);
      continue;
    }
    ASSERT_EQ(std::system(("pdftotext -layout '" + pdf + "' '" + dir + "/pdf.txt'").c_str()), 0);
    EXPECT_EQ(test::wordsByLine(test::readFile(dir + "/pdf.txt")), (std::vector<std::string>{"Alpha", "Beta"}));
    // No temporary of the run is left beside the PDF.
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(pdf).parent_path()))
      EXPECT_NE(e.path().filename().string()[0], '.') << e.path().filename().string();
  }
}
