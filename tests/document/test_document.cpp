/*
 * Drives one document object through its public calls and checks the effect on views, settings,
 * commands, summary data and text. Each test builds its own CKesDoc, and those that need the
 * composite, the report I/O or the export settings call CreateReportObjects first. Commands go
 * through a router fed with the document's message map, and dialogs run against a scripted host
 * whose callbacks act as the user. The ini file, the registry values, the edition and the working
 * folder lie outside the document, so they outlive it and are set before the call that reads them.
 */
#include <gtest/gtest.h>

#include <QWidget>
#include <cctype>
#include <filesystem>

#include "composite/record_sort.h"
#include "dialogs/report/install_report_dialogs.h"
#include "document/kes_doc.h"
#include "document/kes_export.h"
#include "document/last_saved.h"
#include "reportfile/library_file.h"
#include "platform/edition.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {
// Keeps each hint together with the view named as its sender, in order of arrival, so a test can
// check who was told and on whose behalf. Rectangles are read from the storedRect of the base
// instead.
struct RecordingView : CKesDocView {
  std::vector<std::pair<CKesDocView*, int>> updates;
  void OnUpdate(CKesDocView* sender, int hint) override { updates.emplace_back(sender, hint); }
};
}  // namespace

TEST(Document, SerialNumberIsTenLettersOrDigits) {
  CKesDoc doc;
  doc.NewSerialNumber();
  // Exactly ten characters are copied whatever follows them, so a shorter number would bring its
  // zero byte into the loop and fail there. The cast below is needed because isalnum is undefined
  // for negative char values.
  std::string serial(doc.serialNumber(), 10);
  for (char ch : serial) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch))) << serial;
}

TEST(Document, HintsSkipTheirSenderAndClampRectangles) {
  CKesDoc doc;
  RecordingView layout, pane, preview;
  doc.AddView(&layout, CKesDoc::kLayoutView);
  doc.AddView(&pane, CKesDoc::kBandPane);
  doc.AddView(&preview, CKesDoc::kPreviewWindow);
  // The call names no sender; the document derives it from the hint number. 103 counts as coming
  // from the band pane, 108 from the layout and 109 from the preview, and that view is left out
  // while the other two are told.
  doc.UpdateViewsWithHint(103);
  doc.UpdateViewsWithHint(108);
  doc.UpdateViewsWithHint(109);
  EXPECT_EQ(layout.updates, (std::vector<std::pair<CKesDocView*, int>>{{&pane, 103}, {&preview, 109}}));
  EXPECT_EQ(pane.updates, (std::vector<std::pair<CKesDocView*, int>>{{&layout, 108}, {&preview, 109}}));
  EXPECT_EQ(preview.updates, (std::vector<std::pair<CKesDocView*, int>>{{&pane, 103}, {&layout, 108}}));

  // For hint 106 negative edges are raised to 0, so -5 and -2 become 0 while 40 stays.
  doc.UpdateViewsWithRect(106, {-5, -2, 40, 30});
  EXPECT_EQ(layout.storedRect.left, 0);
  EXPECT_EQ(layout.storedRect.top, 0);
  EXPECT_EQ(layout.storedRect.right, 40);
  EXPECT_EQ(pane.updates.size(), 2u);  // the band-name pane is skipped
  // Hint 110 is passed on without the clamp: the preview keeps -5 as the left edge.
  doc.UpdateViewsWithRect(110, {-5, 1, 2, 3});
  EXPECT_EQ(preview.storedRect.left, -5);
  EXPECT_EQ(layout.updates.size(), 3u);  // 106 only; 110 skips the layout view
  doc.UpdateViewsWithRect(105, {1, 1, 1, 1});
  // The preview had two entries from the plain hints and ends with four, so two of the three
  // rectangle hints reached it; 110 is one of them, as its stored rectangle shows.
  EXPECT_EQ(preview.updates.size(), 4u);
}

TEST(Document, TitleHeldAndModifiedFlag) {
  CKesDoc doc;
  doc.SetTitle("A");
  doc.m_bTitleHeld = true;
  doc.SetTitle("B");
  EXPECT_EQ(doc.title(), "A");
  // Neither the title that was taken nor the one refused while the title was held counts as a
  // change to the report; the flag waits for SetModifiedFlag.
  EXPECT_FALSE(doc.IsModified());
  doc.SetModifiedFlag();
  EXPECT_TRUE(doc.IsModified());
}

TEST(Document, StartupSettingsReachTheComposite) {
  // The tolerance is stored as a power of ten: -12 must arrive in the expression engine as 1e-12,
  // not as -12. The entries are written before LoadSettings, which reads them.
  writePrivateProfileString("Defaults", "FloatCompTolerance", "-12", "ksqlite.ini");
  writePrivateProfileString("Defaults", "LogT", "Yes", "ksqlite.ini");
  writePrivateProfileString("Special", "SortPoolSize", "1000", "ksqlite.ini");
  CKesDoc doc;
  ASSERT_TRUE(doc.CreateReportObjects());
  std::vector<uint32_t> shown;
  doc.m_startupMessage = [&](uint32_t id, bool) { shown.push_back(id); };
  ASSERT_TRUE(doc.LoadSettings());
  EXPECT_DOUBLE_EQ(doc.composite()->expr().m_numericTolerance, 1e-12);
  EXPECT_EQ(doc.composite()->m_sortPoolSize, 1000u);
  EXPECT_EQ(doc.m_logicalWidth, 3);
  EXPECT_TRUE(doc.m_settings.loaded);
  doc.ShutdownDocument();
  // A missing entry would give the default 0, so 2 proves that the document had written it by the
  // end of its shutdown.
  EXPECT_EQ(getPrivateProfileInt("Save List", "IVer", 0, "ksqlite.ini"), 2);
  // A pool below 0 is the default one; one beyond the largest a sort
  // takes is that.
  for (const auto& [stored, pool] : {std::pair{"-1", 524288u}, {"2147483647", RecordSorter::kMostBudget}}) {
    // Taken as unsigned, -1 would be 4294967295 and end at the upper bound; the expected 524288
    // shows that the sign is looked at first. The second value is the largest signed 32-bit number
    // and is cut to kMostBudget.
    writePrivateProfileString("Special", "SortPoolSize", stored, "ksqlite.ini");
    CKesDoc again;
    ASSERT_TRUE(again.CreateReportObjects());
    again.m_startupMessage = [](uint32_t, bool) {};
    ASSERT_TRUE(again.LoadSettings());
    EXPECT_EQ(again.composite()->m_sortPoolSize, pool) << stored;
    again.ShutdownDocument();
  }
}

// DBCHARS of the sort definition file reaches the tables' reader: ANSI
// leaves every table's text as it stands; OEM, or no setting, leaves each
// table to its own mark. The file is found in the working folder when
// none lies beside the program.
TEST(Document, DbCharsOfTheSortDefinitionReachTheTables) {
  setEdition(Edition::Xbase);
  const std::string dir = test::scratchDir("dbchars");
  const std::filesystem::path working = std::filesystem::current_path();
  // The scratch folder becomes the working folder so that the kxb.srt written below is found
  // there. The working folder belongs to the whole process, hence the saved path that is put back
  // at the end.
  std::filesystem::current_path(dir);
  CKesDoc doc;
  ASSERT_TRUE(doc.CreateReportObjects());
  // One document loads all four texts in turn, so the order matters. ANSI comes again before the
  // text without DBCHARS: the reader then holds 1, and only a load that resets a missing setting
  // gives 0.
  const std::pair<const char*, int> cases[] = {{"DBCHARS=ANSI\r\n", 1}, {"DBCHARS=OEM\r\n", 0},
                                               {"DBCHARS=ANSI\r\n", 1}, {"INDEXCASE=COMBINED\r\n", 0}};
  for (const auto& [text, ansi] : cases) {
    test::writeFile(dir + "/kxb.srt", text);
    ASSERT_TRUE(doc.LoadSettings());
    EXPECT_EQ(doc.composite()->indexReader().ansiData, ansi) << text;
  }
  std::filesystem::current_path(working);
}

#include "platform/ui/scripted_host.h"
#include "document/rep_io.h"

TEST(Document, CommandsFollowTheirRules) {
  test::ensureApp();
  CKesDoc doc;
  ASSERT_TRUE(doc.CreateReportObjects());
  CommandRouter router;
  router.setRoute({&doc.GetMessageMap()});
  // New and New User-SQL reach the flow above the document.
  doc.newReportLinks().newReport = [](const std::string&, bool, bool, bool) { return 0; };
  // A row sets the three conditions the rules look at: a frame window, a loaded report and an open
  // in-place editor. Command 32000, for example, is enabled even without a frame but greyed once
  // the editor is open, while 30010 turns from greyed to enabled when a report is loaded.
  struct Case {
    bool frame, loaded, editor;
    uint32_t id;
    bool enabled;
  } cases[] = {
      {false, false, false, 32000, true},  {true, false, false, 32000, true},
      {true, true, true, 32000, false},    {true, true, false, 32002, true},
      {true, false, true, 32002, false},   {true, true, false, 57612, false},
      {true, false, false, 32001, true},   {true, true, true, 32001, false},
      {true, false, false, 30010, false},  {true, true, false, 30010, true},
      {true, true, true, 30020, false},    {true, false, false, 30028, true},
      // Security with a report; page set-up without its dialog, Export,
      // View Result Set and the spreadsheet add-ins without the export
      // layer: greyed.
      {true, true, false, 32830, true},    {true, false, false, 32830, false},
      {true, true, false, 30512, false},   {true, true, false, 30060, false},
      {true, true, false, 32827, false},   {true, true, false, 32828, false},
      {true, true, false, 32787, false},
  };
  QWidget frame;
  for (const Case& c : cases) {
    // The conditions are changed directly on the document with no notice to the router, so state
    // must work out the answer anew at each call.
    doc.dialogs().SetFrameWindow(c.frame ? &frame : nullptr);
    doc.m_bReportLoaded = c.loaded;
    doc.m_inPlaceEditorOpen = c.editor;
    EXPECT_EQ(router.state(c.id).enabled(), c.enabled) << c.id;
  }
  // With the export layer installed, Export needs a report and the
  // editor closed, whatever type is stored (its sheet chooses the type),
  // and reaches the layer's handler; so does View Result Set.
  std::vector<uint32_t> ran;
  // Setting this handler is what counts as having the export layer: the same four ids were greyed
  // above with a report loaded and the editor closed.
  doc.exportSettings()->m_exportCommand = [&ran](uint32_t id) { ran.push_back(id); };
  struct ExportCase {
    int type;
    bool loaded, editor, enabled;
  };
  for (const ExportCase& c : {ExportCase{kExportTypeText, true, false, true}, ExportCase{kExportTypeRtf, true, false, true},
                              ExportCase{kExportTypeText, false, false, false}, ExportCase{kExportTypeText, true, true, false},
                              ExportCase{kExportTypeXbase, true, false, true},
                              ExportCase{kExportTypeTextData, true, false, true},
                              ExportCase{kExportTypeHtml, true, false, true}, ExportCase{kExportTypeViewer, true, false, true}}) {
    doc.exportSettings()->m_exportType = uint8_t(c.type);
    doc.m_bReportLoaded = c.loaded;
    doc.m_inPlaceEditorOpen = c.editor;
    EXPECT_EQ(router.state(30060).enabled(), c.enabled) << c.type << " " << c.loaded << c.editor;
    EXPECT_EQ(router.state(32827).enabled(), c.enabled);
    EXPECT_EQ(router.state(32828).enabled(), c.enabled);
    EXPECT_EQ(router.state(32787).enabled(), c.enabled);
  }
  // Type, report and editor are set again so that the commands sent below don't depend on what the
  // last row of the loop left behind.
  doc.exportSettings()->m_exportType = kExportTypeText;
  doc.m_bReportLoaded = true;
  doc.m_inPlaceEditorOpen = false;
  for (uint32_t id : {30060u, 32827u, 32828u, 32787u}) router.send(id);
  // One handler serves all four commands, so each must pass on its own id for the layer to tell
  // them apart.
  EXPECT_EQ(ran, (std::vector<uint32_t>{30060, 32827, 32828, 32787}));
  EXPECT_EQ(splitMenuText(findCommand(32001)->menuText).key, "Ctrl+O");
}

// The author of a new report is the program's user name, the login name
// when the settings hold none.
TEST(Document, NewSummaryAuthorIsTheProgramsUserName) {
  test::ensureApp();
  ScriptedDialogHost host;
  CKesDoc doc;
  ASSERT_TRUE(doc.CreateReportObjects());
  const char* key = "SOFTWARE\\Brenmoor\\Office";
  // ResetSummaryInfo looks the name up at each call: the same document first takes this value and
  // later notices that it was emptied.
  regSetString(RegRoot::LocalMachine, key, "RegisteredOwner", "Ada Quill");
  doc.repIO()->ResetSummaryInfo();
  EXPECT_EQ(doc.repIO()->m_summary.author, "Ada Quill");
  regSetString(RegRoot::LocalMachine, key, "RegisteredOwner", "");
  doc.repIO()->ResetSummaryInfo();
  // An empty value counts as no name. The login name differs between machines, so the test can
  // only ask for some text other than the earlier name.
  EXPECT_FALSE(doc.repIO()->m_summary.author.empty());
  EXPECT_NE(doc.repIO()->m_summary.author, "Ada Quill");
}

TEST(Document, PropertiesEditTheSummaryInformation) {
  test::ensureApp();
  ScriptedDialogHost host;
  CKesDoc doc;
  InstallReportDialogs(doc);
  ASSERT_TRUE(doc.CreateReportObjects());
  doc.SetTitle("Sales.ksq");
  doc.repIO()->ResetSummaryInfo();
  // The summary title is separate from the document's title: it starts as Untitled although the
  // document is called Sales.ksq, which the dialog shows in control 1106.
  EXPECT_EQ(doc.repIO()->m_summary.title, "Untitled");
  CommandRouter router;
  router.setRoute({&doc.GetMessageMap()});

  // The callback has to be registered before the command is sent, since it does the typing and
  // clicking while the dialog is up. Cancel must drop the typed comment and leave the report
  // unmodified.
  host.onDialog("#132", [](Dialog& d) {
    EXPECT_EQ(d.caption(), "File Properties");
    EXPECT_EQ(d.text(1106), "Sales.ksq");
    d.userType(1101, std::string(300, 'c'));
    d.userClick(kIdCancel);
  });
  EXPECT_TRUE(router.send(30028));
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(doc.repIO()->m_summary.comments, "");

  // The same typing ended with OK is stored and marks the report as modified. Of the 300
  // characters typed, 255 are kept.
  host.onDialog("#132", [](Dialog& d) {
    d.userType(1101, std::string(300, 'c'));
    d.userType(1104, "Quarterly sales");
    d.userClick(kIdOk);
  });
  EXPECT_TRUE(router.send(30028));
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(doc.repIO()->m_summary.comments, std::string(255, 'c'));  // cut while typing
  EXPECT_EQ(doc.repIO()->m_summary.title, "Quarterly sales");
  EXPECT_TRUE(host.problems().empty());
}

// The name starts after the last slash or backslash, or at the start of the text when there is
// neither. A folder called Autosave-dir or a name with the prefix further in comes back unchanged.
TEST(Document, AutosavePrefixOnlyAtTheStartOfTheName) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"/r/Autosave-Budget.KSQ", "/r/Budget.KSQ"},
      {"C:\\R\\Autosave-Budget.KSQ", "C:\\R\\Budget.KSQ"},
      {"/Autosave-dir/Budget.KSQ", "/Autosave-dir/Budget.KSQ"},
      {"/r/MyAutosave-Budget.KSQ", "/r/MyAutosave-Budget.KSQ"},
      {"Autosave-X.KSQ", "X.KSQ"},
  };
  for (const Case& c : cases) EXPECT_EQ(CKesDoc::StripAutosavePrefix(c.in), c.out);
}

TEST(Document, LineDrawCodesFollowTheFontsCharacterSet) {
  CKesDoc doc;
  // The two fonts with character set 2 differ only in name, yet Courier-LD gets the same pair of
  // codes as the OEM font and Symbol the ordinary pair. The set alone therefore doesn't decide.
  size_t oem = doc.output().m_FontTable.append({"Terminal", 400, 700, 400, 255});
  size_t lineDraw = doc.output().m_FontTable.append({"Courier-LD", 400, 700, 400, 2});
  size_t symbol = doc.output().m_FontTable.append({"Symbol", 400, 700, 400, 2});
  size_t arial = doc.output().m_FontTable.append({"Arial", 400, 700, 400, 0});
  struct Case {
    int index;
    bool left;
    // The left flag picks the first code of a pair, 0xAE or 0xAB, and otherwise the second, 0xAF
    // or 0xBB. Indexes outside the table, 99 and -1, get the ordinary pair instead of reading a
    // font.
    int code;
  } cases[] = {{int(oem), true, 0xAE},    {int(lineDraw), false, 0xAF}, {int(symbol), true, 0xAB},
               {int(arial), false, 0xBB}, {99, true, 0xAB},             {-1, false, 0xBB}};
  for (const Case& c : cases) EXPECT_EQ(doc.FieldLineDrawCode(c.index, c.left), c.code) << c.index;
}

TEST(Document, OemTextBecomesAnsiWithFillCharacters) {
  CKesDoc doc;
  ASSERT_TRUE(doc.CreateReportObjects());
  TextItem item;
  // The literal is split because a hex escape takes every hex digit that follows; unsplit, the b
  // would become part of the first escape.
  item.text = "a\xFA" "b \x82";
  // The text has five characters but a width of 3. The blank at index 3 lies past the width and
  // stays a blank, while 0x82 at index 4 is still converted, so the width doesn't limit the
  // conversion.
  item.length = 3;
  doc.ConvertOemText(&item);
  EXPECT_EQ(item.text, "a\xB7" "b \xE9");  // blanks inside the width only
}

// When a stored report was last saved, as the status bar shows it: the
// ID and the data source only when there are any, no data source in the
// Xbase edition.
TEST(Document, LastSavedTextShowsDateTimeIdAndSource) {
  LibraryEntryInfo saved;
  saved.year = 2026, saved.month = 3, saved.day = 7, saved.hour = 14, saved.minute = 5, saved.second = 9;
  LibraryEntryInfo named = saved;
  named.userId = "ann";
  // With no date set, the text is only the word Unknown; the data source passed in the first row
  // is left out as well.
  LibraryEntryInfo unknown;
  struct Case {
    const LibraryEntryInfo* info;
    const char* source;
    Edition edition;
    std::string text;
  } cases[] = {
      {&unknown, "Sales", Edition::Sql, "Last Saved: Unknown"},
      {&saved, nullptr, Edition::Sql, "Last Saved: 03/07/2026  14:05:09"},
      {&named, nullptr, Edition::Sql, "Last Saved: 03/07/2026  14:05:09  ID: ann"},
      {&named, "Sales", Edition::Sql, "Last Saved: 03/07/2026  14:05:09  ID: ann  Data Source: Sales"},
      {&saved, "Sales", Edition::Xbase, "Last Saved: 03/07/2026  14:05:09"},
  };
  CKesDoc doc;
  std::string prompt;
  doc.m_setStatusPrompt = [&prompt](const std::string& text) { prompt = text; };
  for (const Case& c : cases) {
    // The edition is consulted at each call: the last row passes a data source as the row before
    // does, but under Xbase it doesn't appear.
    setEdition(c.edition);
    ShowLastSaved(doc, *c.info, nullptr, 0, 0, c.source);
    EXPECT_EQ(prompt, c.text);
  }
  // The edition holds for the whole process, so it is set to Sql again for whatever runs next.
  setEdition(Edition::Sql);
}
