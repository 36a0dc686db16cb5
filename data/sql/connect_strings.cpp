#include "data/sql/connect_strings.h"

#include "platform/char_case.h"

namespace kes {

namespace {

bool isControl(char c) { return uint8_t(c) < 0x20 || uint8_t(c) == 0x7f; }

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

bool IsPlainConnectValue(std::string_view value) {
  for (char c : value)
    if (c == ';' || c == '{' || c == '}' || isControl(c)) return false;
  return true;
}

bool IsPlainDataSourceName(std::string_view name) {
  return IsPlainConnectValue(name) && name.find('=') == std::string_view::npos;
}

std::string SplitConnectAttribute(std::string& rest) {
  size_t semi = rest.find(';');
  std::string first;
  if (semi == std::string::npos) {
    first.swap(rest);
    rest.clear();
  } else {
    first = rest.substr(0, semi);
    rest.erase(0, semi + 1);
  }
  return first;
}

std::string ConnectAttributeKey(std::string_view attribute) {
  return toUpperAscii(trimBlanks(attribute.substr(0, attribute.find('='))));
}

std::string CutStoredAttributes(std::string_view text) {
  std::string rest(text), out;
  while (!rest.empty()) {
    std::string attr = SplitConnectAttribute(rest);
    size_t eq = attr.find('=');
    if (eq == std::string::npos) continue;
    std::string key = ConnectAttributeKey(attr);
    std::string_view value = std::string_view(attr).substr(eq + 1);
    bool keep = key == "DSN" ? IsPlainDataSourceName(value)
                : (key == "UID" || key == "PWD" || key == "DATABASE") && IsPlainConnectValue(value);
    if (!keep) continue;
    if (!out.empty()) out += ';';
    out += key + "=" + std::string(value);
  }
  return out;
}

std::string ConnectStringWithoutLogin(std::string_view text) {
  std::string rest(text), out;
  bool first = true;
  while (!rest.empty()) {
    std::string attr = SplitConnectAttribute(rest);
    std::string key = ConnectAttributeKey(attr);
    if (key == "UID" || key == "PWD") continue;
    size_t eq = attr.find('=');
    if (!first) out += ';';
    first = false;
    out += trimBlanks(std::string_view(attr).substr(0, eq));
    if (eq != std::string::npos) out += attr.substr(eq);
  }
  return out;
}

std::string ReplaceDatabaseAttribute(std::string_view text, std::string_view name) {
  static constexpr std::string_view kKey = "DATABASE=";
  size_t at = text.find(kKey);
  if (at == std::string_view::npos) return std::string(text);
  size_t start = at + kKey.size();
  size_t end = text.find(';', start);
  if (end == std::string_view::npos) end = text.size();
  return std::string(text.substr(0, start)) + std::string(name) + std::string(text.substr(end));
}

void AppendConnectAttributes(std::string& text, std::string_view attributes) {
  while (!attributes.empty() && attributes.back() == ' ') attributes.remove_suffix(1);
  if (attributes.empty()) return;
  if (attributes.front() == ';') {
    if (!text.empty() && text.back() == ';') text.pop_back();
  } else if (text.empty() || text.back() != ';') {
    text += ';';
  }
  text += attributes;
}

std::string PseudoConnectString(std::string_view text, std::string_view term,
                                std::string_view database) {
  std::string key = ";" + std::string(term) + "=";
  size_t at = text.find(key);
  if (at == std::string_view::npos) return std::string(text) + key + std::string(database);
  std::string out = std::string(text.substr(0, at)) + key + std::string(database);
  size_t next = text.find(';', at + 1);
  if (next != std::string_view::npos) out += text.substr(next);
  return out;
}

}  // namespace kes
