/*
 * Loads an output driver library and returns it only once its version is accepted. The version is
 * read through the driver's exported entries and compared with the one required; after that the
 * driver receives the process's handle table. Each failure is shown through the host and yields
 * null.
 */
#include "output/driver_loading.h"

#include <cstdio>

#include "platform/helpers.h"
#include "resources/strings.h"
#include "platform/library_manager.h"
#include "output/driver_api.h"
#include "output/kesdoc_output.h"
#include "platform/char_case.h"
#include "platform/handles.h"

namespace kes {

namespace {

constexpr int kCannotLoadText = 624;     // "Cannot load printer library file %s"
constexpr int kVersionResourceMark = 648;
constexpr char kVersionText[] = "Error Loading %s. Required Version: %d;  Actual version: %d";
constexpr char kVersionCaption[] = "Error Loading DLL";

bool samePathNoCase(const std::string& a, const std::string& b) {
  // Two empty paths do not count as the same file.
  return !a.empty() && equalNoCase1252(a, b);
}

}  // namespace

void AttachDriverToProcess(ModuleHandle driver) {
  if (auto attach = reinterpret_cast<AttachFn>(moduleSymbol(driver, kAttachEntry))) attach(&handleTable());
}

int DriverApiVersion(ModuleHandle driver, bool* hasApiEntry, int* versionResource) {
  auto api = reinterpret_cast<ApiVersionFn>(moduleSymbol(driver, kApiVersionEntry));
  if (hasApiEntry) *hasApiEntry = api != nullptr;
  if (versionResource) {
    // The most significant file-version word; its high half is the first number.
    auto words = static_cast<const uint32_t*>(moduleSymbol(driver, kFileVersionEntry));
    *versionResource = words ? int(words[0] >> 16) : 0;
  }
  return api ? api() : 0;
}

std::string DriverLoadingHost::PrinterLibraryPath() const { return libraryManager().GetPrintDriverPath(); }

ModuleHandle OutputDriverLoader::LoadOutputDriver(const std::string& path, int requiredVersion) {
  ModuleHandle driver = loadModule(path);
  if (!driver) {
    char text[1024];
    std::snprintf(text, sizeof text, loadTextBuffer(kCannotLoadText, 0), path.c_str());
    m_host.ShowDriverError(text, std::string());
    return nullptr;
  }
  bool hasApi = false;
  int resource = 0;
  int actual = DriverApiVersion(driver, &hasApi, &resource);
  // Without the API entry, a driver passes only if version 1 is required and its file version
  // starts with 648: 0x02880000 >> 16 gives 648.
  bool accepted = hasApi ? actual >= requiredVersion : requiredVersion == 1 && resource == kVersionResourceMark;
  if (!accepted) {
    char text[1024];
    std::snprintf(text, sizeof text, kVersionText, path.c_str(), requiredVersion, hasApi ? actual : 0);
    m_host.ShowDriverError(text, kVersionCaption);
    // A refused driver is unloaded here, since the caller gets no handle to free.
    freeModule(driver);
    return nullptr;
  }
  AttachDriverToProcess(driver);
  // Reloads the imaging kit only if it was already loaded and this is the printer library; the
  // document gets the new handle first.
  if (samePathNoCase(path, m_host.PrinterLibraryPath()) && m_host.ImagingKitLoaded()) {
    m_host.DriverDocument().m_hOutputDriver = driver;
    m_host.LoadImagingKit();
  }
  return driver;
}

}  // namespace kes
