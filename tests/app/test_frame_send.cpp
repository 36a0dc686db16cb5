// File > Send in both programs through the main window: the report file
// as saved goes to a new message of the user's mail program (a recording
// xdg-email on a private PATH), under its own name. A report that was
// never saved, or a desktop without a mail program, has it greyed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/app/program_frame.h"
#include "tests/support/recording_program.h"

using namespace kes;
using kes::test::ProgramFrame;
using kes::test::ScopedEnv;

namespace {

constexpr uint32_t kSendCommand = 57612, kSaveAsCommand = 30020, kClearCommand = 30140;

}  // namespace

TEST(FrameSend, SendMailsTheSavedReportFile) {
  ASSERT_TRUE(test::sampleDatabase());
  for (Edition e : {Edition::Sql, Edition::Xbase}) {
    SCOPED_TRACE(e == Edition::Sql ? "ksq" : "kxb");
    const std::string dir = test::scratchDir("frame_send");
    // The copies handed to the mail program go to a folder of the test's.
    ScopedEnv tmp("TMPDIR", dir);
    ProgramFrame p(e, {}, test::sampleOrdersScript(e, "[PageHeader]\nTextField=\"Orders\",F,0\n"
                                                      "[Record]\nCharField=ORDNO,F,0\n"));
    ASSERT_TRUE(p.started);
    CKesDoc& doc = p.doc();
    test::RecordingProgram xdg("xdg-email", 0);

    // Never saved: nothing to send.
    p.openMenus();
    ASSERT_NE(p.menuAction(kSendCommand), nullptr);
    EXPECT_FALSE(p.menuAction(kSendCommand)->isEnabled());

    const std::string saved = dir + (e == Edition::Sql ? "/orders.ksq" : "/orders.kxb");
    p.host.answerFile(saved);
    ASSERT_TRUE(p.choose(kSaveAsCommand));
    const std::string onDisk = test::readFile(saved);
    ASSERT_FALSE(onDisk.empty());
    // A change not saved yet: the file as saved is what goes.
    doc.SetItemSelected(doc.composite()->readingHead(), true);
    ASSERT_TRUE(p.choose(kClearCommand));
    ASSERT_TRUE(doc.IsModified());

    ASSERT_TRUE(p.choose(kSendCommand));
    const std::vector<std::string> args = xdg.args();
    ASSERT_EQ(args.size(), 3u) << testing::PrintToString(args);
    EXPECT_EQ(args[0], "--utf8");
    EXPECT_EQ(args[1], "--attach");
    EXPECT_EQ(args[2].substr(args[2].rfind('-') + 1), e == Edition::Sql ? "orders.ksq" : "orders.kxb");
    EXPECT_EQ(args[2].rfind(dir + "/kestrin-mail-", 0), 0u) << args[2];
    EXPECT_EQ(test::readFile(args[2]), onDisk);
    // The report stays as it was.
    EXPECT_EQ(doc.m_szReportPath, saved);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(p.messages().empty()) << testing::PrintToString(p.messages());

    // A mail program that finds no mail tool says so.
    {
      test::RecordingProgram none("xdg-email", 3);
      ASSERT_TRUE(p.choose(kSendCommand));
      EXPECT_EQ(p.messages(),
                std::vector<std::string>{"No mail program could be started: the file was not mailed."});
    }
    // No mail program on the PATH: greyed.
    {
      ScopedEnv path("PATH", test::scratchDir("no_mail_program"));
      p.openMenus();
      EXPECT_FALSE(p.menuAction(kSendCommand)->isEnabled());
    }
    p.host.answer(kIdNo);  // the change is not saved
    EXPECT_TRUE(p.host.problems().empty()) << testing::PrintToString(p.host.problems());
  }
}
