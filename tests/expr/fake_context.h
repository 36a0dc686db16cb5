// A small evaluation context for the expression engine: a field list it
// owns, a few table slots, settings and document values held as plain
// members, the document's expression members (sort tables, criteria date,
// time-format bits), and the messages the engine asked to show, recorded
// instead of shown. No document, no composite.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "expr/doc_date_text.h"
#include "expr/doc_expr.h"
#include "expr/doc_time_text.h"
#include "expr/eval_context.h"
#include "expr/value_size.h"
#include "expr/locale_settings.h"
#include "expr/opcodes.h"
#include "model/field_record.h"
#include "model/layout_item.h"
#include "model/table_slot.h"
#include "platform/helpers.h"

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
  CompareSwitches wildcards{.many = '%', .one = '_'};  // many, one, escape as a document sets them
  bool hasDocument = true;
  LocaleSettings localeValues;
  // The document's expression members; the time-format bits and the
  // criteria date are the ones the document would hold.
  KesDocExpr docExpr;
  uint32_t& timeFormatHigh = docExpr.m_timeFormatHigh;
  int32_t& criteriaDate = docExpr.m_criteriaDate;
  KesDocDateText dates{localeValues};
  KesDocTimeText times{localeValues, docExpr.m_timeFormatHigh};
  char decimal = '.';
  int logical = 1;
  ReportCounters reportCounters;
  std::string path;
  bool userSql = false;
  bool inLibrary = false;
  std::string libraryPath;
  int longest = 8000;
  long records = 0;
  int statusCode = 0;
  bool criteriaChanged = false;
  std::vector<int> shownMessages;     // engine message codes
  std::vector<std::string> shownTexts; // texts of the document's messages
  FakeSqlDialect dialect;

  // A field record at the end of the list, without a value buffer.
  FieldRecord* newField(const char* name, uint32_t kind) {
    fields.push_back(std::make_unique<FieldRecord>());
    FieldRecord* f = fields.back().get();
    f->itemFlags = kItemField;
    f->name = name;
    f->kind = kind;
    if (fields.size() > 1) fields[fields.size() - 2]->nextInList = f;
    return f;
  }
  // Takes a field off the list; nothing else is renumbered.
  void removeField(FieldRecord* field) {
    int i = IndexOfField(field);
    if (i < 0) return;
    if (i > 0) fields[size_t(i) - 1]->nextInList = field->nextInList;
    fields.erase(fields.begin() + i);
  }
  // A field at the end of the list, with a value buffer of its size.
  FieldRecord* addField(const char* name, uint32_t kind, int width = 0) {
    FieldRecord* f = newField(name, kind);
    f->columnWidth = width;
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
  // The sizes a report without Xbase tables gives, doubled for a field
  // that keeps its previous value.
  int GetValueSize(const FieldRecord* field) const override {
    return FieldValueSize(field, [this](uint32_t i) { return FieldByIndex(i); }, longest);
  }
  int GetValueBufferSize(const FieldRecord* field) const override {
    int size = GetValueSize(field);
    if (field->kind & kKindDoubleBuffer) size *= 2;
    return size;
  }
  void FreeMemoBuffers(FieldRecord*) override {}
  void ClearFieldMarksOnly() override {
    for (auto& f : fields) f->kind &= ~uint32_t(kKindWorkMark | kKindDeleteMark);
  }
  int MarkDependentsQuiet() override { return 0; }
  // The first unmarked calculation or total reading the field.
  FieldRecord* FindCalcUsingField(int index) const override {
    for (auto& f : fields) {
      if (f->isDuplicate() || (f->kind & (kKindWorkMark | kKindDeleteMark))) continue;
      if (!f->isTotal() && !f->isCalculated()) continue;
      std::span<const uint8_t> code = f->isTotal() ? std::span<const uint8_t>(f->conditionCode)
                                                   : std::span<const uint8_t>(f->code);
      bool reads = forEachInstruction(code, [index](const uint8_t* p) {
        return (*p == kOpField || *p == kOpPreviousField) && int32_t(loadWord(p + 1)) == index;
      });
      if (reads) return f.get();
    }
    return nullptr;
  }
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
  bool userSqlReport() const override { return hasDocument && userSql; }
  ReportCounters counters() const override { return reportCounters; }
  bool fromLibrary(std::string* where) const override {
    if (!hasDocument || !inLibrary) return false;
    *where = libraryPath;
    return true;
  }
  std::string reportPath() const override { return path; }
  // The report path's file name (the whole name inside a library).
  int ReportDisplayName(char* buffer, size_t size) override {
    if (size == 0) return 0;
    buffer[0] = 0;
    if (!hasDocument || path.empty()) return 0;
    std::string_view name = path;
    if (!inLibrary) name = fileNamePart(name);
    size_t n = std::min(name.size(), size - 1);
    std::memcpy(buffer, name.data(), n);
    buffer[n] = 0;
    return 1;
  }
  int32_t* criteriaDateSlot() override { return hasDocument ? &docExpr.m_criteriaDate : nullptr; }
  // The context itself stands for the document a user library is handed.
  void* userLibraryDocument() override { return hasDocument ? static_cast<void*>(this) : nullptr; }
  int status() const override { return statusCode; }
  void ShowEngineMessage(int code) override { shownMessages.push_back(code); }
  SqlDialect& sqlDialect() override { return dialect; }

 private:
  std::vector<std::vector<uint8_t>> buffers;
};

}  // namespace kes::test
