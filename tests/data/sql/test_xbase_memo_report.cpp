// A kxb report prints the memos of its table from the memo file: codes
// switch style without printing, field inserts print the record's value,
// and each record prints its own memo.
#include <gtest/gtest.h>

#include <sstream>

#include "output/value_format.h"
#include "samples/writers/dbf_writer.h"
#include "tests/data/sql/sample_report_fixture.h"

using namespace kes;
using namespace kes::test;

TEST(XbaseMemoReport, MemosPrintWithCodesAndInserts) {
  const std::string dir = scratchDir("xbase_memo_report");
  ixw::MemoFile memo = ixw::fptFile({"Dear \\NAME\\, your order is <B>ready<N>.\r\nThanks.",
                                     "Sorry \\NAME\\, <I>no<N> stock << today."});
  ixw::DbfLayout layout{0xF5, {{"NAME", 'C', 10}, {"NOTES", 'M', 10}}};
  writeFile(dir + "/LETTERS.DBF",
            ixw::dbfFile(layout, {ixw::recordBytes(false, {ixw::charValue("Ann", 10), ixw::memoValue(memo.blocks[0])}),
                                  ixw::recordBytes(false, {ixw::charValue("Bob", 10), ixw::memoValue(memo.blocks[1])})}));
  writeFile(dir + "/LETTERS.FPT", memo.bytes);

  SampleReport r(SampleSource::FoxPro);
  int slot = 0;
  ASSERT_EQ(r.c->AttachTable((dir + "/LETTERS.DBF").c_str(), &slot, true, nullptr, 0, false, 0, nullptr), 0);
  FieldRecord* name = r.field("NAME");
  FieldRecord* notes = r.field("NOTES");
  ASSERT_TRUE(name && notes);
  r.bands({kBandRecord});
  r.place(name, 0, 0, 10);
  r.place(notes, 0, 12, 200)->format = kTextWrapped;
  const std::string text = r.runToText("letters");
  // The words printed, in order: each name, then its wrapped memo.
  std::string words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words += w + " ";
  EXPECT_EQ(words, "Ann Dear Ann, your order is ready. Thanks. Bob Sorry Bob, no stock < today. ") << text;
}
