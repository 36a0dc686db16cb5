/*
** CKesApp: the application object. It owns the one document of the
** process and carries the program-wide members that other subsystems
** specify on the application: the memo reader; it owns the output-driver
** loader and is its host.
*/
#pragma once

#include <memory>
#include <string>

#include "data/files/memo_reader.h"
#include "document/kes_doc.h"
#include "output/driver_loading.h"
#include "expr/app_expr.h"

namespace kes {

class CKesApp : public DriverLoadingHost {
 public:
  CKesApp();
  ~CKesApp() override;

  CKesDoc& doc() { return *m_doc; }
  KesAppMemoReader& memoReader() { return m_memoReader; }
  const std::string& windowTitle() const { return m_windowTitle; }
  void setWindowTitle(std::string title) { m_windowTitle = std::move(title); }
  OutputDriverLoader& driverLoader() { return m_driverLoader; }
  // The show-title-screen flag: set at construction, cleared once the
  // title screen is taken down. The document takes it down before its
  // first message box, so that no box hides behind it.
  bool showTitleScreen() const { return m_showTitleScreen; }
  void CloseTitleScreen();

 protected:
  void ShowDriverError(const std::string& text, const std::string& caption) override;
  KesDocOutput& DriverDocument() override { return m_doc->output(); }
  bool ImagingKitLoaded() const override { return m_imagingKitLoaded; }
  int LoadImagingKit() override;

 private:
  KesAppMemoReader m_memoReader;
  std::unique_ptr<CKesDoc> m_doc;
  OutputDriverLoader m_driverLoader{*this};
  std::string m_windowTitle = "Kestrin";
  bool m_imagingKitLoaded = false;
  bool m_showTitleScreen = true;
};

// The program's one application object.
CKesApp& theApp();

}  // namespace kes
