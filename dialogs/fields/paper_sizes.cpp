// The report printer's paper table and File > Page Setup: the dialog
// edits a copy of the paper, source, orientation and margins; OK writes
// them into the page settings and the stored device settings. Format >
// Record Layout runs its dialog over the page and record settings.
#include "dialogs/fields/paper_sizes.h"

#include <algorithm>
#include <cstdio>

#include "composite/composite.h"
#include "data/xbase/composite_xbase.h"
#include "dialogs/fields/page_setup.h"
#include "document/kes_doc.h"
#include "document/print_job.h"
#include "document/report_dialogs.h"
#include "model/band_line.h"
#include "output/kesdoc_output.h"
#include "platform/gdi/devmode.h"
#include "platform/helpers.h"
#include "platform/ui/dialog.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr size_t kMaxPapers = 68;
constexpr uint32_t kStrPaperNames = 3999, kStrUserPaper = 29, kStrInches = 13, kStrCentimetres = 126;
constexpr int kHintRulers = 101, kHintPage = 107;

}  // namespace

int FillPaperSizeList(CKesDoc& doc, Dialog* dlg, int comboId) {
  std::vector<gdi::PrinterPaper>& table = doc.m_paperTable;
  // The table is emptied first, so a printer that reports no papers, or too many, does not leave
  // an earlier list in place.
  table.clear();
  if (dlg) dlg->resetContent(comboId);
  std::vector<gdi::PrinterPaper> papers = doc.PrinterPapers();
  if (!papers.empty() && papers.size() <= kMaxPapers) {
    table = std::move(papers);
    for (gdi::PrinterPaper& p : table) {
      // Code 9, for example, takes string 4008. A nameless paper with a code outside 1 to 68 keeps
      // its empty name.
      if (p.name.empty() && p.code >= 1 && p.code <= int(kMaxPapers))
        p.name = std::string(resourceString(uint32_t(kStrPaperNames + p.code)));
      // The paper code goes along as item data; Page Setup's OK reads it back from the selected
      // row.
      if (dlg) dlg->setItemData(comboId, dlg->addString(comboId, p.name), p.code);
    }
  }
  if (dlg) dlg->enable(comboId, !table.empty());
  return int(table.size());
}

// The 0 for a missing code is also the answer for an empty table, so the result has to be checked
// against the table's size before it is used as an index.
int PaperIndexOfSize(const CKesDoc& doc, int paperCode) {
  for (size_t i = 0; i < doc.m_paperTable.size(); ++i)
    if (doc.m_paperTable[i].code == paperCode) return int(i);
  return 0;
}

std::string PaperSizeText(const CKesDoc& doc, int index) {
  if (index < 0 || size_t(index) >= doc.m_paperTable.size()) return {};
  const gdi::PrinterPaper& p = doc.m_paperTable[size_t(index)];
  if (p.code != gdi::kPaperUser || p.width <= 0 || p.length <= 0) return {};
  const bool inches = doc.m_page.measureMode == 1;
  auto measure = [&](int tenthsMm, bool height) {
    // A width of 2100 tenths of a millimetre is also 2100 hundredths of a centimetre and reads
    // 21.00; in inches, 2540 is first converted to about 1000 and reads 10.00.
    uint32_t v = uint32_t(std::min(tenthsMm, 0xFFFF));
    if (inches) v = ConvertUnitsAtPitch(uint16_t(v), kUnitHundredthsInch, kUnitTenthsMm, doc.m_nPitch, height).value;
    std::string s;
    intToStr(uint16_t(std::min<uint32_t>(v, 0xFFFF)), s, 2, doc.m_decimalChar);
    return s;
  };
  char text[128];
  // The string resource is the format itself and has to take three strings in this order: width,
  // length, unit. Text beyond 127 characters is cut.
  std::snprintf(text, sizeof text, std::string(resourceString(kStrUserPaper)).c_str(), measure(p.width, false).c_str(),
                measure(p.length, true).c_str(), std::string(resourceString(inches ? kStrInches : kStrCentimetres)).c_str());
  return text;
}

void ShowPaperSize(const CKesDoc& doc, Dialog& dlg, int index, int id) { dlg.setText(id, PaperSizeText(doc, index)); }

int OnFilePageSetup(CKesDoc& doc) {
  PageSettings& page = doc.m_page;
  const PageSettings before = page;
  std::unique_ptr<gdi::DevMode> dm = getPrinterDevMode(doc.m_printerDevice, doc.m_storedDevMode, doc.m_printerExists);
  if (!dm) return 0;
  // A paper source of 0 means the report names none, so the dialog shows the device's default
  // source instead.
  PageSetupChoice choice{page.paperCode, page.paperSource ? page.paperSource : dm->get(gdi::kDmDefaultSource),
                         page.landscape != 0, page.leftMargin, page.rightMargin, page.topMargin, page.bottomMargin};
  // Kept to tell a choice from a default: with source 0 in the page and 7 from the device, getting
  // 7 back leaves the page at 0, while getting 1 back stores 1.
  const int shownSource = choice.paperSource;
  if (RunPageSetup(doc, choice) != 1) return 0;
  // The margins come back in the report's own measure.
  page.leftMargin = choice.left, page.rightMargin = choice.right;
  page.topMargin = choice.top, page.bottomMargin = choice.bottom;
  dm->set(gdi::kDmPaperSize, choice.paperCode);
  dm->set(gdi::kDmDefaultSource, choice.paperSource);
  dm->set(gdi::kDmOrientation, choice.landscape ? 2 : 1);
  // In a Windows DEVMODE these flags mark which members count; without them a driver may ignore
  // the three values set above.
  dm->setFields(dm->fields() | gdi::DM_PAPERSIZE | gdi::DM_DEFAULTSOURCE | gdi::DM_ORIENTATION);
  std::vector<uint8_t>& stored = doc.m_storedDevMode;
  // The stored block only grows. The copy replaces its front, so bytes past the length of
  // dm->bytes are kept.
  if (stored.size() < gdi::kDevModeSize) stored.resize(gdi::kDevModeSize, 0);
  std::copy(dm->bytes.begin(), dm->bytes.end(), stored.begin());
  page.paperCode = uint16_t(choice.paperCode);
  // A source the report never named stays unnamed unless the user chose one.
  if (choice.paperSource != shownSource) page.paperSource = int16_t(choice.paperSource);
  page.landscape = choice.landscape ? 1 : 0;
  if (doc.m_paperTable.empty()) FillPaperSizeList(doc, nullptr, 0);
  // The sizes are stored as the table gives them, unswapped for landscape, and a paper without a
  // size leaves the page's previous length and width.
  for (const gdi::PrinterPaper& p : doc.m_paperTable)
    if (p.code == choice.paperCode && p.length > 0 && p.width > 0) {
      page.paperLength = p.length;
      page.paperWidth = p.width;
    }
  doc.RefreshPageMetrics();
  const KesDocUiLinks& ui = doc.dialogs().UiLinks();
  if (ui.horizontalRulerShown && ui.horizontalRulerShown()) doc.UpdateViewsWithHint(kHintRulers);
  if (page.paperCode != before.paperCode || page.landscape != before.landscape) ResetPreviewScroll(doc.output());
  if (!(page == before)) doc.SetModifiedFlag(true);
  doc.UpdateViewsWithHint(kHintPage);
  return 1;
}

int RunRecordLayoutDialog(CKesDoc& doc) {
  if (!doc.m_reportDialogs.recordLayout) return 0;
  // The dialog works on the document itself, so copies taken beforehand are what show whether
  // anything changed.
  const PageSettings page = doc.m_page;
  PageRecordSettings records = doc.reportFiles().m_pageRecord;
  const CKesComposite* before = doc.composite();
  const bool deleted = before && before->xbase().m_readDeleted;
  const bool undeleted = before && before->xbase().m_readUndeleted;
  if (doc.m_reportDialogs.recordLayout(doc) != 1) return 0;
  // Taking over the new label stock name makes that member equal on both sides, so the comparison
  // below overlooks it.
  records.labelStockName = doc.reportFiles().m_pageRecord.labelStockName;
  const CKesComposite* c = doc.composite();
  const bool readChanged =
      c && (deleted != c->xbase().m_readDeleted || undeleted != c->xbase().m_readUndeleted);
  if (page == doc.m_page && records == doc.reportFiles().m_pageRecord && !readChanged) return 0;
  doc.SetModifiedFlag(true);
  return 1;
}

}  // namespace kes
