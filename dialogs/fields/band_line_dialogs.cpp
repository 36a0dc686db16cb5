/*
 * Asks where band lines are to be created or pasted, and passes the choice back through the
 * document and a line number. RunBandChoiceDialog runs one dialog class for both templates; it
 * starts from the band at the cursor, and each command brings the dependent controls back into
 * agreement. OK stores the band kind, and for creation also the count and the properties request,
 * before the dialog ends. The caller must look at the document's chosen band kind as well as the
 * returned number, because cancelling returns 0, which is also a valid line.
 */
#include "dialogs/fields/band_line_dialogs.h"

#include <algorithm>
#include <cstdio>

#include <QPainter>

#include "document/kes_doc.h"
#include "document/numeric_edit.h"
#include "platform/codepage.h"
#include "platform/gdi/box_fill.h"

namespace kes {

namespace {

constexpr int kCreateTemplate = 10129, kPasteTemplate = 10132;
constexpr uint32_t kHelpPaste = 1048, kHelpCreate = 1020;
constexpr int kMaxCount = 999;
// The line types in button order: Title, Summary, Record, Header, Footer.
constexpr int kTypeButtons[] = {BandChoiceDialog::kIdTitle, BandChoiceDialog::kIdSummary, BandChoiceDialog::kIdRecord,
                                BandChoiceDialog::kIdHeader, BandChoiceDialog::kIdFooter};
// These values index kTypeButtons, and the first three also index kFixedBandColours and the fixed
// kinds in onOK(). Code here also tests for fixed bands with "up to kTypeRecord", so the order
// matters.
enum { kTypeTitle, kTypeSummary, kTypeRecord, kTypeHeader, kTypeFooter };

// One set of controls for both templates; Paste Lines hides the count and
// the properties request.
constexpr ControlDecl kControls[] = {
    {BandChoiceDialog::kIdAbove, ControlKind::RadioButton, "&Above Current Line"},
    {BandChoiceDialog::kIdBelow, ControlKind::RadioButton, "&Below Current Line"},
    {BandChoiceDialog::kIdSelectBand, ControlKind::RadioButton, "&Select Band:"},
    {BandChoiceDialog::kIdTitle, ControlKind::RadioButton, "Title", kCtlGroupStart},
    {BandChoiceDialog::kIdSummary, ControlKind::RadioButton, "Summary"},
    {BandChoiceDialog::kIdRecord, ControlKind::RadioButton, "Record"},
    {BandChoiceDialog::kIdHeader, ControlKind::RadioButton, "Header"},
    {BandChoiceDialog::kIdFooter, ControlKind::RadioButton, "Footer"},
    {BandChoiceDialog::kIdBandList, ControlKind::ComboDropList, "", kCtlOwnerDraw},
    {BandChoiceDialog::kIdCount, ControlKind::Edit, "1", 0, 0, 3},
    {BandChoiceDialog::kIdCountArrows, ControlKind::UpDown, ""},
    {BandChoiceDialog::kIdProperties, ControlKind::CheckBox, "Define Additional Band Line Properties"},
    {kIdOk, ControlKind::DefPushButton, "Create"},
    {kIdCancel, ControlKind::PushButton, "Cancel", kCtlSameRow},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", kCtlSameRow},
};
const DialogTemplate kCreateDialog{"", kCreateTemplate, "Create Band", kControls};
const DialogTemplate kPasteDialog{"", kPasteTemplate, "Paste Lines", kControls};
const DialogTemplateRegistration kCreateRegistration(kCreateDialog);
const DialogTemplateRegistration kPasteRegistration(kPasteDialog);

// With band colours on: the fixed bands' buttons, and the list's entries
// by type ("Page", level 1, level 2, levels 3-8), as Windows colours.
constexpr uint32_t kFixedBandColours[3] = {0xB0B0FF, 0xFFD0FF, 0xD0F0E0};
// Windows colours hold red in the lowest byte: 0x8080D0 is red 208, green 128, blue 128.
constexpr uint32_t kHeaderColours[4] = {0x8080D0, 0x80B0FF, 0x00D0D0, 0x00FFFF};
constexpr uint32_t kFooterColours[4] = {0xFFD0D0, 0x80A080, 0x80D080, 0xD0FFD0};
constexpr uint32_t kWhite = 0xFFFFFF;

}  // namespace

BandChoiceDialog::BandChoiceDialog(CKesDoc& doc, int templateId)
    : Dialog(templateId == kPasteTemplate ? kPasteDialog : kCreateDialog),
      m_doc(doc),
      m_paste(templateId == kPasteTemplate) {}

// Gives 0 for above, 1 for below and 2 for a selected band.
int BandChoiceDialog::placement() const {
  return isChecked(kIdSelectBand) ? 2 : isChecked(kIdBelow) ? 1 : 0;
}

int BandChoiceDialog::lineType() const {
  for (int t = 0; t < 5; ++t)
    if (isChecked(kTypeButtons[t])) return t;
  return kTypeTitle;
}

// Puts back the type and list entry of the cursor's band. An entry of -1 leaves the list without a
// selection, as the fixed bands need. The list must be filled before this is called.
void BandChoiceDialog::restoreLineDefaults() {
  checkRadioButton(kIdTitle, kIdFooter, kTypeButtons[m_defaultType]);
  setCurSel(kIdBandList, m_defaultBand);
}

bool BandChoiceDialog::onInitDialog(intptr_t) {
  m_doc.dialogs().CenterDialog(*this);
  const int line = std::clamp(m_doc.m_cursor.line, 0, kMaxBandLines);
  const int kind = m_doc.bandLine(line).kind;
  // List entry 0 is the page band and entries 1 to 8 are the group levels. A group header of kind
  // 21 gives entry 21 - 19 = 2, and a group footer of kind 72 gives 72 - 69 = 3; onOK() adds the
  // same offsets back. Kinds not named in the chain are treated as footers, and the clamp keeps
  // them within the nine entries.
  m_defaultBand = -1;
  if (kind == kBandTitle || kind == kBandEnd) m_defaultType = kTypeTitle;
  else if (kind == kBandSummary) m_defaultType = kTypeSummary;
  else if (kind == kBandRecord) m_defaultType = kTypeRecord;
  else if (kind == kBandPageHeader) m_defaultType = kTypeHeader, m_defaultBand = 0;
  else if (isGroupHeaderKind(kind)) m_defaultType = kTypeHeader, m_defaultBand = kind - 19;
  else if (kind == kBandPageFooter) m_defaultType = kTypeFooter, m_defaultBand = 0;
  else m_defaultType = kTypeFooter, m_defaultBand = std::clamp(kind - 69, 0, 8);
  addString(kIdBandList, "Page");
  for (int level = 0; level < 8; ++level) {
    // Without a composite, or when the group's field is not found, the entry falls back to "Group
    // 1" to "Group 8".
    const FieldRecord* f = m_doc.composite() ? m_doc.composite()->FieldByIndex(uint32_t(m_doc.m_groups[size_t(level)].field))
                                             : nullptr;
    char group[32];
    std::snprintf(group, sizeof group, "Group %d", level + 1);
    addString(kIdBandList, f ? std::string_view(f->name) : std::string_view(group));
  }
  restoreLineDefaults();
  // On the end band, Above and Below are disabled and the user has to select a band.
  const bool atEnd = kind == kBandEnd;
  checkRadioButton(kIdAbove, kIdSelectBand, atEnd ? kIdSelectBand : kIdAbove);
  enable(kIdAbove, !atEnd);
  enable(kIdBelow, !atEnd);
  if (m_paste) {
    for (int id : {int(kIdCount), int(kIdCountArrows), int(kIdProperties)}) show(id, false);
    setText(kIdOk, "OK");
  } else {
    setInt(kIdCount, 1);
    setRange(kIdCountArrows, 1, kMaxCount);
    checkButton(kIdProperties, 0);
  }
  // Cleared on opening, so that a cancelled dialog or a paste leaves no request behind.
  m_doc.m_bandLinePropertiesAfter = false;
  if (m_doc.m_settings.bandColoursTotals)
    for (int t = kTypeTitle; t <= kTypeRecord; ++t) setControlColours(kTypeButtons[t], kFixedBandColours[t]);
  enableControls();
  return true;
}

void BandChoiceDialog::onDrawItem(DrawItemInfo& d) {
  if (d.controlId != kIdBandList || !d.painter) return;
  const int type = lineType();
  // Nothing to show while the list does not apply.
  const bool applies = placement() == 2 && (type == kTypeHeader || type == kTypeFooter);
  // An item of -1 paints plain white with no text, which blanks the list while another type or
  // placement is chosen.
  const int item = applies ? d.item : -1;
  uint32_t back = kWhite;
  if (item >= 0 && m_doc.m_settings.bandColoursTotals)
    back = type == kTypeHeader ? kHeaderColours[std::min(item, 3)] : kFooterColours[std::min(item, 3)];
  QPainter& p = *d.painter;
  p.save();
  const QColor fill = gdi::qColorOfRef(back);
  p.fillRect(d.rect, fill);
  if (item >= 0) {
    if (d.selected) {
      // The selection is a frame in the inverse colour, so the band colour stays visible: a fill
      // of 208, 208, 0 gets a frame of 47, 47, 255. The rectangle is shrunk by one because the pen
      // draws on its right and bottom edges.
      p.setPen(QColor(255 - fill.red(), 255 - fill.green(), 255 - fill.blue()));
      p.setBrush(Qt::NoBrush);
      p.drawRect(d.rect.adjusted(0, 0, -1, -1));
    }
    p.setPen(Qt::black);
    const std::string text = itemText(kIdBandList, item);
    p.drawText(d.rect.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               toQString(text));
  }
  p.restore();
}

void BandChoiceDialog::enableControls() {
  // What onDrawItem() paints depends on the radio buttons, so the list is redrawn whenever they
  // may have changed.
  redrawControl(kIdBandList);
  const bool select = placement() == 2;
  for (int id : kTypeButtons) enable(id, select);
  const int type = lineType();
  const bool grouped = type == kTypeHeader || type == kTypeFooter;
  enable(kIdBandList, select && grouped);
  // Choosing a fixed band empties the selection; going on to Header or Footer then starts at
  // "Page".
  if (select && grouped && curSel(kIdBandList) < 0) setCurSel(kIdBandList, 0);
}

void BandChoiceDialog::onCommand(int id, Notify code) {
  if (id == kIdAbove || id == kIdBelow || id == kIdSelectBand) {
    // Leaving Select Band drops the user's band choice, so the disabled buttons show the cursor's
    // band again.
    if (id != kIdSelectBand) restoreLineDefaults();
    enableControls();
  } else if (id >= kIdTitle && id <= kIdFooter) {
    // A fixed band has no level, so the list loses its selection.
    if (id == kIdTitle || id == kIdSummary || id == kIdRecord) setCurSel(kIdBandList, -1);
    enableControls();
  } else if (id == kIdDialogHelp) {
    m_doc.dialogs().ShowDialogHelp(*this, m_paste ? kHelpPaste : kHelpCreate);
  } else {
    Dialog::onCommand(id, code);
  }
}

// The count's arrows step it by one within 1 and 999.
intptr_t BandChoiceDialog::onNotify(int id, const NotifyInfo& info) {
  if (id != kIdCountArrows || info.code != NotifyCode::DeltaPos) return Dialog::onNotify(id, info);
  stepFromUpDown(*this, info, kIdCount, id,
                 [this](int d) { m_doc.numericEdits().SpinEditByOne(*this, kIdCount, 1, kMaxCount, d); });
  return 1;
}

void BandChoiceDialog::onOK() {
  if (!m_paste) {
    bool ok = false;
    const long count = intValue(kIdCount, &ok, false);
    // A typed 0 is accepted, although the arrows stop at 1. On bad input the dialog stays open and
    // nothing has been stored yet.
    if (!ok || count < 0 || count > kMaxCount) {
      m_doc.messages().ShowMessageText("Please enter an integer between 0 and 999.");
      setFocus(kIdCount);
      return;
    }
    m_doc.m_bandLinesToCreate = int32_t(count);
    m_doc.m_bandLinePropertiesAfter = isChecked(kIdProperties) != 0;
  }
  if (placement() == 2) {
    // No selection counts as entry 0, the page band.
    const int band = std::max(curSel(kIdBandList), 0);
    static constexpr int kFixedKinds[] = {kBandTitle, kBandSummary, kBandRecord};
    const int type = lineType();
    if (type <= kTypeRecord) m_doc.m_chosenBandKind = kFixedKinds[type];
    else if (type == kTypeHeader) m_doc.m_chosenBandKind = band == 0 ? kBandPageHeader : 19 + band;
    else m_doc.m_chosenBandKind = band == 0 ? kBandPageFooter : 69 + band;
    // A chosen band has no line of its own here, so the answer is the limit value and the kind
    // carries the choice.
    m_answer = kMaxBandLines;
  } else {
    const int line = std::max(m_doc.m_cursor.line, 0);
    // The cursor may stand beyond the last band line. The kind is then taken from that last line,
    // while the answer still uses the cursor's own line.
    const int kindLine = std::min(line, m_doc.lastBandLine());
    m_doc.m_chosenBandKind = m_doc.bandLine(kindLine).kind;
    m_answer = placement() == 1 ? line + 1 : line;
  }
  endDialog(kIdOk);
}

int RunBandChoiceDialog(CKesDoc& doc, int templateId) {
  BandChoiceDialog dlg(doc, templateId);
  KesDocDialogs& dialogs = doc.dialogs();
  dialogs.BeginModalDialog();
  // The frame window owns the dialog if there is one, otherwise the main window does.
  QWidget* owner = dialogs.GetFrameWindowHandle() ? dialogs.GetFrameWindowHandle() : dialogs.MainWindow();
  const int result = dlg.doModal(owner);
  dialogs.EndModalDialog();
  if (result != kIdOk) {
    doc.m_chosenBandKind = -1;
    return 0;
  }
  return dlg.answer();
}

void InstallBandLineDialogs(CKesDoc& doc) {
  // The document reaches these dialogs through function pointers, so this has to run before they
  // are used.
  doc.m_bandLineDialogs.chooseBand = RunBandChoiceDialog;
  doc.m_bandLineDialogs.bandLineSheet = RunBandLineProperties;
}

}  // namespace kes
