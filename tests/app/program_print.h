// Prints a report script or a report file with one of the programs
// (`ksq`, `kxb` of this build) unattended to the PDF printer, with a
// settings folder of its own below the file's folder; the PDF is written
// beside the file under its name.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/testsupport.h"

namespace kes::test {

// The PDF the program printed from dir/file, beside it under its name
// (there is none after a failure); its settings folder is dir/home-program.
inline std::string printPdfWithProgram(const std::string& program, const std::string& dir, const std::string& file) {
  const std::string pdf = dir + "/" + file.substr(0, file.rfind('.')) + ".pdf";
  std::remove(pdf.c_str());
  const Command command =
      buildProgram(program, dir + "/home-" + program, {"/G", dir + "/" + file}, dir + "/stdout", dir + "/stderr");
  EXPECT_EQ(run(command), 0) << command.text() << "\n" << readFile(command.err);
  return pdf;
}

// The lines of the PDF the program printed from dir/file (blanks
// collapsed); empty (after a failure) when it printed nothing.
inline std::vector<std::string> printWithProgram(const std::string& program, const std::string& dir,
                                                 const std::string& file) {
  const std::string pdf = printPdfWithProgram(program, dir, file);
  const std::string text = pdf.substr(0, pdf.size() - 4) + ".txt";
  if (std::system(("pdftotext -layout '" + pdf + "' '" + text + "'").c_str()) != 0) {
    ADD_FAILURE() << "no PDF from " << program << " for " << file;
    return {};
  }
  return wordsByLine(readFile(text));
}

// A script written for the demo's sample tables as a program runs it over
// the tests' sample data: kxb reads the table its MasterTable names from
// the sample folder's dbase3 tables, ksq the table of that name (in lower
// case, without extension) of the sample database's source "KesSamples".
inline std::string scriptForProgram(const std::string& script, const std::string& program,
                                    const std::string& samples) {
  std::istringstream in(script);
  std::string out, line;
  const std::string key = "MasterTable=";
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) == 0) {
      std::string file = line.substr(line.rfind('/') + 1);
      if (program == "kxb") {
        line = key + samples + "/dbase3/" + file;
      } else {
        for (char& c : file) c = char(std::tolower(static_cast<unsigned char>(c)));
        line = "DataSource=KesSamples\n" + key + file.substr(0, file.find('.'));
      }
    }
    out += line + "\n";
  }
  return out;
}

}  // namespace kes::test
