/*
 * Answers the questions GroupTotals asks during a run, taking group settings from the document's
 * group table and run state from its composite; nothing is cached here. DocGroupStep goes the
 * other way, from a host to its document and into that document's GroupTotals. Apart from
 * totalFields, the calls that reach the composite do not test for null, so one must exist by then.
 */
#include "document/doc_group_run.h"

#include "composite/composite.h"
#include "document/kes_doc.h"

namespace kes {

EvalContext& DocGroupRun::context() { return *m_doc.composite(); }

int DocGroupRun::groupField(int level) const { return m_doc.m_groups[size_t(level)].field; }

// Returned by reference, so what the caller writes lands in the document's group table.
uint8_t& DocGroupRun::groupRuntime(int level) { return m_doc.m_groups[size_t(level)].runtime; }

bool DocGroupRun::hasLevelValue(int level) const {
  return m_doc.composite()->m_groupLevelMap[size_t(level)] != -1;
}

uint8_t DocGroupRun::groupSettings(int level) const { return m_doc.m_groups[size_t(level)].settings; }

int DocGroupRun::runMode() const { return m_doc.composite()->m_runMode; }

bool DocGroupRun::recordsProcessed() const { return m_doc.composite()->recordsAccepted() > 0; }

int DocGroupRun::EvaluateLevelFields(int level) { return m_doc.composite()->EvaluateLevelFields(level); }

const std::vector<FieldRecord*>* DocGroupRun::totalFields() {
  CKesComposite* c = m_doc.composite();
  // Without a composite the answer is null, not an empty list, so test it before iterating.
  return c ? &c->runTotals() : nullptr;
}

int DocGroupRun::AfterGroupStep() { return m_doc.composite()->AfterGroupStep(); }

bool DocGroupRun::chartsHaveData() const {
  const CKesComposite& c = *m_doc.composite();
  // Records read ahead to fit a page feed nothing: they feed when they print.
  return c.m_runHasData && c.m_pfnChartAccumulate && !m_doc.m_charts.empty() && !c.xbase().recordCacheTaken();
}

bool DocGroupRun::chartsHeld() const { return m_doc.composite()->m_chartHold; }

void DocGroupRun::FeedCharts(int field) {
  CKesComposite& c = *m_doc.composite();
  if (!c.m_pfnChartAccumulate) return;
  for (auto& chart : m_doc.m_charts) c.m_pfnChartAccumulate(c, *chart, field);
}

void DocGroupRun::FeedChartsAllFields() { m_doc.composite()->FeedChartsAllFields(); }

int DocGroupStep(CompositeHost& host, FieldRecord* total, int phase) {
  return DocCompositeHost::docOf(host).groupRun().totals().GroupStep(total, phase);
}

}  // namespace kes
