/*
** The document's answers to its composite (see composite_doc_host.h).
*/
#include "document/composite_doc_host.h"

#include <algorithm>

#include "charts/chart_upkeep.h"
#include "document/doc_messages.h"
#include "document/kes_doc.h"
#include "document/kes_export.h"
#include "document/rep_io.h"
#include "document/undo_list.h"
#include "output/driver_api.h"
#include "output/font_table.h"
#include "platform/char_case.h"

namespace kes {

// Serves the composite from the document's live state: the host keeps nothing of its own beyond
// the reference, so an answer reflects the document at the moment of the call. Getters read
// document members, walkers hand layout items or field positions to a callback, and the remaining
// calls are forwarded to the document or to parts of it such as messages(), dialogs() or
// groupRun(). Groups, sorts, band lines, charts and pictures name fields by position, with -1 for
// none. Those numbers must follow the composite's field list, which is why RenumberFieldRefs and
// the by-reference walk of ForEachLayoutFieldRef exist.
const LocaleSettings* DocCompositeHost::locale() const { return &m_doc.m_settings.locale; }

const KesDocDateText* DocCompositeHost::dateText() const { return &m_doc.m_dateText; }

const KesDocTimeText* DocCompositeHost::timeText() const { return &m_doc.m_timeText; }

char DocCompositeHost::decimalChar() const { return m_doc.m_decimalChar; }

int DocCompositeHost::logicalWidth() const { return m_doc.m_logicalWidth; }

bool DocCompositeHost::userSqlReport() const { return m_doc.m_bUserSqlReport; }

// The counters are copied, so a caller that holds the result across a page change has to ask
// again.
ReportCounters DocCompositeHost::counters() const {
  ReportCounters n;
  n.pageNo = m_doc.m_nPageNo;
  n.lastPage = m_doc.m_nLastPage;
  n.reportPage = m_doc.m_nReportPage;
  n.copyNo = m_doc.m_nCopyNo;
  return n;
}

bool DocCompositeHost::fromLibrary(std::string* path) const {
  // On false the caller's path is left untouched; read it only after a true answer.
  if (!m_doc.m_bFromLibrary) return false;
  *path = m_doc.pathName();
  return true;
}

std::string DocCompositeHost::reportPath() const { return m_doc.m_szReportPath; }

// With a size of 0 the buffer is not touched and the result is 0; an empty report path gives 0 and
// an empty string. Otherwise the result is 1 and the name is cut to fit its terminator, so a size
// of 8 keeps 7 characters.
int DocCompositeHost::ReportDisplayName(char* buffer, size_t size) { return m_doc.GetReportDisplayName(buffer, size); }

// Hands out the address inside the document's expression state, so a write through it changes the
// document directly.
int32_t* DocCompositeHost::criteriaDateSlot() { return &m_doc.docExpr().m_criteriaDate; }

void* DocCompositeHost::userLibraryDocument() { return &m_doc; }

void DocCompositeHost::wildcards(CompareSwitches& s) const {
  // The casts keep character codes above 127 positive: one stored as -23 comes out as 233.
  s.many = uint8_t(m_doc.m_manyWildcard);
  s.one = uint8_t(m_doc.m_oneWildcard);
  s.escape = uint8_t(m_doc.m_escapeChar);
}

const char* DocCompositeHost::ContainerTableName(const std::string& path) const {
  const KesDocXbase& x = m_doc.xbase();
  // Null outside container mode, so callers must test the result before using it as text.
  return x.m_containerMode ? x.DbcTableNameOfPath(path) : nullptr;
}

void DocCompositeHost::SetCriteriaChanged(bool changed) { m_doc.m_criteriaChanged = changed; }

SortGroupTables DocCompositeHost::sortGroupTables() const {
  return {m_doc.m_sortFields, m_doc.m_sortDirections, m_doc.m_sortFields2, m_doc.m_groups};
}

const std::vector<std::unique_ptr<ChartEntry>>& DocCompositeHost::charts() const { return m_doc.m_charts; }

int DocCompositeHost::ChartBandKind(const ChartEntry& chart) const { return m_doc.ChartBandKind(chart); }

bool DocCompositeHost::HasHeaderCharts() const { return m_doc.HasHeaderCharts(); }

uint16_t DocCompositeHost::rowUnit() const { return m_doc.m_rowUnit; }

void DocCompositeHost::ForEachLayoutItem(void (*place)(void*, LayoutItem*), void* context) {
  // The next link is read after the callback returns, so the callback must not free the item or
  // unlink it.
  for (TextItem* t = m_doc.textItems(); t; t = t->nextInList) place(context, t);
  for (auto& p : m_doc.m_pictures) place(context, p.get());
  for (auto& c : m_doc.m_charts) place(context, c.get());
  for (auto& b : m_doc.m_boxes) place(context, b.get());
  // A client item wraps its layout item as a member, so the address of that member is passed
  // rather than the wrapper.
  for (auto& o : m_doc.m_clientItems) place(context, &o->item);
}

void DocCompositeHost::ForEachLayoutFieldRef(bool all, void (*visit)(void*, int32_t&), void* context) {
  // With all false, only m_otherFieldRef and the pictures are visited. Positions go out as
  // references, so the callback can change them in place, and it must cope with -1.
  if (all) {
    for (int i = 0; i < kMaxBandLines; ++i) visit(context, m_doc.bandLine(i).conditionField);
    visit(context, m_doc.m_lastPlacedField);
  }
  visit(context, m_doc.m_otherFieldRef);
  if (all) visit(context, m_doc.m_page.fieldIndex);
  for (auto& p : m_doc.m_pictures) visit(context, p->fieldIndex);
}

void DocCompositeHost::ReplaceChartFieldRef(int32_t from, int32_t to) {
  // The qualifier is needed: without it the name would find this method, not the free function
  // that takes the charts.
  kes::ReplaceChartFieldRef(m_doc.m_charts, from, to);
}

// The document's references to field positions: groups, sorts, band-line
// conditions, the current item (the composite renumbers its totals'
// target fields).
void DocCompositeHost::RenumberFieldRefs(CKesComposite& c, int d) {
  // d is the position of the field being deleted and must be 0 or more, since -1 marks an empty
  // slot. The composite must still hold the record at d, because it is looked up further down.
  CKesDoc* doc = &m_doc;
  CKesComposite::AdjustIndex(doc->m_lastPlacedField, d);
  CKesComposite::AdjustIndex(doc->m_page.fieldIndex, d);
  // The flag is only ever raised here, so a change noted earlier is not lost when these criteria
  // stay the same.
  if (c.criteria().RenumberCriteriaRefs(c.m_criteria.data(), c.m_criteria.size(), d)) doc->m_criteriaChanged = true;
  // A chart whose series read the field loses it and must be edited.
  if (!RenumberChartFieldRefs(doc->m_charts, d)) doc->m_chartMustBeEdited = 1;
  // Group levels using the deleted field are removed; later ones move up.
  for (int level = 0; level < 8;) {
    // The level does not advance after a removal, because the entry moved into it may use the same
    // field. The freed last slot gets -1, which cannot equal d, so the loop ends.
    if (doc->m_groups[size_t(level)].field == d) {
      for (int k = level; k < 7; ++k) {
        doc->m_groups[size_t(k)].field = doc->m_groups[size_t(k) + 1].field;
        doc->m_groups[size_t(k)].settings = doc->m_groups[size_t(k) + 1].settings;
      }
      doc->m_groups[7].field = -1;
      doc->m_groups[7].settings = 0;
    } else {
      ++level;
    }
  }
  // Sorts close up the same way, each direction moving with its field. With d = 3, sort fields 5,
  // 3, 4 become 5, 4 here, and the lowering below makes them 4, 3.
  for (int s = 0; s < 8;) {
    if (doc->m_sortFields[size_t(s)] == d) {
      for (int k = s; k < 7; ++k) {
        doc->m_sortFields[size_t(k)] = doc->m_sortFields[size_t(k) + 1];
        doc->m_sortDirections[size_t(k)] = doc->m_sortDirections[size_t(k) + 1];
      }
      doc->m_sortFields[7] = -1;
      doc->m_sortDirections[7] = 1;
    } else {
      ++s;
    }
  }
  // Must run after the removals above. Lowering first would turn position d + 1 into d, and the
  // removal would then drop a field that stays.
  auto lower = [d](int32_t& v) {
    if (v != -1 && v > d) --v;
  };
  for (auto& s : doc->m_sortFields) lower(s);
  for (auto& s : doc->m_sortFields2) lower(s);
  for (auto& g : doc->m_groups) lower(g.field);
  auto fixLine = [d](BandLine& b) {
    // A line whose condition was the deleted field keeps its place and loses only the condition.
    if (b.conditionField == d) b.conditionField = -1;
    else if (b.conditionField > d) --b.conditionField;
  };
  for (int i = 0; i < kMaxBandLines; ++i) fixLine(doc->bandLine(i));
  // Cut lines are held outside the band table but carry positions too, so they get the same
  // treatment.
  for (HeldBandLine& h : doc->m_cutBandLines) fixLine(h.line);
  FieldRecord* deleted = c.FieldByIndex(uint32_t(d));
  // The current item is a bare pointer and would otherwise still point at the record after it
  // goes.
  if (deleted && doc->m_pCurrentItem == deleted) doc->m_pCurrentItem = nullptr;
  // No undo or redo step may keep naming a field that goes.
  if (deleted && doc->m_pUndoStack) {
    // Entries are matched by the record's address, not its position, and one that names the field
    // among several items is dropped whole.
    auto namesDeleted = [&](const UndoEntry& e) {
      return e.namesAny([&](const LayoutItem* i) { return i == deleted; });
    };
    for (std::vector<UndoEntry>* stack : {&doc->m_pUndoStack->undo, &doc->m_pUndoStack->redo})
      stack->erase(std::remove_if(stack->begin(), stack->end(), namesDeleted), stack->end());
  }
  // The counts cover items flagged deleted or cut, so a flagged record that goes takes its share
  // with it; the test for zero keeps them from dropping below it.
  if (deleted && (deleted->itemFlags & kItemDeleted) && doc->m_deletedItems) --doc->m_deletedItems;
  if (deleted && (deleted->itemFlags & kItemCut) && doc->m_cutItems) --doc->m_cutItems;
}

int DocCompositeHost::GetFieldWidthChars(FieldRecord* field) { return m_doc.GetFieldWidthChars(field); }

void DocCompositeHost::SetFieldWidth(FieldRecord* field, int width, bool charsOnly) {
  m_doc.SetFieldWidth(field, width, charsOnly);
}

void DocCompositeHost::SetItemAlignment(LayoutItem* item, int alignment) { m_doc.SetItemAlignment(item, alignment); }

bool DocCompositeHost::IsBandLineConditionField(int field) const { return m_doc.IsBandLineConditionField(field); }

bool DocCompositeHost::ValidateBandLineFields() const { return m_doc.ValidateBandLineFields(); }

bool DocCompositeHost::ValidateSortGroupFields() const { return m_doc.ValidateSortGroupFields(); }

void DocCompositeHost::SetCurrentItem(LayoutItem* item) { m_doc.m_pCurrentItem = item; }

std::string DocCompositeHost::FieldListLine(const FieldRecord* field) const { return m_doc.FieldListLine(field); }

void DocCompositeHost::SetModifiedFlag(bool modified) { m_doc.SetModifiedFlag(modified); }

void DocCompositeHost::RefreshRunState(int a, int b) { m_doc.RefreshRunState(a, b); }

void DocCompositeHost::RefreshXbaseRunState(int a) {
  // Without a composite there is nothing to refresh, and the call does nothing.
  if (CKesComposite* c = m_doc.composite()) c->RefreshXbaseRunState(a);
}

void DocCompositeHost::MarkFieldsInUse() { m_doc.MarkFieldsInUse(); }

const BandLine* DocCompositeHost::bandLineTable(int& last) const {
  last = m_doc.lastBandLine();
  return &m_doc.bandLine(0);
}

void DocCompositeHost::ForEachRunFieldRef(void (*visit)(void*, int32_t), void* context) {
  for (const auto& p : m_doc.m_pictures) visit(context, p->fieldIndex);
  // Stops at the last used line, unlike ForEachLayoutFieldRef, which covers the whole table. Lines
  // without a condition still report -1, so the callback has to skip it.
  for (int i = 0; i <= m_doc.lastBandLine() && i < kMaxBandLines; ++i) visit(context, m_doc.bandLine(i).conditionField);
  visit(context, m_doc.m_page.fieldIndex);
  // A mailed export reads its subject, message and burst address from
  // their fields, placed or not.
  if (m_doc.m_bMailExport && m_doc.repIO()) {
    const ReportMailSettings& mail = m_doc.repIO()->m_kept.mail;
    visit(context, mail.subjectField);
    visit(context, mail.messageField);
    // The recipient field matters only when the mail is burst.
    if (mail.burst) visit(context, mail.recipientField);
  }
}

void DocCompositeHost::DropPendingTempFile() { m_doc.DropPendingTempFile(); }

// Qualified for the same reason as in ReplaceChartFieldRef: the bare name would call this method
// again.
void DocCompositeHost::ClearChartData() { kes::ClearChartData(m_doc.m_charts); }

void DocCompositeHost::ShowMessageId(uint32_t id) { m_doc.messages().ShowMessageId(id); }

void DocCompositeHost::ShowSelectionCompileError(int code) {
  m_doc.messages().ShowMessageId(selectionCompileMessageId(code));
}

std::string& DocCompositeHost::componentsFile() { return m_doc.m_componentsFile; }

std::string& DocCompositeHost::totalsIndexFile() { return m_doc.m_totalsIndexFile; }

void DocCompositeHost::SetMasterTablePath(const std::string& path) { m_doc.m_masterTablePath = path; }

std::string DocCompositeHost::catalogueText() const { return m_doc.m_szCatalogueText; }

int DocCompositeHost::dictionary() const { return m_doc.m_settings.dictionary; }

DictionaryFiles DocCompositeHost::dictionaryFiles() const {
  const auto& block = m_doc.m_settings.block;
  // The values are matched by place, so their order must follow that of DictionaryFiles; the user
  // name comes from the document, the others from the settings block.
  return {block.dictionaryTable, block.dictionaryIndex, block.dictionaryDir, m_doc.m_szUserName};
}

ReportFiles& DocCompositeHost::reportFiles() { return m_doc.reportFiles(); }

KesDocXbase& DocCompositeHost::xbaseState() { return m_doc.xbase(); }

// The last entry of the font table with the face.
int DocCompositeHost::FontIndexOfFace(std::string_view face) const {
  const FontTable& fonts = m_doc.output().m_FontTable;
  // Stays -1 when no face matches. The loop has no early exit, so faces Arial, Courier, ARIAL give
  // 2 for "arial".
  int index = -1;
  for (size_t k = 0; k < fonts.count(); ++k)
    if (equalNoCaseAscii(fontEntryFace(fonts.entry(k)), face)) index = int(k);
  return index;
}

void DocCompositeHost::SelectDriverFont(int typeface, int32_t* style) {
  // A driver without this entry is passed over, and style then keeps the caller's value.
  if (m_doc.output().DriverEntry(kOrdSelectFont)) m_doc.output().CallDriver<kOrdSelectFont>(int32_t(typeface), style);
}

void DocCompositeHost::ResetRunGroups() { m_doc.groupRun().totals().ResetRunGroupState(); }

int DocCompositeHost::FinishRunGroups() { return m_doc.groupRun().totals().FinishAllTotals(); }

void DocCompositeHost::AccumulateRunGroups() { m_doc.groupRun().totals().AccumulateAllLevels(); }

bool DocCompositeHost::exportRunSettings(ExportRunSettings& s) {
  CKesExport* x = m_doc.exportSettings();
  // Without export settings s is left as it was. Otherwise it receives pointers into the export
  // object, so they are good only while that object lives, and writes through them change the
  // export itself.
  if (!x) return false;
  s.type = &x->m_exportType;
  s.files = x->m_files.data();
  s.option1 = &x->m_dbfBand;
  s.option2 = &x->m_worksheetBand;
  return true;
}

int DocCompositeHost::exportType() const {
  const CKesExport* x = m_doc.exportSettings();
  // 0 also stands for a document with no export settings.
  return x ? x->m_exportType : 0;
}

// Needs export settings to exist, as there is no null test here; a true result from
// exportRunSettings shows that they do.
int DocCompositeHost::RunExport() { return m_doc.exportSettings()->RunExport(); }

void DocCompositeHost::SaveRunSettings(const std::vector<PluginSelection>& chosen) { m_doc.SaveRunSettings(chosen); }

void DocCompositeHost::RestoreRunSettings(const std::vector<PluginSelection>& chosen) {
  m_doc.RestoreRunSettings(chosen);
}

QWidget* DocCompositeHost::MainWindow() const { return m_doc.dialogs().MainWindow(); }

void DocCompositeHost::ShowError(QWidget* owner, std::string_view text) { m_doc.messages().ShowErrorOwned(owner, text); }

void DocCompositeHost::ShowErrorFormat(QWidget* owner, std::string_view format, const std::string& argument) {
  m_doc.messages().ShowErrorOwnedFormat(owner, format, argument);
}

void DocCompositeHost::ShowWarning(QWidget* owner, std::string_view text) {
  m_doc.messages().ShowWarningOwned(owner, text);
}

void DocCompositeHost::ShowFatalError(int code) { m_doc.messages().ShowFatalError(code); }

void DocCompositeHost::ShowFatalErrorCodes(int code1, int code2) { m_doc.messages().ShowFatalErrorCodes(code1, code2); }

void DocCompositeHost::ShowEngineText(QWidget* owner, const char* text) { m_doc.ShowEngineText(owner, text); }

bool DocCompositeHost::WaitCursorOn() const { return m_doc.dialogs().WaitCursorOn(); }

void DocCompositeHost::SetWaitCursor(bool on) { m_doc.dialogs().SetWaitCursor(on); }

}  // namespace kes
