/*
 * Keeps the running edition and picks one of two constant name tables by it; until setEdition is
 * called, editionNames answers the Sql names.
 */
#include "platform/edition.h"

namespace kes {

namespace detail {
Edition g_edition = Edition::Sql;
}  // namespace detail

namespace {

// Values go by position, so their order must match the fields of EditionNames.
constexpr EditionNames kSqlNames{"KSQ", "ksqlite.ini", "ksqlite.exe", "ksqfif.ini", "ksqlink.ini",
                                 "ksq.srt", "KSQLITE.HLP", "KSQHANDLES", "KSQ", "KP6", "ksq.ini"};
constexpr EditionNames kXbaseNames{"KXB", "kxblite.ini", "kxblite.exe", "kxbfif.ini", "kxblink.ini",
                                   "kxb.srt", "KXBLITE.HLP", "KXBHANDLES", "KXB", "KP5", "kxb.ini"};
}  // namespace

void setEdition(Edition e) { detail::g_edition = e; }
const EditionNames& editionNamesOf(Edition e) { return e == Edition::Xbase ? kXbaseNames : kSqlNames; }
const EditionNames& editionNames() { return editionNamesOf(detail::g_edition); }

}  // namespace kes
