/*
** KesDocXbase: the document's share of the Xbase edition's data engine:
** the master table's path, the open database container with its list of
** tables, and whether a report file is being read (the engine then takes
** a container table by the name the report stored). The document owns
** one (doc.xbase()); the engine reaches it through its XbaseHost.
**
** The container list is filled by the container reader; until a
** container is read the list is empty and no lookup finds anything.
*/
#pragma once

#include <cstdint>
#include <string>

namespace kes {

struct ContainerField {
  std::string longName;      // at most 128 characters
  std::string physicalName;  // at most 10 characters
  ContainerField* next = nullptr;
};

struct ContainerTable {
  uint32_t id = 0;  // low byte of the table record's object id
  std::string name;
  std::string path;
  ContainerField* fields = nullptr;
  ContainerTable* next = nullptr;
};

class KesDocXbase {
 public:
  KesDocXbase() = default;
  ~KesDocXbase() { FreeContainerTableList(); }
  KesDocXbase(const KesDocXbase&) = delete;
  KesDocXbase& operator=(const KesDocXbase&) = delete;

  // The name of the container table whose path is path (case ignored), or
  // null.
  const char* DbcTableNameOfPath(const std::string& path) const;
  void FreeContainerTableList();
  // Appends a table (and returns it); its fields follow with AddContainerField.
  ContainerTable* AddContainerTable(const std::string& name, const std::string& path, uint32_t id);
  static void AddContainerField(ContainerTable* table, const std::string& longName,
                                const std::string& physicalName);

  // Reads a database container (.DBC with its .DCT) into the table list
  // and makes it the container path: kContainerRead, or why not, with
  // *failed naming the file (the table's name for a bad table).
  enum { kContainerRead = 0, kContainerCannotOpen = 1, kContainerBadFile = 2, kContainerBadTable = 3 };
  int ReadContainerFile(const std::string& dbcPath, std::string* failed);
  // A table path of the container made absolute: a path with a leading
  // "." is taken from the container's folder, each leading "../" one
  // folder up; an absolute path stays; any other gets the folder in front.
  // A backslash separates as "/" does.
  static std::string AbsoluteContainerPath(const std::string& folder, std::string path);

  std::string m_masterFilePath;     // the master table's path
  bool m_containerMode = false;     // the master comes from a container
  std::string m_containerPath;
  ContainerTable* m_containerTables = nullptr;
  bool m_readingReportFile = false;
  std::string m_containerTableName;  // kept while a report file is read
};

}  // namespace kes
