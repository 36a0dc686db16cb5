// The Xbase edition's Database dialogs over real tables and indexes:
// Master Table shows the stored master, index, key and scope and checks
// them again on OK; Relations lists the relations in words; the relation
// editor refuses bad input with its message and focus and leaves the
// engine as it was, and what it commits changes the record walk and is
// saved with the report. The tag list filler over a compound index.
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <filesystem>

#include "dialogs/fields/band_line_dialogs.h"
#include "dialogs/calc/dependents_dialog.h"
#include "dialogs/xbase/index_tag_dialog.h"
#include "dialogs/xbase/relations_dialog.h"
#include "document/rep_io.h"
#include "platform/ui/dialog.h"
#include "platform/ui/host.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/scripted_host.h"
#include "tests/data/xbase/relation_fixture.h"
#include "tests/document/layout_placing.h"

using namespace kes;
using namespace kes::test;

namespace {

struct XbaseDialogFixture : RelatedOnScreen {
  std::string ordIndex;

  void SetUp() override {
    RelatedOnScreen::SetUp();
    InstallXbaseDialogs(doc);
    doc.m_bReportLoaded = true;
  }

  // The sample tables related (CUST a lookup, LINE and NOTE scans), ORD
  // ordered by an NTX on ORDNO (descending when asked).
  void makeSample(bool descending = false) {
    relateSample();
    std::vector<ixw::KeyEntry> keys;
    for (size_t i = 0; i < kSampleOrders.size(); ++i)
      keys.push_back({ixw::textKey(kSampleOrders[i].first, 5), uint32_t(i + 1)});
    if (descending) std::reverse(keys.begin(), keys.end());
    ordIndex = write("ord.ntx", ixw::ntxFile(keys, {5, 0, descending, "ORDNO", {}}));
  }
  // Puts the master's index and scope as a stored report has them.
  void setMaster(const std::string& index, const std::string& start, const std::string& end) {
    MasterTableSettings s;
    c->GetMasterTableSettings(s);
    s.indexPath = index;
    s.keyType = index.empty() ? 0 : kKeyTypeCharacter;
    s.startText = start;
    s.endText = end;
    ASSERT_EQ(c->ValidateMasterTableSettings(s), 0);
    c->ApplyMasterTableSettings(s);
    doc.SetModifiedFlag(false);
  }
  std::vector<std::string> shownTexts() const {
    std::vector<std::string> out;
    for (const auto& m : host->messages()) out.push_back(m.text);
    return out;
  }
  int relationOf(const char* alias) { return c->FindRelationByAlias(alias); }
  std::string relationLine(const char* alias) {
    std::string line;
    c->DescribeRelation(relationOf(alias), line);
    return line;
  }
  // Runs Relations with the row of alias double-clicked; the editor's
  // script is the test's.
  void editRelation(const char* alias) {
    host->onDialog("DRel", [&, alias](Dialog& d) {
      d.userDoubleClick(200, relationOf(alias) - 1);
      d.userClick(kIdCancel);
    });
    ASSERT_TRUE(doc.m_reportDialogs.joins);
    doc.m_reportDialogs.joins(doc);
  }
  // Only ORD open; CUST, LINE and NOTE are files beside it.
  void masterOnly() {
    makeTables(kSampleOrders, kSampleCustomers, kSampleLines, kSampleNotes);
    for (const int slot : {note, line, cust}) x().CloseFileSlot(slot, true);
    doc.SetModifiedFlag(false);
  }
  // What New... enters in the relation editor: the link field picked by
  // its table's alias and name in Select Field, the table and the index
  // chosen in their file dialogs (empty: not chosen), the type radio and
  // an alias typed over the one made (empty: kept).
  struct NewRelation {
    const char* linkTable = nullptr;
    const char* linkField = nullptr;
    std::string table = {}, index = {};
    int type = 201;
    std::string alias = {};
  };
  void enterRelation(Dialog& d, const NewRelation& r) {
    if (r.linkField) {
      host->onDialog("#10099", [r](Dialog& pick) {
        for (int row = 0; row < pick.rowCount(1241); ++row)
          if (pick.rowText(1241, row, 0).substr(2) == r.linkField && pick.rowText(1241, row, 1) == r.linkTable)
            pick.userSelectRow(1241, row);
        pick.userClick(kIdOk);
      });
      d.userClick(1267);
    }
    if (!r.table.empty()) {
      host->answerFile(r.table);
      d.userClick(217);
    }
    if (!r.index.empty()) {
      host->answerFile(r.index);
      d.userClick(218);
    }
    d.userClick(r.type);
    if (!r.alias.empty()) d.userType(210, r.alias);
  }
  // Relations > New... with those entries and OK. True when the editor
  // closed; a refusal leaves it open with its focus (*focus), and it is
  // cancelled.
  bool addRelation(const NewRelation& r, int* focus = nullptr) {
    bool closed = false;
    host->onDialog("DRelate", [&](Dialog& d) {
      EXPECT_EQ(d.caption(), "New Relation");
      enterRelation(d, r);
      d.userClick(kIdOk);
      closed = d.isEnded();
      if (focus) *focus = d.focusId();
      if (!closed) d.userClick(kIdCancel);
    });
    host->onDialog("DRel", [&](Dialog& d) {
      d.userClick(202);
      d.userClick(kIdCancel);
    });
    doc.m_reportDialogs.joins(doc);
    return closed;
  }
  std::vector<std::string> relationLines() {
    std::vector<std::string> lines;
    std::string line;
    for (int n = 1; c->DescribeRelation(n, line) == 0; ++n) lines.push_back(line);
    return lines;
  }
  std::vector<std::string> fieldNamesOf(const char* alias) {
    std::vector<std::string> names;
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
      if (const XbaseFileSlot* s = x().fileSlot(f->fileSlot); s && f->fileSlot >= 0 && std::string(s->alias) == alias)
        names.push_back(f->name);
    return names;
  }
  std::vector<std::string> walkOrders() {
    std::vector<std::string> out;
    if (prepare() != 0) return {"prepare failed"};
    while (x().mfrdnext(nullptr, nullptr, 0) == 0 && out.size() < 20)
      out.push_back(text("ORDNO", ord) + "|" + text("NAME", cust));
    x().ReleaseRunBuffers();
    c->FreeValueBuffers();
    return out;
  }
};

// Opening over a master ordered by an index: names, key, type, scope
// radios; the table and index inputs disabled, the scope's radios open
// with the typed value of the chosen one; OK with nothing changed leaves
// the report unmodified. A descending index exchanges the two "of Table"
// texts.
TEST_F(XbaseDialogFixture, MasterTableShowsTheStoredMasterAndOkKeepsItUnmodified) {
  for (const bool descending : {false, true}) {
    SCOPED_TRACE(descending);
    c->ClearDataModel();
    makeSample(descending);
    setMaster(ordIndex, "A0002", "");
    bool seen = false;
    host->onDialog("Database", [&](Dialog& d) {
      seen = true;
      EXPECT_EQ(d.caption(), "Master Table");
      EXPECT_EQ(d.text(200), "ord.dbf");
      EXPECT_EQ(d.text(201), "ord");
      EXPECT_EQ(d.text(202), "ord.ntx");
      EXPECT_EQ(d.text(224), "ORDNO");
      EXPECT_EQ(d.isChecked(218), 1);  // character key
      EXPECT_TRUE(d.isEnabled(223));
      EXPECT_EQ(d.text(203), descending ? "&End of Table" : "&Beginning of Table");
      EXPECT_EQ(d.text(208), descending ? "&Beginning of Table" : "&End of Table");
      EXPECT_EQ(d.isChecked(204), 1);
      EXPECT_EQ(d.text(205), "A0002");
      EXPECT_EQ(d.isChecked(208), 1);
      EXPECT_EQ(d.text(221), "");
      for (int id : {201, 234, 213, 216, 217, 218, 219, 210, 214, 215, 220, 226, 1027, 1028})
        EXPECT_FALSE(d.isEnabled(id)) << id;
      for (int id : {203, 204, 205, 206, 208, 209, 211}) EXPECT_TRUE(d.isEnabled(id)) << id;
      for (int id : {kIdOk, kIdCancel, kIdDialogHelp}) EXPECT_TRUE(d.isEnabled(id)) << id;
      d.userClick(kIdOk);
      EXPECT_TRUE(d.isEnded());
    });
    EXPECT_EQ(doc.m_reportDialogs.masterTable(doc), 1);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(shownTexts().empty()) << shownTexts()[0];
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(x().fileSlot(0)->indexName, ordIndex);
  }
}

// OK's refusals keep the dialog open with the focus on the input at
// fault and the engine as it was: a master deleted since opening, an
// index deleted, a record-number end past a table that shrank.
TEST_F(XbaseDialogFixture, MasterTableOkRefusesWhatNoLongerHolds) {
  struct Case {
    const char* what;
    bool index;
    std::function<void(XbaseDialogFixture&)> spoil;
    std::string message;
    int focus;
  } cases[] = {
      {"master deleted", false, [](XbaseDialogFixture& f) { std::filesystem::remove(f.dir + "/ord.dbf"); },
       "Invalid master table pathname", 200},
      {"index deleted", true, [](XbaseDialogFixture& f) { std::filesystem::remove(f.ordIndex); },
       "Invalid index file pathname", 202},
      {"master shrunk", false,
       [](XbaseDialogFixture& f) {
         ixw::DbfLayout layout{0x03, {{"ORDNO", 'C', 5}, {"CUSTNO", 'N', 6}}};
         f.table("ord.dbf", layout, {ixw::recordBytes(false, {ixw::charValue("A0001", 5), ixw::numberValue(1, 6, 0)})});
       },
       "", 210},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    c->ClearDataModel();
    makeSample();
    setMaster(k.index ? ordIndex : std::string(), k.index ? "" : "1", k.index ? "" : "3");
    const std::string alias = x().fileSlot(0)->alias;
    host->clearMessages();
    int focus = -1;
    bool open = false;
    host->onDialog("Database", [&](Dialog& d) {
      k.spoil(*this);  // since the dialog opened
      d.userClick(kIdOk);
      open = !d.isEnded();
      focus = d.focusId();
      d.userClick(kIdCancel);
    });
    doc.m_reportDialogs.masterTable(doc);
    EXPECT_TRUE(open);
    EXPECT_EQ(focus, k.focus);
    ASSERT_EQ(host->messages().size(), 1u);
    if (!k.message.empty())
      EXPECT_EQ(host->messages()[0].text, k.message);
    else
      EXPECT_NE(host->messages()[0].text.find(" 1"), std::string::npos) << host->messages()[0].text;
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(x().fileSlot(0)->alias, alias);
  }
}

// A report without a master table: an empty dialog, OK and Cancel close
// it without a message.
TEST_F(XbaseDialogFixture, MasterTableWithoutAMasterOnlyCloses) {
  host->onDialog("Database", [](Dialog& d) {
    for (int id : {200, 201, 202, 224, 205, 210}) EXPECT_EQ(d.text(id), "") << id;
    EXPECT_FALSE(d.isEnabled(223));
    d.userClick(kIdOk);
  });
  EXPECT_EQ(doc.m_reportDialogs.masterTable(doc), 1);
  EXPECT_TRUE(host->messages().empty());
  EXPECT_FALSE(doc.IsModified());
}

// Relations: one line per relation, the first described on opening, the
// selection's description on change; New, Edit, Delete and Group usable
// (Group as the report scans); the relation count.
TEST_F(XbaseDialogFixture, RelationsListDescribesTheSelectedRelation) {
  EXPECT_EQ(doc.m_reportDialogs.joinCount(doc), 0);
  makeSample();
  EXPECT_EQ(doc.m_reportDialogs.joinCount(doc), 3);
  std::string first, second;
  c->DescribeRelationText(1, first);
  c->DescribeRelationText(2, second);
  ASSERT_NE(first, second);
  // Shown in words: the tab before a no-match rule is a blank there.
  host->onDialog("DRel", [&](Dialog& d) {
    EXPECT_EQ(d.caption(), "Relations");
    ASSERT_EQ(d.count(200), 3);
    EXPECT_EQ(d.curSel(200), 0);
    EXPECT_EQ(d.itemText(200, relationOf("CUST") - 1), relationLine("CUST"));
    EXPECT_EQ(d.itemText(200, relationOf("LINE") - 1), "scan(ord-->ORDNO, LINE : LINE, full, skip)");
    EXPECT_EQ(d.text(205),
              "For each ord record, use the ORDNO field to scan the matching LINE table records using the LINE index "
              "file. If no record is found, skip scan of LINE table. Scan NOTE after LINE. If no records are found in "
              "the scan group, continue the report.");
    d.userSelect(200, 1);
    EXPECT_NE(d.text(205).find("If no record is found, skip scan of NOTE table. Scan LINE before NOTE."),
              std::string::npos);
    for (int id : {201, 202, 203, 204}) EXPECT_TRUE(d.isEnabled(id)) << id;
    EXPECT_EQ(d.defaultButton(), kIdCancel);
    d.userClick(kIdCancel);
  });
  EXPECT_EQ(doc.m_reportDialogs.joins(doc), 0);
  EXPECT_TRUE(host->problems().empty());
}

// The editor on a lookup through an index over a numeric link: its
// opening state; Skip chosen commits, the list reads "skip)", the walk
// drops the order without a customer, and the report saved and opened
// again keeps it.
TEST_F(XbaseDialogFixture, EditorCommitsSkipWhichTheWalkAndTheSavedReportKeep) {
  makeSample();
  EXPECT_EQ(walkOrders(), (std::vector<std::string>{"A0001|ANN", "A0001|ANN", "A0002|", "A0003|BOB", "A0003|BOB"}));
  std::string listed;
  host->onDialog("DRelate", [&](Dialog& d) {
    EXPECT_EQ(d.caption(), "Edit Relation");
    EXPECT_EQ(d.text(200), "CUSTNO");
    EXPECT_EQ(d.text(225), "ord");
    EXPECT_EQ(d.text(209), "cust.dbf");
    EXPECT_EQ(d.text(215), "cust.ntx");
    EXPECT_EQ(d.text(210), "CUST");
    EXPECT_EQ(d.text(222), "CUSTNO");
    EXPECT_EQ(d.isChecked(201), 1);
    EXPECT_EQ(d.isChecked(206), 1);
    EXPECT_EQ(d.isChecked(204), 1);
    EXPECT_FALSE(d.isEnabled(205));  // no partial match on a number
    EXPECT_TRUE(d.isEnabled(214));   // a record-number link is possible
    EXPECT_FALSE(d.isEnabled(1027));
    d.userClick(207);
    d.userClick(kIdOk);
    EXPECT_TRUE(d.isEnded());
  });
  host->onDialog("DRel", [&](Dialog& d) {
    d.userDoubleClick(200, relationOf("CUST") - 1);
    listed = d.itemText(200, d.curSel(200));
    d.userClick(kIdCancel);
  });
  doc.m_reportDialogs.joins(doc);
  EXPECT_TRUE(host->problems().empty()) << host->problems()[0];
  EXPECT_TRUE(shownTexts().empty()) << shownTexts()[0];
  EXPECT_EQ(listed.substr(listed.size() - 5), "skip)");
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(walkOrders(), (std::vector<std::string>{"A0001|ANN", "A0001|ANN", "A0003|BOB", "A0003|BOB"}));

  const std::string path = dir + "/skip.kxb";
  ASSERT_EQ(doc.repIO()->WriteToStorage(path), 0);
  c->ClearDataModel();
  ASSERT_EQ(doc.OnOpenDocument(path), 1);
  const std::string line = relationLine("CUST");
  EXPECT_EQ(line.substr(line.size() - 5), "skip)");
}

// Relations > New...: the editor starts empty over a report with only its
// master; a lookup through an NTX on a numeric link and two scans made
// there are listed and described, their tables' columns wait in the field
// lists unplaced, the walk reads through them, and the saved report opens
// with the same relations.
TEST_F(XbaseDialogFixture, NewRelationsAreMadeListedWalkedAndSaved) {
  masterOnly();
  ASSERT_EQ(doc.m_reportDialogs.joinCount(doc), 0);
  host->onDialog("DRel", [&](Dialog& d) {
    EXPECT_EQ(d.count(200), 0);
    EXPECT_TRUE(d.isEnabled(202));
    for (int id : {201, 203, 204}) EXPECT_FALSE(d.isEnabled(id)) << id;
    EXPECT_EQ(d.focusId(), 202);
    d.userClick(202);
    d.userClick(kIdCancel);
  });
  host->onDialog("DRelate", [&](Dialog& d) {
    EXPECT_EQ(d.caption(), "New Relation");
    EXPECT_EQ(d.text(225), "ord");
    EXPECT_EQ(d.text(200), "");
    EXPECT_EQ(d.isChecked(201), 1);
    EXPECT_EQ(d.isChecked(204), 1);
    EXPECT_EQ(d.isChecked(206), 1);
    EXPECT_FALSE(d.isEnabled(1027));
    d.userClick(kIdCancel);
  });
  doc.m_reportDialogs.joins(doc);
  EXPECT_FALSE(doc.IsModified());

  const int fieldsBefore = c->fieldCount();
  ASSERT_TRUE(addRelation({"ord", "CUSTNO", dir + "/cust.dbf", dir + "/cust.ntx", 201, "CUST"}));
  ASSERT_TRUE(addRelation({"ord", "ORDNO", dir + "/line.dbf", dir + "/line.ntx", 203, ""}));
  ASSERT_TRUE(addRelation({"ord", "ORDNO", dir + "/note.dbf", dir + "/note.ntx", 203, ""}));
  EXPECT_TRUE(shownTexts().empty()) << shownTexts()[0];
  EXPECT_TRUE(host->problems().empty()) << host->problems()[0];
  EXPECT_TRUE(doc.IsModified());
  const std::vector<std::string> lines = relationLines();
  EXPECT_EQ(lines, (std::vector<std::string>{"scan(ord-->ORDNO, line : LINE, full,\tblank)",
                                             "scan(ord-->ORDNO, note : NOTE, full,\tblank)",
                                             "lookup(ord-->CUSTNO, CUST : CUST, blank)"}));
  EXPECT_EQ(c->fieldCount(), fieldsBefore + 6);
  EXPECT_EQ(fieldNamesOf("CUST"), (std::vector<std::string>{"CUSTNO", "NAME"}));
  for (const char* alias : {"CUST", "line", "note"})
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
      if (x().fileSlot(f->fileSlot) && f->fileSlot > 0 && std::string(x().fileSlot(f->fileSlot)->alias) == alias)
        EXPECT_TRUE(f->flags & kFlagNewField) << alias << " " << f->name;
  std::string described;
  c->DescribeRelationText(c->FindRelationByAlias("note"), described);
  EXPECT_NE(described.find("Scan line before note. "), std::string::npos) << described;

  // The walk: each order's lines, then its notes; the customer looked up.
  std::vector<std::string> walked;
  ASSERT_EQ(prepare(), 0);
  const int lineSlot = c->GetFileInRelationOrder(1)->number;
  const int noteSlot = c->GetFileInRelationOrder(2)->number;
  const int custSlot = c->GetFileInRelationOrder(3)->number;
  while (x().mfrdnext(nullptr, nullptr, 0) == 0 && walked.size() < 20)
    walked.push_back(text("ORDNO", ord) + "|" + text("NAME", custSlot) + "|" + text("TEXT", lineSlot) + "|" +
                     text("TEXT", noteSlot));
  x().ReleaseRunBuffers();
  c->FreeValueBuffers();
  EXPECT_EQ(walked, (std::vector<std::string>{"A0001|ANN|x1|", "A0001|ANN|x2|", "A0001|ANN||", "A0002|||",
                                              "A0002|||n1", "A0003|BOB|y1|", "A0003|BOB||n2"}));

  const std::string path = dir + "/made.kxb";
  ASSERT_EQ(doc.repIO()->WriteToStorage(path), 0);
  c->ClearDataModel();
  ASSERT_EQ(doc.OnOpenDocument(path), 1);
  EXPECT_EQ(relationLines(), lines);
}

// New...'s refusals, each with its message and focus; the report keeps
// its one table and its fields, unmodified: nothing chosen, no link field,
// an alias taken, no index, an "index" or a "table" that is none.
TEST_F(XbaseDialogFixture, NewRelationRefusalsLeaveTheReportAsItWas) {
  masterOnly();
  const std::string notTable = write("notes.dbf", "no table");
  const std::string cust = dir + "/cust.dbf", custIndex = dir + "/cust.ntx";
  struct Case {
    const char* what;
    NewRelation entries;
    std::string message;
    int focus;
  } cases[] = {
      {"nothing chosen", {}, "You must select a related table", 217},
      {"no link field", {nullptr, nullptr, cust, custIndex}, "You must select a field name", 200},
      {"alias taken", {"ord", "CUSTNO", cust, custIndex, 201, "ORD"}, "Duplicate alias", 210},
      {"no index", {"ord", "CUSTNO", cust, ""}, "Index file required", 218},
      {"no index file", {"ord", "CUSTNO", cust, write("bad.ntx", std::string(1024, 'x'))}, "Invalid index file", 218},
      {"no table", {"ord", "CUSTNO", notTable, custIndex}, "Not a database file", 217},
  };
  const int fields = c->fieldCount();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    host->clearMessages();
    int focus = -1;
    EXPECT_FALSE(addRelation(k.entries, &focus));
    EXPECT_EQ(focus, k.focus);
    ASSERT_FALSE(shownTexts().empty());
    EXPECT_EQ(shownTexts().back(), k.message);
    EXPECT_EQ(x().m_fileSlotCount, 1);
    EXPECT_EQ(c->fieldCount(), fields);
    EXPECT_FALSE(doc.IsModified());
  }
  EXPECT_TRUE(host->problems().empty()) << host->problems()[0];
}

// Delete asks through the dependents dialog ("Delete Relation"), which
// lists the related table's fields and what reads them: Cancel keeps all
// unmarked, OK removes them with the relation. A lookup hanging on the
// deleted table goes with it, and a relation whose link field stood after
// the deleted fields keeps its link.
TEST_F(XbaseDialogFixture, DeleteTakesTheRelationAndWhatOnlyItNeeded) {
  masterOnly();
  ASSERT_EQ(c->expr().StartExpressionEngine(), 0);
  ASSERT_TRUE(addRelation({"ord", "CUSTNO", dir + "/cust.dbf", dir + "/cust.ntx", 201, "CUST"}));
  ASSERT_TRUE(addRelation({"ord", "ORDNO", dir + "/line.dbf", dir + "/line.ntx", 203, "LINE"}));
  ASSERT_TRUE(addRelation({"LINE", "ORDNO", dir + "/note.dbf", dir + "/note.ntx", 201, "NOTE"}));
  const std::string noteLine = relationLines()[size_t(relationOf("NOTE") - 1)];
  ASSERT_EQ(noteLine, "lookup(LINE-->ORDNO, NOTE : NOTE, full,\tblank)");
  calculation("SHOUT", "UPPER(LINE->TEXT)");
  doc.SetModifiedFlag(false);
  doc.m_reportDialogs.dependentsDialog = RunDependentsDialog;
  c->m_dependents = DependentsDialog::Sink();
  struct Case {
    const char* alias;
    std::vector<std::string> listed;
    std::vector<std::string> left;  // relations after OK
  } cases[] = {
      {"CUST", {"CUSTNO / Data", "NAME / Data"}, {"scan(ord-->ORDNO, LINE : LINE, full,\tblank)", noteLine}},
      {"LINE",
       {"ORDNO / Data", "ORDNO / Data", "SHOUT() / Calculation", "TEXT / Data", "TEXT / Data"},
       {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.alias);
    const std::vector<std::string> before = relationLines();
    for (const int button : {kIdCancel, kIdOk}) {
      std::vector<std::string> listed;
      std::string caption;
      host->onDialog("DDelCon", [&](Dialog& d) {
        caption = d.caption();
        for (int i = 0; i < d.count(200); ++i) listed.push_back(d.itemText(200, i));
        d.userClick(button);
      });
      host->onDialog("DRel", [&](Dialog& d) {
        d.userSelect(200, relationOf(k.alias) - 1);
        d.userClick(201);
        d.userClick(kIdCancel);
      });
      doc.m_reportDialogs.joins(doc);
      EXPECT_EQ(caption, "Delete Relation");
      EXPECT_EQ(listed, k.listed);
      if (button == kIdCancel) {
        EXPECT_EQ(relationLines(), before);
        for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
          EXPECT_FALSE(f->kind & (kKindWorkMark | kKindDeleteMark)) << f->name;
        EXPECT_FALSE(doc.IsModified());
      }
    }
    EXPECT_EQ(relationLines(), k.left);
    EXPECT_EQ(relationOf(k.alias), -1);
    EXPECT_TRUE(fieldNamesOf(k.alias).empty());
    EXPECT_TRUE(doc.IsModified());
    doc.SetModifiedFlag(false);
  }
  EXPECT_EQ(field("SHOUT"), nullptr);
  EXPECT_EQ(x().m_fileSlotCount, 1);
  EXPECT_EQ(fieldNamesOf("ord"), (std::vector<std::string>{"ORDNO", "CUSTNO"}));
  EXPECT_TRUE(shownTexts().empty()) << shownTexts()[0];
  EXPECT_TRUE(host->problems().empty()) << host->problems()[0];
  // The master reads on alone.
  EXPECT_EQ(walkOrders(), (std::vector<std::string>{"A0001|?", "A0002|?", "A0003|?"}));
}

// Group...: the scan group of the selected scan file in its order; moved
// up and set to terminate, the walk reads the notes first and the group's
// failure ends the report; the saved report opens with both. Cancel
// changes nothing.
TEST_F(XbaseDialogFixture, ScanGroupOrdersTheGroupAndItsFailureRule) {
  // A fourth order has neither lines nor notes.
  std::vector<std::pair<std::string, int>> orders = kSampleOrders;
  orders.emplace_back("A0004", 1);
  makeTables(orders, kSampleCustomers, kSampleLines, kSampleNotes);
  ASSERT_EQ(relate(line, ord, "ORDNO", lineIndex, 2, kRelNoMatchSkip), 0);
  ASSERT_EQ(relate(note, ord, "ORDNO", noteIndex, 2, kRelNoMatchSkip), 0);
  auto scanWalk = [&] {
    std::vector<std::string> out;
    EXPECT_EQ(prepare(), 0);
    int status;
    while ((status = x().mfrdnext(nullptr, nullptr, 0)) == 0 && out.size() < 20)
      out.push_back(text("ORDNO", ord) + "|" + text("TEXT", line) + "|" + text("TEXT", note));
    out.push_back(std::to_string(status));
    x().ReleaseRunBuffers();
    c->FreeValueBuffers();
    return out;
  };
  const std::vector<std::string> before = scanWalk();
  auto group = [&](const std::function<void(Dialog&)>& script) {
    host->onDialog("DScanOrd", script);
    host->onDialog("DRel", [&](Dialog& d) {
      d.userSelect(200, relationOf("LINE") - 1);
      d.userClick(204);
      d.userClick(kIdCancel);
    });
    doc.m_reportDialogs.joins(doc);
  };
  group([&](Dialog& d) {
    EXPECT_EQ(d.caption(), "Scan Group");
    ASSERT_EQ(d.count(206), 1);
    EXPECT_EQ(d.itemText(206, 0), "ord");
    EXPECT_FALSE(d.isEnabled(206));
    ASSERT_EQ(d.count(200), 2);
    EXPECT_EQ(d.itemText(200, 0), "LINE");
    EXPECT_EQ(d.itemText(200, 1), "NOTE");
    EXPECT_EQ(d.isChecked(203), 1);
    EXPECT_FALSE(d.isEnabled(201));
    d.userSelect(200, 1);
    d.userClick(201);
    d.userClick(204);
    d.userClick(kIdCancel);
  });
  EXPECT_EQ(scanWalk(), before);
  EXPECT_FALSE(doc.IsModified());

  group([&](Dialog& d) {
    d.userSelect(200, 1);
    EXPECT_TRUE(d.isEnabled(201));
    EXPECT_FALSE(d.isEnabled(202));
    d.userClick(201);
    EXPECT_EQ(d.itemText(200, 0), "NOTE");
    EXPECT_EQ(d.curSel(200), 0);
    d.userClick(204);
    d.userClick(kIdOk);
  });
  EXPECT_TRUE(doc.IsModified());
  std::string described;
  c->DescribeRelationText(relationOf("NOTE"), described);
  EXPECT_NE(described.find("Scan LINE after NOTE. If no records are found in the scan group,\tterminate"),
            std::string::npos)
      << described;
  EXPECT_LT(relationOf("NOTE"), relationOf("LINE"));
  // The notes come first; the fourth order's empty group now ends the
  // report ("Group scan failure") where it was skipped.
  EXPECT_EQ(before, (std::vector<std::string>{"A0001|x1|", "A0001|x2|", "A0002||n1", "A0003|y1|", "A0003||n2", "3075"}));
  EXPECT_EQ(scanWalk(), (std::vector<std::string>{"A0001|x1|", "A0001|x2|", "A0002||n1", "A0003||n2", "A0003|y1|", "3082"}));

  const std::string path = dir + "/grouped.kxb";
  const std::vector<std::string> lines = relationLines();
  ASSERT_EQ(doc.repIO()->WriteToStorage(path), 0);
  c->ClearDataModel();
  ASSERT_EQ(doc.OnOpenDocument(path), 1);
  EXPECT_EQ(relationLines(), lines);
  std::string reread;
  c->DescribeRelationText(relationOf("NOTE"), reread);
  EXPECT_EQ(reread, described);
  EXPECT_TRUE(host->problems().empty()) << host->problems()[0];
}

// OK's refusals, each with its message and focus, the relation as it was:
// partial lengths that are no positive number, an alias with a colon
// (its text selected), no index file.
TEST_F(XbaseDialogFixture, EditorRefusesBadInputAndLeavesTheRelation) {
  makeSample();
  struct Case {
    const char* what;
    std::function<void(Dialog&)> enter;
    std::string message;
    int focus;
  } cases[] = {
      {"length 0", [](Dialog& d) { d.userClick(205); d.userType(211, "0"); }, "Invalid partial length value", 211},
      {"length -3", [](Dialog& d) { d.userClick(205); d.userType(211, "-3"); }, "Invalid partial length value", 211},
      {"length abc", [](Dialog& d) { d.userClick(205); d.userType(211, "abc"); }, "Invalid partial length value", 211},
      {"alias with a colon", [](Dialog& d) { d.userType(210, "LI:NE"); }, "", 210},
  };
  RelationSettings before;
  ASSERT_EQ(c->GetJoinDefinition(before, relationOf("LINE")), 0);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    host->clearMessages();
    int focus = -1;
    bool open = false;
    std::pair<int, int> selection;
    host->onDialog("DRelate", [&](Dialog& d) {
      EXPECT_TRUE(d.isEnabled(205));  // a character link
      EXPECT_FALSE(d.isEnabled(214));
      k.enter(d);
      d.userClick(kIdOk);
      open = !d.isEnded();
      focus = d.focusId();
      selection = d.sel(210);
      d.userClick(kIdCancel);
    });
    editRelation("LINE");
    EXPECT_TRUE(open);
    EXPECT_EQ(focus, k.focus);
    ASSERT_EQ(host->messages().size(), 1u);
    if (!k.message.empty()) EXPECT_EQ(host->messages()[0].text, k.message);
    if (k.focus == 210) EXPECT_EQ(selection, std::make_pair(0, 5));
    RelationSettings after;
    ASSERT_EQ(c->GetJoinDefinition(after, relationOf("LINE")), 0);
    EXPECT_EQ(after.alias, before.alias);
    EXPECT_EQ(after.matchLength, before.matchLength);
    EXPECT_EQ(after.indexPath, before.indexPath);
    EXPECT_FALSE(doc.IsModified());
  }
}

// A record-number link: its box checked and what cannot go with it
// disabled; a date or character link field cannot take it: a character
// one chosen clears it and may then match partially (Partial in place of
// Full).
TEST_F(XbaseDialogFixture, EditorRecordNumberState) {
  makeTables(kSampleOrders, kSampleCustomers, kSampleLines, kSampleNotes);
  ASSERT_EQ(relate(cust, ord, "CUSTNO", std::string(1, char(0xFF)), 0, kRelNoMatchBlank), 0);
  host->onDialog("DRelate", [&](Dialog& d) {
    EXPECT_EQ(d.isChecked(214), 1);
    EXPECT_TRUE(d.isEnabled(214));
    for (int id : {202, 203, 218, 205, 211, 1027, 213}) EXPECT_FALSE(d.isEnabled(id)) << id;
    EXPECT_EQ(d.text(215), "");
    d.userClick(214);  // unchecked: the index controls come back
    EXPECT_TRUE(d.isEnabled(218));
    EXPECT_TRUE(d.isEnabled(203));
    d.userClick(kIdOk);  // no index now
    EXPECT_FALSE(d.isEnded());
    d.userClick(kIdCancel);
  });
  editRelation("CUST");
  ASSERT_EQ(host->messages().size(), 1u);
  EXPECT_EQ(host->messages()[0].text, "Index file required");
  EXPECT_EQ(relationLine("CUST").find("Recno") != std::string::npos, true);

  // The order number, a character field, chosen as the link.
  host->onDialog("DRelate", [&](Dialog& d) {
    enterRelation(d, {"ord", "ORDNO"});
    EXPECT_EQ(d.isChecked(214), 0);
    EXPECT_FALSE(d.isEnabled(214));
    EXPECT_TRUE(d.isEnabled(205));
    EXPECT_FALSE(d.isEnabled(211));
    for (int id : {202, 203, 218}) EXPECT_TRUE(d.isEnabled(id)) << id;
    d.userClick(205);
    EXPECT_TRUE(d.isEnabled(211));
    EXPECT_EQ(d.isChecked(204), 0);  // one match at a time
    d.userClick(kIdCancel);
  });
  editRelation("CUST");
}

// The tag list: in the index's order, the first tag beginning with the
// current text selected (else the first) and copied back; without a tag
// buffer or tags the list is empty and disabled; the key label shows the
// tag's expression.
TEST_F(XbaseDialogFixture, FillTagListSelectsByPrefixAndShowsTheKey) {
  std::vector<ixw::TagSpec> tags;
  for (const char* name : {"ORDNO", "CUSTNO", "CUSTNAME"}) {
    ixw::TagSpec t;
    t.name = name;
    t.fox.keyLength = 7;
    t.fox.expression = std::string("UPPER(") + name + ")";
    t.entries = {{ixw::textKey("0000001", 7), 1}};
    tags.push_back(t);
  }
  const std::string cdx = write("tags.cdx", ixw::cdxFile(tags));
  struct Case {
    const char* tag;
    std::string chosen;
  } cases[] = {{"cust", "CUSTNO"}, {"CUSTNA", "CUSTNAME"}, {"NOSUCH", "ORDNO"}, {"", "ORDNO"}};
  static constexpr ControlDecl kControls[] = {{200, ControlKind::ComboDropList, ""}, {224, ControlKind::Static, ""}};
  static constexpr DialogTemplate kTemplate{"TagProbe", 0, "", kControls};
  Dialog d(kTemplate);
  host->onDialog("TagProbe", [&](Dialog& shown) {
    for (const Case& k : cases) {
      char tag[kIndexTagBufferSize] = {};
      std::strcpy(tag, k.tag);
      FillTagList(doc, shown, 200, 224, cdx, tag);
      EXPECT_EQ(shown.count(200), 3);
      EXPECT_EQ(shown.itemText(200, 0), "ORDNO");
      EXPECT_TRUE(shown.isEnabled(200));
      EXPECT_EQ(std::string(tag), k.chosen) << k.tag;
      EXPECT_EQ(shown.text(224), "UPPER(" + k.chosen + ")");
    }
    FillTagList(doc, shown, 200, 0, cdx, nullptr);
    EXPECT_EQ(shown.count(200), 0);
    EXPECT_FALSE(shown.isEnabled(200));
    shown.setText(224, "old");
    const std::string notIndex = write("broken.cdx", "not an index");
    char tag[kIndexTagBufferSize] = "X";
    FillTagList(doc, shown, 200, 224, notIndex, tag);
    EXPECT_FALSE(shown.isEnabled(200));
    EXPECT_EQ(shown.text(224), "");
    shown.endDialog(0);
  });
  d.doModal();
  EXPECT_EQ(host->messages().size(), 1u);  // the unreadable index's engine message
}

}  // namespace

// On the screen: the relation editor's pictures stand beside their groups
// and options, each drawn and clear of every other control, and every
// control lies inside the window.
TEST_F(XbaseDialogFixture, EditorWindowShowsItsPicturesClearOfTheControls) {
  makeSample();
  const int pictureIds[] = {10063, 10064, 10066, 10067, 10068, 10069, 10070, 10071, 10072};
  int drawnPictures = 0;
  bool shown = false;
  host->onDialog("DRel", [&](Dialog& d) {
    setDialogHost(nullptr);
    QTimer::singleShot(0, [&] {
      QWidget* win = QApplication::activeModalWidget();
      ASSERT_NE(win, nullptr);
      shown = win->windowTitle() == "Edit Relation";
      const QImage shot = win->grab().toImage();
      QDir().mkpath(QString(KES_BINARY_DIR) + "/xbase_windows");
      shot.save(QString(KES_BINARY_DIR) + "/xbase_windows/relation_editor.png");
      const qreal scale = shot.devicePixelRatio();
      auto inWindow = [&](QWidget* w) { return QRect(w->mapTo(win, QPoint()), w->size()); };
      std::vector<QWidget*> controls;
      for (QWidget* w : win->findChildren<QWidget*>())
        if (w->property("kesId").isValid() && w->isVisible() && !qobject_cast<QGroupBox*>(w)) controls.push_back(w);
      for (QWidget* w : controls)
        EXPECT_TRUE(win->rect().contains(inWindow(w))) << w->objectName().toStdString();
      for (int id : pictureIds) {
        QWidget* pic = win->findChild<QWidget*>(QString("ctl%1").arg(id));
        ASSERT_NE(pic, nullptr) << id;
        const QRect r = inWindow(pic);
        for (QWidget* other : controls)
          if (other != pic && !other->isAncestorOf(pic))
            EXPECT_FALSE(r.intersects(inWindow(other))) << id << " " << other->objectName().toStdString();
        int ink = 0;
        for (int y = int(r.top() * scale); y < int((r.bottom() + 1) * scale); ++y)
          for (int x = int(r.left() * scale); x < int((r.right() + 1) * scale); ++x)
            if (qGray(shot.pixel(x, y)) < 110) ++ink;
        if (ink > 8) ++drawnPictures;
        else ADD_FAILURE() << "picture " << id << " is blank";
      }
      QApplication::activeModalWidget()->close();
    });
    d.userDoubleClick(200, relationOf("CUST") - 1);
    setDialogHost(host.get());
    d.userClick(kIdCancel);
  });
  doc.m_reportDialogs.joins(doc);
  EXPECT_TRUE(shown);
  EXPECT_EQ(drawnPictures, int(std::size(pictureIds)));
}

// Band Line Properties' "Scan Table" offers the files of scan groups: a
// lone scan makes no group and leaves the box off with nothing chosen;
// two scans of ORD make one, listed after " (None)" with the line's scan
// file chosen, and OK ties the line to the file picked.
TEST_F(XbaseDialogFixture, ScanTableOffersTheFilesOfScanGroups) {
  constexpr int kScanTable = 208;
  makeTables(kSampleOrders, kSampleCustomers, kSampleLines, kSampleNotes);
  ASSERT_EQ(relate(cust, ord, "CUSTNO", custIndex, 0, kRelNoMatchBlank), 0);
  ASSERT_EQ(relate(line, ord, "ORDNO", lineIndex, 2, kRelNoMatchSkip), 0);
  setBandLines(doc, {kBandRecord, kBandRecord});
  doc.bandLine(0).flags |= kBandLineSelected;
  doc.m_currentBandLine = 0;
  InstallBandLineDialogs(doc);
  struct Seen {
    bool enabled = true;
    int selected = -2;
    std::vector<std::string> entries;
  };
  auto sheet = [&](std::function<void(Dialog&)> act) {
    Seen seen;
    host->onSheet("Band Line Properties", [&](PropertySheet& s) {
      ASSERT_TRUE(s.userSelectPage(2));
      Dialog& cond = *s.page(2);
      seen.enabled = cond.isEnabled(kScanTable);
      seen.selected = cond.curSel(kScanTable);
      for (int i = 0; i < cond.count(kScanTable); ++i) seen.entries.push_back(cond.itemText(kScanTable, i));
      act(cond);
      s.userOk();
    });
    doc.m_bandLineDialogs.bandLineSheet(doc);
    return seen;
  };
  Seen lone = sheet([](Dialog&) {});
  EXPECT_FALSE(lone.enabled);
  EXPECT_EQ(lone.selected, -1);
  EXPECT_EQ(doc.bandLine(0).options, 0);

  ASSERT_EQ(relate(note, ord, "ORDNO", noteIndex, 2, kRelNoMatchSkip), 0);
  doc.bandLine(0).options = uint8_t(note);
  Seen group = sheet([&](Dialog& d) { d.userSelect(kScanTable, 1); });
  EXPECT_TRUE(group.enabled);
  EXPECT_EQ(group.entries, (std::vector<std::string>{" (None)", "LINE", "NOTE"}));
  EXPECT_EQ(group.selected, 2);
  EXPECT_EQ(doc.bandLine(0).options, uint8_t(line));
}
