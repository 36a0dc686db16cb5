// Stored sizes follow the measure of the regional settings: hundredths of
// an inch under the U.S. measure (1), tenths of a millimetre under any
// other. When the measure changes while the program runs, the open
// report's object sizes, page settings and band-line heights and the
// default margins are converted, so that what the user sees keeps its
// size.
#include "document/kes_doc.h"
#include "document/settings.h"
#include "platform/library_manager.h"
#include "platform/profile.h"

namespace kes {

namespace {

bool isInchMeasure(int measure) { return measure == 1; }
// The unit codes of a measure for ConvertUnits and ConvertUnitsAtPitch.
int lineUnitOf(int measure) { return isInchMeasure(measure) ? kLineHundredthsInch : kLineTenthsMm; }
int pitchUnitOf(int measure) { return isInchMeasure(measure) ? kUnitHundredthsInch : kUnitTenthsMm; }

// The 16-bit value held in a 32-bit field, converted.
void convertLine(int32_t& value, int from, int to, bool orientation) {
  value = int32_t(ConvertUnits(uint16_t(value), lineUnitOf(to), lineUnitOf(from), orientation).value & 0xFFFF);
}
void convertAtPitch(int32_t& value, int from, int to, int pitch, bool orientation) {
  value = int32_t(ConvertUnitsAtPitch(uint16_t(value), pitchUnitOf(to), pitchUnitOf(from), pitch, orientation).value &
                  0xFFFF);
}

}  // namespace

void CKesDoc::ConvertObjectUnits(int oldMeasure, int newMeasure) {
  if (isInchMeasure(oldMeasure) == isInchMeasure(newMeasure)) return;
  for (auto& p : m_pictures) {
    convertLine(p->xinch, oldMeasure, newMeasure, false);
    convertLine(p->yinch, oldMeasure, newMeasure, false);
  }
  for (auto& ch : m_charts) {
    convertLine(ch->chartWidth, oldMeasure, newMeasure, false);
    convertLine(ch->chartHeight, oldMeasure, newMeasure, false);
  }
  for (auto& o : m_clientItems) {
    convertLine(o->storedWidth, oldMeasure, newMeasure, false);
    convertLine(o->storedHeight, oldMeasure, newMeasure, false);
  }
}

void CKesDoc::ConvertPageUnits(int oldMeasure, int newMeasure) {
  if (isInchMeasure(oldMeasure) == isInchMeasure(newMeasure)) return;
  PageRecordSettings& pr = reportFiles().m_pageRecord;
  const bool orientation = m_page.landscape != 0;
  for (int32_t* v : {&m_page.topMargin, &m_page.bottomMargin, &pr.recordHeight})
    convertLine(*v, oldMeasure, newMeasure, orientation);
  for (int32_t* v : {&m_page.rightMargin, &m_page.leftMargin, &pr.recordWidth})
    convertAtPitch(*v, oldMeasure, newMeasure, m_nPitch, orientation);
}

void CKesDoc::ConvertDefaultMarginUnits(int oldMeasure, int newMeasure) {
  if (isInchMeasure(oldMeasure) == isInchMeasure(newMeasure)) return;
  SettingsValues& s = m_settings;
  const int pitch = getPrivateProfileInt("Defaults", "RulPit", 10, libraryManager().iniPath());
  int32_t right = s.rightMargin;
  convertAtPitch(right, oldMeasure, newMeasure, pitch, false);
  s.rightMargin = uint16_t(right);
  WriteIniInt("Defaults", "RightM", right);
  const struct {
    uint16_t SettingsValues::*member;
    const char* key;
  } kVertical[] = {{&SettingsValues::leftMargin, "LeftM"},
                   {&SettingsValues::topMargin, "TopM"},
                   {&SettingsValues::bottomMargin, "BotM"}};
  for (const auto& m : kVertical) {
    int32_t v = s.*m.member;
    convertLine(v, oldMeasure, newMeasure, false);
    s.*m.member = uint16_t(v);
    WriteIniInt("Defaults", m.key, v);
  }
}

void CKesDoc::ConvertBandLineUnits(int oldMeasure, int newMeasure) {
  if (isInchMeasure(oldMeasure) == isInchMeasure(newMeasure)) return;
  const bool orientation = m_page.landscape != 0;
  for (int i = 0; i <= m_lastBandLine; ++i) {
    BandLine& b = m_bandLines[size_t(i)];
    if (b.heightMode != 2) continue;
    convertLine(b.height, oldMeasure, newMeasure, orientation);
  }
}

void CKesDoc::ApplyMeasureChange(int oldMeasure, int newMeasure) {
  if (isInchMeasure(oldMeasure) == isInchMeasure(newMeasure)) return;
  const bool report = m_bReportLoaded;
  // The report's sizes are kept in its own measure, which may differ from
  // the measure the program ran under until now.
  const int reportMeasure = m_page.measureMode;
  if (report) {
    ConvertObjectUnits(reportMeasure, newMeasure);
    ConvertPageUnits(reportMeasure, newMeasure);
  }
  ConvertDefaultMarginUnits(m_settings.defaultMeasure, newMeasure);
  m_settings.defaultMeasure = isInchMeasure(newMeasure) ? 1 : 0;
  WriteIniInt("Defaults", "DefMeas", m_settings.defaultMeasure);
  if (!report) return;
  ConvertBandLineUnits(reportMeasure, newMeasure);
  m_page.measureMode = uint8_t(isInchMeasure(newMeasure) ? 1 : 0);
  // The pixel heights follow the converted heights.
  for (int i = 0; i <= m_lastBandLine; ++i) {
    BandLine& b = m_bandLines[size_t(i)];
    if (b.heightMode == 2) b.pixelHeight = UnitsToPixels(b.height, b.heightMode);
  }
  RefreshPageMetrics();
  RecalcLinePositions(false, -1);
  RefreshAllPanes();
}

}  // namespace kes
