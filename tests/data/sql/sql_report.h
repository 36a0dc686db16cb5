// A report whose composite has the SQL edition's data layer installed,
// connected to one data source of the test sandbox, with the expression
// engine started; table slots and join pairs made directly.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "data/sql/composite_sql.h"
#include "composite/composite.h"
#include "document/kes_doc.h"
#include "model/field_record.h"
#include "model/table_slot.h"
#include "platform/ui/scripted_host.h"
#include "tests/support/odbc_sandbox.h"

namespace kes::test {

// Drops tables a test made in a source of the sandbox, which the other
// tests of the process expect as the sandbox made it; the source is left
// current.
inline void dropTablesOf(KesCompositeSql& sql, const char* source, std::initializer_list<const char*> tables) {
  sql.EndStatement();
  ASSERT_EQ(sql.ConnectDataSource(source, 0, 1, nullptr), 1) << source;
  sql.SelectDataSource(source);
  for (const char* table : tables) {
    char error[256] = {0};
    EXPECT_EQ(sql.ExecuteStatement(("drop table if exists " + std::string(table)).c_str(), error, sizeof error), 0)
        << table << ": " << error;
    sql.EndStatement();
  }
}

struct SqlReport {
  const OdbcSandbox& box = odbcSandbox();
  ScriptedDialogHost host;
  CKesDoc doc;
  bool made = doc.CreateReportObjects();
  CKesComposite* c = doc.composite();
  KesCompositeSql sql{doc, *c};
  ConnectionRecord* r = nullptr;  // null when the connect failed
  explicit SqlReport(const char* source = "KesTest") {
    ensureApp();
    c->SetDataAccess(&sql);
    c->expr().StartExpressionEngine();
    if (sql.ConnectDataSource(source, 0, 1, nullptr) == 1) {
      sql.SelectDataSource(source);
      r = sql.CurrentConnection();
    }
  }
  ~SqlReport() {
    sql.EndStatement();
    c->SetDataAccess(nullptr);
    sql.StopQueryLibrary();
  }
  // Opens a table of the data source into a new slot: its status.
  int attach(const char* path, int* slot) {
    *slot = -1;
    return c->AttachTable(path, slot, true, nullptr, 0, false, 0, nullptr);
  }
  // The field of a slot's column by name.
  FieldRecord* named(int slot, const char* name) {
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
      if (f->tableSlot == slot && f->name == name) return f;
    return nullptr;
  }
  int table(const char* path, const char* alias) {
    int s = c->NewTableSlot();
    std::strcpy(c->m_slots[size_t(s)]->path, path);
    std::strcpy(c->m_slots[size_t(s)]->alias, alias);
    return s;
  }
  // A needed column of a table; its position in the field list.
  int column(int slot, const char* name, uint32_t type = 0) {
    FieldRecord* f = c->NewFieldRecord();
    f->name = name;
    f->tableSlot = uint8_t(slot);
    f->kind = type | kKindNeeded;
    f->width = 10;
    TableSlot* t = c->m_slots[size_t(slot)];
    if (!t->firstField) t->firstField = f;
    ++t->fieldCount;
    return c->IndexOfField(f);
  }
  void join(int slot, int type, uint8_t kind, int from, int to) {
    int32_t pairs[] = {from, to, -1};
    EXPECT_EQ(c->SetRelationLinks(slot, type, kind, pairs), 0);
  }
  // Runs a statement that changes the database: true when it ran.
  bool run(const char* statement) {
    char error[300] = {0};
    bool ok = sql.ExecuteStatement(statement, error, sizeof error) == 0;
    EXPECT_TRUE(ok) << error << "\n" << statement;
    sql.EndStatement();
    return ok;
  }
};

}  // namespace kes::test
