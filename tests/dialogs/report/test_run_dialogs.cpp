// The run dialogs' posted counters: a counter posted again before the
// dialog took the last one replaces it, so a long run queues one event per
// counter instead of one per tenth record, and the dialog shows the latest.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <utility>
#include <vector>

#include "dialogs/report/run_dialogs.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

const DialogTemplate kTemplate{"", 1, "", {}};

struct Recorder final : RunMessageDialog {
  Recorder() : RunMessageDialog(kTemplate) {}
  std::vector<std::pair<int, intptr_t>> seen;
  void onMessage(int message, uintptr_t wParam, intptr_t lParam) override {
    seen.emplace_back(message, message == kMsgCopy ? intptr_t(wParam) : lParam);
  }
};

TEST(RunDialogs, PostedCountersCoalesceToTheLatestValue) {
  test::ensureApp();
  Recorder d;
  for (intptr_t records = 10; records <= 100000; records += 10) d.post(kMsgRecords, 0, records);
  d.post(kMsgCurrentPage, 0, 7);
  d.post(kMsgCopy, 2, 0);
  d.post(kMsgCurrentPage, 0, 8);
  EXPECT_TRUE(d.seen.empty());  // posted, not sent
  QCoreApplication::processEvents();
  const std::vector<std::pair<int, intptr_t>> first{{kMsgRecords, 100000}, {kMsgCurrentPage, 8}, {kMsgCopy, 2}};
  EXPECT_EQ(d.seen, first);

  // Once taken, the next post queues again; a send is at once.
  d.seen.clear();
  d.post(kMsgRecords, 0, 100010);
  d.send(kMsgCurrentPage, 0, 9);
  QCoreApplication::processEvents();
  const std::vector<std::pair<int, intptr_t>> second{{kMsgCurrentPage, 9}, {kMsgRecords, 100010}};
  EXPECT_EQ(d.seen, second);
}

}  // namespace
