// libFuzzer target of the selection's clause records: the input is taken
// as the report's criteria stream (with its closing 0), described as
// clauses, checked, written back (checked or not) and shown as the
// readable text.
#include <cstdint>
#include <vector>

#include "dialogs/calc/condition_text.h"
#include "composite/criteria_clauses.h"
#include "document/kes_doc.h"
#include "model/table_slot.h"
#include "platform/edition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kes;
  static CKesDoc* doc = [] {
    setEdition(Edition::Sql);
    auto* d = new CKesDoc;
    d->CreateReportObjects();
    CKesComposite* c = d->composite();
    c->expr().StartExpressionEngine();
    c->m_pfnConditionText = FormatConditionText;
    static TableSlot master;
    master.alias[0] = 'T';
    c->m_slots[0] = &master;
    const uint32_t kinds[] = {kKindNumeric, 0, kKindDate, kKindLogical, kKindMemo | kKindNotColumn,
                              kKindDateTime, kKindTime, kKindNumeric | kKindPageNo};
    const char* names[] = {"N", "C", "D", "L", "M", "DT", "TM", "PG"};
    for (int i = 0; i < 8; ++i) {
      FieldRecord* f = c->NewFieldRecord();
      f->name = names[i];
      f->kind = kinds[i];
    }
    return d;
  }();
  CKesComposite* c = doc->composite();
  c->m_criteria.assign(data, data + size);
  c->m_criteria.push_back(0);
  int count = c->CountCriteriaClauses();
  if (count > 0 && count < 64) {
    std::vector<CriteriaClause> clauses(static_cast<size_t>(count));
    if (c->DescribeCriteria(count, clauses.data())) {
      char text[4096];
      c->GetCriteriaText(text, sizeof text);
      // Written back whether they pass the check or not.
      int code = 0, index = 0;
      c->TestCriteria(count, clauses.data(), &code, &index);
      bool changed = false;
      c->BuildCriteriaStream(count, clauses.data(), &code, &changed);
    }
  }
  c->m_criteria.clear();
  return 0;
}
