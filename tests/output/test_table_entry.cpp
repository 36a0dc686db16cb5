/*
 * Drives CTableEntry through its setters and reads the results back: starting values, size
 * classes, the colour as text, style flags, the data block, notes and paths. Each test builds its
 * own entries, so their order does not matter. The state shared beyond an entry is the FaceName
 * key of the main settings, which one test writes and removes again.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "output/table_entry.h"
#include "platform/edition.h"
#include "platform/profile.h"
#include "tests/support/testsupport.h"

namespace kes {
namespace {

TEST(TableEntry, InitialValues) {
  CTableEntry e;
  EXPECT_STREQ(e.RuntimeClassName(), "CTableEntry");
  EXPECT_EQ(e.Column(), -1);
  EXPECT_EQ(e.SizeClass(), 2);
  EXPECT_EQ(e.Colour(), "#00000000");
  EXPECT_EQ(e.BandLine(), 0);
  EXPECT_EQ(e.Width(), 0);
  EXPECT_EQ(e.Flags(), 0);
  EXPECT_EQ(e.Alignment(), 0);
  EXPECT_EQ(e.Text(), "");
  EXPECT_FALSE(e.HasNotes());
  EXPECT_EQ(e.ImagePathLength(), 0);
  const void* data = &e;
  int32_t length = -1;
  // Both arguments start with values GetData must overwrite, so an untouched argument fails the
  // test.
  e.GetData(data, length);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(length, 0);
}

TEST(TableEntry, FaceNameFromTheMainSettings) {
  EXPECT_EQ(CTableEntry().FaceName(), "Arial");
  writePrivateProfileString("Defaults", "FaceName", "DejaVu Serif", editionNames().mainIni);
  EXPECT_EQ(CTableEntry().FaceName(), "DejaVu Serif");
  std::string longFace(40, 'F');
  writePrivateProfileString("Defaults", "FaceName", longFace.c_str(), editionNames().mainIni);
  EXPECT_EQ(CTableEntry().FaceName(), std::string(32, 'F'));
  // A null value removes the key, as in the Windows profile functions; a name left behind would
  // reach entries built later.
  writePrivateProfileString("Defaults", "FaceName", nullptr, editionNames().mainIni);
}

TEST(TableEntry, SizeClassOfFontSizes) {
  // Sizes stand on both sides of each limit: 139 is still class 2, 140 is class 3.
  const int cases[][2] = {{0, 1}, {80, 1}, {81, 2}, {139, 2}, {140, 3}, {249, 3}, {250, 4},
                          {359, 4}, {360, 5}, {469, 5}, {470, 6}, {569, 6}, {570, 7}, {10000, 7}};
  CTableEntry e;
  for (auto& c : cases) EXPECT_EQ(e.SizeClassOf(c[0]), c[1]) << c[0];
}

TEST(TableEntry, ColourIsRedGreenBlue) {
  CTableEntry e;
  // The low byte is red: FF, 80, 00 come out as FF8000.
  e.SetColour(0x000080FF);  // RGB(255,128,0)
  EXPECT_EQ(e.Colour(), "#FF8000");
  e.SetColour(0xFF123456);  // the high byte plays no part
  std::string out;
  e.GetColour(out);
  EXPECT_EQ(out, "#563412");
}

TEST(TableEntry, FlagsAndQueries) {
  CTableEntry e;
  e.SetBold(true);
  e.SetItalic(true);
  e.SetStrikeOut(true);
  e.SetUnderline(true);
  e.SetNumericField(true);
  e.SetWrapped(true);
  EXPECT_EQ(e.Flags(), 0x3F);
  // The argument of a query sets nothing: QueryItalic(0) leaves the italic flag on.
  e.QueryBold(1);
  e.QueryItalic(0);
  e.QueryNumericField(1);
  EXPECT_EQ(e.Flags(), 0x3F);
  e.SetItalic(false);
  e.SetWrapped(false);
  // Italic and wrapped together take 0x22 out of 0x3F.
  EXPECT_EQ(e.Flags(), 0x1D);
  int32_t v = -1;
  e.GetItalic(v);
  EXPECT_EQ(v, 0);
  e.GetUnderline(v);
  EXPECT_EQ(v, 1);
  // Single bits are checked because 0x0F alone would not show two of them swapped.
  EXPECT_EQ(TableEntryStyleFlags(0x04), kEntryUnderline);
  EXPECT_EQ(TableEntryStyleFlags(0x08), kEntryStrikeOut);
  EXPECT_EQ(TableEntryStyleFlags(0x0F), 0x0F);
}

TEST(TableEntry, DataIsAnOwnCopyFreedOnRequest) {
  CTableEntry e;
  char bytes[] = "payload";
  e.SetData(bytes, 7);
  bytes[0] = 'X';
  const void* data = nullptr;
  int32_t length = 0;
  e.GetData(data, length);
  ASSERT_EQ(length, 7);
  EXPECT_EQ(std::memcmp(data, "payload", 7), 0);
  e.FreeData();
  e.GetData(data, length);
  EXPECT_EQ(data, nullptr);
  // No bytes to copy: the length stays 0, so no reader trusts it.
  e.SetData(nullptr, 12);
  e.GetData(data, length);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(length, 0);
}

TEST(TableEntry, NotesTextAndPaths) {
  CTableEntry e;
  e.AppendNotes("a");
  e.AppendNotes("b");
  EXPECT_EQ(e.Notes(), "ab");
  e.ClearNotes();
  EXPECT_FALSE(e.HasNotes());
  e.SetText("Müller");
  EXPECT_EQ(e.Text(), "Müller");
  e.SetImagePath("img/Logo Zoom 10 x 20.png");
  EXPECT_EQ(e.ImagePathLength(), 25);
}

}  // namespace
}  // namespace kes
