// Options > Preferences and File Settings over the scripted host: the
// pages of each edition, what OK writes to the main ini file and the
// document takes, the page the sheet reopens on, Cancel, the folder check
// and an ini file that cannot be written.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QAbstractButton>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <sys/stat.h>

#include <cstdio>

#include "app/default_settings_dialog.h"
#include "app/file_settings_dialog.h"
#include "app/preferences_sheet.h"
#include "app/start_dialog.h"
#include "data/sql/composite_sql.h"
#include "document/kes_doc.h"
#include "platform/library_manager.h"
#include "platform/profile.h"
#include "platform/ui/host.h"
#include "platform/ui/qt_host.h"
#include "platform/ui/scripted_host.h"
#include "tests/app/edition_scope.h"
#include "tests/support/odbc_sandbox.h"
#include "tests/support/testsupport.h"

using namespace kes;
using kes::test::EditionScope;

namespace {

struct PrefsHintView : CKesDocView {
  std::vector<int> hints;
  void OnUpdate(CKesDocView*, int hint) override { hints.push_back(hint); }
};

struct PrefsFixture {
  ScriptedDialogHost host;
  CKesDoc doc;
  PrefsHintView view;
  int startPage = 0;
  std::string ini;
  PrefsFixture() {
    test::ensureApp();
    ini = profilePath(libraryManager().iniPath());
    std::remove(ini.c_str());
    doc.AddView(&view, CKesDoc::kLayoutView);
    doc.m_runFileSettings = RunFileSettingsDialog;
  }
  ~PrefsFixture() {
    doc.RemoveView(&view);
    std::remove(ini.c_str());
  }
  // Runs the sheet with the script, pressing OK when the script ends
  // nothing.
  int run(const std::function<void(PropertySheet&)>& script) {
    host.onSheet("Preferences", [&](PropertySheet& s) {
      script(s);
      if (!s.isEnded()) s.userOk();
    });
    return RunPreferencesSheet(doc, startPage);
  }
  std::string key(const char* section, const char* name) const {
    return profileString(ini, section, name, "(none)");
  }
};

std::vector<std::string> prefsPageCaptions(PropertySheet& s) {
  std::vector<std::string> out;
  for (int i = 0; i < s.pageCount(); ++i) out.push_back(s.page(i)->pageCaption());
  return out;
}

}  // namespace

// OK writes every page, also one never shown, keeps switches 0 or 1, tells
// the views and marks the report modified, in both editions.
TEST(Preferences, OkWritesEveryPageOfTheEdition) {
  struct Case {
    Edition edition;
    std::vector<std::string> pages;
    const char* memoEd;
  } cases[] = {
      {Edition::Sql, {"Display", "File New", "Data Source", "Field Lists"}, "(none)"},
      {Edition::Xbase, {"Display", "File New", "Memo Editor", "Field Lists"}, "1"},
  };
  for (const Case& c : cases) {
    EditionScope scope(c.edition);
    PrefsFixture f;
    f.doc.m_settings.fieldListsDictionary = 2;
    f.doc.m_settings.scrollVertical = 0;
    f.doc.m_settings.sortFieldNames = 1;
    std::vector<std::string> captions;
    std::string caption;
    ASSERT_EQ(f.run([&](PropertySheet& s) {
      captions = prefsPageCaptions(s);
      caption = s.caption();
      auto& lists = *s.page(3);
      s.userSelectPage(3);
      EXPECT_EQ(lists.isChecked(FieldListsPrefsPage::kIdDescriptions), 1);
    }),
              1);
    EXPECT_EQ(caption, "Preferences");
    EXPECT_EQ(captions, c.pages);
    EXPECT_EQ(f.key("Preferences", "FieldLists"), "1");
    EXPECT_EQ(f.doc.m_settings.fieldListsDictionary, 1);
    EXPECT_EQ(f.key("Preferences", "SortFieldNames"), "1");
    EXPECT_EQ(f.key("Preferences", "ScrBarHz"), "1");
    EXPECT_EQ(f.key("Preferences", "ScrBarVt"), "0");
    EXPECT_EQ(f.key("Preferences", "BandClr"), "1");
    EXPECT_EQ(f.key("Preferences", "BandClr1"), "1");
    EXPECT_EQ(f.key("Preferences", "MemoEd"), c.memoEd);
    EXPECT_EQ(f.key("Preferences", "FileNew"), "0");
    EXPECT_TRUE(f.doc.IsModified());
    EXPECT_EQ(f.view.hints, (std::vector<int>{kHintFieldsChanged}));
  }
}

// Clicks reach the document only through OK; the memo editor's choice is
// stored inverted; Cancel writes nothing and brings the cursor up to date.
TEST(Preferences, ClicksApplyOnOkAndCancelKeepsEverything) {
  EditionScope scope(Edition::Xbase);
  PrefsFixture f;
  int synced = 0;
  f.doc.dialogs().UiLinks().syncCursor = [&](int flag) { synced += flag == 0; };
  auto toggleAll = [](PropertySheet& s) {
    s.userSelectPage(0);
    s.page(0)->userClick(DisplayPrefsPage::kIdScrollHorizontal);
    s.page(0)->userClick(DisplayPrefsPage::kIdTotalColours);
    s.userSelectPage(2);
    EXPECT_EQ(s.page(2)->isChecked(MemoEditorPrefsPage::kIdXbase), 1);
    s.page(2)->userClick(MemoEditorPrefsPage::kIdOther);
    s.userSelectPage(3);
    s.page(3)->userClick(FieldListsPrefsPage::kIdSortNames);
  };
  EXPECT_EQ(f.run([&](PropertySheet& s) {
    toggleAll(s);
    s.userCancel();
  }),
            0);
  EXPECT_EQ(synced, 1);
  EXPECT_FALSE(test::fileExists(f.ini));
  EXPECT_FALSE(f.doc.IsModified());
  EXPECT_EQ(f.doc.m_settings.scrollHorizontal, 1);
  EXPECT_EQ(f.doc.m_settings.memoEditor, 1);

  ASSERT_EQ(f.run(toggleAll), 1);
  EXPECT_EQ(synced, 1);
  EXPECT_EQ(f.key("Preferences", "ScrBarHz"), "0");
  EXPECT_EQ(f.key("Preferences", "BandClr1"), "0");
  EXPECT_EQ(f.key("Preferences", "MemoEd"), "0");
  EXPECT_EQ(f.key("Preferences", "SortFieldNames"), "1");
  EXPECT_EQ(f.doc.m_settings.scrollHorizontal, 0);
  EXPECT_EQ(f.doc.m_settings.bandColoursTotals, 0);
  EXPECT_EQ(f.doc.m_settings.memoEditor, 0);
  EXPECT_EQ(f.doc.m_settings.sortFieldNames, 1);
  f.doc.dialogs().UiLinks().syncCursor = nullptr;
}

// The sheet reopens on the page last active, by the page's own number.
TEST(Preferences, SheetReopensOnTheLastActivePage) {
  for (Edition e : {Edition::Sql, Edition::Xbase}) {
    EditionScope scope(e);
    PrefsFixture f;
    int opened = -1;
    for (const std::pair<int, int>& row : {std::pair{3, 3}, std::pair{2, 2}, std::pair{1, 1}, std::pair{0, 0}}) {
      const int select = row.first, stored = row.second;
      f.run([&](PropertySheet& s) { s.userSelectPage(select); });
      EXPECT_EQ(f.startPage, stored);
      f.run([&](PropertySheet& s) { opened = s.activeIndex(); });
      EXPECT_EQ(opened, select);
    }
  }
}

// Always Use Data Source with a source chosen writes it and "1"; the list
// is enabled only under that button.
TEST(Preferences, AlwaysUseDataSourceWritesTheChosenSource) {
  EditionScope scope(Edition::Sql);
  (void)test::odbcSandbox();
  PrefsFixture f;
  ASSERT_TRUE(f.doc.CreateReportObjects());
  KesCompositeSql sql{f.doc, *f.doc.composite()};
  f.doc.composite()->SetDataAccess(&sql);
  std::vector<std::string> names;
  bool enabledBefore = true, enabledAfter = false;
  ASSERT_EQ(f.run([&](PropertySheet& s) {
    s.userSelectPage(2);
    PropertyPage& p = *s.page(2);
    for (int i = 0; i < p.count(DataSourcePrefsPage::kIdSource); ++i)
      names.push_back(p.itemText(DataSourcePrefsPage::kIdSource, i));
    enabledBefore = p.isEnabled(DataSourcePrefsPage::kIdSource);
    p.userClick(DataSourcePrefsPage::kIdAlwaysNew);
    enabledAfter = p.isEnabled(DataSourcePrefsPage::kIdSource);
    p.userSelect(DataSourcePrefsPage::kIdSource, p.findStringExact(DataSourcePrefsPage::kIdSource, -1, "KesOther"));
    p.userClick(DataSourcePrefsPage::kIdAlwaysOpen);
  }),
            1);
  EXPECT_EQ(names, (std::vector<std::string>{"KesBadPath", "KesOther", "KesSamples", "KesTest"}));
  EXPECT_FALSE(enabledBefore);
  EXPECT_TRUE(enabledAfter);
  EXPECT_EQ(f.key("Defaults", "DefaultDataSource"), "KesOther");
  EXPECT_EQ(f.key("Defaults", "NewReportAlwaysUseSameDS"), "1");
  EXPECT_EQ(f.key("Defaults", "ReadReportAlwaysUseSameDS"), "1");
  EXPECT_EQ(f.doc.m_defaultDataSource, "KesOther");
  EXPECT_TRUE(f.doc.m_newReportSameDataSource);
  EXPECT_TRUE(f.doc.m_readReportSameDataSource);
  // Reopened, the stored source is the one selected.
  std::string shown;
  f.run([&](PropertySheet& s) {
    s.userSelectPage(2);
    PropertyPage& p = *s.page(2);
    shown = p.itemText(DataSourcePrefsPage::kIdSource, p.curSel(DataSourcePrefsPage::kIdSource));
    s.userCancel();
  });
  EXPECT_EQ(shown, "KesOther");
  f.doc.composite()->SetDataAccess(nullptr);
}

// An ini file that cannot be written (a folder in its place) leaves every
// setting as it was.
TEST(Preferences, AnUnwritableIniLeavesEverySetting) {
  for (Edition e : {Edition::Sql, Edition::Xbase}) {
    EditionScope scope(e);
    PrefsFixture f;
    ASSERT_EQ(mkdir(f.ini.c_str(), 0700), 0);
    ASSERT_EQ(f.run([&](PropertySheet& s) {
      s.page(0)->userClick(DisplayPrefsPage::kIdScrollHorizontal);
      s.userSelectPage(2);
      s.page(2)->userClick(e == Edition::Sql ? int(DataSourcePrefsPage::kIdAlwaysOpen)
                                             : int(MemoEditorPrefsPage::kIdOther));
      s.userSelectPage(3);
      s.page(3)->userClick(FieldListsPrefsPage::kIdDescriptions);
    }),
              1);
    rmdir(f.ini.c_str());
    EXPECT_EQ(f.doc.m_settings.scrollHorizontal, 1);
    EXPECT_EQ(f.doc.m_settings.fieldListsDictionary, 0);
    EXPECT_EQ(f.doc.m_settings.memoEditor, 1);
    EXPECT_FALSE(f.doc.m_readReportSameDataSource);
  }
}

// File Settings: a trailing separator goes unless the folder is a root;
// every missing folder is named in one box, whose Cancel keeps the dialog
// and whose OK keeps the folders; the ini file and the document get them.
TEST(FileSettings, FoldersAreCheckedTrimmedAndWritten) {
  EditionScope scope(Edition::Xbase);
  PrefsFixture f;
  const std::string real = test::scratchDir("file_settings");
  f.doc.m_settings.block.dictionaryTable = "/opt/tq/dictfld.dbf";
  struct Typed {
    int edit;
    std::string text;
  };
  const std::vector<Typed> typed{
      {FileSettingsDialog::kIdData, "C:\\DATA\\"},
      {FileSettingsDialog::kIdReport, "C:\\REPORTS\\"},
      {FileSettingsDialog::kIdImage, "C:\\"},
      {FileSettingsDialog::kIdLookup, real + "/"},
      {FileSettingsDialog::kIdTemplate, "/"},
      {FileSettingsDialog::kIdMemoExt, "PRNX"},
      {FileSettingsDialog::kIdIndexExt, "ndx"},
  };
  int boxes = 0;
  bool openAfterCancel = false;
  std::vector<std::string> shown;
  f.host.onDialog("#134", [&](Dialog& d) {
    for (const Typed& t : typed) d.userType(t.edit, t.text);
    f.host.answer(kIdCancel);
    d.userClick(kIdOk);
    openAfterCancel = !d.isEnded();
    boxes = int(f.host.messages().size());
    for (int id : {FileSettingsDialog::kIdData, FileSettingsDialog::kIdReport, FileSettingsDialog::kIdImage,
                   FileSettingsDialog::kIdLookup, FileSettingsDialog::kIdTemplate})
      shown.push_back(d.text(id));
    f.host.answer(kIdOk);
    d.userClick(kIdOk);
  });
  int synced = 0;
  f.doc.dialogs().UiLinks().syncCursor = [&](int) { ++synced; };
  EXPECT_EQ(f.doc.RunFileSettings(), 1);
  f.doc.dialogs().UiLinks().syncCursor = nullptr;
  EXPECT_EQ(synced, 1);
  EXPECT_TRUE(openAfterCancel);
  EXPECT_EQ(boxes, 1);
  ASSERT_EQ(f.host.messages().size(), 2u);
  EXPECT_EQ(f.host.messages()[0].type, 6);
  EXPECT_EQ(f.host.messages()[0].text, "Data directory does not exist\nReport directory does not exist");
  EXPECT_EQ(shown, (std::vector<std::string>{"C:\\DATA", "C:\\REPORTS", "C:\\", real, "/"}));
  EXPECT_EQ(f.key("Defaults", "DataDir"), "C:\\DATA");
  EXPECT_EQ(f.key("Defaults", "LibDir"), "C:\\REPORTS");
  EXPECT_EQ(f.key("Defaults", "ImgDir"), "C:\\");
  EXPECT_EQ(f.key("Defaults", "LookupDir"), real);
  EXPECT_EQ(f.key("Defaults", "TemplateDir"), "/");
  EXPECT_EQ(f.key("Defaults", "MemExt"), "PRN");
  EXPECT_EQ(f.key("Defaults", "IndExt"), "ndx");
  EXPECT_EQ(f.key("Data Dictionary", "DataDict"), "/opt/tq/dictfld.dbf");
  EXPECT_EQ(f.doc.m_settings.libraryDir, "C:\\REPORTS");
  EXPECT_EQ(f.doc.m_settings.memoExt, "PRN");
}

// The SQL edition has no data folder; an ini file that cannot be written
// is said so and leaves the settings; Cancel writes nothing.
TEST(FileSettings, UnwritableIniOrCancelKeepTheSettings) {
  EditionScope scope(Edition::Sql);
  PrefsFixture f;
  const std::string real = test::scratchDir("file_settings_sql");
  f.doc.m_settings.libraryDir = "/old";
  bool dataShown = true;
  f.host.onDialog("#134", [&](Dialog& d) {
    dataShown = d.isVisible(FileSettingsDialog::kIdData);
    d.userType(FileSettingsDialog::kIdReport, real);
    d.userClick(kIdCancel);
  });
  EXPECT_EQ(f.doc.RunFileSettings(), 0);
  EXPECT_FALSE(dataShown);
  EXPECT_FALSE(test::fileExists(f.ini));
  EXPECT_EQ(f.doc.m_settings.libraryDir, "/old");

  f.host.onDialog("#134", [&](Dialog& d) {
    d.userType(FileSettingsDialog::kIdReport, real);
    d.userClick(kIdOk);
  });
  ASSERT_EQ(mkdir(f.ini.c_str(), 0700), 0);
  EXPECT_EQ(f.doc.RunFileSettings(), 0);
  rmdir(f.ini.c_str());
  EXPECT_EQ(f.doc.m_settings.libraryDir, "/old");
  ASSERT_EQ(f.host.messages().size(), 1u);
  EXPECT_EQ(f.host.messages()[0].text, "Error writing to program initialization file");
}

// The start dialogs: what each way of choosing answers, in both forms,
// with and without the wizard program.
TEST(StartDialog, ChoicesKeysAndTheWizardsButton) {
  test::ensureApp();
  ScriptedDialogHost host;
  CKesDoc doc;
  doc.m_runStartDialog = RunStartDialog;
  const std::string ini = libraryManager().iniPath();
  const std::string wizard = test::scratchDir("start_wizard") + "/keswiz";
  test::writeFile(wizard, "#!/bin/sh\n");
  struct Case {
    bool open, wizard;
    std::function<void(Dialog&)> act;
    int answer;
    bool ended;  // false: the key was not the dialog's, Cancel ends it
  } cases[] = {
      {false, true, [](Dialog& d) { d.userClick(StartDialog::kIdWizards); }, 1, true},
      {false, true, [](Dialog& d) { d.userClick(StartDialog::kIdTemplate); }, 4, true},
      {true, true, [](Dialog& d) { d.userClick(StartDialog::kIdOpen); }, 5, true},
      {false, true, [](Dialog& d) { d.userClick(kIdCancel); }, 0, true},
      // Enter takes the first offered choice; without the wizard that is
      // Instant Report.
      {false, true, [](Dialog& d) { d.userKey(Qt::Key_Return, 0); }, 1, true},
      {false, false, [](Dialog& d) { d.userKey(Qt::Key_Return, 0); }, 2, true},
      {true, true, [](Dialog& d) { d.userKey(Qt::Key_B, Qt::AltModifier); }, 3, true},
      {true, true, [](Dialog& d) { d.userKey(Qt::Key_I, Qt::AltModifier); }, 2, true},
      {true, true, [](Dialog& d) { d.userKey(Qt::Key_T, Qt::AltModifier); }, 4, true},
      {true, true, [](Dialog& d) { d.userKey(Qt::Key_R, Qt::AltModifier); }, 1, true},
      {true, true, [](Dialog& d) { d.userKey(Qt::Key_O, Qt::AltModifier); }, 5, true},
      // Alt+O without Open, Alt+R without the wizard: nothing chosen.
      {false, true, [](Dialog& d) { d.userKey(Qt::Key_O, Qt::AltModifier); }, 0, false},
      {true, false, [](Dialog& d) { d.userKey(Qt::Key_R, Qt::AltModifier); }, 0, false},
      // Enter on Cancel cancels.
      {false, true,
       [](Dialog& d) {
         d.setFocus(kIdCancel);
         d.userKey(Qt::Key_Return, 0);
       },
       0, true},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(row++);
    if (c.wizard) writePrivateProfileString("Special", "WizardEXE", wizard.c_str(), ini);
    else writePrivateProfileString("Special", "WizardEXE", (wizard + "-none").c_str(), ini);
    bool ended = false, wizardEnabled = false;
    std::string caption;
    host.onDialog(c.open ? "DNewOpen" : "DFileNew", [&](Dialog& d) {
      caption = d.caption();
      wizardEnabled = d.isEnabled(StartDialog::kIdWizards) && d.isEnabled(StartDialog::kIdWizardsLabel);
      c.act(d);
      ended = d.isEnded();
      if (!ended) d.userClick(kIdCancel);
    });
    EXPECT_EQ(doc.RunStartDialog(c.open), c.answer);
    EXPECT_EQ(ended, c.ended);
    EXPECT_EQ(wizardEnabled, c.wizard);
    EXPECT_EQ(caption, c.open ? doc.dialogs().ProgramTitle() : "New");
  }
  std::remove(profilePath(ini).c_str());
}

namespace {

// Pixels of the part of an image that are nearly black.
int darkPixels(const QImage& image, QRect r) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (qGray(image.pixel(x, y)) < 40) ++n;
  return n;
}

}  // namespace

// On the screen: every button of "DNewOpen" inside the window with its
// picture; without the wizard program the Report Wizards picture is drawn
// grey (no black in it), the others in black.
TEST(StartDialog, ButtonsShowTheirPictures) {
  test::ensureApp();
  setDialogHost(nullptr);
  CKesDoc doc;
  writePrivateProfileString("Special", "WizardEXE", "/nonexistent/keswiz", libraryManager().iniPath());
  StartDialog dlg(doc, true);
  QImage shot;
  std::vector<QRect> buttons;
  QTimer::singleShot(0, [&] {
    QWidget* win = dialogWindow(dlg);
    if (win) {
      for (int id = StartDialog::kIdWizards; id <= StartDialog::kIdOpen; ++id) {
        QWidget* w = controlWidget(dlg, id);
        if (!w || !w->isVisible()) continue;
        const QRect r(w->mapTo(win, QPoint()), w->size());
        if (win->rect().contains(r)) buttons.push_back(r);
      }
      shot = win->grab().toImage();
      shot.save(QString::fromStdString(test::scratchDir("start_dialog") + "/start.png"));
    }
    dlg.endDialog(0);
  });
  dlg.doModal(nullptr);
  std::remove(profilePath(libraryManager().iniPath()).c_str());
  ASSERT_FALSE(shot.isNull());
  ASSERT_EQ(buttons.size(), 5u);
  const qreal scale = shot.devicePixelRatio();
  auto inShot = [&](QRect r) { return QRect(r.topLeft() * scale, r.size() * scale).adjusted(4, 4, -4, -4); };
  EXPECT_EQ(darkPixels(shot, inShot(buttons[0])), 0);
  for (size_t i = 1; i < buttons.size(); ++i) EXPECT_GT(darkPixels(shot, inShot(buttons[i])), 10) << i;
}

namespace {

// The Default Settings dialog over a printer of two papers, Letter first.
struct GlobDefFixture : PrefsFixture {
  GlobDefFixture() {
    doc.m_runDefaultSettings = RunDefaultSettingsDialog;
    doc.m_printerPapers = [] {
      return std::vector<gdi::PrinterPaper>{{1, "Letter", 2794, 2159}, {9, "A4", 2970, 2100}};
    };
    doc.m_settings.defaultMeasure = 1;
  }
  // Runs the dialog: the script types its entries (as pasted, past the
  // digits-only filter) and presses OK unless it ended the dialog.
  int run(const std::function<void(Dialog&)>& script) {
    host.onDialog("DGlobDef", [&](Dialog& d) {
      script(d);
      if (!d.isEnded()) d.userClick(kIdOk);
      if (!d.isEnded()) d.userClick(kIdCancel);
    });
    return doc.RunDefaultSettings();
  }
};

}  // namespace

// Each refused entry is named with the focus on it, in the order OK checks
// them, and nothing is stored or written.
TEST(DefaultSettings, OkRefusesEachInvalidEntryOnItsControl) {
  using D = DefaultSettingsDialog;
  const std::string badNumber = "Invalid numeric value or value out of range";
  const std::string badPoints = "Invalid point size:\r\nRange is 4 to 500 points";
  const std::string badRuler = "Ruler spacing may be 4 to 30 units per inch";
  struct Case {
    std::vector<std::pair<int, std::string>> typed;
    int paperRow;  // -1: as shown
    std::string message;
    int focus;
  } cases[] = {
      {{{D::kIdTop, "1.2.3"}}, -1, badNumber, D::kIdTop},
      {{{D::kIdBottom, "abc"}}, -1, badNumber, D::kIdBottom},
      {{{D::kIdRight, ""}}, -1, badNumber, D::kIdRight},
      {{{D::kIdLeft, "1.234"}}, -1, badNumber, D::kIdLeft},
      // 11 inches of margins on Letter's 11 inches; A4 is longer.
      {{{D::kIdTop, "5.50"}, {D::kIdBottom, "5.50"}}, -1, "Top plus bottom margin exceeds page length", D::kIdTop},
      {{{D::kIdTop, "5.90"}, {D::kIdBottom, "5.90"}}, 1, "Top plus bottom margin exceeds page length", D::kIdTop},
      {{{D::kIdPoints, "3.9"}}, -1, badPoints, D::kIdPoints},
      {{{D::kIdPoints, "500.1"}}, -1, badPoints, D::kIdPoints},
      {{{D::kIdPoints, "x"}}, -1, badPoints, D::kIdPoints},
      {{{D::kIdRuler, "3"}}, -1, badRuler, D::kIdRuler},
      {{{D::kIdVerticalRuler, "31"}}, -1, badRuler, D::kIdVerticalRuler},
      // The first failing check is the one named.
      {{{D::kIdBottom, "abc"}, {D::kIdPoints, "1"}, {D::kIdRuler, "2"}}, -1, badNumber, D::kIdBottom},
      {{{D::kIdPoints, "1"}, {D::kIdRuler, "2"}}, -1, badPoints, D::kIdPoints},
  };
  for (Edition e : {Edition::Sql, Edition::Xbase}) {
    EditionScope scope(e);
    int row = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(row++);
      GlobDefFixture f;
      f.doc.m_settings.topMargin = 50;
      bool open = false;
      int focus = 0;
      EXPECT_EQ(f.run([&](Dialog& d) {
        if (c.paperRow >= 0) d.userSelect(D::kIdPaper, c.paperRow);
        for (const auto& [id, text] : c.typed) d.userType(id, text);
        d.userClick(kIdOk);
        open = !d.isEnded();
        focus = d.focusId();
        d.userClick(kIdCancel);
      }),
                0);
      EXPECT_TRUE(open);
      EXPECT_EQ(focus, c.focus);
      ASSERT_EQ(f.host.messages().size(), 1u);
      EXPECT_EQ(f.host.messages()[0].text, c.message);
      EXPECT_FALSE(test::fileExists(f.ini));
      EXPECT_EQ(f.doc.m_settings.topMargin, 50);
    }
  }
}

// Values on the edges pass; OK stores and writes every value, the logical
// texts cut to 15 characters, the Xbase edition's AllowW with them.
TEST(DefaultSettings, OkStoresAndWritesEveryValue) {
  using D = DefaultSettingsDialog;
  for (Edition e : {Edition::Sql, Edition::Xbase}) {
    EditionScope scope(e);
    for (const char* points : {"4", "500"}) {
      SCOPED_TRACE(points);
      GlobDefFixture f;
      f.doc.m_settings.allowW = 1;
      std::string caption, shownPoints, marginsCaption;
      bool allowShown = false;
      ASSERT_EQ(f.run([&](Dialog& d) {
        caption = d.caption();
        shownPoints = d.text(D::kIdPoints);
        marginsCaption = d.text(D::kIdMargins);
        allowShown = d.hasControl(D::kIdAllowW) && d.isVisible(D::kIdAllowW);
        d.userSelect(D::kIdPaper, 1);
        // 11.2 inches of margins fit A4's 11.69 inches.
        d.userType(D::kIdTop, "5.60");
        d.userType(D::kIdBottom, " 5.60");
        d.userType(D::kIdLeft, "0.25");
        d.userType(D::kIdRight, "1");
        d.userType(D::kIdPoints, points);
        d.userType(D::kIdRuler, "4");
        d.userType(D::kIdVerticalRuler, "30");
        d.userType(D::kIdTrue, "Affirmative answer");
        d.userSelect(D::kIdFalse, 2);
        d.userType(D::kIdFace, "Courier New");
        d.userSelect(D::kIdColour, 4);
        d.userClick(D::kIdSnapTo);
        if (allowShown) d.userClick(D::kIdAllowW);
      }),
                1);
      EXPECT_EQ(caption, "Default Settings");
      EXPECT_EQ(shownPoints, "12.0");
      EXPECT_EQ(marginsCaption, "Margins (Inches)");
      EXPECT_EQ(allowShown, e == Edition::Xbase);
      const SettingsValues& s = f.doc.m_settings;
      EXPECT_EQ(s.defaultPaper, 9);
      EXPECT_EQ(s.topMargin, 560);
      EXPECT_EQ(s.bottomMargin, 560);
      EXPECT_EQ(s.leftMargin, 25);
      EXPECT_EQ(s.rightMargin, 100);
      EXPECT_EQ(s.trueText, "Affirmative ans");
      EXPECT_EQ(s.falseText, "No");
      EXPECT_EQ(f.doc.m_logicalWidth, 15);
      const std::vector<std::pair<const char*, std::string>> keys{
          {"DefMeas", "1"}, {"PgLM", "9"}, {"TopM", "560"}, {"BotM", "560"}, {"LeftM", "25"}, {"RightM", "100"},
          {"RulPit", "4"}, {"VRulPit", "30"}, {"Pts", std::string(points) + "0"}, {"SnapTo", "0"}, {"Color", "4"},
          {"FaceName", "Courier New"}, {"LogT", "Affirmative ans"}, {"LogF", "No"},
          {"AllowW", e == Edition::Xbase ? "0" : "(none)"}};
      for (const auto& [key, value] : keys) EXPECT_EQ(f.key("Defaults", key), value) << key;
      EXPECT_EQ(s.allowW, e == Edition::Xbase ? 0 : 1);
      EXPECT_TRUE(f.host.messages().empty());
    }
  }
}

// The margin arrows step by 0.10 within 0.00 to 99.99, the ruler arrows
// by one within 4 to 30; without a paper list the paper is Letter's code
// and length; Cancel keeps everything; a metric measure names its margins.
TEST(DefaultSettings, ArrowsPaperlessPrinterCancelAndMeasure) {
  using D = DefaultSettingsDialog;
  EditionScope scope(Edition::Sql);
  GlobDefFixture f;
  f.doc.m_printerPapers = [] { return std::vector<gdi::PrinterPaper>{}; };
  f.doc.m_settings.defaultPaper = 9;
  std::vector<std::string> shown;
  bool paperEnabled = true;
  ASSERT_EQ(f.run([&](Dialog& d) {
    paperEnabled = d.isEnabled(D::kIdPaper);
    d.userType(D::kIdTop, "99.95");
    d.userUpDown(D::kIdTopArrows, true);
    shown.push_back(d.text(D::kIdTop));
    d.userUpDown(D::kIdTopArrows, true);
    shown.push_back(d.text(D::kIdTop));
    d.userType(D::kIdLeft, "0.05");
    d.userUpDown(D::kIdLeftArrows, false);
    shown.push_back(d.text(D::kIdLeft));
    d.userUpDown(D::kIdBottomArrows, true);
    shown.push_back(d.text(D::kIdBottom));
    d.userType(D::kIdRuler, "30");
    d.userUpDown(D::kIdRulerArrows, true);
    shown.push_back(d.text(D::kIdRuler));
    d.userUpDown(D::kIdVerticalRulerArrows, false);
    shown.push_back(d.text(D::kIdVerticalRuler));
    d.userType(D::kIdTop, "5.00");
    d.userType(D::kIdBottom, "5.00");
  }),
            1);
  EXPECT_FALSE(paperEnabled);
  EXPECT_EQ(shown, (std::vector<std::string>{"99.99", "99.99", "0.00", "0.60", "30", "9"}));
  EXPECT_EQ(f.doc.m_settings.defaultPaper, 1);
  EXPECT_EQ(f.key("Defaults", "PgLM"), "1");

  f.doc.m_settings.defaultMeasure = 0;
  std::remove(f.ini.c_str());
  std::string caption;
  EXPECT_EQ(f.run([&](Dialog& d) {
    caption = d.text(D::kIdMargins);
    d.userType(D::kIdTop, "1");
    d.userClick(kIdCancel);
  }),
            0);
  EXPECT_EQ(caption, "Margins (Centimeters)");
  EXPECT_EQ(f.doc.m_settings.topMargin, 500);
  EXPECT_FALSE(test::fileExists(f.ini));
  // 14 + 14 cm exceed Letter's 27.94 cm; 13 + 14 do not.
  for (const std::pair<const char*, bool>& row : {std::pair{"14.00", true}, std::pair{"13.00", false}}) {
    f.host.clearMessages();
    f.run([&](Dialog& d) {
      d.userType(D::kIdTop, row.first);
      d.userType(D::kIdBottom, "14.00");
    });
    EXPECT_EQ(f.host.messages().size(), row.second ? 1u : 0u) << row.first;
  }
}

// An ini file that cannot be written is said so and leaves every setting.
TEST(DefaultSettings, AnUnwritableIniLeavesEverySetting) {
  using D = DefaultSettingsDialog;
  EditionScope scope(Edition::Xbase);
  GlobDefFixture f;
  const SettingsValues before = f.doc.m_settings;
  ASSERT_EQ(mkdir(f.ini.c_str(), 0700), 0);
  EXPECT_EQ(f.run([&](Dialog& d) {
    d.userType(D::kIdTop, "1.00");
    d.userType(D::kIdTrue, "Yes");
    d.userClick(D::kIdAllowW);
  }),
            0);
  rmdir(f.ini.c_str());
  EXPECT_EQ(f.doc.m_settings.topMargin, before.topMargin);
  EXPECT_EQ(f.doc.m_settings.trueText, before.trueText);
  EXPECT_EQ(f.doc.m_settings.allowW, before.allowW);
  ASSERT_EQ(f.host.messages().size(), 1u);
  EXPECT_EQ(f.host.messages()[0].text, "Error writing to program initialization file");
}

// On the screen, in both editions: every control inside the window and
// shown, the labelled ones wide enough for their text, the paper list
// enabled with a printer's papers, the colour list painting its entries.
TEST(DefaultSettings, WindowShowsItsControlsUnclipped) {
  for (Edition e : {Edition::Sql, Edition::Xbase}) {
    EditionScope scope(e);
    test::ensureApp();
    setDialogHost(nullptr);
    CKesDoc doc;
    doc.m_printerPapers = [] { return std::vector<gdi::PrinterPaper>{{1, "Letter", 2794, 2159}}; };
    DefaultSettingsValues values;
    values.faceName = "Arial", values.trueText = "T", values.falseText = "F";
    DefaultSettingsDialog dlg(doc, values);
    const std::string name = e == Edition::Sql ? "default_settings_ksq" : "default_settings_kxb";
    // Shown without a modal loop of its own: a program started and ended
    // before in the same test run leaves the loops quitting at once.
    ASSERT_TRUE(dlg.createModeless(nullptr));
    QApplication::processEvents();
    QWidget* win = dialogWindow(dlg);
    ASSERT_NE(win, nullptr);
    QDir().mkpath(QString(KES_BINARY_DIR) + "/shell_windows");
    win->grab().save(QString(KES_BINARY_DIR) + "/shell_windows/" + QString::fromStdString(name) + ".png");
    int controls = 0;
    for (const DialogControl& c : dlg.controls()) {
      QWidget* w = controlWidget(dlg, c.id);
      if (!w || c.id < 0) continue;
      ++controls;
      EXPECT_TRUE(w->isVisible()) << name << " " << c.id;
      EXPECT_TRUE(win->rect().contains(QRect(w->mapTo(win, QPoint()), w->size()))) << name << " " << c.id;
      if (auto* b = qobject_cast<QAbstractButton*>(w))
        EXPECT_GE(w->width(), b->fontMetrics().horizontalAdvance(b->text())) << name << " " << c.id;
    }
    EXPECT_GT(controls, 0);
    EXPECT_TRUE(controlWidget(dlg, DefaultSettingsDialog::kIdPaper)->isEnabled());
    EXPECT_EQ(controlWidget(dlg, DefaultSettingsDialog::kIdAllowW) != nullptr, e == Edition::Xbase);
    dlg.destroyWindow();
  }
}
