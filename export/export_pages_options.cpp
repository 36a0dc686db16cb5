// CExportOptionsPage "Export Options": the band a record export writes
// (title, summary, record, a group header or footer of a level) and the
// text options of the text, text-data and merge types. The values are
// loaded for one type at a time; entering the tab after the type changed
// loads them again. Only an accepted page writes the export settings.
#include <QPainter>
#include <algorithm>
#include <cstdio>

#include "composite/composite.h"
#include "dialogs/fields/sort_group_dialogs.h"
#include "document/kes_doc.h"
#include "document/kes_export.h"
#include "document/rep_io.h"
#include "export/export_sheet.h"
#include "model/band_line.h"
#include "model/field_record.h"
#include "platform/codepage.h"
#include "platform/gdi/box_fill.h"

namespace kes {

namespace {

enum : int { kHelpOptionsPage = 1143 };
enum : int {
  kIdcTitle = 1214, kIdcSummary = 1215, kIdcRecord = 1216, kIdcGroupHeader = 1217, kIdcGroupFooter = 1218,
  kIdcHeaderLevel = 1186, kIdcFooterLevel = 1187, kIdcReturnsOnce = 1184, kIdcNoMargins = 1189, kIdcDos = 1190,
  kIdcQuote = 1199, kIdcNamesFirst = 1191, kIdcSeparator = 1015, kIdcBandBox = 1212, kIdcTextBox = 1183,
  kIdcSeparatorLabel = 1185,
};
// These values are positions in kBandRadios: ReadValues stores the loop index as m_band, and
// ShowValues finds the radio with it. The two orders must stay the same.
enum : int { kChoiceTitle = 0, kChoiceSummary = 1, kChoiceRecord = 2, kChoiceHeader = 3, kChoiceFooter = 4 };
constexpr int kSeparatorLimit = 10;
constexpr uint32_t kWhite = 0xFFFFFF;

constexpr ControlDecl kOptionsControls[] = {
    {kIdcBandBox, ControlKind::GroupBox, "Export Band", 0, 0, 0, QRect(8, 8, 448, 140)},
    {kIdcTitle, ControlKind::RadioButton, "Title", kCtlGroupStart, 0, 0, QRect(20, 28, 150, 22)},
    {kIdcSummary, ControlKind::RadioButton, "Summary", 0, 0, 0, QRect(20, 52, 150, 22)},
    {kIdcRecord, ControlKind::RadioButton, "Record", 0, 0, 0, QRect(20, 76, 150, 22)},
    {kIdcGroupHeader, ControlKind::RadioButton, "Group Header", 0, 0, 0, QRect(20, 100, 150, 22)},
    {kIdcGroupFooter, ControlKind::RadioButton, "Group Footer", 0, 0, 0, QRect(20, 124, 150, 22)},
    {kIdcHeaderLevel, ControlKind::ComboDropList, "", kCtlOwnerDraw | kCtlGroupStart, 0, 0, QRect(180, 98, 264, 24)},
    {kIdcFooterLevel, ControlKind::ComboDropList, "", kCtlOwnerDraw, 0, 0, QRect(180, 122, 264, 24)},
    {kIdcTextBox, ControlKind::GroupBox, "Text Options", 0, 0, 0, QRect(8, 156, 448, 144)},
    {kIdcReturnsOnce, ControlKind::CheckBox, "Carriage Returns Once Per Band", 0, 0, 0, QRect(20, 176, 260, 22)},
    {kIdcNoMargins, ControlKind::CheckBox, "No Margins/Page Breaks", 0, 0, 0, QRect(20, 200, 260, 22)},
    {kIdcDos, ControlKind::CheckBox, "Use DOS (PC) Character Set", 0, 0, 0, QRect(20, 224, 260, 22)},
    {kIdcQuote, ControlKind::CheckBox, "Add Quote Delimiter", 0, 0, 0, QRect(20, 248, 260, 22)},
    {kIdcNamesFirst, ControlKind::CheckBox, "Use Field Names on First Line", 0, 0, 0, QRect(20, 272, 260, 22)},
    {kIdcSeparatorLabel, ControlKind::Static, "Separator:", 0, 0, 0, QRect(292, 178, 80, 18)},
    {kIdcSeparator, ControlKind::Edit, "", 0, 0, kSeparatorLimit, QRect(292, 198, 100, 24)},
};
const DialogTemplate kOptionsTemplate{"", 25474, "Export Options", kOptionsControls, QSize(464, 306)};

constexpr int kBandRadios[] = {kIdcTitle, kIdcSummary, kIdcRecord, kIdcGroupHeader, kIdcGroupFooter};
constexpr int kTextBoxes[] = {kIdcReturnsOnce, kIdcNoMargins, kIdcDos, kIdcQuote, kIdcNamesFirst};

bool isDelimited(int type) { return type == kExportTypeTextData || type == kExportTypeMerge; }
// For these types LoadValues reads a stored band code and onApply writes one. A type added here
// needs a branch in both.
bool choosesBand(int type) {
  return type == kExportTypeXbase || type == kExportTypeWorksheet || isDelimited(type) ||
         type == kExportTypeResultSet;
}
// The text type and the delimited types share the Text Options box but not its contents;
// ApplyEnabling sorts out which check boxes belong to which, and the DOS box serves both.
bool hasTextOptions(int type) { return type == kExportTypeText || isDelimited(type); }

// This option is kept beside the mail settings and not in the export settings, so it belongs to no
// single type. A document without a repIO gets one shared static value in its place.
uint16_t& noMarginsOf(CKesDoc& doc) {
  static uint16_t none = 0;
  return doc.repIO() ? doc.repIO()->m_kept.mail.noMargins : none;
}

}  // namespace

// Turns the radio choice and the two list positions into the stored band code. The header choice
// with level 2 gives kBandGroupHeader1 + 2, and LoadValues undoes this by subtracting the same
// base. A choice outside the five gives the record band.
int CExportOptionsPage::BandCode(int choice, int headerLevel, int footerLevel) {
  // A report without group levels has no level chosen: the first stands.
  headerLevel = std::clamp(headerLevel, 0, 7);
  footerLevel = std::clamp(footerLevel, 0, 7);
  switch (choice) {
    case kChoiceTitle: return kBandTitle;
    case kChoiceSummary: return kBandSummary;
    case kChoiceHeader: return kBandGroupHeader1 + headerLevel;
    case kChoiceFooter: return kBandGroupFooter1 + footerLevel;
    default: return kBandRecord;
  }
}

CExportOptionsPage::CExportOptionsPage(CKesDoc& doc) : ExportSheetPage(doc, kOptionsTemplate, kHelpOptionsPage) {
  // There are no controls yet, so LoadValues must touch members only. onInitDialog loads again,
  // because the type can have changed by the time the tab is opened.
  LoadValues();
}

// The level a group band not stored starts at: the second, as a new page
// has it, when the report has that band on the second level, else the
// first level that has it, so that the export finds its fields.
int CExportOptionsPage::DefaultLevel(int firstKind) const {
  // The kinds of the group bands follow one another by level, so firstKind + level is the kind to
  // look for. lastBandLine is itself a valid line and is included.
  auto has = [&](int level) {
    for (int i = 0; i <= doc().lastBandLine(); ++i)
      if (doc().bandLine(i).kind == firstKind + level) return true;
    return false;
  };
  // Levels count from 0 here. With headers on levels 0 and 2, has(1) fails and the loop gives 0;
  // with no such band at all the result is 1, which ShowValues later cuts to the list.
  if (has(1)) return 1;
  for (int level = 0; level < 8; ++level)
    if (has(level)) return level;
  return 1;
}

// Sets defaults first and then overwrites what the current type stores, so options the type does
// not have come up cleared. m_separator is the exception: it is set for the delimited types alone
// and otherwise keeps its last text.
void CExportOptionsPage::LoadValues() {
  m_headerLevel = DefaultLevel(kBandGroupHeader1);
  m_footerLevel = DefaultLevel(kBandGroupFooter1);
  m_returnsOnce = m_dos = m_quote = m_namesFirst = 0;
  m_noMargins = noMarginsOf(doc()) ? 1 : 0;
  const int type = state().currentType;
  CKesExport* e = doc().exportSettings();
  int code = kBandRecord;
  if (e) {
    if (type == kExportTypeText) {
      // The text type stores the opposite of the box: a set kTextWindowsCharset means that DOS is
      // off. The delimited types store the DOS bit directly.
      m_dos = (e->m_textFlags & kTextWindowsCharset) ? 0 : 1;
      m_returnsOnce = (e->m_textFlags & kTextReturnsOncePerBand) ? 1 : 0;
    } else if (type == kExportTypeXbase || type == kExportTypeResultSet) {
      // Xbase and result set share one stored band, so a change made for one shows up for the
      // other.
      code = e->m_dbfBand;
    } else if (type == kExportTypeWorksheet) {
      code = e->m_worksheetBand;
    } else if (isDelimited(type)) {
      const DelimitedExportSettings& d = e->DelimitedOf(type);
      code = d.band;
      m_namesFirst = (d.options & kDelimNamesFirst) ? 1 : 0;
      m_quote = (d.options & kDelimQuote) ? 1 : 0;
      m_dos = (d.options & kDelimDosCharset) ? 1 : 0;
      m_separator = d.separator.substr(0, size_t(kSeparatorLimit));
    }
  }
  // Decodes the band and, for a group band, replaces the default level. kBandGroupHeader1 + 2
  // gives the header choice with level 2, while the footer list keeps its default. A code outside
  // these ranges leaves m_band unchanged.
  if (code == kBandTitle) m_band = kChoiceTitle;
  else if (code == kBandSummary) m_band = kChoiceSummary;
  else if (code == kBandRecord) m_band = kChoiceRecord;
  else if (code >= kBandGroupHeader1 && code <= kBandGroupHeader1 + 7) m_band = kChoiceHeader, m_headerLevel = code - kBandGroupHeader1;
  else if (code >= kBandGroupFooter1 && code <= kBandGroupFooter1 + 7) m_band = kChoiceFooter, m_footerLevel = code - kBandGroupFooter1;
  // onSetActive compares this with the current type to decide whether the values must be loaded
  // again.
  m_loadedType = type;
}

bool CExportOptionsPage::onInitDialog(intptr_t param) {
  PropertyPage::onInitDialog(param);
  // One line per group level, up to the first level without a field.
  m_levels = 0;
  CKesComposite* c = doc().composite();
  for (int level = 0; level < 8; ++level) {
    const int field = doc().m_groups[size_t(level)].field;
    const FieldRecord* f = c && field >= 0 ? c->FieldByIndex(uint32_t(field)) : nullptr;
    // Stopping at a gap, rather than skipping it, keeps a line's position equal to its level,
    // which ShowValues and ReadValues count on. The text counts from 1, so level 0 is shown as "1
    // - " and the field name.
    if (!f) break;
    char line[160];
    // A long field name is cut to the buffer, which still ends with a null.
    std::snprintf(line, sizeof line, "%d - %s", level + 1, f->name.c_str());
    addString(kIdcHeaderLevel, line);
    addString(kIdcFooterLevel, line);
    ++m_levels;
  }
  // The levels must be counted by now: ApplyEnabling and ShowValues both depend on m_levels.
  LoadValues();
  ApplyEnabling();
  ShowValues();
  return true;
}

void CExportOptionsPage::ShowValues() {
  // Levels beyond the list come back to its last one.
  if (m_headerLevel >= m_levels) m_headerLevel = m_levels - 1;
  // With one level in the list, a default of 1 becomes 0. With none, the level becomes -1, no
  // selection, and BandCode raises it to 0 again.
  if (m_footerLevel >= m_levels) m_footerLevel = m_levels - 1;
  m_showing = true;
  // The call names the first and last radio, so the five ids must run without a gap, 1214 to 1218.
  checkRadioButton(kIdcTitle, kIdcGroupFooter, kBandRadios[m_band]);
  checkButton(kIdcReturnsOnce, m_returnsOnce);
  checkButton(kIdcNoMargins, m_noMargins);
  checkButton(kIdcDos, m_dos);
  checkButton(kIdcQuote, m_quote);
  checkButton(kIdcNamesFirst, m_namesFirst);
  setText(kIdcSeparator, m_separator);
  setCurSel(kIdcHeaderLevel, m_headerLevel);
  setCurSel(kIdcFooterLevel, m_footerLevel);
  // onDrawItem leaves a list blank unless its band is chosen, so a change of band alters both
  // lists even if their selections stay the same.
  redrawControl(kIdcHeaderLevel);
  redrawControl(kIdcFooterLevel);
  m_showing = false;
}

// The reverse of ShowValues. If no radio is checked, m_band keeps its value.
void CExportOptionsPage::ReadValues() {
  for (int b = 0; b < 5; ++b)
    if (isChecked(kBandRadios[b])) m_band = b;
  m_returnsOnce = isChecked(kIdcReturnsOnce);
  m_noMargins = isChecked(kIdcNoMargins);
  m_dos = isChecked(kIdcDos);
  m_quote = isChecked(kIdcQuote);
  m_namesFirst = isChecked(kIdcNamesFirst);
  m_separator = text(kIdcSeparator, size_t(kSeparatorLimit));
  m_headerLevel = curSel(kIdcHeaderLevel);
  m_footerLevel = curSel(kIdcFooterLevel);
}

// Sets the general state of each box first and the exceptions after it, so the order of the lines
// matters. A level list needs its own radio chosen, which means m_band must be current before the
// call.
void CExportOptionsPage::ApplyEnabling() {
  const int type = state().currentType;
  const bool band = choosesBand(type), text = hasTextOptions(type);
  enable(kIdcBandBox, band);
  for (int id : kBandRadios) enable(id, band);
  enable(kIdcGroupHeader, band && m_levels > 0);
  enable(kIdcGroupFooter, band && m_levels > 0);
  enable(kIdcHeaderLevel, band && m_levels > 0 && m_band == kChoiceHeader);
  enable(kIdcFooterLevel, band && m_levels > 0 && m_band == kChoiceFooter);
  enable(kIdcTextBox, text);
  for (int id : kTextBoxes) enable(id, text);
  enable(kIdcReturnsOnce, text && type == kExportTypeText);
  enable(kIdcNoMargins, text && type == kExportTypeText);
  enable(kIdcQuote, text && isDelimited(type));
  enable(kIdcNamesFirst, text && isDelimited(type));
  // The separator text applies to one delimiter kind only. That kind is held in the sheet's shared
  // state, not on this page.
  const bool separator = text && isDelimited(type) && state().delimiterKind == kDelimitCharacter;
  enable(kIdcSeparatorLabel, separator);
  enable(kIdcSeparator, separator);
}

bool CExportOptionsPage::EntryShown(bool footer) const { return m_band == (footer ? kChoiceFooter : kChoiceHeader); }

// A line is coloured when its list belongs to the chosen band, a level is given and the document's
// bandColoursTotals setting is on; otherwise it is white.
uint32_t CExportOptionsPage::EntryColour(bool footer, int level) const {
  if (!EntryShown(footer) || level < 0 || !doc().m_settings.bandColoursTotals) return kWhite;
  return GroupLevelColour(footer, level);
}

// Draws the lines of the two level lists. A list whose band is not chosen, or an item of -1, gets
// a white rectangle without text, so the list looks empty while its selection is kept.
void CExportOptionsPage::onDrawItem(DrawItemInfo& d) {
  if ((d.controlId != kIdcHeaderLevel && d.controlId != kIdcFooterLevel) || !d.painter) return;
  const bool footer = d.controlId == kIdcFooterLevel;
  const bool shown = EntryShown(footer) && d.item >= 0;
  const QColor fill = gdi::qColorOfRef(shown ? EntryColour(footer, d.item) : kWhite);
  QPainter& p = *d.painter;
  p.save();
  p.fillRect(d.rect, fill);
  if (shown) {
    if (d.selected) {
      // The selection is an outline in the inverse of the fill: a white line gets a black one, and
      // 255, 255, 0 gets 0, 0, 255.
      p.setPen(QColor(255 - fill.red(), 255 - fill.green(), 255 - fill.blue()));
      p.setBrush(Qt::NoBrush);
      // A one-pixel pen makes drawRect cover one pixel more than the rectangle's width and height,
      // hence the -1.
      p.drawRect(d.rect.adjusted(0, 0, -1, -1));
    }
    p.setPen(Qt::black);
    p.drawText(d.rect.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               toQString(itemText(d.controlId, d.item)));
  }
  p.restore();
}

void CExportOptionsPage::onCommand(int id, Notify code) {
  for (int radio : kBandRadios)
    if (id == radio && code == Notify::Clicked) {
      // The controls are read before ShowValues writes them back, so check boxes and separator
      // text changed earlier are not lost. ApplyEnabling needs the new m_band to switch the level
      // lists.
      ReadValues();
      ApplyEnabling();
      ShowValues();
      return NoteChange();
    }
  if ((id == kIdcHeaderLevel || id == kIdcFooterLevel) && code == Notify::SelChange) {
    ReadValues();
    ApplyEnabling();
    ShowValues();
    return NoteChange();
  }
  // These boxes and the separator affect no other control, so noting the change is enough; their
  // values are read later.
  for (int box : kTextBoxes)
    if (id == box && code == Notify::Clicked) return NoteChange();
  if (id == kIdcSeparator && code == Notify::Change) return NoteChange();
  ExportSheetPage::onCommand(id, code);
}

bool CExportOptionsPage::onSetActive() {
  // Coming back with the same type keeps edits not yet accepted; a different type replaces them
  // with its stored values.
  if (state().currentType != m_loadedType) {
    LoadValues();
    ShowValues();
  }
  ApplyEnabling();
  return true;
}

// Writes the options of the current type and leaves those of the others alone. The no-margins
// option is stored whatever the type, even when the document has no export settings.
bool CExportOptionsPage::onApply() {
  ReadValues();
  const int code = BandCode(m_band, m_headerLevel, m_footerLevel);
  noMarginsOf(doc()) = uint16_t(m_noMargins ? 1 : 0);
  CKesExport* e = doc().exportSettings();
  if (!e) return true;
  const int type = state().currentType;
  if (type == kExportTypeText) {
    // Clears the two bits this page edits and sets them again from the boxes, so the other bits of
    // the byte survive.
    e->m_textFlags &= uint8_t(~(kTextWindowsCharset | kTextReturnsOncePerBand));
    if (!m_dos) e->m_textFlags |= kTextWindowsCharset;
    if (m_returnsOnce) e->m_textFlags |= kTextReturnsOncePerBand;
  } else if (type == kExportTypeXbase || type == kExportTypeResultSet) {
    e->m_dbfBand = uint8_t(code);
  } else if (type == kExportTypeWorksheet) {
    e->m_worksheetBand = uint8_t(code);
  } else if (isDelimited(type)) {
    DelimitedExportSettings& d = e->DelimitedOf(type);
    d.kind = uint8_t(state().delimiterKind);
    d.band = uint8_t(code);
    d.options = uint8_t((m_namesFirst ? kDelimNamesFirst : 0) | (m_quote ? kDelimQuote : 0) |
                        (m_dos ? kDelimDosCharset : 0));
    // An emptied edit does not erase the separator: the stored one stays.
    if (!m_separator.empty()) d.separator = m_separator;
  }
  return true;
}

}  // namespace kes
