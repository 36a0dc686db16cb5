// File Properties on both dialog hosts: each box takes 255 characters as
// they are typed, the multi-line Comments too, and OK keeps what the box
// showed; Cancel keeps the summary as it was.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dialogs/report/file_properties.h"
#include "document/kes_doc.h"
#include "reportfile/summary_info.h"
#include "tests/platform/ui/both_hosts.h"

using namespace kes;

namespace {

// Runs one typing scenario on the scripted host and on the Qt back end, as the test parameter
// chooses. SetUp creates the scripted host for the first and clears the dialog host for the
// second, where the host member stays null and is handed on as null. For each box the test fills a
// fresh summary, works the dialog through a user object common to both hosts, then compares the
// text shown with the summary left behind.
struct FileProperties : ::testing::TestWithParam<test::HostKind> {
  std::unique_ptr<ScriptedDialogHost> host;
  CKesDoc doc;
  void SetUp() override {
    test::ensureApp();
    if (GetParam() == test::HostKind::Scripted) host = std::make_unique<ScriptedDialogHost>();
    else setDialogHost(nullptr);
  }
};

TEST_P(FileProperties, BoxesStopAtTheirLimitWhileTyping) {
  struct Case {
    int box;
    std::string SummaryInformation::*text;
    int button;
  };
  const Case cases[] = {
      {1101, &SummaryInformation::comments, kIdOk},  // multi-line
      {1104, &SummaryInformation::title, kIdOk},
      {1102, &SummaryInformation::author, kIdCancel},
  };
  for (const Case& k : cases) {
    SummaryInformation summary;
    summary.*k.text = "before";
    std::string shown;
    bool ok = false;
    test::workDialog(
        GetParam(), host.get(), {"#132", "File Properties"},
        [&](test::BoxUser& user) {
          // Selects the six letters of "before" so that typing replaces them: of the 300 letters
          // typed 255 stay, with nothing of the old text.
          user.select(k.box, 0, 6);
          user.type(k.box, std::string(300, 'c'));
          shown = user.text(k.box);
          user.click(k.button);
        },
        [&] { ok = RunFilePropertiesDialog(doc, summary); });
    EXPECT_EQ(shown, std::string(255, 'c')) << k.box;
    EXPECT_EQ(ok, k.button == kIdOk) << k.box;
    EXPECT_EQ(summary.*k.text, k.button == kIdOk ? std::string(255, 'c') : std::string("before")) << k.box;
  }
}

INSTANTIATE_TEST_SUITE_P(BothHosts, FileProperties, ::testing::Values(test::HostKind::Scripted, test::HostKind::Qt),
                         test::hostKindName);

}  // namespace
