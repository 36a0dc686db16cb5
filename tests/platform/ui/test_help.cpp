// Help topics open the help folder's page for the topic, when there is one.
#include <gtest/gtest.h>

#include "platform/ui/help.h"
#include "platform/ui/scripted_host.h"
#include "tests/support/testsupport.h"

namespace kes {
namespace {

TEST(Help, TopicOpensItsPageElseTheContentsElseSaysThereIsNone) {
  ScriptedDialogHost host;
  int told = 0;
  setNoHelpHandler([&told] { ++told; });
  std::string folder = test::scratchDir("help");
  test::writeFile(folder + "/1062.HTML", "<p>Message boxes</p>");
  test::writeFile(folder + "/index.html", "<p>Contents</p>");
  EXPECT_TRUE(showHelpTopic(folder, 1062));
  // A topic without its page: the contents.
  EXPECT_FALSE(showHelpTopic(folder, 1063));
  EXPECT_TRUE(showHelpContents(folder));
  ASSERT_EQ(host.openedPages().size(), 3u);
  EXPECT_EQ(host.openedPages()[0], folder + "/1062.HTML");
  EXPECT_EQ(host.openedPages()[1], folder + "/index.html");
  EXPECT_EQ(told, 0);
  // No help installed: the user is told, nothing opens.
  EXPECT_FALSE(showHelpTopic(folder + "/missing", 1062));
  EXPECT_FALSE(showHelpTopic("", 1062));
  EXPECT_FALSE(showHelpContents(""));
  EXPECT_EQ(told, 3);
  EXPECT_EQ(host.openedPages().size(), 3u);
  setNoHelpHandler(nullptr);
}

}  // namespace
}  // namespace kes
