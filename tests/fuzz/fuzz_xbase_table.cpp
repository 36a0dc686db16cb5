// libFuzzer target of table opening and record reading: the input is a
// table file (its first two bytes also say where the memo file's bytes
// begin in it). The table is opened into the master slot, up to 64
// records are converted into values, and the memo segments of the first
// memo field are walked and its text is filled into memo windows.
#include <cstdint>
#include <cstdio>
#include <string>

#include "document/kes_doc.h"
#include "model/value_header.h"
#include "platform/edition.h"
#include "platform/tempfiles.h"

namespace {

void writeBytes(const std::string& path, const uint8_t* data, size_t size) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kes;
  if (size < 34) return 0;
  static CKesDoc* doc = [] {
    setEdition(Edition::Xbase);
    auto* d = new CKesDoc;
    d->CreateReportObjects();
    return d;
  }();
  CKesComposite* c = doc->composite();
  c->m_longCharLimit = 80;
  c->m_memoLimit = 30;
  c->xbase().m_ignoreU = data[15] & 1;  // byte 15 must be 0 to open: reuse its neighbour
  const std::string folder = privateTempFolder();
  const size_t memoAt = std::min(size, size_t(data[1]) * 16 + 32);
  writeBytes(folder + "t.dbf", data, size);
  for (const char* ext : {"t.DBT", "t.FPT", "t.SMT", "t.DBV"})
    writeBytes(folder + ext, data + memoAt, size - memoAt);

  int slot = -1;
  if (c->xbase().mfopen(folder + "t.dbf", &slot, true, nullptr) == 0) {
    if (c->PrepareFieldsForRun() == 0) {
      XbaseFileSlot* s = c->xbase().fileSlot(slot);
      uint8_t record[64];
      for (uint32_t r = 0; r <= s->recordCount && r < 64; ++r) {
        s->currentRecord = r;
        c->xbase().lmfrdflds(slot);
        c->xbase().lmfrdata(slot, record, sizeof record);
      }
      for (FieldRecord* f = c->firstField(); f; f = f->nextInList) {
        if (!f->isMemo() || !f->value) continue;
        MemoSegmentState state;
        state.memoStart = headerOf(f->value)->start;
        c->xbase().SetMemoSlot(slot);
        if (c->xbase().StartMemoSegments(&state, 0) == 0) {
          c->xbase().AdvanceMemoSegment(&state, 5000);
          c->xbase().SeekMemoSegment(&state, 3);
        }
        // The memo as a report prints it, window after window.
        if (CKesComposite::FillMemoForEngine(*c, f, f->value, -1) == 0)
          for (int k = 0; k < 8 && f->value[0]; ++k) c->FillMemoWindow(f, f->value, 100, false);
        break;
      }
    }
    c->FreeValueBuffers();
    c->xbase().CloseFileSlot(slot, true);
  }
  c->m_nStatus = 0;
  return 0;
}
