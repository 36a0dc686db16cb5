/*
** CKesApp: the application object. It owns the one document of the
** process and carries the program-wide members that other subsystems
** specify on the application: the date, time and text helpers, the memo
** reader and the output-driver loading.
*/
#pragma once

#include <memory>
#include <string>

#include "data/files/memo_reader.h"
#include "document/kes_doc.h"
#include "export/driver_loading.h"
#include "expr/app_expr.h"

namespace kes {

class CKesApp : public KesAppExpr, public KesAppDriverLoading {
 public:
  CKesApp();
  ~CKesApp() override;

  CKesDoc& doc() { return *m_doc; }
  KesAppMemoReader& memoReader() { return m_memoReader; }
  const std::string& windowTitle() const { return m_windowTitle; }
  void setWindowTitle(std::string title) { m_windowTitle = std::move(title); }

 protected:
  void ShowDriverError(const std::string& text, const std::string& caption) override;
  KesDocOutput& DriverDocument() override { return *m_doc; }
  bool ImagingKitLoaded() const override { return m_imagingKitLoaded; }
  int LoadImagingKit() override;

 private:
  KesAppMemoReader m_memoReader;
  std::unique_ptr<CKesDoc> m_doc;
  std::string m_windowTitle = "Kestrin";
  bool m_imagingKitLoaded = false;
};

// The program's one application object.
CKesApp& theApp();

}  // namespace kes
