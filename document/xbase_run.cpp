/*
** The Xbase edition's run: its records come from the Xbase engine's walk
** over open files (the pre-passes before it are the composite's). The run
** gives the fields their value buffers and prepares the files, reading
** ahead into a record cache when the layout lets it fit its pages; its
** end releases the buffers while the files stay open.
*/
#include "data/xbase/composite_xbase.h"
#include "document/kes_doc.h"
#include "output/group_totals.h"
#include "output/report_run.h"

namespace kes {

namespace {

// Whether the run fits its pages by reading ahead: a used level's footer
// shows something, no used level starts pages of its own (Reset Page, Swap
// Footer, Swap Header), records print one to a row without breaking across
// pages, and the record band has lines but no New Page Line.
bool wantsRecordCache(const CKesDoc& doc, const LayoutItem* items) {
  constexpr uint8_t kOwnPages = kGroupResetPage | kGroupSwapFooter | kGroupSwapHeader;
  int levels = 0;
  while (levels < 8 && doc.m_groups[size_t(levels)].field != -1) {
    if (doc.m_groups[size_t(levels)].settings & kOwnPages) return false;
    ++levels;
  }
  RunSettings settings;
  doc.FillRunSettings(settings);
  if (settings.suppressRecordLines || settings.breakRecordAcrossPages || settings.across != 1) return false;
  bool recordLines = false, footerItem = false;
  for (int i = 0; i <= doc.lastBandLine() && i < kMaxBandLines; ++i) {
    const BandLine& b = doc.bandLine(i);
    if (b.kind == kBandRecord) {
      if (b.flags & kLineNewPage) return false;
      recordLines = true;
    } else if (b.kind >= kBandGroupFooter1 && b.kind < kBandGroupFooter1 + levels && !footerItem) {
      for (const LayoutItem* it = items; it && !footerItem; it = it->nextInReading) footerItem = it->bandLine == i;
    }
  }
  return recordLines && footerItem;
}

// The record cache's copies: every field with a value of its own, every
// file slot.
int allocRecordCache(CKesComposite& c) {
  KesCompositeXbase& x = c.xbase();
  for (FieldRecord* f = c.firstField(); f; f = f->nextInList)
    if ((f->isMemo() || !f->isDuplicate()) && x.AllocFieldCache(f)) return 1;
  for (int slot = 0; slot < kFileSlots; ++slot)
    if (x.fileSlot(slot) && x.AllocFileCache(slot)) return 1;
  return 0;
}

}  // namespace

int CKesDoc::PrepareXbaseRun() {
  CKesComposite& c = *composite();
  MarkFieldsInUse();
  c.FreeValueBuffers();
  c.m_recordCacheOn = wantsRecordCache(*this, c.readingHead());
  c.m_nStatus = 0;
  if (c.PrepareFieldsForRun() || c.xbase().PrepareFilesForRun(!c.m_savedRunSort.sorted) ||
      (c.m_recordCacheOn && allocRecordCache(c))) {
    c.ShowXbasePreparationFailure();
    ResetXbaseFiles();
    return 1;
  }
  c.BuildFieldIndex();
  return 0;
}

void CKesDoc::ResetXbaseFiles() {
  CKesComposite& c = *composite();
  c.xbase().ReleaseRunBuffers();
  c.m_recordCacheOn = false;
  c.CloseRecordCache();
  c.FreeValueBuffers();
}

}  // namespace kes
