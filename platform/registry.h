/*
** The registry store: keys and values of the few registry entries the
** program reads and writes, kept in "registry.ini" in the settings folder.
** A key is a backslash-separated path below one of the roots, compared
** without case; creating a key creates every key above it. Values are
** texts or 32-bit numbers; the unnamed (default) value has the empty name.
*/
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kes {

enum class RegRoot { ClassesRoot, CurrentUser, LocalMachine };

// The store's file in the settings folder.
inline constexpr std::string_view kRegistryStore = "registry.ini";

bool regCreateKey(RegRoot root, std::string_view path);
bool regKeyExists(RegRoot root, std::string_view path);
std::optional<std::string> regQueryString(RegRoot root, std::string_view path,
                                          std::string_view valueName);
std::optional<uint32_t> regQueryDword(RegRoot root, std::string_view path,
                                      std::string_view valueName);
// Setting a value creates its key.
bool regSetString(RegRoot root, std::string_view path, std::string_view valueName,
                  std::string_view value);
bool regSetDword(RegRoot root, std::string_view path, std::string_view valueName, uint32_t value);
bool regDeleteValue(RegRoot root, std::string_view path, std::string_view valueName);
// Deletes the key with everything below it.
bool regDeleteKey(RegRoot root, std::string_view path);
std::vector<std::string> regSubKeys(RegRoot root, std::string_view path);

}  // namespace kes
