// The demo's three report shapes built through the document over the
// sample generator's data, in either edition: the SQL edition reads
// sample.db through ODBC (the source "KesSamples"), the Xbase edition the
// generator's dBASE III or FoxPro tables. The reports run to the text
// driver and through the printer library to a PDF; SQLite's own queries
// over sample.db give the expected totals.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "data/sql/composite_sql.h"
#include "composite/composite.h"
#include "dialogs/report/print_command.h"
#include "document/kes_doc.h"
#include "document/print_job.h"
#include "model/field_record.h"
#include "platform/char_case.h"
#include "platform/edition.h"
#include "platform/ui/scripted_host.h"
#include "tests/document/layout_placing.h"
#include "tests/document/text_run.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/support/odbc_sandbox.h"
#include "tests/support/sqlite_rows.h"

namespace kes::test {

enum class SampleSource { Sql, Dbase, FoxPro };

inline const char* sourceName(SampleSource s) {
  return s == SampleSource::Sql ? "SQLite over ODBC" : s == SampleSource::Dbase ? "dBASE III" : "FoxPro";
}

// The rows sqlite3 prints for a query over sample.db, columns joined by a
// blank.
inline std::vector<std::string> sampleRows(const std::string& query) {
  return sqliteRows(odbcSandbox().samplesDb, query, " ");
}

// The lines of a text that begin with one of the labels, blanks collapsed.
inline std::vector<std::string> labelledLines(const std::vector<std::string>& lines,
                                              const std::vector<std::string>& labels) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    for (const std::string& label : labels)
      if (l.rfind(label + " ", 0) == 0) out.push_back(l);
  return out;
}

class SampleReport {
 public:
  explicit SampleReport(SampleSource source) : m_source(source) {
    setEdition(source == SampleSource::Sql ? Edition::Sql : Edition::Xbase);
    ensureApp();
    made = doc.CreateReportObjects();
    c = doc.composite();
    c->expr().StartExpressionEngine();
    if (source == SampleSource::Sql) {
      sql = std::make_unique<KesCompositeSql>(doc, *c);
      c->SetDataAccess(sql.get());
    }
    doc.m_rowUnit = 10000;
    // Headers and footers print on the summary page too.
    doc.reportFiles().m_pageRecord.summary = 0;
  }
  ~SampleReport() {
    c->ClearReadingOrder();
    c->ClearDataModel();
    if (sql) {
      sql->EndStatement();
      c->SetDataAccess(nullptr);
      sql->StopQueryLibrary();
    }
    setEdition(Edition::Sql);
  }
  SampleReport(const SampleReport&) = delete;
  SampleReport& operator=(const SampleReport&) = delete;

  // The generator's folder (sample.db, dbase3/, foxpro/).
  static std::string folder() { return odbcSandbox().dir + "/samples"; }

  // Attaches a sample table (ORDERS, CUSTOMER) as the master: 0 or a status.
  int attach(const std::string& table) {
    if (!made) return -1;
    int slot = 0;
    std::string name = table;
    if (m_source == SampleSource::Sql) {
      if (sql->ConnectDataSource("KesSamples", 0, 1, nullptr) != 1) return -1;
      sql->SelectDataSource("KesSamples");
      for (char& ch : name) ch = char(std::tolower(uint8_t(ch)));
    } else {
      name = folder() + (m_source == SampleSource::Dbase ? "/dbase3/" : "/foxpro/") + table + ".DBF";
    }
    return c->AttachTable(name.c_str(), &slot, true, nullptr, 0, false, 0, nullptr);
  }
  FieldRecord* field(const char* name) const {
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
      if (equalNoCaseAscii(f->name, name)) return f;
    return nullptr;
  }
  int index(const FieldRecord* f) const { return c->IndexOfField(f); }

  // The band lines, in order.
  void bands(const std::vector<uint8_t>& kinds) { setBandLines(doc, kinds); }
  void text(int line, int column, const std::string& t) {
    TextItem* item = doc.NewTextItem(t.size() + 1);
    item->itemFlags = kItemUntrimmed;
    item->text = t;
    item->textFlags = 0x10;
    placeOnLine(*c, item, line, column * 10, int(t.size()));
  }
  // A field item: a number with decimals (-1: none, a general number), or
  // a text of its width.
  FieldRecord* place(FieldRecord* f, int line, int column, int width, int decimals = -1) {
    f->flags &= uint8_t(~kFlagNewField);
    f->itemFlags |= kItemField | kItemUntrimmed;
    if (f->type() == kKindNumeric) {
      f->format = (decimals < 0 ? kNumGeneral : kNumFixed) | 0x3000;
      f->decimals = decimals < 0 ? 0 : decimals;
    } else {
      f->format = 0x10;
    }
    f->width = width;
    placeOnLine(*c, f, line, column * 10, width);
    return f;
  }
  // A numeric calculation compiled from its text.
  FieldRecord* calc(const char* name, const char* expression) {
    FieldRecord* f = c->NewFieldRecord();
    f->name = name;
    f->kind = kKindNumeric | kKindCalculated | kKindNotColumn;
    f->expressionText = expression;
    EXPECT_EQ(c->CompileFieldExpression(f, 1), 0) << expression;
    return f;
  }

  // The evaluation order, as a report read or edited has it.
  void ordered() { EXPECT_EQ(c->OrderByDependency(), nullptr); }

  // Prepares and runs the report to the text driver: the file's text.
  std::string runToText(const std::string& name) {
    ordered();
    std::string out;
    EXPECT_EQ(runReportToText(doc, scratchDir("sample_reports") + "/" + name + ".txt", out, true), kRunGoOn);
    return out;
  }

  // Prints the report with File > Print's run to the PDF printer through
  // the printer library: the PDF's text.
  std::string runToPdf(const std::string& name) { return pdfText(printPdf(name)); }
  // The same: the PDF's path.
  std::string printPdf(const std::string& name) {
    ordered();
    DriverModule driver("libkespd.so");
    doc.output().m_hOutputDriver = driver.handle();
    const std::string pdf = scratchDir("sample_reports") + "/" + name + ".pdf";
    setUpPdfPrint(doc, pdf);
    EXPECT_EQ(PrintReport(doc, 0, 0), 0);
    OutputJobRecord& job = *doc.output().m_pJobRecord;
    if (job.get(kJobPrinterDC)) gdi::deleteDC(uint32_t(job.get(kJobPrinterDC)));
    job.set(kJobPrinterDC, 0);
    doc.output().m_hOutputDriver = nullptr;
    return pdf;
  }

  ScriptedDialogHost host;
  CKesDoc doc;
  bool made = false;
  CKesComposite* c = nullptr;
  std::unique_ptr<KesCompositeSql> sql;

 private:
  SampleSource m_source;
};

}  // namespace kes::test
