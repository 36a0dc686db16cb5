// The sales report in memory that the whole-run tests and bench_run use.
#pragma once

#include <cstdio>
#include <new>

#include "expr/app_expr.h"
#include "model/value_header.h"
#include "tests/output/run_fixture.h"

namespace kes::test {

// Title, page header with the page number, two record lines holding a
// field of every type and a text item, page footer and summary, over 25
// rows made in memory.
struct SalesReport : MemoryReport {
  uint8_t pageValue[8] = {};
  uint8_t priceValue[8] = {};
  uint8_t dayValue[12] = {};
  uint8_t timeValue[12] = {};
  uint8_t stampValue[12] = {};
  uint8_t flagValue[2] = {};
  // The memo's header and window, and the memo file it reads: row i's
  // memo starts at byte 32 * i.
  alignas(16) uint8_t memoBlock[kMemoPairBytes] = {};
  uint8_t* memoValue = memoBlock + sizeof(ValueHeader);
  TestMemoFile memos;

  SalesReport() {
    setLines({kBandTitle, kBandPageHeader, kBandRecord, kBandRecord, kBandSummary, kBandPageFooter});
    text(0, 0, "Sales of the Quarter");
    text(1, 0, "Page");
    field(1, 48, kKindNumeric, kNumGeneral | 0x1000, 4, pageValue);
    field(2, 0, 0, 0x10, 10, nameValue);
    field(2, 106, kKindNumeric, kNumFixed | 0x3000, 8, amountValue)->decimals = 2;
    field(2, 220, kKindNumeric, kNumCurrency | 0x3000, 10, priceValue)->decimals = 2;
    field(2, 345, kKindLogical, 0x10, 1, flagValue);
    text(3, 0, "Due");
    field(3, 48, kKindDate, 0x1010, 10, dayValue);
    field(3, 163, kKindTime, 0, 8, timeValue)->format2 = kTimeLeadingZero;
    FieldRecord* stamp = field(3, 259, kKindDateTime, 0x2000, 17, stampValue);
    stamp->format2 = kShowDatePart | kShowTimePart | kTime24Hour;
    field(3, 442, kKindMemo, 0x10, 20, memoValue);
    text(4, 0, "End of report");
    text(5, 0, "Kestrel Sales");
    rows(25);
    memos.bytes.assign(32 * 26, '\0');
    for (int i = 1; i <= 25; ++i) std::snprintf(&memos.bytes[size_t(32 * i)], 32, "Memo of row %d", i);
    composite.c.SetMemoSource(&memos);
    new (memoBlock) ValueHeader{};
  }
  ~SalesReport() { composite.c.SetMemoSource(nullptr); }
  // The records whose memo was read.
  int memoLoads() const { return memos.memosRead; }
  void EvaluatePageFields(int pageNo) override { storeDouble(pageValue, pageNo); }
  int FetchRow() override {
    int status = MemoryReport::FetchRow();
    if (status != 0) return status;
    const int i = row;
    storeDouble(priceValue, i % 3 == 0 ? -1234.5 * i : 1234.5 * i);
    DateRecord d;
    d.year = 1999;
    d.month = uint8_t(1 + i % 12);
    d.day = uint8_t(1 + i % 28);
    int32_t day = 0;
    KesAppExpr::DateToDayNumber(d, &day);
    storeDay(dayValue, day);
    storeDouble(timeValue + 4, (i % 24 * 3600 + 30 * 60) * 1e6);
    storeDay(stampValue, day);
    storeDouble(stampValue + 4, (i % 24 * 3600 + 5 * 60) * 1e6);
    flagValue[0] = uint8_t(i % 2);
    headerOf(memoValue)->start = 32 * i;
    return 0;
  }
};

}  // namespace kes::test
