/*
** DocGroupRun: the document's side of the report run's group breaks and
** totals. It answers GroupTotals (output/group_totals.h) from the
** document's group table and the composite, and owns the GroupTotals the
** composite's fetch steps through its group-step hook (DocGroupStep).
*/
#pragma once

#include "output/group_totals.h"

namespace kes {

class CKesDoc;
class CompositeHost;

class DocGroupRun : public GroupRunHost {
 public:
  explicit DocGroupRun(CKesDoc& doc) : m_doc(doc) {}

  GroupTotals& totals() { return m_totals; }

  EvalContext& context() override;
  int groupField(int level) const override;
  uint8_t& groupRuntime(int level) override;
  bool hasLevelValue(int level) const override;
  int runMode() const override;
  bool recordsProcessed() const override;
  int EvaluateLevelFields(int level) override;
  int AfterGroupStep() override;
  uint8_t groupSettings(int level) const override;
  bool chartsHaveData() const override;
  bool chartsHeld() const override;
  void FeedCharts(int field) override;
  void FeedChartsAllFields() override;
  const std::vector<FieldRecord*>* totalFields() override;

 private:
  CKesDoc& m_doc;
  GroupTotals m_totals{*this};
};

// The composite's group-step hook over the document's GroupTotals.
int DocGroupStep(CompositeHost& host, FieldRecord* total, int phase);

}  // namespace kes
