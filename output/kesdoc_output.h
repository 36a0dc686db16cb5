/*
** The document's side of the output driver: the single driver slot, the
** output job record, the run state, the font and colour tables the text
** runs refer to, and the one way the run calls a driver.
**
** Calling seam: each call looks its ordinal up in the driver now in the
** slot, at each use, so a driver swapped in for an export is called at
** once. A missing entry skips the operation (the call reports that it was
** not made). A call whose answer 0 means failure ends the run through the
** run state with the code the calling step chooses; every loop of the run
** tests the run state after each step.
**
** The document owns one (CKesDoc::output()); the members keep the names
** the rest of the program uses for them.
*/
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "output/driver_api.h"
#include "output/escapes.h"
#include "output/font_table.h"
#include "output/job_record.h"
#include "platform/module.h"

namespace kes {

// Run state of the document.
enum RunState : int32_t {
  kRunGoOn = 0,
  kRunFailed = -1,          // output failed, or the preview was closed
  kRunDriverRefused = -2,
  kRunCancelled = -3,
  kRunRestart = -4,         // restart asked in the preview
  kRunNoMemory = -6,        // "Insufficient memory for print/preview"
};

// The program's 16 colours in colour-index order: each the string id of
// its name (270-285) and its Windows colour value (red in the low byte).
// Layout items store colours as indexes into this table.
struct ColorTableEntry {
  uint16_t nameId;
  uint32_t rgb;
};
inline constexpr ColorTableEntry colorTable[16] = {
    {270, 0x000000}, {271, 0x000080}, {272, 0x008000}, {273, 0x008080}, {274, 0x800000}, {275, 0x800080},
    {276, 0x808000}, {277, 0x808080}, {278, 0xC0C0C0}, {279, 0x0000FF}, {280, 0x00FF00}, {281, 0x00FFFF},
    {282, 0xFF0000}, {283, 0xFF00FF}, {284, 0xFFFF00}, {285, 0xFFFFFF},
};
// The colour values alone, for the tables that need only those.
inline constexpr std::array<uint32_t, 16> kStandardColours = [] {
  std::array<uint32_t, 16> values{};
  for (size_t i = 0; i < values.size(); ++i) values[i] = colorTable[i].rgb;
  return values;
}();

// The font and colour of a text or field item, as its escapes carry them.
struct ItemFont {
  int32_t fontIndex = 0;
  uint8_t attribute = 0;     // style bits in the low nibble
  int32_t size = 0;          // 1/720 inch
  uint8_t colourIndex = 0;   // 0-15
};

struct DriverCall {
  bool present = false;      // the driver has the entry and it was called
  int32_t result = 0;
};

class KesDocOutput {
 public:
  KesDocOutput();
  ~KesDocOutput();
  KesDocOutput(const KesDocOutput&) = delete;
  KesDocOutput& operator=(const KesDocOutput&) = delete;

  // The driver slot: the printer library outside an export run.
  ModuleHandle m_hOutputDriver = nullptr;
  // The output job record, owned for the life of the document.
  OutputJobRecord* m_pJobRecord = nullptr;
  int32_t m_RunState = kRunGoOn;
  // The spooler's answer to the last page eject; negative on failure.
  int32_t m_jobResult = 0;
  // The printer's faces; crosses to the driver as FontTableHandle().
  FontTable m_FontTable;
  // The font-table entry new items take.
  int32_t m_defaultFontIndex = 0;
  uint32_t m_ColourTable[16];

  uint8_t* JobData() { return m_pJobRecord->data(); }
  uint32_t FontTableHandle() const { return m_fontTableId; }

  // The driver's entry for an ordinal in the driver now in the slot; null
  // when missing. The entries of the driver in the slot are kept until
  // the slot or the loaded libraries change.
  void* DriverEntry(int ordinal) const;

  template <int N, class... Args>
  DriverCall CallDriver(Args... args) {
    auto fn = reinterpret_cast<typename OrdinalFn<N>::type>(DriverEntry(N));
    if (!fn) return {};
    if constexpr (N == kOrdPalette)
      return {true, fn(args...)};
    else
      return {true, fn(m_pJobRecord->data(), args...)};
  }

  // The same, for the steps whose 0 answer is a failure: it ends the run
  // with failState. A missing entry changes nothing.
  template <int N, class... Args>
  DriverCall CallDriverOrEndRun(int32_t failState, Args... args) {
    DriverCall r = CallDriver<N>(args...);
    if (r.present && r.result == 0) EndRun(failState);
    return r;
  }

  // Ends the run: every loop of the run stops at its next test.
  void EndRun(int32_t state) { m_RunState = state; }
  bool RunGoesOn() const { return m_RunState == kRunGoOn; }

  // The Windows colour value of a colour index of the colour table.
  uint32_t ColourOfTable(int index) const;

  // Writes the font escape (the item's font with its style bits as the
  // driver maps them through ordinal 1) and the colour escape of the item;
  // returns the number of bytes written (16).
  int FontAndColourEscapes(const ItemFont& item, uint8_t* out);

 private:
  std::unique_ptr<OutputJobRecord> m_jobRecord;
  uint32_t m_fontTableId = 0;
  static constexpr int kOrdinalSlots = 30;
  mutable void* m_entries[kOrdinalSlots] = {};
  mutable ModuleHandle m_entriesOf = nullptr;
  mutable uint64_t m_entriesGeneration = 0;
};

// The preview's offsets of both zoomed states back to their start.
void ResetPreviewScroll(KesDocOutput& out);

}  // namespace kes
