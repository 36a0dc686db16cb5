/*
 * Checks how an HTML export names the files beside its pages: a link from a page to a picture, the
 * folder for a page's images, a lookup of a file in a folder and the making of that folder. The
 * path cases are plain strings, so Windows paths are tested without touching a disk. The lookup
 * and folder tests work in scratch directories, since their results depend on what is there.
 * Results come back through an out string, which several tests fill or reuse to show that it is
 * overwritten.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "output/html_paths.h"
#include "platform/paths.h"
#include "tests/support/testsupport.h"

namespace kes {
namespace {

struct RelativeCase {
  const char* from;
  const char* to;
  const char* expect;
  int result;
};

TEST(HtmlPathHelper, RelativePathsByteForByte) {
  const RelativeCase cases[] = {
      {"C:\\Web\\Sales.htm", "C:\\Web\\Sales\\Chart 1.JPG", "Sales\\Chart 1.JPG", 1},
      {"C:\\Web\\Pages\\Sales.htm", "C:\\Web\\Images\\Logo.GIF", "..\\Images\\Logo.GIF", 1},
      {"C:\\Web\\Sales.htm", "D:\\Images\\Logo.GIF", "file:///D:\\Images\\Logo.GIF", 0},
      {"c:\\web\\a.htm", "C:\\WEB\\b.gif", "b.gif", 1},
      {"C:\\Web\\Deep\\Er\\a.htm", "C:\\Web\\b.gif", "..\\..\\b.gif", 1},
      {"\\\\srv\\share\\a.htm", "\\\\SRV\\share\\img\\b.gif", "img\\b.gif", 1},
      {"C:\\Web\\a.htm", "\\\\srv\\img\\b.gif", "file:///\\\\srv\\img\\b.gif", 0},
      {"Web\\a.htm", "Other\\b.gif", "Other\\b.gif", 0},
      {"C:\\Web\\a.htm", "b.gif", "b.gif", 1},
      {" C:\\Web\\a.htm", "C:\\Web\\x\\b.gif ", "x\\b.gif ", 1},
      // This system's own paths keep "/" and compare exactly.
      {"/home/u/web/sales.htm", "/home/u/web/sales/Chart 1.png", "sales/Chart 1.png", 1},
      {"/home/u/web/pages/s.htm", "/home/u/img/logo.gif", "../../img/logo.gif", 1},
      {"/web/s.htm", "/images/logo.gif", "/images/logo.gif", 0},
      {"/home/Web/s.htm", "/home/web/l.gif", "../web/l.gif", 1},
  };
  for (const RelativeCase& c : cases) {
    std::string out = "stale";
    EXPECT_EQ(HtmlPathHelper::MakeRelativePath(c.from, c.to, out), c.result) << c.from << " -> " << c.to;
    EXPECT_EQ(out, c.expect) << c.from << " -> " << c.to;
  }
}

// An empty target, or the page's own folder, gives an empty path and still counts as relative;
// case and a closing backslash make no difference.
TEST(HtmlPathHelper, RelativeDirectoryWithoutTargetParts) {
  std::string out = "stale";
  EXPECT_EQ(HtmlPathHelper::RelativeDirectory("C:\\Web\\", "", out), 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(HtmlPathHelper::RelativeDirectory("c:\\web", "C:\\WEB\\", out), 1);
  EXPECT_EQ(out, "");
}

// The image folder the export and its driver share: the options' own
// (from the page's folder when relative), else the page's name without
// its extension.
TEST(HtmlPathHelper, ImageDirectoryOfAPage) {
  // Here from holds the options' folder and to the page; result is not read. The dot in /web.d is
  // no extension, so that page has none to drop and gets _files added, which keeps the folder's
  // name apart from the page's.
  const RelativeCase cases[] = {
      {"images", "/web/sales.htm", "/web/images", 0},
      {"/srv/img", "/web/sales.htm", "/srv/img", 0},
      {"C:\\Img", "/web/sales.htm", "C:\\Img", 0},
      {"", "/web/sales.htm", "/web/sales", 0},
      {"", "/web.d/sales", "/web.d/sales_files", 0},
      {"images", "sales.htm", "images", 0},
  };
  for (const RelativeCase& c : cases)
    EXPECT_EQ(HtmlPathHelper::ImageDirectoryFor(c.from, c.to), c.expect) << c.from << " " << c.to;
}

TEST(HtmlPathHelper, FileExistsJoinsOneSeparator) {
  std::string dir = test::scratchDir("htmlpaths");
  test::writeFile(dir + "/logo.png", "x");
  std::string out;
  EXPECT_TRUE(HtmlPathHelper::FileExists(dir, "logo.png", out));
  EXPECT_EQ(out, dir + "/logo.png");
  EXPECT_TRUE(HtmlPathHelper::FileExists(dir + "/", "logo.png", out));
  EXPECT_EQ(out, dir + "/logo.png");
  // Only the last part of the given path is looked up in the folder; /elsewhere/pics plays no
  // part.
  EXPECT_TRUE(HtmlPathHelper::FileExistsForPath(dir, "/elsewhere/pics/logo.png", out));
  EXPECT_EQ(out, dir + "/logo.png");
  EXPECT_FALSE(HtmlPathHelper::FileExists(dir, "none.png", out));
  // With no folder the name stays bare, without a leading separator, and out is set even though
  // the file is not found.
  EXPECT_FALSE(HtmlPathHelper::FileExists("", "bare.gif", out));
  EXPECT_EQ(out, "bare.gif");
  HtmlPathHelper::FileExists("C:\\Web", "a.gif", out);
  EXPECT_EQ(out, "C:\\Web\\a.gif");
  HtmlPathHelper::FileExists("C:\\Web\\", "a.gif", out);
  EXPECT_EQ(out, "C:\\Web\\a.gif");
}

TEST(HtmlPathHelper, EnsureDirectoryMakesOnlyTheLastLevel) {
  std::string dir = test::scratchDir("htmldirs");
  HtmlPathHelper::EnsureDirectory(dir + "/images/");
  EXPECT_TRUE(isDirectory(dir + "/images"));
  HtmlPathHelper::EnsureDirectory(dir + "/images");  // already there
  EXPECT_TRUE(isDirectory(dir + "/images"));
  // The parent is absent, so nothing is made, not even the parent.
  HtmlPathHelper::EnsureDirectory(dir + "/missing/images/");
  EXPECT_FALSE(pathExists(dir + "/missing"));
  test::writeFile(dir + "/plain", "x");
  HtmlPathHelper::EnsureDirectory(dir + "/plain");
  EXPECT_EQ(test::readFile(dir + "/plain"), "x");
  HtmlPathHelper::EnsureDirectory("");
}

}  // namespace
}  // namespace kes
