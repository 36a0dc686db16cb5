// A private ODBC set-up for the tests: odbcinst.ini naming the SQLite ODBC
// driver and odbc.ini with the test's data sources, in a folder of the
// test process; ODBCSYSINI and ODBCINI point there before the first ODBC
// call, so no test sees the machine's data sources.
#pragma once
#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "tests/support/program_run.h"
#include "tests/support/testsupport.h"

namespace kes::test {

struct OdbcSandbox {
  std::string dir;
  // Paths of the database files of the sources "KesTest" and "KesOther";
  // "KesBadPath" names a file in a folder that does not exist;
  // "KesSamples" the demo's sample database (see sampleDatabase below).
  std::string testDb, otherDb, samplesDb;
  std::string odbcIni;
};

namespace odbcdetail {

inline std::string driversText() {
  return "[SQLite3]\nDescription=SQLite3 ODBC Driver\n"
         "Driver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n";
}

inline std::string sourcesText(const OdbcSandbox& b) {
  return "[ODBC Data Sources]\nKesTest=SQLite3\nKesOther=SQLite3\nKesBadPath=SQLite3\n"
         "KesSamples=SQLite3\n\n"
         "[KesTest]\nDriver=SQLite3\nDatabase=" + b.testDb + "\nStepAPI=1\n\n"
         "[KesOther]\nDriver=SQLite3\nDatabase=" + b.otherDb + "\n\n"
         "[KesBadPath]\nDriver=SQLite3\nDatabase=" + b.dir + "/missing/none.db\nNoCreat=1\n\n"
         "[KesSamples]\nDriver=SQLite3\nDatabase=" + b.samplesDb + "\nStepAPI=1\n";
}

}  // namespace odbcdetail

inline const OdbcSandbox& odbcSandbox() {
  static const OdbcSandbox box = [] {
    OdbcSandbox b;
    b.dir = scratchDir("odbc");
    b.testDb = b.dir + "/test.db";
    b.otherDb = b.dir + "/other.db";
    b.odbcIni = b.dir + "/user-odbc.ini";
    b.samplesDb = b.dir + "/samples/sample.db";
    writeFile(b.dir + "/odbc.ini", "");
    writeFile(b.dir + "/odbcinst.ini", odbcdetail::driversText());
    writeFile(b.odbcIni, odbcdetail::sourcesText(b));
    setenv("ODBCSYSINI", b.dir.c_str(), 1);
    setenv("ODBCINI", b.odbcIni.c_str(), 1);
    // The driver manager loads its installer library when it needs it
    // and unloads it after; kept loaded, what it leaks at exit is named
    // by library (see lsan_odbc.supp).
    dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);
    return b;
  }();
  return box;
}

// Writes a file of the set-up as a test wants it. The driver manager keeps
// what it read of the files for twenty seconds and forgets it only on a
// write of its own: a write of the manager's to a file of no other use
// makes it read the files again.
inline void writeOdbcFile(const std::string& path, const std::string& text) {
  writeFile(path, text);
  using Write = int (*)(const char*, const char*, const char*, const char*);
  static void* const installer = dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);
  static const auto write =
      installer ? reinterpret_cast<Write>(dlsym(installer, "SQLWritePrivateProfileString")) : nullptr;
  if (write) write("Forget", "Reads", "1", (odbcSandbox().dir + "/forget-reads.ini").c_str());
}

// For a test that lists or changes the set-up itself: for its life the
// sandbox's files hold only the sandbox's own driver and sources, whatever
// other tests of the process added (the PostgreSQL server's driver and
// source); what was there comes back when it ends. The driver manager
// reads its folder once per process, so the files change in place.
struct OwnOdbcSetup {
  const OdbcSandbox& sandbox = odbcSandbox();
  const std::string driversBefore = readFile(sandbox.dir + "/odbcinst.ini");
  const std::string sourcesBefore = readFile(sandbox.odbcIni);
  OwnOdbcSetup() {
    writeOdbcFile(sandbox.dir + "/odbcinst.ini", odbcdetail::driversText());
    writeOdbcFile(sandbox.odbcIni, odbcdetail::sourcesText(sandbox));
  }
  ~OwnOdbcSetup() {
    writeOdbcFile(sandbox.dir + "/odbcinst.ini", driversBefore);
    writeOdbcFile(sandbox.odbcIni, sourcesBefore);
  }
  OwnOdbcSetup(const OwnOdbcSetup&) = delete;
  OwnOdbcSetup& operator=(const OwnOdbcSetup&) = delete;
};

#ifdef KES_BINARY_DIR
// The sample generator's database of the source "KesSamples", written on
// first use; true when it is there. Every test of the process reads the
// same one: a test that changes it puts it back.
inline constexpr int kSampleDatabaseOrders = 300;
inline bool sampleDatabase() {
  static const bool made = [] {
    Command command = buildProgram("kes_samples", home(), {odbcSandbox().dir + "/samples", std::to_string(kSampleDatabaseOrders)});
    command.env = {};
    return run(command) == 0;
  }();
  return made;
}
#endif

}  // namespace kes::test
