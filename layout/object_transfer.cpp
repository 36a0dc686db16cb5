/*
** New objects of the layout: Insert > Object takes a file into the report
** (or links it), and objects come from the clipboard and from drops. What
** a transfer offers becomes an object: its one local file (kept or
** linked, as Insert Object takes a file), else the data of one of its
** media types kept as the object's file, else only its picture (a static
** object). Two or more files make nothing. Every new object is placed by
** one sequence: its corner snapped as the grid says, its own size, the
** band lines extended under it, kept on the page, made current.
*/
#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>
#include <algorithm>

#include "layout/object_transfer.h"

#include "document/kes_doc.h"
#include "document/object_items.h"
#include "document/undo_list.h"
#include "layout/picture_items.h"
#include "platform/paths.h"
#include "platform/ui/dialog.h"

namespace kes {

namespace {

// Formats that are not a file's contents: the file list itself and the
// toolkit's private forms.
bool keepableFormat(const QString& format) {
  // The name must also contain a slash, as a media type does: "image/png" passes, while
  // "application/x-qt-image" and a bare "TEXT" do not.
  return format != QLatin1String("text/uri-list") && !format.startsWith(QLatin1String("application/x-qt")) &&
         !format.startsWith(QLatin1String("x-special/")) && format.contains(QLatin1Char('/'));
}

// ---- Insert Object: a file, kept or linked ----

constexpr int kIdObjectFile = 101, kIdObjectBrowse = 102, kIdObjectLink = 103;
constexpr ControlDecl kInsertObjectControls[] = {
    {-1, ControlKind::Static, "&File:"},
    {kIdObjectFile, ControlKind::Edit, "", 0, 0, 1024},
    {kIdObjectBrowse, ControlKind::PushButton, "&Browse..."},
    {kIdObjectLink, ControlKind::CheckBox, "&Link"},
    {kIdOk, ControlKind::DefPushButton, "OK"},
    {kIdCancel, ControlKind::PushButton, "Cancel"},
};
const DialogTemplate kInsertObject("DInsertObject", 0, "Insert Object", kInsertObjectControls);
// Objects at namespace scope in one file are constructed in order of definition, so the template
// has to stay above its registration.
const DialogTemplateRegistration kInsertObjectRegistration(kInsertObject);

// Carries the document into the dialog and the answers out. The path stays empty unless OK is
// pressed.
struct InsertObjectRequest {
  CKesDoc* doc = nullptr;
  std::string path;
  bool link = false;
};
// The dialog procedure receives just the dialog and the message, so it finds its request here.
// Null while no Insert Object dialog runs.
InsertObjectRequest* g_insertObject = nullptr;

// Returns 1 for a message it handles and 0 for the rest, including every message that comes while
// no request is set.
intptr_t insertObjectProc(Dialog& dlg, const DialogMessage& msg) {
  InsertObjectRequest* r = g_insertObject;
  if (!r) return 0;
  switch (msg.type) {
    case DialogMsg::InitDialog:
      r->doc->dialogs().CenterDialog(dlg);
      // The path starts empty, so OK waits until the edit's change notice reports some text.
      dlg.enable(kIdOk, false);
      return 1;
    case DialogMsg::Command:
      // This test must stay above the one for Clicked, which turns away every other notice and
      // would leave OK disabled.
      if (msg.id == kIdObjectFile && msg.code == Notify::Change) {
        dlg.enable(kIdOk, !dlg.text(kIdObjectFile).empty());
        return 1;
      }
      if (msg.code != Notify::Clicked) return 0;
      if (msg.id == kIdObjectBrowse) {
        if (r->doc->fileDialogs().PromptOpenFileName(dlg.owner(), nullptr, r->doc->m_settings.imageDir, 0, "", 0, 0))
          dlg.setText(kIdObjectFile, r->doc->fileDialogs().ChosenPath());
      } else if (msg.id == kIdOk) {
        // The controls are read before the dialog ends; the command looks at the request after the
        // modal run has returned.
        r->path = dlg.text(kIdObjectFile);
        r->link = dlg.isChecked(kIdObjectLink) == 1;
        dlg.endDialog(kIdOk);
      } else if (msg.id == kIdCancel) {
        dlg.endDialog(kIdCancel);
      }
      return 1;
    default:
      return 0;
  }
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
const DialogTemplate kPasteSpecial("DPasteSpecial", 0, "Paste Special", kPasteSpecialControls);
const DialogTemplateRegistration kPasteSpecialRegistration(kPasteSpecial);

// The choices of the As list: the file, a data format, or the picture.
struct PasteChoice {
  std::string text;
  std::string format;  // empty: the file (embedded or linked) or the picture
  bool picture = false;
};

// State shared by the command and its dialog. The file is empty unless exactly one local file is
// offered, and data is borrowed from the caller, who must keep it alive through the modal run.
struct PasteSpecialRequest {
  CKesDoc* doc = nullptr;
  const QMimeData* data = nullptr;
  std::string file;
  // Kept in the same order as the rows of the As list, so the list's selection is an index into
  // it.
  std::vector<PasteChoice> choices;
  ObjectMake how = ObjectMake::Embedded;
  int chosen = -1;
};
PasteSpecialRequest* g_pasteSpecial = nullptr;

// Rebuilds the choices and the list together so that their indexes agree. A link can be made of
// the file alone, so the formats and the picture are left out then. Embedding a.png that also
// comes as image/png data gives three rows: the file, the format with its type's description where
// one is known, and the picture.
void fillPasteChoices(Dialog& dlg, PasteSpecialRequest& r, bool link) {
  r.choices.clear();
  const QString fileName = QString::fromStdString(SafeObjectFileName(r.file));
  if (!r.file.empty()) r.choices.push_back({"File " + fileName.toStdString(), {}, false});
  if (!link) {
    for (const std::string& f : ObjectDataFormats(*r.data)) {
      const QMimeType type = QMimeDatabase().mimeTypeForName(QString::fromStdString(f));
      const QString comment = type.isValid() ? type.comment() : QString();
      r.choices.push_back({(comment.isEmpty() ? f : comment.toStdString() + " (" + f + ")"), f, false});
    }
    // A picture can come from the data's own image or from the bytes of an image format. The
    // file's row has an empty format and so does not count here.
    if (r.data->hasImage() || std::any_of(r.choices.begin(), r.choices.end(), [](const PasteChoice& c) {
          return c.format.rfind("image/", 0) == 0;
        }))
      r.choices.push_back({"Picture", {}, true});
  }
  dlg.resetContent(kIdPasteAs);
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
      // Without a single local file there is nothing to link, so the button is disabled and the
      // list cannot be emptied by choosing it.
      dlg.enable(kIdPasteLink, !r->file.empty());
      fillPasteChoices(dlg, *r, false);
      return 1;
    case DialogMsg::Command:
      if (msg.id == kIdPasteAs && msg.code == Notify::SelChange) {
        dlg.enable(kIdOk, dlg.curSel(kIdPasteAs) >= 0);
        return 1;
      }
      if (msg.code != Notify::Clicked) return 0;
      if (msg.id == kIdPasteEmbed || msg.id == kIdPasteLink) {
        // The rebuild puts the selection back on the first row, because an index from the old list
        // could mean another choice in the new one.
        fillPasteChoices(dlg, *r, dlg.isChecked(kIdPasteLink) == 1);
      } else if (msg.id == kIdOk) {
        r->chosen = dlg.curSel(kIdPasteAs);
        // With no valid row the dialog stays open, so an answer of OK comes with a usable index.
        if (r->chosen < 0 || r->chosen >= int(r->choices.size())) return 1;
        const PasteChoice& c = r->choices[size_t(r->chosen)];
        // Link is tested first and overrides the row's kind. The file and a data format both give
        // Embedded; the empty or filled format tells them apart later.
        r->how = dlg.isChecked(kIdPasteLink) == 1 ? ObjectMake::Linked
                 : c.picture                       ? ObjectMake::Static
                                                   : ObjectMake::Embedded;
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

CKesCntrItem* InsertObjectCommand(CKesDoc& doc) {
  InsertObjectRequest request{&doc, {}, false};
  // The former pointer is saved and put back, so a dialog opened while another is running does not
  // leave the outer one without its request.
  InsertObjectRequest* outer = g_insertObject;
  g_insertObject = &request;
  const int answer = doc.dialogs().RunModalDialog(doc.dialogs().MainWindow(), insertObjectProc, "DInsertObject", 0);
  g_insertObject = outer;
  if (answer != kIdOk || request.path.empty()) return nullptr;
  return InsertObjectFile(doc, request.path, request.link);
}

// Builds the object without adding it to the document, so a failed read or picture just drops it
// and returns null. The whole file is read even for a link, since the media type and the picture
// are worked out from its contents.
std::unique_ptr<CKesCntrItem> MakeObjectFromFile(CKesDoc& doc, const std::string& path, bool link) {
  std::string bytes;
  if (!readWholeFile(path, bytes)) return nullptr;
  auto owned = std::make_unique<CKesCntrItem>();
  CKesCntrItem& o = *owned;
  doc.InitClientItem(o);
  o.fileName = SafeObjectFileName(path);
  o.mediaType = ObjectMediaType(bytes, o.fileName);
  o.objectType = link ? CKesCntrItem::kLinked : CKesCntrItem::kEmbedded;
  if (link) o.linkPath = path;
  const QImage picture = ObjectPictureForFile(bytes, o.fileName, o.mediaType);
  if (!doc.SetObjectPicture(o, picture)) return nullptr;
  // Both sizes start as the picture's pixels: a 640 by 480 picture gives 640 and 480 in each.
  o.natural[0] = o.display[0] = picture.width();
  o.natural[1] = o.display[1] = picture.height();
  // The bytes move out last, after the media type and picture have been taken from them. A linked
  // object keeps its path instead and its bytes stay empty.
  if (!link) o.bytes = std::move(bytes);
  return owned;
}

CKesCntrItem* InsertObjectFile(CKesDoc& doc, const std::string& path, bool link) {
  std::unique_ptr<CKesCntrItem> made = MakeObjectFromFile(doc, path, link);
  if (!made) {
    doc.messages().ShowMessageText(kObjectCreationFailed);
    return nullptr;
  }
  // Ownership passes to the placing step; the pointer returned is the one the document gave for
  // the item it took in.
  return PlaceNewObject(doc, std::move(made), doc.m_cursor.x, CursorRowTop(doc));
}

CKesCntrItem* PasteSpecialCommand(CKesDoc& doc, const QMimeData& data) {
  PasteSpecialRequest request;
  request.doc = &doc;
  request.data = &data;
  int files = 0;
  request.file = OfferedLocalFile(data, &files);
  PasteSpecialRequest* outer = g_pasteSpecial;
  g_pasteSpecial = &request;
  const int answer = doc.dialogs().RunModalDialog(doc.dialogs().MainWindow(), pasteSpecialProc, "DPasteSpecial", 0);
  g_pasteSpecial = outer;
  if (answer != kIdOk || request.chosen < 0) return nullptr;
  // The request is still alive here, so its choice can be read after the dialog has gone. An empty
  // format means the file or the picture, as the kind of object decides.
  return InsertObjectFromData(doc, data, request.how, request.choices[size_t(request.chosen)].format);
}

// The count must not be null. It tells no file from several, which both return an empty path: two
// local files give 2 and no path, while one local file beside a web address gives 1 and its path.
std::string OfferedLocalFile(const QMimeData& data, int* count) {
  std::string path;
  *count = 0;
  for (const QUrl& url : data.urls()) {
    if (!url.isLocalFile()) continue;
    if (++*count == 1) path = url.toLocalFile().toStdString();
  }
  return *count == 1 ? path : std::string();
}

// Keeps the order in which the data offers its formats, which matters because the first one is the
// default for embedding. Formats with no bytes are dropped.
std::vector<std::string> ObjectDataFormats(const QMimeData& data) {
  std::vector<std::string> formats;
  for (const QString& f : data.formats())
    if (keepableFormat(f) && !data.data(f).isEmpty()) formats.push_back(f.toStdString());
  return formats;
}

// Tries the file first, then data of a format, then a bare picture, and returns null when none of
// them works. Like the file version it leaves the new object outside the document.
std::unique_ptr<CKesCntrItem> MakeObjectFromData(CKesDoc& doc, const QMimeData& data, ObjectMake how,
                                                 const std::string& format) {
  int files = 0;
  const std::string path = OfferedLocalFile(data, &files);
  if (files > 1) return nullptr;
  if (!path.empty() && how == ObjectMake::Linked) return MakeObjectFromFile(doc, path, true);
  // A named format skips the file even when there is one, so picking a data row in Paste Special
  // embeds that data and not the file.
  if (!path.empty() && how == ObjectMake::Embedded && format.empty()) return MakeObjectFromFile(doc, path, false);
  if (how == ObjectMake::Linked) return nullptr;  // only a file can be linked

  auto owned = std::make_unique<CKesCntrItem>();
  CKesCntrItem& o = *owned;
  doc.InitClientItem(o);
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
      // The data has no file name, so one is made from the media type: image/png gives
      // "Object.png", and an unknown type just "Object".
      o.fileName = suffix.isEmpty() ? "Object" : "Object." + suffix.toStdString();
      o.bytes.assign(bytes.constData(), size_t(bytes.size()));
      picture = ObjectPictureForFile(o.bytes, o.fileName, o.mediaType);
    }
  }
  // Reached for a static object, and also for an embedded one whose data was missing or gave no
  // picture; the latter turns static here.
  if (picture.isNull()) {
    // Only the picture: the data's image, else an image format's bytes.
    if (data.hasImage()) picture = qvariant_cast<QImage>(data.imageData());
    // Stops at the first image format that decodes, so a format that fails does not prevent a
    // later one from being used.
    for (const std::string& f : ObjectDataFormats(data)) {
      if (!picture.isNull()) break;
      if (f.rfind("image/", 0) == 0) picture = QImage::fromData(data.data(QString::fromStdString(f)));
    }
    if (picture.isNull()) return nullptr;
    o.objectType = CKesCntrItem::kStatic;
    // Clears what the embedding attempt may have filled in, so that a static object carries
    // nothing but its picture.
    o.mediaType.clear(), o.fileName.clear(), o.bytes.clear();
  }
  if (!doc.SetObjectPicture(o, picture)) return nullptr;
  o.natural[0] = o.display[0] = picture.width();
  o.natural[1] = o.display[1] = picture.height();
  return owned;
}

// Takes and returns coordinates with the scroll included. The scroll is taken off for the snapping
// calls and added back afterwards: with a scroll of 200, an x of 230 is snapped as 30, and a
// result of 32 comes back as 232. Neither coordinate goes below zero.
QPoint SnapPlacePoint(const CKesDoc& doc, int x, int y, bool altHeld) {
  const int line = std::clamp(doc.BandLineFromY(y), 0, kBandLineRecords - 1);
  const BandLine& b = doc.bandLine(line);
  const CKesDoc::LayoutCursor& cursor = doc.m_cursor;
  const int sx = doc.SnapXToColumn(x - cursor.scrollX, 0, altHeld) + cursor.scrollX;
  const int sy = doc.SnapYToRow(line, y - cursor.scrollY, b.heightMode == 0 ? 2 : 0, altHeld) + cursor.scrollY;
  return QPoint(std::max(sx, 0), std::max(sy, 0));
}

CKesCntrItem* PlaceNewObject(CKesDoc& doc, std::unique_ptr<CKesCntrItem> owned, int left, int top) {
  if (!owned) return nullptr;
  CKesCntrItem& o = *owned;
  const QPoint corner = SnapPlacePoint(doc, left, top);
  // At least one pixel each way, so a zero display size still gives a rectangle with some extent.
  const int width = std::max(o.display[0], 1), height = std::max(o.display[1], 1);
  doc.SetItemRect(o, corner.x(), corner.y(), corner.x() + width, corner.y() + height);
  // Counts both edge rows: a top of 40 and a display height of 100 give a bottom of 140 and a
  // height of 101.
  o.item.height = height + 1;
  // The line of its top; the cursor's where the top finds none.
  const int line = doc.BandLineFromY(o.item.top);
  // The result is stored in eight bits, so it is clamped before the cast.
  o.item.bandLine = uint8_t(std::clamp(line <= doc.lastBandLine() ? line : doc.m_cursor.line, 0, kMaxBandLines - 1));
  // The document owns the object from here on, so the rest works through the returned pointer and
  // the emptied owner must not be used again.
  CKesCntrItem* held = doc.AddClientItem(std::move(owned));
  LayoutItem& h = held->item;
  // The band lines are extended from the bottom edge as placed, before the two clamps can move the
  // item; the stored size is updated after them, from the settled rectangle.
  doc.ExtendBandLines(kBandRecord, std::clamp(doc.BandLineFromY(h.bottom), 0, kMaxBandLines - 1));
  doc.ClampItemX(&h, h.right - h.left);
  doc.ClampItemToPage(&h);
  doc.UpdateStoredSize(*held);
  if (CKesComposite* c = doc.composite()) c->BuildReadingOrder(true);
  doc.UpdateViewsWithHint(103);
  doc.UpdateViewsWithHint(108);
  doc.m_cursor.current = &h;
  doc.m_cursor.line = h.bandLine;
  doc.SetModifiedFlag(true);
  // Pushed last, when the item is placed, clamped and current. The entry points at the item held
  // by the document instead of copying its coordinates.
  doc.PushUndoEntry({kUndoInsert, 1, 0, std::vector<LayoutItem*>{&h}, {}});
  return held;
}

// The shared path for data that needs no dialog of its own and for Paste Special once its dialog
// is answered. Any failure to build the object shows one message and leaves the layout without a
// new item.
CKesCntrItem* InsertObjectFromData(CKesDoc& doc, const QMimeData& data, ObjectMake how, const std::string& format) {
  std::unique_ptr<CKesCntrItem> made = MakeObjectFromData(doc, data, how, format);
  if (!made) {
    doc.messages().ShowMessageText(kObjectCreationFailed);
    return nullptr;
  }
  return PlaceNewObject(doc, std::move(made), doc.m_cursor.x, CursorRowTop(doc));
}

}  // namespace kes
