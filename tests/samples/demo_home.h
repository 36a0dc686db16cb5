// A settings folder as the demo's, for the tests that open the demo's
// reports in this process: the PDF printer printing beside the report,
// and the sample database as the data source "Samples".
#pragma once

#include <string>

#include "tests/support/testsupport.h"

namespace kes::test {

inline std::string demoSettingsHome(const std::string& scratchName, const std::string& samples) {
  const std::string home = scratchDir(scratchName);
  writeFile(home + "/win.ini", "[windows]\ndevice=Kestrin PDF Export,PDF,FILE:\n");
  writeFile(home + "/odbcinst.ini",
            "[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n");
  writeFile(home + "/odbc.ini", "[ODBC Data Sources]\nSamples=SQLite3\n\n[Samples]\nDriver=SQLite3\nDatabase=" +
                                    samples + "/sample.db\nStepAPI=1\n");
  return home;
}

}  // namespace kes::test
