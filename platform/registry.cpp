/*
 * Maps registry-style keys and values onto one ini file: a key's full path becomes a section name,
 * and its values become entries of that section. Callers' paths first go through keyName, so
 * lookups, writes and deletions agree on one spelling. Setters create the key and its parents
 * through createPath before they write, while queries create nothing. A stored text carries the
 * prefix "s:" and a number "d:", which lets a query refuse a value of the other type.
 */
#include "platform/registry.h"

#include <cstdlib>

#include "platform/char_case.h"
#include "platform/profile.h"

namespace kes {

namespace {

constexpr std::string_view kStore = kRegistryStore;

// The root name plus one backslash per non-empty component: CurrentUser with "/Software//App\"
// gives "HKEY_CURRENT_USER\Software\App". An empty path names the root itself.
std::string keyName(RegRoot root, std::string_view path) {
  std::string name;
  switch (root) {
    case RegRoot::ClassesRoot: name = "HKEY_CLASSES_ROOT"; break;
    case RegRoot::CurrentUser: name = "HKEY_CURRENT_USER"; break;
    case RegRoot::LocalMachine: name = "HKEY_LOCAL_MACHINE"; break;
  }
  // Normalise separators and drop empty components.
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find_first_of("\\/", i);
    std::string_view part = path.substr(i, j == std::string_view::npos ? path.size() - i : j - i);
    if (!part.empty()) {
      name += '\\';
      name += part;
    }
    if (j == std::string_view::npos) break;
    i = j + 1;
  }
  return name;
}

// Value names are stored with a prefix so that the default value (empty
// name) and names that look like ini syntax stay distinct keys.
std::string valueKey(std::string_view valueName) { return "v:" + std::string(valueName); }

// Keeps a value on one line of the ini file. The backslash is doubled as well, so that a text
// holding a backslash and an n is not read back as a line break.
std::string escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

// Reverses escape. A backslash before any other character gives that character, and a lone one at
// the end stays as it is.
std::string unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[++i];
      out += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool hasSection(const std::vector<std::string>& sections, const std::string& name) {
  for (auto& s : sections)
    if (equalNoCaseAscii(s, name)) return true;
  return false;
}

// Every prefix of the path is a key of its own; a key is a section with
// the marker entry "k" (values are stored under "v:" names).
bool createPath(const std::string& full) {
  // The list is read once before the loop. That is enough because each turn checks a longer prefix
  // than the last, never one the loop has just written.
  auto sections = profileSections(kStore);
  size_t i = 0;
  do {
    // For "HKEY_CURRENT_USER\A\B" the turns give the root, then "...\A", then the whole name when
    // find answers npos.
    i = full.find('\\', i + 1);
    std::string part = full.substr(0, i);
    if (!hasSection(sections, part) && !writePrivateProfileString(part.c_str(), "k", "1", kStore))
      return false;
  } while (i != std::string::npos);
  return true;
}

}  // namespace

bool regCreateKey(RegRoot root, std::string_view path) { return createPath(keyName(root, path)); }

bool regKeyExists(RegRoot root, std::string_view path) {
  return hasSection(profileSections(kStore), keyName(root, path));
}

std::optional<std::string> regQueryString(RegRoot root, std::string_view path,
                                          std::string_view valueName) {
  auto v = profileValue(kStore, keyName(root, path), valueKey(valueName));
  // A missing value and one stored as a number both answer nullopt.
  if (!v || v->rfind("s:", 0) != 0) return std::nullopt;
  return unescape(std::string_view(*v).substr(2));
}

std::optional<uint32_t> regQueryDword(RegRoot root, std::string_view path,
                                      std::string_view valueName) {
  auto v = profileValue(kStore, keyName(root, path), valueKey(valueName));
  if (!v || v->rfind("d:", 0) != 0) return std::nullopt;
  return uint32_t(std::strtoul(v->c_str() + 2, nullptr, 10));
}

bool regSetString(RegRoot root, std::string_view path, std::string_view valueName,
                  std::string_view value) {
  std::string name = keyName(root, path);
  if (!createPath(name)) return false;
  std::string v = "s:" + escape(value);
  return writePrivateProfileString(name.c_str(), valueKey(valueName).c_str(), v.c_str(), kStore);
}

bool regSetDword(RegRoot root, std::string_view path, std::string_view valueName, uint32_t value) {
  std::string name = keyName(root, path);
  if (!createPath(name)) return false;
  std::string v = "d:" + std::to_string(value);
  return writePrivateProfileString(name.c_str(), valueKey(valueName).c_str(), v.c_str(), kStore);
}

bool regDeleteValue(RegRoot root, std::string_view path, std::string_view valueName) {
  std::string name = keyName(root, path);
  // Without this check, deleting from a missing key would go on to the writer instead of answering
  // false.
  if (!regKeyExists(root, path)) return false;
  return writePrivateProfileString(name.c_str(), valueKey(valueName).c_str(), nullptr, kStore);
}

bool regDeleteKey(RegRoot root, std::string_view path) {
  std::string name = keyName(root, path);
  bool any = false;
  for (auto& s : profileSections(kStore)) {
    // The backslash right after the name keeps "A\BC" from counting as below "A\B".
    bool below = s.size() > name.size() && s[name.size()] == '\\' &&
                 equalNoCaseAscii(std::string_view(s).substr(0, name.size()), name);
    if (equalNoCaseAscii(s, name) || below) {
      writePrivateProfileString(s.c_str(), nullptr, nullptr, kStore);
      any = true;
    }
  }
  return any;
}

std::vector<std::string> regSubKeys(RegRoot root, std::string_view path) {
  std::string name = keyName(root, path);
  std::vector<std::string> out;
  for (auto& s : profileSections(kStore)) {
    // Direct children only: for "A", "A\B" is listed as "B" and "A\B\C" is left out because of its
    // second backslash.
    if (s.size() > name.size() + 1 && s[name.size()] == '\\' &&
        equalNoCaseAscii(std::string_view(s).substr(0, name.size()), name) &&
        s.find('\\', name.size() + 1) == std::string::npos)
      out.push_back(s.substr(name.size() + 1));
  }
  return out;
}

}  // namespace kes
