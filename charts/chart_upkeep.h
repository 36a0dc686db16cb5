/*
** The upkeep of a report's chart entries as a whole: their field
** references when fields are read, deleted or moved, their collected
** points emptied, the first chart that fails its check, a field's value as
** a band shows it, and the composite's questions about the charts.
*/
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace kes {

class CKesComposite;
struct ChartEntry;
struct FieldRecord;

using ChartEntries = std::vector<std::unique_ptr<ChartEntry>>;

// Nonzero when every chart's stored series fields were resolved.
int RefreshChartFieldRefs(const ChartEntries& charts);
// After a field was deleted: 0 when some chart lost a reference.
int RenumberChartFieldRefs(const ChartEntries& charts, int deleted);
// After a field changed position.
int ReplaceChartFieldRef(const ChartEntries& charts, int from, int to);
// Empties every chart's collected points (before each run and export).
void ClearChartData(const ChartEntries& charts);
// The code of the first chart, neither cut nor deleted, that fails its
// check, with the chart in *failed; 0 when all pass.
int FirstChartError(const ChartEntries& charts, ChartEntry** failed);
// A field's value as it shows in a band of the given kind.
const uint8_t* ChartFieldValueForBand(const FieldRecord& field, int bandKind);
// The composite's questions about the charts, answered by the charts.
void InstallChartHooks(CKesComposite& composite);

}  // namespace kes
