// A program started as its main starts it, with the main frame its
// start-up makes: the SQL edition installs its data layer through the
// same set-up ksq's main hands to start-up. Helpers drive the frame as a
// user does: menu commands, keys and clicks on the real widgets.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/kes_app.h"
#include "app/main_frame.h"
#include "app/preview.h"
#include "app/sql_edition.h"
#include "app/status_bar.h"
#include "data/sql/composite_sql.h"
#include "document/kes_doc.h"
#include "document/rep_io.h"
#include "layout/layout_views.h"
#include "platform/commands/menus.h"
#include "platform/library_manager.h"
#include "platform/profile.h"
#include "platform/ui/dialog.h"
#include "platform/ui/scripted_host.h"
#include "tests/app/edition_scope.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/support/odbc_sandbox.h"
#include "tests/support/testsupport.h"

namespace kes::test {

struct IniKey {
  const char* section;
  const char* key;
  std::string value;
};

// The answers of Database > Joins for a new join of the master table
// (SQL edition): the table chosen in the table list, the master's field
// keyed to the table's first field, the Joins list closed.
inline void answerNewJoin(ScriptedDialogHost& host, const std::string& table, const std::string& fromField) {
  host.onDialog("ListTables", [table](Dialog& d) {
    d.userSelect(200, d.findStringExact(200, -1, table));
    d.userClick(kIdOk);
  });
  host.onDialog("#10099", [fromField](Dialog& d) {
    for (int row = 0; row < d.rowCount(1241); ++row)
      if (d.rowText(1241, row, 0).substr(2) == fromField) d.userSelectRow(1241, row);
    d.userClick(kIdOk);
  });
  host.onDialog("#10142", [](Dialog& d) {
    d.userSelectRow(1241, 0);
    d.userClick(kIdOk);
  });
  host.onDialog("#10144", [](Dialog& d) {
    d.userClick(1289);
    d.userClick(1027);
    d.userClick(1028);
    d.userClick(kIdOk);
  });
  host.onDialog("DRel", [](Dialog& d) {
    d.runPosted();
    d.userClick(kIdCancel);
  });
}

struct ProgramStart {
  EditionScope edition;
  ScriptedDialogHost host;
  CKesApp app;
  SqlDataLayer layer;  // made after the application, gone before it
  bool started = false;
  // keys go into fresh settings; a command line names what the program
  // opens; keepSettings starts again over the settings a start before
  // left (its recent files, its recovery file); answers queues what the
  // user answers while the program starts.
  explicit ProgramStart(Edition e, const std::vector<IniKey>& keys = {}, const std::string& commandLine = {},
                        bool keepSettings = false, const std::function<void(ScriptedDialogHost&)>& answers = {})
      : edition(e) {
    if (answers) answers(host);
    ensureApp();
    odbcSandbox();
    const std::string ini = libraryManager().iniPath();
    if (!keepSettings) std::remove(profilePath(ini).c_str());
    for (const IniKey& k : keys) writePrivateProfileString(k.section, k.key, k.value.c_str(), ini);
    if (e == Edition::Sql) app.m_editionSetup = layer.setup();
    app.SetCommandLine(commandLine);
    started = app.InitInstance();
  }
  ~ProgramStart() { app.DestroyMainFrame(); }
  CKesDoc& doc() { return app.doc(); }
  CKesRepIO& io() { return *app.doc().repIO(); }
  KesCompositeSql& sql() { return *layer.data(); }
  CMainFrame& frame() { return *app.mainFrame(); }
  // Connects a test source and makes it current.
  void use(const char* source) {
    ASSERT_EQ(sql().ConnectDataSource(source, 0, 1, nullptr), 1);
    sql().SelectDataSource(source);
  }
  void run(const std::string& text) {
    char error[256] = {0};
    ASSERT_EQ(sql().ExecuteStatement(text.c_str(), error, sizeof error), 0) << text << ": " << error;
    sql().EndStatement();
  }
  std::string prompt() { return app.mainFrame()->statusBar()->promptText(); }
  std::vector<std::string> dialogsShown() const {
    std::vector<std::string> names;
    for (const auto& d : host.dialogs()) names.push_back(d.name);
    return names;
  }
  // The frame's menu item or tool button of a command, its state brought
  // up to date (a menu as it opens, so that File lists its recent files;
  // the bars as the idle time does); null when none holds it.
  QAction* commandItem(uint32_t id) {
    for (QMenu* m : frame().menuBar()->findChildren<QMenu*>()) {
      Q_EMIT m->aboutToShow();
      updateMenu(m, frame().router());
      for (QAction* a : m->actions())
        if (actionCommand(a) == id) return a;
    }
    app.OnIdle(0);
    for (QToolBar* bar : frame().findChildren<QToolBar*>())
      for (QAction* a : bar->actions())
        if (actionCommand(a) == id) return a;
    return nullptr;
  }
  // Chooses a menu item or tool button as a click does: false when it is
  // missing or greyed.
  bool choose(uint32_t id) {
    QAction* a = commandItem(id);
    if (!a || !a->isEnabled()) return false;
    a->trigger();
    QApplication::processEvents();
    return true;
  }
  // Turns the event loop until done answers true (bounded against a hang
  // only); the last answer.
  static bool waitFor(const std::function<bool()>& done) {
    return waitUntil(done, kHangBound, std::chrono::milliseconds(10));
  }
  void answerNewJoin(const std::string& table, const std::string& fromField) {
    test::answerNewJoin(host, table, fromField);
  }
  // File > Print Preview; look sees the preview once it shows its first
  // page and waits, and the preview is then closed. False when no
  // preview showed.
  bool preview(const std::function<void(CPreview&)>& look = {}) {
    bool shown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      CPreview* v = dynamic_cast<CPreview*>(frame().previewView());
      if (!v || !v->m_waiting || v->m_busy || shown) return;
      shown = true;
      if (look) look(*v);
      v->OnCommand(kCmdPreviewClose);
    });
    watch.start(10);
    const bool chose = choose(CKesView::kCmdFilePrintPreview);
    waitFor([&] { return !doc().m_bPreviewOpen; });
    watch.stop();
    return chose && shown;
  }
  // The Print button onto the PDF printer, which asks for its file: the
  // PDF's text, empty when none was written.
  std::string printToPdf(const std::string& pdf) {
    std::remove(pdf.c_str());
    host.answerFile(pdf);
    if (!choose(CKesView::kCmdFilePrintNow)) return {};
    if (!waitFor([&] { return fileExists(pdf) && doc().m_busy == 0; })) return {};
    return pdfText(pdf);
  }
  std::string firstMessage() const { return host.messages().empty() ? "" : host.messages()[0].text; }
};

}  // namespace kes::test
