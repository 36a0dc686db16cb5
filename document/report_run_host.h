/*
** DocReportRunHost: the report run's view of the document and its
** composite. Records come through the composite's fetch (the data layer
** restarts the query for each pass), band-line conditions and page
** fields through the composite's values, memo windows through the
** expression engine's memo filler, messages through the document's
** message boxes. The Xbase edition needs nothing more: its data layer
** prepares and rewinds the files when the query restarts.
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
  LayoutItem* readingOrder() const override;
  bool IsConditionTrue(int field) override;
  int StartPass(int copy, bool restart) override;
  int FetchRecord(bool first) override;
  void SavePreviousValues() override;
  void ReportEngineError(int status) override;
  int FillMemoWindow(FieldRecord* field, uint8_t* value) override;
  int MoveMemoWindow(FieldRecord* field, uint8_t* value, int32_t consumed) override;
  void ShowRunMessage(uint32_t stringId, long argument) override;
  void ShowRunText(std::string_view text) override;
  void EvaluatePageFields(int pageNo) override;
  const FieldRecord* CopiesField() const override;
  GroupTotals* groupRun() override;
  void WaitForPage(bool last) override;
  void PostRunProgress(int copy) override;
  void PostProgress(int32_t records, int force) override;
  void UpdateRunProgress(int32_t page) override;
  PictureSource PictureFor(PictureItem& item) override;
  OleSource OleObjectFor(LayoutItem& item) override;
  uint32_t ChartPictureFor(ChartEntry& item) override;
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
