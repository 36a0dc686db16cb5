// A report script with many calculations of their own names over the
// sample orders (kes_samples' ORDERS), and the lines it prints.
//
// The orders are sorted and grouped by CUSTNO, record lines suppressed.
// Each group footer prints "Customer", CUSTNO, a count and a sum of TOTAL;
// the summary "Grand" and the grand count and sum. Calculation i (Calc0,
// Calc1, ...) prints in the group footer when i is a multiple of
// footerEvery, in the summary otherwise; it is the constant i, or
// CUSTNO*10000+i when i is a multiple of recordEvery (read from each
// record: a footer prints its group's customer, the summary the last
// one). Everything prints at 4 points, the calculations twenty to a band
// line, each right-aligned at the next 0.35 inch, so that a footer or the
// summary of 2,000 calculations fits on a page; more to a line where the
// band lines would run out (they then overlap).
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace kes::test {

struct ManyCalculations {
  int count = 2000;
  int footerEvery = 4;
  int recordEvery = 3;

  bool inFooter(int i) const { return i % footerEvery == 0; }
  bool readsRecord(int i) const { return i % recordEvery == 0; }
  // Calculations to a band line: twenty, or as many as keep the report
  // within its band lines.
  int perLine() const { return std::max(20, (count + 199) / 200); }

  // The script; data is the [Report] section's lines naming the data.
  std::string script(const std::string& data) const {
    std::string footer, summary;
    int inFooterLine = 0, inSummaryLine = 0;
    for (int i = 0; i < count; ++i) {
      const bool f = inFooter(i);
      int& onLine = f ? inFooterLine : inSummaryLine;
      std::string& band = f ? footer : summary;
      if (onLine == perLine()) onLine = 0;
      if (onLine == 0) band += f ? "[GroupFooter1]\n" : "[Summary]\n";
      char x[16];
      std::snprintf(x, sizeof x, "%.2f", 0.35 * double(onLine % 20 + 1));
      const std::string value = readsRecord(i) ? "CUSTNO*10000+" + std::to_string(i) : std::to_string(i);
      band += "CalcNum=Calc" + std::to_string(i) + ",F," + x + ",2,,7,0,0,\"" + value + "\"\n";
      ++onLine;
    }
    return "[Report]\n" + data +
           "ReportName=Many calculations\n"
           "[RecordFormat]\nSuppressRecordLines=T\n"
           "[GroupFooter1]\n"
           "PointSize=4.0\nTextField=\"Customer\",F,0\nNumField=CUSTNO,F,1.4,2,,6,0,0\n"
           "CalcNum=CustCount,F,2.4,2,,5,0,0,0,TOTAL,1,E,T\n"
           "CalcNum=CustSum,F,3.8,2,,10,2,0,1,TOTAL,1,E,T\n" +
           footer +
           "[Summary]\n"
           "TextField=\"Grand\",F,0\n"
           "CalcNum=GrandCount,F,2.4,2,,5,0,0,0,TOTAL,G,E,T\n"
           "CalcNum=GrandSum,F,3.8,2,,10,2,0,1,TOTAL,G,E,T\n" +
           summary + "[Sort]\nSortField1=CUSTNO\nSortOrder1=T\n";
  }

  // The lines the report prints (blanks collapsed), given each customer's
  // number, count and sum as printed ("2", "3", "1234.50"), in order, and
  // the grand count and sum.
  std::vector<std::string> lines(const std::vector<std::vector<std::string>>& customers,
                                 const std::vector<std::string>& grand) const {
    std::vector<std::string> out;
    auto values = [&](bool footer, long customer) {
      std::string line;
      int onLine = 0;
      for (int i = 0; i < count; ++i) {
        if (inFooter(i) != footer) continue;
        if (onLine == perLine()) {
          out.push_back(line);
          line.clear();
          onLine = 0;
        }
        const long v = readsRecord(i) ? customer * 10000 + i : i;
        line += (line.empty() ? "" : " ") + std::to_string(v);
        ++onLine;
      }
      if (!line.empty()) out.push_back(line);
    };
    long last = 0;
    for (const auto& c : customers) {
      out.push_back("Customer " + c[0] + " " + c[1] + " " + c[2]);
      last = std::stol(c[0]);
      values(true, last);
    }
    out.push_back("Grand " + grand[0] + " " + grand[1]);
    values(false, last);
    return out;
  }
};

}  // namespace kes::test
