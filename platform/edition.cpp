#include "platform/edition.h"

namespace kes {

namespace detail {
Edition g_edition = Edition::Sql;
}  // namespace detail

namespace {

constexpr EditionNames kSqlNames{"KSQ", "ksqlite.ini", "ksqlite.exe", "ksqfif.ini", "ksqlink.ini",
                                 "ksq.srt", "KSQLITE.HLP", "KSQHANDLES", "KSQ", "KP6"};
constexpr EditionNames kXbaseNames{"KXB", "kxblite.ini", "kxblite.exe", "kxbfif.ini", "kxblink.ini",
                                   "kxb.srt", "KXBLITE.HLP", "KXBHANDLES", "KXB", "KP5"};
}  // namespace

void setEdition(Edition e) { detail::g_edition = e; }
const EditionNames& editionNames() { return detail::g_edition == Edition::Xbase ? kXbaseNames : kSqlNames; }

}  // namespace kes
