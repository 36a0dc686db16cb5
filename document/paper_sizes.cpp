// The report printer's paper table and File > Page Setup: the dialog
// edits a copy of the paper, source, orientation and margins; OK writes
// them into the page settings and the stored device settings. Format >
// Record Layout runs its dialog over the page and record settings.
#include <algorithm>
#include <cstdio>

#include "composite/composite.h"
#include "data/xbase/composite_xbase.h"
#include "document/kes_doc.h"
#include "document/print_job.h"
#include "document/report_dialogs.h"
#include "model/band_line.h"
#include "platform/gdi/devmode.h"
#include "platform/helpers.h"
#include "platform/ui/dialog.h"
#include "resources/strings.h"

namespace kes {

namespace {

// The limit serves twice: a longer paper list is not taken at all, and only codes 1 to 68 can
// borrow a name from the string table.
constexpr size_t kMaxPapers = 68;
constexpr uint32_t kStrPaperNames = 3999, kStrUserPaper = 29, kStrInches = 13, kStrCentimetres = 126;
constexpr int kHintRulers = 101, kHintPage = 107;

}  // namespace

// Refills m_paperTable, which the other paper methods index, and the combo box when a dialog is
// given; with a null dialog only the table is filled. An empty or overlong list leaves the table
// empty and the combo box disabled, and the result is 0.
int CKesDoc::FillPaperSizeList(Dialog* dlg, int comboId) {
  m_paperTable.clear();
  if (dlg) dlg->resetContent(comboId);
  std::vector<gdi::PrinterPaper> papers =
      m_printerPapers ? m_printerPapers() : gdi::printerPapersOrStandard(m_settings.printer);
  if (!papers.empty() && papers.size() <= kMaxPapers) {
    m_paperTable = std::move(papers);
    for (gdi::PrinterPaper& p : m_paperTable) {
      // A paper the printer leaves unnamed gets string 3999 plus its code, so code 1 reads string
      // 4000. Other codes keep an empty name.
      if (p.name.empty() && p.code >= 1 && p.code <= int(kMaxPapers))
        p.name = std::string(resourceString(uint32_t(kStrPaperNames + p.code)));
      // The item carries the paper's code, not its table position; PaperIndexOfSize turns a code
      // back into a position.
      if (dlg) dlg->setItemData(comboId, dlg->addString(comboId, p.name), p.code);
    }
  }
  if (dlg) dlg->enable(comboId, !m_paperTable.empty());
  return int(m_paperTable.size());
}

int CKesDoc::PaperIndexOfSize(int paperCode) const {
  for (size_t i = 0; i < m_paperTable.size(); ++i)
    if (m_paperTable[i].code == paperCode) return int(i);
  // An unknown code falls back to the first position, even when the table is empty, so callers
  // must still check the range as PaperSizeText does.
  return 0;
}

std::string CKesDoc::PaperSizeText(int index) const {
  if (index < 0 || size_t(index) >= m_paperTable.size()) return {};
  const gdi::PrinterPaper& p = m_paperTable[size_t(index)];
  // Only the user-defined paper with both sides known gets a size text.
  if (p.code != gdi::kPaperUser || p.width <= 0 || p.length <= 0) return {};
  const bool inches = m_page.measureMode == 1;
  auto measure = [&](int tenthsMm, bool height) {
    // The cap keeps the value within the 16 bits that the conversion and intToStr take.
    uint32_t v = uint32_t(std::min(tenthsMm, 0xFFFF));
    if (inches) v = ConvertUnitsAtPitch(uint16_t(v), kUnitHundredthsInch, kUnitTenthsMm, m_nPitch, height).value;
    std::string s;
    // Two decimals turn tenths of a millimetre into centimetres without a division: 2100 becomes
    // 21.00. Inches arrive here as hundredths, so the same call fits both.
    intToStr(uint16_t(std::min<uint32_t>(v, 0xFFFF)), s, 2, m_decimalChar);
    return s;
  };
  char text[128];
  // The resource string is the format and must take three strings in this order: width, length,
  // unit.
  std::snprintf(text, sizeof text, std::string(resourceString(kStrUserPaper)).c_str(), measure(p.width, false).c_str(),
                measure(p.length, true).c_str(), std::string(resourceString(inches ? kStrInches : kStrCentimetres)).c_str());
  return text;
}

void CKesDoc::ShowPaperSize(Dialog& dlg, int index, int id) const { dlg.setText(id, PaperSizeText(index)); }

int CKesDoc::OnFilePageSetup() {
  if (!m_reportDialogs.pageSetup) return 0;
  // Kept to tell at the end what really changed; cancelling returns before m_page is touched.
  const PageSettings before = m_page;
  std::unique_ptr<gdi::DevMode> dm = getPrinterDevMode(m_printerDevice, m_storedDevMode, m_printerExists);
  if (!dm) return 0;
  PageSetupChoice choice{m_page.paperCode, m_page.paperSource ? m_page.paperSource : dm->get(gdi::kDmDefaultSource),
                         m_page.landscape != 0, m_page.leftMargin, m_page.rightMargin, m_page.topMargin,
                         m_page.bottomMargin};
  // The source offered may be the device's own, when the page has none; it is remembered to tell a
  // user's choice from that default.
  const int shownSource = choice.paperSource;
  if (m_reportDialogs.pageSetup(*this, choice) != 1) return 0;
  // The margins come back in the report's own measure.
  m_page.leftMargin = choice.left, m_page.rightMargin = choice.right;
  m_page.topMargin = choice.top, m_page.bottomMargin = choice.bottom;
  dm->set(gdi::kDmPaperSize, choice.paperCode);
  dm->set(gdi::kDmDefaultSource, choice.paperSource);
  dm->set(gdi::kDmOrientation, choice.landscape ? 2 : 1);
  // The field bits declare which members are set; without them a driver may ignore the new paper,
  // source and orientation.
  dm->setFields(dm->fields() | gdi::DM_PAPERSIZE | gdi::DM_DEFAULTSOURCE | gdi::DM_ORIENTATION);
  // The copy below overwrites existing bytes and cannot lengthen the vector, so it is grown first.
  if (m_storedDevMode.size() < gdi::kDevModeSize) m_storedDevMode.resize(gdi::kDevModeSize, 0);
  std::copy(dm->bytes.begin(), dm->bytes.end(), m_storedDevMode.begin());
  m_page.paperCode = uint16_t(choice.paperCode);
  // A source the report never named stays unnamed unless the user chose one.
  if (choice.paperSource != shownSource) m_page.paperSource = int16_t(choice.paperSource);
  m_page.landscape = choice.landscape ? 1 : 0;
  // The size lookup needs the table, which is still empty if nothing has filled it yet.
  if (m_paperTable.empty()) FillPaperSizeList(nullptr, 0);
  for (const gdi::PrinterPaper& p : m_paperTable)
    if (p.code == choice.paperCode && p.length > 0 && p.width > 0) {
      // A paper listed without a size never gets here, so the page keeps its former length and
      // width.
      m_page.paperLength = p.length;
      m_page.paperWidth = p.width;
    }
  RefreshPageMetrics();
  if (dialogs().UiLinks().horizontalRulerShown && dialogs().UiLinks().horizontalRulerShown()) UpdateViewsWithHint(kHintRulers);
  if (m_page.paperCode != before.paperCode || m_page.landscape != before.landscape) ResetPreviewScroll(m_output);
  // Confirming the dialog without a change leaves the document unmodified, though the views are
  // still told.
  if (!(m_page == before)) SetModifiedFlag(true);
  UpdateViewsWithHint(kHintPage);
  return 1;
}

// The dialog works on the document itself, so copies taken beforehand are compared afterwards. The
// result is 1 only when something changed, not whenever the dialog was confirmed.
int CKesDoc::RunRecordLayoutDialog() {
  if (!m_reportDialogs.recordLayout) return 0;
  const PageSettings page = m_page;
  PageRecordSettings records = m_reportFiles.m_pageRecord;
  const bool deleted = m_pComposite && m_pComposite->xbase().m_readDeleted;
  const bool undeleted = m_pComposite && m_pComposite->xbase().m_readUndeleted;
  if (m_reportDialogs.recordLayout(*this) != 1) return 0;
  // Taking over the new stock name makes it equal on both sides, so a change of that name alone
  // does not count.
  records.labelStockName = m_reportFiles.m_pageRecord.labelStockName;
  const bool readChanged = m_pComposite && (deleted != m_pComposite->xbase().m_readDeleted ||
                                            undeleted != m_pComposite->xbase().m_readUndeleted);
  if (page == m_page && records == m_reportFiles.m_pageRecord && !readChanged) return 0;
  SetModifiedFlag(true);
  return 1;
}

}  // namespace kes
