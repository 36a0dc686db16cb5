/*
** The composite as the expression engine's evaluation context: what the
** engine and the criteria read of the report and its document. Without a
** document the answers are those of EvalContext's defaults.
*/
#include "composite/composite.h"

#include <cstring>

#include <sys/stat.h>

#include "data/xbase/composite_xbase.h"
#include "platform/edition.h"
#include "model/table_slot.h"

namespace kes {

namespace {

// The data layer's SQL as the criteria rendering asks for it.
class CompositeSqlDialect final : public SqlDialect {
 public:
  // The reference is kept for the life of the dialect, and sqlDialect() makes the one dialect of a
  // composite and keeps it there, so the two end together.
  explicit CompositeSqlDialect(CKesComposite& composite) : m_composite(composite) {}
  bool CanModifySelect() const override { return data().CanModifySelect(); }
  bool LikeWithExpression() const override { return data().LikeWithExpression(); }
  bool IsNetWareSqlSource() const override { return data().IsNetWareSqlSource(); }
  bool HasQSwitch() const override { return data().HasQSwitch(); }
  bool LikeIgnoresCase() const override { return data().LikeIgnoresCase(); }
  bool LowerAsEngine() const override { return data().LowerAsEngine(); }
  bool OrdersTextByCode() const override { return data().OrdersTextByCode(); }
  bool TextsBeyond1252() const override { return data().TextsBeyond1252(); }
  // The column's full name depends on the report as well as on the field, so the composite goes
  // along with the call; the other answers need the data layer alone.
  std::string QualifiedColumnName(const FieldRecord& field, bool sqlForm) override {
    return data().QualifiedColumnName(m_composite, field, sqlForm);
  }
  bool GetLowerCaseWrapper(std::string* before, std::string* after) const override {
    return data().GetLowerCaseWrapper(before, after);
  }
  int TranslateCalcToSql(const FieldRecord& field) override {
    return data().TranslateCalcToSql(field);
  }
  std::string FormatSqlDateLiteral(int32_t day) override { return data().FormatSqlDateLiteral(day); }
  std::string FormatSqlDateTimeLiteral(int32_t day, double time) override {
    return data().FormatSqlDateTimeLiteral(day, time);
  }
  std::string FormatSqlTimeLiteral(double time) override { return data().FormatSqlTimeLiteral(time); }

 private:
  // The data layer is asked for at each call and not remembered here, so the dialect follows
  // whatever dataAccess() returns at that moment.
  DataAccess& data() const { return m_composite.dataAccess(); }
  CKesComposite& m_composite;
};

}  // namespace

// Null for a slot outside the table list. The negative test comes before the cast, because size_t
// would turn -1 into a huge index. The entries are pointers, so callers test the answer before
// using it.
TableSlot* CKesComposite::tableSlot(int slot) const {
  return slot >= 0 && size_t(slot) < m_slots.size() ? m_slots[size_t(slot)] : nullptr;
}

// The Xbase engine holds the files of a report read from a file, where
// the composite's slots may not exist.
std::string CKesComposite::tableFilePath(int slot) const {
  // Two ways lead to the default below: a report that is not Xbase, and an Xbase report whose
  // engine has no file for the slot.
  if (isXbase())
    if (const XbaseFileSlot* f = m_xbase.fileSlot(slot)) {
      // A container's table goes by the name the container gives it.
      if (m_pHost)
        if (const char* name = m_pHost->ContainerTableName(f->path)) return name;
      return f->path;
    }
  return EvalContext::tableFilePath(slot);
}

std::string CKesComposite::tableAlias(int slot) const {
  // The alias is read to at most 8 characters, since one that fills its place need not end in a
  // zero. A shorter one stops at its zero.
  if (isXbase())
    if (const XbaseFileSlot* f = m_xbase.fileSlot(slot)) return std::string(f->alias, strnlen(f->alias, 8));
  return EvalContext::tableAlias(slot);
}

// Zero stands for no record: the report is not Xbase or the slot has no file. The three queries
// that follow treat a null file slot the same way, with false or zero.
long CKesComposite::tableRecordNumber(int slot) const {
  const XbaseFileSlot* f = isXbase() ? m_xbase.fileSlot(slot) : nullptr;
  return f ? long(f->currentRecord) : 0;
}

bool CKesComposite::tableRecordDeleted(int slot) const {
  // The read state is a set of bits, so this flag and the scan flag of tableScanning are tested
  // one by one and can both be set.
  const XbaseFileSlot* f = isXbase() ? m_xbase.fileSlot(slot) : nullptr;
  return f && (f->readState & kReadDeleted);
}

bool CKesComposite::tableScanning(int slot) const {
  const XbaseFileSlot* f = isXbase() ? m_xbase.fileSlot(slot) : nullptr;
  return f && (f->readState & kReadScanOpen);
}

long CKesComposite::tableRecordCount(int slot) const {
  const XbaseFileSlot* f = isXbase() ? m_xbase.fileSlot(slot) : nullptr;
  return f ? long(f->recordCount) : 0;
}

// Answers -1 when there is no file to ask about, 1 when the file system cannot give its state, and
// 0 with the time in *seconds. On -1 and 1 *seconds is left as it was, so the caller must look at
// the answer first.
int CKesComposite::tableWriteTime(int slot, int64_t* seconds) const {
  const XbaseFileSlot* f = isXbase() ? m_xbase.fileSlot(slot) : nullptr;
  if (!f || f->path.empty()) return -1;
  struct stat st {};
  // The engine's own path is used here, not the container's name that tableFilePath may return,
  // because stat needs a real file.
  if (::stat(f->path.c_str(), &st) != 0) return 1;
  *seconds = int64_t(st.st_mtime);
  return 0;
}

std::string CKesComposite::scopeValueText(bool isEnd) {
  std::string text;
  FormatScopeValue(text, isEnd, 0);
  return text;
}

// Answers 1 at once for a report that is not Xbase; otherwise the answer is the engine's and the
// value goes to result.
int CKesComposite::LookupTableValue(const TableLookupCall& call, uint8_t* result) {
  if (!isXbase()) return 1;
  // The request is a member used again by each lookup. The path, index and tag are overwritten
  // here; what else it holds stays from the lookup before.
  XbaseFileSlot& request = m_lookupRequest;
  request.path.assign(call.tablePath);
  request.indexName.assign(call.indexPath);
  request.tagName.assign(call.tagName);
  // The paths must be completed before the lookup, which works from this same request.
  m_xbase.CompleteLookupPaths(request);
  m_lookupField.assign(call.fieldName);
  return m_xbase.LookupFieldValue(request, m_lookupField, call.kind, call.key, result);
}

std::string CKesComposite::defaultIndexExtension() const { return m_xbase.m_indexExt; }

void CKesComposite::setCriteriaChanged(bool changed) {
  if (m_pHost) m_pHost->SetCriteriaChanged(changed);
}

// Copies out the five text settings that setCollation puts back. A setting added to one must be
// added to the other, or saving and restoring would lose it.
CollationSettings CKesComposite::collation() const {
  CollationSettings s;
  s.dataCharMode = m_dataCharMode;
  s.comparisons = m_comparisons;
  s.compareCase = m_compareCase;
  s.sortCase = m_sortCase;
  s.hardSpace = m_hardSpace;
  return s;
}

void CKesComposite::setCollation(const CollationSettings& s) {
  m_dataCharMode = s.dataCharMode;
  m_comparisons = s.comparisons;
  m_compareCase = s.compareCase;
  m_sortCase = s.sortCase;
  m_hardSpace = s.hardSpace;
}

// The same comparison and case settings as in collation(), under the evaluator's names. The
// wildcards belong to the document, so without one those members keep their initial values.
CompareSwitches CKesComposite::compareSwitches() const {
  CompareSwitches s;
  s.identical = m_comparisons;
  s.compareFold = m_compareCase;
  s.sortFold = m_sortCase;
  if (m_pHost) m_pHost->wildcards(s);
  return s;
}

const LocaleSettings* CKesComposite::locale() const {
  return m_pHost ? m_pHost->locale() : nullptr;
}

// Null without a document; appendDateText then writes month, day and year itself, and
// appendTimeText does the same when timeText() is null.
const KesDocDateText* CKesComposite::dateText() const {
  return m_pHost ? m_pHost->dateText() : nullptr;
}

const KesDocTimeText* CKesComposite::timeText() const {
  return m_pHost ? m_pHost->timeText() : nullptr;
}

char CKesComposite::decimalChar() const { return m_pHost ? m_pHost->decimalChar() : '.'; }

int CKesComposite::logicalWidth() const { return m_pHost ? m_pHost->logicalWidth() : 1; }

bool CKesComposite::userSqlReport() const { return m_pHost && m_pHost->userSqlReport(); }

ReportCounters CKesComposite::counters() const {
  return m_pHost ? m_pHost->counters() : ReportCounters();
}

// Without a document the answer is false and *path is not touched.
bool CKesComposite::fromLibrary(std::string* path) const {
  return m_pHost && m_pHost->fromLibrary(path);
}

std::string CKesComposite::reportPath() const {
  return m_pHost ? m_pHost->reportPath() : std::string();
}

// Without a document the answer is 0 and nothing is written to the buffer, not even an ending
// zero.
int CKesComposite::ReportDisplayName(char* buffer, size_t size) {
  return m_pHost ? m_pHost->ReportDisplayName(buffer, size) : 0;
}

int32_t* CKesComposite::criteriaDateSlot() { return m_pHost ? m_pHost->criteriaDateSlot() : nullptr; }

// Made on first use and returned again after that, so references handed out earlier remain good
// while the composite lives.
SqlDialect& CKesComposite::sqlDialect() {
  if (!m_sqlDialect) m_sqlDialect = std::make_unique<CompositeSqlDialect>(*this);
  return *m_sqlDialect;
}

}  // namespace kes
