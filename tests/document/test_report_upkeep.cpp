/*
 * Exercises how a document keeps its own state in order: defaults for a new report, emptying a
 * definition, field numbers after a replacement or deletion, undo texts and stacks, and timed
 * recovery copies. Most tests write straight into the document's members, call one method and read
 * the members back. Undo stacks are locals lent to the document by pointer, so they are taken back
 * before they go out of scope. Timers are replaced by callbacks that count, and a tick is a plain
 * call. The edition is global state, which the tests that depend on it set for themselves.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "charts/kes_chart.h"
#include "data/xbase/composite_xbase.h"
#include "dialogs/report/install_report_dialogs.h"
#include "dialogs/report/undo_list_dialog.h"
#include "document/kes_doc.h"
#include "document/rep_io.h"
#include "document/undo_list.h"
#include "platform/commands/commands.h"
#include "platform/edition.h"
#include "platform/library_manager.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/ui/scripted_host.h"
#include "samples/writers/dbf_writer.h"
#include "tests/app/edition_scope.h"
#include "tests/app/xbase_document.h"
#include "tests/support/testsupport.h"

using namespace kes;
using kes::test::fileExists;
using kes::test::scratchDir;
using kes::test::writeFile;

namespace {

// A document with its report objects made, which has to happen before the composite can be
// fetched. The printer's paper list is replaced by an empty one, so page sizes do not depend on
// the machine; a test that needs a paper puts in its own list.
struct Upkeep : ::testing::Test {
  CKesDoc doc;
  CKesComposite* c = nullptr;
  void SetUp() override {
    kes::test::ensureApp();
    ASSERT_TRUE(doc.CreateReportObjects());
    c = doc.composite();
    doc.m_printerPapers = [] { return std::vector<gdi::PrinterPaper>{}; };
  }
  FieldRecord* add(const char* name, uint32_t kind = 0) {
    FieldRecord* f = c->NewFieldRecord();
    f->name = name;
    f->kind = kind;
    return f;
  }
};

}  // namespace

TEST_F(Upkeep, NewReportLayoutsAndLetterWithoutPrinter) {
  struct Case {
    bool oneLine;
    int last;
    std::vector<uint8_t> kinds;
  } cases[] = {
      {false, 7, {10, 10, 10, 10, 10, 60, 120, 120, 255}},
      {true, 0, {60, 255}},
  };
  for (const Case& k : cases) {
    add("A")->width = 12;
    // The field added above survives the reset, which is why its flags and length can be checked
    // further down.
    doc.ResetDefinition();
    // Paper 9 is asked for, but the paper list is empty, so the page falls back to paper 1. Sizes
    // are in tenths of a millimetre: 2794 by 2159 is 11 by 8.5 inches.
    doc.m_settings.defaultPaper = 9;
    doc.m_settings.rulerPitch = 0;
    doc.m_settings.topMargin = 75;
    EXPECT_EQ(doc.ApplyNewReportDefaults(false, k.oneLine), k.last);
    EXPECT_EQ(doc.lastBandLine(), k.last);
    for (size_t i = 0; i < k.kinds.size(); ++i) EXPECT_EQ(doc.bandLine(int(i)).kind, k.kinds[i]) << i;
    EXPECT_EQ(doc.m_page.paperCode, 1);
    EXPECT_EQ(doc.m_page.paperLength, 2794);
    EXPECT_EQ(doc.m_page.paperWidth, 2159);
    EXPECT_EQ(doc.m_page.topMargin, 75);
    EXPECT_EQ(doc.m_page.horizontalMeasure, 300);
    EXPECT_EQ(doc.m_nPitch, 10);
    EXPECT_EQ(doc.m_recordLimit, 999999999);
    // A field deletion reaches the references the document holds through this pointer;
    // RenumberingOnDeletion depends on it.
    EXPECT_EQ(c->m_pfnFieldDeleted, &CKesComposite::RenumberFieldRefs);
    FieldRecord* f = c->firstField();
    EXPECT_EQ(f->itemFlags, kItemField | kItemUntrimmed);
    EXPECT_TRUE(f->flags & kFlagNewField);
    EXPECT_EQ(f->length, 12);
  }
  // A paper the printer knows keeps its size.
  doc.m_printerPapers = [] { return std::vector<gdi::PrinterPaper>{{9, "A4", 2970, 2100}}; };
  // The settings outlast the reset: the default paper is still 9 from the loop, and this time the
  // list has it.
  doc.ResetDefinition();
  doc.ApplyNewReportDefaults(false, false);
  EXPECT_EQ(doc.m_page.paperCode, 9);
  EXPECT_EQ(doc.m_page.paperLength, 2970);
}

// Each member is first given a value that differs from its empty state, so that a member the reset
// passed over would be noticed.
TEST_F(Upkeep, ResetEmptiesTheDefinition) {
  doc.m_sortFields = {3, 4, -1, -1, -1, -1, -1, -1};
  doc.m_sortDirections[0] = 0;
  doc.m_groups[0].field = 2;
  doc.m_strDesignerPassword = "x";
  doc.bandLine(3).kind = kBandRecord;
  doc.bandLine(3).conditionField = 5;
  doc.bandLine(3).options = 7;
  doc.m_nPitch = 12;
  c->m_criteria = {1, 2, 3};
  std::string temp = scratchDir("pending") + "/TMP.DBF";
  writeFile(temp, "x");
  // A pending temporary file goes with the definition: the reset deletes it from disk and clears
  // the path.
  doc.m_pendingTempFile = temp;
  doc.ResetDefinition();
  EXPECT_EQ(doc.m_sortFields[0], -1);
  EXPECT_EQ(doc.m_sortDirections[0], 1);
  EXPECT_EQ(doc.m_groups[0].field, -1);
  EXPECT_TRUE(doc.m_strDesignerPassword.empty());
  EXPECT_EQ(doc.bandLine(3).kind, kBandEnd);
  EXPECT_EQ(doc.bandLine(3).conditionField, -1);
  // The reset gives a line its end kind and drops its condition field but leaves the options byte,
  // so code that reuses a line cannot count on finding 0 there.
  EXPECT_EQ(doc.bandLine(3).options, 7);
  EXPECT_EQ(doc.m_nPitch, 10);
  EXPECT_TRUE(c->m_criteria.empty());
  EXPECT_FALSE(fileExists(temp));
  EXPECT_TRUE(doc.m_pendingTempFile.empty());
  EXPECT_TRUE(c->dataChanged());
  EXPECT_TRUE(doc.IsModified());
  // A report just read keeps its band lines.
  doc.bandLine(0).kind = kBandTitle;
  EXPECT_EQ(doc.ApplyNewReportDefaults(true, false), 0);
  EXPECT_EQ(doc.bandLine(0).kind, kBandTitle);
}

TEST_F(Upkeep, ReplaceFieldIndexChangesOnlyTheFirstSortField) {
  // Field 4 is in the sort list twice. The first place becomes 9 and the third stays 4, while both
  // groups that use the field are changed.
  doc.m_sortFields = {4, 2, 4, -1, -1, -1, -1, -1};
  doc.m_groups[0].field = 4;
  doc.m_groups[1].field = 4;
  doc.m_lastPlacedField = 4;
  doc.bandLine(0).kind = kBandRecord;
  doc.bandLine(0).conditionField = 4;
  // The kind was written directly into the line, so the lines are counted again before the call.
  doc.RecountBandLines();
  doc.m_cutBandLines.resize(2);
  // Lines that were cut are followed too; otherwise pasting one back would bring in the old
  // number.
  doc.m_cutBandLines[1].line.conditionField = 4;
  EXPECT_EQ(doc.ReplaceFieldIndex(4, 9), 2);
  EXPECT_EQ(doc.m_sortFields[0], 9);
  EXPECT_EQ(doc.m_sortFields[2], 4);
  EXPECT_EQ(doc.m_groups[0].field, 9);
  EXPECT_EQ(doc.m_groups[1].field, 9);
  EXPECT_EQ(doc.m_lastPlacedField, 9);
  EXPECT_EQ(doc.bandLine(0).conditionField, 9);
  EXPECT_EQ(doc.m_cutBandLines[1].line.conditionField, 9);
}

TEST_F(Upkeep, RenumberingOnDeletion) {
  for (const char* n : {"F0", "F1", "F2", "F3", "F4", "F5", "F6", "F7"}) add(n);
  doc.ApplyNewReportDefaults(true, false);
  // Deleting field 2 drops its entry and closes the gap: {5, 2, 7} becomes {4, 6, -1}. The
  // directions move along with their fields, so the 0 that belonged to 7 ends up in the second
  // place.
  doc.m_sortFields = {5, 2, 7, -1, -1, -1, -1, -1};
  doc.m_sortDirections = {1, 1, 0, 1, 1, 1, 1, 1};
  // The values are field, settings and runtime. When group 1 loses its field, the group on field 6
  // moves into its place as field 5 with settings 0x33, but the runtime value 4 stays with the
  // place. The place left over gets field -1 and settings 0.
  doc.m_groups[0] = {1, 0x11, 3};
  doc.m_groups[1] = {2, 0x22, 4};
  doc.m_groups[2] = {6, 0x33, 5};
  // A band line keeps its place when its condition field is deleted and just loses the condition,
  // while a reference to a later field moves down by one.
  doc.bandLine(0).conditionField = 2;
  doc.bandLine(1).conditionField = 6;
  c->DeleteField(c->FieldByIndex(2));
  // Every position above the deleted one moves down, 5 as well as 7.
  EXPECT_EQ(doc.m_sortFields[0], 4);
  EXPECT_EQ(doc.m_sortFields[1], 6);
  EXPECT_EQ(doc.m_sortFields[2], -1);
  EXPECT_EQ(doc.m_sortDirections[1], 0);
  EXPECT_EQ(doc.m_groups[1].field, 5);
  EXPECT_EQ(doc.m_groups[1].settings, 0x33);
  EXPECT_EQ(doc.m_groups[1].runtime, 4);
  EXPECT_EQ(doc.m_groups[2].field, -1);
  EXPECT_EQ(doc.m_groups[2].settings, 0);
  EXPECT_EQ(doc.bandLine(0).conditionField, -1);
  EXPECT_EQ(doc.bandLine(1).conditionField, 5);

  // A chart's series follow the deletions; one that loses its field asks
  // for the chart to be edited.
  doc.m_charts.push_back(std::make_unique<ChartEntry>());
  doc.m_charts[0]->chart = std::make_shared<CKesChart>(&doc.chartHost());
  ChartList* series = doc.m_charts[0]->chart->NewSeries();
  // The first deletion, of field 4, is above the value and label fields and takes the sort field
  // from 5 to 4, so no edit is asked for. The second, of field 3, removes the value field itself:
  // it becomes -1, the sort field goes to 3, and the label field, below both, stays 2.
  series->m_valueField = 3;
  series->m_labelField = 2;
  series->m_sortField = 5;
  c->DeleteField(c->FieldByIndex(4));
  EXPECT_EQ(doc.m_chartMustBeEdited, 0);
  EXPECT_EQ(series->m_sortField, 4);
  c->DeleteField(c->FieldByIndex(3));
  EXPECT_EQ(doc.m_chartMustBeEdited, 1);
  EXPECT_EQ(series->m_valueField, -1);
  EXPECT_EQ(series->m_labelField, 2);
  EXPECT_EQ(series->m_sortField, 3);
}

TEST_F(Upkeep, FlagChangedFieldsMarksFieldsOfAReopenedTable) {
  FieldRecord* a = add("A");
  FieldRecord* b = add("B");
  a->keepPrevious = -1;
  // The flags are cleared so that B does not count as a new field; it can then remain the current
  // item.
  b->flags = 0;
  doc.m_pCurrentItem = b;
  doc.FlagChangedFields();
  EXPECT_TRUE(a->flags & kFlagNewField);
  EXPECT_TRUE(a->itemFlags & kItemUntrimmed);
  EXPECT_EQ(a->keepPrevious, 0);
  EXPECT_EQ(doc.m_pCurrentItem, b);
  // By now the first call has put keepPrevious of A back to 0, but A still carries the new-field
  // flag. The second call clears the current item all the same.
  doc.m_pCurrentItem = a;
  doc.FlagChangedFields();
  EXPECT_EQ(doc.m_pCurrentItem, nullptr);
}

// In the Xbase edition a band line's options byte names the engine's file
// of a scan: lines (and cut lines) tied to a file still open keep it, a
// line whose file was closed loses it.
TEST(UpkeepXbase, FlagChangedFieldsUntiesOnlyTheLinesOfClosedFiles) {
  kes::test::ensureApp();
  // Declared before the document, so it is destroyed after it and the document goes away while the
  // Xbase edition is still set.
  kes::test::EditionScope xbase(Edition::Xbase);
  std::unique_ptr<CKesDoc> doc;
  const std::string dir = scratchDir("untie");
  ixw::DbfLayout layout;
  layout.fields = {{"CODE", 'C', 4, 0}};
  const std::string table = ixw::dbfFile(layout, {ixw::recordBytes(false, {ixw::charValue("A", 4)})});
  ASSERT_NO_FATAL_FAILURE(kes::test::newXbaseDocument(doc, dir + "/MASTER.DBF", table));
  CKesComposite& c = *doc->composite();
  int kept = -1, closed = -1;
  writeFile(dir + "/KEPT.DBF", table);
  writeFile(dir + "/GONE.DBF", table);
  ASSERT_EQ(c.xbase().mfopen(dir + "/KEPT.DBF", &kept, true, "KEPT"), 0);
  ASSERT_EQ(c.xbase().mfopen(dir + "/GONE.DBF", &closed, true, "GONE"), 0);
  // An untied line ends with options 0, so neither file may be in slot 0, or a line that kept its
  // file would look the same as one that lost it.
  ASSERT_GT(kept, 0);
  ASSERT_GT(closed, kept);
  doc->bandLine(0).options = uint8_t(kept);
  doc->bandLine(1).options = uint8_t(closed);
  doc->m_cutBandLines.resize(2);
  doc->m_cutBandLines[0].line.options = uint8_t(kept);
  doc->m_cutBandLines[1].line.options = uint8_t(closed);
  // With both files open this call must change nothing, which shows that the later change comes
  // from closing the file and not from the call itself.
  doc->FlagChangedFields();
  EXPECT_EQ(doc->bandLine(0).options, kept);
  EXPECT_EQ(doc->bandLine(1).options, closed);
  c.xbase().CloseFileSlot(closed, true);
  doc->FlagChangedFields();
  EXPECT_EQ(doc->bandLine(0).options, kept);
  EXPECT_EQ(doc->bandLine(1).options, 0);
  EXPECT_EQ(doc->m_cutBandLines[0].line.options, kept);
  EXPECT_EQ(doc->m_cutBandLines[1].line.options, 0);
  c.ClearDataModel();
}

// ---- Undo texts ----

TEST_F(Upkeep, UndoTextsByActionAndObject) {
  FieldRecord* f = add("CUSTOMER_NAME_THAT_IS_RATHER_LONG_INDEED");
  TextItem text;
  text.text = "Total";
  PictureItem picture;
  picture.itemFlags = kItemPicture;
  LayoutItem* oneText[] = {&text};
  LayoutItem* oneField[] = {f};
  LayoutItem* onePicture[] = {&picture};
  LayoutItem* three[] = {f, f, f};
  // The noun comes from the objects, and from the action alone where there are none. Texts are cut
  // at 40 characters: "Resize Field " takes 13, which leaves 27 of the field's name. An action
  // without a text gives "?". Undo and redo read the same in every case here.
  struct Case {
    int action, count;
    LayoutItem** objects;
    const char *undo, *redo;
  } cases[] = {
      {0, 1, oneText, "Move Text \"Total\"", "Move Text \"Total\""},
      {1, 3, three, "Delete Fields", "Delete Fields"},
      {8, 1, oneField, "Resize Field CUSTOMER_NAME_THAT_IS_RATHE", "Resize Field CUSTOMER_NAME_THAT_IS_RATHE"},
      {4, 0, nullptr, "Insert Line", "Insert Line"},
      {12, 0, nullptr, "Insert Box", "Insert Box"},
      {7, 0, nullptr, "Align Fields", "Align Fields"},
      {3, 1, onePicture, "Insert Picture", "Insert Picture"},
      {9, 1, oneText, "Edit Text \"Total\"", "Edit Text \"Total\""},
      {10, 1, oneText, "?", "?"},
  };
  for (const Case& k : cases) {
    UndoEntry e{k.action, k.count, 0, {}};
    if (k.objects) e.data = std::vector<LayoutItem*>(k.objects, k.objects + std::max(k.count, 1));
    EXPECT_EQ(DescribeUndoAction(e, false), k.undo) << k.action;
    EXPECT_EQ(DescribeUndoAction(e, true), k.redo) << k.action;
  }
  // An entry can hold position records in place of plain items; the field's name is found through
  // them as well, and the text is cut at the same limit.
  EXPECT_EQ(DescribeUndoAction({8, 1, 0, std::vector<UndoPositionRecord>{{f}}}, false).size(), kUndoTextMax);
}

// The Undo item names the newest entry with its item count; a drawn line
// or box is named for itself, not as an inserted field.
TEST_F(Upkeep, UndoMenuTextByTheNewestEntry) {
  // A count of 0 is worded as one item. Types 1 and 2 share the text for deleting, and types 8 and
  // 9 get the bare text, the same as when there is no entry.
  struct Case {
    int type, count;
    const char* text;
  } cases[] = {
      {0, 3, "&Undo Move (3 Items)\bCtrl+Z"},   {0, 1, "&Undo Move (1 Item)\bCtrl+Z"},
      {0, 0, "&Undo Move (1 Item)\bCtrl+Z"},    {1, 2, "&Undo Delete (2 Items)\bCtrl+Z"},
      {2, 1, "&Undo Delete (1 Item)\bCtrl+Z"},  {3, 1, "&Undo Insert Field\bCtrl+Z"},
      {4, 1, "&Undo Insert Line\bCtrl+Z"},      {12, 1, "&Undo Insert Box\bCtrl+Z"},
      {5, 4, "&Undo Format Change (4 Items)\bCtrl+Z"}, {6, 2, "&Undo Insert Line (2 Items)\bCtrl+Z"},
      {7, 2, "&Undo Align (2 Items)\bCtrl+Z"},  {8, 1, "&Undo\bCtrl+Z"},
      {9, 1, "&Undo\bCtrl+Z"},
  };
  for (const Case& k : cases) {
    const UndoEntry e{k.type, k.count, 0, {}};
    EXPECT_EQ(UndoMenuText(&e), k.text) << k.type;
  }
  EXPECT_EQ(UndoMenuText(nullptr), "&Undo\bCtrl+Z");
}

// A push adds the whole entry; New, Open and Close empty both stacks.
TEST_F(Upkeep, StacksEmptyWhenTheReportGoes) {
  LayoutUndoStack stack;
  doc.m_pUndoStack = &stack;
  // The return value tells whether the document had a stack to push to; the last line of the test
  // gets false once the pointer is cleared.
  EXPECT_TRUE(doc.PushUndoEntry({kUndoAlign, 2, 0, std::vector<UndoPositionRecord>(2)}));
  ASSERT_EQ(stack.undo.size(), 1u);
  EXPECT_EQ(stack.undo[0].positions()->size(), 2u);
  EXPECT_TRUE(stack.Push(stack.redo, {kUndoMove, 1, 0, std::vector<UndoPositionRecord>(1)}));
  doc.ResetReport(true);
  EXPECT_TRUE(stack.undo.empty());
  EXPECT_TRUE(stack.redo.empty());
  doc.m_pUndoStack = nullptr;
  EXPECT_FALSE(doc.PushUndoEntry({kUndoAlign, 1, 0, {}}));
}

TEST_F(Upkeep, UndoListUndoesThroughTheChosenLine) {
  TextItem t[5];
  LayoutItem* items[5];
  LayoutUndoStack stack;
  for (int i = 0; i < 5; ++i) {
    t[i].text = "T" + std::to_string(i);
    items[i] = &t[i];
    // Entries are added at the back, so T4 is the newest. The dialog lists from the newest down,
    // which puts T4 on its first line.
    stack.undo.push_back({0, 1, 0, std::vector<UndoPositionRecord>{{items[i]}}});
  }
  int undone = 0;
  // Stands in for the real undo and has to remove the newest entry itself, so that the next call
  // meets the one before it.
  stack.undoLast = [&] {
    ++undone;
    stack.undo.pop_back();
  };
  doc.m_pUndoStack = &stack;
  InstallReportDialogs(doc);
  ScriptedDialogHost host;
  host.onDialog("#10103", [](Dialog& d) {
    EXPECT_EQ(d.count(UndoListDialog::kIdList), 5);
    EXPECT_EQ(d.itemText(UndoListDialog::kIdList, 0), "Move Text \"T4\"");
    EXPECT_EQ(d.text(UndoListDialog::kIdCount), "1 action to undo");
    EXPECT_EQ(d.selCount(UndoListDialog::kIdList), 1);
    d.userSelect(UndoListDialog::kIdList, 3);
    EXPECT_EQ(d.selCount(UndoListDialog::kIdList), 4);
    EXPECT_EQ(d.text(UndoListDialog::kIdCount), "4 actions to undo");
    d.userClick(kIdOk);
  });
  EXPECT_EQ(doc.RunUndoListDialog(), kIdOk);
  EXPECT_EQ(undone, 4);
  EXPECT_EQ(stack.undo.size(), 1u);
  // A second handler for the same dialog cancels, and the count must stay at 4.
  host.onDialog("#10103", [](Dialog& d) { d.userClick(kIdCancel); });
  doc.RunUndoListDialog();
  EXPECT_EQ(undone, 4);
  doc.m_pUndoStack = nullptr;
}

// ---- Auto-save ----

namespace {
// A document whose copy is a file holding its path.
struct CopyingDoc : CKesDoc {
  std::vector<std::string> copies;
  bool SaveCopyAs(const std::string& path) override {
    copies.push_back(path);
    writeFile(path, "copy");
    return true;
  }
};
// The default "(none)" stands for a missing entry, which keeps it apart from the empty entry that
// StopAutoSave leaves.
std::string savedListEntry() {
  return profileString(libraryManager().iniPath(), "Save List", "AutoSavedFile", "(none)");
}
}  // namespace

TEST(AutoSave, RecoveryNames) {
  setEdition(Edition::Sql);
  CKesDoc doc;
  // Always absolute: a name without a folder is in the current folder.
  const std::string here = currentFolder();
  // The prefix goes in front of the file name, after the last slash or backslash. A path with a
  // drive letter does not count as absolute here, so the current folder is put before it. A report
  // without a path becomes Untitled in the default folder.
  struct Case {
    std::string report, defaultDir, expected;
  } cases[] = {
      {"/r/Budget.KSQ", "", "/r/Autosave-Budget.KSQ"},
      {"C:\\Reports\\Budget.KSQ", "", here + "C:\\Reports\\Autosave-Budget.KSQ"},
      {"Budget.KSQ", "", here + "Autosave-Budget.KSQ"},
      {"", "/home/u/reports", "/home/u/reports/Autosave-Untitled.KSQ"},
      {"", "reports", here + "reports/Autosave-Untitled.KSQ"},
  };
  for (const Case& k : cases) {
    doc.m_szDefaultReportDir = k.defaultDir;
    EXPECT_EQ(doc.AutoSavePathFor(k.report), k.expected);
  }
  // Without a default folder the copy goes to the settings folder, and its extension follows the
  // edition.
  doc.m_szDefaultReportDir.clear();
  EXPECT_EQ(doc.AutoSavePathFor(""), settingsFolder() + "Autosave-Untitled.KSQ");
  setEdition(Edition::Xbase);
  EXPECT_EQ(doc.AutoSavePathFor(""), settingsFolder() + "Autosave-Untitled.KXB");
  // The edition must be Sql again for the cases below, where a copy ending in .kxb is expected to
  // name no script.
  setEdition(Edition::Sql);
  // Only the copy of a report a script built without a name names its
  // script.
  struct Copy {
    std::string copy, script;
  } copies[] = {
      {"/r/Autosave-Untitled-orders.kss.ksq", "/r/orders.kss"},
      {"/r/Autosave-Untitled-Orders.KSS.KSQ", "/r/Orders.KSS"},
      {"/r/Autosave-Untitled-2.ksq", ""},            // of a report file "Untitled-2.ksq"
      {"/r/Autosave-orders.kss.ksq", ""},            // of a script's named report
      {"/r/Autosave-Untitled-orders.kss.kxb", ""},   // the other program's
      {"/r/Autosave-Untitled-.kss.ksq", ""},
  };
  // The prefix and the last extension come off and the folder stays:
  // /r/Autosave-Untitled-orders.kss.ksq gives /r/orders.kss. The extensions match in either case,
  // and a script with nothing before its .kss is refused.
  for (const Copy& k : copies) EXPECT_EQ(CKesDoc::UntitledScriptOf(k.copy), k.script) << k.copy;
}

TEST(AutoSave, TicksWriteTheCopyAndSaveAsMovesIt) {
  kes::test::ensureApp();
  CopyingDoc doc;
  std::string dir = scratchDir("autosave");
  int started = 0, killed = 0;
  // Two minutes must arrive as 120000 milliseconds. The timer number returned is above 100, so it
  // cannot be taken for 0, which means no timer.
  doc.m_startAutoSaveTimer = [&](int ms) {
    EXPECT_EQ(ms, 2 * 60 * 1000);
    return ++started + 100;
  };
  doc.m_killAutoSaveTimer = [&] { ++killed; };
  doc.m_bReportLoaded = true;
  doc.m_szReportPath = dir + "/Budget.KSQ";
  writeFile(doc.m_szReportPath, "the report");

  // Off with an interval of 0.
  doc.UpdateAutoSave(true);
  EXPECT_EQ(started, 0);
  EXPECT_TRUE(doc.m_szAutoSavePath.empty());

  doc.m_settings.autoSaveMinutes = 2;
  // The second call finds the timer running and must not start another.
  doc.UpdateAutoSave(true);
  doc.UpdateAutoSave(true);
  EXPECT_EQ(started, 1);
  EXPECT_EQ(doc.m_szAutoSavePath, dir + "/Autosave-Budget.KSQ");
  // The flag is cleared first, so the check after the tick shows that the tick itself leaves the
  // report marked as modified: writing a recovery copy does not count as saving the report.
  doc.SetModifiedFlag(false);
  EXPECT_TRUE(doc.OnAutoSaveTimer());
  EXPECT_TRUE(fileExists(dir + "/Autosave-Budget.KSQ"));
  EXPECT_EQ(savedListEntry(), dir + "/Autosave-Budget.KSQ");
  EXPECT_TRUE(doc.IsModified());

  // Nothing during a run, an export or a preview.
  for (bool* busy : {&doc.m_bRunActive, &doc.m_bExportRun, &doc.m_bPreviewOpen}) {
    *busy = true;
    EXPECT_FALSE(doc.OnAutoSaveTimer());
    *busy = false;
  }
  EXPECT_EQ(doc.copies.size(), 1u);

  // Save As to Plan.KSQ: the old copy goes, the next tick writes beside Plan.
  doc.StopAutoSave();
  EXPECT_FALSE(fileExists(dir + "/Autosave-Budget.KSQ"));
  EXPECT_EQ(savedListEntry(), "");
  doc.m_szReportPath = dir + "/Plan.KSQ";
  doc.UpdateAutoSave(true);
  EXPECT_TRUE(doc.OnAutoSaveTimer());
  EXPECT_TRUE(fileExists(dir + "/Autosave-Plan.KSQ"));
  EXPECT_FALSE(fileExists(dir + "/Autosave-Budget.KSQ"));

  // A tick after the timer was stopped only kills it; a normal close
  // leaves no recovery file; the report itself is never deleted.
  doc.StopAutoSave();
  // Counted after the stop, so that the one further kill can be put down to the late tick.
  int before = killed;
  EXPECT_FALSE(doc.OnAutoSaveTimer());
  EXPECT_EQ(killed, before + 1);
  EXPECT_FALSE(fileExists(dir + "/Autosave-Plan.KSQ"));
  EXPECT_TRUE(fileExists(dir + "/Budget.KSQ"));
  EXPECT_EQ(savedListEntry(), "");

  // No report loaded: auto-save stops.
  doc.UpdateAutoSave(true);
  doc.m_bReportLoaded = false;
  doc.UpdateAutoSave(true);
  EXPECT_EQ(doc.m_nAutoSaveTimer, 0);

  // The refresh of Save's state starts it, and stops it again once no
  // report is loaded; an open in-place editor starts nothing.
  CommandRouter router;
  router.setRoute({&doc.GetMessageMap()});
  // Starts are counted afresh from here. Asking the router for a command's state is what runs the
  // refresh, so each check on state() below also acts on the timer.
  started = 0;
  doc.m_bReportLoaded = true;
  doc.m_inPlaceEditorOpen = true;
  EXPECT_FALSE(router.state(30010).enabled());
  EXPECT_EQ(started, 0);
  doc.m_inPlaceEditorOpen = false;
  EXPECT_TRUE(router.state(30010).enabled());
  EXPECT_EQ(started, 1);
  EXPECT_NE(doc.m_nAutoSaveTimer, 0);
  doc.m_bReportLoaded = false;
  // A different command is asked this time, and its refresh stops the timer too.
  EXPECT_FALSE(router.state(30020).enabled());
  EXPECT_EQ(doc.m_nAutoSaveTimer, 0);
}
