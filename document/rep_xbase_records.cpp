/*
** The Xbase edition's own records of a stored report: the master table
** (30 or 52, with 143/144 for a database container), its index (47, 3),
** the scope (152/153, 24-29) and one group per related table (71, 148,
** 144, then 111 or 112), written from the engine's file slots and read
** back into them.
**
** The reader keeps what one record leaves for the next in XbaseReadState:
** whether a master record came (an index record before it is no report
** of ours), the report-folder switch (off after a 52), the key-type check
** of record 3 that the scope records obey, the pending match length and
** key expression of the next relation, and which slot each stored slot
** number became. A file that is not where the report says is searched for
** in a fixed order of folders before the user is asked.
*/
#include <sys/stat.h>

#include <cerrno>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data/xbase/composite_xbase.h"
#include "data/xbase/link_key_index.h"
#include "document/kes_doc.h"
#include "document/linked_indexes.h"
#include "document/print_job.h"
#include "resources/message_format.h"
#include "document/rep_io.h"
#include "document/rep_read_items.h"
#include "expr/value_model.h"
#include "platform/bytes.h"
#include "platform/char_case.h"
#include "platform/codepage.h"
#include "platform/helpers.h"
#include "platform/paths.h"
#include "reportfile/report_reader.h"
#include "resources/strings.h"

namespace kes {

namespace {

// The scope has four pairs of numbers, one per kind of end: 24 and 25 for text and date keys, 26
// and 27 for record numbers, 28 and 29 for numeric keys as text, 152 and 153 for fields. Relations
// have an older pair, 8 and 46, whose kind is 16 bits wide in the library form, and a newer pair,
// 111 and 112, with 32 bits.
enum : uint32_t {
  kRecScopeLowKey = 24,
  kRecScopeHighKey = 25,
  kRecScopeStart = 26,
  kRecScopeEnd = 27,
  kRecScopeLowText = 28,
  kRecScopeHighText = 29,
  kRecMasterIndex = 3,
  kRecMasterAlias = 4,
  kRecRelationOld = 8,
  kRecRelativeMaster = 30,
  kRecRelationTagOld = 46,
  kRecMasterTag = 47,
  kRecMasterPath = 52,
  kRecMatchLength = 71,
  kRecRelation = 111,
  kRecRelationTag = 112,
  kRecContainer = 143,
  kRecContainerName = 144,
  kRecKeyExpression = 148,
  kRecScopeLowField = 152,
  kRecScopeHighField = 153,
};

// The result for an index record that arrives before a master table record.
constexpr int kNotReport = 4;
// The bits of a link field's kind that a relation record stores. The mask below compares a
// slightly different set: it leaves out bit 3 and adds bit 13, so a field with bit 13 set is not
// found for a kind written through this mask.
constexpr uint32_t kLinkKindBits = 0x3030C;
constexpr uint32_t kFindKindMask = 0x32304;
constexpr uint32_t kStrIndexDiscrepancy = 727;
constexpr char kTagMissing[] = "Saved tag name is missing: '%s' of '%s'";
// The open ends of a binary date key as stored.
constexpr uint8_t kOpenLow[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// This differs from the low form in the last byte only, so readXbaseScopeRecord compares seven
// bytes and takes either ending.
constexpr uint8_t kOpenHigh[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};

bool hasSeparator(std::string_view s) { return s.find_first_of("\\/") != std::string_view::npos; }

// Search steps for a missing file: 8 the report's folder, 4 the stored
// path, 5 it with the default index extension, 1 the master table's
// folder, 6 that with the extension, 2 the default data folder, 7 that
// with the extension, 3 the user. 0 ends the search.
int nextSearchStep(int step, bool withExtension) {
  // With the extension steps the order from 8 is 4, 5, 1, 6, 2, 7, 3; without them it is 4, 1, 2,
  // 3.
  switch (step) {
    case 8: return 4;
    case 4: return withExtension ? 5 : 1;
    case 5: return 1;
    case 1: return withExtension ? 6 : 2;
    case 6: return 2;
    case 2: return withExtension ? 7 : 3;
    case 7: return 3;
    // Step 3 leads back to itself, so the user is asked again after a choice that fails. The count
    // of tries in SearchXbaseFile bounds this.
    default: return 3;
  }
}

// The last dot counts as an extension only inside the file name. With the extension ntx,
// data/cust.dbf becomes data/cust.ntx, while in a.b/cust the dot belongs to the folder and the
// result is a.b/cust.ntx.
std::string withExtension(const std::string& path, const std::string& ext) {
  const size_t name = TablePaths::FileNamePart(path).size();
  const size_t dot = path.rfind('.');
  std::string base = dot != std::string::npos && dot >= path.size() - name ? path.substr(0, dot) : path;
  return base + "." + ext;
}

}  // namespace

// ======== Writing ========

KesCompositeXbase& CKesRepIO::engine() const { return m_pDoc->composite()->xbase(); }

// The container records come first, because the reader must know the container before it opens the
// table named by the path record. A report without a master table still puts an empty record 52,
// which the reader accepts as having none.
int CKesRepIO::WriteMasterTableRecords() {
  KesCompositeXbase& x = engine();
  const XbaseFileSlot* m = x.fileSlot(0);
  const KesDocXbase& d = m_pDoc->xbase();
  if (d.m_containerMode) {
    if (m_stream.PutStringRecord(kRecContainer, d.m_containerPath) ||
        m_stream.PutStringRecord(kRecContainerName, m ? m->containerName : std::string()))
      return 1;
  }
  if (!m || m->path.empty()) return m_stream.PutStringRecord(kRecMasterPath, "");
  // A relative path without a separator means that the table lies in the folder of the save
  // target. The number then tells the reader to try the report's own folder first; the path put is
  // the table's full one in both cases.
  const bool besideReport = !hasSeparator(TablePaths::PathRelativeTo(m_writeTarget, m->path));
  return m_stream.PutStringRecord(besideReport ? kRecRelativeMaster : kRecMasterPath, m->path);
}

// The key length as stored: one more than the index's for text keys.
static uint32_t storedKeyLength(const KesCompositeXbase& x, const XbaseFileSlot& m) {
  // Without an index the length is 0. A text key of 10 is stored as 11, a key of 8 that is neither
  // type C nor NTX as 8.
  if (!m.index) return 0;
  const bool text = x.m_masterKeyType == 'C' || (m.readState & kReadNtxKeys);
  return uint32_t(x.m_masterKeyLength) + (text ? 1 : 0);
}

// The tag goes out before the index, because the reader needs the tag when it opens the index.
// With a master but no index the record is still put, with type 0 and length 0, which the reader
// takes as no index.
int CKesRepIO::WriteMasterIndexRecord() {
  KesCompositeXbase& x = engine();
  const XbaseFileSlot* m = x.fileSlot(0);
  if (!m) return 0;
  // Compact and kind 8 index files get a tag record even when the name is empty.
  if ((!m->tagName.empty() || (m->fileFlags & (kFileCompactIndex | kFileIndexKind8))) &&
      m_stream.PutStringRecord(kRecMasterTag, m->tagName))
    return 1;
  RecordBuffer b(m_xbaseRecord);
  b.u8(m->index ? uint8_t(x.m_masterKeyType) : 0);
  b.u16(storedKeyLength(x, *m));
  if (m->index) {
    // The index name is stored relative to the table, so that the two can move together. It has no
    // length byte and runs to the end of the record.
    const std::string_view relative = TablePaths::PathRelativeTo(m->indexName, m->path);
    b.bytes(relative.data(), relative.size());
  }
  return m_stream.PutRecord(kRecMasterIndex, b);
}

// Puts the field of one scope end, if it has one, and then exactly one record with the value of
// that end, whose number and layout follow from the type of the master key.
int CKesRepIO::WriteScopeRecords(bool low) {
  KesCompositeXbase& x = engine();
  const XbaseFileSlot* m = x.fileSlot(0);
  if (!m) return 0;
  const int32_t field = low ? x.m_scopeLowField : x.m_scopeHighField;
  if (field >= 0) {
    RecordBuffer b(m_xbaseRecord);
    b.u32(uint32_t(field));
    if (m_stream.PutRecord(low ? kRecScopeLowField : kRecScopeHighField, b)) return 1;
  }
  const std::string& key = low ? x.m_scopeLowKey : x.m_scopeHighKey;
  const uint32_t length = storedKeyLength(x, *m);
  // Without an index or a key the type is 0, and the switch falls to the record numbers.
  const char type = m->index && !key.empty() ? x.m_masterKeyType : 0;
  const bool ntx = m->readState & kReadNtxKeys;
  RecordBuffer b(m_xbaseRecord);
  // Pads with zeros past the end of the key, so that the record has n bytes even when the key is
  // shorter.
  auto keyBytes = [&](uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) b.u8(i < key.size() ? uint8_t(key[i]) : 0);
  };
  switch (type) {
    case 'C':
      // The zero and the 1 behind the key are the mark by which the reader knows this form from
      // older ones. A key length of 10 gives 11 key bytes and a record of 13.
      keyBytes(length);
      b.u8(0);
      b.u8(1);
      return m_stream.PutRecord(low ? kRecScopeLowKey : kRecScopeHighKey, b);
    case 'D':
    case 'A': {
      // How an open end shows depends on the index: an NTX key begins with 0 for the low end or
      // 0xFF for the high one, while a binary key holds the lowest or highest double. Either is
      // stored as the eight marker bytes.
      bool open = false;
      if (ntx) {
        open = low ? key[0] == 0 : uint8_t(key[0]) == 0xFF;
      } else if (key.size() >= 8) {
        const double v = loadDouble(reinterpret_cast<const uint8_t*>(key.data()));
        open = low ? v <= -DBL_MAX : v >= DBL_MAX;
      }
      if (open) {
        b.bytes(low ? kOpenLow : kOpenHigh, 8);
        for (uint32_t i = 8; i < length; ++i) b.u8(0);
      } else {
        keyBytes(length);
      }
      return m_stream.PutRecord(low ? kRecScopeLowKey : kRecScopeHighKey, b);
    }
    case 'N': {
      std::string text;
      if (ntx) {
        // An NTX number is text already. The length is bounded by the key, which may have no zero
        // byte when it is full.
        text.assign(key.data(), strnlen(key.data(), key.size()));
      } else if (key.size() > 8 && key[8]) {
        // The text entered, kept behind the number.
        text.assign(key.data() + 8, strnlen(key.data() + 8, key.size() - 8));
      } else if (key.size() >= 8) {
        const double v = loadDouble(reinterpret_cast<const uint8_t*>(key.data()));
        // An end at the limit of the doubles leaves the text empty, and an empty text is read back
        // as an open end.
        if (v > -DBL_MAX && v < DBL_MAX) {
          char n[40];
          // 17 significant digits are enough for a double to be read back as the same value; 0.1
          // is written as 0.10000000000000001.
          std::snprintf(n, sizeof n, "%.17g", v);
          text = n;
        }
      }
      b.bytes(text.data(), text.size());
      return m_stream.PutRecord(low ? kRecScopeLowText : kRecScopeHighText, b);
    }
    default:
      b.u32(low ? x.m_scopeStart : x.m_scopeEnd);
      return m_stream.PutRecord(low ? kRecScopeStart : kRecScopeEnd, b);
  }
}

// Makes the texts of both ends anew from the scope values. If one cannot be set both are freed, so
// a failure leaves no half pair behind.
int CKesRepIO::RebuildScopeTexts() {
  CKesComposite& c = *m_pDoc->composite();
  c.FreeScopeTexts();
  for (const bool isEnd : {false, true}) {
    std::string text;
    c.FormatScopeValue(text, isEnd, 0);
    if (c.SetScopeText(text, isEnd) != 0) {
      c.FreeScopeTexts();
      return 1;
    }
  }
  return 0;
}

// Orders the slots so that a table comes after the one its link field belongs to, since the reader
// refuses a relation whose parent has no slot yet. If slot 1 hangs on slot 2 and slot 2 on the
// master, the first pass places 2 and the second 1, giving 2, 1.
std::vector<int> CKesRepIO::XbaseRelationOrder() const {
  KesCompositeXbase& x = engine();
  std::vector<int> order;
  // The initializer sets only element 0, so the master counts as placed and the other slots do
  // not.
  bool placed[kFileSlots] = {true};
  // In relation order, so that the files of a scan group are read back in
  // the order the walk reads them.
  std::vector<int> candidates;
  for (int n = 1; const XbaseFileSlot* s = m_pDoc->composite()->GetFileInRelationOrder(n); ++n)
    candidates.push_back(s->number);
  // Passes repeat until one places nothing. Each useful pass places at least one slot, so the loop
  // ends even if some slots can never be placed.
  for (bool more = true; more;) {
    more = false;
    for (const int i : candidates) {
      const XbaseFileSlot* s = x.fileSlot(i);
      if (!s || placed[i] || s->linkField < 0) continue;
      const int parent = x.LinkFieldSlot(m_pDoc->composite()->FieldByIndex(uint32_t(s->linkField)));
      if (parent > 0 && !placed[parent]) continue;
      placed[i] = true;
      order.push_back(i);
      more = true;
    }
  }
  // Tables open without a relation come last.
  for (int i = 1; i < kFileSlots; ++i)
    if (const XbaseFileSlot* s = x.fileSlot(i); s && s->linkField < 0) order.push_back(i);
  return order;
}

// Small records come first and the relation record last, because the reader holds their values
// back until the relation arrives. typeFlag is added to the relation's number only. A missing
// slot, or a link position without a field, gives 1 before anything is put.
int CKesRepIO::WriteRelationRecords(int slot, uint32_t typeFlag) {
  KesCompositeXbase& x = engine();
  CKesComposite& c = *m_pDoc->composite();
  const XbaseFileSlot* s = x.fileSlot(slot);
  const XbaseFileSlot* m = x.fileSlot(0);
  if (!s) return 1;
  const FieldRecord* link = s->linkField >= 0 ? c.FieldByIndex(uint32_t(s->linkField)) : nullptr;
  if (s->linkField >= 0 && !link) return 1;
  const std::string masterPath = m ? m->path : std::string();
  // The layout is that of an untagged relation with zeros and empty texts. The empty link name is
  // what makes the reader treat the table as unrelated.
  if (!link) {
    // A table open without a relation: no link field and no index.
    RecordBuffer b(m_xbaseRecord);
    b.u8(uint8_t(slot));
    b.u8(0);
    b.u8(0);
    b.u32(0);
    m_stream.PutCountedString(b, "");
    m_stream.PutCountedString(b, TablePaths::PathRelativeTo(s->path, masterPath));
    m_stream.PutCountedString(b, "");
    m_stream.PutString(b, s->alias);
    return m_stream.PutRecord(kRecRelation | typeFlag, b);
  }
  {
    RecordBuffer b(m_xbaseRecord);
    // The match length takes 16 bits in both forms.
    b.u16(m_stream.Narrow16(s->matchLength));
    if (m_stream.PutRecord(kRecMatchLength, b)) return 1;
  }
  // This record must follow the match length: the reader's handler for record 71 switches the
  // pending key index off, and this one switches it on.
  if (s->keyIndexFlag) {
    // The expression keeps its zero byte in either form.
    RecordBuffer b(m_xbaseRecord);
    b.bytes(s->keyExpression.data(), s->keyExpression.size());
    b.u8(0);
    if (m_stream.PutRecord(kRecKeyExpression, b)) return 1;
  }
  // Put just before the relation, so that the container name is known when the reader opens the
  // table.
  if (m_pDoc->xbase().m_containerMode && m_stream.PutStringRecord(kRecContainerName, s->containerName)) return 1;
  // The same answer decides on the tag text and on the number 112 or 111. The two must agree, as
  // the reader looks for a tag only under the tagged numbers.
  const bool tagged = !s->tagName.empty() || (s->fileFlags & (kFileCompactIndex | kFileIndexKind8));
  RecordBuffer b(m_xbaseRecord);
  b.u8(uint8_t(slot));
  b.u8(s->relationFlags);
  b.u8(link->tableSlot);
  // Only these kind bits are stored; with the name and the table slot they are what the reader
  // finds the link field by.
  b.u32(link->kind & kLinkKindBits);
  // The order of the texts is fixed by ReadRelationRecord: link name, table, index, tag if any,
  // alias. The alias is the one without a count and therefore has to be the last.
  m_stream.PutCountedString(b, link->name);
  m_stream.PutCountedString(b, TablePaths::PathRelativeTo(s->path, masterPath));
  // A key index is named by its alias: where it is built is this run's own.
  m_stream.PutCountedString(b, s->keyIndexFlag           ? std::string(s->alias) + ".kesx"
                               : s->isRecordNumberLink() ? std::string(s->indexName)
                                                         : std::string(TablePaths::PathRelativeTo(s->indexName, masterPath)));
  if (tagged) m_stream.PutCountedString(b, s->tagName);
  m_stream.PutString(b, s->alias);
  return m_stream.PutRecord((tagged ? kRecRelationTag : kRecRelation) | typeFlag, b);
}

// ======== Reading ========

void CKesRepIO::ResetXbaseReadState() {
  m_xbaseRead = XbaseReadState{};
  // A stored slot number maps to -1 until its relation has been read; the master is 0 on both
  // sides from the start.
  m_xbaseRead.slotOfStored.fill(-1);
  m_xbaseRead.slotOfStored[0] = 0;
}

// Gives -1 for a number outside the table as well as for a slot not read yet, so callers need one
// test only.
int CKesRepIO::XbaseSlotOfStored(int storedSlot) const {
  return storedSlot >= 0 && storedSlot < int(m_xbaseRead.slotOfStored.size()) ? m_xbaseRead.slotOfStored[size_t(storedSlot)]
                                                                              : -1;
}

// Returns the first match in list order, or null. Duplicates are passed over, names compare
// without regard to case, and a calculated field is looked for in the whole list, because it is
// not tied to the slot of a table.
FieldRecord* CKesRepIO::FindFieldInFile(uint32_t kind, std::string_view name, int slot) {
  const bool calculated = kind & kKindCalculated;
  // The calculated bit takes part in the comparison only when a calculated field is wanted.
  const uint32_t mask = kFindKindMask | (calculated ? uint32_t(kKindCalculated) : 0u);
  for (FieldRecord* f = m_pDoc->composite()->firstField(); f; f = f->nextInList) {
    if (f->isDuplicate() || (!calculated && f->tableSlot != slot)) continue;
    if ((f->kind & mask) == (kind & mask) && equalNoCase1252(f->name, name)) return f;
  }
  return nullptr;
}

// Only builds a name; whether the file exists shows when it is opened. Steps 6 and 7 use the
// folders of steps 1 and 2 with the extension changed, and step 4 returns the stored path
// unchanged.
std::string CKesRepIO::XbaseSearchCandidate(int step, const std::string& stored, bool isIndex) {
  std::string out = stored;
  const std::string& ext = engine().m_indexExt;
  switch (step) {
    case 1:
    case 6:
      m_tablePaths.BuildTablePathByKind(1, nullptr, stored, 0, nullptr);
      out = m_tablePaths.m_szPathBuffer;
      break;
    case 2:
    case 7:
      m_tablePaths.BuildTablePathByKind(2, nullptr, stored, 0, nullptr);
      out = m_tablePaths.m_szPathBuffer;
      break;
    case 8:
      m_tablePaths.BuildTablePathByKind(8, nullptr, stored, 0, nullptr);
      out = m_tablePaths.m_szPathBuffer;
      break;
    default:
      break;
  }
  // With the default extension ntx, an index stored as cust.idx is tried as cust.ntx in these
  // steps.
  if (isIndex && (step == 5 || step == 6 || step == 7)) out = withExtension(out, ext);
  return out;
}

// If the file cannot be reached the system's reason is given, otherwise the engine's text for the
// code. The reason stays empty when the engine has none.
void CKesRepIO::reportUnusableFile(const std::string& path, int code) {
  struct stat st {};
  std::string reason;
  if (::stat(path.c_str(), &st) != 0) reason = std::strerror(errno);
  else if (const char* text = m_pDoc->composite()->GetEngineErrorText(code)) reason = text;
  m_pDoc->messages().ShowErrorFormat(resourceString(kStrCannotOpenFile), fileProblem(path, reason));
}

// Tries one place after another until tryOpen returns 0, and then leaves the path that worked in
// path. The result 1 means that no file was chosen, and kReadStopped ends the read. A tryOpen that
// has already shown its message must return kReadStopped, or the search would go on.
int CKesRepIO::SearchXbaseFile(std::string& path, int firstStep, bool isIndex, bool isMaster,
                               const std::function<int(const std::string&)>& tryOpen) {
  const std::string stored = path;
  const std::string& ext = engine().m_indexExt;
  const std::string_view name = TablePaths::FileNamePart(stored);
  const size_t dot = name.rfind('.');
  // The steps with the extension are worth trying only for an index whose name does not have it
  // yet: cust.NTX gets none when the default is ntx, since case does not count.
  const bool extensionStep = isIndex && !ext.empty() &&
                             (dot == std::string_view::npos || !equalNoCase1252(name.substr(dot + 1), ext));
  // The first failing status is kept, so that the question to the user and the message of an
  // unattended run speak of the first place tried and not of a later guess.
  int firstFailure = 0;
  for (int step = firstStep, tries = 0; tries < 64; ++tries) {
    // The master table's own folder is no candidate for the master.
    if (step == 1 && isMaster && !isIndex) step = nextSearchStep(step, extensionStep);
    std::string candidate = stored;
    if (step == 3) {
      const int code = firstFailure ? firstFailure : 3091;
      candidate = path;
      if (LocateMissingXbaseFile(candidate, !isIndex, isMaster, code) != 0) {
        // Nobody chose another (an unattended run asks nobody): the run
        // names the file it could not use and why.
        if (m_pDoc->UnattendedRun()) {
          reportUnusableFile(path, code);
          m_tableRead.dataFailureTold = true;
        }
        return kReadStopped;
      }
      // An emptied name is an answer and not a failure, and the callers differ on it: the master
      // index is then left out, while a table stops the read.
      if (candidate.empty()) return 1;  // no file chosen: none
    } else {
      candidate = XbaseSearchCandidate(step, stored, isIndex);
    }
    // A step that yields no name counts as a failed try, and tryOpen is not called.
    const int status = candidate.empty() ? 3091 : tryOpen(candidate);
    if (status == kReadStopped) return kReadStopped;  // told already
    if (status == 0) {
      path = candidate;
      return 0;
    }
    // A reportable status ends the search at once, because the remaining folders are not meant to
    // hide it behind another file.
    if (CKesComposite::IsReportableStatus(status)) {
      ReportTableProblem(candidate, status);
      m_tableRead.dataFailureTold = true;
      return kReadStopped;
    }
    if (!firstFailure) firstFailure = status;
    // For tables of a container the other folders are skipped: after the first place the user is
    // asked.
    step = m_pDoc->xbase().m_containerMode ? 3 : nextSearchStep(step, extensionStep);
  }
  return kReadStopped;
}

// Hands the record on by its handler. Master and scope readers get the number without the variant
// flag; the table reader gets it whole and takes the flag off itself, since it also tests the full
// number.
int CKesRepIO::ReadXbaseRecord(int handler, uint32_t type, const uint8_t* data, uint32_t length, bool fileForm,
                               int revision) {
  ByteReader in(data, length);
  const uint32_t base = type & ~kRecordVariantFlag;
  if (handler == int(RecordHandler::MasterTable)) return readXbaseMasterRecord(base, in, fileForm, revision);
  if (handler == int(RecordHandler::DataSource)) return readXbaseScopeRecord(base, in);
  return readXbaseTableRecord(type, in, fileForm, revision);
}

// An empty path is a valid report without a master: the record counts as read, so an index record
// may follow. Otherwise the table is searched for, the scope is set to all its records and its
// fields are marked.
int CKesRepIO::openStoredMasterTable(std::string path) {
  KesCompositeXbase& x = engine();
  CKesComposite& c = *m_pDoc->composite();
  XbaseReadState& r = m_xbaseRead;
  r.masterRead = true;
  if (path.empty()) {
    m_pDoc->m_masterTablePath.clear();
    x.OpenXbaseRunFiles("", true, false);
    return 0;
  }
  m_pDoc->m_masterTablePath = path;
  auto tryOpen = [&](const std::string& candidate) { return x.OpenXbaseRunFiles(candidate, true, false); };
  // The search starts at the report's folder, or at the stored path once a record 52 has come.
  // Here no chosen file stops the read, because nothing can be opened without the master.
  const int found = SearchXbaseFile(path, r.reportFolder ? 8 : 4, false, true, tryOpen);
  if (found != 0) return found == 1 ? kReadStopped : found;
  // Set again, because the search may have found the table elsewhere or the user may have picked
  // another.
  m_pDoc->m_masterTablePath = path;
  XbaseFileSlot* m = x.fileSlot(0);
  // The scope starts as the whole table, 1 to 500 for 500 records; start and end records read
  // later narrow it.
  x.m_scopeStart = 1;
  x.m_scopeEnd = m ? m->recordCount : 0;
  for (FieldRecord* f = c.firstField(); f; f = f->nextInList) f->storedId = -1;
  // Scope keys are ignored until an index record has confirmed the key type.
  r.keyTypeMatches = false;
  r.masterNtx = false;
  m_currentSlot = 0;
  MarkFieldsOfSlot(0);
  return 0;
}

// Returns true with the new name in tag, and false when nobody can or does choose. The callers
// then open the same index again with that tag.
bool CKesRepIO::chooseMissingTag(const std::string& indexPath, std::string& tag) {
  const std::string said = formatMessageText(kTagMissing, {tag, std::string(TablePaths::FileNamePart(indexPath))});
  // Nobody chooses in an unattended run: the run says which tag it lacks.
  if (m_pDoc->UnattendedRun()) {
    m_pDoc->messages().ShowError(said);
    m_tableRead.dataFailureTold = true;
    return false;
  }
  // Said on the status bar; the user may pick another tag of the index.
  if (m_tablePaths.m_pathLinks.SetPrompt) m_tablePaths.m_pathLinks.SetPrompt(said);
  // Zeroed, so that a dialog that writes nothing reads as no choice.
  char chosen[kIndexTagBufferSize] = {};
  if (!m_pDoc->ChooseIndexTag(indexPath.c_str(), chosen) || !chosen[0]) return false;
  tag = chosen;
  return true;
}

// Says whether scope keys saved under the stored type can be used with the index now open. Binary
// indexes are judged mostly by length: a key of 8 bytes passes for any stored type, one of 4 for
// N, and C passes at any length. Other indexes need the same type; A is refused, and an NTX date
// must have length 8.
bool CKesRepIO::MasterKeyTypeMatches(char stored) const {
  const KesCompositeXbase& x = engine();
  const XbaseFileSlot* m = x.fileSlot(0);
  if (!m || !m->index) return false;
  const int length = x.m_masterKeyLength;
  if (m->readState & kReadBinaryKeys) return stored == 'C' || (stored == 'N' && length == 4) || length == 8;
  if (m->readState & kReadNtxKeys) return stored != 'A' && (stored != 'D' || length == 8) && stored == x.m_masterKeyType;
  return stored != 'A' && stored == x.m_masterKeyType;
}

int CKesRepIO::readMasterIndex(ByteReader& in) {
  KesCompositeXbase& x = engine();
  XbaseReadState& r = m_xbaseRead;
  if (!r.masterRead) return kNotReport;
  const char storedType = char(in.u8());
  // The stored key length is read past; the length of the index as opened is what counts.
  in.u16();
  if (!in.ok()) return kReadDamaged;
  std::string path;
  RecordTexts(in, true).toEnd(path);
  r.keyTypeMatches = false;
  XbaseFileSlot* m = x.fileSlot(0);
  // No master, no index name or type 0 all mean that there is no index. The scope is reset and the
  // read goes on.
  if (!m || m->path.empty() || path.empty() || storedType == 0) {
    x.ResetScope();
    return 0;
  }
  m_tablePaths.ResolveStoredPath(path);
  auto tryOpen = [&](const std::string& candidate) {
    // Status 3116 lets the user pick another tag and tries the same file again. If none is picked,
    // 3112 goes back to the search, which takes it as a failed candidate.
    for (;;) {
      const int status = x.OpenMasterIndex(candidate, 0, r.masterTag);
      if (status != 3116) return status;
      if (!chooseMissingTag(candidate, r.masterTag)) return 3112;
    }
  };
  const int found = SearchXbaseFile(path, 4, true, true, tryOpen);
  if (found == kReadStopped) return kReadStopped;
  if (found != 0 || !m->index) {
    x.ResetScope();
    return 0;
  }
  // The index stays open after a mismatch. Only the scope is reset, and keyTypeMatches stays off
  // so that the scope keys that follow are skipped.
  if (!MasterKeyTypeMatches(storedType)) {
    m_pDoc->messages().ShowWarning(resourceString(kStrIndexDiscrepancy));
    x.ResetScope();
    return 0;
  }
  // The stored type is taken over and the key buffers are made before keyTypeMatches goes on,
  // since the scope records copy straight into those buffers.
  x.m_masterKeyType = storedType;
  if (x.AllocateScopeKeys() != 0) return 3;
  r.keyTypeMatches = true;
  r.masterNtx = m->readState & kReadNtxKeys;
  return 0;
}

int CKesRepIO::readXbaseMasterRecord(uint32_t type, ByteReader& in, bool fileForm, int revision) {
  XbaseReadState& r = m_xbaseRead;
  KesDocXbase& d = m_pDoc->xbase();
  RecordTexts texts(in, fileForm);
  switch (type) {
    case kRecRelativeMaster:
    case kRecMasterPath: {
      // Record 52 marks a table that did not lie beside the report, so the search leaves the
      // report's folder out.
      if (type == kRecMasterPath) r.reportFolder = false;
      std::string path;
      if (!texts.wholeName(path)) return kReadDamaged;
      return openStoredMasterTable(path);
    }
    case kRecMasterIndex:
      return readMasterIndex(in);
    case kRecMasterTag: {
      std::string tag;
      if (!texts.last(tag)) return kReadDamaged;
      // Kept in the read state because the index is opened only when record 3 arrives; the slot
      // gets the name too if the master is already there.
      r.masterTag = tag;
      if (XbaseFileSlot* m = engine().fileSlot(0)) m->tagName = tag;
      return 0;
    }
    case kRecMasterAlias: {
      std::string alias;
      if (!texts.last(alias)) return kReadDamaged;
      // Library reports before revision 7 hold OEM text; the file form is taken as it is.
      if (!fileForm && revision < 7) oemToAnsi(alias);
      XbaseFileSlot* m = engine().fileSlot(0);
      // An alias that differs only in case leaves the one in the slot, and a longer one is cut to
      // the slot's buffer.
      if (m && !alias.empty() && !equalNoCase1252(alias, m->alias)) copyTextCut(m->alias, sizeof m->alias, alias);
      return 0;
    }
    case kRecContainer: {
      std::string path;
      if (!texts.last(path)) return kReadDamaged;
      d.m_containerPath = path;
      // An empty path switches the container mode off. The reading flag set below stays on until
      // FinishXbaseRead clears it.
      d.m_containerMode = !path.empty();
      d.m_readingReportFile = d.m_containerMode;
      // The container's tables are looked up by name as the read goes on.
      if (d.m_containerMode && m_pDoc->ReadDatabaseContainer(path).empty()) return kReadStopped;
      return 0;
    }
    case kRecContainerName: {
      std::string name;
      if (!texts.last(name)) return kReadDamaged;
      d.m_containerTableName = name;
      return 0;
    }
    default:
      // 59, 60 and 64 read as in the SQL edition.
      return ReadTableOrFieldRecord(int(RecordHandler::MasterTable), type, in.data(), uint32_t(in.size()), revision, 0,
                                    fileForm, r.masterKind, r.quote, r.masterOpened, r.pathAsStored);
  }
}

// A value that does not suit the open index is passed over with 0 and not treated as damage, so
// the report still opens with its default scope.
int CKesRepIO::readXbaseScopeRecord(uint32_t type, ByteReader& in) {
  KesCompositeXbase& x = engine();
  XbaseReadState& r = m_xbaseRead;
  const XbaseFileSlot* m = x.fileSlot(0);
  const bool low = type == kRecScopeLowKey || type == kRecScopeLowText || type == kRecScopeStart ||
                   type == kRecScopeLowField;
  switch (type) {
    case kRecScopeLowField:
    case kRecScopeHighField: {
      // The stored id is kept and turned into a field position in FinishXbaseRead, as fields may
      // still be added or deleted until then. Its top bit is dropped, which keeps it apart from
      // the negative value for no field.
      const uint32_t id = in.u32();
      if (!in.ok()) return kReadDamaged;
      (low ? r.scopeLowId : r.scopeHighId) = int32_t(id & 0x7FFFFFFF);
      return 0;
    }
    case kRecScopeStart:
    case kRecScopeEnd: {
      const uint32_t n = in.u32();
      if (!in.ok()) return kReadDamaged;
      // Record numbers apply only when there is no index; otherwise the limits set with the master
      // table stay.
      if (m && !m->index) (low ? x.m_scopeStart : x.m_scopeEnd) = n;
      return 0;
    }
    case kRecScopeLowKey:
    case kRecScopeHighKey: {
      const char t = x.m_masterKeyType;
      if (!r.keyTypeMatches || (t != 'C' && t != 'D' && t != 'A')) return 0;
      std::string& key = low ? x.m_scopeLowKey : x.m_scopeHighKey;
      const uint8_t* p = in.data();
      const size_t n = in.size();
      if (t != 'C' && n >= 8 && std::memcmp(p, kOpenLow, 7) == 0 && (p[7] == 0xFF || p[7] == 0x7F)) {
        // An open end: the key the buffers start with.
        std::string& other = low ? x.m_scopeHighKey : x.m_scopeLowKey;
        // AllocateScopeKeys sets both ends to their open state, so the other end, which may have
        // been read already, is saved and put back.
        const std::string kept = other;
        x.AllocateScopeKeys();
        other = kept;
        return 0;
      }
      std::fill(key.begin(), key.end(), '\0');
      // A text key keeps its last byte as zero: a buffer of 11 takes at most 10 bytes of the
      // record.
      const size_t room = t == 'C' ? key.size() - 1 : key.size();
      std::memcpy(key.data(), p, std::min(n, room));
      if (t == 'C') {
        // This writer's form ends with a zero and the byte 1; any other is
        // an older writer's: the high key loses its 0xFF filling, and
        // both are OEM texts.
        const bool ours = n >= 2 && p[n - 1] != 0 && std::memchr(p, 0, n - 1);
        if (!ours) {
          // The 0xFF filling has to be cut before the conversion, which would treat those bytes as
          // letters. A high key of SMITH followed by 0xFF bytes becomes SMITH.
          size_t len = strnlen(key.data(), key.size());
          if (!low)
            while (len && uint8_t(key[len - 1]) == 0xFF) key[--len] = '\0';
          oemToAnsi(key.data(), len);
        }
      }
      return 0;
    }
    case kRecScopeLowText:
    case kRecScopeHighText: {
      if (!r.keyTypeMatches || x.m_masterKeyType != 'N') return 0;
      std::string text;
      RecordTexts(in, true).toEnd(text);
      std::string& key = low ? x.m_scopeLowKey : x.m_scopeHighKey;
      std::fill(key.begin(), key.end(), '\0');
      if (r.masterNtx) {
        // The text and a zero byte must fit: a key length of 5 takes four characters. A longer
        // text brings the warning and leaves the key zeroed. An empty text or a lone 0xFF is an
        // open end and passes at any length.
        if (text.size() + 1 > size_t(x.m_masterKeyLength)) {
          if (!text.empty() && !(text.size() == 1 && uint8_t(text[0]) == 0xFF)) {
            m_pDoc->messages().ShowWarning(resourceString(kStrIndexDiscrepancy));
            return 0;
          }
        }
        // In an NTX index the open high end is a 0xFF byte, and the zeros filled in above already
        // make the open low end.
        if (text.empty() && !low) text = "\xFF";
        std::memcpy(key.data(), text.data(), std::min(text.size(), key.size() - 1));
      } else if (!text.empty()) {
        // A binary key: the number, and its text behind it.
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        if (end == text.c_str()) return 0;
        storeDouble(reinterpret_cast<uint8_t*>(key.data()), v);
        // WriteScopeRecords prefers this text to the number, so the value is saved again as it was
        // entered. A key of 20 bytes holds the number in 8, up to 11 of text and a closing zero.
        if (key.size() > 9) std::memcpy(key.data() + 8, text.data(), std::min(text.size(), key.size() - 9));
      } else if (key.size() >= 8) {
        // An open end: the lowest or highest key; the other end stays.
        storeDouble(reinterpret_cast<uint8_t*>(key.data()), low ? -DBL_MAX : DBL_MAX);
      }
      return 0;
    }
    default:
      return 0;
  }
}

// Records 71 and 148 only leave values in the read state; the relation record that follows uses
// them up.
int CKesRepIO::readXbaseTableRecord(uint32_t type, ByteReader& in, bool fileForm, int revision) {
  XbaseReadState& r = m_xbaseRead;
  const uint32_t base = type & ~kRecordVariantFlag;
  switch (base) {
    case kRecMatchLength:
      r.matchLength = in.u16();
      // Clears a key index left pending, so a key expression counts only if it comes after this
      // record.
      r.keyIndex = false;
      return in.ok() ? 0 : kReadDamaged;
    case kRecKeyExpression: {
      std::string text;
      RecordTexts(in, true).toEnd(text);
      r.keyExpression = text;
      r.keyIndex = true;
      return 0;
    }
    case kRecRelationOld:
    case kRecRelationTagOld:
    case kRecRelation:
    case kRecRelationTag: {
      const bool tag = base == kRecRelationTag || type == kRecRelationTagOld;
      // The kind has 16 bits only in a library record with one of the old numbers.
      const bool wide = fileForm || base == kRecRelation || base == kRecRelationTag;
      return ReadRelationRecord(in, fileForm, revision, tag, wide);
    }
    default:
      return 0;
  }
}

// Reads the whole record, finds or makes the link field, opens the table in a slot and defines the
// relation on its index. Parents must have been read before their children. A damaged record is
// refused before the document changes; after that a failure stops the read.
int CKesRepIO::ReadRelationRecord(ByteReader& in, bool fileForm, int revision, bool tag, bool wideFlags) {
  KesCompositeXbase& x = engine();
  CKesComposite& c = *m_pDoc->composite();
  XbaseReadState& r = m_xbaseRead;
  const uint8_t storedSlot = in.u8();
  const uint8_t flags = in.u8();
  const uint8_t tableNumber = in.u8();
  const uint32_t kind = wideFlags ? in.u32() : in.u16();
  RecordTexts texts(in, fileForm);
  std::string linkName, path, indexPath, tagName, alias;
  if (!in.ok() || !texts.counted(linkName) || !texts.counted(path) || !texts.counted(indexPath) ||
      (tag && !texts.counted(tagName)) || !texts.last(alias))
    return kReadDamaged;
  if (!fileForm && revision < 7) {
    oemToAnsi(path);
    // A leading 0xFF marks a link without an index file. It is no character, and converting it
    // would lose the mark.
    if (indexPath.empty() || uint8_t(indexPath[0]) != 0xFF) oemToAnsi(indexPath);
    oemToAnsi(alias);
  }
  // The parent is given by its stored number, which may differ from the slot the table got in this
  // read.
  const int parentSlot = r.slotOfStored[tableNumber];
  if (parentSlot < 0 || path.empty() || !r.masterRead) return kReadDamaged;

  // No link field: a table open without a relation.
  const bool unrelated = linkName.empty();
  FieldRecord* link = unrelated ? nullptr : FindFieldInFile(kind, linkName, parentSlot);
  // A calculated link field may not have been read yet. It gets a placeholder now, which
  // ResolveCalculatedLinks replaces at the end of the read.
  const bool pendingCalculation = !link && (kind & kKindCalculated);
  if (!link && !unrelated) {
    link = c.NewFieldRecord();
    if (!link) return 3;
    link->name = linkName;
    link->tableSlot = uint8_t(parentSlot);
    link->kind = kind & ~uint32_t(kKindCalculated);
    link->options |= kOptDoubtfulRelation;
    link->itemFlags = 0x80;
    link->width = 1;
  }

  // The table, into a new slot.
  int slot = -1;
  m_tablePaths.ResolveStoredPath(path);
  // The slot it was saved from when that one is free, so that a report
  // saved again writes the same numbers.
  auto openTable = [&](const std::string& candidate) {
    // The slot is taken at the first try and reused for further candidates; otherwise each failed
    // path would use up another one.
    if (slot < 0) slot = x.AllocateFileSlot(storedSlot);
    if (slot < 0) return 3121;
    int n = slot;
    return x.mfopen(candidate, &n, false, alias.empty() ? nullptr : alias.c_str());
  };
  const int opened = SearchXbaseFile(path, 4, false, false, openTable);
  if (opened != 0 || slot < 0) return kReadStopped;
  XbaseFileSlot* s = x.fileSlot(slot);
  MarkFieldsOfSlot(slot);
  m_currentSlot = slot;
  // From here on, relations hanging on this table can find it by its stored number.
  r.slotOfStored[storedSlot] = slot;
  // The slot's fields keep no stored ids past their relation.
  auto forgetStoredIds = [&] {
    for (FieldRecord* f = c.firstField(); f; f = f->nextInList)
      if (f->tableSlot == slot) f->storedId = -1;
  };
  if (unrelated) {
    // Pending values are dropped here too, so that they do not pass to the next relation.
    r.keyIndex = false;
    r.matchLength = -1;
    forgetStoredIds();
    return 0;
  }

  // The flag and the expression go into the slot before the relation is defined, because the key
  // index is named, built and reported from the slot.
  s->keyIndexFlag = r.keyIndex ? 1 : 0;
  s->keyExpression = r.keyIndex ? r.keyExpression : std::string();
  r.keyIndex = false;
  if (!indexPath.empty() && uint8_t(indexPath[0]) != 0xFF) m_tablePaths.ResolveStoredPath(indexPath);
  // An empty name is turned into the mark for a link without an index file, so the branches below
  // have one case less.
  if (indexPath.empty()) indexPath.assign(1, char(0xFF));

  // Scan wins when both flags are set: it gives 2, approximate alone 1, neither 0.
  const int relationKind = (flags & kRelScan) ? 2 : (flags & kRelApproximate) ? 1 : 0;
  const int linkPosition = c.IndexOfField(link);
  // Defines the relation on one index and serves as tryOpen for the search. Status 3119 builds the
  // key index, at most once, and 3116 asks for another tag; both then try again. Other statuses go
  // back to the caller, and kReadStopped means that the message has been shown.
  auto define = [&](const std::string& candidate) {
    std::string name = candidate;
    bool built = false;
    for (;;) {
      const int status = x.DefineRelation(slot, linkPosition, name, relationKind, uint8_t(flags & kRelNoMatchMask), 0,
                                          tagName);
      if (status == 3119) {
        // The key index is missing: built from the table, then tried again.
        std::string failure;
        if (!built && BuildLinkedIndex(*m_pDoc, slot, &failure)) {
          built = true;
          name = s->indexName;
          continue;
        }
        m_pDoc->messages().ShowError(failure.empty() ? KeyIndexFailureText(name, s->keyExpression, {}) : failure);
        return kReadStopped;
      }
      if (status != 3116) return status;
      if (!chooseMissingTag(name, tagName)) return 3112;
    }
  };
  if (s->keyIndexFlag) {
    // The key index is made anew from the table on every read.
    s->indexName = LinkKeyIndexPath(s->alias);
    // A file left from an earlier run is removed first, since it may not match the table as it is
    // now. The missing index then makes define build it.
    if (!s->indexName.empty()) std::remove(s->indexName.c_str());
    const int status = s->indexName.empty() ? 3119 : define(std::string(s->indexName));
    if (status == 3119) {
      m_pDoc->messages().ShowError(KeyIndexFailureText(s->indexName, s->keyExpression, {}));
      return kReadStopped;
    }
    if (status != 0) {
      if (status != kReadStopped && CKesComposite::IsReportableStatus(status)) ReportTableProblem(path, status);
      return kReadStopped;
    }
  } else if (uint8_t(indexPath[0]) == 0xFF) {
    const int status = define(indexPath);
    if (status != 0) {
      if (status != kReadStopped && CKesComposite::IsReportableStatus(status)) ReportTableProblem(path, status);
      return kReadStopped;
    }
  } else if (SearchXbaseFile(indexPath, 4, true, false, define) != 0) {
    return kReadStopped;
  }
  // This flag is not among the arguments of DefineRelation, so it is added once the relation
  // stands.
  s->relationFlags |= uint8_t(flags & kRelTerminateEmpty);
  // A negative value means that no record 71 came with this relation, and the length is derived
  // from the link field.
  if (r.matchLength >= 0) {
    s->matchLength = uint32_t(r.matchLength);
  } else {
    s->matchLength = 0;
    // A field shorter than the key matches by its own width: width 5 with a key of 10 gives 5, as
    // 6 is below 10. Width 9 gives 10, which is not below 10, and the length stays 0.
    if (!(link->kind & 0x30304) && link->width >= 0 && uint32_t(link->width) + 1 < s->keyLength)
      s->matchLength = uint32_t(link->width);
  }
  r.matchLength = -1;
  forgetStoredIds();
  if (pendingCalculation) r.pendingCalculatedLinks.emplace_back(slot, kind);
  return 0;
}

// Moves relations from their placeholder to the calculated field, once all fields are there. The
// list holds slots and not field positions, because each deletion shifts the positions; the link
// is looked up afresh for every entry.
void CKesRepIO::ResolveCalculatedLinks() {
  KesCompositeXbase& x = engine();
  CKesComposite& c = *m_pDoc->composite();
  for (const auto& [slot, kind] : m_xbaseRead.pendingCalculatedLinks) {
    XbaseFileSlot* s = x.fileSlot(slot);
    FieldRecord* placeholder = s ? c.FieldByIndex(uint32_t(s->linkField)) : nullptr;
    if (!placeholder || !(placeholder->options & kOptDoubtfulRelation)) continue;
    FieldRecord* calculation = FindFieldInFile(kind, placeholder->name, slot);
    // Without a matching calculation the placeholder stays, still marked doubtful, and the
    // relation keeps its link.
    if (!calculation || calculation == placeholder) continue;
    const int gone = s->linkField;
    // All slots linked through the placeholder are moved, so that none points at its position once
    // it is deleted.
    for (int i = 1; i < kFileSlots; ++i)
      if (XbaseFileSlot* other = x.fileSlot(i); other && other->linkField == gone)
        other->linkField = c.IndexOfField(calculation);
    // The placeholder leaves the list; the deletion moves the link
    // positions after it down.
    c.DeleteField(placeholder, 0);
  }
  m_xbaseRead.pendingCalculatedLinks.clear();
}

// Closes the read once the records are in. The calculated links come first, because deleting
// placeholders moves field positions, and the scope fields are turned into positions only
// afterwards. The levels are checked before the relation tree is built from them.
int CKesRepIO::FinishXbaseRead() {
  KesCompositeXbase& x = engine();
  XbaseReadState& r = m_xbaseRead;
  m_pDoc->xbase().m_readingReportFile = false;
  ResolveCalculatedLinks();
  // An id stays negative when the report had no such record, and the scope end then keeps the
  // field it has.
  if (r.scopeLowId >= 0) x.m_scopeLowField = FieldIndexOfStoredId(r.scopeLowId);
  if (r.scopeHighId >= 0) x.m_scopeHighField = FieldIndexOfStoredId(r.scopeHighId);
  // The relations read must form one tree under the master.
  if (x.ComputeRelationLevels() != 0) return kReadDamaged;
  x.BuildRelationTree();
  x.MarkPartialKeyFiles();
  return 0;
}

}  // namespace kes
