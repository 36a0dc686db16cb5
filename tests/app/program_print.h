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

#include "tests/support/program_run.h"
#include "tests/support/testsupport.h"

namespace kes::test {

// The lines of the PDF the program printed from dir/file (blanks
// collapsed); empty (after a failure) when it printed nothing.
inline std::vector<std::string> printWithProgram(const std::string& program, const std::string& dir,
                                                 const std::string& file) {
  const std::string stem = file.substr(0, file.rfind('.'));
  const std::string pdf = dir + "/" + stem + ".pdf", text = dir + "/" + stem + ".txt";
  std::remove(pdf.c_str());
  const Command command =
      buildProgram(program, dir + "/home-" + program, {"/G", dir + "/" + file}, dir + "/stdout", dir + "/stderr");
  EXPECT_EQ(run(command), 0) << command.text() << "\n" << readFile(command.err);
  if (std::system(("pdftotext -layout '" + pdf + "' '" + text + "'").c_str()) != 0) {
    ADD_FAILURE() << "no PDF from " << program << " for " << file;
    return {};
  }
  return wordsByLine(readFile(text));
}

}  // namespace kes::test
