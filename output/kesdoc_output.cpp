/*
 * Links the document to the driver in the slot by looking up its entries, and prepares the escapes
 * and preview offsets that go with it.
 */
#include "output/kesdoc_output.h"

#include <algorithm>

#include "output/job_record.h"
#include "platform/handles.h"

namespace kes {

KesDocOutput::KesDocOutput() : m_jobRecord(std::make_unique<OutputJobRecord>()) {
  m_pJobRecord = m_jobRecord.get();
  std::copy(std::begin(kStandardColours), std::end(kStandardColours), m_ColourTable);
  // The id stands for this object's own font table, so the destructor must take it out of the
  // handle table.
  m_fontTableId = handleTable().add(&m_FontTable);
}

KesDocOutput::~KesDocOutput() { handleTable().remove(m_fontTableId); }

void* KesDocOutput::DriverEntry(int ordinal) const {
  if (ordinal < 0 || ordinal >= kOrdinalSlots) return moduleOrdinal(m_hOutputDriver, ordinal);
  const uint64_t generation = moduleGeneration();
  // The handle alone does not show that libraries have changed, so the generation is compared too.
  // An empty slot refills the entries at each call.
  if (m_entriesOf != m_hOutputDriver || m_entriesGeneration != generation || !m_hOutputDriver) {
    for (int n = 0; n < kOrdinalSlots; ++n) m_entries[n] = moduleOrdinal(m_hOutputDriver, n);
    m_entriesOf = m_hOutputDriver;
    m_entriesGeneration = generation;
  }
  return m_entries[ordinal];
}

uint32_t KesDocOutput::ColourOfTable(int index) const {
  return index >= 0 && index < 16 ? m_ColourTable[index] : m_ColourTable[0];
}

int KesDocOutput::FontAndColourEscapes(const ItemFont& item, uint8_t* out) {
  int32_t style = item.attribute & 0x0F;
  // The driver may change the style through the pointer, so this call must come before the font
  // escape is written. Without the entry the style bits go out unmapped.
  CallDriver<kOrdSelectFont>(item.fontIndex, &style);
  uint8_t* p = EscapeSequence(out, kEscFont, item.fontIndex, style, item.size);
  uint32_t c = ColourOfTable(item.colourIndex);
  // Red is the low byte: 0x000080 is sent as 128, 0, 0.
  p = EscapeSequence(p, kEscColour, int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
  return int(p - out);
}

void ResetPreviewScroll(KesDocOutput& out) {
  OutputJobRecord& j = *out.m_pJobRecord;
  const int dx = j.get(kJobScreenDpiX), dy = j.get(kJobScreenDpiY);
  ZoomState twice = jobZoomState(j.data(), kJobZoomDouble);
  // A sixth of an inch in screen pixels, as a negative scroll: 96 dpi gives -16.
  twice.scrollX = -(dx / 6);
  twice.scrollY = -(dy / 6);
  setJobZoomState(j.data(), kJobZoomDouble, twice);
  ZoomState fit = jobZoomState(j.data(), kJobZoomFitWidth);
  fit.scrollX = fit.scrollY = -4;
  setJobZoomState(j.data(), kJobZoomFitWidth, fit);
}

}  // namespace kes
