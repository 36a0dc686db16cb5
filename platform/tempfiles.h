/*
** Temporary files. Every temporary file of the process lives in one
** private folder (mode 0700, made with a random name on first use in the
** user's temporary folder and removed at exit), so a name inside it can be
** fixed by the program without another user being able to plant or read
** the file. A file for another program to read after this one ends is
** made beside the folder instead (createKeptTempFile).
*/
#pragma once

#include <string>
#include <string_view>

namespace kes {

// The private temporary folder of this process, with a trailing '/';
// empty when it cannot be made.
const std::string& privateTempFolder();

// Removes the private folder with what it holds, when it was made (a
// process ended at once, without its exit, leaves none behind).
void RemovePrivateTempFolder();

// Why the private folder could not be made, as a message names it: the
// temporary folder and the system's reason ("/tmp/x/ (No such file or
// directory)"); empty when it was made.
std::string privateTempFolderProblem();

// A fresh file made exclusively in the private folder; its name is
// prefix + random characters + "." + extension. Empty on failure (errno
// says why).
std::string createTempFile(std::string_view prefix, std::string_view extension);

// The same in the user's temporary folder itself, where the file outlives
// the process: for a file handed to a program that may still read it once
// this one has ended. The name is random and the file owner-only, made
// exclusively, so a shared folder is safe.
std::string createKeptTempFile(std::string_view prefix, std::string_view extension);

}  // namespace kes
