/*
** The program's command line: one text split into at most 53 tokens held
** in a pool with room for a path as long as the system takes (PATH_MAX)
** and 200 bytes of switches, a small switch grammar (/E /G /N /O /X; the Xbase
** edition knows G, O and X) and at most one file, which is the rest of the
** line and is classified by its kind; a name of no known kind is taken as
** a report file, which the start-up checks when it opens it.
**
** Pool layout: each token is followed by its terminator; the blanks beyond
** the first separator that followed a token stand between its terminator
** and the next token. Re-joining therefore only turns the terminators of
** the joined tokens into blanks, in place: the joined text never needs
** more room than the tokens had.
**
** On Linux the program receives argv, not a line: QuoteArguments writes
** argv as the one line this tokenizer reads back token for token.
*/
#pragma once

#include <climits>
#include <array>
#include <string>
#include <string_view>

namespace kes {

class CKesDoc;

class KesCommandLine {
 public:
  static constexpr size_t kPoolSize = PATH_MAX + 200;
  static constexpr int kMaxTokens = 53;

  // Kinds of the positional file; each records the file's token index.
  // kOtherKind1 is the Xbase edition's dBASE table, kScript a report
  // script (".KSS" in either edition).
  enum FileKind { kReportFile, kLibrary, kOtherKind1, kOtherKind2, kScript, kQueryFile, kFileKinds };

  // Resets the state, tokenises, checks the switches and classifies the
  // file; false after message 1001.
  bool ParseCommandLine(CKesDoc& doc, std::string_view line);
  // Fills the pool and the argument table; false after message 1001.
  bool TokenizeCommandLine(CKesDoc& doc, std::string_view line);
  // Joins tokens n..count-1 into token n with the blanks that separated
  // them; the count becomes n + 1.
  void RejoinCommandLine(int n);

  // argv[1..argc-1] as one command line that tokenises back to them.
  static std::string QuoteArguments(int argc, const char* const* argv);
  // Whether a token is a switch: it begins with a slash and is no path
  // whose folder exists.
  static bool IsSwitch(const char* token);
  // Whether argv asks for an unattended run: /G among the switches that
  // come before the file (a "/G" after it is part of the file's name).
  // Read before the program has its document, as the parse reads it.
  static bool AsksUnattendedRun(int argc, const char* const* argv);

  int count() const { return m_argc; }
  // Token i (1..count-1); null outside.
  const char* token(int i) const { return i > 0 && i < m_argc ? m_argv[size_t(i)] : nullptr; }
  int fileIndex(FileKind kind) const { return m_fileIndex[kind]; }
  // The file of that kind as a full path: a relative name is taken from
  // the current folder when the line is parsed. token() keeps it as given.
  const char* file(FileKind kind) const { return m_fileIndex[kind] ? m_filePath.c_str() : nullptr; }
  bool fileNamed() const { return m_fileNamed; }
  int gIndex() const { return m_gIndex; }
  int nIndex() const { return m_nIndex; }
  const std::string& optionE() const { return m_optionE; }
  void SetOptionE(std::string_view text) { m_optionE = text; }

 private:
  bool Refuse(CKesDoc& doc);
  bool ApplySwitch(CKesDoc& doc, int index);
  void ClassifyFile(CKesDoc& doc, int index);
  void Reset();

  char m_pool[kPoolSize] = {};
  std::array<const char*, kMaxTokens + 2> m_argv{};
  int m_argc = 1;
  std::array<int, kFileKinds> m_fileIndex{};
  int m_gIndex = 0, m_nIndex = 0;
  bool m_oGiven = false;
  bool m_fileNamed = false;
  std::string m_filePath;
  std::string m_optionE;
};

}  // namespace kes
