/*
 * Turns the four texts of a query definition into one mapped byte block and back. Saving runs from
 * SaveToFile through Save to ToBlock, loading from LoadFromFile through Load to FromBlock, and
 * both apply ScrambleBlock. One attribute walker serves both finding and removing passwords, so
 * the two agree on what counts as one. A load can fail with some texts already filled in, so its
 * result must be checked.
 */
#include "composite/query_definition.h"

#include <cstring>
#include <vector>

#include "platform/char_case.h"
#include "platform/paths.h"

namespace kes {

namespace {

constexpr std::string_view kName = "NAME=", kSource = "DATA_SOURCE=", kConnect = "CONNECT=",
                           kQuery = "QUERY=";

// Swapping the nibbles and flipping the bits of 0x55 (a value whose
// nibbles are equal) is its own inverse.
constexpr uint8_t scramble(uint8_t b) { return uint8_t(((b << 4) | (b >> 4)) ^ 0x55); }
// For example 0xA7 swaps to 0x7A and becomes 0x2F; that swaps to 0xF2 and comes back as 0xA7.
static_assert(scramble(scramble(0x00)) == 0x00 && scramble(scramble(0xA7)) == 0xA7);

// Calls visit(attribute, key) for each ";"-separated attribute; a value
// in braces may hold ";".
template <class Visit>
void forEachAttribute(std::string_view text, Visit visit) {
  size_t start = 0;
  while (start < text.size()) {
    size_t i = start;
    bool braced = false;
    // A semicolon inside braces does not end the attribute: DSN=a;PWD={x;y};UID=b gives three. A
    // brace never closed takes in the rest of the text.
    while (i < text.size() && (braced || text[i] != ';')) {
      if (text[i] == '{') braced = true;
      else if (text[i] == '}') braced = false;
      ++i;
    }
    std::string_view attr = text.substr(start, i - start);
    // Without an equals sign the whole attribute is the key, so a bare PWD still counts as a
    // password.
    std::string_view key = attr.substr(0, attr.find('='));
    while (!key.empty() && key.front() == ' ') key.remove_prefix(1);
    while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
    visit(attr, key, i < text.size());
    start = i + 1;
  }
}

bool isPasswordKey(std::string_view key) {
  return equalNoCaseAscii(key, "PWD") || equalNoCaseAscii(key, "PASSWORD");
}

}  // namespace

bool QueryDefinition::Clear() {
  name.clear();
  dataSource.clear();
  query.clear();
  connect.clear();
  return true;
}

bool QueryDefinition::IsComplete() const {
  return !name.empty() && !dataSource.empty() && !query.empty() && !connect.empty();
}

std::string QueryDefinition::WithoutPassword(std::string_view text) {
  std::string out;
  forEachAttribute(text, [&](std::string_view attr, std::string_view key, bool separated) {
    // The semicolon after a password goes with it: DSN=a;PWD=x;UID=b becomes DSN=a;UID=b.
    if (isPasswordKey(key)) return;
    out += attr;
    if (separated) out += ';';
  });
  return out;
}

bool QueryDefinition::HasPassword(std::string_view text) {
  bool found = false;
  forEachAttribute(text, [&](std::string_view, std::string_view key, bool) {
    found = found || isPasswordKey(key);
  });
  return found;
}

std::string QueryDefinition::storedConnect() const {
  return keepPassword ? connect : WithoutPassword(connect);
}

std::string QueryDefinition::ConnectForDisplay() const { return WithoutPassword(connect); }

size_t QueryDefinition::StoredSize() const {
  if (!IsComplete()) return 0;
  // The 36 is the four keys (5 + 12 + 8 + 6 = 31), a NUL after each text and the final NUL.
  return name.size() + dataSource.size() + storedConnect().size() + query.size() + 36;
}

bool QueryDefinition::ToBlock(uint8_t* buffer, size_t size) const {
  size_t need = StoredSize();
  if (need == 0 || !buffer || size < need) return false;
  // The zero fill supplies every NUL; the line helper only steps over them.
  std::memset(buffer, 0, need);
  std::string stored = storedConnect();
  size_t at = 0;
  auto line = [&](std::string_view key, const std::string& text) {
    std::memcpy(buffer + at, key.data(), key.size());
    at += key.size();
    std::memcpy(buffer + at, text.data(), text.size());
    at += text.size() + 1;
  };
  line(kName, name);
  line(kSource, dataSource);
  line(kConnect, stored);
  line(kQuery, query);
  return ScrambleBlock(buffer, need);
}

bool QueryDefinition::Save(std::string* stream) const {
  if (!stream || !IsComplete()) return false;
  std::vector<uint8_t> block(StoredSize());
  if (!ToBlock(block.data(), block.size())) return false;
  stream->assign(reinterpret_cast<const char*>(block.data()), block.size());
  return true;
}

bool QueryDefinition::Load(const std::string* stream) {
  if (!stream) return false;
  // FromBlock maps its buffer in place, so it gets a copy and the caller's stream stays as it was.
  std::vector<uint8_t> block(stream->begin(), stream->end());
  return FromBlock(block.data(), block.size());
}

bool QueryDefinition::FromBlock(uint8_t* buffer, size_t length) {
  if (buffer) ScrambleBlock(buffer, length);
  Clear();
  if (!buffer) return false;
  size_t at = 0;
  while (at < length && buffer[at] != 0) {
    size_t end = at;
    while (end < length && buffer[end] != 0) ++end;
    std::string_view text(reinterpret_cast<const char*>(buffer) + at, end - at);
    auto take = [&](std::string_view key, std::string& into) {
      if (text.substr(0, key.size()) != key) return false;
      into.assign(text.substr(key.size()));
      return true;
    };
    // Stops at the first key that matches; a line with an unknown key is skipped, and a repeated
    // key overwrites the earlier value.
    take(kName, name) || take(kSource, dataSource) || take(kQuery, query) || take(kConnect, connect);
    at = end + 1;
  }
  return IsComplete();
}

bool QueryDefinition::ScrambleBlock(uint8_t* buffer, size_t length) {
  if (!buffer) return false;
  for (size_t i = 0; i < length; ++i) buffer[i] = scramble(buffer[i]);
  return true;
}

bool QueryDefinition::SaveToFile(const std::string& path) const {
  std::string bytes;
  if (!Save(&bytes)) return false;
  // Both conditions are needed, since without keepPassword the password never reaches the block.
  bool secret = keepPassword && HasPassword(connect);
  return writeWholeFile(path, bytes, secret ? 0600 : -1);
}

bool QueryDefinition::LoadFromFile(const std::string& path) {
  std::string bytes;
  if (!readWholeFile(path, bytes)) {
    Clear();
    return false;
  }
  return Load(&bytes);
}

}  // namespace kes
