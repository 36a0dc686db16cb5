/*
** The checks before a run that produces pages (new-page lines, broken
** joins, charts, selection, compiled calculations, the composite's own
** checks) and the print session around the run: the document's run
** state set up before it and the job's settings released after it. The
** print command, preview and export all go through them.
*/
#include <algorithm>

#include "charts/kes_chart.h"
#include "document/kes_doc.h"
#include "expr/user_function.h"
#include "model/table_slot.h"
#include "platform/edition.h"
#include "resources/message_format.h"
#include "resources/strings.h"

namespace kes {

namespace {

enum : uint32_t {
  kStrNewPageLine = 612,
  kStrJoinCalc = 928,
  kStrJoinField = 2553,
  kStrJoinEdit = 2551,
  kStrSelectionDeleted = 607,
  kStrUserFunction = 605,
  kStrCalcField = 728,
  kStrTotalCondition = 778,
  kStrChartEdit = 356,
  kStrChartTitle = 357,
};

constexpr uint32_t kOptBrokenJoin = 0x100;

}  // namespace

int CKesDoc::CheckNewPageLineObjects(int asError) {
  CKesComposite* c = composite();
  if (!c) return 0;
  for (LayoutItem* item = c->readingHead(); item; item = item->nextInReading) {
    if (item->bandLine > lastBandLine() || !(bandLine(item->bandLine).flags & kLineNewPage)) continue;
    if (asError)
      messages().ShowError(resourceString(kStrNewPageLine));
    else
      messages().ShowWarning(resourceString(kStrNewPageLine));
    return 1;
  }
  return 0;
}

FieldRecord* CKesDoc::FindBrokenJoinInTable(int slot) {
  CKesComposite* c = composite();
  if (!c || slot < 0 || slot >= int(c->m_slots.size()) || !c->m_slots[size_t(slot)]) return nullptr;
  TableSlot& s = *c->m_slots[size_t(slot)];
  if (isXbase()) {
    FieldRecord* link = s.keyField >= 0 ? c->FieldByIndex(uint32_t(s.keyField)) : nullptr;
    return link && (link->options & kOptBrokenJoin) ? link : nullptr;
  }
  FieldRecord* broken = nullptr;
  forEachJoinPair(s, [&](JoinPair& p) {
    if (p.parentKey < 0 && p.ownKey < 0) return 0;
    FieldRecord* left = p.parentKey >= 0 ? c->FieldByIndex(uint32_t(p.parentKey)) : nullptr;
    if (left && ((left->options & kOptBrokenJoin) || (left->isCalculated() && left->sqlText.empty()))) {
      broken = left;
      return 1;
    }
    FieldRecord* right = p.ownKey >= 0 ? c->FieldByIndex(uint32_t(p.ownKey)) : nullptr;
    if (right && (right->options & kOptBrokenJoin)) {
      broken = right;
      return 1;
    }
    return 0;
  });
  return broken;
}

FieldRecord* CKesDoc::FindBrokenJoin() {
  for (int slot = 1; slot < 100; ++slot)
    if (FieldRecord* f = FindBrokenJoinInTable(slot)) return f;
  return nullptr;
}

void CKesDoc::ShowChartError(int code, ChartEntry* chart) {
  const std::string reason = code >= 1 && code <= 11 ? std::string(resourceString(uint32_t(357 + code))) : "";
  std::string title;
  if (chart && chart->chart) chart->chart->GetTitles(&title, nullptr, nullptr, nullptr, nullptr);
  messages().ShowError(formatMessageText("%s %s\n%s %s", {FormatArg(resourceString(kStrChartEdit)), FormatArg(reason),
                                                          FormatArg(resourceString(kStrChartTitle)), FormatArg(title)}));
}

int CKesDoc::ValidateBeforeRun() {
  CKesComposite* c = composite();
  if (!c) return 0;
  KesDocMessages& msg = messages();
  if (FieldRecord* f = FindBrokenJoin()) {
    std::string text;
    if (!isXbase() && f->isCalculated() && f->sqlText.empty()) {
      text = formatMessageText(resourceString(kStrJoinCalc), {FormatArg(f->name.str())});
    } else {
      const TableSlot* slot = f->tableSlot < c->m_slots.size() ? c->m_slots[f->tableSlot] : nullptr;
      if (!slot) slot = c->m_slots[0];
      text = formatMessageText(resourceString(kStrJoinField),
                               {FormatArg(std::string(resourceString(GetTypeNameId(*f)))), FormatArg(f->name.str()),
                                FormatArg(slot ? slot->path : "")});
    }
    text += "\n";
    text += resourceString(kStrJoinEdit);
    msg.ShowError(text);
    return 0;
  }
  // The charted marks are set afresh by the charts' validation, so they
  // mark exactly the fields the charts plot.
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) f->options &= ~kOptFeedsChart;
  if (!ValidateCharts()) return 0;
  if (m_selectionFieldsDeleted) {
    msg.ShowError(resourceString(kStrSelectionDeleted));
    return 0;
  }
  int ok = 1;
  if (!isXbase()) {
    const int compiled = c->criteria().CompileCriteria();
    if (compiled != 0) {
      msg.ShowError(resourceString(selectionCompileMessageId(compiled)));
      return 0;
    }
  }
  if (UserFunctionRecord* fn = c->expr().FindUncompiledFunction()) {
    msg.ShowErrorFormat(resourceString(kStrUserFunction), fn->name);
    ok = 0;
  } else if (FieldRecord* f = c->expr().FindUncompiledField()) {
    msg.ShowErrorFormat(resourceString(f->isCalculated() ? kStrCalcField : kStrTotalCondition), f->name.str());
    ok = 0;
  } else if (FieldRecord* unordered = c->FirstUnorderedNeededField()) {
    c->ReportEvalOrderError(unordered);
    ok = 0;
  } else if (int code = c->ValidateForRun(dialogs().MainWindow(), false)) {
    c->ReportEngineError(code);
    ok = 0;
  }
  if (!ok && !isXbase()) c->criteria().FreeCriteriaTree();
  return ok;
}

// ---- The print session ----

int CKesDoc::BeginPrintSession() {
  // The Insert Field window takes no input while a report runs, and is
  // out of the way of a preview.
  if (Dialog* insertField = dialogs().InsertFieldWindow(); insertField && insertField->isOpen()) {
    insertField->enableWindow(false);
    if (m_bPreviewOpen) insertField->showWindow(false);
  }
  m_output.m_RunState = kRunGoOn;
  m_output.m_jobResult = 0;
  // What the status line told of an earlier run goes: this run tells its
  // own counts.
  if (m_setStatusPrompt) m_setStatusPrompt(std::string());
  m_runSettings.pageRepeat = m_page.downColumns >= 2 && m_runMode != 2 ? m_page.downColumns : 0;
  m_runRecordsProcessed = 0;
  m_nReportPage = 1;
  if (m_runMode != 0) return 1;
  // Pictures are drawn in true colour on every output here, so there is
  // no palette to choose.
  const int prepared = PrepareReportRun();
  // The status dialog goes; the final counts stay on the status line.
  CloseStatusDialog();
  if (CKesComposite* c = composite()) c->ShowFinalCounts();
  return prepared;
}

void CKesDoc::EndPrintSession() {
  m_jobDevMode.reset();
  if (CKesComposite* c = composite(); c && !isXbase()) c->criteria().FreeCriteriaTree();
  if (Dialog* insertField = dialogs().InsertFieldWindow(); insertField && insertField->isOpen()) {
    insertField->enableWindow(true);
    if (m_bPreviewOpen) insertField->showWindow(true);
  }
}

void CKesDoc::NoteCountedData(bool before) {
  if (before) m_countedData = {};
  m_countedData.noted = true;
  // Files first read during the count (a lookup's table) are taken as
  // they stand after it.
  for (const std::string& path : DataFilesReadByRun()) {
    const auto& files = m_countedData.files;
    if (std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.first == path; }) == files.end())
      m_countedData.files.emplace_back(path, fileStateOf(path));
  }
  if (!before) m_countedData.records = m_runRecordsProcessed, m_countedData.digest = m_runRecordsDigest;
  m_runRecordsDigest = 0;
}

bool CKesDoc::RunMatchesCount() {
  const CountedData counted = std::move(m_countedData);
  m_countedData = {};
  if (!counted.noted) return true;
  std::string changed;
  for (const auto& [path, state] : counted.files)
    if (fileStateOf(path) != state) {
      changed = path;
      break;
    }
  // A run to its last page processed every record, as the count did.
  const bool whole = m_runSettings.endPage == kNoEndingPage;
  const bool sameCount = m_runRecordsProcessed == counted.records;
  if (changed.empty() && (!whole || (sameCount && m_runRecordsDigest == counted.digest))) return true;
  std::string text = "The report's data changed while it ran, so its page total does not hold: ";
  text += !changed.empty() ? changed + " was written"
          : !sameCount     ? std::to_string(counted.records) + " records were counted and " +
                             std::to_string(m_runRecordsProcessed) + " printed"
                           : "the rows printed are not the rows counted";
  messages().ShowError(text);
  return false;
}

}  // namespace kes
