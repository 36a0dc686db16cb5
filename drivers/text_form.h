/*
** The characters of an export's plain text file (text pages, delimited
** and fixed-width data). Texts come as the engine keeps them: Windows-1252
** with an escape for a letter 1252 lacks (platform/codepage). The file is
** written in Windows-1252 while every character of it fits; at the first
** one that does not, what was written so far is rewritten as UTF-8 and
** the rest follows in UTF-8 (a delimited file then begins with a
** byte-order mark, so spreadsheet programs read it as UTF-8). With the
** DOS character set the file is in the OEM code page 437: a Windows
** letter by the system's best fit, any other one 437 holds as its byte,
** a letter it lacks as '?'.
*/
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kes {

// Characters, an escape counting as one.
size_t charCount(std::string_view text);
// Whether every character of text is one Windows-1252 byte.
bool fitsCp1252(std::string_view text);

class TextFileForm {
 public:
  // Where the bytes go: appended; and, to turn the file to UTF-8, the
  // bytes written so far read back and replaced (from the file's start;
  // the new bytes are never fewer).
  class Sink {
   public:
    virtual ~Sink() = default;
    virtual void append(const char* data, size_t length) = 0;
    virtual std::string written() = 0;
    virtual void replaceWritten(const std::string& bytes) = 0;
  };

  // A new file: Windows-1252 (markUtf8: a byte-order mark once it turns
  // to UTF-8), or the DOS code page.
  void begin(bool dos, bool markUtf8);
  void write(Sink& sink, std::string_view text);

 private:
  enum class Form : unsigned char { Windows, Utf8, Dos };
  Form form_ = Form::Windows;
  bool mark_ = false;
  std::string bytes_;
};

}  // namespace kes
