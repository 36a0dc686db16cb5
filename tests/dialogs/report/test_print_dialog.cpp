// The print dialog through the scripted back end: what it opens with, what
// OK, Preview, Cancel and Close write back, the checks that keep it open,
// and the stored device settings it reads and writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "document/kes_doc.h"
#include "dialogs/report/print_dialog.h"
#include "platform/gdi/devmode.h"
#include "platform/gdi/dc.h"
#include "resources/strings.h"
#include "platform/ui/scripted_host.h"
#include "tests/support/testsupport.h"

using namespace kes;
using P = CommonPrintDialog;

namespace {

// Plays the user's side of the print dialog on one document. A test passes run() a script, the
// host runs it when the dialog opens, and the test then reads the result and what was written to
// the document. host is declared before doc, so it outlives it.
struct PrintDialogFixture : ::testing::Test {
  ScriptedDialogHost host;
  CKesDoc doc;
  std::string device;
  // FontsAreRebuiltForAnotherPrinterOrResolution calls this again for each of its cases, so it
  // must stay repeatable. It resets the printer, the stored settings and the page range, but not
  // m_page or m_runMode.
  void SetUp() override {
    test::ensureApp();
    // The report prints on the system's default printer (the PDF printer
    // where there is none), with its settings stored.
    device = gdi::defaultPrinterName().empty() ? std::string(gdi::kPdfPrinterName) : gdi::defaultPrinterName();
    doc.SetCurrentPrinter(device);
    WriteDevMode(doc.m_storedDevMode, PrinterDefaults(device), device);
    // Pages 1 to 65535 are the range the dialog shows as All. A start of 3 with the same end makes
    // it show Pages instead.
    doc.m_runSettings.startPage = 1;
    doc.m_runSettings.endPage = 65535;
  }
  // The result tells how the dialog ended: 1 for OK, 3 for Preview, 0 for Cancel or Close. Pass a
  // state to read m_fontTableReset afterwards. Messages are cleared first, so texts() covers just
  // the latest run.
  int run(std::function<void(Dialog&)> script, PrintDialogState* state = nullptr) {
    host.onDialog("CommonPrintDlg", std::move(script));
    host.clearMessages();
    if (state) return state->Run();
    return RunPrintDialog(doc);
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& m : host.messages()) out.push_back(m.text);
    return out;
  }
};

TEST_F(PrintDialogFixture, OpensWithTheReportsSettings) {
  // The run mode doubles as the index in the print-what list, so 2 must select the third entry.
  doc.m_runMode = 2;
  EXPECT_EQ(run([&](Dialog& d) {
              EXPECT_EQ(d.isChecked(P::kIdAll), 1);
              EXPECT_EQ(d.isChecked(P::kIdPages), 0);
              EXPECT_EQ(d.count(P::kIdPrintWhat), 3);
              EXPECT_EQ(d.itemText(P::kIdPrintWhat, 0), "Report");
              EXPECT_EQ(d.itemText(P::kIdPrintWhat, 1), "Test Pattern");
              EXPECT_EQ(d.itemText(P::kIdPrintWhat, 2), "Report Specification");
              EXPECT_EQ(d.curSel(P::kIdPrintWhat), 2);
              // The PDF printer is looked up from the end of the list, because the number of
              // system printers before it differs between machines.
              EXPECT_EQ(d.itemText(P::kIdPrinter, d.count(P::kIdPrinter) - 1), std::string(gdi::kPdfPrinterName));
              EXPECT_EQ(d.itemText(P::kIdPrinter, d.curSel(P::kIdPrinter)), device);
              EXPECT_FALSE(d.isEnabled(P::kIdFileName));
              EXPECT_EQ(d.text(kIdCancel), "Cancel");
              d.userClick(kIdCancel);
            }),
            0);
  doc.m_runSettings.startPage = 3;
  // Destination 2 is print to file: it checks the box and enables the name entry. After a run
  // without it the value is 0.
  doc.m_page.printDestination = 2;
  doc.m_printFileName = "/tmp/out.pdf";
  // The report's copies, not the count of the last run (a preview's 1).
  doc.m_page.copies = 3;
  doc.m_runSettings.copies = 1;
  run([&](Dialog& d) {
    EXPECT_EQ(d.text(P::kIdCopies), "3");
    EXPECT_EQ(d.isChecked(P::kIdPages), 1);
    EXPECT_EQ(d.text(P::kIdFrom), "3");
    EXPECT_EQ(d.text(P::kIdTo), "65535");
    EXPECT_EQ(d.isChecked(P::kIdPrintToFile), 1);
    EXPECT_TRUE(d.isEnabled(P::kIdFileName));
    EXPECT_EQ(d.text(P::kIdFileName), "/tmp/out.pdf");
    EXPECT_EQ(d.text(kIdCancel), "Cancel");  // filling the boxes is no change
    d.userClick(kIdCancel);
  });
}

TEST_F(PrintDialogFixture, OkWritesTheSettingsBack) {
  doc.m_page.collate = 0;
  // The state is made here rather than inside RunPrintDialog so that m_fontTableReset can still be
  // read once the dialog has closed.
  PrintDialogState state(doc);
  EXPECT_EQ(run(
                [&](Dialog& d) {
                  d.userSelect(P::kIdPrintWhat, 1);
                  d.userClick(P::kIdPages);
                  d.userType(P::kIdFrom, "2");
                  // 65534 is the highest page number that can be typed; 65535 is refused although
                  // it is the stored end of the full range.
                  d.userType(P::kIdTo, "65534");
                  d.userType(P::kIdCopies, "3");
                  d.userClick(P::kIdCollate);
                  EXPECT_EQ(d.text(kIdCancel), "Clos&e");
                  d.userClick(kIdOk);
                },
                &state),
            1);
  EXPECT_EQ(doc.m_runMode, 1);
  EXPECT_EQ(doc.m_runSettings.startPage, 2);
  EXPECT_EQ(doc.m_runSettings.endPage, 65534);
  // The print job reads the copies from the page settings: without them
  // there a print of three copies made one.
  EXPECT_EQ(doc.m_page.copies, 3);
  EXPECT_TRUE(doc.m_page.collate);
  EXPECT_EQ(doc.m_page.printDestination, 0);
  // Range, copies and collate alone leave the fonts as they are.
  EXPECT_FALSE(state.m_fontTableReset);
  // OK with these edits does not mark the document as changed, whereas Close after an edit of the
  // copies does.
  EXPECT_FALSE(doc.IsModified());
  DevModeFields dm;
  // The copies are kept twice, in the page settings and in the stored device block, and both must
  // follow the entry.
  ASSERT_TRUE(ReadDevMode(doc.m_storedDevMode, &dm));
  EXPECT_EQ(dm.copies, 3);
}

TEST_F(PrintDialogFixture, PageNumbersAboveTheLimitKeepTheDialogOpen) {
  EXPECT_EQ(run([&](Dialog& d) {
              d.userClick(P::kIdPages);
              // Both numbers are too large now, 70000 here and the 65535 still in the To box. The
              // focus check below shows that From is tested first.
              d.userType(P::kIdFrom, "70000");
              d.userClick(kIdOk);
              EXPECT_FALSE(d.isEnded());
              EXPECT_EQ(d.focusId(), P::kIdFrom);
              d.userType(P::kIdFrom, "1");
              d.userType(P::kIdTo, "65535");
              d.userClick(kIdOk);
              EXPECT_FALSE(d.isEnded());
              EXPECT_EQ(d.focusId(), P::kIdTo);
              d.userType(P::kIdTo, "65534");
              d.userClick(kIdOk);
            }),
            1);
  // One message for each of the two refused clicks on OK; the third click passes without one.
  EXPECT_EQ(texts(), std::vector<std::string>(2, std::string(resourceString(kStrPageTooLarge))));
  EXPECT_EQ(doc.m_runSettings.endPage, 65534);
}

TEST_F(PrintDialogFixture, PrintToFileNeedsANameThatCanBeCreated) {
  const std::string dir = test::scratchDir("print_dialog");
  // The "/./" is there on purpose: the name is stored in its shortened form, dir + "/report.pdf",
  // as checked below.
  const std::string good = dir + "/./report.pdf";
  // The folder "missing" is not created, so no file can be opened under this name.
  const std::string bad = dir + "/missing/report.pdf";
  EXPECT_EQ(run([&](Dialog& d) {
              d.userClick(P::kIdPrintToFile);
              EXPECT_TRUE(d.isEnabled(P::kIdFileName));
              EXPECT_EQ(d.focusId(), P::kIdFileName);
              d.userClick(P::kIdPreview);  // an empty name: no preview
              EXPECT_FALSE(d.isEnded());
              d.userType(P::kIdFileName, bad);
              d.userClick(kIdOk);
              EXPECT_FALSE(d.isEnded());
              EXPECT_EQ(d.focusId(), P::kIdFileName);
              d.userType(P::kIdFileName, good);
              d.userClick(P::kIdPreview);
            }),
            3);
  EXPECT_EQ(texts(), (std::vector<std::string>{"Please enter a print-to-file name", "Cannot open file: " + bad}));
  // Preview writes the settings back just as OK does; only the result, 3 instead of 1, tells them
  // apart.
  EXPECT_EQ(doc.m_page.printDestination, 2);
  EXPECT_EQ(doc.m_printFileName, dir + "/report.pdf");
  // Checking that the name can be used must not leave an empty file behind.
  EXPECT_FALSE(std::filesystem::exists(dir + "/report.pdf"));
  // Unchecked, the box is emptied and disabled.
  run([&](Dialog& d) {
    // The first run left destination 2 in the document, so the box opens checked and this click
    // clears it.
    d.userClick(P::kIdPrintToFile);
    EXPECT_EQ(d.text(P::kIdFileName), "");
    EXPECT_FALSE(d.isEnabled(P::kIdFileName));
    d.userClick(kIdOk);
  });
  EXPECT_EQ(doc.m_page.printDestination, 0);
}

TEST_F(PrintDialogFixture, CloseKeepsTheChangesAndPrintsNothing) {
  // Cancel without a change: nothing is written.
  EXPECT_EQ(run([&](Dialog& d) {
              // Choosing what to print does not count as a change: the button still cancels, and
              // the run mode stays 0.
              d.userSelect(P::kIdPrintWhat, 2);
              d.userClick(kIdCancel);
            }),
            0);
  EXPECT_EQ(doc.m_runMode, 0);
  EXPECT_FALSE(doc.IsModified());
  // A change of the copies turns Cancel into Close.
  PrintDialogState state(doc);
  // Close returns 0 like Cancel although the copies are kept, so a caller cannot take 0 to mean
  // that the document is unchanged.
  EXPECT_EQ(run(
                [&](Dialog& d) {
                  d.userType(P::kIdCopies, "4");
                  EXPECT_EQ(d.text(kIdCancel), "Clos&e");
                  d.userClick(kIdCancel);
                },
                &state),
            0);
  EXPECT_EQ(doc.m_page.copies, 4);
  EXPECT_TRUE(doc.IsModified());
  EXPECT_FALSE(state.m_fontTableReset);
}

TEST_F(PrintDialogFixture, FontsAreRebuiltForAnotherPrinterOrResolution) {
  // Each case runs before() on the document, then the script in the dialog. reset is the expected
  // value for both the font table and the modified flag, which go together here.
  struct Case {
    const char* what;
    std::function<void()> before;
    std::function<void(Dialog&)> script;
    bool reset;
  };
  const Case cases[] = {
      {"nothing", [] {}, [](Dialog& d) { d.userClick(kIdOk); }, false},
      {"another driver", [&] { doc.m_printerDriver = "Other"; }, [](Dialog& d) { d.userClick(kIdOk); }, true},
      {"resolution",
       [&] {
         // Answers the second dialog, which opens when the script clicks Properties, so it has to
         // be registered before the run.
         host.onDialog("PrinterProperties", [](Dialog& p) {
           p.userSelect(104, 0);  // 300 dpi
           p.userClick(103);      // landscape
           p.userClick(kIdOk);
         });
       },
       [](Dialog& d) {
         d.userClick(P::kIdProperties);
         d.userClick(kIdOk);
       },
       true},
  };
  for (const Case& c : cases) {
    // Starts each case from the fixture's printer and stored settings, so that the "Other" driver
    // or a new resolution does not reach the next one.
    SetUp();
    // Cleared after SetUp, so that a set flag can come only from the case itself.
    doc.SetModifiedFlag(false);
    c.before();
    PrintDialogState state(doc);
    EXPECT_EQ(run(c.script, &state), 1) << c.what;
    EXPECT_EQ(state.m_fontTableReset, c.reset) << c.what;
    EXPECT_EQ(doc.IsModified(), c.reset) << c.what;
  }
  // These checks read what the last case left in the document, so the resolution case must stay at
  // the end of the table. Landscape is 1 in the page settings but orientation 2 in the device
  // block.
  EXPECT_EQ(doc.m_page.landscape, 1);
  DevModeFields dm;
  ASSERT_TRUE(ReadDevMode(doc.m_storedDevMode, &dm));
  EXPECT_EQ(dm.yResolution, 300);
  EXPECT_EQ(dm.orientation, 2);
}

TEST_F(PrintDialogFixture, AnUnknownPrinterGivesItsMessage) {
  // Set directly, so the stored device settings still belong to the fixture's printer.
  doc.m_printerDevice = "No Such Printer 42";
  // The result is 0, the same as for Cancel; the message is what tells the user why nothing
  // prints.
  EXPECT_EQ(run([](Dialog& d) { d.userClick(kIdOk); }), 0);
  EXPECT_EQ(texts(), std::vector<std::string>{"Error retrieving printer information"});
}

// Short or out-of-range stored settings are not taken; what is written
// reads back.
TEST(DevMode, StoredSettingsAreCheckedBeforeUse) {
  DevModeFields f;
  f.orientation = 2;
  f.paperSize = 9;
  f.copies = 2;
  f.defaultSource = 7;
  f.printQuality = 300;
  f.yResolution = 300;
  f.collate = 1;
  std::vector<uint8_t> block;
  WriteDevMode(block, f, std::string(40, 'P'));
  ASSERT_EQ(block.size(), gdi::kDevModeSize);
  // The device name has 32 bytes. The 40 letters are cut so that the last of them, byte 31, stays
  // the terminating zero.
  EXPECT_EQ(block[31], 0);
  DevModeFields back;
  ASSERT_TRUE(ReadDevMode(block, &back));
  EXPECT_EQ(back.orientation, 2);
  EXPECT_EQ(back.paperSize, 9);
  EXPECT_EQ(back.copies, 2);
  EXPECT_EQ(back.defaultSource, 7);
  EXPECT_EQ(back.printQuality, 300);
  EXPECT_EQ(back.collate, 1);
  // A value out of its range keeps the default; the other fields are taken.
  const DevModeFields defaults;
  // Each entry puts one bad value at a byte offset of the block and names the field read from
  // there. Orientation is tried on both sides of its range, with 0 and 3.
  const struct {
    size_t offset;
    uint16_t value;
    int DevModeFields::*field;
  } faults[] = {{44, 3, &DevModeFields::orientation}, {44, 0, &DevModeFields::orientation},
                {46, 0, &DevModeFields::paperSize},   {54, 0, &DevModeFields::copies},
                {58, 0, &DevModeFields::printQuality}, {68, 2, &DevModeFields::collate}};
  for (const auto& fault : faults) {
    std::vector<uint8_t> bad = block;
    // The words are stored low byte first: 3 at offset 44 becomes the bytes 3 and 0.
    bad[fault.offset] = uint8_t(fault.value);
    bad[fault.offset + 1] = uint8_t(fault.value >> 8);
    // A new object for each fault, so the field checked can hold only its default or the value
    // just read.
    DevModeFields out;
    EXPECT_TRUE(ReadDevMode(bad, &out)) << fault.offset;
    EXPECT_EQ(out.*fault.field, defaults.*fault.field) << fault.offset;
    EXPECT_EQ(out.defaultSource, 7) << fault.offset;
  }
  // The first 100 bytes still hold the fields changed above, the last at offset 68, yet the block
  // is refused as a whole for its length.
  std::vector<uint8_t> shortBlock(block.begin(), block.begin() + 100);
  EXPECT_FALSE(ReadDevMode(shortBlock, &back));
}

}  // namespace
