// A small evaluation context for the expression engine: a field list, a
// few table slots, settings and document values held as plain members,
// and the messages the engine asked to show. No document, no composite.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "expr/doc_date_text.h"
#include "expr/doc_time_text.h"
#include "expr/eval_context.h"
#include "expr/locale_settings.h"
#include "model/field_record.h"
#include "model/table_slot.h"

namespace kes::test {

class FakeSqlDialect final : public SqlDialect {
 public:
  std::string QualifiedColumnName(const FieldRecord& field, bool) override { return field.name; }
  bool GetLowerCaseWrapper(std::string* before, std::string* after) const override {
    before->clear();
    after->clear();
    return false;
  }
  int TranslateCalcToSql(const FieldRecord&) override { return 1; }
  std::string FormatSqlDateLiteral(int32_t) override { return {}; }
  std::string FormatSqlDateTimeLiteral(int32_t, double) override { return {}; }
  std::string FormatSqlTimeLiteral(double) override { return {}; }
};

class FakeContext final : public EvalContext {
 public:
  // ---- What a test sets ----
  std::vector<std::unique_ptr<FieldRecord>> fields;
  std::array<TableSlot*, 100> slots{};
  std::array<FieldRecord*, 10> levels{};
  std::vector<uint8_t> criteria;
  CollationSettings switches;
  CompareSwitches wildcards;  // many, one, escape
  bool hasDocument = true;
  LocaleSettings localeValues;
  uint32_t timeFormatHigh = 0;
  KesDocDateText dates{localeValues};
  KesDocTimeText times{localeValues, timeFormatHigh};
  char decimal = '.';
  int logical = 1;
  ReportCounters reportCounters;
  std::string path;
  int32_t criteriaDate = 0;
  int longest = 8000;
  long records = 0;
  int statusCode = 0;
  bool criteriaChanged = false;
  std::vector<int> shownMessages;
  FakeSqlDialect dialect;

  // A field at the end of the list, with a value buffer of its size.
  FieldRecord* addField(const char* name, uint32_t kind, int width = 0) {
    fields.push_back(std::make_unique<FieldRecord>());
    FieldRecord* f = fields.back().get();
    f->name = name;
    f->kind = kind;
    f->columnWidth = width;
    if (fields.size() > 1) fields[fields.size() - 2]->nextInList = f;
    buffers.emplace_back(size_t(GetValueBufferSize(f)), 0);
    f->value = buffers.back().data();
    return f;
  }

  // ---- EvalContext ----
  FieldRecord* firstField() const override { return fields.empty() ? nullptr : fields[0].get(); }
  FieldRecord* FieldByIndex(uint32_t index) const override {
    return index < fields.size() ? fields[index].get() : nullptr;
  }
  int fieldCount() const override { return int(fields.size()); }
  int IndexOfField(const FieldRecord* field) const override {
    for (size_t i = 0; i < fields.size(); ++i)
      if (fields[i].get() == field) return int(i);
    return -1;
  }
  // Numbers 8 bytes, logicals 2, texts their width and the NUL.
  int GetValueSize(const FieldRecord* field) const override {
    switch (field->type()) {
      case kKindNumeric: return 8;
      case kKindLogical: return 2;
      default: return field->columnWidth + 1;
    }
  }
  int GetValueBufferSize(const FieldRecord* field) const override { return GetValueSize(field); }
  void FreeMemoBuffers(FieldRecord*) override {}
  void ClearFieldMarksOnly() override {}
  int MarkDependentsQuiet() override { return 0; }
  FieldRecord* FindCalcUsingField(int) const override { return nullptr; }
  int LowestTotalLevel() const override { return 0; }
  TableSlot* tableSlot(int slot) const override {
    return slot >= 0 && size_t(slot) < slots.size() ? slots[size_t(slot)] : nullptr;
  }
  int masterSlot() const override { return 0; }
  std::span<FieldRecord* const> levelLists() const override { return levels; }
  const std::vector<uint8_t>& criteriaStream() const override { return criteria; }
  void setCriteriaChanged(bool changed) override { criteriaChanged = changed; }
  long recordsRead() const override { return records; }
  CollationSettings collation() const override { return switches; }
  void setCollation(const CollationSettings& s) override { switches = s; }
  CompareSwitches compareSwitches() const override {
    CompareSwitches s = wildcards;
    s.identical = switches.comparisons;
    s.compareFold = switches.compareCase;
    s.sortFold = switches.sortCase;
    return s;
  }
  bool wideText() const override { return false; }
  int longestString() const override { return longest; }
  void setLongestString(int n) override { longest = n; }
  const LocaleSettings* locale() const override { return hasDocument ? &localeValues : nullptr; }
  const KesDocDateText* dateText() const override { return hasDocument ? &dates : nullptr; }
  const KesDocTimeText* timeText() const override { return hasDocument ? &times : nullptr; }
  char decimalChar() const override { return decimal; }
  int logicalWidth() const override { return logical; }
  bool userSqlReport() const override { return false; }
  ReportCounters counters() const override { return reportCounters; }
  bool fromLibrary(std::string*) const override { return false; }
  std::string reportPath() const override { return path; }
  int ReportDisplayName(char*, size_t) override { return 0; }
  int32_t* criteriaDateSlot() override { return hasDocument ? &criteriaDate : nullptr; }
  void* userLibraryDocument() override { return nullptr; }
  int status() const override { return statusCode; }
  void ShowEngineMessage(int code) override { shownMessages.push_back(code); }
  SqlDialect& sqlDialect() override { return dialect; }

 private:
  std::vector<std::vector<uint8_t>> buffers;
};

}  // namespace kes::test
