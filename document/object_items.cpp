/*
** Embedded objects: the stored form (object_items.h), the document's
** operations on an object's rectangle, sizes and picture, reading and
** writing the objects of a report file, and Save As Picture.
**
** An object is a file kept in the report (or named by its path when
** linked) with the picture it shows; nothing runs in place. Stored sizes
** are in the report's measure: hundredths of an inch, or tenths of a
** millimetre in a metric report, and are read back in that measure.
** Objects another program stored in a report (parts not ours, storages
** no part of ours names) are kept unread and written back as they were.
*/
#include "document/object_items.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>
#include <algorithm>
#include <set>

#include "document/kes_doc.h"
#include "document/rep_read_items.h"
#include "output/run_graphics.h"
#include "platform/gdi/imaging_kit.h"
#include "platform/gdi/metafile.h"
#include "platform/paths.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr uint32_t kStrReadingReport = 721;   // "%s reading report %s"
constexpr uint32_t kStrOleObject = 7001;      // "OLE Object"
constexpr uint32_t kStrUnrecognized = 3600;   // kept information another program wrote
constexpr uint32_t kStrSavePictureFailed = 1066;   // "Error creating or writing to %s"
constexpr uint32_t kStrSavePictureTitle = 177;
constexpr uint32_t kFilterSavePicture = 209;
constexpr char kPictureStream[] = "Picture";
constexpr char kBytesStream[] = "Bytes";
// The header's fields take 66 bytes and four of padding make 70. With the 8 bytes of magic and
// version before it and the 36 after it, that gives the record's 114.
constexpr size_t kLayoutHeaderBytes = 70;

// A text longer than 65535 bytes loses its end, so the 16-bit count agrees with the bytes that
// follow it and the next field stays where a reader looks for it.
void putText16(ByteWriter& out, std::string_view s) {
  const size_t n = std::min<size_t>(s.size(), 0xFFFF);
  out.u16(uint16_t(n));
  out.bytes(s.substr(0, n));
}

// Nothing is checked here. ReadObjectPart takes three texts in a row and asks the reader once,
// after the last, whether it ran short.
std::string getText16(ByteReader& in) {
  const uint16_t n = in.u16();
  return std::string(in.view(n));
}

// a / b with the quotient raised by one when the remainder is more than
// half the divisor.
int32_t roundedDiv(int64_t a, int64_t b) {
  // A zero divisor gives 0 instead of a fault.
  if (b == 0) return 0;
  const int64_t q = a / b, r = a % b;
  // An exact half stays down: 3 / 2 leaves remainder 1, not more than 1, and gives 1, while 5 / 3
  // leaves 2 and gives 2.
  return int32_t(r > b / 2 ? q + 1 : q);
}

std::shared_ptr<const gdi::Metafile> metafileOfImage(const QImage& image) {
  auto mf = std::make_shared<gdi::Metafile>();
  mf->frame = QRect(0, 0, image.width(), image.height());
  mf->picture.setBoundingRect(mf->frame);
  QPainter p(&mf->picture);
  p.drawImage(mf->frame, image);
  // The recording must be ended before the metafile is handed out, as a picture still being
  // painted on cannot be played.
  p.end();
  return mf;
}

}  // namespace

// ---- The stored form ----

void WriteObjectRecord(ByteWriter& out, const CKesCntrItem& c) {
  const LayoutItem& h = c.item;
  out.u32(kObjectRecordMagic);
  out.u32(kObjectRecordVersion);
  // Measured after magic and version, so that the padding below counts only the layout header.
  // ReadObjectRecord takes its start at the same place.
  const size_t start = out.size();
  out.u8(h.bandLine);
  out.i32(h.column);
  out.u8(h.length);
  out.u8(h.style);
  out.u32(h.itemFlags);
  out.i32(h.pointSize);
  out.i32(h.fixedWidth);
  out.i32(h.descent);
  out.i32(h.typeface);
  for (int32_t v : {h.left, h.top, h.right, h.bottom, h.height}) out.i32(v);
  // A place is still written for it, since the reader steps over four bytes here and every later
  // field depends on its offset.
  out.u32(0);  // the screen font, a handle of the session
  out.u8(h.colour);
  out.u16(h.savedMarks);
  out.zeros(8);  // the reading-order links
  out.u32(h.outputState);
  // Fills the header from 66 to 70 bytes. The subtraction is unsigned, so fields added above may
  // use up these four bytes but no more, or the count would wrap round.
  out.zeros(kLayoutHeaderBytes - (out.size() - start));
  out.u8(c.attribute);
  out.u8(c.attribute2);
  out.i32(c.storedWidth);
  out.i32(c.storedHeight);
  for (int32_t v : {c.natural[0], c.natural[1], c.display[0], c.display[1]}) out.i32(v);
  out.u16(c.scaling);
  out.i32(c.lastExtent[0]);
  out.i32(c.lastExtent[1]);
}

bool ReadObjectRecord(ByteReader& in, CKesCntrItem& c) {
  if (in.u32() != kObjectRecordMagic || in.u32() != kObjectRecordVersion) return false;
  LayoutItem& h = c.item;
  const size_t start = in.pos();
  h.bandLine = in.u8();
  h.column = in.i32();
  h.length = in.u8();
  h.style = in.u8();
  h.itemFlags = in.u32();
  h.pointSize = in.i32();
  h.fixedWidth = in.i32();
  h.descent = in.i32();
  h.typeface = in.i32();
  for (int32_t* v : {&h.left, &h.top, &h.right, &h.bottom, &h.height}) *v = in.i32();
  in.u32();
  h.colour = in.u8();
  h.savedMarks = in.u16();
  in.skip(8);
  h.outputState = in.u32();
  // Goes to the header's fixed end, whatever the padding holds, so the size fields are found at
  // the offset where WriteObjectRecord put them.
  if (!in.ok() || !in.seek(start + kLayoutHeaderBytes)) return false;
  c.attribute = in.u8();
  c.attribute2 = in.u8();
  c.storedWidth = in.i32();
  c.storedHeight = in.i32();
  for (int32_t* v : {&c.natural[0], &c.natural[1], &c.display[0], &c.display[1]}) *v = in.i32();
  c.scaling = in.u16();
  c.lastExtent[0] = in.i32();
  c.lastExtent[1] = in.i32();
  // The font handle and the reading-order links mean something only in a running session.
  // ReadClientItems has the order built again once the objects are in.
  h.font = 0;
  h.nextInReading = h.prevInReading = nullptr;
  return in.ok() && itemKind(h.itemFlags) == kItemOle;
}

void WriteObjectPart(ByteWriter& out, const CKesCntrItem& c) {
  out.u32(kObjectPartSignature);
  const size_t lengthAt = out.size();
  // Holds the place of the length, which is known only when the record has been written.
  out.u32(0);
  out.u32(c.itemNumber);
  out.u8(c.objectType);
  putText16(out, c.mediaType);
  putText16(out, c.fileName);
  putText16(out, c.linkPath);
  WriteObjectRecord(out, c);
  // The length counts what follows its own field, hence the 4. With three empty texts that is 4 +
  // 1 + 6 + 114 = 125, and the whole part takes 133 bytes.
  out.patchU32(lengthAt, uint32_t(out.size() - lengthAt - 4));
}

ObjectPartRead ReadObjectPart(ByteReader& in, CKesCntrItem& c) {
  const size_t at = in.pos();
  // The signature is looked at without moving the reader, because on NotOurs the caller keeps the
  // bytes from this very position.
  if (in.remaining() < 4 || loadU32(in.data() + at) != kObjectPartSignature) return ObjectPartRead::NotOurs;
  in.skip(4);
  const uint32_t length = in.u32();
  // A length that runs past the data gives no place where a next part could start, so the caller
  // has to stop here.
  if (!in.ok() || length > in.remaining()) return ObjectPartRead::DamagedRest;
  // The part gets a reader of its own, so wrong text lengths inside it cannot reach into the next
  // part. The outer reader moves on before anything is parsed, which lets the caller go on after
  // Damaged.
  ByteReader part(in.data() + in.pos(), length);
  in.skip(length);
  c.itemNumber = part.u32();
  c.objectType = part.u8();
  c.mediaType = getText16(part);
  // The name is cleaned on reading too, because a report can hold any text here and Save As
  // Picture proposes this name.
  c.fileName = SafeObjectFileName(getText16(part));
  c.linkPath = getText16(part);
  // Item number 0 and types above kStatic are refused. The number is already stored in c by then,
  // and ReadClientItems uses it to claim the damaged part's storage.
  if (!part.ok() || c.itemNumber == 0 || c.objectType > CKesCntrItem::kStatic) return ObjectPartRead::Damaged;
  return ReadObjectRecord(part, c) ? ObjectPartRead::Ok : ObjectPartRead::Damaged;
}

std::string ObjectStorageName(uint32_t itemNumber) { return "Object " + std::to_string(itemNumber); }

std::string SafeObjectFileName(std::string_view name) {
  // Both kinds of slash count on every platform: "a/b\c.txt" becomes "c.txt". A name ending in a
  // slash becomes empty and ends as "object".
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  // A drive without a slash is left by the step above: "C:x.doc" becomes "x.doc".
  if (name.size() >= 2 && name[1] == ':') name.remove_prefix(2);
  std::string s(name);
  // The cast keeps bytes of 0x80 and more, which are negative where char is signed and would
  // otherwise be dropped from UTF-8 names.
  s.erase(std::remove_if(s.begin(), s.end(), [](char ch) { return uint8_t(ch) < 0x20; }), s.end());
  // Tested last, since the steps above can themselves leave an empty name or "..".
  if (s.empty() || s == "." || s == "..") s = "object";
  return s;
}

std::string ObjectMediaType(const std::string& bytes, const std::string& fileName) {
  // fromRawData copies nothing, so the array is good only while bytes lives. The type is judged
  // from at most the first 4096 bytes.
  const QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(std::min<size_t>(bytes.size(), 4096)));
  return QMimeDatabase().mimeTypeForFileNameAndData(QString::fromStdString(fileName), data).name().toStdString();
}

QImage ObjectPictureForFile(const std::string& bytes, const std::string& fileName, const std::string& mediaType) {
  if (mediaType.rfind("image/", 0) == 0) {
    QImage image = QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()));
    // Data that calls itself an image but cannot be decoded goes on to the icon, so the object
    // still gets a picture.
    if (!image.isNull()) return image;
  }
  // An icon of the file's kind (the desktop's, else a folded page) with
  // the file's name under it.
  const QMimeType mime = QMimeDatabase().mimeTypeForName(QString::fromStdString(mediaType));
  QIcon icon = QIcon::fromTheme(mime.iconName());
  if (icon.isNull()) icon = QIcon::fromTheme(mime.genericIconName());
  const QString name = QString::fromStdString(fileName);
  QFont font;
  font.setPixelSize(11);
  const QFontMetrics fm(font);
  const QString shown = fm.elidedText(name, Qt::ElideMiddle, 160);
  // The name is cut in its middle to fit 160 pixels, with 4 pixels left on either side. A name 100
  // wide makes a picture of 108, and a short one still gets 64.
  const int width = std::max(64, fm.horizontalAdvance(shown) + 8);
  QImage image(width, 40 + fm.height() + 6, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  // The icon takes rows 4 to 35 and the name starts at row 40. In a picture 108 wide the icon
  // begins at column 38.
  const QRect iconRect((width - 32) / 2, 4, 32, 32);
  if (!icon.isNull()) {
    icon.paint(&p, iconRect);
  } else {
    const QPoint tl = iconRect.topLeft();
    const QPolygon page({tl + QPoint(4, 0), tl + QPoint(20, 0), tl + QPoint(28, 8), tl + QPoint(28, 31),
                         tl + QPoint(4, 31)});
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.setBrush(QColor(0xF4, 0xF4, 0xF4));
    p.drawPolygon(page);
    p.drawPolyline(QPolygon({tl + QPoint(20, 0), tl + QPoint(20, 8), tl + QPoint(28, 8)}));
    for (int y = 14; y <= 26; y += 4) p.drawLine(tl + QPoint(8, y), tl + QPoint(24, y));
  }
  p.setFont(font);
  p.setPen(Qt::black);
  p.drawText(QRect(0, 40, width, fm.height() + 4), Qt::AlignHCenter | Qt::AlignTop, shown);
  p.end();
  return image;
}

// ---- The document's operations ----

void CKesDoc::InitClientItem(CKesCntrItem& c) {
  // Everything set before is lost here, so a new item must pass through this first and get its
  // type, name and bytes afterwards, as MakeObjectFromData does.
  c = CKesCntrItem();
  c.item.bandLine = uint8_t(std::clamp(m_cursor.line, 0, kMaxBandLines - 1));
  // The rectangle is 40 by 40, in step with the natural and displayed sizes set below.
  SetItemRect(c, 10, 10, 50, 50);
  c.natural[0] = c.display[0] = 40;
  c.natural[1] = c.display[1] = 40;
}

void CKesDoc::SetItemRect(CKesCntrItem& c, int left, int top, int right, int bottom) {
  // The stored size follows the rectangle at once. The item's height is not touched, and
  // PlaceNewObject sets it after this call.
  c.item.left = left, c.item.top = top, c.item.right = right, c.item.bottom = bottom;
  UpdateStoredSize(c);
}

QSize CKesDoc::ObjectPixelsPerInch() const {
  // Pixels per column times the pitch, and pixels per line times the lines per inch: 8 pixels at
  // pitch 12 make 96. Held to at least 1, because UpdateStoredSize divides by both values.
  return QSize(std::max(ColumnWidthPixels() * std::max(m_nPitch, 1), 1),
               std::max(LineHeightPixels() * std::max<int>(m_nLinesPerInch, 1), 1));
}

void CKesDoc::UpdateStoredSize(CKesCntrItem& c) {
  const QSize inch = ObjectPixelsPerInch();
  // A rectangle turned inside out counts as empty. The division drops its remainder: 40 pixels at
  // 96 per inch are stored as 41 hundredths.
  uint32_t w = uint32_t(std::max(0, c.item.right - c.item.left)) * 100 / uint32_t(inch.width());
  uint32_t h = uint32_t(std::max(0, c.item.bottom - c.item.top)) * 100 / uint32_t(inch.height());
  // Measure mode 1 keeps hundredths of an inch. In other modes the value goes to tenths of a
  // millimetre, 100 becoming 254. ConvertUnits is given the target unit first, and values are held
  // in 16 bits.
  if (m_page.measureMode != 1) {
    w = ConvertUnits(uint16_t(w), kLineTenthsMm, kLineHundredthsInch, false).value & 0xFFFF;
    h = ConvertUnits(uint16_t(h), kLineTenthsMm, kLineHundredthsInch, false).value & 0xFFFF;
  }
  c.storedWidth = int32_t(w), c.storedHeight = int32_t(h);
}

// The way back from UpdateStoredSize, with the two units exchanged. PlaceReadObject gets the size
// of a read object from it.
QSize CKesDoc::StoredObjectPixels(const CKesCntrItem& c) const {
  uint32_t w = uint32_t(std::max(c.storedWidth, 0)), h = uint32_t(std::max(c.storedHeight, 0));
  if (m_page.measureMode != 1) {
    w = ConvertUnits(uint16_t(w), kLineHundredthsInch, kLineTenthsMm, false).value & 0xFFFF;
    h = ConvertUnits(uint16_t(h), kLineHundredthsInch, kLineTenthsMm, false).value & 0xFFFF;
  }
  const QSize inch = ObjectPixelsPerInch();
  return QSize(int(w * uint32_t(inch.width()) / 100), int(h * uint32_t(inch.height()) / 100));
}

void CKesDoc::ApplyScaling(CKesCntrItem& c, int w, int h) {
  const int nx = c.natural[0], ny = c.natural[1];
  switch (c.scaling) {
    case 0:
      if (nx <= 0 || ny <= 0 || h <= 0) return;
      // Keeps the natural proportions inside the wanted box by comparing width per 100 of height.
      // For a natural 200 by 100, a box of 100 by 100 gives 100 < 200 and the height drops to 50.
      // A box of 300 by 100 has its width cut to 200.
      if (mulDivRound(w, 100, h) < mulDivRound(nx, 100, ny)) h = roundedDiv(int64_t(w) * ny, nx);
      else w = roundedDiv(int64_t(h) * nx, ny);
      break;
    case 1:
      // The object may be shown smaller than its natural size but not larger. Mode 2 below takes
      // the wanted size as it is.
      w = std::min(w, nx), h = std::min(h, ny);
      break;
    case 2: break;
    default: return;
  }
  c.display[0] = w, c.display[1] = h;
  c.item.right = c.item.left + w;
  c.item.bottom = c.item.top + h;
  // The height is kept one more than bottom less top, as in SyncExtent, PlaceNewObject and
  // PlaceReadObject.
  c.item.height = h + 1;
  UpdateStoredSize(c);
}

bool CKesDoc::SetObjectPicture(CKesCntrItem& c, const QImage& image) {
  if (image.isNull()) return false;
  QByteArray png;
  QBuffer buffer(&png);
  // The picture is encoded before the item is touched, so a failure leaves its old picture in
  // place. The PNG is what the report file stores, and the metafile is what gets drawn.
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return false;
  c.picturePng.assign(png.constData(), size_t(png.size()));
  c.presentation = metafileOfImage(image);
  return true;
}

void CKesDoc::SyncExtent(CKesCntrItem& c, int naturalWidth, int naturalHeight) {
  if (naturalWidth <= 0 || naturalHeight <= 0) return;
  // An unchanged size returns before SetModifiedFlag, so a refresh that brings nothing new does
  // not mark the report as changed.
  if (naturalWidth == c.natural[0] && naturalHeight == c.natural[1]) return;
  LayoutItem& h = c.item;
  InvalidateObject(c);
  if (c.scaling == 1) {
    c.display[0] = std::min(c.display[0], naturalWidth);
    c.display[1] = std::min(c.display[1], naturalHeight);
    h.right = h.left + c.display[0];
    h.bottom = h.top + c.display[1];
  } else {
    // The rectangle grows by the ratio of new to old natural size: 60 wide, with a natural width
    // going from 40 to 80, becomes 120. The old natural size must still be in c here, so it is
    // replaced only further down.
    if (c.natural[0] > 0) h.right = h.left + mulDivRound(h.right - h.left, naturalWidth, c.natural[0]);
    if (c.natural[1] > 0) h.bottom = h.top + mulDivRound(h.bottom - h.top, naturalHeight, c.natural[1]);
    c.display[0] = naturalWidth, c.display[1] = naturalHeight;
  }
  c.natural[0] = naturalWidth, c.natural[1] = naturalHeight;
  UpdateStoredSize(c);
  h.height = h.bottom - h.top + 1;
  InvalidateObject(c);
  SetModifiedFlag(true);
}

CKesCntrItem* CKesDoc::GetSelectedClientItem() {
  // The counts settle most cases without a search: exactly one item is selected and it is an
  // object.
  if (m_selection.total != 1 || m_selection.oleItems != 1) return nullptr;
  // An item that is deleted or cut may still carry the selected flag, so both flags are tested
  // together.
  for (const auto& c : m_clientItems)
    if ((c->item.itemFlags & (kItemSelected | kItemDeletedOrCut)) == kItemSelected) return c.get();
  return nullptr;
}

// The item itself is not used; the views get a general hint.
void CKesDoc::InvalidateObject(CKesCntrItem&) { UpdateViewsWithHint(100); }

// ---- Reading and writing a report file's objects ----

bool CKesDoc::WriteClientItems(CompoundFileWriter& storage) {
  ByteWriter parts;
  std::vector<const CKesCntrItem*> written;
  for (const auto& owned : m_clientItems) {
    const CKesCntrItem& c = *owned;
    if (c.item.itemFlags & kItemDeletedOrCut) continue;
    // The record keeps the place above its line's bottom and no selection.
    CKesCntrItem stored = c;
    stored.item.itemFlags &= ~kItemSelected;
    // With the line's bottom at 300 and the top at 260 this stores 40, and PlaceReadObject takes
    // it off the bottom again. A top below the line's bottom is stored as 0. Only the copy is
    // changed, not the open document.
    stored.item.column = std::max(0, bandLine(c.item.bandLine).bottom - c.item.top);
    WriteObjectPart(parts, stored);
    written.push_back(&c);
  }
  if (!storage.Write(parts.buffer().data(), parts.size())) return false;
  // The kept bytes must come after our parts, because ReadClientItems stops at the first part that
  // is not ours and would take ours as foreign too.
  if (!storage.Write(m_keptObjects.contents.data(), m_keptObjects.contents.size())) return false;
  for (const CKesCntrItem* c : written) {
    if (!storage.BeginStorage(ObjectStorageName(c->itemNumber)) || !storage.BeginStream(kPictureStream) ||
        !storage.Write(c->picturePng.data(), c->picturePng.size()))
      return false;
    // Linked and static objects have no Bytes stream, and the reader asks for one only from
    // embedded objects.
    if (c->objectType == CKesCntrItem::kEmbedded &&
        (!storage.BeginStream(kBytesStream) || !storage.Write(c->bytes.data(), c->bytes.size())))
      return false;
  }
  if (!storage.EndStorage()) return false;
  for (const CompoundNode& node : m_keptObjects.storages)
    if (!storage.WriteNode(node)) return false;
  return true;
}

void CKesDoc::ReadClientItems(CompoundFileReader& storage, std::string_view trailing, const std::string& path) {
  auto damaged = [&] {
    messages().ShowErrorFormat2(resourceString(kStrReadingReport), resourceString(kStrOleObject), path.c_str());
  };
  // The storages that our parts name. It shows up a number used twice and, in the last loop, which
  // storages belong to others.
  std::set<std::string> claimed;
  ByteReader in(trailing);
  while (!in.atEnd()) {
    auto c = std::make_unique<CKesCntrItem>();
    const ObjectPartRead r = ReadObjectPart(in, *c);
    if (r == ObjectPartRead::NotOurs) {
      // Everything from here to the end is kept as one block, without looking for further parts of
      // ours in it.
      m_keptObjects.contents.assign(trailing.substr(in.pos()));
      break;
    }
    if (r == ObjectPartRead::DamagedRest) {
      damaged();
      break;
    }
    // A damaged part's storage goes with it.
    const std::string name = ObjectStorageName(c->itemNumber);
    // The name is inserted before the damage is looked at, so a damaged part claims its storage
    // too. Of two parts with one number the first stays and the second is reported.
    if (!claimed.insert(name).second || r == ObjectPartRead::Damaged) {
      damaged();
      continue;
    }
    QImage image;
    if (storage.ReadStream(name, kPictureStream, c->picturePng))
      image = QImage::fromData(reinterpret_cast<const uchar*>(c->picturePng.data()), int(c->picturePng.size()), "PNG");
    const bool bytesOk = c->objectType != CKesCntrItem::kEmbedded || storage.ReadStream(name, kBytesStream, c->bytes);
    if (image.isNull() || !bytesOk) {
      damaged();
      continue;
    }
    // The PNG just read is kept as it is, and only the drawing is made from it.
    c->presentation = metafileOfImage(image);
    // Placed while the item is still ours, as the next call takes ownership.
    PlaceReadObject(*c);
    AddClientItem(std::move(c));
  }
  for (const std::string& name : storage.ChildStorages()) {
    if (claimed.count(name)) continue;
    CompoundNode node;
    if (storage.ReadNode(name, node)) m_keptObjects.storages.push_back(std::move(node));
    else damaged();
  }
  if (!m_keptObjects.contents.empty() || !m_keptObjects.storages.empty()) {
    std::string text(resourceString(kStrUnrecognized));
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    messages().ShowWarning(text);
  }
  // Order and line positions are worked out once, after the last object is in.
  if (!m_clientItems.empty()) {
    if (CKesComposite* comp = composite()) comp->BuildReadingOrder(true);
    RecalcLinePositions(false, -1);
  }
}

// The rectangle a read object takes: its stored size in the report's
// measure, at its place above its band line's bottom. What a damaged
// report stores beyond the layout's reach is held to it first.
void CKesDoc::PlaceReadObject(CKesCntrItem& c) {
  LayoutItem& h = c.item;
  h.left = HeldX(h.left), h.right = HeldX(h.right);
  h.top = HeldY(h.top), h.bottom = HeldY(h.bottom), h.column = HeldY(h.column);
  h.pointSize = heldPointSize(h.pointSize);
  // ConvertUnits is handed 16-bit values, so a larger size would be cut to its low bits instead of
  // being limited.
  c.storedWidth = std::clamp(c.storedWidth, 0, 0xFFFF);
  c.storedHeight = std::clamp(c.storedHeight, 0, 0xFFFF);
  const QSize expected = StoredObjectPixels(c);
  const int w = h.right - h.left, ht = h.bottom - h.top;
  // The rectangle in pixels no longer matches the stored size when the pixels per inch differ from
  // those at saving. The other sizes then follow the same ratio: a rectangle of 100 with 150
  // expected turns a natural width of 80 into 120.
  if (expected.width() != w || expected.height() != ht) {
    if (w > 0) {
      c.natural[0] = mulDivRound(c.natural[0], expected.width(), w);
      c.display[0] = mulDivRound(c.display[0], expected.width(), w);
    }
    if (ht > 0) {
      c.natural[1] = mulDivRound(c.natural[1], expected.height(), ht);
      c.display[1] = mulDivRound(c.display[1], expected.height(), ht);
      h.column = mulDivRound(h.column, expected.height(), ht);
    }
    c.display[0] = std::min(c.display[0], c.natural[0]);
    c.display[1] = std::min(c.display[1], c.natural[1]);
  }
  // Uses the line's bottom as it stands now, before ReadClientItems recalculates the positions.
  // The rectangle below is built from the expected size, not from the stored right and bottom.
  h.top = bandLine(h.bandLine).bottom - std::max(h.column, 0);
  h.right = h.left + expected.width();
  h.bottom = h.top + expected.height();
  h.height = expected.height() + 1;
}

// Both halves have to go together. ReadClientItems adds to the storages and sets the contents only
// when it finds some, so leftovers would be written into another report.
void CKesDoc::ClearKeptObjects() {
  m_keptObjects.contents.clear();
  m_keptObjects.storages.clear();
}

// ---- Save As Picture ----

QImage CKesDoc::ObjectImage(const CKesCntrItem& c) {
  const int w = c.item.right - c.item.left, h = c.item.bottom - c.item.top;
  if (!c.presentation || w <= 0 || h <= 0) return {};
  // The item draws itself as it does on the layout, crop included.
  gdi::Metafile drawn;
  drawn.frame = QRect(0, 0, w, h);
  drawn.picture.setBoundingRect(drawn.frame);
  {
    // The painter lives in a block of its own, so the recording is finished before metafileImage
    // plays it. The image gets the rectangle's size, not the picture's natural one.
    QPainter p(&drawn.picture);
    if (c.painter) c.painter->paintItem(p, QRectF(drawn.frame), c.aspect);
    else gdi::playMetafile(p, *c.presentation, QRectF(drawn.frame));
  }
  return gdi::metafileImage(drawn, w, h);
}

bool CKesDoc::SaveObjectAsImage(const CKesCntrItem& c, const std::string& path) {
  const QImage image = ObjectImage(c);
  return !image.isNull() && !path.empty() && imaging::savePicture(image, path);
}

void CKesDoc::SaveAsPictureCommand(CKesCntrItem& c) {
  // An object without a file name, such as a static one made from data, is proposed as "Object N".
  const std::string proposed = c.fileName.empty() ? ObjectStorageName(c.itemNumber) : c.fileName;
  if (!fileDialogs().PromptSaveReportName(dialogs().MainWindow(), proposed.c_str(), m_settings.imageDir,
                                          kFilterSavePicture, "", kStrSavePictureTitle))
    return;
  const std::string path = fileDialogs().ChosenPath();
  // An object with nothing to draw gives the same message as a failed write.
  if (!SaveObjectAsImage(c, path)) messages().ShowErrorFormat(resourceString(kStrSavePictureFailed), path.c_str());
}

}  // namespace kes
