/*
 * Tests the export commands that plug-ins register, and the callback table through which they set
 * a command up and run it. A command lives in a numbered slot, and nearly all calls name it by
 * that number. A run replaces the report's layout with the fields chosen for the command, calls
 * the export, puts the layout back and may then start a program. The tests swap m_runExport for a
 * function of their own to look at the layout in the middle of a run.
 */
#include <gtest/gtest.h>

#include "composite/export_commands.h"
#include "document/kes_export.h"
#include "output/export_callbacks.h"
#include "tests/document/expr_doc_fixture.h"
#include "tests/document/outside_programs.h"

using namespace kes;
using kes::test::EngineFixture;

namespace {

struct ExportCommands : EngineFixture {
  const ExportCallbackTable* cb = nullptr;
  // SetUp() creates these in the order AMOUNT, REGION, WHEN, NOCODE, which gives them the indexes
  // 0 to 3 that the tests use as positions and sort fields.
  FieldRecord *amount = nullptr, *region = nullptr, *when = nullptr, *calc = nullptr;
  kes::test::ProgramRecorder programs;
  void SetUp() override {
    EngineFixture::SetUp();
    slot(0, "ORD");
    amount = field("AMOUNT", kKindNumeric, 0);
    amount->width = 8;
    region = field("REGION", 0, 0);
    region->width = 6;
    when = field("WHEN", kKindDate, 0);
    calc = field("NOCODE", kKindCalculated | kKindNotColumn | kKindNumeric, 254);
    c->m_pfnFieldDeleted = &CKesComposite::RenumberFieldRefs;
    cb = doc.ExportCallbacks();
  }
  // The callbacks take no buffer sizes, so the three buffers must have the kPlugin sizes. Any
  // result other than 0 ends the walk.
  std::vector<std::string> listed() {
    char table[kPluginTableSize], name[kPluginNameSize], text[kPluginTextSize];
    int position = -1;
    std::vector<std::string> out;
    for (int r = cb->firstField(table, name, text, &position); r == 0; r = cb->nextField(table, name, text, &position))
      out.push_back(std::string(table) + "." + name + "=" + text + "@" + std::to_string(position));
    return out;
  }
};

}  // namespace

TEST_F(ExportCommands, SlotsNamesAndData) {
  EXPECT_FALSE(c->HasExportCommands());
  EXPECT_EQ(c->AddExportCommand("Pivot", "\tkesxtab"), 0);
  EXPECT_EQ(c->AddExportCommand("Chart", " kesxchart"), 1);
  // A name already registered gives back its slot, and the first source stays.
  EXPECT_EQ(c->AddExportCommand("Pivot", "\tother"), 0);
  EXPECT_STREQ(c->GetExportCommand(0)->source, "\tkesxtab");
  // The text leaves out the leading tab or blank of the source.
  EXPECT_STREQ(c->GetExportCommandText(1), "kesxchart");
  // A name may have 63 characters; 64 are refused.
  EXPECT_EQ(c->AddExportCommand(std::string(64, 'N'), "x"), -1);
  EXPECT_EQ(c->AddExportCommand(std::string(63, 'N'), "x"), 2);
  EXPECT_EQ(c->AddExportCommand("", "x"), -1);
  EXPECT_TRUE(c->HasExportCommands());

  // The name ends at the tab, and the caller's string is cut there. The type is 100 plus the slot,
  // so Chart in slot 1 gives 101; the comparison minds the case, and 0 means not found.
  std::string text = "Chart\tmore";
  EXPECT_EQ(c->FindExportCommandType(text), 101);
  EXPECT_EQ(text, "Chart");
  text = "chart";
  EXPECT_EQ(c->FindExportCommandType(text), 0);

  EXPECT_EQ(cb->setTarget(31, "x.xls"), kExpBadIndex);
  EXPECT_EQ(cb->setTarget(-1, "x.xls"), kExpBadIndex);
  // The length is passed explicitly: 6 for REGION, 1 for the line break and 4 for SUMS make 11.
  EXPECT_EQ(cb->setData(0, 11, "REGION\nSUMS"), 0);
  uint16_t length = 0;
  const void* data = nullptr;
  EXPECT_EQ(cb->getData(0, &length, &data), 0);
  EXPECT_EQ(std::string(static_cast<const char*>(data), length), "REGION\nSUMS");
  EXPECT_EQ(cb->getData(0, nullptr, &data), kExpBadPointer);
  // The old name is matched without regard to case. The data shrinks from 11 to 9 bytes, so
  // pointer and length are fetched again after a rename.
  c->RenameInExportCommands("region", "AREA");
  cb->getData(0, &length, &data);
  EXPECT_EQ(std::string(static_cast<const char*>(data), length), "AREA\nSUMS");
  c->RenameInExportCommands("AREA", "AREA");
  cb->getData(0, &length, &data);
  EXPECT_EQ(std::string(static_cast<const char*>(data), length), "AREA\nSUMS");

  doc.SetModifiedFlag(false);
  // Storing 0 must not mark the document as changed, while storing 1 must.
  EXPECT_EQ(cb->setOption(1, 7, 0), 0);
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(cb->setOption(1, 7, 1), 0);
  EXPECT_TRUE(doc.IsModified());
  CKesComposite::ExportCommandView v;
  // Three slots are filled, but with false the walk yields just slot 1, the one whose option was
  // set.
  ASSERT_TRUE(c->FirstExportCommand(&v, false));
  EXPECT_EQ(v.index, 1);
  EXPECT_FALSE(c->NextExportCommand(&v, false));
  // Type 101 leads back to slot 1, which becomes the current command.
  doc.exportSettings()->m_exportType = 101;
  c->SelectExportCommand();
  EXPECT_EQ(c->GetExportCommand(1)->value, 1);
  EXPECT_EQ(c->CurrentExportCommand(), c->GetExportCommand(1));
}

TEST_F(ExportCommands, FieldListFollowsTheTypesAsked) {
  ASSERT_EQ(c->AddExportCommand("Pivot", "\tkesxtab"), 0);
  EXPECT_EQ(cb->setFieldTypes(0, kExpFieldNumeric | kExpFieldDate), 0);
  // The position counts all fields, not just those listed: REGION is filtered out, yet WHEN keeps
  // 2.
  EXPECT_EQ(listed(), (std::vector<std::string>{"ORD.AMOUNT=AMOUNT@0", "ORD.WHEN=WHEN@2", "ORD.NOCODE=? NOCODE@3"}));
  cb->setFieldTypes(0, kExpFieldChar);
  EXPECT_EQ(listed(), (std::vector<std::string>{"ORD.REGION=REGION@1"}));
  char text[32] = "x";
  EXPECT_EQ(cb->fieldText("ord", "REGION", 0, 1, text, sizeof text), 0);
  EXPECT_STREQ(text, "REGION");
  // On failure the buffer is emptied, so an old text cannot be taken for the answer.
  EXPECT_EQ(cb->fieldText("ORD", "REGION", 0, 2, text, sizeof text), kExpNotFound);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(cb->firstField(nullptr, text, text, nullptr), kExpBadPointer);

  EXPECT_EQ(cb->chooseField(0, "ORD", "AMOUNT", 0, 0, 1), 0);
  // A field that is not found must not cost the earlier choice: the selection still has its one
  // entry.
  EXPECT_EQ(cb->chooseFieldAnew(0, "ORD", "UNKNOWN", 0, 0, 1), kExpNotFound);
  EXPECT_EQ(c->pluginSelection().size(), 1u);
  EXPECT_EQ(cb->chooseField(9, "ORD", "AMOUNT", 0, 0, 1), kExpBadIndex);
}

TEST_F(ExportCommands, RunRestoresTheLayoutAndStartsTheProgram) {
  ASSERT_EQ(c->AddExportCommand("Pivot", "\tkesxtab"), 0);
  // Nothing has been set up for the command yet, which has an answer of its own, apart from that
  // for a bad slot.
  EXPECT_EQ(cb->run(0), kExpNothing);
  EXPECT_EQ(cb->run(5), kExpBadIndex);
  cb->setRunFlags(0, kExpRunType2 | kExpRunGroups);
  cb->setTarget(0, "/tmp/pivot.xls");
  c->FirstPluginField(nullptr, nullptr, nullptr, nullptr);
  char t[kPluginTableSize], n[kPluginNameSize], x[kPluginTextSize];
  int p;
  cb->setFieldTypes(0, 0x7F);
  cb->firstField(t, n, x, &p);
  // The first choice clears the selection and the next two add to it: REGION as a group, AMOUNT as
  // a sum and AMOUNT itself.
  cb->chooseFieldAnew(0, "ORD", "REGION", 0, 0, 10);
  cb->chooseField(0, "ORD", "AMOUNT", 0, 0, kTotalSum);
  cb->chooseField(0, "ORD", "AMOUNT", 0, 0, -1);

  doc.m_sortFields = {2, 3, -1, -1, -1, -1, -1, -1};
  doc.m_sortDirections[1] = 1;
  doc.m_groups[0] = {2, 0x5, 9};
  doc.m_groups[1] = {3, 0x2, 3};
  // These are copies by value, taken before the run so that its changes cannot reach them.
  const auto sorts = doc.m_sortFields;
  const auto directions = doc.m_sortDirections;
  const auto groups = doc.m_groups;
  doc.bandLine(0).kind = kBandPageHeader;
  doc.bandLine(1).kind = kBandRecord;
  doc.bandLine(2).kind = kBandPageFooter;
  // The band kinds were written directly, so the count of band lines has to be brought up to date.
  doc.RecountBandLines();
  amount->flags = 0;
  amount->bandLine = 1;
  region->bandLine = 1;
  // AMOUNT goes without the flag and REGION with it, so a restore that treated both alike would
  // show up.
  region->flags = kFlagNewField;
  c->BuildReadingOrder(false);
  int before = c->fieldCount();
  std::vector<std::string> during;
  // This is called from inside cb->run(), while the temporary layout is in place.
  doc.exportSettings()->m_runExport = [&](CKesExport& e) {
    during.push_back(e.FileOfType(2) + " " + std::to_string(e.m_exportType) + " " + std::to_string(e.m_worksheetBand));
    during.push_back(std::to_string(doc.bandLine(0).kind) + "," + std::to_string(doc.bandLine(1).kind) + " sort " +
                     std::to_string(doc.m_sortFields[0]));
    int items = 0;
    // Three items are chosen, and the total made for the run turns four fields into five. That
    // extra field must be gone afterwards.
    for (LayoutItem* i = c->readingHead(); i; i = i->nextInReading) ++items;
    during.push_back(std::to_string(items) + " items of " + std::to_string(c->fieldCount()));
    return 0;
  };
  EXPECT_EQ(cb->run(0), 0);
  // The one band line of the run is the worksheet band the command chose.
  EXPECT_EQ(during, (std::vector<std::string>{"/tmp/pivot.xls 2 70", "70,255 sort 1", "3 items of 5"}));
  EXPECT_TRUE(c->GetExportCommandRan());
  // Everything back as it was.
  EXPECT_EQ(c->fieldCount(), before);
  EXPECT_EQ(doc.m_sortFields, sorts);
  EXPECT_EQ(doc.m_sortDirections, directions);
  for (size_t i = 0; i < groups.size(); ++i) {
    EXPECT_EQ(doc.m_groups[i].field, groups[i].field) << i;
    EXPECT_EQ(doc.m_groups[i].settings, groups[i].settings) << i;
    EXPECT_EQ(doc.m_groups[i].runtime, groups[i].runtime) << i;
  }
  EXPECT_EQ(doc.bandLine(0).kind, kBandPageHeader);
  EXPECT_EQ(doc.bandLine(2).kind, kBandPageFooter);
  EXPECT_EQ(doc.lastBandLine(), 2);
  EXPECT_EQ(amount->bandLine, 1);
  EXPECT_EQ(amount->flags & kFlagNewField, 0);
  EXPECT_EQ(region->flags & kFlagNewField, kFlagNewField);
  // The file name and the worksheet band were set just for the run, so they go back too.
  EXPECT_EQ(doc.exportSettings()->FileOfType(2), "");
  EXPECT_EQ(doc.exportSettings()->m_worksheetBand, 60);

  // A failed export answers 1004.
  doc.exportSettings()->m_runExport = [](CKesExport&) { return 1; };
  EXPECT_EQ(cb->run(0), kExpNotFound);

  // Nine group fields: no level for the totals; nothing changes.
  for (int i = 0; i < 9; ++i) cb->chooseField(0, "ORD", "REGION", 0, 0, 10);
  doc.exportSettings()->m_runExport = [](CKesExport&) {
    ADD_FAILURE() << "no export with nine groups";
    return 0;
  };
  // The refusal has to come before the export is called and before any field is added.
  EXPECT_EQ(cb->run(0), kExpNotFound);
  EXPECT_EQ(c->fieldCount(), before);
}

TEST_F(ExportCommands, CommandLinesAndTheirPrograms) {
  ASSERT_EQ(c->AddExportCommand("Pivot", "\tkesxtab"), 0);
  cb->setRunFlags(0, kExpRunType0);
  cb->setTarget(0, "out.txt");
  doc.exportSettings()->m_runExport = [](CKesExport&) { return 0; };
  EXPECT_EQ(cb->run(0), 0);  // no command line

  std::string program = programs.add("kesviewer");
  cb->setProgram(0, (program + " \"two words\" plain").c_str(), 1);
  EXPECT_EQ(cb->run(0), 0);
  // The quotes group the words and are not passed on.
  EXPECT_EQ(kes::test::ProgramRecorder::argsOf(program), "two words\nplain\n");

  // A program that cannot be started: its command line is shown.
  messages.clear();
  cb->setProgram(0, "/nonexistent/viewer x", 1);
  // The export itself succeeded; 3 tells that the program did not start.
  EXPECT_EQ(cb->run(0), 3);
  EXPECT_EQ(messages[0], "Error running export command: /nonexistent/viewer x");

  // From a report file only a bare name of ours runs.
  std::remove((program + ".args").c_str());
  // The same full path ran above when a plug-in set it. With the last argument true it counts as
  // read from a report file and is refused, as is the relative path below.
  c->SetExportCommandLine(0, (program + " a").c_str(), 1, true);
  EXPECT_EQ(c->RunExportCommand(0), 3);
  c->SetExportCommandLine(0, "../bin/kesviewer a", 1, true);
  EXPECT_EQ(c->RunExportCommand(0), 3);
  c->SetExportCommandLine(0, "kesviewer fromfile", 1, true);
  EXPECT_EQ(c->RunExportCommand(0), 0);
  // The earlier record was removed above, so this text can come only from the bare name's run.
  EXPECT_EQ(kes::test::ProgramRecorder::argsOf(program), "fromfile\n");
  // Several blanks separate like one, and quotes inside a word join on to it: d"e f" becomes de f.
  EXPECT_EQ(SplitCommandLine("a \"b c\"  d\"e f\""), (std::vector<std::string>{"a", "b c", "de f"}));
}
