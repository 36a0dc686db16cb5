/*
** The edition switch. One build of the shared code serves both programs:
** main() sets the edition once, and shared code asks edition() where the
** SQL edition (ksq, data through ODBC) and the Xbase edition (kxb, dBASE
** tables read directly) differ, including the names of their files.
*/
#pragma once

#include <string_view>

namespace kes {

enum class Edition { Sql, Xbase };

namespace detail {
extern Edition g_edition;
}
// Inline: the data engines ask it for every field of every record.
inline Edition edition() { return detail::g_edition; }
void setEdition(Edition e);
inline bool isXbase() { return edition() == Edition::Xbase; }

// Names that follow the edition.
struct EditionNames {
  std::string_view product;      // "KSQ" / "KXB": temporary names, codes
  std::string_view mainIni;      // "ksqlite.ini" / "kxblite.ini"
  std::string_view programExe;   // App Paths entry: "ksqlite.exe" / "kxblite.exe"
  std::string_view fifIni;       // "ksqfif.ini" / "kxbfif.ini"
  std::string_view linkIni;      // "ksqlink.ini" / "kxblink.ini"
  std::string_view sortFile;     // "ksq.srt" / "kxb.srt"
  std::string_view helpFile;     // "KSQLITE.HLP" / "KXBLITE.HLP"
  std::string_view handlesKey;   // [Special] "KSQHANDLES" / "KXBHANDLES"
  std::string_view reportExt;    // "KSQ" / "KXB"
  std::string_view libraryExt;   // report library: "KP6" / "KP5"
  std::string_view frameIni;     // the main window's settings: "ksq.ini" / "kxb.ini"
};
const EditionNames& editionNames();
// The names of either edition, whichever runs.
const EditionNames& editionNamesOf(Edition e);

}  // namespace kes
