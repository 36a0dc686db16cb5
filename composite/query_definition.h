/*
** QueryDefinition: a stored query of the SQL edition (name, data source,
** query text, connect string), read from a query file or dropped query
** data and written back as one byte block: the four texts as
** "NAME=...", "DATA_SOURCE=...", "CONNECT=...", "QUERY=..." lines ended by
** NUL, a second NUL after the last, every byte passed through a fixed
** self-inverse byte map. The map only keeps the file format: it hides
** nothing.
**
** A connect string may hold a password (PWD or PASSWORD attribute). The
** stored block leaves it out unless keepPassword is set; a file that keeps
** one is written readable by its owner only. Blocks holding one still load.
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kes {

class QueryDefinition {
 public:
  QueryDefinition() { Clear(); }

  std::string name, dataSource, query, connect;
  // Keep a password of the connect string in the stored block.
  bool keepPassword = false;

  bool Clear();
  bool IsComplete() const;
  // The block size when complete (the four stored lengths plus 36), else 0.
  size_t StoredSize() const;
  bool ToBlock(uint8_t* buffer, size_t size) const;
  // The stream is replaced by the block: false without a stream or for an
  // incomplete definition.
  bool Save(std::string* stream) const;
  bool Load(const std::string* stream);
  bool FromBlock(uint8_t* buffer, size_t length);
  // Writes the block to a file (owner-only while it keeps a password).
  bool SaveToFile(const std::string& path) const;
  bool LoadFromFile(const std::string& path);
  // The connect string for display: never with a password.
  std::string ConnectForDisplay() const;

  static bool ScrambleBlock(uint8_t* buffer, size_t length);
  // The connect string without its PWD and PASSWORD attributes.
  static std::string WithoutPassword(std::string_view connect);
  static bool HasPassword(std::string_view connect);

 private:
  std::string storedConnect() const;
};

}  // namespace kes
