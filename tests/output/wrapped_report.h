// Reports in memory with word-wrapped fields, for the run's tests.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "tests/output/run_fixture.h"

namespace kes::test {

// Places an item on a band line as the layout does: its bottom edge, the
// height of its font's line and the part of it below the baseline.
inline void place(LayoutItem* item, int bottom, int lineHeight, int descent) {
  item->bottom = bottom;
  item->top = bottom - lineHeight;
  item->lineHeight = lineHeight;
  item->descent = descent;
}

// Line 0 of a report, 360/720 inch high, 50 layout pixels from row 0 to
// row 49, in a height mode.
inline void setHeightLine(MemoryReport& r, int heightMode) {
  r.lines[0].heightMode = uint8_t(heightMode);
  r.lines[0].height = 360;
  r.lines[0].pixelHeight = 50;
  r.lines[0].bottom = 49;
  r.lines[0].baseline = 49;
}

// A record line of set height holding a wrapped story from its top (lines
// of 12 pixels from row 14: three fit above the line's bottom, the fourth
// does not) and a text on its bottom, then a line with a text below them.
inline void addSetHeightStory(MemoryReport& r, uint8_t* story) {
  r.setLines({kBandRecord, kBandRecord});
  setHeightLine(r, 1);
  place(r.field(0, 0, 0, kTextWrapped, 10, story), 14, 12, 3);
  place(r.text(0, 200, "Right"), 49, 13, 3);
  r.text(1, 0, "Below");
}
struct SetHeightReport : MemoryReport {
  uint8_t storyValue[64] = "alpha beta gamma delta epsilon";

  SetHeightReport() {
    addSetHeightStory(*this, storyValue);
    rows(1);
  }
};

// A record band holding a word-wrapped story with a text beside it and a
// text below it, under a page header and above a page footer. The first
// row's story wraps over more lines than a page holds; the second row's
// takes one line. With a New Page Line the text below stands on the line
// after it.

struct WrappedReport : MemoryReport {
  uint8_t storyValue[256] = {};
  std::string longStory;

  explicit WrappedReport(int words, bool newPageLine = false) {
    for (int i = 1; i <= words; ++i) longStory += (i > 1 ? " w" : "w") + std::string(i < 10 ? "0" : "") + std::to_string(i);
    if (newPageLine) {
      setLines({kBandPageHeader, kBandRecord, kBandRecord, kBandRecord, kBandPageFooter});
      lines[2].flags = kLineNewPage;
    } else {
      setLines({kBandPageHeader, kBandRecord, kBandRecord, kBandPageFooter});
    }
    text(0, 0, "Head");
    field(1, 0, 0, kTextWrapped, 4, storyValue);
    text(1, 200, "Beside");
    text(last - 1, 0, "Below");
    text(last, 0, "Foot");
    rows(2);
  }
  int FetchRow() override {
    const int status = MemoryReport::FetchRow();
    if (status != 0) return status;
    std::memset(storyValue, 0, sizeof storyValue);
    const std::string story = row == 1 ? longStory : "x1";
    std::memcpy(storyValue, story.data(), std::min(story.size(), sizeof storyValue - 1));
    return 0;
  }
};

}  // namespace kes::test
