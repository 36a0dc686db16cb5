/*
** The Xbase edition's run: its records come from the Xbase engine's walk
** over open files (the pre-passes before it are the composite's). The run
** gives the fields their value buffers and prepares the files, reading
** ahead into a record cache when the layout lets it fit its pages; its
** end releases the buffers while the files stay open.
*/
#include "data/xbase/composite_xbase.h"
#include "document/kes_doc.h"

namespace kes {

namespace {

// The record cache's copies: every field's (record_cache_run.cpp), every
// file slot's.
int allocRecordCache(CKesDoc& doc, CKesComposite& c) {
  KesCompositeXbase& x = c.xbase();
  if (doc.AllocFieldCaches()) return 1;
  for (int slot = 0; slot < kFileSlots; ++slot)
    if (x.fileSlot(slot) && x.AllocFileCache(slot)) return 1;
  return 0;
}

}  // namespace

int CKesDoc::PrepareXbaseRun() {
  CKesComposite& c = *composite();
  MarkFieldsInUse();
  c.FreeValueBuffers();
  c.m_recordCacheOn = WantsRecordCache();
  c.m_nStatus = 0;
  if (c.PrepareFieldsForRun() || c.xbase().PrepareFilesForRun(!c.m_savedRunSort.sorted) ||
      (c.m_recordCacheOn && allocRecordCache(*this, c))) {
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
