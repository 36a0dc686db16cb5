// The command line: tokens, the re-join of the file name, the switches
// and the kinds of file, in both editions; argv written as one line and
// read back, and read for /G before the parse; random lines under the
// sanitizers.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "data/sql/composite_sql.h"
#include "document/kes_doc.h"
#include "platform/paths.h"
#include "platform/ui/scripted_host.h"
#include "tests/app/edition_scope.h"
#include "tests/support/odbc_sandbox.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

const std::string kSignature = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

struct Parsed {
  bool ok = false;
  int messages = 0;
  KesCommandLine line;
};

}  // namespace

TEST(CommandLine, SwitchesFilesAndRefusals) {
  test::ensureApp();
  const std::string dir = test::scratchDir("cmdline");
  // Report files: two blanks inside one name, one blank inside another.
  test::writeFile(dir + "/my  report.ksq", kSignature + "rest");
  test::writeFile(dir + "/my report.ksq", kSignature + "rest");
  test::writeFile(dir + "/plain.ksq", "not a compound file");
  using K = KesCommandLine;
  const int none = -1;
  struct Case {
    Edition edition;
    std::string line;
    bool ok;
    int kind;             // the file's kind, none for no file
    std::string file;     // the file's token after the re-join
    std::string user;     // the document's user name
    bool x;
    std::string e;
    int g;                // the G switch's token index
  } cases[] = {
      {Edition::Sql, "", true, none, "", "ADMIN", false, "", 0},
      {Edition::Sql, "   ", true, none, "", "ADMIN", false, "", 0},
      {Edition::Sql, "/X /x", true, none, "", "ADMIN", true, "", 0},
      {Edition::Sql, "/Ojoe /oann", false, none, "", "joe", false, "", 0},
      {Edition::Sql, "/O\"John Smith\"", true, none, "", "John Smith", false, "", 0},
      {Edition::Sql, "/Oa\\\"b", true, none, "", "a\"b", false, "", 0},
      {Edition::Sql, "/Oab\"c d\\\"e\"f", true, none, "", "abc d\"ef", false, "", 0},
      {Edition::Sql, "/Edsn=x /N1", true, none, "", "ADMIN", false, "dsn=x", 0},
      // A slash begins both a switch and an absolute path: a path's folder exists.
      {Edition::Sql, "/EDRIVER=/usr/lib/odbc.so", true, none, "", "ADMIN", false, "DRIVER=/usr/lib/odbc.so", 0},
      {Edition::Sql, "/Ea /Eb", false, none, "", "ADMIN", false, "a", 0},
      {Edition::Sql, "/E /Eb", true, none, "", "ADMIN", false, "b", 0},
      {Edition::Sql, "/N1 /N2", false, none, "", "ADMIN", false, "", 0},
      {Edition::Sql, "/G /G", false, none, "", "ADMIN", false, "", 1},
      {Edition::Sql, "/Q", false, none, "", "ADMIN", false, "", 0},
      {Edition::Sql, "/", false, none, "", "ADMIN", false, "", 0},
      {Edition::Sql, "/Ojoe C:/libs/sales.KP6", true, K::kLibrary, "C:/libs/sales.KP6", "joe", false, "", 0},
      {Edition::Sql, "lib.kp3", true, K::kLibrary, "lib.kp3", "ADMIN", false, "", 0},
      {Edition::Sql, "forms.Kt6", true, K::kLibrary, "forms.Kt6", "ADMIN", false, "", 0},
      {Edition::Sql, "q.kqy", true, K::kQueryFile, "q.kqy", "ADMIN", false, "", 0},
      // A file of no other kind is taken as a report file; opening it
      // tells when it is not one.
      {Edition::Sql, "lib.KP66", true, K::kReportFile, "lib.KP66", "ADMIN", false, "", 0},
      {Edition::Sql, "t.dbf", true, K::kReportFile, "t.dbf", "ADMIN", false, "", 0},
      {Edition::Sql, dir + "/plain.ksq", true, K::kReportFile, dir + "/plain.ksq", "ADMIN", false, "", 0},
      // The rest of the line is the file, blanks kept; a tab is one blank.
      {Edition::Sql, "/G " + dir + "/my  report.ksq", true, K::kReportFile, dir + "/my  report.ksq", "ADMIN", false, "", 1},
      {Edition::Sql, dir + "/my\treport.ksq", true, K::kReportFile, dir + "/my report.ksq", "ADMIN", false, "", 0},
      {Edition::Sql, "\"" + dir + "/my  report.ksq\"", true, K::kReportFile, dir + "/my  report.ksq", "ADMIN", false, "", 0},
      // A switch after the file joins its name.
      {Edition::Sql, dir + "/my  report.ksq /G", true, K::kReportFile, dir + "/my  report.ksq /G", "ADMIN", false, "", 0},
      {Edition::Sql, "a.kqy b.kqy", true, K::kQueryFile, "a.kqy b.kqy", "ADMIN", false, "", 0},
      // A report script in either edition, in any case; only ".KSS".
      {Edition::Sql, "/G orders.kss", true, K::kScript, "orders.kss", "ADMIN", false, "", 1},
      {Edition::Xbase, "my orders.KsS", true, K::kScript, "my orders.KsS", "ADMIN", false, "", 0},
      {Edition::Xbase, "orders.kssx", true, K::kReportFile, "orders.kssx", "ADMIN", false, "", 0},
      {Edition::Xbase, "/G /Oann /X t.DBF", true, K::kOtherKind1, "t.DBF", "ann", true, "", 1},
      {Edition::Xbase, "x.kp5", true, K::kLibrary, "x.kp5", "ADMIN", false, "", 0},
      {Edition::Xbase, "x.KP1", true, K::kLibrary, "x.KP1", "ADMIN", false, "", 0},
      {Edition::Xbase, "x.kt5", true, K::kLibrary, "x.kt5", "ADMIN", false, "", 0},
      {Edition::Xbase, "x.KT1", true, K::kLibrary, "x.KT1", "ADMIN", false, "", 0},
      {Edition::Xbase, "x.kp6", true, K::kReportFile, "x.kp6", "ADMIN", false, "", 0},
      {Edition::Xbase, "q.kqy", true, K::kReportFile, "q.kqy", "ADMIN", false, "", 0},
      {Edition::Xbase, "/Ea", false, none, "", "ADMIN", false, "", 0},
      {Edition::Xbase, "/N1", false, none, "", "ADMIN", false, "", 0},
      {Edition::Xbase, dir + "/my  report.ksq", true, K::kReportFile, dir + "/my  report.ksq", "ADMIN", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    test::EditionScope edition(c.edition);
    ScriptedDialogHost host;
    CKesDoc doc;
    ASSERT_TRUE(doc.CreateReportObjects());
    doc.m_szUserName = "someone";
    KesCommandLine line;
    EXPECT_EQ(line.ParseCommandLine(doc, c.line), c.ok);
    ASSERT_EQ(host.messages().size(), c.ok ? 0u : 1u);
    if (!c.ok) EXPECT_EQ(host.messages()[0].text, "Invalid or duplicate command line argument");
    EXPECT_EQ(doc.m_szUserName, c.user);
    EXPECT_EQ(doc.m_bXSwitch, c.x);
    EXPECT_EQ(line.optionE(), c.e);
    EXPECT_EQ(line.gIndex(), c.g);
    if (!c.ok) continue;
    EXPECT_EQ(line.fileNamed(), c.kind != none);
    EXPECT_EQ(doc.m_bLibrary, c.kind == K::kLibrary);
    for (int k = 0; k < K::kFileKinds; ++k) {
      if (k != c.kind) {
        EXPECT_EQ(line.fileIndex(K::FileKind(k)), 0) << k;
        continue;
      }
      ASSERT_NE(line.file(K::FileKind(k)), nullptr);
      // The file as given, and as the readers see it: from the current folder.
      EXPECT_EQ(line.token(line.fileIndex(K::FileKind(k))), c.file);
      EXPECT_EQ(line.file(K::FileKind(k)), c.file[0] == '/' ? c.file : currentFolder() + c.file);
      EXPECT_EQ(line.fileIndex(K::FileKind(k)), line.count() - 1);
    }
  }
}

TEST(CommandLine, SwitchValuesAndTokenLimits) {
  test::ensureApp();
  ScriptedDialogHost host;
  CKesDoc doc;
  ASSERT_TRUE(doc.CreateReportObjects());
  {
    KesCommandLine line;
    ASSERT_TRUE(line.ParseCommandLine(doc, "/NORCL /X"));
    EXPECT_EQ(doc.composite()->m_szSID, "ORCL");
    EXPECT_EQ(line.nIndex(), 1);
    // A switch's entry holds its value.
    EXPECT_STREQ(line.token(1), "ORCL");
    EXPECT_EQ(line.count(), 3);
    // A new parse clears the N value.
    ASSERT_TRUE(line.ParseCommandLine(doc, "/X"));
    EXPECT_EQ(doc.composite()->m_szSID, "");
  }
  auto repeated = [](const std::string& word, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += word + " ";
    return s;
  };
  struct Case {
    std::string line;
    bool ok;
  } cases[] = {
      {repeated("/X", 53), true},
      {repeated("/X", 54), false},
      {repeated("/X", 5000), false},
      // The token and its terminator fill the pool.
      {"/O" + std::string(KesCommandLine::kPoolSize - 3, 'a'), true},
      {"/O" + std::string(KesCommandLine::kPoolSize - 2, 'a'), false},
      // Extra blanks are kept in the pool and count against it.
      {"/O" + std::string(KesCommandLine::kPoolSize - 50, 'a') + std::string(60, ' ') + "/X", false},
      {"/O" + std::string(KesCommandLine::kPoolSize - 50, 'a') + std::string(30, ' ') + "/X", true},
      // A path as long as the system takes, after the switches.
      {"/G /X " + std::string(PATH_MAX - 1, 'p'), true},
      {"\"open quote to the end", true},    // one file, taken as a report file
      {"/O\"open quote to the end", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 40));
    host.clearMessages();
    KesCommandLine line;
    EXPECT_EQ(line.ParseCommandLine(doc, c.line), c.ok);
    EXPECT_EQ(host.messages().size(), c.ok ? 0u : 1u);
  }
}

TEST(CommandLine, QuotedArgumentsReadBackTokenForToken) {
  test::ensureApp();
  ScriptedDialogHost host;
  CKesDoc doc;
  ASSERT_TRUE(doc.CreateReportObjects());
  const std::vector<std::vector<std::string>> fixed = {
      {"/G", "/home/me/my  reports/sales.ksq"},
      {"my  report.ksq", "/G"},
      {"/X", "/g", "/tmp/G"},
      {"/tmp/G", "/G"},
      {"a\\", "b\\ c", "\\\"", "\" ", "\t x\t", "\"", "\"\"", "x\\\\ \"y"},
      {"\"start", "end\"", "mid\"dle", "two\\\\\"slashes"},
  };
  std::mt19937 random(29);
  const char alphabet[] = " \t\"\\aZG/.\x80\xff";
  std::vector<std::vector<std::string>> all = fixed;
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::string> args(1 + random() % 6);
    for (std::string& a : args) {
      a.resize(1 + random() % 12);
      for (char& ch : a) ch = alphabet[random() % (sizeof alphabet - 1)];
    }
    all.push_back(args);
  }
  for (const auto& args : all) {
    std::vector<const char*> argv = {"kxb"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    const std::string quoted = KesCommandLine::QuoteArguments(int(argv.size()), argv.data());
    SCOPED_TRACE(quoted);
    KesCommandLine line;
    ASSERT_TRUE(line.TokenizeCommandLine(doc, quoted));
    ASSERT_EQ(line.count(), int(args.size()) + 1);
    for (size_t i = 0; i < args.size(); ++i) EXPECT_EQ(line.token(int(i) + 1), args[i]) << i;
    EXPECT_TRUE(host.messages().empty());
    // Whether the run is unattended is read from argv before the program
    // has a document to parse the line with: the parse agrees.
    KesCommandLine parsed;
    if (parsed.ParseCommandLine(doc, quoted))
      EXPECT_EQ(KesCommandLine::AsksUnattendedRun(int(argv.size()), argv.data()), parsed.gIndex() != 0);
    host.clearMessages();
  }
}

// Random bytes as a command line: a result and at most one message, never
// a read or write outside the pool.
TEST(CommandLine, RandomLinesAreParsedSafely) {
  test::ensureApp();
  ScriptedDialogHost host;
  CKesDoc doc;
  ASSERT_TRUE(doc.CreateReportObjects());
  std::mt19937 random(1001);
  const char often[] = "  \t\"\\/GOXENa.kp6";
  for (int round = 0; round < 3000; ++round) {
    std::string text(random() % 400, ' ');
    for (char& ch : text)
      ch = random() % 2 ? often[random() % (sizeof often - 1)] : char(random() % 256);
    host.clearMessages();
    KesCommandLine line;
    const bool ok = line.ParseCommandLine(doc, text);
    EXPECT_EQ(host.messages().size(), ok ? 0u : 1u);
    for (int i = 1; i < line.count(); ++i) ASSERT_NE(line.token(i), nullptr);
  }
}

// The SQL edition sends /E as more attributes of every connect string
// (and /N as the SID, which the SQLite driver drops from the connect
// string it completes); a new command line without /E sends none.
TEST(CommandLine, SidAndOptionEReachTheConnectString) {
  test::ensureApp();
  test::odbcSandbox();
  ScriptedDialogHost host;
  CKesDoc doc;
  ASSERT_TRUE(doc.CreateReportObjects());
  KesCompositeSql sql{doc, *doc.composite()};
  doc.composite()->SetDataAccess(&sql);
  KesCommandLine line;
  ASSERT_TRUE(line.ParseCommandLine(doc, "/NORCL /ETimeout=2500"));
  ASSERT_EQ(sql.ConnectDataSource("KesTest", 0, 1, nullptr), 1);
  const std::string first = sql.FindConnection("KesTest")->connectString;
  EXPECT_NE(first.find("Timeout=2500"), std::string::npos) << first;

  ASSERT_TRUE(line.ParseCommandLine(doc, "/X"));
  ASSERT_EQ(sql.ConnectDataSource("KesOther", 0, 1, nullptr), 1);
  const std::string second = sql.FindConnection("KesOther")->connectString;
  EXPECT_EQ(second.find("Timeout=2500"), std::string::npos) << second;

  // Connecting through the query library keeps the connect string as we
  // built it, before the driver completes it: the SID is there.
  ASSERT_TRUE(line.ParseCommandLine(doc, "/NORCL"));
  doc.m_settings.useQeConnect = true;
  ASSERT_EQ(sql.DisconnectDataSource("KesTest"), 1);
  ASSERT_EQ(sql.ConnectDataSource("KesTest", 0, 1, nullptr), 1);
  const std::string built = sql.FindConnection("KesTest")->connectString;
  EXPECT_EQ(built, "DSN=KesTest;SID=ORCL") << built;
  ASSERT_TRUE(line.ParseCommandLine(doc, "/X"));
  ASSERT_EQ(sql.DisconnectDataSource("KesTest"), 1);
  ASSERT_EQ(sql.ConnectDataSource("KesTest", 0, 1, nullptr), 1);
  EXPECT_EQ(sql.FindConnection("KesTest")->connectString, "DSN=KesTest");
  doc.composite()->ClearDataModel();
  doc.composite()->SetDataAccess(nullptr);
  sql.StopQueryLibrary();
}
