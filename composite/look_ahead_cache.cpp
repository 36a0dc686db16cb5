/*
** The composite's share of the record cache of the page look-ahead. Before
** the run reads records ahead it keeps where the fetch stands: the pass
** counters, the places in the sorted record file and the totals files, and
** (through the Xbase engine) every file's read state and every field's
** values. Afterwards all of it is put back. Without a sorted record file
** the records the walk read ahead are written to the record cache file
** and delivered again from there (record_fetch.cpp), so the walk, whose
** index positions cannot be put back, reads on where it stopped.
*/
#include <cstdio>

#include "data/xbase/composite_xbase.h"
#include "composite/composite.h"
#include "platform/helpers.h"

namespace kes {

namespace {
constexpr char kRecordCacheExtension[] = "CAC";
}  // namespace

int CKesComposite::BeginRecordCache() {
  KesCompositeXbase& x = xbase();
  if (x.recordCacheTaken()) return 3172;
  FetchSnapshot& s = m_fetchSnapshot;
  if (m_components.IsOpen()) {
    s.components = m_components.Tell();
  } else if (!m_recordCache.IsOpen()) {
    const std::string path = makeTempFileName(kRecordCacheExtension);
    if (!m_recordCache.CreateAt(path)) return 3173;
    m_recordCachePath = path;
    m_cacheRead = m_cacheEnd = 0;
  }
  s.totalsFile = m_totalsFile.IsOpen() ? m_totalsFile.Tell() : 0;
  s.totalsIndex = m_totalsIndex.IsOpen() ? m_totalsIndex.Tell() : 0;
  s.rangeRemaining = m_rangeRemaining;
  s.recordsRead = m_recordsRead;
  s.recordsSelected = m_recordsSelected;
  s.recordPosition = m_recordPosition;
  s.lastFetchStatus = m_lastFetchStatus;
  s.status = m_nStatus;
  s.recordFetched = m_recordFetched;
  s.previousSkipped = m_previousSkipped;
  s.cacheRead = m_cacheRead;
  s.walkPending = m_walkPending;
  // The records read ahead feed no chart: they are fed when they print.
  s.chartPassActive = m_chartPassActive;
  m_chartPassActive = false;
  m_cacheWalked = false;
  return x.BeginRecordCache();
}

int CKesComposite::EndRecordCache() {
  KesCompositeXbase& x = xbase();
  if (!x.recordCacheTaken()) return 3174;
  const FetchSnapshot& s = m_fetchSnapshot;
  if (m_components.IsOpen()) m_components.Seek(s.components);
  if (m_totalsFile.IsOpen()) m_totalsFile.Seek(s.totalsFile);
  if (m_totalsIndex.IsOpen()) m_totalsIndex.Seek(s.totalsIndex);
  m_rangeRemaining = s.rangeRemaining;
  // The walk read on: its state waits in the engine until the records it
  // read are delivered again. Otherwise the state kept before still waits.
  if (m_cacheWalked) {
    x.SaveWalkState();
    m_walkPending = true;
  } else {
    m_walkPending = s.walkPending;
  }
  x.EndRecordCache();
  // Every field's values are back as they were: the lists do not know
  // which changed.
  noteAllValuesWritten();
  m_recordsRead = s.recordsRead;
  m_recordsSelected = s.recordsSelected;
  m_recordPosition = s.recordPosition;
  m_lastFetchStatus = s.lastFetchStatus;
  m_nStatus = s.status;
  m_recordFetched = s.recordFetched;
  m_previousSkipped = s.previousSkipped;
  m_cacheRead = s.cacheRead;
  m_chartPassActive = s.chartPassActive;
  return 0;
}

void CKesComposite::resetRecordCache() {
  m_cacheRead = m_cacheEnd = 0;
  m_cacheWalked = m_walkPending = false;
  m_cacheEndStatus = 0;
  m_cacheFailedSlot = -1;
}

void CKesComposite::CloseRecordCache() {
  resetRecordCache();
  m_recordCache.Close();
  if (!m_recordCachePath.empty()) std::remove(m_recordCachePath.c_str());
  m_recordCachePath.clear();
}

}  // namespace kes
