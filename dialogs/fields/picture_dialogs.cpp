/*
 * Lets the user change one picture item: its source, its frame size and how the picture is fitted
 * into the frame. EditPictureProperties picks the file or field variant, runs PictureDialog and,
 * if something changed, brings band lines, page limits and panes up to date. The dialog collects
 * choices in its own members and controls; the item is written in onOK, after a new file has been
 * loaded aside and the sizes have passed. A picture loaded aside belongs to the dialog until it is
 * handed to the item or freed.
 */
#include "dialogs/fields/picture_dialogs.h"

#include <algorithm>

#include "dialogs/fields/select_field.h"
#include "dialogs/fields/size_edits.h"
#include "document/kes_doc.h"
#include "document/numeric_edit.h"
#include "model/band_line.h"
#include "platform/gdi/picture_table.h"
#include "platform/helpers.h"
#include "platform/paths.h"
#include "platform/ui/dialog.h"
#include "platform/ui/qt_host.h"
#include "resources/strings.h"

namespace kes {

namespace {

// Zoom, crop and stretch must stay consecutive and in this order: the stored fit mode is the
// distance from kIdPicZoom, so 0 is zoom, 1 crop and 2 stretch.
enum : int {
  kIdPicName = 201,
  kIdPicZoom = 202,
  kIdPicCrop = 203,
  kIdPicStretch = 204,
  kIdPicBrowse = 205,
  kIdPicWidth = 206,
  kIdPicWidthSpin = 207,
  kIdPicHeight = 208,
  kIdPicHeightSpin = 209,
  kIdPicOriginal = 210,
  kIdPicCurrent = 211,
  kIdPicSizeGroup = 212,
  kIdPicScaleGroup = 213,
  kIdPicField = 3,
};
constexpr uint32_t kStrFromClipboard = 268, kStrSizeInches = 590, kStrSizeCentimetres = 591;
constexpr uint32_t kStrCannotOpenPicture = 736, kStrTooLargeInches = 767, kStrTooLargeCentimetres = 768;
constexpr uint32_t kStrBadWidth = 625, kStrBadHeight = 629, kStrCropTooLarge = 782, kStrPictureFile = 177;
constexpr uint32_t kFilterPictures = 209, kHelpPicture = 1001, kHelpPictureFile = 1072;
constexpr int kLargestHundredths = 2540, kSmallestStep = 10, kSizeChars = 5;
constexpr size_t kPathChars = 260;

#define KES_PICTURE_SIZE_CONTROLS                                                           \
  {kIdPicSizeGroup, ControlKind::GroupBox, "Picture size (Inches)"},                        \
      {-1, ControlKind::Static, "&Width:", 0, kIdPicSizeGroup},                             \
      {kIdPicWidth, ControlKind::Edit, "", 0, kIdPicSizeGroup, kSizeChars},                 \
      {kIdPicWidthSpin, ControlKind::UpDown, "", 0, kIdPicSizeGroup},                       \
      {-1, ControlKind::Static, "H&eight:", 0, kIdPicSizeGroup},                            \
      {kIdPicHeight, ControlKind::Edit, "", 0, kIdPicSizeGroup, kSizeChars},                \
      {kIdPicHeightSpin, ControlKind::UpDown, "", 0, kIdPicSizeGroup},                      \
      {kIdPicOriginal, ControlKind::PushButton, "&Original Size", 0, kIdPicSizeGroup},      \
      {kIdPicCurrent, ControlKind::PushButton, "Cu&rrent size", kCtlSameRow, kIdPicSizeGroup}, \
      {kIdPicScaleGroup, ControlKind::GroupBox, "Scaling"},                                 \
      {kIdPicZoom, ControlKind::RadioButton, "&Zoom (retain shape)", kCtlGroupStart, kIdPicScaleGroup}, \
      {kIdPicCrop, ControlKind::RadioButton, "&Crop (no scaling)", 0, kIdPicScaleGroup},    \
      {kIdPicStretch, ControlKind::RadioButton, "&Stretch (size to fit)", 0, kIdPicScaleGroup}, \
      {kIdOk, ControlKind::DefPushButton, "OK"},                                            \
      {kIdCancel, ControlKind::PushButton, "Cancel", kCtlSameRow},                          \
      {kIdDialogHelp, ControlKind::PushButton, "&Help", kCtlSameRow}

constexpr ControlDecl kPictureFileControls[] = {
    {-1, ControlKind::Static, "&File:"},
    {kIdPicName, ControlKind::Edit, "", 0, 0, int(kPathChars)},
    {kIdPicBrowse, ControlKind::PushButton, "...", kCtlSameRow},
    KES_PICTURE_SIZE_CONTROLS,
};
constexpr ControlDecl kPictureFieldControls[] = {
    {-1, ControlKind::Static, "&Field:"},
    {kIdPicName, ControlKind::Edit, "", kCtlReadOnly},
    {kIdPicField, ControlKind::PushButton, "Field...", kCtlSameRow},
    KES_PICTURE_SIZE_CONTROLS,
};
#undef KES_PICTURE_SIZE_CONTROLS
const DialogTemplate kPictureFileTemplate{"DIMGMOD", 0, "Picture Properties", kPictureFileControls};
const DialogTemplate kPictureFieldTemplate{"DFIELDIMGMOD", 0, "Picture Properties", kPictureFieldControls};
const DialogTemplateRegistration kPictureFileRegistration(kPictureFileTemplate);
const DialogTemplateRegistration kPictureFieldRegistration(kPictureFieldTemplate);

// A picture pasted from the clipboard: its file (if any) is one of ours,
// named with a leading "~".
bool fromClipboard(const PictureItem& item) {
  return item.path.empty() || fileNamePart(item.path).substr(0, 1) == "~";
}

// Works on choices held in controls and members. onOK and onCancel both detach the numeric edits
// before they end the dialog, so a new way of closing must call closeEdits too.
class PictureDialog : public Dialog {
 public:
  PictureDialog(CKesDoc& doc, PictureItem& item, bool fieldVariant)
      : Dialog(fieldVariant ? kPictureFieldTemplate : kPictureFileTemplate),
        m_doc(doc),
        m_item(item),
        m_fieldVariant(fieldVariant) {}

  bool onInitDialog(intptr_t) override {
    // A stored mode outside 0 to 2 would check a button that is not a scaling choice. A stored 7
    // becomes 2 here, and onOK then sees a difference and writes 2 to the item.
    m_mode = std::clamp<int>(m_item.fitMode, 0, 2);
    m_metric = m_doc.m_page.measureMode != 1;
    m_field = m_item.fieldIndex;
    checkRadioButton(kIdPicZoom, kIdPicStretch, kIdPicZoom + m_mode);
    if (m_fieldVariant) setText(kIdPicName, fieldName(m_field));
    else setText(kIdPicName, fromClipboard(m_item) ? std::string(resourceString(kStrFromClipboard)) : m_item.path);
    // Frame edges are inclusive, hence the added 1: left 10 and right 109 make 100 pixels.
    showPixelSize(m_item.right - m_item.left + 1, m_item.bottom - m_item.top + 1);
    // Read back from the edits after they were filled, so onOK compares like with like; taken
    // earlier, both would be empty and each side would count as typed.
    m_openedWidth = text(kIdPicWidth);
    m_openedHeight = text(kIdPicHeight);
    setText(kIdPicSizeGroup, resourceString(m_metric ? kStrSizeCentimetres : kStrSizeInches));
    for (int spin : {kIdPicWidthSpin, kIdPicHeightSpin}) {
      // The arrows carry no size of their own: they start at 0 with room to move either way, and
      // each move is turned into a step of the edit beside them.
      setRange(spin, -100, 100);
      setPos(spin, 0);
    }
    m_doc.numericEdits().SubclassNumericEdit(*this, kIdPicWidth);
    m_doc.numericEdits().SubclassNumericEdit(*this, kIdPicHeight);
    m_doc.dialogs().CenterDialog(*this);
    return true;
  }

  intptr_t onNotify(int id, const NotifyInfo& info) override {
    if (info.code != NotifyCode::DeltaPos || (id != kIdPicWidthSpin && id != kIdPicHeightSpin))
      return Dialog::onNotify(id, info);
    const int edit = id == kIdPicWidthSpin ? kIdPicWidth : kIdPicHeight;
    stepFromUpDown(*this, info, edit, id, [&](int direction) {
      m_doc.numericEdits().SpinEditByTen(*this, edit, kSmallestStep, kLargestHundredths, direction);
    });
    return 1;
  }

  void onCommand(int id, Notify code) override {
    if (code != Notify::Clicked) return Dialog::onCommand(id, code);
    switch (id) {
      case kIdPicZoom:
      case kIdPicCrop:
      case kIdPicStretch:
        m_mode = id - kIdPicZoom;
        return;
      case kIdPicBrowse:
        if (m_doc.fileDialogs().PromptOpenFileName(dialogWindow(*this), nullptr, m_doc.m_settings.imageDir,
                                                   kFilterPictures, "", kStrPictureFile, kHelpPictureFile))
          setText(kIdPicName, m_doc.fileDialogs().ChosenPath());
        return;
      case kIdPicField:
        if (RunQuickFieldDialog(m_doc, dialogWindow(*this)) && m_doc.pickedField >= 0) {
          m_field = m_doc.pickedField;
          setText(kIdPicName, fieldName(m_field));
        }
        return;
      case kIdPicOriginal:
        showOriginalSize();
        return;
      case kIdPicCurrent:
        // Puts back the very texts of the opening, so onOK treats both sides as untouched and
        // keeps the exact pixels.
        setText(kIdPicWidth, m_openedWidth);
        setText(kIdPicHeight, m_openedHeight);
        return;
      case kIdDialogHelp:
        m_doc.dialogs().ShowDialogHelp(*this, kHelpPicture);
        return;
      default:
        Dialog::onCommand(id, code);
    }
  }

  void onOK() override {
    int loaded = -1;
    // A refused file leaves the dialog open. From here on a loaded picture must either go to the
    // item or be freed on the way out.
    if (!m_fieldVariant && pendingFile(loaded) < 0) return;
    const int picture = loaded >= 0 ? loaded : m_item.picture;
    // A side not typed keeps its pixels (the text shown is rounded); a
    // zoom is resized only when both sides were typed. A new picture
    // first limits the frame to its own size.
    const bool widthTyped = text(kIdPicWidth) != m_openedWidth, heightTyped = text(kIdPicHeight) != m_openedHeight;
    bool resized = m_mode == 0 ? widthTyped && heightTyped : widthTyped || heightTyped;
    QSize frame(m_item.right - m_item.left + 1, m_item.bottom - m_item.top + 1);
    // A 300 by 200 frame given a 200 by 400 picture becomes 200 by 200. The limit reaches the
    // sides kept below; a newly typed size replaces it.
    if (int pw = 0, ph = 0; loaded >= 0 && m_doc.pictures().GetPictureInfo(loaded, &pw, &ph, nullptr))
      frame = frame.boundedTo(QSize(pw, ph));
    // In zoom with just the width changed, say from 2.00 to 3.00, resized is false, so both sides
    // keep their pixels. In crop or stretch the same edit gives a new width and a kept height.
    const bool keepWidth = !widthTyped || (m_mode == 0 && !resized), keepHeight = !heightTyped || (m_mode == 0 && !resized);
    int width = 0, height = 0;
    if (!checkSizes(picture, keepWidth ? frame.width() : -1, keepHeight ? frame.height() : -1, width, height)) {
      // The refused picture has no owner but the dialog, so it is released here; a second OK loads
      // the file again.
      if (loaded >= 0) m_doc.pictures().FreePicture(loaded);
      return;
    }
    // Every check passed: only now does the item change.
    bool changed = false;
    if (loaded >= 0) {
      // Hands the loaded picture to the item, so nothing below frees it. The path comes from
      // m_typedPath, which pendingFile set at the same load.
      m_doc.ReplaceItemPicture(m_item, loaded);
      m_item.path = m_typedPath;
      changed = true;
    }
    if (m_mode != m_item.fitMode) {
      m_item.fitMode = uint16_t(m_mode);
      // A new scaling needs a fresh fit even when both sizes are unchanged.
      resized = true;
    }
    if (resized || changed) {
      // The present top left corner is passed on with the new size. The length is worked out from
      // the edges afterwards and held to 0 to 255 because it is stored in one byte; the reading
      // order is rebuilt once the item has its new frame.
      m_doc.FitPictureToFrame(m_item, m_item.left, m_item.top, width, height);
      m_item.length = uint8_t(std::clamp(m_doc.PixelsToColumns(m_item.right - m_item.left), 0, 255));
      if (CKesComposite* c = m_doc.composite()) c->BuildReadingOrder(true);
      changed = true;
    }
    if (m_fieldVariant && m_field != m_item.fieldIndex) {
      m_item.fieldIndex = m_field;
      changed = true;
    }
    m_changed = changed;
    closeEdits();
    endDialog(kIdOk);
  }

  void onCancel() override {
    closeEdits();
    endDialog(kIdCancel);
  }

  bool changed() const { return m_changed; }

 private:
  std::string fieldName(int index) const {
    CKesComposite* c = m_doc.composite();
    const FieldRecord* f = c && index >= 0 ? c->FieldByIndex(uint32_t(index)) : nullptr;
    return f ? f->name : std::string();
  }

  void closeEdits() {
    m_doc.numericEdits().UnsubclassNumericEdit(*this, kIdPicWidth);
    m_doc.numericEdits().UnsubclassNumericEdit(*this, kIdPicHeight);
  }

  // Pixels of the layout to the two edits, in the report's measure.
  void showPixelSize(int width, int height) {
    const QSize inch = m_doc.ObjectPixelsPerInch();
    auto put = [&](int id, int pixels, int perInch) { setText(id, SizeEditText(m_doc, pixels, perInch)); };
    put(kIdPicWidth, width, inch.width());
    put(kIdPicHeight, height, inch.height());
  }

  // The edit's size in hundredths of an inch; -1 when it is no number.
  int hundredthsOf(int id) const { return SizeEditHundredths(m_doc, text(id, size_t(kSizeChars))); }

  // The file in the name edit: 0 the item's own (or the pasted picture's
  // text untouched), 1 a new file loaded aside as loaded, -1 refused
  // after its message.
  int pendingFile(int& loaded) {
    loaded = -1;
    std::string typed = text(kIdPicName, kPathChars);
    // A clipboard picture is shown under a resource text instead of its path, so that text counts
    // as unchanged too; otherwise it would be looked up as a file name.
    if (typed == m_item.path || (fromClipboard(m_item) && typed == resourceString(kStrFromClipboard))) return 0;
    if (!pathExists(typed) || isDirectory(typed)) {
      m_doc.messages().ShowErrorOwnedFormat(nullptr, resourceString(kStrCannotOpenPicture), typed.c_str());
      setFocus(kIdPicName);
      return -1;
    }
    m_doc.dialogs().SetWaitCursor(true);
    const int index = m_doc.LoadPicture(typed);
    m_doc.dialogs().SetWaitCursor(false);
    if (index < 0) {
      m_doc.ReportPictureError(nullptr, index, typed, m_doc.pictures().lastProblem());
      return -1;
    }
    loaded = index;
    m_typedPath = typed;
    return 1;
  }

  // The typed sizes as frame pixels, checked in order: largest, width,
  // height, crop within the picture; a kept side (not -1) takes those
  // pixels. False after the message.
  bool checkSizes(int picture, int keptWidth, int keptHeight, int& width, int& height) {
    auto refuse = [&](uint32_t id, int focus) {
      m_doc.messages().ShowErrorOwned(nullptr, resourceString(id));
      setFocus(focus);
      return false;
    };
    const QSize inch = m_doc.ObjectPixelsPerInch();
    const int w = hundredthsOf(kIdPicWidth);
    // The limit is in inches in either measure: 25.40 inches is about 64.5 centimetres. A text
    // that is no number gives -1, passes this test and is caught by the next one.
    if (w > kLargestHundredths) return refuse(m_metric ? kStrTooLargeCentimetres : kStrTooLargeInches, kIdPicWidth);
    if (w <= 0) return refuse(kStrBadWidth, kIdPicWidth);
    const int h = hundredthsOf(kIdPicHeight);
    if (h > kLargestHundredths) return refuse(m_metric ? kStrTooLargeCentimetres : kStrTooLargeInches, kIdPicHeight);
    if (h <= 0) return refuse(kStrBadHeight, kIdPicHeight);
    // At 96 pixels per inch, 1.50 inches gives 150 * 96 / 100 = 144 pixels, and 0.01 gives 0,
    // which is raised to 1 so the frame keeps some width. A frame of 100 pixels shows as 1.04,
    // which would come back as 99; keptWidth avoids that loss.
    width = keptWidth >= 0 ? keptWidth : std::max(1, w * inch.width() / 100);
    height = keptHeight >= 0 ? keptHeight : std::max(1, h * inch.height() / 100);
    int pw = 0, ph = 0;
    // Crop does not scale, so the frame may not be larger than the picture. Compared in pixels
    // after conversion, the test covers kept sides as well as typed ones.
    if (m_mode == 1 && m_doc.pictures().GetPictureInfo(picture, &pw, &ph, nullptr) && (width > pw || height > ph))
      return refuse(kStrCropTooLarge, kIdPicWidth);
    return true;
  }

  // The picture's own size: the file named (loaded only to be measured)
  // in the file variant, the picture the item shows in the field variant.
  void showOriginalSize() {
    int loaded = -1;
    if (!m_fieldVariant && pendingFile(loaded) < 0) return;
    int pw = 0, ph = 0;
    if (m_doc.pictures().GetPictureInfo(loaded >= 0 ? loaded : m_item.picture, &pw, &ph, nullptr))
      showPixelSize(pw, ph);
    // Loaded just for its size, so it is given back at once and the item keeps its own picture.
    if (loaded >= 0) m_doc.pictures().FreePicture(loaded);
  }

  CKesDoc& m_doc;
  PictureItem& m_item;
  const bool m_fieldVariant;
  int m_mode = 0, m_field = -1;
  bool m_metric = false, m_changed = false;
  std::string m_openedWidth, m_openedHeight, m_typedPath;
};

}  // namespace

PictureItem* SelectedPictureItem(CKesDoc& doc) {
  PictureItem* found = nullptr;
  for (const std::unique_ptr<PictureItem>& p : doc.m_pictures) {
    if (!p || !(p->itemFlags & kItemSelected)) continue;
    // A second selected picture makes the choice unclear, so the answer is null, the same as for
    // none.
    if (found) return nullptr;
    found = p.get();
  }
  return found;
}

int EditPictureProperties(CKesDoc& doc, PictureItem& item) {
  // An item with a field index of 0 or more takes its picture from a field and gets the field
  // variant.
  PictureDialog dlg(doc, item, item.fieldIndex >= 0);
  const int answer = dlg.doModal(doc.dialogs().GetFrameWindowHandle());
  if (answer != kIdOk) return kIdCancel;
  // OK without a change leaves the document unmodified and the panes untouched.
  if (dlg.changed()) {
    // The band lines reach below the picture; the lines and panes follow.
    doc.ExtendBandLines(kBandRecord, std::clamp(doc.BandLineFromY(item.bottom), 0, kMaxBandLines - 1));
    doc.RecalcLinePositions(false, item.bandLine);
    doc.ClampItemToPage(&item);
    doc.UpdateViewsWithHint(103);
    // The band names and the ruler show the lines as they now stand.
    doc.RefreshAllPanes();
    doc.SetModifiedFlag(true);
  }
  return kIdOk;
}

}  // namespace kes
