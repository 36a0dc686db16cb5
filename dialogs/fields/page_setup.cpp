/*
 * Lets the user edit a caller's PageSetupChoice in a modal dialog. RunPageSetup builds the dialog
 * over the choice, onInitDialog refills the document's paper table and loads the controls, and
 * onOK checks the input before it writes anything back. The rows of the paper list are used as
 * indices into m_paperTable, so the two must keep the same order for as long as the dialog is
 * open.
 */
#include "dialogs/fields/page_setup.h"

#include <algorithm>
#include <string>

#include "dialogs/fields/paper_sizes.h"
#include "document/kes_doc.h"
#include "document/numeric_edit.h"
#include "document/report_dialogs.h"
#include "model/band_line.h"
#include "platform/gdi/devmode.h"
#include "platform/helpers.h"
#include "platform/ui/dialog.h"
#include "resources/strings.h"

namespace kes {

namespace {

enum : int {
  kIdPaperSize = 1137, kIdPaperSource = 1138, kIdUserSize = 1139, kIdPortrait = 1056, kIdLandscape = 1057,
  kIdMargins = 1072, kIdLeft = 1155, kIdRight = 1156, kIdTop = 1157, kIdBottom = 1158,
};
constexpr uint32_t kStrMarginsInches = 152, kStrMarginsCentimetres = 153, kStrBadNumber = 647;

// The fifth value of a row names the group box it stands in: -1 for Paper, -2 for Orientation. The
// margins box has an id of its own because onInitDialog replaces its caption to suit the measure.
constexpr ControlDecl kPageSetupControls[] = {
    {-1, ControlKind::GroupBox, "Paper"},
    {-1, ControlKind::Static, "Si&ze:", 0, -1},
    {kIdPaperSize, ControlKind::ComboDropList, "", kCtlSameRow, -1},
    {kIdUserSize, ControlKind::Static, "", 0, -1},
    {-1, ControlKind::Static, "&Source:", 0, -1},
    {kIdPaperSource, ControlKind::ComboDropList, "", kCtlSameRow, -1},
    {-2, ControlKind::GroupBox, "Orientation"},
    {kIdPortrait, ControlKind::RadioButton, "P&ortrait", kCtlGroupStart, -2},
    {kIdLandscape, ControlKind::RadioButton, "L&andscape", kCtlSameRow, -2},
    {kIdMargins, ControlKind::GroupBox, "Margins (Inches)"},
    {-1, ControlKind::Static, "&Left:", 0, kIdMargins},
    {kIdLeft, ControlKind::Edit, "", kCtlSameRow, kIdMargins, 5},
    {-1, ControlKind::Static, "&Right:", kCtlSameRow, kIdMargins},
    {kIdRight, ControlKind::Edit, "", kCtlSameRow, kIdMargins, 5},
    {-1, ControlKind::Static, "&Top:", 0, kIdMargins},
    {kIdTop, ControlKind::Edit, "", kCtlSameRow, kIdMargins, 5},
    {-1, ControlKind::Static, "&Bottom:", kCtlSameRow, kIdMargins},
    {kIdBottom, ControlKind::Edit, "", kCtlSameRow, kIdMargins, 5},
    {kIdOk, ControlKind::DefPushButton, "OK"},
    {kIdCancel, ControlKind::PushButton, "Cancel", kCtlSameRow},
};
const DialogTemplate kPageSetupTemplate{"PageSetupDlg", 0, "Page Setup", kPageSetupControls};

struct MarginEdit {
  int id;
  int32_t PageSetupChoice::*value;
};
// onOK relies on this order: values[0] + values[1] is left plus right, checked across the paper,
// and values[2] + values[3] is top plus bottom, checked down it.
constexpr MarginEdit kMarginEdits[] = {{kIdLeft, &PageSetupChoice::left},
                                       {kIdRight, &PageSetupChoice::right},
                                       {kIdTop, &PageSetupChoice::top},
                                       {kIdBottom, &PageSetupChoice::bottom}};

class PageSetupDialog : public Dialog {
 public:
  PageSetupDialog(CKesDoc& doc, PageSetupChoice& choice) : Dialog(kPageSetupTemplate), m_doc(doc), m_choice(choice) {}

  bool onInitDialog(intptr_t) override {
    m_doc.dialogs().CenterDialog(*this);
    FillPaperSizeList(m_doc, this, kIdPaperSize);
    // The table must be filled before this lookup. A code the printer does not offer gives index
    // 0, so the first paper is selected and OK then stores that paper's code.
    const int paper = PaperIndexOfSize(m_doc, m_choice.paperCode);
    setCurSel(kIdPaperSize, paper);
    ShowPaperSize(m_doc, *this, paper, kIdUserSize);
    for (const gdi::PaperSource& s : gdi::kPaperSources) {
      const int row = addString(kIdPaperSource, s.name);
      setItemData(kIdPaperSource, row, s.code);
      if (s.code == m_choice.paperSource) setCurSel(kIdPaperSource, row);
    }
    if (curSel(kIdPaperSource) < 0) setCurSel(kIdPaperSource, 0);
    checkRadioButton(kIdPortrait, kIdLandscape, m_choice.landscape ? kIdLandscape : kIdPortrait);
    setText(kIdMargins, resourceString(metric() ? kStrMarginsCentimetres : kStrMarginsInches));
    for (const MarginEdit& m : kMarginEdits) {
      std::string text;
      // 250 is shown as 2.50. The clamp keeps the cast to 16 bits from wrapping a negative or
      // oversized margin into another number.
      intToStr(uint16_t(std::clamp<int32_t>(m_choice.*m.value, 0, 0xFFFF)), text, 2, decimal());
      setText(m.id, text);
      m_doc.numericEdits().SubclassNumericEdit(*this, m.id);
    }
    return true;
  }

  void onDestroy() override {
    for (const MarginEdit& m : kMarginEdits) m_doc.numericEdits().UnsubclassNumericEdit(*this, m.id);
    Dialog::onDestroy();
  }

  void onCommand(int id, Notify code) override {
    if (id == kIdPaperSize && code == Notify::SelChange) {
      ShowPaperSize(m_doc, *this, curSel(kIdPaperSize), kIdUserSize);
      return;
    }
    Dialog::onCommand(id, code);
  }

  void onOK() override {
    // Values are gathered here first, so a refusal at a later edit or at the paper check leaves
    // the choice as it was.
    int32_t values[std::size(kMarginEdits)] = {};
    for (size_t i = 0; i < std::size(kMarginEdits); ++i) {
      std::string text = this->text(kMarginEdits[i].id);
      // Text of blanks alone makes find_first_not_of return npos, which erases the whole string,
      // so the empty test below catches it as well.
      text.erase(0, text.find_first_not_of(' '));
      int v = -1;
      if (text.empty() || strToInt(text, &v, 2, decimal()) < 0 || v > 9999) return refuse(kMarginEdits[i].id);
      values[i] = v;
    }
    // The margins must leave some of the paper to print on.
    const int paper = curSel(kIdPaperSize);
    if (paper >= 0 && size_t(paper) < m_doc.m_paperTable.size()) {
      const gdi::PrinterPaper& p = m_doc.m_paperTable[size_t(paper)];
      const bool landscape = isChecked(kIdLandscape) != 0;
      // Landscape swaps the sides. A metric paper 2100 wide and 2970 long is 2970 across in
      // landscape, so left and right margins of 1500 each make 3000 and are refused. A side with
      // no known size is not checked.
      const int across = inMeasure(landscape ? p.length : p.width, false);
      const int down = inMeasure(landscape ? p.width : p.length, true);
      if (across > 0 && values[0] + values[1] >= across) return refuse(kIdLeft);
      if (down > 0 && values[2] + values[3] >= down) return refuse(kIdTop);
    }
    for (size_t i = 0; i < std::size(kMarginEdits); ++i) m_choice.*kMarginEdits[i].value = values[i];
    if (paper >= 0) m_choice.paperCode = int(itemData(kIdPaperSize, paper));
    if (const int s = curSel(kIdPaperSource); s >= 0) m_choice.paperSource = int(itemData(kIdPaperSource, s));
    m_choice.landscape = isChecked(kIdLandscape) != 0;
    endDialog(1);
  }

  void onCancel() override { endDialog(0); }

 private:
  bool metric() const { return m_doc.m_page.measureMode != 1; }
  char decimal() const { return m_doc.numericEdits().DecimalChar(); }
  // Tenths of a millimetre in hundredths of the report's measure.
  int inMeasure(int tenthsMm, bool height) const {
    if (tenthsMm <= 0) return 0;
    // A tenth of a millimetre is a hundredth of a centimetre, so metric sizes pass unchanged; for
    // inches, 2159 (215.9 mm) comes to about 850.
    if (metric()) return tenthsMm;
    return int(ConvertUnitsAtPitch(uint16_t(std::min(tenthsMm, 0xFFFF)), kUnitHundredthsInch, kUnitTenthsMm, m_doc.m_nPitch,
                                   height)
                   .value);
  }
  // onOK returns straight after this without calling endDialog, so the dialog stays open with the
  // edit's text selected for retyping.
  void refuse(int focus) {
    m_doc.messages().ShowErrorOwned(nullptr, resourceString(kStrBadNumber));
    setFocus(focus);
    setSel(focus, 0, -1);
  }

  CKesDoc& m_doc;
  PageSetupChoice& m_choice;
};

}  // namespace

int RunPageSetup(CKesDoc& doc, PageSetupChoice& choice) {
  PageSetupDialog dlg(doc, choice);
  return dlg.doModal(doc.dialogs().GetFrameWindowHandle()) == 1 ? 1 : 0;
}

}  // namespace kes
