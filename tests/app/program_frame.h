// A program started as its main starts it (the SQL edition with its data
// layer), its main window up offscreen with the title screen gone, and
// the dialogs scripted (or, asked for, the real Qt windows with the main
// window shown and active): what a person does goes through the frame's
// real menus, keys and toolbar.
#pragma once

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTest>
#include <QToolBar>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/kes_app.h"
#include "app/main_frame.h"
#include "app/sql_edition.h"
#include "document/kes_doc.h"
#include "layout/layout_views.h"
#include "platform/commands/menus.h"
#include "platform/edition.h"
#include "platform/library_manager.h"
#include "platform/profile.h"
#include "platform/ui/dialog.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/qt_host.h"
#include "platform/ui/scripted_host.h"
#include "tests/app/edition_scope.h"
#include "tests/support/odbc_sandbox.h"
#include "tests/support/testsupport.h"

namespace kes::test {

// The sample ORDERS.DBF of the demo's data (test::sampleDatabase writes it).
inline std::string sampleOrdersTable() { return odbcSandbox().dir + "/samples/dbase3/ORDERS.DBF"; }

// What a program (a reader of the files under test) prints, having
// ended with 0.
inline std::string programOutput(const std::string& program, const QStringList& args) {
  QProcess p;
  p.start(QString::fromStdString(program), args);
  EXPECT_TRUE(p.waitForFinished(kHangBoundMs)) << program;
  EXPECT_EQ(p.exitCode(), 0) << program << " " << p.readAllStandardError().toStdString();
  return p.readAllStandardOutput().toStdString();
}

// A report script over the sample orders (the SQL edition's through the
// source KesSamples, the demo's data) with the sections of body.
inline std::string sampleOrdersScript(Edition e, const std::string& body) {
  const std::string path = scratchDir("frame_script") + "/orders.kss";
  const std::string data =
      e == Edition::Sql ? "DataSource=KesSamples\nMasterTable=orders\n" : "MasterTable=" + sampleOrdersTable() + "\n";
  writeFile(path, "[Report]\n" + data + body);
  return path;
}

struct ProgramFrame {
  struct Setting {
    const char* section;
    const char* key;
    std::string value;
  };
  EditionScope edition;
  ScriptedDialogHost host;
  CKesApp app;
  SqlDataLayer layer;  // made after the application, gone before it
  std::unique_ptr<QtDialogHost> windows;  // the real windows, when asked for
  bool started = false;

  // commandLine: what follows the program's name (a report script, ...);
  // realWindows: the dialogs are the Qt windows instead of scripts.
  explicit ProgramFrame(Edition e, const std::vector<Setting>& settings = {}, const std::string& commandLine = {},
                        bool realWindows = false)
      : edition(e) {
    ensureApp();
    if (realWindows) {
      windows = std::make_unique<QtDialogHost>();
      setDialogHost(windows.get());
    }
    odbcSandbox();
    const std::string ini = libraryManager().iniPath();
    std::remove(profilePath(ini).c_str());
    for (const char* f : {"ksq.ini", "kxb.ini"}) std::remove(profilePath(f).c_str());
    for (const Setting& s : settings) writePrivateProfileString(s.section, s.key, s.value.c_str(), ini);
    if (e == Edition::Sql) app.m_editionSetup = layer.setup();
    app.SetCommandLine(commandLine);
    started = app.InitInstance();
    if (started && frame() && frame()->titleTimer().isActive()) frame()->OnTitleTimer();
    if (frame()) frame()->resize(1000, 700);
    if (windows && frame()) {
      frame()->show();
      frame()->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(frame(), kHangBoundMs));
    }
  }
  ~ProgramFrame() {
    app.DestroyMainFrame();
    // Another frame of the same test gets working modal windows.
    clearQuitRequest();
    if (windows) setDialogHost(&host);
    std::remove(profilePath(libraryManager().iniPath()).c_str());
  }
  CMainFrame* frame() const { return app.mainFrame(); }
  CKesDoc& doc() { return app.doc(); }

  // The menu bar's entry of a command (null: none).
  QAction* menuAction(uint32_t id) const {
    for (QMenu* m : frame()->menuBar()->findChildren<QMenu*>())
      for (QAction* a : m->actions())
        if (actionCommand(a) == id) return a;
    return nullptr;
  }
  // Opens the menus as a person would, so each entry takes its state.
  void openMenus() const {
    for (QMenu* m : frame()->menuBar()->findChildren<QMenu*>()) updateMenu(m, frame()->router());
  }
  // Chooses a menu entry: false when it is greyed (nothing runs).
  bool choose(uint32_t id) const {
    openMenus();
    QAction* a = menuAction(id);
    if (!a || !a->isEnabled()) return false;
    a->trigger();
    return true;
  }
  QWidget* toolButton(uint32_t id) const {
    for (QAction* a : frame()->mainToolBar()->actions())
      if (actionCommand(a) == id) return frame()->mainToolBar()->widgetForAction(a);
    return nullptr;
  }
  // A key as the layout view receives it.
  void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
    QTest::keyClick(frame()->layoutView(), k, modifiers);
  }
  std::vector<std::string> dialogsShown() const {
    std::vector<std::string> names;
    for (const auto& d : host.dialogs()) names.push_back(d.name);
    return names;
  }
  // What the data choice of a new report asks, answered: the Xbase
  // edition's file dialog takes the sample ORDERS.DBF; the SQL edition's
  // source list takes KesSamples and its table list the orders.
  void answerNewReportData() {
    if (isXbase()) {
      host.answerFile(sampleOrdersTable());
      return;
    }
    constexpr int kIdList = 200;
    host.onDialog("DSlist", [](Dialog& d) {
      d.userSelect(kIdList, d.findStringExact(kIdList, -1, "KesSamples"));
      d.userClick(kIdOk);
    });
    host.onDialog("ListTables", [](Dialog& d) {
      d.userSelect(kIdList, d.findStringExact(kIdList, -1, "orders"));
      d.userClick(kIdOk);
    });
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> texts;
    for (const auto& m : host.messages()) texts.push_back(m.text);
    return texts;
  }
  // File > Export into the file from the Export sheet: the type's radio
  // (and the text data kind's, when given) clicked, the name typed, OK.
  // Whether the file is there afterwards; the messages of the run are
  // messages().
  bool exportFromSheet(int type, const std::string& file, int kind = 0) {
    constexpr int kIdFileName = 1197;
    constexpr uint32_t kCmdExport = 30060;
    host.clearMessages();
    host.onSheet("Export", [&](PropertySheet& sheet) {
      sheet.page(0)->userClick(type);
      if (kind) sheet.page(0)->userClick(kind);
      sheet.page(0)->userType(kIdFileName, file);
      EXPECT_TRUE(sheet.userOk());
    });
    return choose(kCmdExport) && fileExists(file);
  }
};

}  // namespace kes::test
