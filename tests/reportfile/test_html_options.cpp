// The HTML export's option record: defaults, copy, apply and equality.
#include <gtest/gtest.h>

#include <functional>

#include "reportfile/report_writer.h"

using namespace kes;

TEST(HtmlOptions, Defaults) {
  const HtmlExportOptions h;
  EXPECT_EQ(h.backgroundKind, 1);
  EXPECT_EQ(h.tableBorder, 0);
  EXPECT_EQ(h.borderWidth, 1);
  EXPECT_EQ(h.backgroundColour, 0xFFFFFFu);
  EXPECT_EQ(h.openInBrowser, 1);
  EXPECT_EQ(h.viewSettingA, 0);
  EXPECT_EQ(h.viewSettingB, 1);
  EXPECT_EQ(h.imageFormat, "JPG");
  EXPECT_TRUE(h.outputName.empty() && h.secondName.empty() && h.imageDirectory.empty() && h.backgroundImage.empty());
  // The derived colour the driver writes is the default white, not black:
  // a report that never stored HTML options exported black on black.
  EXPECT_EQ(h.backgroundRed, 255);
  EXPECT_EQ(h.backgroundGreen, 255);
  EXPECT_EQ(h.backgroundBlue, 255);
}

TEST(HtmlOptions, ApplyFillsTheDerivedMembers) {
  struct Case {
    int32_t tableBorder, borderWidth;
    uint32_t colour;
    int32_t inEffect, red, green, blue;
  } cases[] = {
      {1, 7, 0x00332211, 7, 0x11, 0x22, 0x33},
      {0, 7, 0x00FFFFFF, 0, 255, 255, 255},
      {1, 100, 0x00000080, 100, 128, 0, 0},
  };
  for (const Case& k : cases) {
    HtmlExportOptions h;
    h.tableBorder = k.tableBorder;
    h.borderWidth = k.borderWidth;
    h.backgroundColour = k.colour;
    h.backgroundImage = "/pics/back.gif";
    h.Apply();
    EXPECT_EQ(h.borderInEffect, k.inEffect);
    EXPECT_EQ(h.backgroundRed, k.red);
    EXPECT_EQ(h.backgroundGreen, k.green);
    EXPECT_EQ(h.backgroundBlue, k.blue);
    EXPECT_EQ(h.backgroundImagePath, "/pics/back.gif");
  }
  // The driver's copy of the image path holds 260 characters.
  HtmlExportOptions h;
  h.backgroundImage.assign(400, 'p');
  h.Apply();
  EXPECT_EQ(h.backgroundImagePath.size(), 260u);
}

// Each edited member, changed: the copy carries it and equality sees it.
TEST(HtmlOptions, CopyAndEqualityCoverEveryEditedMember) {
  const std::function<void(HtmlExportOptions&)> edits[] = {
      [](HtmlExportOptions& h) { h.backgroundKind = 0; },
      [](HtmlExportOptions& h) { h.tableBorder = 1; },
      [](HtmlExportOptions& h) { h.borderWidth = 9; },
      [](HtmlExportOptions& h) { h.backgroundImage = "b.gif"; },
      [](HtmlExportOptions& h) { h.backgroundColour = 0x808080; },
      [](HtmlExportOptions& h) { h.outputName = "out.htm"; },
      [](HtmlExportOptions& h) { h.secondName = "second"; },
      [](HtmlExportOptions& h) { h.viewSettingA = 1; },
      [](HtmlExportOptions& h) { h.imageDirectory = "/web/img"; },
      [](HtmlExportOptions& h) { h.openInBrowser = 0; },
      [](HtmlExportOptions& h) { h.viewSettingB = 0; },
      [](HtmlExportOptions& h) { h.imageFormat = "png"; },
  };
  for (size_t i = 0; i < std::size(edits); ++i) {
    HtmlExportOptions edited;
    edits[i](edited);
    EXPECT_FALSE(edited == HtmlExportOptions()) << i;
    HtmlExportOptions copy;
    copy.CopyFrom(edited);
    EXPECT_TRUE(copy == edited) << i;
  }
  // The derived members are neither copied nor compared.
  HtmlExportOptions applied;
  applied.tableBorder = 1;
  applied.borderWidth = 4;
  applied.Apply();
  HtmlExportOptions copy;
  copy.CopyFrom(applied);
  EXPECT_EQ(copy.borderInEffect, 0);
  EXPECT_TRUE(copy == applied);
}
