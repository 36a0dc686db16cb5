// The Xbase program's main frame offscreen over a report a script builds
// on a dBASE table the test writes: by default ORDERS.DBF of one row,
// "Orders" in the page header, NAME and AMOUNT on the record line.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/kes_app.h"
#include "app/main_frame.h"
#include "app/new_report_links.h"
#include "dialogs/report/new_report_flow.h"
#include "document/kes_doc.h"
#include "platform/commands/menus.h"
#include "platform/edition.h"
#include "platform/ui/scripted_host.h"
#include "samples/writers/dbf_writer.h"
#include "tests/app/edition_scope.h"
#include "tests/support/testsupport.h"

namespace kes::test {

struct LayoutFrameReport : ::testing::Test {
  // The application object comes before every window and the program.
  struct AppFirst {
    AppFirst() { test::ensureApp(); }
  } appFirst;
  test::EditionScope edition{Edition::Xbase};
  ScriptedDialogHost host;
  CKesApp app;
  CKesDoc& doc = app.doc();
  std::unique_ptr<CMainFrame> frame;
  std::string dir;

  // The table's fields and records, and the script's sections after
  // [Report] (which names the table).
  void build(const char* folder, const ixw::DbfLayout& layout, const std::vector<std::string>& records,
             const std::string& sections) {
    ASSERT_TRUE(doc.CreateReportObjects());
    ASSERT_TRUE(doc.LoadSettings());
    InstallNewReportLinks(doc);
    dir = test::scratchDir(folder);
    test::writeFile(dir + "/ORDERS.DBF", ixw::dbfFile(layout, records));
    test::writeFile(dir + "/orders.kss", "[Report]\nMasterTable=" + dir + "/ORDERS.DBF\n" + sections);
    frame = std::make_unique<CMainFrame>(app);
    frame->resize(1000, 700);
    frame->show();
    std::string master;
    ASSERT_TRUE(GetScriptMasterTable(doc, dir + "/orders.kss", master));
    doc.m_newReportMode = 10;
    ASSERT_EQ(NewReportFlow(doc, master, false, false, false), 1) << firstMessage();
  }
  void build(const char* folder) {
    ixw::DbfLayout layout;
    layout.fields = {{"NAME", 'C', 20, 0}, {"AMOUNT", 'N', 10, 2}};
    build(folder, layout, {ixw::recordBytes(false, {ixw::charValue("Ann", 20), ixw::numberValue(1.5, 10, 2)})},
          "[PageHeader]\nTextField=\"Orders\",F,0,0,B\n"
          "[Record]\nCharField=NAME,F,0.5\nNumField=AMOUNT,F,3,0,,8,2,0\n");
  }
  // Save As in the scratch folder, a new report, Open of the saved file.
  void saveAndReopen(const std::string& name) {
    const std::string saved = dir + "/" + name;
    std::remove(saved.c_str());
    host.answerFile(saved);
    doc.OnSaveReportAs();
    ASSERT_EQ(doc.pathName(), saved) << firstMessage();
    doc.ResetReport(true);
    ASSERT_EQ(doc.OnOpenDocument(saved), 1) << firstMessage();
    QCoreApplication::processEvents();
  }
  std::string firstMessage() const { return host.messages().empty() ? "" : host.messages()[0].text; }
  // The menu item of a command, its state brought up to date.
  QAction* menuCommand(uint32_t id) const {
    for (QMenu* m : frame->menuBar()->findChildren<QMenu*>()) {
      updateMenu(m, frame->router());
      for (QAction* a : m->actions())
        if (actionCommand(a) == id) return a;
    }
    return nullptr;
  }
  void TearDown() override { frame.reset(); }
};

}  // namespace kes::test
