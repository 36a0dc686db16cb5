/*
** Objects from the clipboard and from drops. What a transfer offers
** becomes an object: its one local file (kept or linked, as Insert
** Object takes a file), else the data of one of its media types kept as
** the object's file, else only its picture (a static object). Two or
** more files make nothing. Every new object is placed by one sequence:
** its corner snapped as the grid says, its own size, the band lines
** extended under it, kept on the page, made current.
*/
#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>
#include <algorithm>

#include "document/kes_doc.h"
#include "document/object_items.h"
#include "platform/ui/dialog.h"

namespace kes {

namespace {

// Formats that are not a file's contents: the file list itself and the
// toolkit's private forms.
bool keepableFormat(const QString& format) {
  // "text/plain" passes, while a name without a slash, such as "UTF8_STRING", does not, since the
  // format later serves as the object's media type.
  return format != QLatin1String("text/uri-list") && !format.startsWith(QLatin1String("application/x-qt")) &&
         !format.startsWith(QLatin1String("x-special/")) && format.contains(QLatin1Char('/'));
}

// ---- Paste Special: how (embedded or linked) and as what ----

constexpr int kIdPasteSource = 301, kIdPasteEmbed = 302, kIdPasteLink = 303, kIdPasteAs = 304;
constexpr ControlDecl kPasteSpecialControls[] = {
    {-1, ControlKind::Static, "Source:"},
    {kIdPasteSource, ControlKind::Static, ""},
    {kIdPasteEmbed, ControlKind::RadioButton, "&Paste"},
    {kIdPasteLink, ControlKind::RadioButton, "Paste &Link"},
    {-1, ControlKind::Static, "&As:"},
    {kIdPasteAs, ControlKind::ListBox, ""},
    {kIdOk, ControlKind::DefPushButton, "OK"},
    {kIdCancel, ControlKind::PushButton, "Cancel"},
};
// The name must be the one PasteSpecialCommand passes to RunModalDialog.
const DialogTemplate kPasteSpecial("DPasteSpecial", 0, "Paste Special", kPasteSpecialControls);
const DialogTemplateRegistration kPasteSpecialRegistration(kPasteSpecial);

// The choices of the As list: the file, a data format, or the picture.
struct PasteChoice {
  std::string text;
  std::string format;  // empty: the file (embedded or linked) or the picture
  // Needed because the file and the picture both have an empty format.
  bool picture = false;
};

// Lives on the stack of PasteSpecialCommand for as long as the dialog runs. The data is only
// borrowed, and chosen is an index into choices.
struct PasteSpecialRequest {
  CKesDoc* doc = nullptr;
  const QMimeData* data = nullptr;
  std::string file;
  std::vector<PasteChoice> choices;
  CKesDoc::ObjectMake how = CKesDoc::ObjectMake::Embedded;
  int chosen = -1;
};
// The dialog procedure has no parameter for its request, so it finds it here. Null when no Paste
// Special is running.
PasteSpecialRequest* g_pasteSpecial = nullptr;

void fillPasteChoices(Dialog& dlg, PasteSpecialRequest& r, bool link) {
  r.choices.clear();
  const QString fileName = QString::fromStdString(SafeObjectFileName(r.file));
  if (!r.file.empty()) r.choices.push_back({"File " + fileName.toStdString(), {}, false});
  // Only a file can be linked, so the link list stops at the file entry.
  if (!link) {
    for (const std::string& f : ObjectDataFormats(*r.data)) {
      const QMimeType type = QMimeDatabase().mimeTypeForName(QString::fromStdString(f));
      const QString comment = type.isValid() ? type.comment() : QString();
      r.choices.push_back({(comment.isEmpty() ? f : comment.toStdString() + " (" + f + ")"), f, false});
    }
    if (r.data->hasImage() || std::any_of(r.choices.begin(), r.choices.end(), [](const PasteChoice& c) {
          return c.format.rfind("image/", 0) == 0;
        }))
      r.choices.push_back({"Picture", {}, true});
  }
  dlg.resetContent(kIdPasteAs);
  // The strings go in with the order of choices, which lets the list's selection serve directly as
  // an index.
  for (const PasteChoice& c : r.choices) dlg.addString(kIdPasteAs, c.text);
  dlg.setCurSel(kIdPasteAs, r.choices.empty() ? -1 : 0);
  dlg.enable(kIdOk, !r.choices.empty());
}

intptr_t pasteSpecialProc(Dialog& dlg, const DialogMessage& msg) {
  PasteSpecialRequest* r = g_pasteSpecial;
  if (!r) return 0;
  switch (msg.type) {
    case DialogMsg::InitDialog:
      r->doc->dialogs().CenterDialog(dlg);
      dlg.setText(kIdPasteSource, r->file.empty() ? "Clipboard" : r->file);
      dlg.checkRadioButton(kIdPasteEmbed, kIdPasteLink, kIdPasteEmbed);
      // The file is empty unless exactly one local file is offered, so two files also rule out
      // linking.
      dlg.enable(kIdPasteLink, !r->file.empty());
      fillPasteChoices(dlg, *r, false);
      return 1;
    case DialogMsg::Command:
      // Handled before the test below, which turns away notifications other than clicks.
      if (msg.id == kIdPasteAs && msg.code == Notify::SelChange) {
        dlg.enable(kIdOk, dlg.curSel(kIdPasteAs) >= 0);
        return 1;
      }
      if (msg.code != Notify::Clicked) return 0;
      if (msg.id == kIdPasteEmbed || msg.id == kIdPasteLink) {
        // The list is built anew for the other mode, and the selection goes back to its first
        // entry.
        fillPasteChoices(dlg, *r, dlg.isChecked(kIdPasteLink) == 1);
      } else if (msg.id == kIdOk) {
        r->chosen = dlg.curSel(kIdPasteAs);
        // Without a valid choice the dialog stays open.
        if (r->chosen < 0 || r->chosen >= int(r->choices.size())) return 1;
        const PasteChoice& c = r->choices[size_t(r->chosen)];
        // Link is asked first, as its list holds no picture. A file and a data format both give
        // Embedded and are told apart later by the format, empty for the file.
        r->how = dlg.isChecked(kIdPasteLink) == 1 ? CKesDoc::ObjectMake::Linked
                 : c.picture                       ? CKesDoc::ObjectMake::Static
                                                   : CKesDoc::ObjectMake::Embedded;
        dlg.endDialog(kIdOk);
      } else if (msg.id == kIdCancel) {
        dlg.endDialog(kIdCancel);
      }
      return 1;
    default:
      return 0;
  }
}

}  // namespace

CKesCntrItem* CKesDoc::PasteSpecialCommand(const QMimeData& data) {
  PasteSpecialRequest request;
  request.doc = this;
  request.data = &data;
  int files = 0;
  request.file = OfferedLocalFile(data, &files);
  PasteSpecialRequest* outer = g_pasteSpecial;
  g_pasteSpecial = &request;
  const int answer = dialogs().RunModalDialog(dialogs().MainWindow(), pasteSpecialProc, "DPasteSpecial", 0);
  // The previous request is put back, so a dialog opened inside another leaves the outer one its
  // own.
  g_pasteSpecial = outer;
  if (answer != kIdOk || request.chosen < 0) return nullptr;
  return InsertObjectFromData(data, request.how, request.choices[size_t(request.chosen)].format);
}

std::string OfferedLocalFile(const QMimeData& data, int* count) {
  std::string path;
  *count = 0;
  for (const QUrl& url : data.urls()) {
    if (!url.isLocalFile()) continue;
    // Web addresses are not counted. The path is given for exactly one file, and the count lets
    // MakeObjectFromData tell several files from none.
    if (++*count == 1) path = url.toLocalFile().toStdString();
  }
  return *count == 1 ? path : std::string();
}

std::vector<std::string> ObjectDataFormats(const QMimeData& data) {
  std::vector<std::string> formats;
  for (const QString& f : data.formats())
    if (keepableFormat(f) && !data.data(f).isEmpty()) formats.push_back(f.toStdString());
  return formats;
}

std::unique_ptr<CKesCntrItem> CKesDoc::MakeObjectFromData(const QMimeData& data, ObjectMake how,
                                                          const std::string& format) {
  int files = 0;
  const std::string path = OfferedLocalFile(data, &files);
  if (files > 1) return nullptr;
  if (!path.empty() && how == ObjectMake::Linked) return MakeObjectFromFile(path, true);
  // A chosen format passes this by, so Paste Special can keep one data format even when a file is
  // offered as well.
  if (!path.empty() && how == ObjectMake::Embedded && format.empty()) return MakeObjectFromFile(path, false);
  if (how == ObjectMake::Linked) return nullptr;  // only a file can be linked

  auto owned = std::make_unique<CKesCntrItem>();
  CKesCntrItem& o = *owned;
  InitClientItem(o);
  QImage picture;
  if (how == ObjectMake::Embedded) {
    std::string chosen = format;
    if (chosen.empty()) {
      const std::vector<std::string> offered = ObjectDataFormats(data);
      if (!offered.empty()) chosen = offered.front();
    }
    const QByteArray bytes = chosen.empty() ? QByteArray() : data.data(QString::fromStdString(chosen));
    if (!bytes.isEmpty()) {
      const QMimeType type = QMimeDatabase().mimeTypeForName(QString::fromStdString(chosen));
      const QString suffix = type.isValid() ? type.preferredSuffix() : QString();
      o.objectType = CKesCntrItem::kEmbedded;
      o.mediaType = chosen;
      // The data has no name of its own, so it gets one from its type: "image/png" makes
      // "Object.png".
      o.fileName = suffix.isEmpty() ? "Object" : "Object." + suffix.toStdString();
      o.bytes.assign(bytes.constData(), size_t(bytes.size()));
      picture = ObjectPictureForFile(o.bytes, o.fileName, o.mediaType);
    }
  }
  // Reached for a static object, and for an embedded one whose data turned out empty.
  if (picture.isNull()) {
    // Only the picture: the data's image, else an image format's bytes.
    if (data.hasImage()) picture = qvariant_cast<QImage>(data.imageData());
    for (const std::string& f : ObjectDataFormats(data)) {
      if (!picture.isNull()) break;
      if (f.rfind("image/", 0) == 0) picture = QImage::fromData(data.data(QString::fromStdString(f)));
    }
    if (picture.isNull()) return nullptr;
    o.objectType = CKesCntrItem::kStatic;
    o.mediaType.clear(), o.fileName.clear(), o.bytes.clear();
  }
  if (!SetObjectPicture(o, picture)) return nullptr;
  // The natural size is the picture's in pixels. The rectangle keeps its starting 40 by 40 until
  // PlaceNewObject sets it.
  o.natural[0] = o.display[0] = picture.width();
  o.natural[1] = o.display[1] = picture.height();
  return owned;
}

QPoint CKesDoc::SnapPlacePoint(int x, int y, bool altHeld) const {
  const int line = std::clamp(BandLineFromY(y), 0, kBandLineRecords - 1);
  const BandLine& b = bandLine(line);
  // The scroll offset is taken off for the snap and added again, so the result is a place on the
  // page and not in the window. The last step keeps it from going below 0.
  const int sx = SnapXToColumn(x - m_cursor.scrollX, 0, altHeld) + m_cursor.scrollX;
  const int sy = SnapYToRow(line, y - m_cursor.scrollY, b.heightMode == 0 ? 2 : 0, altHeld) + m_cursor.scrollY;
  return QPoint(std::max(sx, 0), std::max(sy, 0));
}

CKesCntrItem* CKesDoc::PlaceNewObject(std::unique_ptr<CKesCntrItem> owned, int left, int top) {
  if (!owned) return nullptr;
  CKesCntrItem& o = *owned;
  const QPoint corner = SnapPlacePoint(left, top);
  const int width = std::max(o.display[0], 1), height = std::max(o.display[1], 1);
  SetItemRect(o, corner.x(), corner.y(), corner.x() + width, corner.y() + height);
  o.item.height = height + 1;
  // The line of its top; the cursor's where the top finds none.
  const int line = BandLineFromY(o.item.top);
  o.item.bandLine = uint8_t(std::clamp(line <= m_lastBandLine ? line : m_cursor.line, 0, kMaxBandLines - 1));
  // Ownership passes to the document here and owned is empty afterwards, so the rest works through
  // held.
  CKesCntrItem* held = AddClientItem(std::move(owned));
  LayoutItem& h = held->item;
  // The lines are extended before the item is clamped to the page, so that they reach its bottom.
  ExtendBandLines(kBandRecord, std::clamp(BandLineFromY(h.bottom), 0, kMaxBandLines - 1));
  ClampItemX(&h, h.right - h.left);
  ClampItemToPage(&h);
  // Clamping may have changed the rectangle, so the stored size is taken from it again.
  UpdateStoredSize(*held);
  if (CKesComposite* c = composite()) c->BuildReadingOrder(true);
  UpdateViewsWithHint(103);
  UpdateViewsWithHint(108);
  // The cursor points into the item the document now owns, which is why this comes after
  // AddClientItem.
  m_cursor.current = &h;
  m_cursor.line = h.bandLine;
  SetModifiedFlag(true);
  return held;
}

CKesCntrItem* CKesDoc::InsertObjectFromData(const QMimeData& data, ObjectMake how, const std::string& format) {
  std::unique_ptr<CKesCntrItem> made = MakeObjectFromData(data, how, format);
  // A failure adds nothing to the document and leaves the cursor and the modified flag as they
  // were.
  if (!made) {
    messages().ShowMessageText(kObjectCreationFailed);
    return nullptr;
  }
  return PlaceNewObject(std::move(made), m_cursor.x, CursorRowTop());
}

}  // namespace kes
