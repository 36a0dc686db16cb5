/*
 * Drives the password dialog in its set and verify modes and checks what reaches the document. The
 * fixture installs the report dialogs on a document, and its run() registers a script under the
 * dialog's id before calling RunSecurityDialog, so the script acts as the user while the call is
 * in progress. Set mode replaces the stored passwords on OK, while verify mode just compares and
 * answers 1 or 0. The last test goes through the command router instead, since marking the
 * document as changed belongs to the command and not to the dialog call.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "dialogs/report/install_report_dialogs.h"
#include "dialogs/report/security_dialog.h"
#include "document/kes_doc.h"
#include "platform/commands/commands.h"
#include "platform/ui/scripted_host.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {
struct SecurityFixture : ::testing::Test {
  ScriptedDialogHost host;
  CKesDoc doc;
  SecurityFixture() {
    kes::test::ensureApp();
    InstallReportDialogs(doc);
  }
  // Runs the dialog with a script that types the two entries (null: leave
  // it) and presses a button.
  int run(int mode, const char* designer, const char* runtime, int button = kIdOk,
          std::function<void(Dialog&)> check = {}) {
    // Captured by value because the host keeps the script. The two texts are still bare pointers,
    // so they must live until the dialog has run; a temporary string in the call to run() does.
    host.onDialog("#10086", [=](Dialog& d) {
      // Runs before anything is typed, so it sees the dialog as it opened.
      if (check) check(d);
      // An empty string is typed and clears the entry, while null leaves it alone, as a hidden
      // entry needs.
      if (designer) d.userType(SecurityDialog::kIdDesignerEdit, designer);
      if (runtime) d.userType(SecurityDialog::kIdRuntimeEdit, runtime);
      d.userClick(button);
    });
    return doc.RunSecurityDialog(mode);
  }
};
}  // namespace

TEST_F(SecurityFixture, SetModeShowsAndReplacesThePasswords) {
  doc.m_strDesignerPassword = "Old";
  EXPECT_EQ(run(kSecuritySet, "NewDesign", "", kIdOk, [](Dialog& d) {
              EXPECT_EQ(d.caption(), "Security");
              EXPECT_EQ(d.text(SecurityDialog::kIdDesignerLabel), "Set Designer Password:");
              EXPECT_EQ(d.text(SecurityDialog::kIdRuntimeLabel), "Set Runtime Password:");
              // Set mode loads the current password into the entry; verify mode opens with it
              // empty.
              EXPECT_EQ(d.text(SecurityDialog::kIdDesignerEdit), "Old");
              EXPECT_TRUE(d.isVisible(SecurityDialog::kIdNote));
              EXPECT_NE(d.control(SecurityDialog::kIdDesignerEdit)->flags & kCtlPassword, 0u);
            }),
            1);
  EXPECT_EQ(doc.m_strDesignerPassword, "NewDesign");
  EXPECT_EQ(doc.m_strRuntimePassword, "");
  // The dialog call leaves the flag alone even though the password changed; the File > Security
  // command sets it.
  EXPECT_FALSE(doc.IsModified());

  // At most 30 characters are taken.
  EXPECT_EQ(run(kSecuritySet, std::string(40, 'L').c_str(), "Run"), 1);
  EXPECT_EQ(doc.m_strDesignerPassword, std::string(30, 'L'));
  EXPECT_EQ(doc.m_strRuntimePassword, "Run");

  // Cancel keeps them.
  EXPECT_EQ(run(kSecuritySet, "X", "Y", kIdCancel), 0);
  EXPECT_EQ(doc.m_strRuntimePassword, "Run");
}

TEST_F(SecurityFixture, VerifyModeAsksForWhatIsSet) {
  doc.m_strDesignerPassword = "Design";
  doc.m_strRuntimePassword = "Run";
  auto both = [](Dialog& d) {
    EXPECT_EQ(d.text(SecurityDialog::kIdDesignerLabel), "Verify Designer Password:");
    EXPECT_EQ(d.text(SecurityDialog::kIdRuntimeLabel), "Verify Runtime Password:");
    EXPECT_EQ(d.text(SecurityDialog::kIdDesignerEdit), "");
    EXPECT_FALSE(d.isVisible(SecurityDialog::kIdNote));
    EXPECT_EQ(d.focusId(), SecurityDialog::kIdDesignerEdit);
  };
  EXPECT_EQ(run(kSecurityVerify, "Design", "Run", kIdOk, both), 1);
  EXPECT_EQ(run(kSecurityVerify, "design", "Run"), 0);  // case counts
  // An empty entry does not pass while a runtime password is set.
  EXPECT_EQ(run(kSecurityVerify, "Design", ""), 0);
  // Cancel gives 0 even with both passwords right.
  EXPECT_EQ(run(kSecurityVerify, "Design", "Run", kIdCancel), 0);
  EXPECT_EQ(doc.m_strDesignerPassword, "Design");  // verifying changes nothing

  // Only a runtime password: the designer entry is hidden and left empty.
  doc.m_strDesignerPassword.clear();
  EXPECT_EQ(run(kSecurityVerify, nullptr, "Run", kIdOk, [](Dialog& d) {
              EXPECT_FALSE(d.isVisible(SecurityDialog::kIdDesignerEdit));
              EXPECT_FALSE(d.isVisible(SecurityDialog::kIdDesignerLabel));
              EXPECT_TRUE(d.isVisible(SecurityDialog::kIdRuntimeEdit));
              EXPECT_EQ(d.focusId(), SecurityDialog::kIdRuntimeEdit);
            }),
            1);
  // Only a designer password: the runtime entry is hidden.
  doc.m_strDesignerPassword = "Design";
  doc.m_strRuntimePassword.clear();
  EXPECT_EQ(run(kSecurityVerify, "Design", nullptr, kIdOk,
                [](Dialog& d) { EXPECT_FALSE(d.isVisible(SecurityDialog::kIdRuntimeEdit)); }),
            1);
  // The host gathers its problems over all the runs above, so one check at the end covers them.
  EXPECT_TRUE(host.problems().empty());
}

TEST_F(SecurityFixture, HelpShowsItsTopic) {
  std::string help = kes::test::scratchDir("help");
  // The help file is a folder here, and the page is found by its topic number, 1146.
  kes::test::writeFile(help + "/1146.html", "<p>Security</p>");
  doc.dialogs().SetHelpFile(help);
  host.onDialog("#10086", [](Dialog& d) {
    d.userClick(kIdDialogHelp);
    // Help leaves the dialog open, so the script still has to close it.
    d.userClick(kIdCancel);
  });
  EXPECT_EQ(doc.RunSecurityDialog(kSecuritySet), 0);
  ASSERT_FALSE(host.openedPages().empty());
  EXPECT_NE(host.openedPages().back().find("1146"), std::string::npos);
}

// File > Security runs the dialog in set mode; new passwords are a change
// to save, the same ones or Cancel are not.
TEST_F(SecurityFixture, SecurityCommandSetsThePasswords) {
  ASSERT_TRUE(doc.CreateReportObjects());
  doc.m_bReportLoaded = true;
  CommandRouter router;
  // Only the document's message map is on the route, so a handled command was handled there.
  router.setRoute({&doc.GetMessageMap()});
  const struct {
    // The cases share one document and depend on their order. The password starts empty: the
    // cancelled "Design" leaves it so, "" with OK then matches it, and only the last case changes
    // it.
    const char* designer;
    int button;
    bool modified;
  } cases[] = {{"Design", kIdCancel, false}, {"", kIdOk, false}, {"Design", kIdOk, true}};
  for (const auto& k : cases) {
    doc.SetModifiedFlag(false);
    host.onDialog("#10086", [&](Dialog& d) {
      EXPECT_EQ(d.text(SecurityDialog::kIdDesignerLabel), "Set Designer Password:");
      d.userType(SecurityDialog::kIdDesignerEdit, k.designer);
      d.userClick(k.button);
    });
    // True says that the command was handled, also when the user cancels.
    EXPECT_TRUE(router.send(32830));
    EXPECT_EQ(doc.IsModified(), k.modified) << k.designer << k.button;
  }
  EXPECT_EQ(doc.m_strDesignerPassword, "Design");
  // The flag was set by hand, so it is taken back before the document is destroyed.
  doc.m_bReportLoaded = false;
}
