/*
** The Xbase edition's temporary folder of a user: the system's temporary
** folder followed by the user's name. The temporary folder is shared by
** every user, so the folder is made private (mode 0700) and one that is
** already there serves only when it is a real folder (no link) of this
** user; a name that is empty or could leave the temporary folder ("/",
** "\\", "." or "..") gives none.
*/
#pragma once

#include <string>
#include <string_view>

namespace kes {

// The folder with a trailing '/', made when missing; empty when there is
// none to use.
std::string userTempFolder(std::string_view userName);

}  // namespace kes
