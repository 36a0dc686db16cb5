// CHtmlOptionsPage "Export Options" of the HTML type: the format and
// folder of the converted images, opening the page in the browser, the
// table border and the page's background. It edits a working copy of the
// HTML options; accepting copies it into the export settings and applies
// it, so that the driver is handed what the page shows.
#include <QPainter>
#include <QPalette>
#include <algorithm>

#include "document/kes_doc.h"
#include "document/kes_export.h"
#include "export/export_sheet.h"
#include "output/kesdoc_output.h"
#include "platform/codepage.h"
#include "platform/gdi/box_fill.h"
#include "resources/strings.h"

namespace kes {

namespace {

// The help topic of this page, handed to ExportSheetPage by the constructor.
enum : int { kHelpHtmlPage = 1144 };
enum : uint32_t { kStrImageDirectory = 7031, kStrPictureFile = 177, kFilterPictures = 209 };
// The numbers matter for the radio pairs: checkRadioButton is given a first and a last id, so each
// pair has neighbouring ids, 203 and 204 for the border, 211 and 212 for the background.
enum : int {
  kIdcFormat = 1151, kIdcImageDir = 1147, kIdcBrowseDir = 1148, kIdcOpenBrowser = 1017, kIdcNoBorder = 203,
  kIdcBorderWidth = 204, kIdcWidth = 205, kIdcWidthSpin = 206, kIdcBackImage = 212, kIdcBackColour = 211,
  kIdcImagePath = 202, kIdcBrowseImage = 210, kIdcColour = 201,
};
// The width box takes three characters, just enough for the highest width, 100. The limits on
// paths and format apply both to the edit controls and to the text that is read back or proposed.
constexpr int kPathLimit = 260, kFormatLimit = 3, kWidthLimit = 3, kLowestWidth = 1, kHighestWidth = 100;
// String ids of the formats offered in the list; a format outside it can still be typed, since the
// control is an editable combo box.
constexpr uint32_t kFormatNames[] = {7041, 7042, 7043};
constexpr int kColourItemHeight = 16;

// kCtlGroupStart on the first radio button of each pair, and on the control after the pair, keeps
// border and background as two separate choices.
constexpr ControlDecl kHtmlControls[] = {
    {-1, ControlKind::Static, "Image &Format:", 0, 0, 0, QRect(8, 12, 100, 18)},
    {kIdcFormat, ControlKind::ComboDropDown, "", 0, 0, kFormatLimit, QRect(110, 8, 80, 24)},
    {-1, ControlKind::Static, "Image &Directory:", 0, 0, 0, QRect(8, 42, 110, 18)},
    {kIdcImageDir, ControlKind::Edit, "", 0, 0, kPathLimit, QRect(120, 38, 296, 24)},
    {kIdcBrowseDir, ControlKind::PushButton, "...", 0, 0, 0, QRect(424, 38, 32, 24)},
    {kIdcOpenBrowser, ControlKind::CheckBox, "O&pen file in default\nbrowser after export.", 0, 0, 0,
     QRect(8, 70, 300, 36)},
    {-1, ControlKind::GroupBox, "Table Border", 0, 0, 0, QRect(8, 112, 448, 56)},
    {kIdcNoBorder, ControlKind::RadioButton, "&None", kCtlGroupStart, 0, 0, QRect(20, 134, 90, 22)},
    {kIdcBorderWidth, ControlKind::RadioButton, "&Width", 0, 0, 0, QRect(120, 134, 90, 22)},
    {kIdcWidth, ControlKind::Edit, "", kCtlGroupStart | kCtlNumber, 0, kWidthLimit, QRect(214, 132, 60, 24)},
    {kIdcWidthSpin, ControlKind::UpDown, "", 0, 0, 0, QRect(274, 132, 18, 24)},
    {-1, ControlKind::GroupBox, "Background", 0, 0, 0, QRect(8, 176, 448, 90)},
    {kIdcBackImage, ControlKind::RadioButton, "&Image", kCtlGroupStart, 0, 0, QRect(20, 198, 90, 22)},
    {kIdcBackColour, ControlKind::RadioButton, "C&olor", 0, 0, 0, QRect(20, 232, 90, 22)},
    {kIdcImagePath, ControlKind::Edit, "", kCtlGroupStart, 0, kPathLimit, QRect(120, 196, 296, 24)},
    {kIdcBrowseImage, ControlKind::PushButton, "...", 0, 0, 0, QRect(424, 196, 32, 24)},
    {kIdcColour, ControlKind::ComboDropList, "", kCtlOwnerDraw, 0, 0, QRect(120, 230, 200, 24)},
};
const DialogTemplate kHtmlTemplate{"", 25475, "Export Options", kHtmlControls, QSize(464, 306)};

// The table index of a colour, -1 when it is none of the sixteen.
int colourIndexOf(uint32_t colour) {
  for (size_t i = 0; i < kStandardColours.size(); ++i)
    if (kStandardColours[i] == colour) return int(i);
  return -1;
}

}  // namespace

// Without export settings the working copy keeps its default values, and onApply then has nowhere
// to store it.
CHtmlOptionsPage::CHtmlOptionsPage(CKesDoc& doc) : ExportSheetPage(doc, kHtmlTemplate, kHelpHtmlPage) {
  if (CKesExport* e = doc.exportSettings()) m_options.CopyFrom(e->m_html);
}

// Cuts the extension off the page's path, so "/out/report.html" proposes "/out/report". A dot that
// stands before the last slash belongs to a folder: "/out.d/report" comes back unchanged.
std::string CHtmlOptionsPage::ProposedImageDirectory(const std::string& htmlName) {
  const size_t slash = htmlName.find_last_of("/\\");
  const size_t dot = htmlName.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return htmlName;
  return htmlName.substr(0, dot);
}

// The lists, the spin range and the item height are set up before ShowValues, which selects
// entries by their text or index and would find nothing in empty lists.
bool CHtmlOptionsPage::onInitDialog(intptr_t param) {
  PropertyPage::onInitDialog(param);
  for (uint32_t id : kFormatNames) addString(kIdcFormat, resourceString(id));
  // These two have no control on the page; the fixed values reach the export settings with the
  // rest of the working copy in onApply.
  m_options.viewSettingA = 0;
  m_options.viewSettingB = 1;
  // Only an empty directory is filled in, so one the user chose earlier survives reopening the
  // page.
  if (m_options.imageDirectory.empty() && !state().fileName.empty())
    m_options.imageDirectory = ProposedImageDirectory(state().fileName).substr(0, size_t(kPathLimit));
  setRange(kIdcWidthSpin, kLowestWidth, kHighestWidth);
  setItemHeight(kIdcColour, kColourItemHeight);
  // The lines must stay in the order of kStandardColours: ShowValues, ReadValues and onDrawItem
  // use the line number directly as an index into it.
  for (size_t i = 0; i < std::size(colorTable); ++i) {
    const int line = addString(kIdcColour, resourceString(colorTable[i].nameId));
    setItemData(kIdcColour, line, intptr_t(i));
  }
  ShowValues();
  ApplyBorderRule(false);
  ApplyBackgroundRule(false);
  return true;
}

void CHtmlOptionsPage::ShowValues() {
  // Filling the controls can raise change notices; onCommand drops them while this is set, so
  // showing stored values does not count as an edit.
  m_showing = true;
  // A stored format that is not in the list goes into the edit part as text, cut to three
  // characters.
  const int format = findStringExact(kIdcFormat, -1, m_options.imageFormat);
  if (format >= 0) setCurSel(kIdcFormat, format);
  else setText(kIdcFormat, m_options.imageFormat.substr(0, size_t(kFormatLimit)));
  setText(kIdcImageDir, m_options.imageDirectory);
  checkButton(kIdcOpenBrowser, m_options.openInBrowser ? 1 : 0);
  checkRadioButton(kIdcNoBorder, kIdcBorderWidth, m_options.tableBorder == 1 ? kIdcBorderWidth : kIdcNoBorder);
  setInt(kIdcWidth, m_options.borderWidth);
  setPos(kIdcWidthSpin, m_options.borderWidth);
  // The colour button is named first because its id, 211, is the lower end of the range.
  checkRadioButton(kIdcBackColour, kIdcBackImage, m_options.backgroundKind == 0 ? kIdcBackImage : kIdcBackColour);
  setText(kIdcImagePath, m_options.backgroundImage);
  // A colour that is none of the sixteen shows as Black (and is stored so).
  setCurSel(kIdcColour, std::max(colourIndexOf(m_options.backgroundColour), 0));
  m_showing = false;
}

// Moves the controls into the working copy. The width is tested before anything is stored, so a
// refused one leaves m_options as it was, and the box is focused with its text selected for
// retyping.
bool CHtmlOptionsPage::ReadValues() {
  bool ok = false;
  const long width = intValue(kIdcWidth, &ok, false);
  if (!ok || width < kLowestWidth || width > kHighestWidth) {
    doc().messages().ShowMessageText("Please enter an integer between 1 and 100.");
    setFocus(kIdcWidth);
    setSel(kIdcWidth, 0, -1);
    return false;
  }
  m_options.borderWidth = int32_t(width);
  const int format = curSel(kIdcFormat);
  // With a line selected its text is taken, otherwise whatever was typed.
  m_options.imageFormat = format >= 0 ? itemText(kIdcFormat, format) : text(kIdcFormat, size_t(kFormatLimit));
  m_options.imageDirectory = text(kIdcImageDir, size_t(kPathLimit));
  m_options.openInBrowser = isChecked(kIdcOpenBrowser) ? 1 : 0;
  m_options.tableBorder = isChecked(kIdcBorderWidth) ? 1 : 0;
  m_options.backgroundKind = isChecked(kIdcBackImage) ? 0 : 1;
  m_options.backgroundImage = text(kIdcImagePath, size_t(kPathLimit));
  const int colour = curSel(kIdcColour);
  // With no line selected the former colour stays.
  if (colour >= 0 && colour < int(kStandardColours.size())) m_options.backgroundColour = kStandardColours[size_t(colour)];
  return true;
}

// The width box and its spin buttons work only while a border width is chosen. The focus moves
// only after a click; onInitDialog passes false to leave it where it is.
void CHtmlOptionsPage::ApplyBorderRule(bool focus) {
  const bool width = isChecked(kIdcBorderWidth);
  enable(kIdcWidth, width);
  enable(kIdcWidthSpin, width);
  if (width && focus) setFocus(kIdcWidth);
}

void CHtmlOptionsPage::ApplyBackgroundRule(bool focus) {
  const bool image = isChecked(kIdcBackImage);
  enable(kIdcColour, !image);
  enable(kIdcImagePath, image);
  enable(kIdcBrowseImage, image);
  if (focus) setFocus(image ? kIdcImagePath : kIdcColour);
}

void CHtmlOptionsPage::onCommand(int id, Notify code) {
  if (m_showing) return;
  if (code == Notify::Clicked) {
    switch (id) {
      case kIdcNoBorder: case kIdcBorderWidth: ApplyBorderRule(true); return NoteChange();
      case kIdcBackImage: case kIdcBackColour: ApplyBackgroundRule(true); return NoteChange();
      case kIdcOpenBrowser: return NoteChange();
      case kIdcBrowseDir: {
        const std::string start = doc().m_settings.libraryDir;
        // Only a path that was really chosen marks the page as changed; a dialog that returns
        // false leaves it alone.
        if (doc().fileDialogs().BrowseDialogPath(*this, kIdcImageDir, start, nullptr, false, 0, kIdcFormat, "",
                                                 kStrImageDirectory))
          NoteChange();
        return;
      }
      case kIdcBrowseImage:
        if (doc().fileDialogs().BrowseDialogPath(*this, kIdcImagePath, doc().m_settings.imageDir, nullptr, true,
                                                 kFilterPictures, 0, "", kStrPictureFile))
          NoteChange();
        return;
      default: break;
    }
  }
  // The format reports both picking a line and typing, as it is an editable combo box; the colour
  // list can only be picked from.
  if ((id == kIdcFormat && (code == Notify::SelChange || code == Notify::EditChange)) ||
      (id == kIdcColour && code == Notify::SelChange) ||
      ((id == kIdcImageDir || id == kIdcWidth || id == kIdcImagePath) && code == Notify::Change))
    return NoteChange();
  ExportSheetPage::onCommand(id, code);
}

intptr_t CHtmlOptionsPage::onNotify(int id, const NotifyInfo& info) {
  if (id != kIdcWidthSpin || info.code != NotifyCode::DeltaPos) return ExportSheetPage::onNotify(id, info);
  bool ok = false;
  // The step is added to the number in the box, not to the spin's own position, so a typed width
  // counts. At 100 a step of 1 gives 101, which is held at 100.
  const long width = std::clamp(intValue(kIdcWidth, &ok, false) + info.delta, long(kLowestWidth), long(kHighestWidth));
  setInt(kIdcWidth, width);
  setPos(kIdcWidthSpin, int(width));
  return 1;  // placed here
}

void CHtmlOptionsPage::onDrawItem(DrawItemInfo& d) {
  if (d.controlId != kIdcColour || !d.painter) return;
  QPainter& p = *d.painter;
  p.save();
  const QPalette palette;
  const QColor window = palette.color(QPalette::Base), windowText = palette.color(QPalette::Text);
  p.fillRect(d.rect, window);
  // An item outside the table, such as -1 for no selection, gets only the background and the
  // frame.
  if (d.item >= 0 && d.item < int(kStandardColours.size())) {
    const QRect inner = d.rect.adjusted(4, 2, -4, -2);
    // The swatch starts 4 pixels in and is 20 wide, so it ends at 24; the name starts at 34,
    // leaving a gap of 10.
    const QRect swatch(inner.left(), inner.top(), 20, inner.height());
    p.setPen(windowText);
    p.setBrush(gdi::qColorOfRef(kStandardColours[size_t(d.item)]));
    // An outline drawn with a pen reaches one pixel past the rectangle's width and height, hence
    // the one taken off here and for the frame below.
    p.drawRect(swatch.adjusted(0, 0, -1, -1));
    p.setBrush(Qt::NoBrush);
    const QRect name(d.rect.left() + 34, d.rect.top(), d.rect.width() - 34, d.rect.height() - 2);
    p.drawText(name, Qt::AlignBottom | Qt::AlignLeft | Qt::TextSingleLine, toQString(itemText(kIdcColour, d.item)));
  }
  // The selection frame: black, or the window text's colour on a black window.
  const QColor frame = d.selected ? (window == Qt::black ? windowText : QColor(Qt::black)) : window;
  // An unselected item's frame is drawn in the background colour and so does not show.
  p.setPen(frame);
  p.drawRect(d.rect.adjusted(0, 0, -1, -1));
  p.restore();
}

// A width out of range keeps the user on this page; accepted values go no further than the working
// copy.
bool CHtmlOptionsPage::onKillActive() { return ReadValues(); }

// Reads the controls again, since applying need not follow a page change. The copy has to come
// before Apply, which works on the export's own options.
bool CHtmlOptionsPage::onApply() {
  if (!ReadValues()) return false;
  m_options.outputName = state().fileName;
  if (CKesExport* e = doc().exportSettings()) {
    e->m_html.CopyFrom(m_options);
    e->m_html.Apply();
  }
  return true;
}

}  // namespace kes
