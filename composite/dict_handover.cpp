/*
** Fields named with their table, shortened paths, and the hand-over of a
** table's or a calculation's definition to the outside dictionary
** programs and viewers. A hand-over file is written owner-only into the
** user's temporary folder, where it outlives the program; the program is
** started by name from the program's folder, without a shell, with each
** value as an argument of its own. A dictionary program that is not
** installed leaves only the hand-over file behind, without a message (the
** hand-overs are made on their own, whenever a table comes); a viewer the
** user asked for that does not start is named in a message.
*/
#include <cstdio>
#include <cstring>

#include "composite/composite.h"
#include "composite/data_access.h"
#include "data/xbase/composite_xbase.h"
#include "model/table_slot.h"
#include "platform/char_case.h"
#include "platform/edition.h"
#include "platform/helpers.h"
#include "platform/library_manager.h"
#include "platform/tempfiles.h"

namespace kes {

namespace {

char typeLetter(const FieldRecord* f) {
  static constexpr std::pair<uint32_t, char> kLetters[] = {
      {kKindNumeric, 'N'}, {kKindLogical, 'L'}, {kKindMemo, 'M'}, {kKindDate, 'D'},
      {kKindTime, 'T'},    {kKindDateTime, 'X'}};
  for (auto [bit, letter] : kLetters)
    if (f->kind & bit) return letter;
  return 'C';
}

std::string fieldLine(const FieldRecord* f) {
  char line[160];
  char letter = typeLetter(f);
  int n = std::snprintf(line, sizeof line, "%-80s%c", toUpper1252(f->name).c_str(), letter);
  if (n < 0) return {};
  std::string out(line);
  if (letter == 'C') std::snprintf(line, sizeof line, "%10i%10s", int(f->width), "");
  else if (letter == 'N') std::snprintf(line, sizeof line, "%10i%10i", int(f->width), int(f->decimals));
  else std::snprintf(line, sizeof line, "%20s", "");
  return out + line;
}

}  // namespace

std::string CKesComposite::QualifiedFieldName(const FieldRecord* field) const {
  if (!field) return {};
  if (field->tableSlot & 0x80) return field->name;
  // The Xbase edition's tables are the engine's file slots.
  if (isXbase()) {
    const std::string alias = tableAlias(field->tableSlot);
    return alias.empty() ? std::string(field->name) : alias + "->" + field->name;
  }
  TableSlot* t = m_slots[field->tableSlot];
  if (!t) return field->name;
  return std::string(m_fullTableNames ? t->path : t->alias) + "." + field->name;
}

std::string CKesComposite::TableFileName(const TableSlot& t) const { return tableFileName(t.path); }

std::string CKesComposite::tableFileName(std::string_view path) const {
  std::string name(path);
  size_t cut = name.find_last_of("\\:/");
  if (cut != std::string::npos) name.erase(0, cut + 1);
  std::string quote = const_cast<CKesComposite*>(this)->dataAccess().GetIdentifierQuote();
  if (!quote.empty())
    for (size_t at; (at = name.find(quote)) != std::string::npos;) name.erase(at, quote.size());
  return toUpper1252(name);
}

bool CKesComposite::CreateDictTempFile() {
  // The program handed the file may read it after this one has ended.
  m_dictFile = createKeptTempFile("dict", "tmp");
  m_dictText.clear();
  if (m_dictFile.empty()) return false;
  AddDictLine(m_pHost ? m_pHost->catalogueText() : std::string());
  return true;
}

void CKesComposite::AddDictLine(std::string_view text) {
  m_dictText.append(text);
  m_dictText += "\r\n";
}

bool CKesComposite::closeDictFile() {
  std::FILE* f = std::fopen(m_dictFile.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(m_dictText.data(), 1, m_dictText.size(), f) == m_dictText.size();
  return std::fclose(f) == 0 && ok;
}

// The path of a table slot (1-99 and the master); the Xbase edition's
// tables are the engine's file slots.
std::string CKesComposite::tablePathOf(int slot) const {
  if (slot < 0 || slot >= 100) return {};
  if (isXbase()) {
    const XbaseFileSlot* file = m_xbase.fileSlot(slot);
    return file ? file->path : std::string();
  }
  const TableSlot* t = m_slots[size_t(slot)];
  return t ? std::string(t->path) : std::string();
}

int CKesComposite::DumpTableFields(int slot, std::string_view xbaseText) {
  if (!m_pHost || m_pHost->dictionary() == 0) return 0;
  TableSlot* t = slot >= 0 && slot < 100 ? m_slots[size_t(slot)] : nullptr;
  const XbaseFileSlot* file = isXbase() ? m_xbase.fileSlot(slot) : nullptr;
  const std::string path = tablePathOf(slot);
  if (path.empty() || !CreateDictTempFile()) return 0;
  AddDictLine(tableFileName(path));
  if (isXbase()) {
    AddDictLine("X");
  } else {
    AddDictLine("S");
    std::string source = dataAccess().DataSourceName(t->dataSource);
    AddDictLine(source.empty() ? dataAccess().DataSourceName(-1) : source);
  }
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) {
    if (f->tableSlot != slot || (f->kind & (kKindCalculated | kKindNotColumn | kKindDuplicate))) continue;
    AddDictLine(fieldLine(f));
    if (f->kind & kKindNeeded) continue;
    if (f->dictWidth) f->width = f->dictWidth;
    if (f->dictFormat) f->format = f->dictFormat;
    if (f->dictDecimals) f->decimals = uint8_t(f->dictDecimals - 1);
    switch (f->dictAlign) {
      case 'C': m_pHost->SetItemAlignment(f, 1); break;
      case 'L': m_pHost->SetItemAlignment(f, 0); break;
      case 'R': m_pHost->SetItemAlignment(f, 2); break;
      default: break;
    }
  }
  if (!closeDictFile()) return 0;
  StartDictProgram("hollisk");
  if (file) dumpIndexDefinition(*file, xbaseText);
  return 1;
}

namespace {

// The index kind letter of the hand-over: F for the FoxPro kinds, M for
// the files of several tags, S for a single-key file.
char indexKindLetter(uint32_t kind) {
  switch (kind) {
    case IndexKindIdx:
    case IndexKindCompactIdx:
    case IndexKindCdx: return 'F';
    case IndexKindMdx:
    case IndexKindWdxTag:
    case IndexKindNsx: return 'M';
    default: return 'S';
  }
}

}  // namespace

void CKesComposite::dumpIndexDefinition(const XbaseFileSlot& file, std::string_view text) {
  // Only an open index of the file is handed over (a record-number link
  // has none).
  if (!file.index || file.indexName.empty() || file.isRecordNumberLink()) return;
  char letter = 0;
  std::string expression;
  int expressionLength = 0, keyLength = 0, unique = 0, descending = 0;
  if (m_indexReader.ReadIndexHeader(file.index, &letter, &expression, &expressionLength, &keyLength, &unique,
                                    &descending) != 0)
    return;
  // The key field: the table's field that the key expression names (a
  // text key of a number, as NTX keeps it, is still a number's key).
  while (!expression.empty() && (expression.back() == ' ' || expression.back() == 0)) expression.pop_back();
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList)
    if (f->fileSlot == file.number && !(f->kind & (kKindCalculated | kKindNotColumn)) &&
        equalNoCase1252(f->name, expression))
      letter = typeLetter(f);
  if (!CreateDictTempFile()) return;
  AddDictLine(tableFileName(file.path));
  AddDictLine(tableFileName(file.indexName));
  AddDictLine(text);
  AddDictLine(std::string(1, indexKindLetter(file.index->kind)));
  AddDictLine(std::string(1, letter ? letter : 'C'));
  AddDictLine(file.tagName.empty() ? expression : file.tagName);
  if (closeDictFile()) StartDictProgram("bristane");
}

int CKesComposite::DumpCalcDefinition(FieldRecord* field) {
  if (!m_pHost || m_pHost->dictionary() == 0 || !field || (field->tableSlot & 0x80)) return 0;
  const std::string path = tablePathOf(field->tableSlot);
  if (path.empty() || !CreateDictTempFile()) return 0;
  char letter = typeLetter(field);
  AddDictLine(tableFileName(path));
  AddDictLine(toUpper1252(field->name));
  AddDictLine(dataAccess().DataSourceName(-1));
  AddDictLine(field->comment);
  AddDictLine(std::string(1, letter));
  AddDictLine(std::to_string(field->width));
  AddDictLine(letter == 'N' ? std::to_string(field->decimals) : std::string());
  std::string_view text = field->expressionText;
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  for (size_t at = 0; at < text.size(); at += 254) AddDictLine(text.substr(at, 254));
  if (!closeDictFile()) return 0;
  StartDictProgram("travenel");
  return 1;
}

bool CKesComposite::startOutsideProgram(std::unique_ptr<Process>& process, std::string_view name,
                                        const std::vector<std::string>& args) {
  const std::string& dir = libraryManager().programDirectory();
  // The last program's information is dropped (the program runs on).
  process = std::make_unique<Process>();
  // Started without waiting; a program that is not there says nothing.
  return process->start(dir + std::string(name), args, dir);
}

bool CKesComposite::StartDictProgram(std::string_view name) {
  if (startOutsideProgram(m_dictProcess, name, {m_dictFile})) return true;
  // Nobody reads the file: it goes, or one is left behind at every
  // hand-over while the program is not installed.
  std::remove(m_dictFile.c_str());
  return false;
}

bool CKesComposite::startViewer(std::unique_ptr<Process>& process, std::string_view name, std::string_view what,
                                const std::vector<std::string>& args) {
  if (startOutsideProgram(process, name, args)) return true;
  if (m_pHost) {
    const std::string reason = process && !process->error().empty() ? process->error() : std::string("not started");
    m_pHost->ShowErrorFormat(nullptr, "Cannot start %s",
                             std::string(what) + " " + libraryManager().programDirectory() + std::string(name) + ": " +
                                 reason);
  }
  return false;
}

bool CKesComposite::ShowFieldInViewer(const FieldRecord* field) {
  if (!field || (field->tableSlot & 0x80)) return false;
  const TableSlot* t = m_slots[field->tableSlot];
  // A related file of the Xbase edition has no table slot: the engine's
  // file slot names it.
  const XbaseFileSlot* file = !t && isXbase() && field->fileSlot >= 0 ? m_xbase.fileSlot(field->fileSlot) : nullptr;
  const std::string_view path = t ? std::string_view(t->path) : file ? std::string_view(file->path) : std::string_view();
  if (path.empty()) return false;
  std::vector<std::string> args = {m_pHost ? m_pHost->catalogueText() : std::string(), tableFileName(path),
                                   toUpper1252(field->name)};
  if (!isXbase() && t) {
    std::string source = dataAccess().DataSourceName(t->dataSource);
    args.push_back(source.empty() ? dataAccess().DataSourceName(-1) : source);
  }
  return startViewer(m_fieldViewerProcess, "marrowin", "the dictionary field viewer", args);
}

bool CKesComposite::ShowTableLinksViewer(std::string_view first, std::string_view second) {
  auto namePart = [](std::string_view p) {
    size_t cut = p.find_last_of("\\/");
    return std::string(cut == std::string_view::npos ? p : p.substr(cut + 1));
  };
  return startViewer(m_linksViewerProcess, "quillet", "the table links viewer", {namePart(first), namePart(second)});
}

// A report's own statement reads the database's drive; otherwise each
// table's drive counts, the database's for a table without one.
uint32_t CKesComposite::DataDriveMask() {
  DataAccess& data = dataAccess();
  if (!data.UsesFileTables()) return 0;
  const uint32_t database = data.DatabaseDriveMask();
  if (data.ReportStatement()) return database;
  uint32_t mask = 0;
  for (const TableSlot* t : m_slots) {
    if (!t) continue;
    const uint32_t own = driveMaskOfPath(t->path);
    mask |= own ? own : database;
  }
  return mask;
}

// ---- Record feed of the report wizard bridge ----

// Every field is read: the value buffers are made for all of them and the
// master table's records read from the first (SQL: a fresh result set).
int CKesComposite::BeginRecordFeed() {
  m_recordFeedActive = true;
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) {
    f->kind |= kKindNeeded;
    f->keepPrevious = 0;
  }
  DataAccess& data = dataAccess();
  int status = 0;
  if (isXbase()) {
    FreeValueBuffers();
    if (PrepareFieldsForRun() || xbase().PrepareFilesForRun(true) || BuildQueryTree() || OpenRunData(true))
      status = 3121;
  } else {
    if (data.ResultSetOpen()) data.CloseResultSet();
    status = data.OpenResultSet();
  }
  if (status != 0) {
    m_recordFeedActive = false;
    return status;
  }
  std::string path = m_pHost ? m_pHost->componentsFile() : std::string();
  OpenRecordFileForRead(&path);
  return 0;
}

int CKesComposite::NextFeedRecord() { return FetchNextRecord(nullptr); }

int CKesComposite::EndRecordFeed() {
  m_recordFeedActive = false;
  ResetRecordRangeAll();
  OpenRunData(false);
  dataAccess().CloseResultSet();
  FreeValueBuffers();
  return 0;
}

}  // namespace kes
