// The layout's items on the system clipboard (see system_clipboard.h).
#include "layout/system_clipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QDataStream>
#include <QGuiApplication>
#include <QMimeData>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "composite/composite.h"
#include "document/kes_doc.h"
#include "model/field_record.h"
#include "output/font_table.h"
#include "platform/char_case.h"
#include "platform/codepage.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr char kItemsMimeType[] = "application/x-kestrin-layout-items";
constexpr uint32_t kStrNoColumnToPaste = 61975;
constexpr quint32 kStoredMagic = 0x4B45534C;  // "KESL"
constexpr quint16 kStoredVersion = 1;
enum : quint8 { kStoredField = 1, kStoredText = 2 };

// What this program start last put on the clipboard: its process and a
// count, so that Paste knows its own items from another start's.
quint64& publishedCount() {
  static quint64 count = 0;
  return count;
}

QByteArray bytes(const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); }
std::string text(const QByteArray& b) { return std::string(b.constData(), size_t(b.size())); }

// The face an item asks for by name: empty for the default fonts.
std::string faceOf(CKesDoc& doc, const LayoutItem& i) {
  const FontTable& table = doc.output().m_FontTable;
  const DocFonts& fonts = doc.m_docFonts;
  const bool own = i.font && i.font != fonts.defaultFont && i.font != fonts.underlinedFont;
  if (!own || i.typeface < 0 || size_t(i.typeface) >= table.count()) return i.faceName;
  return std::string(fontEntryFace(table.entry(size_t(i.typeface))));
}

// A data field's table, as the field lists name it.
std::string aliasOf(const CKesComposite& c, const FieldRecord& f) {
  return f.tableSlot < 100 ? c.tableAlias(f.tableSlot) : std::string();
}

bool isColumn(const FieldRecord& f) {
  return !(f.kind & kKindNotColumn) && !f.isDuplicate() && !f.isCalculated() && !f.isTotal();
}

// A copied field as the clipboard's text names it.
std::string copiedName(const std::string& alias, const std::string& name) {
  return alias.empty() ? name : alias + "->" + name;
}

// The held items in the order the document keeps them.
std::vector<LayoutItem*> heldItems(CKesDoc& doc) {
  std::vector<LayoutItem*> held;
  doc.ForEachObject([&](LayoutItem* i) {
    if ((i->itemFlags & kItemCut) && !(i->itemFlags & kItemDeleted)) held.push_back(i);
  });
  return held;
}

// The column of the report a stored field stands for, its name in any
// case: the same name in a table of the same alias, else (a field of the
// other report's master) in this report's master table, else the one
// column of that name the report has (the other report may call the same
// table otherwise: a file name, a table name, a statement's result).
FieldRecord* columnFor(CKesComposite& c, const std::string& alias, const std::string& name, bool master) {
  FieldRecord *inMaster = nullptr, *only = nullptr;
  int named = 0;
  for (FieldRecord* f = c.firstField(); f; f = f->nextInList) {
    if (!isColumn(*f) || !equalNoCase1252(f->name, name)) continue;
    if (equalNoCase1252(aliasOf(c, *f), alias)) return f;
    if (master && f->tableSlot == 0) inMaster = f;
    only = f;
    ++named;
  }
  if (inMaster) return inMaster;
  return named == 1 ? only : nullptr;
}

void writeHeader(QDataStream& out, const LayoutItem& i, const std::string& face, int firstLine) {
  out << qint32(i.bandLine - firstLine) << qint32(i.left) << qint32(i.top) << qint32(i.right) << qint32(i.bottom)
      << qint32(i.column) << quint8(i.length) << quint8(i.style) << qint32(i.pointSize) << qint32(i.fixedWidth)
      << quint8(i.colour) << bytes(face);
}

struct StoredHeader {
  qint32 line = 0, left = 0, top = 0, right = 0, bottom = 0, column = 0, pointSize = 0, fixedWidth = 0;
  quint8 length = 0, style = 0, colour = 0;
  QByteArray face;
};

void readHeader(QDataStream& in, StoredHeader& h) {
  in >> h.line >> h.left >> h.top >> h.right >> h.bottom >> h.column >> h.length >> h.style >> h.pointSize >>
      h.fixedWidth >> h.colour >> h.face;
}

// The stored place and look on an item of this report, its screen font
// made anew; held, not yet placed.
void applyHeader(CKesDoc& doc, LayoutItem& i, const StoredHeader& h, int firstLine) {
  i.nextInReading = i.prevInReading = nullptr;
  i.bandLine = uint8_t(std::clamp(firstLine + h.line, 0, doc.lastBandLine()));
  const int width = std::max(h.right - h.left, 1), height = std::max(h.bottom - h.top, 1);
  i.left = std::max(h.left, 0);
  i.right = i.left + width;
  i.top = std::max(h.top, 0);
  i.bottom = i.top + height;
  i.column = std::max(h.column, 0);
  i.length = h.length;
  i.style = h.style & 0x0F;
  i.pointSize = std::clamp(int(h.pointSize), kMinPointSize * 10, kMaxPointSize * 10);
  i.fixedWidth = h.fixedWidth;
  i.colour = h.colour;
  i.font = 0;
  i.typeface = doc.output().m_defaultFontIndex;
  i.faceName = text(h.face);
  doc.AttachItemFont(&i);
  i.itemFlags = (i.itemFlags & ~uint32_t(kItemSelected | kItemDeleted)) | kItemCut | kItemUntrimmed;
}

}  // namespace

std::string HeldItemsStoredForm(CKesDoc& doc, std::string* textForm, int* count) {
  CKesComposite* c = doc.composite();
  const std::vector<LayoutItem*> held = heldItems(doc);
  QByteArray stored;
  QDataStream out(&stored, QIODevice::WriteOnly);
  out.setVersion(QDataStream::Qt_6_0);
  std::vector<LayoutItem*> kept;
  for (LayoutItem* i : held)
    if (i->isText() || ((i->itemFlags & kItemField) && i->shape == LayoutItem::Shape::Field)) kept.push_back(i);
  const int firstLine = kept.empty() ? 0 : kept.front()->bandLine;
  out << kStoredMagic << kStoredVersion << quint32(kept.size());
  std::string lines;
  for (LayoutItem* i : kept) {
    if (!lines.empty()) lines += "\r\n";
    if (i->isText()) {
      const auto* t = static_cast<TextItem*>(i);
      out << quint8(kStoredText);
      writeHeader(out, *i, faceOf(doc, *i), firstLine);
      out << quint8(t->textFlags) << bytes(t->text);
      lines += t->text;
      continue;
    }
    auto* f = static_cast<FieldRecord*>(i);
    const FieldRecord* base = f->isDuplicate() && c ? c->FieldByIndex(uint32_t(f->linkedField)) : f;
    if (!base) base = f;
    const std::string alias = c && isColumn(*base) ? aliasOf(*c, *base) : std::string();
    out << quint8(kStoredField);
    writeHeader(out, *i, faceOf(doc, *i), firstLine);
    out << bytes(alias) << bytes(base->name) << quint8(isColumn(*base) ? 1 : 0) << quint8(base->tableSlot == 0)
        << quint32(f->format) << quint32(f->format2) << qint32(f->width) << quint8(f->decimals)
        << quint32(base->type());
    lines += copiedName(alias, base->name);
  }
  if (textForm) *textForm = lines;
  if (count) *count = int(kept.size());
  return text(stored);
}

int MakeHeldItems(CKesDoc& doc, const std::string& stored, std::string* missing) {
  CKesComposite* c = doc.composite();
  if (!c) return -1;
  QDataStream in(bytes(stored));
  in.setVersion(QDataStream::Qt_6_0);
  quint32 magic = 0, count = 0;
  quint16 version = 0;
  in >> magic >> version >> count;
  if (in.status() != QDataStream::Ok || magic != kStoredMagic || version != kStoredVersion) return -1;
  // Read whole first: the document's own held items go only for items
  // that fit.
  struct Stored {
    quint8 kind = 0;
    StoredHeader h;
    quint8 textFlags = 0, decimals = 0;
    QByteArray body;
    FieldRecord* base = nullptr;
    quint32 format = 0, format2 = 0, type = 0;
    qint32 width = 0;
  };
  std::vector<Stored> items;
  for (quint32 k = 0; k < count; ++k) {
    Stored s;
    in >> s.kind;
    readHeader(in, s.h);
    if (s.kind == kStoredText) {
      in >> s.textFlags >> s.body;
    } else if (s.kind == kStoredField) {
      QByteArray alias;
      quint8 column = 0, master = 0;
      in >> alias >> s.body >> column >> master >> s.format >> s.format2 >> s.width >> s.decimals >> s.type;
      // Only a column travels: what another report calculates is its own.
      if (in.status() == QDataStream::Ok && column) s.base = columnFor(*c, text(alias), text(s.body), master != 0);
      if (!s.base) {
        if (in.status() == QDataStream::Ok && missing && missing->empty()) *missing = copiedName(text(alias), text(s.body));
        continue;
      }
    } else {
      return -1;
    }
    if (in.status() != QDataStream::Ok) return -1;
    items.push_back(std::move(s));
  }
  if (items.empty()) return 0;
  doc.FlushCutObjects();
  const int firstLine = std::clamp(doc.m_cursor.line, 0, doc.lastBandLine());
  int made = 0;
  for (const Stored& s : items) {
    if (s.kind == kStoredText) {
      TextItem* t = doc.NewTextItem(size_t(s.body.size()) + 1);
      if (!t) break;
      t->textFlags = s.textFlags;
      t->text = text(s.body);
      t->itemFlags = 0;
      applyHeader(doc, *t, s.h, firstLine);
    } else {
      FieldRecord* copy = doc.CloneFieldItem(s.base);
      if (!copy) break;
      // The look it had where it was copied, where this column's type
      // takes it: a format of another type stays this column's own.
      if (s.base->type() == s.type) {
        if (s.width > 0 && s.width <= kMaxFieldWidth) copy->width = s.width;
        copy->format = s.format;
        copy->format2 = s.format2;
        copy->decimals = s.decimals;
      }
      applyHeader(doc, *copy, s.h, firstLine);
    }
    ++made;
  }
  doc.m_cutItems = made;
  return made;
}

void PublishHeldItems(CKesDoc& doc) {
  QClipboard* board = QGuiApplication::clipboard();
  if (!board) return;
  std::string lines;
  int items = 0;
  const std::string stored = HeldItemsStoredForm(doc, &lines, &items);
  auto* data = new QMimeData;
  QByteArray payload;
  QDataStream out(&payload, QIODevice::WriteOnly);
  out << quint64(getpid()) << ++publishedCount() << quint32(items) << bytes(stored);
  data->setData(kItemsMimeType, payload);
  data->setText(toQString(lines));
  board->setMimeData(data);
}

namespace {

// The stored form on the clipboard when another program start put it
// there.
bool foreignStoredForm(std::string* stored) {
  const QClipboard* board = QGuiApplication::clipboard();
  const QMimeData* data = board ? board->mimeData() : nullptr;
  if (!data || !data->hasFormat(kItemsMimeType)) return false;
  QDataStream in(data->data(kItemsMimeType));
  quint64 process = 0, count = 0;
  quint32 items = 0;
  QByteArray form;
  in >> process >> count >> items >> form;
  if (in.status() != QDataStream::Ok || items == 0) return false;
  if (process == quint64(getpid()) && count == publishedCount()) return false;
  if (stored) *stored = text(form);
  return true;
}

}  // namespace

bool ForeignItemsOffered() { return foreignStoredForm(nullptr); }

int TakeForeignItems(CKesDoc& doc) {
  std::string stored;
  if (!foreignStoredForm(&stored)) return -1;
  std::string missing;
  const int made = MakeHeldItems(doc, stored, &missing);
  if (!missing.empty()) doc.messages().ShowMessageFormat(resourceString(kStrNoColumnToPaste), missing.c_str());
  return std::max(made, 0);
}

}  // namespace kes
