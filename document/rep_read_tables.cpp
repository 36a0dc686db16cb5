/*
** Reading a stored report's data back into the composite: the data source
** and its connection, the master table, the text-file table, the related
** tables with their join keys, and the fields of every kind with the
** records that follow a field (flags, position, comment, parameter
** settings, value-list entries). Older revisions' forms of these records
** (a 13-byte field head with a 16-bit kind, OEM texts below revision 7)
** are read here too.
**
** Every record is read within its own length: a record shorter than its
** layout or a text without its end makes the record damaged (-1), and the
** reader ends the read. Fields are created in record order and keep the
** id they were written under (storedId) until the references are resolved
** after the read.
*/
#include <algorithm>
#include <cstring>

#include "data/xbase/composite_xbase.h"
#include "document/kes_doc.h"
#include "resources/message_format.h"
#include "composite/report_read_sources.h"
#include "document/rep_io.h"
#include "document/rep_read_items.h"
#include "model/band_line.h"
#include "model/table_slot.h"
#include "platform/bytes.h"
#include "platform/char_case.h"
#include "platform/codepage.h"
#include "platform/edition.h"
#include "platform/helpers.h"
#include "reportfile/report_reader.h"
#include "resources/strings.h"

namespace kes {

namespace {

// The table a message names for fields the report places in no table.
constexpr const char* kNoTableName = "(none)";

// The handlers' numbers as the reader gives them.
constexpr int kFieldOrItem = int(RecordHandler::FieldOrItem);
constexpr int kJoin = int(RecordHandler::Join);
constexpr int kMasterTable = int(RecordHandler::MasterTable);
constexpr int kDataSource = int(RecordHandler::DataSource);

constexpr int kNoMemory = 3;

// dFlags2 bit of a reference still holding a stored id.
constexpr uint32_t kOptUnresolved = 0x80;
// dFlags3 bit of a field the data dictionary made.
constexpr uint32_t kOpt2Dictionary = 0x1;
constexpr uint32_t kHeadTypeMask = 0x30304;
constexpr uint32_t kWideKindMask = 0x3ABCF;
constexpr size_t kPlaceholderNameMax = 127;
constexpr int32_t kValueListMax = 65535;

// The field records and what each is.
enum class FieldRecordKind { Data, Duplicate, Calculated, Total, Condition, FollowUp, None };

struct FieldRecordForm {
  uint32_t type;
  FieldRecordKind kind;
  bool fileForm;     // item part and field part
  bool narrowHead;   // the 13-byte head with a 16-bit kind
  bool variantToo;   // also taken with the variant bit
  bool noFrequency = false;  // a total without its accumulation byte
};

constexpr FieldRecordForm kFieldRecords[] = {
    {5, FieldRecordKind::Duplicate, false, true, true},
    {6, FieldRecordKind::Calculated, false, true, true},
    // The oldest total (the Xbase edition's; the SQL edition refuses it
    // before it gets here): 61 without the accumulation byte.
    {7, FieldRecordKind::Total, false, true, true, true},
    {9, FieldRecordKind::Data, false, true, false},
    {61, FieldRecordKind::Total, false, true, true},
    {62, FieldRecordKind::FollowUp, false, false, false},
    {87, FieldRecordKind::FollowUp, false, false, false},
    {95, FieldRecordKind::Condition, false, true, false},
    {99, FieldRecordKind::FollowUp, false, false, false},
    {109, FieldRecordKind::Calculated, false, false, true},
    {110, FieldRecordKind::Total, false, false, true},
    {113, FieldRecordKind::Data, false, false, false},
    {116, FieldRecordKind::Duplicate, false, false, true},
    {117, FieldRecordKind::Condition, false, false, false},
    {122, FieldRecordKind::Data, true, false, false},
    {123, FieldRecordKind::Duplicate, true, false, true},
    {124, FieldRecordKind::Calculated, true, false, true},
    {125, FieldRecordKind::Total, true, false, true},
    {149, FieldRecordKind::FollowUp, false, false, false},
    {155, FieldRecordKind::FollowUp, false, false, false},
};

const FieldRecordForm* fieldRecordForm(uint32_t type) {
  const uint32_t base = type & ~kRecordVariantFlag;
  for (const FieldRecordForm& f : kFieldRecords)
    if (f.type == base && (base == type || f.variantToo)) return &f;
  return nullptr;
}

void trimEnd(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

void trimBoth(std::string& s) {
  trimEnd(s);
  size_t n = 0;
  while (n < s.size() && s[n] == ' ') ++n;
  s.erase(0, n);
}

}  // namespace

// The style bits of an older report's attribute code (its low three bits).
int CKesDoc::ConvertStyleBits(int code) {
  static constexpr uint8_t kBits[8] = {0, 1, 4, 2, 5, 3, 6, 7};
  return kBits[code & 7];
}

void CKesDoc::SetDefaultFieldFormat(FieldRecord* field, uint32_t format) {
  field->format = format;
  field->format2 = 0x10;
}

void CKesDoc::TrackAutoTotalNumber(std::string_view name) {
  if (name.size() < 10 || !equalNoCase1252(name.substr(0, 5), "Total")) return;
  for (size_t i = 5; i < 10; ++i)
    if (name[i] < '0' || name[i] > '9') return;
  int32_t number = 0;
  for (size_t i = 5; i < name.size() && name[i] >= '0' && name[i] <= '9' && number < 100000000; ++i)
    number = number * 10 + (name[i] - '0');
  if (number <= 0) return;
  const bool none = m_autoTotalLowest == 0 && m_autoTotalHighest == 0;
  if (none || number < m_autoTotalLowest) m_autoTotalLowest = number;
  if (none || number > m_autoTotalHighest) m_autoTotalHighest = number;
}

void CKesRepIO::ResetTableReadState(bool keepDataSource) {
  TableReadState fresh;
  if (keepDataSource) fresh.dataSourceName = m_tableRead.dataSourceName;
  fresh.substituteChosen = keepDataSource && !fresh.dataSourceName.empty();
  fresh.olderGeneration = m_bOlderLibrary;
  m_tableRead = std::move(fresh);
  m_pDoc->m_bRelativeTablePaths = false;
  m_bKeepDataSource = keepDataSource;
  m_currentSlot = 0;
  m_keyKind = 0;
  m_keyName.clear();
  FreeJoinPairList();
  ResetXbaseReadState();
}

bool CKesRepIO::IsTableOrFieldRecord(int handler, uint32_t type) {
  if (handler == kFieldOrItem) return fieldRecordForm(type) != nullptr;
  return handler == kJoin || handler == kMasterTable || handler == kDataSource;
}

// ---- Looking up fields ----

FieldRecord* CKesRepIO::FindFieldForRecord(int32_t kind, std::string_view name, int slot, bool allowPlaceholders,
                                           int* datetimeAnswer) {
  CKesComposite* c = m_pDoc->composite();
  const uint32_t k = uint32_t(kind);
  const uint32_t mask = kKindTypeMask | (k & kKindCalculated);
  std::string placeholder;
  if (allowPlaceholders) placeholder = "?_" + std::string(name.substr(0, kPlaceholderNameMax));
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) {
    if (f->isDuplicate()) continue;
    if (!(k & kKindCalculated) && f->tableSlot != slot) continue;
    const bool isPlaceholder = f->options & kOptDoubtfulRelation;
    const bool named = (!isPlaceholder && equalNoCase1252(f->name, name)) ||
                       (allowPlaceholders && isPlaceholder && equalNoCase1252(f->name, placeholder));
    if (!named) continue;
    if ((f->kind & mask) == (k & mask)) return f;
    // A DATE asked for, the table has it as DATETIME now.
    if (datetimeAnswer && (k & kKindTypeMask) == kKindDate && (f->kind & kKindTypeMask) == kKindDateTime &&
        (f->kind & kKindCalculated) == (k & kKindCalculated)) {
      *datetimeAnswer = AskConvertDatetime();
      return f;
    }
  }
  return nullptr;
}

int CKesRepIO::AskConvertDatetime() {
  TableReadState& s = m_tableRead;
  if (s.datetimeAnswer >= 0) return s.datetimeAnswer;
  const int compatibility = m_pDoc->m_settings.datetimeCompatibility;
  if (compatibility == 3 || compatibility == 0) {
    s.datetimeAnswer = compatibility;
  } else if (compatibility != 2 && s.storedDatetimeAnswer >= 0) {
    s.datetimeAnswer = s.storedDatetimeAnswer;
  } else {
    const int answer = m_pDoc->messages().ShowMessageDialog(nullptr, resourceString(3334),
                                                            m_pDoc->dialogs().ProgramTitle(), kMsgYesNo);
    s.datetimeAnswer = answer == 6 ? 0 : 3;
  }
  return s.datetimeAnswer;
}

void CKesRepIO::MarkFieldsOfSlot(int slot) {
  for (FieldRecord* f = m_pDoc->composite()->firstField(); f; f = f->nextInList)
    if (f->tableSlot == slot) f->flags |= 0x01;
}

std::string CKesRepIO::TableNameForMessage(int slot) const {
  CKesComposite* c = m_pDoc->composite();
  if (slot >= 0 && slot < 100 && c->m_slots[size_t(slot)]) return c->m_slots[size_t(slot)]->path;
  // The Xbase edition reads a report's tables into its engine's slots.
  if (isXbase())
    if (const XbaseFileSlot* s = engine().fileSlot(slot); s && !s->path.empty()) return s->path;
  if (slot == kSlotResultTable) {
    TextFileSettings text;
    c->GetTextFileSettings(text);
    return text.path;
  }
  // The master table as the report names it; a report that names no
  // table there (a damaged one) says so.
  if (slot == 0 && !m_pDoc->m_masterTablePath.empty()) return m_pDoc->m_masterTablePath;
  return kNoTableName;
}

int CKesRepIO::MergeDictionaryField(FieldRecord* field) {
  CKesComposite* c = m_pDoc->composite();
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) {
    if (f == field || !(f->options2 & kOpt2Dictionary) || f->tableSlot != field->tableSlot ||
        f->type() != field->type() || !equalNoCase1252(f->name, field->name))
      continue;
    if (field->options2 & kOpt2Dictionary) {
      field->options2 = (field->options2 & ~0x6u) | (f->options2 & 0x6u);
      field->expressionText = f->expressionText;
      field->code = f->code;
      field->comment = f->comment;
      field->flags = f->flags;
      field->paramFlags = f->paramFlags;
    }
    c->DeleteField(f);
    return 1;
  }
  return 0;
}

void CKesRepIO::ReportTableProblem(const std::string& path, int code) {
  showPrompt(path);
  CKesComposite* c = m_pDoc->composite();
  const char* text = c->GetEngineErrorText(code);
  if (!text || !*text) return;
  const size_t cut = path.find_last_of("\\/");
  const std::string file = cut == std::string::npos ? path : path.substr(cut + 1);
  m_pDoc->messages().ShowError(formatMessageText("%s: %s", {text, file}));
}

// ---- The record reader ----

namespace {

// A width in a measure held to what the Width page takes: the measure of
// the widest field at ten characters to the inch.
void holdMeasuredWidth(FieldRecord& f) {
  const int unit = (f.options & kOptSizedMm) ? kUnitTenthsMm : kUnitHundredthsInch;
  const int most = int(ConvertUnitsAtPitch(uint16_t(kMaxFieldWidth), unit, kUnitChars, 10, false).value);
  f.fixedWidth = std::clamp(f.fixedWidth, 0, most);
}

struct RecordContext {
  int revision, minorRevision;
  bool fileForm;
  int32_t& masterKind;
  char& quote;
  bool& masterOpened;
  bool& pathAsStored;
  bool oemTexts() const { return revision < 7; }
};

class TableRecordReader {
 public:
  TableRecordReader(CKesRepIO& io, RecordContext& rc, ByteReader& in)
      : m_io(io), m_doc(*io.m_pDoc), m_c(*io.m_pDoc->composite()), m_rc(rc), m_in(in),
        m_texts{in, rc.fileForm}, m_s(io.m_tableRead) {}

  int field(uint32_t type);
  int dataSource(uint32_t type);
  int masterTable(uint32_t type);
  int join(uint32_t type);

 private:
  bool readHead(FieldRecord& f, const FieldRecordForm& form);
  bool readItemPart(FieldRecord& f);
  bool readFieldPart(FieldRecord& f);
  bool readLibraryHead(FieldRecord& f, bool narrow);
  void setCurrent(FieldRecord* f) {
    m_s.currentField = f;
    m_s.currentItem = f;
  }
  int dataField(const FieldRecordForm& form);
  int newField(const FieldRecordForm& form);
  int flagsPart();
  int positionPart();
  int parameterSettings();
  int valueListEntry();
  int openMasterTable(std::string name);
  int openMasterTableForRead(std::string& name, ReportReadSources* sources);
  int noteDataSource(uint32_t type);

  CKesRepIO& m_io;
  CKesDoc& m_doc;
  CKesComposite& m_c;
  RecordContext& m_rc;
  ByteReader& m_in;
  RecordTexts m_texts;
  CKesRepIO::TableReadState& m_s;
};

bool TableRecordReader::readItemPart(FieldRecord& f) {
  const size_t start = m_in.pos();
  const uint16_t length = m_in.u16();
  if (length < 31 || length - 2u > m_in.remaining()) return false;
  f.itemFlags = m_in.u32();
  f.pointSize = heldPointSize(m_in.i32());
  f.fixedWidth = m_in.i32();
  f.left = m_doc.HeldX(m_in.i32());
  f.right = wrapMinus(wrapPlus(f.left, m_doc.HeldX(m_in.i32())), 1);
  const int32_t baseline = m_doc.HeldY(m_in.i32());
  f.typeface = m_in.u8();  // the written font index until the fonts are mapped
  f.colour = m_in.u8();
  f.bandLine = m_in.u8();
  f.length = m_in.u8();
  f.style = m_in.u8();
  f.descent = 0;
  f.bottom = wrapMinus(m_doc.bandLine(f.bandLine).bottom, baseline);
  // A field record makes a field: flags naming another kind mark it damaged.
  return itemKind(f.itemFlags) == kItemField && m_in.seek(start + length);
}

bool TableRecordReader::readFieldPart(FieldRecord& f) {
  const size_t start = m_in.pos();
  const uint16_t length = m_in.u16();
  if (length < 32 || length - 2u > m_in.remaining()) return false;
  f.storedId = m_in.i32();
  f.kind = (m_in.u32() ^ kKindNeeded) & kWideKindMask;
  f.options = m_in.u32();
  f.options2 = m_in.u32();
  f.format = m_in.u32();
  f.format2 = m_in.u32();
  f.width = std::clamp(m_in.i32(), 0, kMaxFieldWidth);
  f.flags = m_in.u8();
  f.decimals = m_in.u8();
  if ((f.kind & kHeadTypeMask) == 0 && (f.format & 0xFF0) == 0x40) f.format = kFormatLongText;
  return m_in.seek(start + length);
}

bool TableRecordReader::readLibraryHead(FieldRecord& f, bool narrow) {
  const uint16_t id = m_in.u16();
  const uint32_t kind = narrow ? (m_in.u16() ^ kKindNeeded) : ((m_in.u32() ^ kKindNeeded) & kWideKindMask);
  const uint16_t flags = m_in.u16();
  const uint16_t format = m_in.u16();
  const uint8_t line = m_in.u8(), column = m_in.u8();
  uint8_t style = m_in.u8();
  const uint8_t width = m_in.u8(), decimals = m_in.u8();
  if (!m_in.ok()) return false;
  f.storedId = id;
  f.kind = kind;
  f.flags = uint8_t(flags);
  f.format = format;
  f.bandLine = line;
  f.column = column;
  f.width = std::min<int>(width, kMaxFieldWidth);
  f.decimals = decimals;
  if ((f.kind & kHeadTypeMask) == 0 && (f.format & 0xFF0) == 0x40) f.format = kFormatLongText;
  if (m_rc.revision < 7 || (m_rc.revision == 7 && m_rc.minorRevision == 0))
    style = uint8_t((style & ~7) | CKesDoc::ConvertStyleBits(style));
  f.itemFlags = kItemField;
  f.pointSize = f.fixedWidth = f.left = f.right = f.top = f.bottom = 0;
  if (m_rc.revision < 4) {
    style &= 0x7F;
    if (style > 7) style &= 7;  // the size step of the oldest reports is not kept
    f.options = ((f.kind & kHeadTypeMask) == 0 && (f.format & 0xF0) == 0x40) ? 1 : 0;
  }
  f.style = style;
  return true;
}

bool TableRecordReader::readHead(FieldRecord& f, const FieldRecordForm& form) {
  if (form.fileForm) {
    if (!readItemPart(f) || !readFieldPart(f)) return false;
    holdMeasuredWidth(f);
    return true;
  }
  return readLibraryHead(f, form.narrowHead);
}

int TableRecordReader::field(uint32_t type) {
  const FieldRecordForm& form = *fieldRecordForm(type);
  const uint32_t base = form.type;
  switch (form.kind) {
    case FieldRecordKind::Data:
      return dataField(form);
    case FieldRecordKind::Duplicate:
    case FieldRecordKind::Calculated:
    case FieldRecordKind::Total:
      return newField(form);
    case FieldRecordKind::Condition: {
      const uint32_t kind = form.narrowHead ? m_in.u16() : m_in.u32();
      m_in.u8();  // the text's count, not used
      if (!m_in.ok()) return kReadDamaged;
      m_texts.toEnd(m_s.conditionText);
      trimEnd(m_s.conditionText);
      m_s.conditionKind = kind;
      m_s.conditionPending = true;
      return 0;
    }
    default:
      break;
  }
  if (base == 62) return flagsPart();
  if (base == 87) return positionPart();
  if (!m_s.currentField) return 0;
  if (base == 99) {
    if (m_s.currentField->comment.empty()) m_texts.toEnd(m_s.currentField->comment);
    return 0;
  }
  if (base == 149) return parameterSettings();
  return valueListEntry();
}

int TableRecordReader::dataField(const FieldRecordForm& form) {
  FieldRecord head;
  if (!readHead(head, form)) return kReadDamaged;
  std::string name;
  if (form.fileForm ? !m_texts.zeroEnded(name) : (m_texts.toEnd(name), false)) return kReadDamaged;
  if (!form.fileForm && m_rc.oemTexts()) oemToAnsi(name);
  m_s.madeDatetime = false;
  int answer = -1;
  // The Xbase edition's tables have no DATETIME question.
  FieldRecord* f =
      m_io.FindFieldForRecord(int32_t(head.kind), name, m_io.m_currentSlot, false, isXbase() ? nullptr : &answer);
  if (!f) {
    setCurrent(nullptr);
    if (head.kind & kKindNeeded) {
      if (form.fileForm && m_doc.m_bXSwitch) return 0;
      const uint32_t type = head.kind & kKindTypeMask;
      const std::string text =
          formatMessageText(resourceString(type == kKindMemo ? 731 : 732),
                            {std::string(resourceString(CKesDoc::TypeNameIdOf(type))), name, m_io.TableNameForMessage(m_io.m_currentSlot)});
      if (m_doc.messages().ShowMessageDialog(nullptr, text, m_doc.dialogs().ProgramTitle(), kMsgOkCancel) == 2) {
        // Unattended, the read stopped on the report's data and said why.
        if (m_doc.UnattendedRun()) m_s.dataFailureTold = true;
        return kReadStopped;
      }
    }
    return 0;
  }
  // The head goes onto the table's field; its own name stays.
  const uint32_t columnType = f->kind & kKindTypeMask;
  f->storedId = head.storedId;
  f->kind = head.kind;
  f->flags = head.flags;
  f->format = head.format;
  f->bandLine = head.bandLine;
  f->column = head.column;
  f->style = head.style;
  f->width = head.width;
  f->decimals = head.decimals;
  f->itemFlags = head.itemFlags;
  if (form.fileForm) {
    f->pointSize = head.pointSize;
    f->fixedWidth = head.fixedWidth;
    f->left = head.left;
    f->right = head.right;
    f->bottom = head.bottom;
    f->descent = 0;
    f->typeface = head.typeface;
    f->colour = head.colour;
    f->length = head.length;
    f->options = head.options;
    f->options2 = head.options2;
    f->format2 = head.format2;
  } else {
    f->pointSize = f->fixedWidth = f->left = f->right = f->bottom = 0;
  }
  if (answer == 3) {
    f->kind = (f->kind & ~kKindTypeMask) | kKindDateTime;
    m_doc.SetDefaultFieldFormat(f, f->format);
    m_s.madeDatetime = true;
  } else if (answer == 0) {
    f->kind = (f->kind & ~kKindTypeMask) | columnType;
    CKesComposite::DemoteDateTimeToDate(f);
  }
  setCurrent(f);
  return 0;
}

int TableRecordReader::newField(const FieldRecordForm& form) {
  FieldRecord* f = m_c.NewFieldRecord();
  if (!f) return kNoMemory;
  auto damaged = [&] {
    setCurrent(nullptr);
    m_c.DeleteField(f);
    return kReadDamaged;
  };
  if (!readHead(*f, form)) return damaged();
  setCurrent(f);
  const bool wide = form.fileForm;
  const bool oem = !wide && m_rc.oemTexts();
  switch (form.kind) {
    case FieldRecordKind::Duplicate:
      f->linkedField = wide ? m_in.i32() : m_in.u16();
      if (!m_in.ok()) return damaged();
      f->options |= kOptUnresolved;
      return 0;
    case FieldRecordKind::Calculated: {
      const uint8_t fileNumber = m_in.u8();
      std::string name, comment;
      if (!m_in.ok() || !m_texts.counted(name) || (wide && !m_texts.counted(comment))) return damaged();
      if (wide) {
        if (!m_texts.zeroEnded(f->expressionText)) return damaged();
      } else {
        m_texts.toEnd(f->expressionText);
      }
      trimEnd(f->expressionText);
      if (!comment.empty()) f->comment = comment;
      if (oem) {
        oemToAnsi(name);
        oemToAnsi(f->expressionText);
      }
      f->name = std::move(name);
      const int slot = m_io.SlotOfFileNumber(fileNumber);
      f->tableSlot = uint8_t(slot < 0 ? kSlotTotalFromFile : slot);
      if (wide) m_io.MergeDictionaryField(f);
      return 0;
    }
    default:
      break;
  }
  // A total.
  f->linkedField = wide ? m_in.i32() : m_in.u16();
  f->options |= kOptUnresolved;
  f->totalType = m_in.u8();
  f->resetLevel = m_in.u8();
  // Without the byte a total keeps the automatic level a new one has.
  if (!form.noFrequency) f->accumulation = m_in.u8();
  if (!m_in.ok()) return damaged();
  if (wide) {
    f->conditionKind = m_in.u32();
    std::string condition, name, comment;
    if (!m_in.ok() || !m_texts.counted(condition) || !m_texts.counted(name) || !m_texts.zeroEnded(comment))
      return damaged();
    f->name = std::move(name);
    if (!condition.empty()) f->conditionText = condition;
    if (!comment.empty()) f->comment = comment;
  } else {
    std::string name;
    m_texts.toEnd(name);
    if (oem) oemToAnsi(name);
    f->name = std::move(name);
    if (m_s.conditionPending) {
      f->conditionText = std::move(m_s.conditionText);
      f->conditionKind = m_s.conditionKind;
    }
    m_s.conditionPending = false;
    m_s.conditionText.clear();
    m_s.conditionKind = 0;
  }
  f->tableSlot = kSlotTotalFromFile;
  m_doc.TrackAutoTotalNumber(f->name);
  return 0;
}

int TableRecordReader::flagsPart() {
  LayoutItem* item = m_s.currentItem;
  if (!item || m_in.size() == 0) return 0;
  FieldRecord* f = m_s.currentField;
  const size_t n = m_in.size();
  const uint8_t* d = m_in.data();
  auto u16at = [d](size_t at) { return uint16_t(d[at] | d[at + 1] << 8); };
  const bool older = m_s.olderGeneration;
  // The item keeps the kind it was made as.
  if (itemKind(d[0]) != (f ? uint32_t(kItemField) : 0u)) return kReadDamaged;
  item->itemFlags = d[0];
  if (n > 1) item->typeface = d[1];
  const uint32_t marker = f ? f->options & kOptUnresolved : 0;
  if (f && n <= 1 && (f->kind & kHeadTypeMask) == 0) f->options = (f->format & 0xF0) == 0x40 ? 1 : 0;
  if (f && n > 2 && n <= (older ? 7u : 9u)) f->options = d[2];
  if (n > 4) item->pointSize = heldPointSize(u16at(3));
  if (n > 6) item->fixedWidth = u16at(5);
  if (n > 8) {
    if (older) {
      if (f) f->options = u16at(7);
    } else {
      item->column = u16at(7);
    }
  }
  if (f && !older) {
    if (n > 10) f->options = u16at(9);
    if (n > 12) f->options2 = (u16at(11) & ~0x6u) | (f->options2 & 0x6u);
    if (n > 14 && !m_s.madeDatetime) f->format2 = u16at(13);
  }
  if (f) {
    holdMeasuredWidth(*f);
    f->options |= marker;
    if (m_io.MergeDictionaryField(f) && m_s.currentField != f) setCurrent(f);
  }
  return 0;
}

int TableRecordReader::positionPart() {
  LayoutItem* item = m_s.currentItem;
  if (!item) return 0;
  const uint16_t left = m_in.u16(), width = m_in.u16(), baseline = m_in.u16();
  const uint8_t colour = m_in.u8();
  if (!m_in.ok()) return kReadDamaged;
  item->left = left;
  item->right = left + width - 1;
  item->descent = 0;
  item->bottom = m_doc.bandLine(item->bandLine).bottom - baseline;
  item->colour = colour;
  return 0;
}

int TableRecordReader::parameterSettings() {
  FieldRecord& f = *m_s.currentField;
  const uint8_t flags = m_in.u8();
  const int32_t order = m_in.i32();
  std::string prompt, a, b;
  if (!m_in.ok() || !m_texts.counted(prompt) || !m_texts.counted(a) || !m_texts.counted(b)) return kReadDamaged;
  f.paramFlags = flags;
  f.promptOrder = order;
  if (!prompt.empty()) f.prompt = prompt;
  if (!a.empty()) f.paramText1 = a;
  if (!b.empty()) f.paramText2 = b;
  if (!m_in.atEnd()) m_texts.toEnd(f.validationText);
  return 0;
}

// An entry of a parameter's value list. The entry has two layouts: with a
// second flag and five texts, or without it and with two; the layout is
// the one whose texts exactly fill the record.
int TableRecordReader::valueListEntry() {
  FieldRecord& f = *m_s.currentField;
  auto textsFill = [&](size_t from, int count, ValueListItem* out) {
    ByteReader r(m_in.data(), m_in.size());
    r.seek(from);
    RecordTexts t{r, m_rc.fileForm};
    std::string* texts[5] = {&out->value, &out->description, &out->text3, &out->text4, &out->text5};
    for (int i = 0; i < count; ++i)
      if (!t.counted(*texts[i])) return false;
    return r.ok() && r.atEnd();
  };
  const int32_t index = m_in.i32(), size = m_in.i32();
  const uint32_t first = m_in.u32();
  if (!m_in.ok()) return kReadDamaged;
  ValueListItem item;
  const uint32_t second = m_in.u32();
  if (m_in.ok() && textsFill(16, 5, &item)) {
    item.extended = second != 0;
    trimBoth(item.text3);
    trimBoth(item.text4);
    trimBoth(item.text5);
  } else {
    item = ValueListItem{};
    if (!textsFill(12, 2, &item)) return kReadDamaged;
  }
  item.kind = first != 0;
  if (index == 0 && size > 0 && size <= kValueListMax) {
    delete f.valueList;
    f.valueList = new std::vector<ValueListItem>(size_t(size));
  }
  if (f.valueList && index >= 0 && size_t(index) < f.valueList->size()) (*f.valueList)[size_t(index)] = std::move(item);
  return 0;
}

// ---- Data source, master table and joins (SQL edition) ----

int TableRecordReader::noteDataSource(uint32_t type) {
  std::string name;
  if (type == 91) {
    if (!m_texts.last(name)) return kReadDamaged;
  } else {
    std::string database;
    if (!m_texts.counted(name)) return kReadDamaged;
    if (m_rc.fileForm ? !m_texts.zeroEnded(database) : (m_texts.toEnd(database), false)) return kReadDamaged;
    m_s.databaseName = database;
  }
  const bool first = !m_s.masterSourceSeen;
  m_s.masterSourceSeen = true;
  if (type == 107 && !m_rc.fileForm) {
    // The library form names the source; nothing is connected here.
    if (!(first && !m_s.dataSourceName.empty())) m_s.dataSourceName = name;
    return 0;
  }
  if (first) {
    // The first names the master source; a source the caller chose stands
    // in for it and for every later record naming it.
    m_s.storedMasterSource = name;
    if (m_s.substituteChosen && !m_s.dataSourceName.empty()) {
      m_s.substitute = m_s.dataSourceName;
    } else {
      m_s.dataSourceName = name;
      m_s.substitute.clear();
    }
  } else if (!m_s.substitute.empty() && equalNoCase1252(name, m_s.storedMasterSource)) {
    m_s.dataSourceName = m_s.substitute;
  } else {
    m_s.dataSourceName = name;
  }
  ReportReadSources* sources = m_c.dataAccess().reportReadSources();
  if (!sources) return 0;
  if (!m_s.connectWithoutLogin.empty() && !m_s.driverDescription.empty() &&
      sources->EnsureDataSourceDefined(m_s.dataSourceName, m_s.connectWithoutLogin, m_s.driverDescription) != 1)
    return kReadStopped;
  // An open from the Open dialog connects no source the report names.
  if (m_rc.fileForm && !m_doc.m_bOpenDialogActive) {
    if (!sources->IsDataSourceConnected(m_s.dataSourceName) &&
        sources->ConnectDataSource(m_s.dataSourceName, true) != 1)
      return kReadStopped;
    sources->SelectDataSource(m_s.dataSourceName);
  }
  return 0;
}

int TableRecordReader::dataSource(uint32_t type) {
  switch (type) {
    case 108:
      m_rc.quote = char(m_in.u8());
      return m_in.ok() ? 0 : kReadDamaged;
    case 138:
    case 139: {
      if (!m_rc.fileForm) return 0;
      std::string text;
      m_texts.toEnd(text);
      std::string& kept = type == 138 ? m_s.connectWithoutLogin : m_s.driverDescription;
      if (kept.empty()) kept = text;
      return 0;
    }
    case 91:
    case 107:
      return noteDataSource(type);
    case 104: {
      std::string name;
      m_texts.toEnd(name);
      if (m_c.m_useDefaultDatabase || name.empty()) return 0;
      if (ReportReadSources* sources = m_c.dataAccess().reportReadSources()) sources->SetDatabaseName(name);
      return 0;
    }
    case 86:
      m_texts.toEnd(m_s.userSql);
      m_doc.m_bUserSqlReport = true;
      return 0;
    case 58:
      // Older revisions' connect text: the attributes and the driver of
      // the source the next data-source record defines.
      m_texts.toEnd(m_s.connectWithoutLogin);
      m_s.driverDescription = m_s.connectWithoutLogin;
      return 0;
    case 82: {
      // A count byte in either form.
      const uint8_t n = m_in.u8();
      m_s.driverDescription.assign(m_in.view(n));
      return m_in.ok() ? 0 : kReadDamaged;
    }
    case 83:
      return 0;
    case 84: {
      std::string database;
      m_texts.toEnd(database);
      if (ReportReadSources* sources = m_c.dataAccess().reportReadSources(); sources && !database.empty())
        sources->SwitchDatabase(database);
      return 0;
    }
    default:
      return 0;
  }
}

int TableRecordReader::openMasterTable(std::string name) {
  ReportReadSources* sources = m_c.dataAccess().reportReadSources();
  if (name.empty()) {
    // A report without a master table.
    m_rc.masterOpened = true;
    m_doc.m_masterTablePath.clear();
    if (m_c.m_slots[0]) m_c.FreeTableSlot(0);
    return 0;
  }
  if (sources) {
    // With the same data source always, a connection counts only when it
    // has the current connection's extra attributes.
    const std::string& source = m_s.dataSourceName;
    const bool connected = m_io.AlwaysSameDataSource() ? sources->IsConnectedWithCurrentAttributes(source)
                                                       : sources->IsDataSourceConnected(source);
    if (!connected && sources->ConnectDataSource(source, true) != 1) return kReadStopped;
    sources->SelectDataSource(source);
    if (sources->UseStoredDatabase() != 0) {
      sources->SelectDataSource("");
      return kReadStopped;
    }
  }
  m_rc.masterOpened = true;
  m_doc.m_masterTablePath = name;
  if (m_rc.masterKind == -1) m_rc.masterKind = sources && sources->IsFileFamilySource() ? 2 : 0;
  if (m_c.m_slots[0]) m_c.FreeTableSlot(0);
  if (openMasterTableForRead(name, sources) != 0) {
    // Nobody chose another table or source: the read stopped on the table
    // it named.
    if (m_doc.UnattendedRun()) m_s.dataFailureTold = true;
    return kReadStopped;
  }
  if (TableSlot* t = m_c.m_slots[0]) {
    t->fileNumber = 0;
    if (sources) t->dataSource = sources->FindDataSourceIndex(m_s.dataSourceName);
  }
  // Opening a table may have deleted fields: the reader's callback again.
  m_c.m_pfnFieldDeleted = &CKesRepIO::OnFieldDeleted;
  for (FieldRecord* f = m_c.firstField(); f; f = f->nextInList) f->storedId = -1;
  m_io.m_currentSlot = 0;
  m_io.MarkFieldsOfSlot(0);
  return 0;
}

// Opens slot 0 from the stored master table: where the source joins
// tables of several directories the path modes are tried in turn (from
// the directory-prefix mode for a table kind that asks for it); then
// another data source is offered, then the user may locate the table.
// 0 opened, 1 given up (slot 0 free).
int TableRecordReader::openMasterTableForRead(std::string& name, ReportReadSources* sources) {
  static constexpr int kModes[] = {8, 2, 4, 11, 9};
  const std::string stored = name;
  const bool statement = sources && !m_s.userSql.empty();
  const bool acrossDirectories = sources && !statement && sources->JoinsAcrossDirectories();
  size_t mode = (m_rc.masterKind & 4) && !(m_rc.masterKind & 2) ? 2 : 0;
  for (;;) {
    m_io.RequoteIdentifier(name, m_rc.quote);
    int status = 0;
    if (statement) {
      status = sources->OpenStoredStatement(m_s.userSql);
    } else {
      int slot = 0;
      status = m_c.AttachTable(name.c_str(), &slot, true, nullptr, m_rc.masterKind, false, 0, nullptr);
    }
    if (status == 0) return 0;
    if (m_c.m_slots[0]) m_c.FreeTableSlot(0);
    // A stored statement the user declined ends the read like a declined table.
    if (status == -1) return 1;
    if (CKesComposite::IsReportableStatus(status)) {
      m_io.ReportTableProblem(name, status);
      return 1;
    }
    TablePathTarget target;
    target.path = &name;
    target.master = true;
    if (statement) target.statement = &m_s.userSql;
    if (acrossDirectories && mode < std::size(kModes)) {
      if (m_io.tablePaths().BuildTablePathByKind(kModes[mode++], &target, stored, 0, nullptr) != 0) return 1;
      continue;
    }
    if (m_io.OfferOtherDataSource() == 0) continue;
    const std::string question = formatMessageText(resourceString(statement ? 3333 : 3330), {name});
    if (m_doc.messages().ShowMessageDialog(m_doc.dialogs().MainWindow(), question, m_doc.dialogs().ProgramTitle(),
                                           kMsgYesNo) != 6)
      return 1;
    if (m_io.ResolveTablePath(target, 0, nullptr) != 0) return 1;
  }
}

int TableRecordReader::masterTable(uint32_t type) {
  switch (type) {
    case 105:
      m_rc.masterKind = m_in.u16();
      // Bit 0x02: the tables were stored relative to the master table's.
      m_doc.m_bRelativeTablePaths = (m_rc.masterKind & 0x02) != 0;
      return m_in.ok() ? 0 : kReadDamaged;
    case 52:
    case 30: {
      if (type == 52) m_rc.pathAsStored = false;
      std::string name;
      if (!m_texts.wholeName(name)) return kReadDamaged;
      return openMasterTable(name);
    }
    case 4: {
      std::string alias;
      if (!m_texts.last(alias)) return kReadDamaged;
      if (!m_rc.fileForm && m_rc.oemTexts()) oemToAnsi(alias);
      TableSlot* t = m_c.m_slots[0];
      if (t && !equalNoCase1252(alias, t->alias)) copyTextCut(t->alias, sizeof t->alias, alias);
      return 0;
    }
    case 59: {
      std::string path, alias;
      if (!m_texts.counted(path) || !m_texts.last(alias)) return kReadDamaged;
      m_io.m_currentSlot = kSlotResultTable;
      const int status = m_c.OpenTextFileTable(path, alias);
      if (status == 0) return 0;
      m_io.ReportTableProblem(path, status);
      return kReadStopped;
    }
    case 60:
      m_io.m_currentSlot = 0;
      return 0;
    case 64:
      // The printer font text of an older report: the fix-ups map its
      // printer fonts by it.
      return m_texts.last(m_io.m_tableRead.printerFontText) ? 0 : kReadDamaged;
    default:
      return 0;
  }
}

int TableRecordReader::join(uint32_t type) {
  const uint32_t base = type & ~kRecordVariantFlag;
  switch (base) {
    case 114:
    case 42: {
      const uint32_t kind = base == 114 ? m_in.u32() : m_in.u16();
      if (!m_in.ok()) return kReadDamaged;
      std::string name;
      if (!m_texts.last(name)) return kReadDamaged;
      m_io.m_keyKind = int32_t(kind & ~0x8u);
      m_io.m_keyName = name;
      m_io.FreeJoinPairList();
      return 0;
    }
    case 115:
    case 85: {
      CKesRepIO::JoinPairRecord pair;
      pair.kind = int32_t(base == 115 ? m_in.u32() : m_in.u16());
      pair.fileNumber = uint8_t(m_in.u16());
      if (!m_in.ok() || !m_texts.counted(pair.name) || !m_texts.last(pair.ownName)) return kReadDamaged;
      m_io.m_joinPairList.push_back(std::move(pair));
      return 0;
    }
    case 111:
    case 8: {
      std::string path;
      m_io.m_libraryForm = !m_rc.fileForm;
      m_io.m_formatRevision = m_rc.revision;
      const int r = m_io.ReadTableRecord(m_in.data(), m_in.size(), path, m_rc.masterKind < 0 ? 0 : m_rc.masterKind,
                                         m_rc.quote, base == 111);
      m_rc.masterKind = 0;
      if (r == 3090) return kReadDamaged;
      return r == 0 ? 0 : kReadStopped;
    }
    default:
      return 0;
  }
}

}  // namespace

int CKesRepIO::ReadTableOrFieldRecord(int handler, uint32_t type, const uint8_t* data, uint32_t length,
                                      int revision, int minorRevision, bool fileForm, int32_t& masterKind,
                                      char& quote, bool& masterOpened, bool& pathAsStored) {
  ByteReader in(data, length);
  RecordContext rc{revision, minorRevision, fileForm, masterKind, quote, masterOpened, pathAsStored};
  TableRecordReader r(*this, rc, in);
  if (handler == kFieldOrItem) return r.field(type);
  if (handler == kDataSource) return r.dataSource(type);
  if (handler == kMasterTable) return r.masterTable(type);
  return r.join(type);
}

}  // namespace kes
