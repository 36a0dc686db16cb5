// Object Properties (template 7000): the size of an embedded object in
// inches or centimetres, its scaling mode, and what kind of object it is.
// OK checks the size in order (the largest size, a width and a height
// above zero, crop within the natural size) and keeps the dialog up on a
// failed check; the item changes only when something differs.
#include "dialogs/fields/object_properties.h"

#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <memory>

#include "composite/composite.h"
#include "dialogs/fields/size_edits.h"
#include "document/kes_doc.h"
#include "platform/helpers.h"
#include "platform/ui/qt_host.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr int kIdSizeGroup = 1000, kIdWidth = 1001, kIdHeight = 1002, kIdWidthSpin = 1003, kIdHeightSpin = 1004;
// The ids from kIdZoom to kIdStretch must stay consecutive and in mode order (0 zoom, 1 crop, 2
// stretch), because the button to check is computed as kIdZoom plus the mode.
constexpr int kIdOriginalSize = 1005, kIdCurrentSize = 1006, kIdZoom = 1008, kIdCrop = 1009, kIdStretch = 1010;
constexpr int kIdType = 1011, kIdTypeName = 1012, kIdAppName = 1013;
// kStrObjectTypes is the first of four consecutive strings, 7010 to 7013, indexed by the item
// type.
constexpr uint32_t kStrSizeInches = 590, kStrSizeCentimetres = 591, kStrTooLargeInches = 767,
                   kStrTooLargeCentimetres = 768, kStrBadWidth = 625, kStrBadHeight = 629, kStrCropTooLarge = 782,
                   kStrObjectTypes = 7010;
constexpr uint32_t kHelpObjectProperties = 1112;
// In hundredths of an inch, so 25.40 inches. The value itself is still accepted, since onOk
// refuses only what is greater.
constexpr int kLargestHundredths = 2540;

constexpr ControlDecl kObjectPropertiesControls[] = {
    {kIdSizeGroup, ControlKind::GroupBox, "Size (Inches)"},
    {-1, ControlKind::Static, "&Width:", 0, kIdSizeGroup},
    {kIdWidth, ControlKind::Edit, "", 0, kIdSizeGroup, 6},
    {kIdWidthSpin, ControlKind::UpDown, "", 0, kIdSizeGroup},
    {-1, ControlKind::Static, "H&eight:", 0, kIdSizeGroup},
    {kIdHeight, ControlKind::Edit, "", 0, kIdSizeGroup, 6},
    {kIdHeightSpin, ControlKind::UpDown, "", 0, kIdSizeGroup},
    {kIdOriginalSize, ControlKind::PushButton, "&Original Size", 0, kIdSizeGroup},
    {kIdCurrentSize, ControlKind::PushButton, "Cu&rrent size", 0, kIdSizeGroup},
    {1007, ControlKind::GroupBox, "Scaling"},
    {kIdZoom, ControlKind::RadioButton, "&Zoom (retain shape)", kCtlGroupStart, 1007},
    {kIdCrop, ControlKind::RadioButton, "&Crop (no scaling)", 0, 1007},
    {kIdStretch, ControlKind::RadioButton, "&Stretch (size to fit)", 0, 1007},
    {1014, ControlKind::GroupBox, "Object Information"},
    {-1, ControlKind::Static, "Type:", 0, 1014},
    {kIdType, ControlKind::Static, "", 0, 1014},
    {-1, ControlKind::Static, "Type Name:", 0, 1014},
    {kIdTypeName, ControlKind::Static, "", 0, 1014},
    {-1, ControlKind::Static, "App. Name:", 0, 1014},
    {kIdAppName, ControlKind::Static, "", 0, 1014},
    {kIdOk, ControlKind::DefPushButton, "OK"},
    {kIdCancel, ControlKind::PushButton, "Cancel"},
    {kIdDialogHelp, ControlKind::PushButton, "&Help"},
};
const DialogTemplate kObjectProperties("", 7000, "Object Properties", kObjectPropertiesControls);
const DialogTemplateRegistration kObjectPropertiesRegistration(kObjectProperties);

// What the open dialog works on; it is modal, one at a time.
struct ObjectPropertiesState {
  CKesDoc* doc = nullptr;
  bool changed = false;
  // All sizes in this structure are pixels. These three start as the item's values and are
  // overwritten only once every check in onOk has passed.
  int mode = 0, width = 0, height = 0;     // as accepted
  int naturalWidth = 0, naturalHeight = 0;
  int currentWidth = 0, currentHeight = 0;
  int itemType = 0;
  std::string typeName, mediaType;
  // The pixels behind the texts last written by showSizeTexts. Typing and the spin buttons change
  // only the text, not these.
  int editedWidth = 0, editedHeight = 0;
  // The desktop's program for the media type, asked while the dialog is
  // up; its name follows into the dialog when the answer comes.
  std::unique_ptr<QProcess> appQuery;
  // The texts shown for the edited size: a side whose text still reads so
  // keeps its pixels, which hundredths of an inch may not give back.
  std::string shownWidth, shownHeight;
};
// The dialog procedure is handed no state of its own and finds it here. The pointer leads to a
// local of OnEditProperties, so it is valid only while that call runs.
ObjectPropertiesState* g_objectProperties = nullptr;

bool metric(const CKesDoc& d) { return d.m_page.measureMode != 1; }

// Must follow each change of editedWidth or editedHeight. Otherwise onOk would match the edit
// against an old text and take the wrong pixels.
void showSizeTexts(Dialog& dlg, ObjectPropertiesState& s) {
  const QSize inch = s.doc->ObjectPixelsPerInch();
  s.shownWidth = SizeEditText(*s.doc, s.editedWidth, inch.width());
  s.shownHeight = SizeEditText(*s.doc, s.editedHeight, inch.height());
  dlg.setText(kIdWidth, s.shownWidth);
  dlg.setText(kIdHeight, s.shownHeight);
}

// The program's name in its desktop entry, else the entry's own name.
std::string DesktopApplicationName(const QString& desktop) {
  // The name is looked up as a plain file name in the application folders. One containing a slash
  // is refused, giving an empty program name.
  if (desktop.isEmpty() || desktop.contains('/')) return {};
  const QString file = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktop);
  QFile f(file);
  if (file.isEmpty() || !f.open(QIODevice::ReadOnly)) return desktop.toStdString();
  while (!f.atEnd()) {
    const QByteArray line = f.readLine().trimmed();
    // The first such line wins. Translated names such as "Name[de]=" do not match, because the
    // equals sign must follow directly.
    if (line.startsWith("Name=")) return line.mid(5).toStdString();
  }
  return desktop.toStdString();
}

// Asks xdg-mime for the desktop's program of the media type without
// waiting; the dialog shows its name once the answer is in.
void StartApplicationQuery(Dialog& dlg, ObjectPropertiesState& s) {
  if (s.mediaType.empty()) return;
  s.appQuery = std::make_unique<QProcess>();
  QProcess* query = s.appQuery.get();
  // The handler holds a reference to the dialog, so it must be disconnected before the dialog is
  // gone; StopApplicationQuery does that. If xdg-mime cannot be started, finished is not emitted
  // and the program name stays blank.
  QObject::connect(query, &QProcess::finished, query, [&dlg, query](int code, QProcess::ExitStatus status) {
    if (status != QProcess::NormalExit || code != 0) return;
    dlg.setText(kIdAppName, DesktopApplicationName(QString::fromLocal8Bit(query->readAllStandardOutput()).trimmed()));
  });
  query->start("xdg-mime", {"query", "default", QString::fromStdString(s.mediaType)});
}

// The dialog has closed: an answer still out is not waited for.
void StopApplicationQuery(ObjectPropertiesState& s) {
  if (!s.appQuery) return;
  // Disconnected before the kill, because the kill also ends in a finished signal, which would
  // write into a closed dialog. The wait afterwards keeps the QProcess from being destroyed while
  // its process still runs.
  s.appQuery->disconnect();
  if (s.appQuery->state() != QProcess::NotRunning) {
    s.appQuery->kill();
    s.appQuery->waitForFinished();
  }
  s.appQuery.reset();
}

// The edit's number in hundredths of an inch; -1 when it is no number.
int hundredthsOf(Dialog& dlg, int id, CKesDoc& d) { return SizeEditHundredths(d, dlg.text(id)); }

// Turns both edits into pixels and stores them only when all checks pass, so a refusal leaves the
// state as it was. At 96 pixels per inch, 150 hundredths give 150 * 96 / 100 = 144 pixels.
bool onOk(Dialog& dlg, ObjectPropertiesState& s) {
  CKesDoc& d = *s.doc;
  const int w = hundredthsOf(dlg, kIdWidth, d), h = hundredthsOf(dlg, kIdHeight, d);
  auto refuse = [&](uint32_t id) {
    d.messages().ShowErrorOwned(dialogWindow(dlg), resourceString(id));
    return false;
  };
  // Text that is no number arrives as -1 and passes this check; it is refused below as a bad width
  // or height.
  if (w > kLargestHundredths || h > kLargestHundredths)
    return refuse(metric(d) ? kStrTooLargeCentimetres : kStrTooLargeInches);
  const QSize inch = d.ObjectPixelsPerInch();
  // An untouched text must not be converted back: at 96 pixels per inch, 100 pixels read as 1.04
  // inches, and 104 * 96 / 100 gives only 99. One hundredth of an inch rounds down to 0 pixels and
  // is refused as well.
  const int pw = dlg.text(kIdWidth) == s.shownWidth ? s.editedWidth : w < 0 ? -1 : w * inch.width() / 100;
  const int ph = dlg.text(kIdHeight) == s.shownHeight ? s.editedHeight : h < 0 ? -1 : h * inch.height() / 100;
  if (pw <= 0) return refuse(kStrBadWidth);
  if (ph <= 0) return refuse(kStrBadHeight);
  const int mode = dlg.isChecked(kIdCrop) ? 1 : dlg.isChecked(kIdStretch) ? 2 : 0;
  // Cropping does not scale, so the frame cannot show more than the object's natural size. Zoom
  // and stretch have no such limit.
  if (mode == 1 && (pw > s.naturalWidth || ph > s.naturalHeight)) return refuse(kStrCropTooLarge);
  // Compared before the next line overwrites the old values; afterwards no difference could be
  // seen.
  s.changed = mode != s.mode || pw != s.width || ph != s.height;
  s.mode = mode, s.width = pw, s.height = ph;
  return true;
}

intptr_t objectPropertiesProc(Dialog& dlg, const DialogMessage& msg) {
  ObjectPropertiesState* s = g_objectProperties;
  if (!s) return 0;
  CKesDoc& d = *s->doc;
  switch (msg.type) {
    case DialogMsg::InitDialog: {
      // The clamp keeps the string id within the four type names, whatever number the item
      // carries.
      const int type = std::clamp(s->itemType, 0, 3);
      dlg.setText(kIdType, resourceString(kStrObjectTypes + uint32_t(type)));
      dlg.setText(kIdTypeName, s->typeName);
      StartApplicationQuery(dlg, *s);
      dlg.checkRadioButton(kIdZoom, kIdStretch, kIdZoom + std::clamp(s->mode, 0, 2));
      s->editedWidth = s->width, s->editedHeight = s->height;
      showSizeTexts(dlg, *s);
      d.dialogs().CenterDialog(dlg);
      dlg.setText(kIdSizeGroup, resourceString(metric(d) ? kStrSizeCentimetres : kStrSizeInches));
      for (int spin : {kIdWidthSpin, kIdHeightSpin}) {
        // The spin position holds no size. It rests at 0 with room both ways, and a step reaches
        // the edit only as a direction.
        dlg.setRange(spin, -100, 100);
        dlg.setPos(spin, 0);
      }
      d.numericEdits().SubclassNumericEdit(dlg, kIdWidth);
      d.numericEdits().SubclassNumericEdit(dlg, kIdHeight);
      return 1;
    }
    case DialogMsg::Notify:
      // Stepping rewrites the text but not shownWidth or shownHeight, so onOk converts the new
      // text. Stepping back to the text first shown brings back the exact pixels.
      if (msg.notify && msg.notify->code == NotifyCode::DeltaPos && (msg.id == kIdWidthSpin || msg.id == kIdHeightSpin)) {
        const int edit = msg.id == kIdWidthSpin ? kIdWidth : kIdHeight;
        stepFromUpDown(dlg, *msg.notify, edit, msg.id,
                       [&](int direction) { d.numericEdits().SpinEditByTen(dlg, edit, 10, kLargestHundredths, direction); });
        return 1;
      }
      return 0;
    case DialogMsg::Command:
      // Only clicks matter here; what is typed into the edits is not read until OK.
      if (msg.code != Notify::Clicked) return 0;
      switch (msg.id) {
        case kIdOriginalSize:
          s->editedWidth = s->naturalWidth, s->editedHeight = s->naturalHeight;
          showSizeTexts(dlg, *s);
          return 1;
        // Goes back to the size the item had when the dialog opened, not to the last one typed.
        // Like Original Size it changes only the edits, and the item waits for OK.
        case kIdCurrentSize:
          s->editedWidth = s->currentWidth, s->editedHeight = s->currentHeight;
          showSizeTexts(dlg, *s);
          return 1;
        case kIdOk:
          if (onOk(dlg, *s)) dlg.endDialog(kIdOk);
          return 1;
        case kIdCancel:
          dlg.endDialog(kIdCancel);
          return 1;
        case kIdDialogHelp:
          d.dialogs().ShowDialogHelp(dlg, kHelpObjectProperties);
          return 1;
        default:
          return 0;
      }
    case DialogMsg::HelpInfo:
      d.dialogs().ShowDialogHelp(dlg, kHelpObjectProperties);
      return 1;
    default:
      return 0;
  }
}

}  // namespace

// Gives the MIME database's readable description of the media type, or an empty string when the
// type is not known there.
std::string ObjectTypeName(const CKesCntrItem& item) {
  const QMimeType mime = QMimeDatabase().mimeTypeForName(QString::fromStdString(item.mediaType));
  return mime.isValid() ? mime.comment().toStdString() : std::string();
}

// Runs the dialog on a local copy of the item's values and lays the item out again after an
// accepted change. Returns true only when the item was changed.
bool OnEditProperties(CKesDoc& doc, CKesCntrItem& item) {
  ObjectPropertiesState s;
  s.doc = &doc;
  // Shown as the framework's item types: 0 unknown, 1 link, 2 embedded, 3 static.
  s.itemType = item.objectType == CKesCntrItem::kEmbedded ? 2
               : item.objectType == CKesCntrItem::kLinked ? 1
                                                          : item.objectType;
  s.typeName = ObjectTypeName(item);
  s.mediaType = item.mediaType;
  s.naturalWidth = item.natural[0], s.naturalHeight = item.natural[1];
  s.mode = item.scaling;
  s.width = s.currentWidth = item.item.right - item.item.left;
  s.height = s.currentHeight = item.item.bottom - item.item.top;
  // Saved and put back afterwards, so that a call made while another is running leaves the outer
  // dialog its state.
  ObjectPropertiesState* outer = g_objectProperties;
  g_objectProperties = &s;
  const int answer = doc.dialogs().RunModalDialogId(nullptr, objectPropertiesProc, 7000, 0);
  // Has to come before the state goes out of scope, since the query may still be running when the
  // user closes the dialog.
  StopApplicationQuery(s);
  g_objectProperties = outer;
  // OK without a difference ends here too, so the document is not marked as modified.
  if (answer != kIdOk || !s.changed) return false;
  LayoutItem& h = item.item;
  // Invalidated once with the old rectangle and again at the end with the new one, so that both
  // areas are repainted.
  doc.InvalidateObject(item);
  item.scaling = uint16_t(s.mode);
  doc.ApplyScaling(item, s.width, s.height);
  // Read from the rectangle as it stands after ApplyScaling, so this must follow that call. The
  // length is kept in one byte: 300 columns are stored as 255 instead of wrapping to 44.
  h.length = uint8_t(std::clamp(doc.PixelsToColumns(h.right - h.left), 0, 255));
  // Counts both edge rows: top 100 and bottom 147 give a height of 48, while the dialog's own
  // height, bottom less top, is 47.
  h.height = h.bottom - h.top + 1;
  if (CKesComposite* c = doc.composite()) c->BuildReadingOrder(true);
  doc.RecalcLinePositions(false, h.bandLine);
  // The clamp keeps the line number within 0 to kMaxBandLines - 1, even when the object's bottom
  // edge yields a line outside that range.
  doc.ExtendBandLines(kBandRecord, std::clamp(doc.BandLineFromY(h.bottom), 0, kMaxBandLines - 1));
  doc.ClampItemX(&h, h.right - h.left);
  doc.ClampItemToPage(&h);
  doc.UpdateViewsWithHint(103);
  doc.SetModifiedFlag(true);
  doc.InvalidateObject(item);
  return true;
}

}  // namespace kes
