// Lookups in the open database container's list of tables.

#include "data/xbase/composite_xbase.h"
#include "data/xbase/doc_xbase.h"
#include "platform/char_case.h"

namespace kes {

// The result points into the list node, so it is valid only until FreeContainerTableList runs,
// which ReadContainerFile does first.
const char* KesDocXbase::DbcTableNameOfPath(const std::string& path) const {
  for (const ContainerTable* t = m_containerTables; t; t = t->next)
    if (equalNoCaseAscii(t->path, path)) return t->name.c_str();
  return nullptr;
}

void KesDocXbase::FreeContainerTableList() {
  while (ContainerTable* t = m_containerTables) {
    // The head moves on before its node is deleted, so the list ends null and can be filled again.
    m_containerTables = t->next;
    while (ContainerField* f = t->fields) {
      t->fields = f->next;
      delete f;
    }
    delete t;
  }
}

ContainerTable* KesDocXbase::AddContainerTable(const std::string& name, const std::string& path,
                                               uint32_t id) {
  auto* t = new ContainerTable{id, name, path, nullptr, nullptr};
  // Walking to the last link keeps record order, so of two tables with the same name or path,
  // lookups find the earlier one.
  ContainerTable** at = &m_containerTables;
  while (*at) at = &(*at)->next;
  *at = t;
  return t;
}

// Order matters here: ReadContainerFile later fills in physicalName by position, the first field
// added getting the table's first column.
void KesDocXbase::AddContainerField(ContainerTable* table, const std::string& longName,
                                    const std::string& physicalName) {
  ContainerField** at = &table->fields;
  while (*at) at = &(*at)->next;
  *at = new ContainerField{longName, physicalName, nullptr};
}

// True can still come with an empty path, as a table whose memo block is not of type 1 is listed
// without one.
bool KesCompositeXbase::LookupDbcTablePath(const std::string& name, std::string* path) {
  path->clear();
  const KesDocXbase* doc = m_host.documentState();
  if (!doc) return false;
  for (const ContainerTable* t = doc->m_containerTables; t; t = t->next) {
    if (equalNoCaseAscii(t->name, name)) {
      *path = t->path;
      return true;
    }
  }
  return false;
}

void KesCompositeXbase::ContainerFieldName(const std::string& tablePath,
                                           const std::string& physicalName, std::string* name) {
  name->clear();
  const KesDocXbase* doc = m_host.documentState();
  if (!doc) return;
  for (const ContainerTable* t = doc->m_containerTables; t; t = t->next) {
    if (!equalNoCaseAscii(t->path, tablePath)) continue;
    for (const ContainerField* f = t->fields; f; f = f->next) {
      // Unlike the path, the physical name must match in case.
      if (f->physicalName == physicalName) {
        *name = f->longName;
        return;
      }
    }
    // The first table with this path decides; without a matching field the name stays empty.
    return;
  }
}

}  // namespace kes
