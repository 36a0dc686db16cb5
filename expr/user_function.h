/*
** UserFunctionRecord: one user function of the report, kept in a list in
** creation order. This is the part that name lookups and calls read: the
** name, the id that calls and tokens carry, the argument kinds (a count,
** then one kind per argument, with the codes of the built-ins' lists) and
** the result kind. Declarations, bodies and the library files fill it.
*/
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kes {

struct UserFunctionRecord {
  UserFunctionRecord* next = nullptr;
  int32_t id = 0;
  uint32_t typeWord = 0;
  uint8_t resultKind = 0;  // 1 number, 4 character, 7 date, 22 datetime, 23 time, 65 logical
  int32_t argCount = 0;
  int32_t savedWord = -1;
  uint8_t isSystem = 0;
  std::string name;             // at most 20 characters
  std::string declaration;
  std::vector<uint8_t> argKinds;  // [0] the count, then one kind per argument
  std::string bodyText;
  std::vector<uint8_t> code;
};

inline constexpr size_t kUserFunctionNameLength = 20;
// typeWord: the function calls a lookup built-in, directly or through
// another function (the Xbase edition's dependency walk sets it).
inline constexpr uint32_t kFunctionCallsLookup = 0x1000;

// The path of the user's function library ("ksq.udf", in the Xbase
// edition "kes.udf", in the settings folder) or of the system library
// ("sysksq.udf", "syskes.udf", in the program's folder). A file already
// there is found without regard to case. The user library's path is
// remembered for UDFNAME.
std::string UserFunctionLibraryPath(bool system);
// The user library's path as the library routines last had it (looked
// up on the first call of each edition): what UDFNAME answers, without
// looking at the folder on every record.
const std::string& CurrentUserFunctionLibraryPath();
// The id a new user function gets in the list: one above the highest in
// use.
int32_t NextUserFunctionId(const UserFunctionRecord* list);

}  // namespace kes
