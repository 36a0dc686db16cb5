/*
 * Encodes text for one file at a time, with begin() choosing the form and write() carrying it from
 * chunk to chunk. In the Windows form a chunk goes out untouched until fitsCp1252() refuses one;
 * the form is then Utf8 until the next begin(). So begin() has to run before the first write of
 * each file.
 */
#include "drivers/text_form.h"

#include "platform/codepage.h"
#include "platform/codepage_tables.h"

namespace kes {

namespace {
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr uint16_t kDosCodePage = 437;

// Windows-1252 bytes, each one character, in UTF-8.
std::string windowsBytesToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (char b : bytes) {
    const char32_t u = cp1252ToUnicode(static_cast<unsigned char>(b));
    if (u < 0x80) {
      out += char(u);
    } else if (u < 0x800) {
      out += char(0xC0 | (u >> 6));
      out += char(0x80 | (u & 0x3F));
    } else {
      // Three bytes are enough, as Windows-1252 has no character above U+FFFF: byte 0x80 is U+20AC
      // and becomes E2 82 AC.
      out += char(0xE0 | (u >> 12));
      out += char(0x80 | ((u >> 6) & 0x3F));
      out += char(0x80 | (u & 0x3F));
    }
  }
  return out;
}

}  // namespace

size_t charCount(std::string_view text) {
  size_t n = 0;
  for (size_t at = 0; at < text.size(); ++n) decodeCp1252Char(text, at);
  return n;
}

bool fitsCp1252(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const size_t from = at;
    decodeCp1252Char(text, at);
    // The decoder moves at past one character, so a step of more than one byte is an escape.
    if (at - from > 1) return false;
  }
  return true;
}

void TextFileForm::begin(bool dos, bool markUtf8) {
  form_ = dos ? Form::Dos : Form::Windows;
  mark_ = markUtf8;
}

void TextFileForm::write(Sink& sink, std::string_view text) {
  if (text.empty()) return;
  switch (form_) {
    case Form::Windows:
      if (fitsCp1252(text)) {
        sink.append(text.data(), text.size());
        return;
      }
      // This form has appended nothing but single-byte characters, so the old content converts
      // byte by byte. It must be replaced before the current chunk is appended below.
      sink.replaceWritten(std::string(mark_ ? kUtf8Mark : std::string_view()) + windowsBytesToUtf8(sink.written()));
      form_ = Form::Utf8;
      [[fallthrough]];
    case Form::Utf8:
      bytes_ = cp1252ToUtf8(text);
      break;
    case Form::Dos: {
      bytes_.clear();
      char one[2];
      for (size_t at = 0; at < text.size();) {
        const size_t from = at;
        decodeCp1252Char(text, at);
        // Either branch adds exactly one byte per character, which keeps columns aligned.
        if (at - from == 1) {
          bytes_ += char(ansiToOemChar(static_cast<unsigned char>(text[from])));
        } else {
          cp1252ToTableTextInto(kDosCodePage, text.substr(from, at - from), one, sizeof one);
          bytes_ += one[0];
        }
      }
      break;
    }
  }
  sink.append(bytes_.data(), bytes_.size());
}

}  // namespace kes
