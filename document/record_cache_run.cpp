/*
** The page look-ahead of a run, in both editions: whether the run fits its
** pages by reading ahead (the record cache), and the copies the cache keeps
** of every field while records are read ahead. A group's footers then stay
** on the page of its last record in either program. The Xbase edition's
** run keeps its file slots as well (xbase_run.cpp); a SQL run reads ahead
** only over a result whose rows can be fetched again by number, which its
** preparation asks for (PrepareReportRun).
*/
#include "data/xbase/composite_xbase.h"
#include "document/kes_doc.h"
#include "output/group_totals.h"
#include "output/report_run.h"
#include "resources/strings.h"

namespace kes {

// Whether the run fits its pages by reading ahead: a used level's footer
// shows something, no used level starts pages of its own (Reset Page, Swap
// Footer, Swap Header), records print one to a row without breaking across
// pages, and the record band has lines but no New Page Line.
bool CKesDoc::WantsRecordCache() const {
  constexpr uint8_t kOwnPages = kGroupResetPage | kGroupSwapFooter | kGroupSwapHeader;
  int levels = 0;
  while (levels < 8 && m_groups[size_t(levels)].field != -1) {
    if (m_groups[size_t(levels)].settings & kOwnPages) return false;
    ++levels;
  }
  RunSettings settings;
  FillRunSettings(settings);
  if (settings.suppressRecordLines || settings.breakRecordAcrossPages || settings.across != 1) return false;
  const LayoutItem* items = m_pComposite ? m_pComposite->readingHead() : nullptr;
  bool recordLines = false, footerItem = false;
  for (int i = 0; i <= lastBandLine() && i < kMaxBandLines; ++i) {
    const BandLine& b = bandLine(i);
    if (b.kind == kBandRecord) {
      if (b.flags & kLineNewPage) return false;
      recordLines = true;
    } else if (b.kind >= kBandGroupFooter1 && b.kind < kBandGroupFooter1 + levels && !footerItem) {
      for (const LayoutItem* it = items; it && !footerItem; it = it->nextInReading) footerItem = it->bandLine == i;
    }
  }
  return recordLines && footerItem;
}

int CKesDoc::AllocFieldCaches() {
  CKesComposite& c = *composite();
  KesCompositeXbase& x = c.xbase();
  for (FieldRecord* f = c.firstField(); f; f = f->nextInList)
    if (!f->isDuplicate() && x.AllocFieldCache(f)) return 1;
  return 0;
}

bool CKesDoc::BeginSqlReadAhead() {
  CKesComposite& c = *composite();
  c.m_recordCacheOn = WantsRecordCache() && c.dataAccess().ResultScrollable();
  if (!c.m_recordCacheOn || AllocFieldCaches() == 0) return true;
  EndSqlReadAhead();
  messages().ShowMessageId(kStrNoMemory);
  return false;
}

void CKesDoc::EndSqlReadAhead() {
  CKesComposite& c = *composite();
  c.xbase().FreeFieldCaches();
  c.m_recordCacheOn = false;
  c.CloseRecordCache();
}

}  // namespace kes
