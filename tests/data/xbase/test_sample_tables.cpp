// The demo's sample tables, as the generator writes them, read back by the
// engine: the same values as the generator made, the memo pointers, and
// the lines of an order found through each set's index.
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "model/value_header.h"
#include "expr/value_model.h"
#include "samples/sample_data.h"
#include "tests/data/xbase/xbase_fixture.h"
#include "tests/support/program_run.h"

using namespace kes;
using namespace kes::test;

TEST_F(XbaseTables, SampleSetsReadBack) {
  const int orders = 60;
  const int customers = samples::customerCount(orders);
  for (bool foxPro : {false, true}) {
    SCOPED_TRACE(foxPro ? "FoxPro" : "dBASE III");
    std::string folder = scratchDir(foxPro ? "fox" : "d3");
    samples::writeXbaseSet(folder, orders, foxPro);
    int o = -1, l = -1;
    ASSERT_EQ(c->xbase().mfopen(folder + "/ORDERS.DBF", &o, true, nullptr), 0);
    ASSERT_EQ(c->xbase().mfopen(folder + "/LINES.DBF", &l, true, "LINES"), 0);
    EXPECT_EQ(c->xbase().fileSlot(o)->fileFlags & kFileMemoKinds, foxPro ? kFileMemoFoxPro : 0u);
    ASSERT_EQ(c->PrepareFieldsForRun(), 0);
    XbaseFileSlot* s = c->xbase().fileSlot(o);
    ASSERT_EQ(s->recordCount, uint32_t(orders));
    int memos = 0;
    for (int n = 1; n <= orders; ++n) {
      samples::Order want = samples::makeOrder(n, customers);
      s->currentRecord = uint32_t(n);
      c->xbase().lmfrdflds(o);
      ASSERT_EQ(c->m_nStatus, 0);
      std::vector<FieldRecord*> f = fields(o);
      ASSERT_EQ(f.size(), 6u);
      EXPECT_EQ(reinterpret_cast<char*>(f[0]->value), samples::orderKey(n));
      EXPECT_EQ(loadDouble(f[1]->value), want.customer);
      EXPECT_EQ(f[3]->value[0], want.shipped);
      EXPECT_LT(std::fabs(loadDouble(f[4]->value) - want.total), 0.005);
      const ValueHeader* h = headerOf(f[5]->value);
      EXPECT_EQ(h->position != 0, !want.notes.empty());
      memos += h->position != 0;
    }
    EXPECT_GT(memos, 0);

    // The lines of order 7 through the index.
    IndexFile* ix = nullptr;
    std::string index = folder + (foxPro ? "/LINES.CDX" : "/LINES.NTX");
    ASSERT_EQ(c->indexReader().OpenIndex(index, &ix, 0, foxPro ? "ORDNO" : ""), 0);
    IndexFile* list[1] = {ix};
    c->indexReader().PrepareIndexBuffers(list, false);
    uint32_t record = 0;
    char key[kIndexKeyBufferSize] = {};
    std::strcpy(key, samples::orderKey(7).c_str());
    ASSERT_EQ(c->indexReader().SeekIndexKey(ix, key, &record), 0);
    c->xbase().fileSlot(l)->currentRecord = record;
    c->xbase().lmfrdflds(l);
    EXPECT_EQ(reinterpret_cast<char*>(fields(l)[0]->value), samples::orderKey(7));
    EXPECT_EQ(loadDouble(fields(l)[1]->value), 1.0);
    EXPECT_EQ(reinterpret_cast<char*>(fields(l)[2]->value), samples::makeOrder(7, customers).lines[0].item);
    c->indexReader().FreeIndexKeyBuffers(list, false);
    c->indexReader().CloseIndex(ix);
    c->xbase().CloseFileSlot(l, true);
    c->xbase().CloseFileSlot(o, true);
  }
}

// Order keys keep their width up to the largest sample: a 7-digit order
// number cut to a narrower field would repeat an earlier key.
TEST(SampleData, OrderKeysFitTheirField) {
  const int width = samples::orderSpec(false).fields[0].length;
  for (int n : {1, 99999, 100000, 999999, 1000000, 9999999})
    EXPECT_EQ(int(samples::orderKey(n).size()), width) << n;
  EXPECT_NE(samples::orderKey(1000000), samples::orderKey(100000));
  EXPECT_EQ(samples::lineSpec().fields[0].length, width);
}

// The generator takes no options: "--help" and the like get the usage text
// and make no folder.
TEST(SampleData, GeneratorRefusesOptions) {
  std::string dir = scratchDir("samples-cli");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-x", "out"}, {"out", "10", "extra"}}) {
    Command command = buildProgram("kes_samples", home(), args);
    command.env = {};
    command.folder = dir;
    SCOPED_TRACE(command.text());
    EXPECT_EQ(run(command), 2);
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "/--help"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/out"));
}
