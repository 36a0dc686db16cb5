// A report in memory whose record band holds a word-wrapped story with a
// text beside it and a text below it, under a page header and above a
// page footer. The first row's story wraps over more lines than a page
// holds; the second row's takes one line. With a New Page Line the text
// below stands on the line after it.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "tests/output/run_fixture.h"

namespace kes::test {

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
  int FetchRecord(bool first) override {
    const int status = MemoryReport::FetchRecord(first);
    if (status != 0) return status;
    std::memset(storyValue, 0, sizeof storyValue);
    const std::string story = row == 1 ? longStory : "x1";
    std::memcpy(storyValue, story.data(), std::min(story.size(), sizeof storyValue - 1));
    return 0;
  }
};

}  // namespace kes::test
