/*
** Table records of the SQL edition's stored reports: each names a table
** of the report (the master table or one joined to an earlier table) and
** becomes an open table slot with its join. The record has two forms:
** the file form with zero-terminated strings and the library form with
** strings behind a length byte. A string that runs past the record's end
** ends the read with an error; nothing is read beyond the record.
*/
#include <cstring>
#include <iterator>

#include "document/kes_doc.h"
#include "document/rep_io.h"
#include "document/rep_read_items.h"
#include "composite/data_access.h"
#include "composite/report_read_sources.h"
#include "model/table_slot.h"
#include "platform/bytes.h"
#include "platform/char_case.h"
#include "platform/codepage.h"
#include "platform/helpers.h"

namespace kes {

namespace {
constexpr size_t kPlaceholderNameMax = 127;
// Bits of a table's flags record (the options of its reading).
constexpr int kTableInDatabaseDirectory = 0x01;
constexpr int kTableRelativePath = 0x02;
constexpr int kTableAcrossDirectories = 0x04;
constexpr int kTableMasterSource = 0x08;
}  // namespace

int CKesRepIO::DecodeTableRecord(const uint8_t* data, size_t length, bool libraryForm, bool newerFamily,
                                 int revision, TableRecordData* out) {
  const bool wideKind = !libraryForm || newerFamily;
  if (!data) return 1;
  ByteReader in(data, length);
  RecordTexts texts(in, !libraryForm);
  out->tableByte = in.u8();
  out->relationFlags = in.u8();
  out->fileNumber = in.u8();
  out->kind = wideKind ? in.i32() : in.i16();
  std::string skipped;
  if (!in.ok() || !texts.counted(out->keyName) || !texts.counted(out->path) || !texts.counted(skipped) ||
      !texts.last(out->alias))
    return 1;
  if (libraryForm && revision < 7) {
    oemToAnsi(out->path);
    oemToAnsi(out->alias);
  }
  return 0;
}

void CKesRepIO::FreeJoinPairList() { m_joinPairList.clear(); }

FieldRecord* CKesRepIO::CreatePlaceholderField(int32_t kind, std::string_view name, int slot, bool ownKey) {
  CKesComposite* c = m_pDoc ? m_pDoc->composite() : nullptr;
  FieldRecord* f = c ? c->NewFieldRecord() : nullptr;
  if (!f) return nullptr;
  f->name = "?_" + std::string(name.substr(0, kPlaceholderNameMax));
  f->tableSlot = uint8_t(slot);
  f->kind = uint32_t(kind);
  f->flags = kFlagNewField;
  f->itemFlags = kItemField;
  f->options = kOptDoubtfulRelation;
  f->width = 1;
  f->columnWidth = 1;
  if (ownKey) f->joinKeyUses = 1;
  return f;
}

bool CKesRepIO::RequoteIdentifier(std::string& name, char storedQuote) {
  if (name.size() >= 2 && name.back() == storedQuote) {
    size_t open = name.rfind(storedQuote, name.size() - 2);
    if (open != std::string::npos) {
      std::string quote = m_pDoc->composite()->dataAccess().GetIdentifierQuote();
      char q = quote.empty() ? storedQuote : quote[0];
      name[open] = q;
      name.back() = q;
    }
  }
  return true;
}

// The slot of a file number of the read (the slots are numbered as read).
int CKesRepIO::SlotOfFileNumber(int fileNumber) const {
  if (fileNumber & 0x80) return fileNumber;  // a pseudo slot (252, 253, ...)
  CKesComposite* c = m_pDoc->composite();
  for (int s = 0; s < 100; ++s)
    if (c->m_slots[size_t(s)] && c->m_slots[size_t(s)]->fileNumber == fileNumber) return s;
  return -1;
}

FieldRecord* CKesRepIO::FindFieldForRecord(int slot, int32_t kind, std::string_view name) {
  return FindFieldForRecord(int32_t(uint32_t(kind) & ~kKindCalculated), name, slot, false, nullptr);
}

int CKesRepIO::EndRead(int result) {
  FreeJoinPairList();
  return result;
}

int CKesRepIO::ReadTableRecord(const uint8_t* record, size_t length, std::string& path, int options,
                               char quote, bool newerFamily) {
  CKesComposite* c = m_pDoc->composite();
  int slot = c->NewTableSlot();
  if (slot < 0) return EndRead(3121);
  TableSlot* t = c->m_slots[size_t(slot)];
  t->fileNumber = uint8_t(slot);
  TableRecordData r;
  if (DecodeTableRecord(record, length, m_libraryForm, newerFamily, m_formatRevision, &r) != 0) {
    c->FreeTableSlot(slot);
    return EndRead(3090);
  }
  bool joined = !(r.fileNumber == 0xFF && r.kind == -1);
  int parentSlot = -1;
  FieldRecord* parentKey = nullptr;
  if (joined) {
    parentSlot = SlotOfFileNumber(r.fileNumber);
    if (parentSlot < 0 || parentSlot >= 100 || parentSlot == slot) {
      c->FreeTableSlot(slot);
      return EndRead(3090);
    }
    parentKey = FindFieldForRecord(parentSlot, r.kind, r.keyName);
    if (!parentKey && !(parentKey = CreatePlaceholderField(r.kind, r.keyName, parentSlot, false))) {
      c->FreeTableSlot(slot);
      return EndRead(3121);
    }
  }
  path = r.path;
  RequoteIdentifier(path, quote);
  copyTextCut(t->alias, sizeof t->alias, r.alias);
  ReportReadSources* sources = c->dataAccess().reportReadSources();
  const bool across = sources && sources->JoinsAcrossDirectories();
  const bool fileSource = c->dataAccess().IsFileDataSource();
  // A path stored relative to the master table's (a file source's tables)
  // is completed from where the master table is now.
  const std::string stored = path;
  bool asStored = true, reselected = false;
  if (options & kTableRelativePath) {
    m_tablePaths.ResolveStoredPath(path);
    asStored = false;
  }
  // Where the source joins tables of several directories, a table not
  // found is looked for along the path modes: beside the master table
  // first (moved with it), then as the master table is.
  static constexpr int kModes[] = {1, 8, 2, 4, 11, 9};
  constexpr int kNameAlone = 9;
  size_t mode = 0;
  // Where a table not found is asked for again, that question is all the
  // user hears of it.
  const bool asked = !(options & kTableAcrossDirectories) && !fileSource;
  const int openOptions = asked ? options | DataAccess::kOpenMissingQuietly : options;
  for (;;) {
    int s = slot;
    int status = c->AttachTable(path.c_str(), &s, false, nullptr, openOptions, false, 0, r.alias.c_str());
    if (status == 0) break;
    // A table that cannot be opened ends the read; an unattended run,
    // with nobody to choose another, names it (once) and stops on it.
    auto giveUp = [&](int code, bool told) {
      if (m_pDoc->UnattendedRun()) {
        if (!told) ReportTableProblem(path, code);
        m_tableRead.dataFailureTold = true;
      }
      c->FreeTableSlot(slot);
      return EndRead(code);
    };
    if (CKesComposite::IsReportableStatus(status)) {
      if (const char* text = c->GetEngineErrorText(status)) m_pDoc->messages().ShowErrorOwned(nullptr, path + ": " + text);
      return giveUp(status, true);
    }
    if (across && status == 3091 && mode < std::size(kModes)) {
      TablePathTarget target{&path, &t->dataSource, false};
      if (m_tablePaths.BuildTablePathByKind(kModes[mode++], &target, stored, 0, nullptr) != 0) return giveUp(3091, false);
      asStored = false;
      continue;
    }
    if (status != 3091 || (options & kTableAcrossDirectories) || fileSource) return giveUp(status, false);
    std::string prompt = "Cannot find related table '" + path + "'.  Re-select table?";
    if (m_pDoc->messages().ShowMessageDialog(nullptr, prompt, m_pDoc->title(), kMsgYesNo) != 6 ||
        ReselectTable(path, &t->dataSource) != 0)
      return giveUp(3091, true);
    reselected = true;
  }
  // The slot's data source: the one the user chose with the table; else
  // the master table's, unless tables of several sources join: then the
  // source the report names for this table, as stored, unless the caller
  // substituted a source or the table was found under a name alone or
  // stored as the master table's source.
  if (!reselected && slot != 0) {
    if (c->m_slots[0]) t->dataSource = c->m_slots[0]->dataSource;
    const bool nameAlone = mode > 0 && kModes[mode - 1] == kNameAlone;
    const bool ownSource = across && !(m_pDoc->m_bUseCommonDlg && fileSource) && m_tableRead.substitute.empty() &&
                           (options & kTableInDatabaseDirectory) && !nameAlone &&
                           !(asStored && (options & kTableMasterSource)) && !m_tableRead.dataSourceName.empty();
    if (ownSource) t->dataSource = sources->FindDataSourceIndex(m_tableRead.dataSourceName);
  }
  // Off the layout until the report's own field records place them: a
  // column the table gained since the report was saved stays unplaced.
  MarkFieldsOfSlot(slot);
  FieldRecord* ownKey = nullptr;
  if (joined) {
    ownKey = FindFieldForRecord(slot, m_keyKind, m_keyName);
    if (!ownKey) ownKey = CreatePlaceholderField(m_keyKind, m_keyName, slot, true);
    else if (ownKey->options & kOptDoubtfulRelation) ++ownKey->joinKeyUses;
    if (!ownKey) return EndRead(3121);
  }
  std::vector<int32_t> pairs;
  if (joined) {
    pairs.push_back(c->IndexOfField(parentKey));
    pairs.push_back(c->IndexOfField(ownKey));
    for (const JoinPairRecord& p : m_joinPairList) {
      int from = SlotOfFileNumber(p.fileNumber);
      if (from >= 100) from = -1;
      FieldRecord* a = from >= 0 ? FindFieldForRecord(from, p.kind, p.name) : nullptr;
      if (!a) a = CreatePlaceholderField(p.kind, p.name, from < 0 ? parentSlot : from, false);
      int32_t ownKind = p.kind & ~0x8;
      FieldRecord* b = FindFieldForRecord(slot, ownKind, p.ownName);
      if (!b) b = CreatePlaceholderField(ownKind, p.ownName, slot, true);
      if (!a || !b) return EndRead(3121);
      pairs.push_back(c->IndexOfField(a));
      pairs.push_back(c->IndexOfField(b));
    }
  }
  pairs.push_back(-1);
  int joinKind = (r.relationFlags & 0x04) ? 1 : (r.relationFlags & 0x02) ? 2 : 0;
  if (int e = c->SetRelationLinks(slot, joinKind, uint8_t(r.relationFlags & 0x60), pairs.data()); e != 0) {
    c->ShowEngineMessage(e);
    return EndRead(e);
  }
  FreeJoinPairList();
  t->tableByte = r.tableByte;
  m_currentSlot = slot;
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
    if (f->tableSlot == slot) f->keepPrevious = -1;
  return 0;
}

int CKesRepIO::ReselectTable(std::string& path, int32_t* dataSource) {
  TablePathTarget target{&path, dataSource, false};
  return ResolveTablePath(target, 0, nullptr);
}

}  // namespace kes
