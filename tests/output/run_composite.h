// A real composite for the run's tests and benchmark: the report's fields
// over value buffers of the test's and the reading order of its layout,
// with a host that answers the composite's questions with defaults and
// keeps the texts it was asked to show.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "composite/composite.h"
#include "composite/composite_host.h"
#include "composite/memo_text.h"
#include "model/layout_item.h"

namespace kes::test {

struct QuietCompositeHost : CompositeHost {
  const LocaleSettings* locale() const override { return nullptr; }
  const KesDocDateText* dateText() const override { return nullptr; }
  const KesDocTimeText* timeText() const override { return nullptr; }
  char decimalChar() const override { return '.'; }
  int logicalWidth() const override { return 1; }
  bool userSqlReport() const override { return false; }
  ReportCounters counters() const override { return {}; }
  bool fromLibrary(std::string*) const override { return false; }
  std::string reportPath() const override { return {}; }
  int ReportDisplayName(char* buffer, size_t size) override {
    if (size) buffer[0] = 0;
    return 0;
  }
  int32_t* criteriaDateSlot() override { return &criteriaDate; }
  void* userLibraryDocument() override { return nullptr; }
  void wildcards(CompareSwitches&) const override {}
  const char* ContainerTableName(const std::string&) const override { return nullptr; }
  void SetCriteriaChanged(bool) override {}
  SortGroupTables sortGroupTables() const override {
    return {sortFields, sortDirections, sortFields2, groups};
  }
  const std::vector<std::unique_ptr<ChartEntry>>& charts() const override { return chartList; }
  int ChartBandKind(const ChartEntry&) const override { return 0; }
  bool HasHeaderCharts() const override { return false; }
  void ReplaceChartFieldRef(int32_t, int32_t) override {}
  uint16_t rowUnit() const override { return 0; }
  void ForEachLayoutItem(void (*)(void*, LayoutItem*), void*) override {}
  void ForEachLayoutFieldRef(bool, void (*)(void*, int32_t&), void*) override {}
  void RenumberFieldRefs(CKesComposite&, int) override {}
  int GetFieldWidthChars(FieldRecord*) override { return 0; }
  void SetFieldWidth(FieldRecord*, int, bool) override {}
  void SetItemAlignment(LayoutItem*, int) override {}
  bool IsBandLineConditionField(int) const override { return false; }
  bool ValidateBandLineFields() const override { return true; }
  bool ValidateSortGroupFields() const override { return true; }
  void SetCurrentItem(LayoutItem*) override {}
  std::string FieldListLine(const FieldRecord*) const override { return {}; }
  void SetModifiedFlag(bool) override {}
  void RefreshRunState(int, int) override {}
  void RefreshXbaseRunState(int) override {}
  void MarkFieldsInUse() override {}
  std::string& componentsFile() override { return components; }
  std::string& totalsIndexFile() override { return totalsIndex; }
  void SetMasterTablePath(const std::string&) override {}
  std::string catalogueText() const override { return {}; }
  int dictionary() const override { return 0; }
  ReportFiles& reportFiles() override { std::abort(); }
  KesDocXbase& xbaseState() override { std::abort(); }
  int FontIndexOfFace(std::string_view) const override { return -1; }
  void SelectDriverFont(int, int32_t*) override {}
  void ResetRunGroups() override {}
  int FinishRunGroups() override { return 0; }
  void AccumulateRunGroups() override {}
  bool exportRunSettings(ExportRunSettings&) override { return false; }
  int exportType() const override { return 0; }
  int RunExport() override { return 0; }
  void SaveRunSettings(const std::vector<PluginSelection>&) override {}
  void RestoreRunSettings(const std::vector<PluginSelection>&) override {}
  QWidget* MainWindow() const override { return nullptr; }
  void ShowError(QWidget*, std::string_view text) override { shown.emplace_back(text); }
  void ShowErrorFormat(QWidget*, std::string_view format, const std::string&) override { shown.emplace_back(format); }
  void ShowWarning(QWidget*, std::string_view text) override { shown.emplace_back(text); }
  void ShowFatalError(int code) override { shown.push_back("fatal " + std::to_string(code)); }
  void ShowFatalErrorCodes(int code1, int) override { shown.push_back("fatal " + std::to_string(code1)); }
  void ShowEngineText(QWidget*, const char* text) override { shown.emplace_back(text); }
  bool WaitCursorOn() const override { return false; }
  void SetWaitCursor(bool) override {}

  // The composite's group-step hook over the test's group step.
  static int GroupStep(CompositeHost& host, FieldRecord* total, int phase) {
    auto& self = static_cast<QuietCompositeHost&>(host);
    return self.groupStep ? self.groupStep(total, phase) : 0;
  }
  std::function<int(FieldRecord*, int)> groupStep;

  int32_t criteriaDate = 0;
  mutable std::array<int32_t, 8> sortFields{-1, -1, -1, -1, -1, -1, -1, -1};
  mutable std::array<int16_t, 8> sortDirections{};
  mutable std::array<int32_t, 8> sortFields2{-1, -1, -1, -1, -1, -1, -1, -1};
  mutable std::array<GroupLevelEntry, 8> groups{};
  std::vector<std::unique_ptr<ChartEntry>> chartList;
  std::string components, totalsIndex;
  // The texts shown, in order.
  std::vector<std::string> shown;
};

// A memo file's bytes for the composite's memo filler: the text of the
// memo at memoStart begins there and ends at its first zero. The reads
// are counted, and the memos read one after the other (without
// allocating: the run's allocations are counted), and the read numbered
// failAtRead fails.
struct TestMemoFile : MemoTextSource {
  std::string bytes;
  int reads = 0, failAtRead = -1, memosRead = 0;
  int64_t lastStart = -1;
  int ReadAt(const FieldRecord&, int64_t memoStart, int64_t offset, uint8_t* out, int count) override {
    if (++reads == failAtRead) return -1;
    if (memoStart != lastStart) ++memosRead;
    lastStart = memoStart;
    if (offset < 0 || offset >= int64_t(bytes.size())) return 0;
    const int n = int(std::min<int64_t>(count, int64_t(bytes.size()) - offset));
    std::memcpy(out, bytes.data() + offset, size_t(n));
    return n;
  }
  bool AnsiText(const FieldRecord&) const override { return true; }
};

// The composite over its quiet host. Fields the test adds keep the value
// buffers the test gives them.
struct RunComposite {
  QuietCompositeHost host;
  CKesComposite c{&host};

  RunComposite() = default;
  ~RunComposite() {
    for (FieldRecord* f = c.firstField(); f; f = f->nextInList) f->value = f->previousValue = nullptr;
    c.SetReadingOrder(nullptr, nullptr);
  }
  RunComposite(const RunComposite&) = delete;
  RunComposite& operator=(const RunComposite&) = delete;

  // A field of the report over a value buffer of the test's.
  FieldRecord* addField(const char* name, uint32_t kind, int width, uint8_t* value, uint8_t* previous = nullptr) {
    FieldRecord* f = c.NewFieldRecord();
    f->name = name;
    f->kind = kind;
    f->width = width;
    f->columnWidth = width;
    f->value = value;
    f->previousValue = previous;
    return f;
  }
};

}  // namespace kes::test
