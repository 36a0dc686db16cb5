// A report of the SQL edition over a test data source: the document, its
// composite with the SQL data layer installed, a table "sales" of n rows
// (id 1..n, name "name<id>", amount id * 1.5), and the records of a pass
// read through the composite's record fetch.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/sql/composite_sql.h"
#include "composite/composite.h"
#include "document/kes_doc.h"
#include "model/field_record.h"
#include "platform/ui/scripted_host.h"
#include "tests/support/odbc_sandbox.h"

namespace kes::test {

struct SqlRunReport : ::testing::Test {
  const OdbcSandbox& box = odbcSandbox();
  ScriptedDialogHost host;
  CKesDoc doc;
  bool made = doc.CreateReportObjects();
  CKesComposite* c = doc.composite();
  KesCompositeSql sql{doc, *c};
  const char* source = "KesTest";

  SqlRunReport() {
    ensureApp();
    c->SetDataAccess(&sql);
  }
  ~SqlRunReport() override {
    c->ClearDataModel();
    c->SetDataAccess(nullptr);
    sql.StopQueryLibrary();
  }
  void SetUp() override {
    ASSERT_EQ(sql.ConnectDataSource(source, 0, 1, nullptr), 1);
    sql.SelectDataSource(source);
  }
  void run(const std::string& text) {
    char error[256] = {0};
    ASSERT_EQ(sql.ExecuteStatement(text.c_str(), error, sizeof error), 0) << text << ": " << error;
    sql.EndStatement();
  }
  void sales(int n) {
    run("drop table if exists sales");
    run("create table sales (id integer, name varchar(20), amount double)");
    run("insert into sales select i, 'name' || i, i * 1.5 from (with recursive r(i) as (select 1 "
        "union all select i + 1 from r where i < " + std::to_string(n) + ") select i from r)");
  }
  long count(const std::string& table) {
    if (sql.ExecuteStatement(("select count(*) from " + table).c_str(), nullptr, 0) != 0) return -1;
    long n = sql.FetchNextRow() == 0 ? std::atol(sql.ColumnText(1, 1, '|')) : -1;
    sql.EndStatement();
    return n;
  }
  // Attaches a table as the master: 0 or the attach's status.
  int attach(const char* table) {
    int slot = 0;
    return c->AttachTable(table, &slot, true, nullptr, 0, false, 0, nullptr);
  }
  FieldRecord* field(const std::string& name) const {
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
      if (f->name == name) return f;
    return nullptr;
  }
  double number(const std::string& name) const {
    double d = 0;
    if (FieldRecord* f = field(name); f && f->value) std::memcpy(&d, f->value, sizeof d);
    return d;
  }
  std::string text(const std::string& name) const {
    FieldRecord* f = field(name);
    return f && f->value ? reinterpret_cast<const char*>(f->value) : "<none>";
  }
  // The numbers of the named column over the rest of the pass.
  std::vector<int> ids(const std::string& name = "id") {
    std::vector<int> out;
    while (c->FetchNextRecord(nullptr) == 0) out.push_back(int(number(name)));
    return out;
  }
};

}  // namespace kes::test
