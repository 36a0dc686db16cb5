#include "document/doc_group_run.h"

#include "document/composite.h"
#include "document/kes_doc.h"

namespace kes {

EvalContext& DocGroupRun::context() { return *m_doc.composite(); }

int DocGroupRun::groupField(int level) const { return m_doc.m_groups[size_t(level)].field; }

uint8_t& DocGroupRun::groupRuntime(int level) { return m_doc.m_groups[size_t(level)].runtime; }

bool DocGroupRun::hasLevelValue(int level) const {
  return m_doc.composite()->m_groupLevelMap[size_t(level)] != -1;
}

uint8_t DocGroupRun::groupSettings(int level) const { return m_doc.m_groups[size_t(level)].settings; }

int DocGroupRun::runMode() const { return m_doc.composite()->m_runMode; }

bool DocGroupRun::recordsProcessed() const { return m_doc.composite()->recordsAccepted() > 0; }

int DocGroupRun::EvaluateLevelFields(int level) { return m_doc.composite()->EvaluateLevelFields(level); }

void CKesDoc::AccumulateAllLevels() {}

int DocGroupStep(CKesDoc& doc, FieldRecord* total, int phase) {
  return doc.groupRun().totals().GroupStep(total, phase);
}

}  // namespace kes
