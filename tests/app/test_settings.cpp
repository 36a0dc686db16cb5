/*
 * Runs the settings readers and writers of both editions against profile files and a registry
 * store in the tests' home folder. The fixture clears those files and makes an empty program
 * folder, a test writes the keys it needs, and read() or a start-up call turns them into a
 * SettingsValues to compare. Preferences, startup keys, start-up state and shutdown keys are
 * separate calls sharing that one structure, with a library manager telling them where the files
 * are. Messages come back as numbers through a callback, so no dialog is needed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/library_manager.h"
#include "document/settings.h"
#include "platform/edition.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

// The files cleared in SetUp lie in a folder that outlives a single test. A key left by an earlier
// test would be read as if the next one had written it, so a new profile file used here belongs in
// that list too.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    // The edition decides which profile file and which keys are read, so it is set before anything
    // else.
    setEdition(Edition::Sql);
    for (const char* f : {"ksqlite.ini", "win.ini", "registry.ini", "ksqlink.ini", "kxblite.ini"})
      std::remove((test::home() + "/" + f).c_str());
    prog = test::scratchDir("prog") + "/";
  }
  // The edition is global and some tests switch to Xbase; without this the switch would leak into
  // whatever test runs next.
  void TearDown() override { setEdition(Edition::Sql); }
  void ini(const std::string& text) { test::writeFile(test::home() + "/ksqlite.ini", text); }
  // Builds a new manager and a new SettingsValues on each call, so the result depends on the files
  // as they are now. Only messages carries over: a second read() in the same test appends to what
  // the first one reported.
  SettingsValues read() {
    CExplicitLibraryManager lm(prog);
    SettingsValues s;
    // The callback keeps the message number and drops the flag that comes with it.
    readPreferences(s, lm, [this](uint32_t id, bool) { messages.push_back(id); });
    readStartupKeys(s, lm);
    return s;
  }
  std::string prog;
  std::vector<uint32_t> messages;
};

}  // namespace

TEST_F(Settings, DefaultsWithoutAnyFile) {
  SettingsValues s = read();
  EXPECT_EQ(s.defaultMeasure, 1);
  // The margin default follows the measure: 50 for measure 1, and 127 for measure 0 in the tests
  // below, the same half inch in hundredths of an inch and of a centimetre.
  EXPECT_EQ(s.leftMargin, 50);
  EXPECT_EQ(s.faceName, "Arial");
  EXPECT_EQ(s.trueText, "T");
  EXPECT_EQ(s.falseText, "F");
  EXPECT_EQ(s.floatCompTolerance, 3);
  EXPECT_EQ(s.sortPoolSize, 524288u);
  EXPECT_EQ(s.queryLibraryRevision, 2);
  EXPECT_EQ(s.actionBar, 1);
  EXPECT_TRUE(messages.empty());
}

TEST_F(Settings, PreferenceRangesAndRules) {
  // Each case is one profile text and a check of what it becomes. Values out of range are pulled
  // in, not refused: colour 20 becomes 15, tolerance 0 becomes 1, and an 18 character LogT keeps
  // its first 15. The checks are captureless lambdas, as a plain function pointer requires.
  struct Case {
    const char* defaults;
    void (*check)(const SettingsValues&);
  } cases[] = {
      {"FloatCompTolerance=-12", [](const SettingsValues& s) {
         EXPECT_EQ(s.floatCompTolerance, -12);
         // The exponent turns into a tolerance only when it is small enough: -12 gives 1e-12,
         // while -5 is kept as the setting but leaves the numeric tolerance at 0.
         EXPECT_DOUBLE_EQ(s.numericTolerance, 1e-12);
       }},
      {"FloatCompTolerance=-5", [](const SettingsValues& s) {
         EXPECT_EQ(s.floatCompTolerance, -5);
         EXPECT_EQ(s.numericTolerance, 0);
       }},
      {"FloatCompTolerance=0", [](const SettingsValues& s) { EXPECT_EQ(s.floatCompTolerance, 1); }},
      {"Color=20", [](const SettingsValues& s) { EXPECT_EQ(s.defaultColour, 15); }},
      {"DefMeas=0", [](const SettingsValues& s) {
         EXPECT_EQ(s.defaultMeasure, 0);
         // No margin is given here, so the top margin shows the default for measure 0; an explicit
         // LeftM, as in the LeftM=99 case, is taken as it stands.
         EXPECT_EQ(s.topMargin, 127);
       }},
      {"DefMeas=0\nLeftM=99", [](const SettingsValues& s) { EXPECT_EQ(s.leftMargin, 99); }},
      {"LogT=Yes\nLogF=No", [](const SettingsValues& s) {
         EXPECT_EQ(s.trueText, "Yes");
         EXPECT_EQ(s.falseText, "No");
       }},
      {"LogT=0123456789ABCDEFGH", [](const SettingsValues& s) { EXPECT_EQ(s.trueText, "0123456789ABCDE"); }},
  };
  for (const Case& c : cases) {
    ini(std::string("[Defaults]\n") + c.defaults + "\n");
    SCOPED_TRACE(c.defaults);
    c.check(read());
  }
}

TEST_F(Settings, MeasureFromWinIniWhenNegative) {
  // There is no DefMeas key in this test, so the measure comes from the system's iMeasure. With
  // win.ini missing as well it is 1, as the defaults test shows.
  test::writeFile(test::home() + "/win.ini", "[intl]\niMeasure=0\n");
  SettingsValues s = read();
  EXPECT_EQ(s.defaultMeasure, 0);
  EXPECT_EQ(s.bottomMargin, 127);
}

TEST_F(Settings, LongDirectoriesAreReportedAndCut) {
  std::string longDir(150, 'd');
  ini("[Defaults]\nDataDir=" + longDir + "\nLibDir=" + longDir + "\n");
  SettingsValues s = read();
  EXPECT_EQ(s.dataDir.size(), 114u);
  EXPECT_EQ(s.imageDir.size(), 114u);  // defaults to the (cut) data folder
  EXPECT_EQ(s.libraryDir.size(), 114u);
  // One message for each directory that was cut, data before library. The image folder copies the
  // data folder after the cut, so it adds no third message.
  EXPECT_EQ(messages, (std::vector<uint32_t>{3595, 3597}));
}

TEST_F(Settings, MissingLibraryFallsBackToStandard) {
  std::string libDir = test::scratchDir("lib") + "/";
  ini("[Defaults]\nLibDir=" + libDir + "\n[Save List]\nLibrary32=" + libDir + "gone.kp6\n");
  // The saved library does not exist and the library folder holds no standard one yet, so the path
  // ends up empty instead of naming a missing file.
  EXPECT_EQ(read().libraryPath, "");
  test::writeFile(libDir + "STANDARD.KP6", "x");
  EXPECT_EQ(read().libraryPath, libDir + "STANDARD.KP6");
}

TEST_F(Settings, QueryLibraryRevisionFromRegistry) {
  regSetString(RegRoot::CurrentUser, "Software\\INTERSOLV\\QELIB.INI\\QELIB", "Revision", "1");
  // The default is 2, so a result of 1 can only have come from the registry.
  EXPECT_EQ(read().queryLibraryRevision, 1);
  regSetString(RegRoot::CurrentUser, "Software\\INTERSOLV\\QELIB.INI\\KSQ", "Revision", "2");
  EXPECT_EQ(read().queryLibraryRevision, 2);  // the KSQ key wins when present
}

TEST_F(Settings, Locale) {
  test::writeFile(test::home() + "/win.ini",
                  "[intl]\nsLongDate=' 'dddd, MMMM dd, yyyy\ns1159=AM\nsTime=\niTime=1\niTLZero=0\n"
                  "sDecimal=,\nsThousand=.\niCurrency=3\nsCurrency=DM\n");
  LocaleSettings l;
  readLocaleSettings(l);
  // The quoted blank in front of the picture is dropped. Further on, AM is stored in lower case
  // and an empty sTime gives a blank as separator, not a null character.
  EXPECT_EQ(l.longDate, "dddd, MMMM dd, yyyy");
  EXPECT_EQ(l.am, "am");
  EXPECT_EQ(l.timeSeparator, ' ');
  EXPECT_EQ(l.timeFlags, 1 | 2);
  EXPECT_EQ(l.decimal, ',');
  EXPECT_EQ(l.thousand, '.');
  // iCurrency=3 puts the symbol after the amount with a blank between. The blank is stored as part
  // of the symbol, so DM becomes \" DM\" with length 3.
  EXPECT_FALSE(l.currencyBefore);
  EXPECT_EQ(l.currency, " DM");
  EXPECT_EQ(l.currencyLength, 3);
  // A second structure is used so that nothing read from win.ini can pass for a built-in default
  // once the file is gone.
  LocaleSettings d;
  std::remove((test::home() + "/win.ini").c_str());
  readLocaleSettings(d);
  EXPECT_EQ(d.shortDate, "M/D/Y");
  EXPECT_EQ(d.timeFlags, 1 | 4);
}

TEST_F(Settings, StartupStateHandlesAndPrivateFolder) {
  // Zero and negative counts fall back to 55, anything above 255 is held at 255, and 100 passes
  // unchanged.
  struct Case {
    const char* value;
    int handles;
  } cases[] = {{"0", 55}, {"1000", 255}, {"100", 100}, {"-3", 55}};
  for (const Case& c : cases) {
    ini(std::string("[Special]\nKSQHANDLES=") + c.value + "\n");
    CExplicitLibraryManager lm(prog);
    SettingsValues s;
    std::vector<uint32_t> shown;
    EXPECT_TRUE(initStartupState(s, lm, [&](uint32_t id, bool) { shown.push_back(id); }));
    EXPECT_EQ(s.fileHandles, c.handles) << c.value;
    EXPECT_EQ(shown, std::vector<uint32_t>{1115});  // no ksqsql.ini anywhere
    // The program folder can be written, so it serves as the private folder. It already ends in a
    // slash, and the dictionary path is appended to it directly.
    EXPECT_EQ(s.block.privateDir, prog);
    EXPECT_EQ(s.block.dictionaryTable, prog + "tq/dictfld.dbf");
  }
}

TEST_F(Settings, PrivateFolderFallsBackToRegistryWhenProgramFolderIsReadOnly) {
  // A "folder" below a plain file: the system lets nobody, the superuser
  // included, write there.
  const std::string file = prog + "plain";
  test::writeFile(file, "");
  CExplicitLibraryManager lm(file + "/");
  SettingsValues s;
  // No callback is given, although this start has the missing SQL profile file to report; a null
  // callback just means nobody is told.
  EXPECT_TRUE(initStartupState(s, lm, nullptr));
  // With no registry entry to fall back on, the program folder stays the private folder even
  // though it cannot be written.
  EXPECT_EQ(s.block.privateDir, file + "/");
  regSetString(RegRoot::LocalMachine, "SOFTWARE\\BRENMOOR\\Office", "VARNOPrivateDir", "/srv/private");
  EXPECT_TRUE(initStartupState(s, lm, nullptr));
  // The registry value has no final slash; one is added so that file names can be appended.
  EXPECT_EQ(s.block.privateDir, "/srv/private/");
}

// Whether the program's folder and the settings folder take files is asked
// of the system, not tried: starting makes no file in either, not even
// for a moment (each folder watched for every file made in it).
TEST_F(Settings, StartingMakesNoFileToTestTheRightToWrite) {
  // Collects the names of files appearing in one folder. The kernel queues an event for each
  // creation, so even a file deleted at once is seen, and IN_MOVED_TO catches one made elsewhere
  // and renamed into place.
  struct Watch {
    // Non-blocking, so that made() ends when the queue is empty; a blocking read would hang in the
    // good case, where no file was made.
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    explicit Watch(const std::string& folder) {
      EXPECT_GE(fd, 0);
      EXPECT_GE(inotify_add_watch(fd, folder.c_str(), IN_CREATE | IN_MOVED_TO), 0) << folder;
    }
    ~Watch() { close(fd); }
    std::vector<std::string> made() const {
      std::vector<std::string> names;
      // The events are read in place through a cast pointer, so the buffer needs their alignment.
      alignas(inotify_event) char buffer[4096];
      for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        for (char* at = buffer; at < buffer + n;) {
          const auto* e = reinterpret_cast<const inotify_event*>(at);
          names.emplace_back(e->len ? e->name : "");
          // Records vary in length: a fixed header, then len bytes of name with its padding.
          // Stepping by the header alone would land inside the name.
          at += sizeof(inotify_event) + e->len;
        }
      return names;
    }
  };
  for (Edition edition : {Edition::Sql, Edition::Xbase}) {
    setEdition(edition);
    CExplicitLibraryManager lm(prog);  // enters the program in the registry store on its first start
    // The watches begin after the manager is built, or its registry entry would count as a file
    // made by starting.
    Watch program(prog), settings(test::home());
    SettingsValues s;
    EXPECT_TRUE(initStartupState(s, lm, nullptr));
    EXPECT_EQ(s.block.privateDir, prog);
    EXPECT_EQ(settingsFolderProblem(), "");
    EXPECT_EQ(program.made(), std::vector<std::string>{});
    EXPECT_EQ(settings.made(), std::vector<std::string>{});
  }
}

TEST_F(Settings, LinkIniNamesThePrivateFolder) {
  // The link file lies in the program folder, not in the home folder, and wins even though the
  // program folder is writable.
  test::writeFile(prog + "ksqlink.ini", "[ksqlink]\nksqlink=/data/private\n");
  CExplicitLibraryManager lm(prog);
  SettingsValues s;
  EXPECT_TRUE(initStartupState(s, lm, nullptr));
  EXPECT_EQ(s.block.privateDir, "/data/private/");
}

TEST_F(Settings, ShutdownWritesOnlyWhenLoaded) {
  CExplicitLibraryManager lm(prog);
  SettingsValues s;
  s.actionBar = 0;
  // Settings that were never loaded hold only defaults; writing them would replace the user's
  // saved values, so no file may appear.
  writeShutdownKeys(s, lm);
  EXPECT_FALSE(test::fileExists(test::home() + "/ksqlite.ini"));
  s.loaded = true;
  s.lastReport = "/r/sales.ksq";
  writeShutdownKeys(s, lm);
  std::string f = test::home() + "/ksqlite.ini";
  // The fallback given to each lookup differs from the value expected, so a key that was not
  // written fails the test.
  EXPECT_EQ(getPrivateProfileInt("Save List", "ActionBar", 1, f), 0);
  EXPECT_EQ(getPrivateProfileInt("Save List", "IVer", 0, f), 2);
  EXPECT_EQ(profileString(f, "Save List", "Report32", ""), "/r/sales.ksq");
  // The library path is empty and its key is left out altogether; a key written empty would read
  // back as an empty string, not as the fallback.
  EXPECT_EQ(profileString(f, "Save List", "Library32", "none"), "none");
}

TEST_F(Settings, XbaseEditionReadsItsOwnKeys) {
  setEdition(Edition::Xbase);
  test::writeFile(test::home() + "/kxblite.ini",
                  "[Defaults]\nIndExt=NTX\nSoftenDBFields=0\n[Database]\nAlwaysKES=1\n"
                  "[Special]\nKXBHANDLES=1000\nKSQHANDLES=60\n");
  SettingsValues s = read();
  EXPECT_EQ(s.indexExt, "NTX");
  EXPECT_EQ(s.softenDbfFields, 0);
  EXPECT_EQ(s.alwaysKes, 0);  // not a key of this edition
  CExplicitLibraryManager lm(prog);
  SettingsValues st;
  std::vector<uint32_t> shown;
  EXPECT_TRUE(initStartupState(st, lm, [&](uint32_t id, bool) { shown.push_back(id); }));
  // 1000 from KXBHANDLES is capped at 255. The 60 under the SQL edition's key is ignored.
  EXPECT_EQ(st.fileHandles, 255);
  EXPECT_TRUE(shown.empty());  // no SQL profile file in this edition
}

TEST_F(Settings, PdfDriverInterfaceBoundUnlessSwitchedOff) {
  std::string bin = std::string(KES_BINARY_DIR) + "/bin/";
  CExplicitLibraryManager lm(bin);
  PdfDriverBinding pdf;
  ASSERT_TRUE(pdf.load(lm)) << lm.GetPdfInterfacePath();
  EXPECT_NE(pdf.driver, 0u);
  using NameFn = const char* (*)(unsigned);
  // The function lives in the loaded module, so it has to be called before unload().
  auto name = reinterpret_cast<NameFn>(moduleSymbol(pdf.module, "PDFDriverPrinterName"));
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name(pdf.driver), "Kestrin PDF Export");
  pdf.unload();
  EXPECT_EQ(pdf.module, nullptr);

  ini("[Defaults]\nPDFDriver=0\n");
  // The same manager is used again: the switch is read at each load, not when the manager is
  // built.
  EXPECT_FALSE(pdf.load(lm));
  EXPECT_EQ(pdf.module, nullptr);
  CExplicitLibraryManager nowhere(prog);
  // Emptying the file removes the switch, so this failure comes from the driver's absence in the
  // scratch folder.
  ini("");
  EXPECT_FALSE(pdf.load(nowhere));  // not installed: no PDF driver, no message
}

TEST_F(Settings, ProgramRegistersItsPathAndReadsTheOwner) {
  ASSERT_TRUE(registerAppPath());
  std::string program = programPath();
  // The key ends in the bare file name, the part after the last slash. Its unnamed value holds the
  // full path and Path holds the folder.
  std::string key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + program.substr(program.rfind('/') + 1);
  EXPECT_EQ(regQueryString(RegRoot::LocalMachine, key, ""), program);
  EXPECT_EQ(regQueryString(RegRoot::LocalMachine, key, "Path"), programFolder());

  regSetString(RegRoot::LocalMachine, "SOFTWARE\\Brenmoor\\Office", "RegisteredOwner", "Ada");
  // Filled beforehand to show that a missing organisation clears the string and does not leave the
  // old text.
  std::string owner, organisation = "x";
  readRegisteredOwner(owner, organisation);
  EXPECT_EQ(owner, "Ada");
  EXPECT_EQ(organisation, "");
}

TEST_F(Settings, DataDictionaryPathsAreReadBack) {
  CExplicitLibraryManager lm(prog);
  SettingsValues s;
  s.block.dictionaryTable = prog + "tq/dictfld.dbf";
  s.block.dictionaryIndex = prog + "tq/dictfld.cdx";
  // Without the section the paths made at start-up stay.
  readPreferences(s, lm, nullptr);
  EXPECT_EQ(s.block.dictionaryTable, prog + "tq/dictfld.dbf");
  EXPECT_EQ(s.block.dictionaryIndex, prog + "tq/dictfld.cdx");
  ini("[Data Dictionary]\nDataDict=/site/dict/fields.dbf\nDataDictIndex=/site/dict/fields.cdx\n");
  // The same structure is read a second time: the paths it already holds serve as defaults, and
  // the section now replaces them.
  readPreferences(s, lm, nullptr);
  EXPECT_EQ(s.block.dictionaryTable, "/site/dict/fields.dbf");
  EXPECT_EQ(s.block.dictionaryIndex, "/site/dict/fields.cdx");
}
