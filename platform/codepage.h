/*
** Character sets. Engine strings are Windows-1252 byte strings; Unicode
** appears only at the Qt boundary. Older reports and Xbase tables may hold
** text in the OEM character set (code page 437), converted here as the
** system's OEM/ANSI translation does, with a best-fit character where the
** target set has no exact one.
*/
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace kes {

// Windows-1252 <-> UTF-8. Characters that 1252 cannot hold become '?'.
std::string cp1252ToUtf8(std::string_view s);
std::string utf8ToCp1252(std::string_view s);
// The same in place, allocating nothing: the new length, never more than
// the old.
size_t utf8ToCp1252InPlace(char* text, size_t length);
QString toQString(std::string_view cp1252);
std::string fromQString(const QString& s);

// Unicode code point of one Windows-1252 byte (undefined bytes map to
// themselves, as the system's conversion does).
char32_t cp1252ToUnicode(unsigned char c);
// Windows-1252 byte of a code point, or 0 when there is none.
unsigned char unicodeToCp1252(char32_t u);

// OEM (437) <-> ANSI (1252) in place, byte for byte.
void oemToAnsi(char* text, size_t length);
void ansiToOem(char* text, size_t length);
void oemToAnsi(std::string& text);
void ansiToOem(std::string& text);
unsigned char oemToAnsiChar(unsigned char c);
unsigned char ansiToOemChar(unsigned char c);

// The character set a dBASE table's header says its text is in: its
// code-page mark (byte 29) or, in a dBASE 7 table, its language driver
// name (bytes 32-63). A mark of a Windows code page is Windows text; 0
// and a mark of no known code page say nothing.
enum class TableTextMark : uint8_t { None, Oem, Windows };
TableTextMark tableTextOfMark(unsigned char mark);
TableTextMark tableTextOfDriverName(std::string_view name);

}  // namespace kes
