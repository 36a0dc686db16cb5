/*
** DocReportRunHost: the report run's view of the document. A pass opens
** the composite's records (the data layer restarts the query for each
** pass, the Xbase layer prepares and rewinds its files) over the
** document's components file; page fields take the document's page
** counters; pictures, embedded objects and charts come from the document,
** progress goes to its dialogs and messages to its message boxes. The
** reading order, band-line conditions, previous values, records, memo
** windows and engine errors the run takes from the composite itself.
*/
#pragma once

#include <cstdint>
#include <string_view>

#include "output/report_run.h"

namespace kes {

class CKesDoc;
class CKesComposite;

class DocReportRunHost final : public ReportRunHost {
 public:
  DocReportRunHost(CKesDoc& doc, CKesComposite& composite) : m_doc(doc), m_c(composite) {}

  const BandLine& bandLine(int line) const override;
  int lastBandLine() const override;
  int StartPass(int copy, bool restart) override;
  bool DigestsRecords() const override;
  void NoteRecordsDigest(uint64_t digest) override;
  bool PrepareExportFile() override;
  void ShowRunMessage(uint32_t stringId, long argument) override;
  void ShowRunText(std::string_view text) override;
  void ShowRunWarning(std::string_view text) override;
  void EvaluatePageFields(int pageNo) override;
  const FieldRecord* CopiesField() const override;
  GroupTotals* groupRun() override;
  void WaitForPage(bool last) override;
  void PostRunProgress(int copy) override;
  void PostProgress(int32_t records, int force) override;
  void UpdateRunProgress(int32_t page) override;
  PictureSource PictureFor(PictureItem& item) override;
  OleSource OleObjectFor(LayoutItem& item) override;
  uint32_t ChartPictureFor(ChartEntry& item, bool previousGroup) override;
  void ReleaseChartPicture(uint32_t id) override;
  bool RecordCacheOn() const override;
  int BeginRecordCache() override;
  int EndRecordCache() override;

  // The copy and the report page the run is on, for the page counters.
  KesReportRun* m_run = nullptr;

 private:
  CKesDoc& m_doc;
  CKesComposite& m_c;
};

}  // namespace kes
