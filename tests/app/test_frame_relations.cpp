// The Xbase edition's relations made by a person in the main window, over
// the demo's FoxPro tables: Database > Relations is there for a report of
// only its master; New makes a lookup of CUSTOMER through its CDX tag and
// two scans of LINES, Group orders the scan group, Edit changes a no-match
// rule, Delete removes a relation with the fields only it needed. Insert
// Field places the customer's name; the report saved and printed by
// another run shows each order's customer as the data has it, and opened
// again it has the relations as made. Edit also moves a relation to
// another table; the viewers a person asks for name a missing program;
// the editor's labels hand their letters on.
#include <gtest/gtest.h>

#include <QLabel>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "composite/composite.h"
#include "platform/char_case.h"
#include "samples/sample_data.h"
#include "tests/app/program_frame.h"
#include "tests/app/user_steps.h"
#include "tests/support/program_run.h"

using namespace kes;
using kes::test::ProgramFrame;

namespace {

constexpr uint32_t kCmdRelations = 30610, kCmdInsertField = 30400, kCmdSave = 30010, kCmdSaveAs = 30020, kCmdOpen = 32001,
                   kCmdUndo = 30100;
constexpr int kOrders = 12;
// Relations list and buttons; the editor's inputs; Select Field's list.
constexpr int kRlList = 200, kRlDelete = 201, kRlNew = 202, kRlEdit = 203, kRlGroup = 204;
constexpr int kReTableButton = 217, kReIndexButton = 218, kReTags = 219, kReKey = 222, kReAlias = 210,
              kReScan = 203, kReSkip = 207, kRePickField = 1267;
constexpr int kFieldRows = 1241, kInsertRows = 1241;

// A relation as New enters it.
struct Entered {
  const char* table;  // the file in the data folder
  const char* link;   // the link field of ORDERS
  const char* index;
  bool scan;
  const char* alias;  // typed, or null for the one made
};

struct FrameRelations : ::testing::Test {
  std::string dir, data;
  std::unique_ptr<ProgramFrame> p;

  void SetUp() override {
    dir = test::scratchDir("frame_relations");
    data = dir + "/data";
    std::filesystem::create_directories(data);
    samples::writeXbaseSet(data, kOrders, true);
    const std::string script = dir + "/orders.kss";
    test::writeFile(script, "[Report]\nMasterTable=" + data + "/ORDERS.DBF\n[Record]\nCharField=ORDNO,F,0\n");
    p = std::make_unique<ProgramFrame>(Edition::Xbase, std::vector<ProgramFrame::Setting>{}, script);
  }
  void TearDown() override {
    if (p) p->doc().dialogs().DropInsertFieldWindow();
    p.reset();
  }

  // Database > Relations with a script; false when the entry is greyed.
  bool relations(const std::function<void(Dialog&)>& script) {
    p->host.onDialog("DRel", [script](Dialog& d) {
      script(d);
      d.userClick(kIdCancel);
    });
    return p->choose(kCmdRelations);
  }
  static int rowOf(Dialog& d, const std::string& alias) {
    for (int i = 0; i < d.count(kRlList); ++i)
      if (d.itemText(kRlList, i).find(", " + alias + " : ") != std::string::npos) return i;
    return -1;
  }
  // New in the Relations list: the editor's entries, OK; true when it
  // closed. The tag and key of the chosen index land in *tag and *key.
  bool enter(Dialog& list, const Entered& r, std::string* tag = nullptr, std::string* key = nullptr) {
    bool closed = false;
    p->host.onDialog("#10099", [&](Dialog& pick) {
      for (int row = 0; row < pick.rowCount(kFieldRows); ++row)
        if (pick.rowText(kFieldRows, row, 0).substr(2) == r.link && pick.rowText(kFieldRows, row, 1) == "ORDERS")
          pick.userSelectRow(kFieldRows, row);
      pick.userClick(kIdOk);
    });
    p->host.onDialog("DRelate", [&](Dialog& d) {
      d.userClick(kRePickField);
      p->host.answerFile(data + "/" + r.table);
      const size_t asked = p->host.fileRequests().size();
      d.userClick(kReTableButton);
      // The tables to relate are looked for beside the master table.
      EXPECT_EQ(p->host.fileRequests().size(), asked + 1);
      if (p->host.fileRequests().size() > asked)
        EXPECT_EQ(p->host.fileRequests().back().initialDir, data) << r.table;
      p->host.answerFile(data + "/" + r.index);
      d.userClick(kReIndexButton);
      if (tag) *tag = d.text(kReTags);
      if (key) *key = d.text(kReKey);
      if (r.scan) d.userClick(kReScan);
      if (r.alias) d.userType(kReAlias, r.alias);
      d.userClick(kIdOk);
      closed = d.isEnded();
      if (!closed) d.userClick(kIdCancel);
    });
    list.userClick(kRlNew);
    return closed;
  }
  std::vector<std::string> listed(Dialog& d) {
    std::vector<std::string> lines;
    for (int i = 0; i < d.count(kRlList); ++i) lines.push_back(d.itemText(kRlList, i));
    return lines;
  }
  // The Insert Field window places a field of a table at the cursor.
  void insertField(const std::string& alias, const std::string& name) {
    ASSERT_TRUE(p->choose(kCmdInsertField));
    Dialog* w = p->host.modeless("#10090");
    ASSERT_NE(w, nullptr);
    int found = -1;
    for (int r = 0; r < w->rowCount(kInsertRows); ++r)
      if (w->rowText(kInsertRows, r, 0).substr(2) == name && w->rowText(kInsertRows, r, 1) == alias) found = r;
    ASSERT_GE(found, 0) << alias << "->" << name;
    ASSERT_TRUE(w->userSelectRow(kInsertRows, found));
    ASSERT_TRUE(w->userClick(kIdOk));
  }
  // The fields of a table in the report's field list.
  std::vector<std::string> fieldsOf(const std::string& alias) {
    std::vector<std::string> names;
    CKesComposite& c = *p->doc().composite();
    for (FieldRecord* f = c.firstField(); f; f = f->nextInList)
      if (f->fileSlot > 0 && c.tableAlias(f->fileSlot) == alias) names.push_back(f->name);
    return names;
  }
  bool placed(const std::string& name) {
    for (LayoutItem* i = p->doc().composite()->readingHead(); i; i = i->nextInReading)
      if ((i->itemFlags & kItemField) && static_cast<FieldRecord*>(i)->name == name) return true;
    return false;
  }
  // The report printed by another run of the program (/G, the PDF
  // printer); the PDF's lines, blanks collapsed.
  std::vector<std::string> printed(const std::string& report) {
    const std::string pdf = report.substr(0, report.size() - 4) + ".pdf", text = dir + "/printed.txt";
    const std::string home = dir + "/print-home";
    std::filesystem::create_directories(home);
    EXPECT_EQ(test::run(test::buildProgram("kxb", home, {"/G", report}, dir + "/stdout", dir + "/stderr")), 0)
        << test::readFile(dir + "/stderr");
    if (std::system(("pdftotext -layout '" + pdf + "' '" + text + "'").c_str()) != 0) {
      ADD_FAILURE() << "no PDF";
      return {};
    }
    return test::wordsByLine(test::readFile(text));
  }
  // Saved as report and printed by another run: each order's line names
  // the customer as nameOf names it.
  void saveAndExpectNames(const std::string& report, const std::function<std::string(int customer)>& nameOf) {
    p->host.answerFile(report);
    ASSERT_TRUE(p->choose(kCmdSaveAs));
    std::map<std::string, std::string> names;
    const std::vector<std::string> lines = printed(report);
    for (const std::string& line : lines) {
      const size_t blank = line.find(' ');
      if (blank != std::string::npos) names[line.substr(0, blank)] = line.substr(blank + 1);
    }
    const int customers = samples::customerCount(kOrders);
    for (int n = 1; n <= kOrders; ++n) {
      const std::string order = samples::orderKey(n);
      ASSERT_TRUE(names.count(order)) << order << testing::PrintToString(lines);
      EXPECT_EQ(names[order], nameOf(samples::makeOrder(n, customers).customer)) << order;
    }
  }
};

}  // namespace

TEST_F(FrameRelations, APersonRelatesPlacesGroupsEditsDeletesAndSaves) {
  ASSERT_TRUE(p->started);
  CKesDoc& doc = p->doc();
  ASSERT_TRUE(doc.m_bReportLoaded);

  // The first relation: CUSTOMER looked up by ORDERS.CUSTNO through the
  // CDX's CUSTNO tag.
  std::string tag, key;
  std::vector<std::string> lines;
  bool buttons = false;
  ASSERT_TRUE(relations([&](Dialog& d) {
    buttons = d.isEnabled(kRlNew) && !d.isEnabled(kRlEdit) && !d.isEnabled(kRlDelete) && !d.isEnabled(kRlGroup);
    EXPECT_TRUE(enter(d, {"CUSTOMER.DBF", "CUSTNO", "CUSTOMER.CDX", false, nullptr}, &tag, &key));
    lines = listed(d);
  }));
  EXPECT_TRUE(buttons);
  EXPECT_EQ(tag, "CUSTNO");
  EXPECT_EQ(key, "CUSTNO");
  EXPECT_EQ(lines, std::vector<std::string>{"lookup(ORDERS-->CUSTNO, CUSTOMER : CUSTNO, blank)"});
  EXPECT_EQ(fieldsOf("CUSTOMER"), (std::vector<std::string>{"CUSTNO", "NAME", "CITY", "SINCE", "CREDIT", "ACTIVE"}));

  // The customer's name beside the order number, saved, printed.
  for (int i = 0; i < 3; ++i) p->key(Qt::Key_Right, Qt::ControlModifier);
  insertField("CUSTOMER", "NAME");
  EXPECT_TRUE(placed("NAME"));
  const std::string report = dir + "/related.kxb";
  saveAndExpectNames(report, [](int customer) { return samples::makeCustomer(customer).name; });

  // Two scans of LINES (the second as LINEB) in one scan group, LINEB
  // moved first and the group set to end the report when it finds
  // nothing; LINES's no-match rule becomes skip.
  std::string description;
  ASSERT_TRUE(relations([&](Dialog& d) {
    EXPECT_TRUE(enter(d, {"LINES.DBF", "ORDNO", "LINES.CDX", true, nullptr}));
    EXPECT_TRUE(enter(d, {"LINES.DBF", "ORDNO", "LINES.CDX", true, "LINEB"}));
    EXPECT_TRUE(d.isEnabled(kRlGroup));
    p->host.onDialog("DScanOrd", [](Dialog& g) {
      ASSERT_EQ(g.count(200), 2);
      g.userSelect(200, 1);
      g.userClick(201);
      g.userClick(204);
      g.userClick(kIdOk);
    });
    d.userSelect(kRlList, rowOf(d, "LINES"));
    d.userClick(kRlGroup);
    p->host.onDialog("DRelate", [](Dialog& e) {
      EXPECT_EQ(e.caption(), "Edit Relation");
      e.userClick(kReSkip);
      e.userClick(kIdOk);
    });
    d.userSelect(kRlList, rowOf(d, "LINES"));
    d.userClick(kRlEdit);
    lines = listed(d);
    d.userSelect(kRlList, rowOf(d, "LINES"));
    description = d.text(205);
  }));
  EXPECT_EQ(lines, (std::vector<std::string>{"scan(ORDERS-->ORDNO, LINEB : ORDNO, full, blank)",
                                             "scan(ORDERS-->ORDNO, LINES : ORDNO, full, skip)",
                                             "lookup(ORDERS-->CUSTNO, CUSTOMER : CUSTNO, blank)"}));
  EXPECT_NE(description.find("If no record is found, skip scan of LINES table. Scan LINEB before LINES. If no records "
                             "are found in the scan group, terminate the report."),
            std::string::npos)
      << description;

  // Delete CUSTOMER: the dependents dialog lists its field in use; NAME
  // leaves the layout, and no undo step names it any more.
  std::vector<std::string> going;
  p->host.onDialog("DDelCon", [&](Dialog& d) {
    EXPECT_EQ(d.caption(), "Delete Relation");
    for (int i = 0; i < d.count(200); ++i) going.push_back(d.itemText(200, i));
    d.userClick(kIdOk);
  });
  ASSERT_TRUE(relations([&](Dialog& d) {
    d.userSelect(kRlList, rowOf(d, "CUSTOMER"));
    d.userClick(kRlDelete);
    lines = listed(d);
  }));
  EXPECT_EQ(going, std::vector<std::string>{"NAME / Data"});
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_TRUE(fieldsOf("CUSTOMER").empty());
  EXPECT_FALSE(placed("NAME"));
  EXPECT_TRUE(placed("ORDNO"));
  // Its insertion was the only step: Undo has nothing left to take back.
  EXPECT_FALSE(p->choose(kCmdUndo));

  // Saved and opened again: the relations as made.
  p->host.answerFile(report);
  p->host.answer(kIdYes);  // replace the file
  ASSERT_TRUE(p->choose(kCmdSaveAs));
  p->host.answerFile(report);
  ASSERT_TRUE(p->choose(kCmdOpen));
  std::vector<std::string> reopened;
  std::string redescribed;
  ASSERT_TRUE(relations([&](Dialog& d) {
    reopened = listed(d);
    d.userSelect(kRlList, rowOf(d, "LINES"));
    redescribed = d.text(205);
  }));
  EXPECT_EQ(reopened, lines);
  EXPECT_EQ(redescribed, description);
  // The one question: replace the saved file.
  ASSERT_EQ(p->host.messages().size(), 1u) << testing::PrintToString(p->messages());
  EXPECT_EQ(p->host.messages()[0].caption, "Save Report");
  EXPECT_TRUE(p->host.problems().empty()) << testing::PrintToString(p->host.problems());
}

namespace {

// A table of CUSTOMER's customers under other names (or without the
// NAME column), with a copy of CUSTOMER's CDX: its keys stand for the
// same record numbers.
std::string relatedClientName(int n) { return "Client" + std::to_string(n); }
void writeClientTable(const std::string& data, const std::string& name, bool withName) {
  const int customers = samples::customerCount(kOrders);
  ixw::DbfLayout layout = samples::customerSpec();
  if (!withName) layout.fields.erase(layout.fields.begin() + 1);
  {
    ixw::DbfStream table(data + "/" + name + ".DBF", layout);
    for (int n = 1; n <= customers; ++n) {
      const samples::Customer c = samples::makeCustomer(n);
      std::vector<std::string> values = {ixw::numberValue(c.number, 6, 0), ixw::charValue(relatedClientName(n), 30),
                                         ixw::charValue(c.city, 20),
                                         ixw::dateValue(c.since.year, c.since.month, c.since.day),
                                         ixw::numberValue(c.credit, 10, 2), ixw::logicalValue(c.active)};
      if (!withName) values.erase(values.begin() + 1);
      table.add(ixw::recordBytes(false, values));
    }
  }
  std::filesystem::copy_file(data + "/CUSTOMER.CDX", data + "/" + name + ".CDX");
}

}  // namespace

// Edit on a relation with another related table chosen (and its index):
// a table without a column that the layout places asks first, and
// declined leaves the relation as it was; a table with the same columns
// takes the relation, the placed NAME now reads the new table, and the
// report saved, printed by another run and opened again has it.
TEST_F(FrameRelations, ChangingTheRelatedTableReadsTheNewTableAndKeepsItsFields) {
  ASSERT_TRUE(p->started);
  ASSERT_TRUE(relations([&](Dialog& d) {
    EXPECT_TRUE(enter(d, {"CUSTOMER.DBF", "CUSTNO", "CUSTOMER.CDX", false, nullptr}));
  }));
  for (int i = 0; i < 3; ++i) p->key(Qt::Key_Right, Qt::ControlModifier);
  insertField("CUSTOMER", "NAME");
  writeClientTable(data, "CLIENT", true);
  writeClientTable(data, "NONAME", false);
  const std::vector<std::string> customerFields = fieldsOf("CUSTOMER");

  // Edit... on CUSTOMER: the table and its index chosen, OK; whether the
  // editor closed, and the list after it.
  auto changeTable = [&](const std::string& table, bool* closed) {
    std::vector<std::string> lines;
    EXPECT_TRUE(relations([&](Dialog& d) {
      p->host.onDialog("DRelate", [&](Dialog& e) {
        p->host.answerFile(data + "/" + table + ".DBF");
        e.userClick(kReTableButton);
        p->host.answerFile(data + "/" + table + ".CDX");
        e.userClick(kReIndexButton);
        EXPECT_EQ(e.text(kReAlias), table);
        e.userClick(kIdOk);
        *closed = e.isEnded();
        if (!*closed) e.userClick(kIdCancel);
      });
      d.userSelect(kRlList, 0);
      d.userClick(kRlEdit);
      lines = listed(d);
    }));
    return lines;
  };

  // NONAME lacks the placed NAME: the dependents dialog names it, and
  // Cancel keeps CUSTOMER with its fields.
  std::vector<std::string> going;
  p->host.onDialog("DDelCon", [&](Dialog& d) {
    for (int i = 0; i < d.count(200); ++i) going.push_back(d.itemText(200, i));
    d.userClick(kIdCancel);
  });
  bool closed = true;
  EXPECT_EQ(changeTable("NONAME", &closed),
            std::vector<std::string>{"lookup(ORDERS-->CUSTNO, CUSTOMER : CUSTNO, blank)"});
  EXPECT_FALSE(closed);
  EXPECT_EQ(going, std::vector<std::string>{"NAME / Data"});
  EXPECT_EQ(fieldsOf("CUSTOMER"), customerFields);
  EXPECT_TRUE(placed("NAME"));

  // CLIENT has every column: nothing is asked, the fields follow it.
  going.clear();
  EXPECT_EQ(changeTable("CLIENT", &closed),
            std::vector<std::string>{"lookup(ORDERS-->CUSTNO, CLIENT : CUSTNO, blank)"});
  EXPECT_TRUE(closed);
  EXPECT_TRUE(going.empty());
  EXPECT_EQ(fieldsOf("CLIENT"), customerFields);
  EXPECT_TRUE(fieldsOf("CUSTOMER").empty());
  EXPECT_TRUE(placed("NAME"));
  EXPECT_TRUE(p->host.messages().empty()) << testing::PrintToString(p->messages());

  const std::string report = dir + "/client.kxb";
  saveAndExpectNames(report, relatedClientName);
  p->host.answerFile(report);
  ASSERT_TRUE(p->choose(kCmdOpen));
  std::vector<std::string> reopened;
  ASSERT_TRUE(relations([&](Dialog& d) { reopened = listed(d); }));
  EXPECT_EQ(reopened, std::vector<std::string>{"lookup(ORDERS-->CUSTNO, CLIENT : CUSTNO, blank)"});
  EXPECT_TRUE(p->host.problems().empty()) << testing::PrintToString(p->host.problems());
}

// The viewers a person asks for, not installed beside the program: the
// object menu's Dictionary on a field of the master and on one of a
// related table, and the relation editor's Join Help, each name the
// program that did not start.
TEST_F(FrameRelations, ViewersThatCannotStartAreNamed) {
  ASSERT_TRUE(p->started);
  ASSERT_TRUE(relations([&](Dialog& d) {
    EXPECT_TRUE(enter(d, {"CUSTOMER.DBF", "CUSTNO", "CUSTOMER.CDX", false, nullptr}));
  }));
  for (int i = 0; i < 3; ++i) p->key(Qt::Key_Right, Qt::ControlModifier);
  insertField("CUSTOMER", "NAME");
  p->host.clearMessages();

  CKesView* view = p->frame()->layoutView();
  for (const char* name : {"ORDNO", "NAME"}) {
    SCOPED_TRACE(name);
    const LayoutItem* item = nullptr;
    for (LayoutItem* i = p->doc().composite()->readingHead(); i; i = i->nextInReading)
      if ((i->itemFlags & kItemField) && static_cast<FieldRecord*>(i)->name == name) item = i;
    ASSERT_NE(item, nullptr);
    const CKesDoc::LayoutCursor& cursor = p->doc().m_cursor;
    QTest::mouseClick(view, Qt::LeftButton, {},
                      QPoint((item->left + item->right) / 2 - cursor.scrollX, (item->top + item->bottom) / 2 - cursor.scrollY));
    p->host.clearMessages();
    bool enabled = false;
    test::UserSteps steps;
    steps.add("menu", [&](QWidget& m) { return test::chooseEntry(m, "Dictionary", &enabled); });
    test::pressKey(view, steps, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(enabled);
    ASSERT_EQ(p->host.messages().size(), 1u);
    EXPECT_EQ(p->host.messages()[0].text, "Cannot start the dictionary field viewer " +
                                              libraryManager().programDirectory() +
                                              "marrowin: No such file or directory");
  }

  p->host.clearMessages();
  ASSERT_TRUE(relations([&](Dialog& d) {
    p->host.onDialog("DRelate", [&](Dialog& e) {
      p->host.answer(kIdYes);
      EXPECT_TRUE(e.userClick(301));
      e.userClick(kIdCancel);
    });
    d.userSelect(kRlList, 0);
    d.userClick(kRlEdit);
  }));
  ASSERT_EQ(p->host.messages().size(), 2u) << testing::PrintToString(p->messages());
  EXPECT_EQ(p->host.messages()[0].caption, "Join Help");
  EXPECT_EQ(p->host.messages()[1].text, "Cannot start the table links viewer " + libraryManager().programDirectory() +
                                            "quillet: No such file or directory");
}

// On the screen, the New Relation editor of the Relations list: its link
// field label reads "Field:" with the F underlined, no ampersand; Alt+F
// gives the focus to the "..." beside the field's name (past the name)
// without opening Select Link Field, and so does a plain F while a button
// has the focus.
TEST(FrameRelationEditor, TheFieldLabelHandsItsLetterToTheFieldButton) {
  const std::string data = test::scratchDir("frame_relation_editor");
  samples::writeXbaseSet(data, kOrders, true);
  test::writeFile(data + "/orders.kss", "[Report]\nMasterTable=" + data + "/ORDERS.DBF\n[Record]\nCharField=ORDNO,F,0\n");
  ProgramFrame p(Edition::Xbase, {}, data + "/orders.kss", true);
  ASSERT_TRUE(p.started);
  ASSERT_TRUE(p.doc().m_bReportLoaded);

  bool underlined = false;
  std::string afterAltF, afterF;
  test::UserSteps steps;
  steps.add("Relations", [](QWidget& w) { return test::post(w, kRlNew); });
  steps.add("New Relation", [&](QWidget& w) {
    if (!w.isActiveWindow()) return false;
    for (auto* label : w.findChildren<QLabel*>())
      if (label->text() == "&Field:") underlined = label->buddy() == test::control<QWidget>(w, kRePickField);
    test::control<QWidget>(w, kReAlias)->setFocus();
    QTest::keyClick(&w, Qt::Key_F, Qt::AltModifier);
    afterAltF = QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "";
    return true;
  });
  // Still the editor on top: nothing was opened.
  steps.add("New Relation", [&](QWidget& w) {
    QWidget* ok = test::control<QWidget>(w, kIdOk);
    ok->setFocus();
    QTest::keyClick(ok, Qt::Key_F);
    afterF = QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "";
    return test::click(w, kIdCancel);
  });
  steps.add("Relations", [](QWidget& w) { return test::click(w, kIdCancel); });
  test::chooseMenu(p.frame()->menuBar(), steps, "&Database", kCmdRelations);
  EXPECT_TRUE(underlined);
  EXPECT_EQ(afterAltF, "ctl1267");
  EXPECT_EQ(afterF, "ctl1267");
}

// A related file that brings a field of the master's name, added to a
// report opened from its file: a calculation of ORDERS's CUSTNO keeps
// reading ORDERS's, written ORDERS->CUSTNO, and the report saved prints
// its values in another run.
TEST_F(FrameRelations, ARelatedFileTiesAClashingNameToTheMaster) {
  p.reset();
  const std::string script = dir + "/twice.kss", plain = dir + "/plain.kxb";
  test::writeFile(script, "[Report]\nMasterTable=" + data +
                              "/ORDERS.DBF\n[Record]\nCharField=ORDNO,F,0\nCalcNum=Twice,F,1.5,2,,8,0,0,\"CUSTNO*2\"\n");
  p = std::make_unique<ProgramFrame>(Edition::Xbase, std::vector<ProgramFrame::Setting>{}, script);
  ASSERT_TRUE(p->started);
  p->host.answerFile(plain);
  ASSERT_TRUE(p->choose(kCmdSaveAs));
  p.reset();
  p = std::make_unique<ProgramFrame>(Edition::Xbase, std::vector<ProgramFrame::Setting>{}, plain);
  ASSERT_TRUE(p->started);
  ASSERT_TRUE(p->doc().m_bReportLoaded);
  FieldRecord* twice = nullptr;
  for (FieldRecord* f = p->doc().composite()->firstField(); f; f = f->nextInList)
    if (f->name == "Twice") twice = f;
  ASSERT_NE(twice, nullptr);
  ASSERT_TRUE(relations([&](Dialog& d) { EXPECT_TRUE(enter(d, {"CUSTOMER.DBF", "CUSTNO", "CUSTOMER.CDX", false, nullptr})); }));
  EXPECT_EQ(twice->expressionText.substr(0, twice->expressionText.find_last_not_of(' ') + 1), "ORDERS->CUSTNO*2");
  saveAndExpectNames(dir + "/twice.kxb", [](int customer) { return std::to_string(customer * 2); });
}

// A report built from a script with "Page n of N" in its page footer,
// saved under a name and then given a relation (the saved file not opened
// again): the page number stays in its footer, saved, and printed by
// another run.
TEST_F(FrameRelations, ARelationAfterSaveAsKeepsThePageNumber) {
  p.reset();
  const std::string script = dir + "/paged.kss", report = dir + "/paged.kxb";
  test::writeFile(script, "[Report]\nMasterTable=" + data +
                              "/ORDERS.DBF\n[Record]\nCharField=ORDNO,F,0\n[PageFooter]\nTextField=\"Page\",F,0\n"
                              "CalcNum=PageNo,F,0.6,0,,4,0,0,\"PAGENO()\"\nTextField=\"of\",F,1.2\n"
                              "CalcNum=PageOf,F,1.6,0,,4,0,0,\"LASTPAGE()\"\n");
  p = std::make_unique<ProgramFrame>(Edition::Xbase, std::vector<ProgramFrame::Setting>{}, script);
  ASSERT_TRUE(p->started);
  p->host.answerFile(report);
  ASSERT_TRUE(p->choose(kCmdSaveAs));
  ASSERT_TRUE(relations([&](Dialog& d) { EXPECT_TRUE(enter(d, {"CUSTOMER.DBF", "CUSTNO", "CUSTOMER.CDX", false, nullptr})); }));
  EXPECT_TRUE(placed("PageNo"));
  ASSERT_TRUE(p->choose(kCmdSave));
  EXPECT_TRUE(p->host.problems().empty()) << testing::PrintToString(p->host.problems());
  p.reset();
  const std::vector<std::string> lines = printed(report);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Page 1 of 1"), lines.end()) << testing::PrintToString(lines);
}

// Select Related Index proposes the table's name with the extension of
// the index beside it, else the one the table's kind has: never "??x".
// The tables: the demo's FoxPro CUSTOMER.DBF (CUSTOMER.CDX beside it),
// and copies of it without an index whose version byte is made that of a
// dBASE III (0x03), a dBASE IV (0x8B) and a Visual FoxPro (0x30) table.
TEST_F(FrameRelations, TheRelatedIndexIsProposedWithTheTablesIndexExtension) {
  const std::string customer = test::readFile(data + "/CUSTOMER.DBF");
  const struct {
    const char* table;
    char version;
    const char* proposed;
  } cases[] = {{"CUSTOMER.DBF", 0, "CUSTOMER.CDX"},
               {"PLAIN.DBF", 0x03, "PLAIN.NDX"},
               {"FOUR.DBF", char(0x8B), "FOUR.MDX"},
               {"visual.dbf", 0x30, "visual.cdx"}};
  for (const auto& k : cases) {
    if (k.version) test::writeFile(data + "/" + k.table, std::string(1, k.version) + customer.substr(1));
    ASSERT_TRUE(relations([&](Dialog& list) {
      p->host.onDialog("DRelate", [&](Dialog& d) {
        p->host.answerFile(data + "/" + k.table);
        d.userClick(kReTableButton);
        p->host.cancelFile();
        d.userClick(kReIndexButton);
        ASSERT_FALSE(p->host.fileRequests().empty());
        const FileDialogRequest& asked = p->host.fileRequests().back();
        EXPECT_EQ(asked.fileName, k.proposed) << k.table;
        EXPECT_EQ(asked.defaultExt, std::string(k.proposed).substr(std::string(k.proposed).find('.') + 1));
        d.userClick(kIdCancel);
      });
      list.userClick(kRlNew);
    }));
  }
}
