// A report in memory for the run tests: band lines, text and field items
// in reading order, rows of a name and an amount, and the run with its
// formatter over the recording driver. The report's composite holds the
// reading order and two fields for band-line conditions: field 0 without
// a value (a condition on it holds) and field 1, a logical the test sets.
// Its fetch reads the rows through a data layer of the test's: FetchRow
// puts the next row into the value buffers.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "composite/data_access.h"
#include "data/xbase/composite_xbase.h"
#include "data/xbase/file_slot.h"
#include "expr/value_model.h"
#include "model/table_slot.h"
#include "output/report_run.h"
#include "tests/output/memory_layout.h"
#include "tests/output/run_composite.h"
#include "tests/output/run_parts.h"
#include "tests/drivers/driver_fixture.h"

namespace kes::test {

class MemoryReport : public ReportRunHost, public MemoryLayout {
 public:
  MemoryReport() {
    for (auto& b : lines) b = BandLine{};
    order = &composite.c;
    composite.addField("ANY", kKindLogical, 1, nullptr);
    composite.addField("CONDITION", kKindLogical, 1, conditionValue);
    setCondition(true);
    std::strcpy(master.path, "ROWS");
    composite.c.m_slots[0] = &master;
    composite.c.SetDataAccess(&feed);
  }
  ~MemoryReport() {
    composite.c.SetDataAccess(nullptr);
    composite.c.m_slots[0] = nullptr;
  }
  MemoryReport(const MemoryReport&) = delete;
  MemoryReport& operator=(const MemoryReport&) = delete;
  CKesComposite& engine() { return composite.c; }
  void setCondition(bool on) { conditionValue[0] = on ? 1 : 0; }
  // The engine texts shown, and the text of a status.
  const std::vector<std::string>& shownErrors() const { return composite.host.shown; }
  std::string engineText(int status) {
    const char* text = composite.c.GetEngineErrorText(status);
    return text ? text : "";
  }

  // ---- ReportRunHost ----
  const BandLine& bandLine(int line) const override { return lines[size_t(line)]; }
  int lastBandLine() const override { return last; }
  // The scan group of a file slot of the Xbase engine: open now, and open
  // before the last read (the engine owns the slot it makes).
  void setScanGroup(int slot, bool now, bool before) {
    XbaseFileSlot*& s = engine().xbase().m_fileSlots[size_t(slot)];
    if (!s) s = new XbaseFileSlot;
    s->readState = (now ? kReadScanOpen : 0u) | (before ? kReadScanOpenCopy : 0u);
  }
  int StartPass(int copy, bool restart) override {
    passes.push_back(copy * 10 + (restart ? 1 : 0));
    row = 0;
    return 0;
  }
  // The next row into the value buffers: 0, 1 after the last row, or an
  // engine status.
  virtual int FetchRow() {
    if (row >= int(names.size())) return 1;
    std::memset(nameValue, 0, sizeof nameValue);
    std::strncpy(reinterpret_cast<char*>(nameValue), names[size_t(row)].c_str(), 20);
    storeDouble(amountValue, amounts[size_t(row)]);
    ++row;
    return 0;
  }
  void ShowRunMessage(uint32_t id, long) override { messages.push_back(std::to_string(id)); }
  void ShowRunText(std::string_view text) override { messages.emplace_back(text); }
  void ShowRunWarning(std::string_view text) override { messages.emplace_back(text); }
  const FieldRecord* CopiesField() const override { return copiesField; }

  // ---- Building the report ----
  void setLines(std::initializer_list<uint8_t> kinds) {
    int i = 0;
    for (uint8_t k : kinds) lines[size_t(i++)].kind = k;
    last = i - 1;
  }
  void rows(int n) {
    names.clear();
    amounts.clear();
    for (int i = 1; i <= n; ++i) {
      names.push_back("Row " + std::to_string(i));
      amounts.push_back(i * 1.5);
    }
  }

  // The data layer the composite's fetch reads the rows from.
  struct RowFeed : DataAccess {
    explicit RowFeed(MemoryReport& r) : report(r) {}
    int FetchNextRow() override { return report.FetchRow(); }
    MemoryReport& report;
  };

  RunComposite composite;
  TableSlot master;
  RowFeed feed{*this};
  std::array<BandLine, kBandLineRecords> lines{};
  int last = 0;
  std::vector<std::string> names;
  std::vector<double> amounts;
  uint8_t nameValue[32] = {};
  uint8_t amountValue[8] = {};
  int row = 0;
  uint8_t conditionValue[2] = {};
  const FieldRecord* copiesField = nullptr;
  std::vector<int> passes;
  std::vector<std::string> messages;
};

// The lines of a recording driver's log that begin with a text.
inline int countLogLines(const std::string& log, const std::string& what) {
  std::string all = "\n" + log;
  int n = 0;
  for (size_t at = 0; (at = all.find("\n" + what, at)) != std::string::npos; ++at) ++n;
  return n;
}

// A recording driver's log as a list: each stored text without its
// escapes, blanks collapsed; "|" ends a page (an eject).
inline std::string recordedPages(const std::string& log) {
  static const std::regex tag("<[^>]*>"), blanks(" +");
  std::istringstream in(log);
  std::string line, out;
  while (std::getline(in, line)) {
    if (line.rfind("14(\"", 0) == 0) {
      std::string text = line.substr(4, line.rfind("\",") - 4);
      text = std::regex_replace(std::regex_replace(text, tag, " "), blanks, " ");
      if (!text.empty() && text.front() == ' ') text.erase(0, 1);
      if (!text.empty() && text.back() == ' ') text.pop_back();
      out += text + "; ";
    } else if (line.rfind("7(", 0) == 0) {
      out += "| ";
    }
  }
  return out;
}

// The run over a memory report (or a report made from one) and the
// recording driver.
template <class Report>
struct RecordedReport {
  DriverModule rec{"libkesrecord.so"};
  Report report;
};

template <class Report>
struct RunFixtureOf : RecordedReport<Report>, RunParts {
  using RecordedReport<Report>::rec;
  using RecordedReport<Report>::report;
  RunFixtureOf() : RunParts(report, report.engine()) {
    output.m_hOutputDriver = rec.handle();
    output.m_pJobRecord->set(kJobFillChar, ' ');
    resetRecording(rec);
  }
  std::string log() const { return recordingLog(rec); }
  // The text runs stored, one per line, as the recording driver shows them.
  std::string storedRuns() const {
    std::string all = "\n" + log(), out;
    size_t at = 0;
    while ((at = all.find("\n14(\"", at)) != std::string::npos) {
      at += 5;
      size_t end = all.find("\",", at);
      out += all.substr(at, end - at) + "\n";
    }
    return out;
  }
  int count(const std::string& what) const { return countLogLines(log(), what); }
};
using RunFixture = RunFixtureOf<MemoryReport>;

}  // namespace kes::test
