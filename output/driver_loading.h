/*
** Loading an output driver: the one place where a printer or export
** driver library is loaded. It loads the file by path, checks that the
** driver offers the interface version the caller needs (its
** getAPIVersion, or for version 1 the driver's version resource, whose
** first number must be 648), tells the user when it cannot, and leaves no
** refused library loaded. A printer library loaded again while the
** imaging kit is loaded goes straight into the document's driver slot and
** receives the imaging table once more.
**
** Every driver loaded here is linked to the program's handle table, so
** the ids in its job records resolve.
**
** The application object owns the loader and is its host: it supplies
** the message box, the driver slot and the imaging kit.
*/
#pragma once

#include <string>

#include "platform/module.h"

namespace kes {

class KesDocOutput;

// Links a loaded driver to the program's handle table (drivers without
// the entry need nothing of it).
void AttachDriverToProcess(ModuleHandle driver);

// The interface version a loaded driver offers: its getAPIVersion, or 0
// without one; versionResource receives the first number of its file
// version (0 without a version resource).
int DriverApiVersion(ModuleHandle driver, bool* hasApiEntry, int* versionResource);

// What the loader needs of the program around it.
class DriverLoadingHost {
 public:
  virtual ~DriverLoadingHost() = default;
  // An error box with an OK button owned by the main window; an empty
  // caption means the program's error caption.
  virtual void ShowDriverError(const std::string& text, const std::string& caption) = 0;
  // The printer library's located path.
  virtual std::string PrinterLibraryPath() const;
  // The driver slot the printer library returns to.
  virtual KesDocOutput& DriverDocument() = 0;
  // Whether the imaging kit is loaded, and the document's hand-over of its
  // table to the library in the slot (loading the kit when needed).
  virtual bool ImagingKitLoaded() const = 0;
  virtual int LoadImagingKit() = 0;
};

class OutputDriverLoader {
 public:
  explicit OutputDriverLoader(DriverLoadingHost& host) : m_host(host) {}

  // Loads the driver at the path for the required interface version. The
  // module, or null after telling the user (nothing is left loaded then).
  ModuleHandle LoadOutputDriver(const std::string& path, int requiredVersion);

 private:
  DriverLoadingHost& m_host;
};

}  // namespace kes
