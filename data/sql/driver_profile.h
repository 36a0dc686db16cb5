/*
** The driver capability profile's rules, apart from any connection: the
** two flag words with their bits and defaults, the matching of a
** connection (DBMS name, version, driver file) against the [Platforms]
** of the SQL platform settings file, and the unquoting of identifiers.
** A missing file, section or key gives the defaults.
*/
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kes {

// The DBMS kinds named by the values of [Platforms].
enum class DbmsKind : uint8_t {
  None, DBase, NetWareSql, SqlServer, Btrieve, Oracle, Paradox, Excel, Access, Text, Progress,
};

// Bits of the first word (the profile flags).
inline constexpr uint32_t kProfileOuterJoinStyleShift = 8;
inline constexpr uint32_t kProfileOuterJoinStyleMask = 0x7u << kProfileOuterJoinStyleShift;
inline constexpr uint32_t kProfileOuterJoins = 1u << 11;
inline constexpr uint32_t kProfileIdentifierCaseShift = 12;
inline constexpr uint32_t kProfileExpressionsInOrderBy = 1u << 14;
inline constexpr uint32_t kProfileAlwaysQualifyColList = 1u << 15;
inline constexpr uint32_t kProfileAlwaysUseTableAlias = 1u << 16;
inline constexpr uint32_t kProfileAlwaysQualifySortList = 1u << 17;
inline constexpr uint32_t kProfileAddWhereFalse = 1u << 18;
inline constexpr uint32_t kProfileAlwaysEngineEval = 1u << 19;
inline constexpr uint32_t kProfileQSwitch = 1u << 20;
inline constexpr uint32_t kProfileOwnerNames = 1u << 21;
inline constexpr uint32_t kProfileUseFileExt = 1u << 23;
inline constexpr uint32_t kProfileSupportsMaxRows = 1u << 24;
inline constexpr uint32_t kProfileApprox = 1u << 25;
inline constexpr uint32_t kProfileModifySelect = 1u << 26;
inline constexpr uint32_t kProfileUsesDirPrefix = 1u << 27;
inline constexpr uint32_t kProfileUsesDosFile = 1u << 28;
inline constexpr uint32_t kProfileLikeWithExpression = 1u << 29;
inline constexpr uint32_t kProfileDbAnsi = 1u << 31;
// Bits of the second word (the profile options).
inline constexpr uint32_t kOptionSelectSortFields = 0x01;
inline constexpr uint32_t kOptionJetDbFilter = 0x02;
inline constexpr uint32_t kOptionPassExec = 0x04;
inline constexpr uint32_t kOptionListSystemTables = 0x08;
inline constexpr uint32_t kOptionAlwaysPreFetch = 0x10;

// The first [Platforms] key whose section matches; false (section empty,
// kind none) when none does.
bool MatchPlatformSection(const std::string& iniPath, std::string_view dbmsName,
                          std::string_view dbmsVersion, std::string_view driverFile,
                          std::string* section, DbmsKind* kind);
// The keys of the two words read from a section (empty: every default,
// outer-join style 0); the bits the driver answers are left 0.
void ReadProfileKeys(const std::string& iniPath, const std::string& section, uint32_t* flags,
                     uint32_t* options);
// The DBMS kind a [Platforms] value names (any case).
DbmsKind DbmsKindOfName(std::string_view name);
// Removes identifier quotes q: "a"."b" gives a.b, "a" gives a.
void UnquoteIdentifierText(std::string& text, char q);

}  // namespace kes
