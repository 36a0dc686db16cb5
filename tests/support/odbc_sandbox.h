// A private ODBC set-up for the tests: odbcinst.ini naming the SQLite ODBC
// driver and odbc.ini with the test's data sources, in a folder of the
// test process; ODBCSYSINI and ODBCINI point there before the first ODBC
// call, so no test sees the machine's data sources.
#pragma once
#include <dlfcn.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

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

inline const OdbcSandbox& odbcSandbox() {
  static const OdbcSandbox box = [] {
    OdbcSandbox b;
    b.dir = scratchDir("odbc");
    b.testDb = b.dir + "/test.db";
    b.otherDb = b.dir + "/other.db";
    b.odbcIni = b.dir + "/user-odbc.ini";
    b.samplesDb = b.dir + "/samples/sample.db";
    writeFile(b.dir + "/odbc.ini", "");
    writeFile(b.dir + "/odbcinst.ini",
              "[SQLite3]\nDescription=SQLite3 ODBC Driver\n"
              "Driver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n");
    writeFile(b.odbcIni,
              "[ODBC Data Sources]\nKesTest=SQLite3\nKesOther=SQLite3\nKesBadPath=SQLite3\n"
              "KesSamples=SQLite3\n\n"
              "[KesTest]\nDriver=SQLite3\nDatabase=" + b.testDb + "\nStepAPI=1\n\n"
              "[KesOther]\nDriver=SQLite3\nDatabase=" + b.otherDb + "\n\n"
              "[KesBadPath]\nDriver=SQLite3\nDatabase=" + b.dir + "/missing/none.db\nNoCreat=1\n\n"
              "[KesSamples]\nDriver=SQLite3\nDatabase=" + b.samplesDb + "\nStepAPI=1\n");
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

#ifdef KES_BINARY_DIR
// The sample generator's database of the source "KesSamples" (300
// orders), written on first use; true when it is there.
inline bool sampleDatabase() {
  static const bool made = [] {
    std::string folder = odbcSandbox().dir + "/samples";
    std::string command = "'" + std::string(KES_BINARY_DIR) + "/bin/kes_samples' '" + folder +
                          "' 300 > /dev/null";
    int rc = std::system(command.c_str());
    return WIFEXITED(rc) && WEXITSTATUS(rc) == 0;
  }();
  return made;
}
#endif

}  // namespace kes::test
