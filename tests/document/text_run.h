// Runs a document's report through the text driver the loader loads, into
// a file: the run state, and the file's text in text.
#pragma once

#include <QFile>
#include <cstdio>
#include <string>

#include "document/kes_doc.h"
#include "output/driver_loading.h"
#include "platform/gdi/devmode.h"
#include "platform/handles.h"
#include "tests/drivers/driver_fixture.h"

namespace kes::test {

// prepare: the run's data preparation first, as a print session does.
inline int runReportToText(CKesDoc& doc, const std::string& path, std::string& text, bool prepare = false) {
  LoaderHost host;
  host.output = &doc.output();
  OutputDriverLoader loader(host);
  ModuleHandle driver = loader.LoadOutputDriver(binaryPath("libkestxtx.so"), 1);
  if (!driver || !host.errors.empty()) return kRunFailed;
  doc.output().m_hOutputDriver = driver;
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return kRunFailed;
  const uint32_t fileId = handleTable().add(&file);
  uint8_t pageDescription[28] = {};
  setUpTextJob(doc.output(), fileId, pageDescription);
  char device[] = "printer", driverName[] = "driver";
  int state = kRunFailed;
  if (doc.output()
          .CallDriver<kOrdBeginDoc>(static_cast<void*>(pageDescription), static_cast<void*>(device),
                                    static_cast<const void*>(driverName), 0)
          .result == 0) {
    doc.m_topMargin720 = 240;
    doc.m_bottomMargin720 = 3600;
    state = prepare && doc.PrepareRun() != 0 ? kRunFailed : doc.RunReport();
    doc.output().CallDriver<kOrdEndDoc>(0);
  }
  file.close();
  handleTable().remove(fileId);
  doc.output().m_hOutputDriver = nullptr;
  freeModule(driver);
  text = readFile(path);
  return state;
}

// File > Print's settings for the PDF printer writing pdf (letter, a
// half-inch left margin, the test fonts); an earlier file is removed.
inline void setUpPdfPrint(CKesDoc& doc, const std::string& pdf) {
  addTestFonts(doc.output());
  doc.m_printerDevice = std::string(gdi::kPdfPrinterName);
  doc.m_printerPort = std::string(gdi::kPdfPrinterPort);
  doc.m_page.printDestination = 2;
  doc.m_page.paperCode = 1;
  doc.m_page.leftMargin = 50;
  doc.m_page.measureMode = 1;
  doc.m_topMargin720 = 240;
  doc.m_bottomMargin720 = 3600;
  std::remove(pdf.c_str());
  doc.m_printFileName = pdf;
}

}  // namespace kes::test
