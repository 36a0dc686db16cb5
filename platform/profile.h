/*
** Private profile (ini) files with the semantics the program relies on:
** sections and keys compared without case, the first section and key of a
** name win, values trimmed and stripped of one pair of enclosing quotes,
** results cut to the caller's buffer size, integer reads that stop at the
** first non-digit, enumeration of sections and keys, deletion of keys and
** sections, and writes that create the file and keep every other line
** (comments, blank lines, lines the reader does not understand) as it was.
**
** A file name without a folder names a file in the settings folder (the
** Windows directory of the original). WIN.INI is "win.ini" there.
** A file that cannot be read answers with the defaults; garbage lines are
** skipped by the reader and kept by the writer.
*/
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kes {

// The file a profile call works on: a bare name lives in the settings
// folder (matched without case); a name with a folder is used as given.
std::string profilePath(std::string_view file);

// GetPrivateProfileString. With a null section, the buffer receives every
// section name, each ended by NUL, and a final NUL; with a null key, every
// key of the section. The result counts the bytes written without the
// final NUL; a cut list answers size - 2, a cut value size - 1.
uint32_t getPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                 char* buffer, uint32_t size, std::string_view file);
// GetPrivateProfileInt: optional blanks and sign, then digits up to the
// first other character; a present key with no digits reads 0.
int getPrivateProfileInt(const char* section, const char* key, int defaultValue,
                         std::string_view file);
// WritePrivateProfileString: a null key deletes the section, a null value
// deletes the key. False when the file cannot be written.
bool writePrivateProfileString(const char* section, const char* key, const char* value,
                               std::string_view file);

// Convenience forms for C++ callers.
std::string profileString(std::string_view file, std::string_view section, std::string_view key,
                          std::string_view defaultValue, uint32_t size = 4096);
std::optional<std::string> profileValue(std::string_view file, std::string_view section,
                                        std::string_view key);
std::vector<std::string> profileSections(std::string_view file);
std::vector<std::string> profileKeys(std::string_view file, std::string_view section);
bool writeProfileInt(std::string_view file, std::string_view section, std::string_view key,
                     long value);

// The entries of the first section of that name in file, as the calls
// above read them (values unquoted), read only up to that section's end:
// a large file whose section comes first, a report script of many lines,
// is not read whole for a few keys. Empty when the file or the section is
// not there.
struct ProfileSection {
  std::vector<std::pair<std::string, std::string>> entries;
  // What profileString gives for key: the first entry of that name in any
  // case, or defaultValue without its trailing blanks, cut to size - 1.
  std::string value(std::string_view key, std::string_view defaultValue, uint32_t size) const;
};
ProfileSection readProfileSection(std::string_view file, std::string_view section);
// The same of a text already read (a report script read as its encoding
// says).
ProfileSection profileSectionOfText(std::string_view text, std::string_view section);

// A run of the program takes its settings as they stand when it reads
// them: while a SettingsRun is alive (they nest), each file of the
// settings folder and of the program's folder is looked up and read once
// and later reads take what was read; a write through these functions is
// read back as written.
// What another program changes in the meantime shows to the reads after
// the last SettingsRun ends. The settings folder is the one of the first
// SettingsRun.
class SettingsRun {
 public:
  SettingsRun();
  ~SettingsRun();
  SettingsRun(const SettingsRun&) = delete;
  SettingsRun& operator=(const SettingsRun&) = delete;
};

// What find answers for key, asked once while a SettingsRun is alive
// (until a settings file is written): where a settings file of the
// program's own is found. Without a SettingsRun, find is asked each time.
std::string settingsRunLookup(std::string_view key, const std::function<std::string()>& find);

// WIN.INI
inline constexpr std::string_view kWinIni = "win.ini";
uint32_t getProfileString(const char* section, const char* key, const char* defaultValue,
                          char* buffer, uint32_t size);
int getProfileInt(const char* section, const char* key, int defaultValue);
bool writeProfileString(const char* section, const char* key, const char* value);

// Parses an integer the way GetPrivateProfileInt does.
int profileIntFromText(std::string_view text);

// Why a settings file (a bare name: in the settings folder) cannot be
// used: empty when it is not there yet (it is made when first written) or
// opens for reading; else "the settings file PATH cannot be read: REASON".
// A file the program could not read would have its settings taken as the
// defaults, and written back over it.
std::string settingsFileProblem(std::string_view file);

// The data sources' set-up files, where the ODBC driver manager finds
// them: the user's data sources (ODBCINI, else ~/.odbc.ini), the system's
// (odbc.ini in ODBCSYSINI's folder, else in /etc) and the drivers
// (ODBCINSTINI, in that folder unless it is a path, else odbcinst.ini).
struct OdbcSettingsFiles {
  std::string user, system, drivers;
};
OdbcSettingsFiles odbcSettingsFiles();

// Every settings file of either program, read by this run or not, where it
// is or would be made: win.ini, the registry store and the programs' ini
// files in the settings folder and beside the program, the sort
// definition files of the current folder, and the data sources' set-up,
// which the SQL edition reads: where this run's environment puts them and
// where the driver manager finds them without it.
std::vector<std::string> programSettingsFiles();

}  // namespace kes
