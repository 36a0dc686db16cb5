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
// radios, every input disabled; OK with nothing changed leaves the report
// unmodified. A descending index exchanges the two "of Table" texts.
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
      for (int id : {201, 234, 213, 216, 217, 218, 219, 203, 204, 205, 206, 208, 209, 210, 211, 214, 215, 220, 226, 1027, 1028})
        EXPECT_FALSE(d.isEnabled(id)) << id;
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
// selection's description on change, the editing buttons disabled; the
// relation count enables the command.
TEST_F(XbaseDialogFixture, RelationsListDescribesTheSelectedRelation) {
  EXPECT_EQ(doc.m_reportDialogs.joinCount(doc), 0);
  makeSample();
  EXPECT_EQ(doc.m_reportDialogs.joinCount(doc), 3);
  std::string first, second;
  c->DescribeRelationText(1, first);
  c->DescribeRelationText(2, second);
  ASSERT_NE(first, second);
  host->onDialog("DRel", [&](Dialog& d) {
    EXPECT_EQ(d.caption(), "Relations");
    ASSERT_EQ(d.count(200), 3);
    EXPECT_EQ(d.curSel(200), 0);
    EXPECT_EQ(d.itemText(200, relationOf("CUST") - 1), relationLine("CUST"));
    EXPECT_EQ(d.text(205), first);
    d.userSelect(200, 1);
    EXPECT_EQ(d.text(205), second);
    for (int id : {201, 202, 203, 204}) EXPECT_FALSE(d.isEnabled(id)) << id;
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
// disabled; a date or character link field cannot take it.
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
