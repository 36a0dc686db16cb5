// Loading output drivers: the version rule, the messages, unloading what
// is refused, the printer library's return to the slot; the driver table.
#include <gtest/gtest.h>

#include <QString>
#include <dlfcn.h>

#include "output/driver_loading.h"
#include "output/driver_table.h"
#include "output/kesdoc_output.h"
#include "tests/drivers/driver_fixture.h"

using namespace kes;
using namespace kes::test;

namespace {

struct Message {
  std::string text, caption;
};

// The application around the loader: messages are recorded; the imaging
// kit is loaded or not as the test says, and its hand-over calls the
// library in the document's slot as the document does.
class TestApp : public DriverLoadingHost {
 public:
  OutputDriverLoader loader{*this};
  std::vector<Message> messages;
  KesDocOutput doc;
  std::string printerLibrary = "/nowhere/libkespd.so";
  bool kitLoaded = false;
  int handOvers = 0;

 protected:
  void ShowDriverError(const std::string& text, const std::string& caption) override {
    messages.push_back({text, caption});
  }
  std::string PrinterLibraryPath() const override { return printerLibrary; }
  KesDocOutput& DriverDocument() override { return doc; }
  bool ImagingKitLoaded() const override { return kitLoaded; }
  int LoadImagingKit() override {
    ++handOvers;
    uint8_t record[kImagingRecordSize] = {};
    if (auto hand = reinterpret_cast<ImagingFn>(moduleSymbol(doc.m_hOutputDriver, kImagingEntry))) hand(record);
    return 1;
  }
};

bool stillLoaded(const std::string& path) {
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

}  // namespace

TEST(LoadOutputDriver, AcceptsOrRefusesByTheInterfaceVersion) {
  struct Case {
    const char* library;
    int required;
    bool accepted;
    const char* actual;  // in the message
  } cases[] = {
      {"libkes_ver3.so", 1, true, nullptr},
      {"libkes_ver3.so", 2, true, nullptr},
      {"libkes_ver3.so", 4, false, "3"},
      {"libkes_ver1.so", 2, false, "1"},  // an HTML driver of version 1
      {"libkes_res648.so", 1, true, nullptr},
      {"libkes_res648.so", 2, false, "0"},
      {"libkes_res6.so", 1, false, "0"},  // 6.48.0.0 is not 648
      {"libkes_nover.so", 1, false, "0"},
  };
  for (const Case& c : cases) {
    TestApp app;
    std::string path = binaryPath(c.library);
    ModuleHandle h = app.loader.LoadOutputDriver(path, c.required);
    EXPECT_EQ(h != nullptr, c.accepted) << c.library << " for " << c.required;
    if (h) {
      EXPECT_TRUE(app.messages.empty());
      EXPECT_EQ(app.doc.m_hOutputDriver, nullptr);  // the caller stores it
      freeModule(h);
      continue;
    }
    ASSERT_EQ(app.messages.size(), 1u) << c.library;
    EXPECT_EQ(app.messages[0].text, "Error Loading " + path + ". Required Version: " + std::to_string(c.required) +
                                        ";  Actual version: " + c.actual);
    EXPECT_EQ(app.messages[0].caption, "Error Loading DLL");
    EXPECT_FALSE(stillLoaded(path)) << c.library;
  }
}

TEST(LoadOutputDriver, ShowsThePrinterLibraryTextForAnyFileItCannotLoad) {
  TestApp app;
  EXPECT_EQ(app.loader.LoadOutputDriver("/nowhere/libkestxtx.so", 1), nullptr);
  ASSERT_EQ(app.messages.size(), 1u);
  EXPECT_EQ(app.messages[0].text, "Cannot load printer library file /nowhere/libkestxtx.so");
  EXPECT_EQ(app.messages[0].caption, "");  // the program's error caption
  // A long path is cut to the message's size, not written past it.
  std::string longPath = "/" + std::string(2000, 'x');
  EXPECT_EQ(app.loader.LoadOutputDriver(longPath, 1), nullptr);
  EXPECT_EQ(app.messages.back().text.size(), 1023u);
}

TEST(LoadOutputDriver, PutsThePrinterLibraryBackWithTheImagingTable) {
  TestApp app;
  std::string path = binaryPath("libkes_ver3.so");
  app.printerLibrary = QString::fromStdString(path).toUpper().toStdString();
  // Without the imaging kit the caller stores the handle itself.
  ModuleHandle first = app.loader.LoadOutputDriver(path, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(app.doc.m_hOutputDriver, nullptr);
  EXPECT_EQ(app.handOvers, 0);
  freeModule(first);
  // With it, the library goes into the slot and gets the table again.
  app.kitLoaded = true;
  ModuleHandle again = app.loader.LoadOutputDriver(path, 1);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(app.doc.m_hOutputDriver, again);
  EXPECT_EQ(app.handOvers, 1);
  EXPECT_EQ(reinterpret_cast<int32_t (*)()>(moduleSymbol(again, "imagingCallCount"))(), 1);
  // An export driver is not the printer library, kit or not.
  ModuleHandle other = app.loader.LoadOutputDriver(binaryPath("libkes_res648.so"), 1);
  EXPECT_EQ(app.doc.m_hOutputDriver, again);
  EXPECT_EQ(app.handOvers, 1);
  freeModule(other);
  freeModule(again);
}

TEST(LoadOutputDriver, LinksTheDriverToTheProgramsHandles) {
  ensureApp();
  TestApp app;
  ModuleHandle kespd = app.loader.LoadOutputDriver(binaryPath("libkespd.so"), 1);
  ASSERT_NE(kespd, nullptr);
  app.doc.m_hOutputDriver = kespd;
  app.doc.m_FontTable.append({"DejaVu Sans"});
  app.doc.m_pJobRecord->set(kJobFontTable, int32_t(app.doc.FontTableHandle()));
  // The library finds the document's one-entry font table by its id.
  int32_t style = 0;
  EXPECT_EQ(app.doc.CallDriver<kOrdSelectFont>(0, &style).result, 1);
  EXPECT_EQ(app.doc.CallDriver<kOrdSelectFont>(1, &style).result, 0);
  freeModule(kespd);
}

TEST(DriverTable, NamesEachDriverItsProtocolVersionAndPlace) {
  const OutputDriverInfo* html = findOutputDriver("KESHTML");
  ASSERT_NE(html, nullptr);
  EXPECT_EQ(html->requiredVersion, 2);
  EXPECT_EQ(html->protocol, DriverProtocol::Page);
  EXPECT_EQ(findOutputDriver("kesdbfx")->protocol, DriverProtocol::Record);
  EXPECT_EQ(findOutputDriver("kespd")->protocol, DriverProtocol::Printer);
  EXPECT_EQ(findOutputDriver("kesfoo"), nullptr);
  for (const OutputDriverInfo& d : kOutputDrivers) {
    int expected = std::string(d.library) == "keshtml" ? 2 : 1;
    EXPECT_EQ(d.requiredVersion, expected) << d.library;
  }
  // The built drivers are found beside the program.
  CExplicitLibraryManager locator(std::string(KES_BINARY_DIR) + "/bin/");
  EXPECT_EQ(locateOutputDriver(*findOutputDriver("kespd"), locator), binaryPath("libkespd.so"));
  EXPECT_EQ(locateOutputDriver(*findOutputDriver("kestxtx"), locator), binaryPath("libkestxtx.so"));
}
