// Prints a report script or a report file with one of the programs
// (`ksq`, `kxb` of this build) unattended to the PDF printer, with a
// settings folder of its own below the file's folder; the PDF is written
// beside the file under its name.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/testsupport.h"

namespace kes::test {

// The lines of the PDF the program printed from dir/file (blanks
// collapsed); empty (after a failure) when it printed nothing.
inline std::vector<std::string> printWithProgram(const std::string& program, const std::string& dir,
                                                 const std::string& file) {
  const std::string bin = std::string(KES_BINARY_DIR) + "/bin/" + program;
  const std::string stem = file.substr(0, file.rfind('.'));
  const std::string pdf = dir + "/" + stem + ".pdf", text = dir + "/" + stem + ".txt";
  std::remove(pdf.c_str());
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM KES_HOME='" + dir + "/home-" +
                              program + "' timeout 300 '" + bin + "' /G '" + dir + "/" + file + "' >'" + dir +
                              "/stdout' 2>'" + dir + "/stderr'";
  const int rc = std::system(command.c_str());
  EXPECT_EQ(rc, 0) << command << "\n" << readFile(dir + "/stderr");
  if (std::system(("pdftotext -layout '" + pdf + "' '" + text + "'").c_str()) != 0) {
    ADD_FAILURE() << "no PDF from " << program << " for " << file;
    return {};
  }
  return wordsByLine(readFile(text));
}

}  // namespace kes::test
