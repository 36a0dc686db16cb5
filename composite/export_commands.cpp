/*
 * Keeps a composite's export commands in owned slots, lets plug-ins configure them, and runs one
 * by exporting the report and starting a program on the result. A plug-in adds a slot, sets its
 * output file, command line and run flags, walks the field list and picks fields; RunExportCommand
 * then uses all of this. The field list, its filter and cursor, and the selection belong to the
 * composite, not to a slot, so the commands share them. A run changes the report's own settings in
 * place and puts them back after the export, before the program is started.
 */
#include "composite/export_commands.h"

#include <cstring>
#include <new>

#include "composite/composite.h"
#include "data/xbase/composite_xbase.h"
#include "data/xbase/file_slot.h"
#include "platform/edition.h"
#include "model/table_slot.h"
#include "platform/char_case.h"
#include "platform/helpers.h"
#include "platform/library_manager.h"
#include "platform/paths.h"

namespace kes {

// A quote only switches grouping on or off and is dropped, so it can stand inside a word: "a b"c
// "" d gives three words, a bc, an empty one, and d. The inWord flag is what keeps the empty
// quoted word, and an unclosed quote runs to the end of the line.
std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

// ---- The slots ----

ExportCommand* CKesComposite::GetExportCommand(int index) const {
  // Accepts all 32 slots, while the searches below stop at 30; slots 30 and 31 can be reached by
  // index only.
  return index >= 0 && index < kExportSlots ? m_exportCommands[size_t(index)] : nullptr;
}

bool CKesComposite::HasExportCommands() const {
  for (int i = 0; i < kExportSearchSlots; ++i)
    if (m_exportCommands[size_t(i)]) return true;
  return false;
}

bool CKesComposite::ExportCommandsFull() const {
  for (int i = 0; i < kExportSearchSlots; ++i)
    if (!m_exportCommands[size_t(i)]) return false;
  return true;
}

// The slots own their commands. The plug-in field list and the selection go too, so a later
// NextPluginField answers kExpNothing until FirstPluginField builds the list again.
void CKesComposite::FreeExportCommands() {
  for (ExportCommand*& e : m_exportCommands) {
    delete e;
    e = nullptr;
  }
  m_pluginFields.clear();
  m_pluginSelection.clear();
  m_hasPluginFields = false;
}

// Answers the slot of the new command, or -1. A name already present answers its existing slot and
// leaves that slot's source as it was.
int CKesComposite::AddExportCommand(std::string_view name, std::string_view source) {
  m_exportCommandRan = false;
  if (name.empty() || source.empty()) return -1;
  int free = -1;
  for (int i = 0; i < kExportSearchSlots; ++i) {
    ExportCommand* e = m_exportCommands[size_t(i)];
    if (e && name == e->name) return i;
    // Only the first free slot is noted and the search goes on, because the same name may still
    // stand in a later slot.
    if (!e && free < 0) free = i;
  }
  // A name of 64 bytes or more is refused rather than cut, since a cut name would no longer match
  // itself in the search above. The source is cut to fit instead.
  if (free < 0 || name.size() >= kExportNameSize) return -1;
  auto* e = new (std::nothrow) ExportCommand;
  if (!e) return -1;
  copyTextCut(e->name, sizeof e->name, name);
  copyTextCut(e->source, sizeof e->source, source);
  m_exportCommands[size_t(free)] = e;
  return free;
}

// The walk's position is kept in the composite, so only one walk can be under way at a time.
// Unless all is set, commands not marked selected are passed over.
bool CKesComposite::FirstExportCommand(ExportCommandView* out, bool all) {
  m_exportIterator = 0;
  return NextExportCommand(out, all);
}

bool CKesComposite::NextExportCommand(ExportCommandView* out, bool all) {
  while (m_exportIterator < kExportSearchSlots) {
    int i = m_exportIterator++;
    ExportCommand* e = m_exportCommands[size_t(i)];
    if (!e || (!all && !e->selected)) continue;
    if (out) *out = {i, e->value, e, e->source, uint16_t(e->data.size()), e->data.data()};
    return true;
  }
  return false;
}

const char* CKesComposite::GetExportCommandText(int index) const {
  ExportCommand* e = GetExportCommand(index);
  // The text begins after the source's first character, so a source of one character gives an
  // empty text and an empty source gives null.
  return e && e->source[0] ? e->source + 1 : nullptr;
}

// Derives each command's value from the host's export type: types 100 to 129 stand for slots 0 to
// 29, so type 103 sets the value in slot 3 and clears it elsewhere.
void CKesComposite::SelectExportCommand() {
  for (ExportCommand* e : m_exportCommands)
    if (e) e->value = 0;
  int type = m_pHost ? m_pHost->exportType() : 0;
  if (type >= 100 && type <= 129)
    if (ExportCommand* e = GetExportCommand(type - 100)) e->value = 1;
}

ExportCommand* CKesComposite::CurrentExportCommand() const {
  int type = m_pHost ? m_pHost->exportType() : 0;
  return type > 99 ? GetExportCommand(type - 100) : nullptr;
}

// Cuts the caller's text at its first tab, then answers 100 plus the slot of the command with that
// name, or 0.
int CKesComposite::FindExportCommandType(std::string& text) const {
  size_t tab = text.find('\t');
  if (tab != std::string::npos) text.resize(tab);
  for (int i = 0; i < kExportSearchSlots; ++i) {
    ExportCommand* e = m_exportCommands[size_t(i)];
    // Stopping at the first gap relies on the slots being filled from the lowest free one up and
    // freed all together, as AddExportCommand and FreeExportCommands do.
    if (!e) break;
    if (text == e->name) return 100 + i;
  }
  return 0;
}

// Treats each command's data as lines and replaces those that equal the old name as a whole,
// ignoring case. With Qty renamed to Count, the line "qty" changes but "Qty2" does not. Other
// lines and a final line feed are kept.
int CKesComposite::RenameInExportCommands(std::string_view oldName, std::string_view newName) {
  if (oldName.empty() || newName.empty() || oldName == newName) return 1;
  for (ExportCommand* e : m_exportCommands) {
    if (!e || e->data.empty()) continue;
    std::string text(e->data.begin(), e->data.end()), out;
    size_t at = 0;
    bool changed = false;
    while (at <= text.size()) {
      size_t end = text.find('\n', at);
      std::string_view line = std::string_view(text).substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (equalNoCase1252(line, oldName)) {
        out += newName;
        changed = true;
      } else {
        out += line;
      }
      if (end == std::string::npos) break;
      out += '\n';
      at = end + 1;
    }
    // Data that would outgrow 65,535 bytes keeps its old text, because lengths are handed out as
    // 16-bit numbers.
    if (changed && out.size() <= 0xFFFF) e->data.assign(out.begin(), out.end());
  }
  return 1;
}

// ---- The callbacks' operations ----

int CKesComposite::SetExportCommandFieldTypes(int index, uint32_t bits) {
  ExportCommand* e = GetExportCommand(index);
  if (!e) return kExpBadIndex;
  e->fieldTypes = bits;
  static constexpr std::pair<uint32_t, uint32_t> kMap[] = {
      {kExpFieldMemo, kKindMemo},         {kExpFieldNumeric, kKindNumeric},   {kExpFieldLogical, kKindLogical},
      {kExpFieldDate, kKindDate},         {kExpFieldDateTime, kKindDateTime}, {kExpFieldTime, kKindTime}};
  // The filter is rebuilt from nothing and holds for the composite, so the last call decides what
  // NextPluginField returns, whichever slot it named. Character fields have no kind bit of their
  // own and need the separate flag. With no bits set, no field passes.
  m_pluginFieldFilter = 0;
  for (auto [bit, kind] : kMap)
    if (bits & bit) m_pluginFieldFilter |= kind;
  m_pluginFilterChar = bits & kExpFieldChar;
  return 0;
}

bool CKesComposite::pluginFieldPasses(const FieldRecord* f) const {
  // No type bit left after masking means a character field.
  uint32_t typeBits = f->kind & (kKindTypeMask | kKindMemo);
  if (typeBits & m_pluginFieldFilter) return true;
  return typeBits == 0 && m_pluginFilterChar;
}

int CKesComposite::SetExportCommandRunFlags(int index, uint32_t flags) {
  ExportCommand* e = GetExportCommand(index);
  if (!e) return kExpBadIndex;
  e->runFlags = flags;
  // The selection starts afresh here, so a plug-in must set the run flags before it selects
  // fields.
  m_pluginSelection.clear();
  return 0;
}

// Lists the fields table by table, though each position is the field's place in the whole field
// list. Fields left out still count, so positions can have gaps: if the second of three fields is
// excluded, the others have positions 0 and 2.
void CKesComposite::buildPluginFields() {
  m_pluginFields.clear();
  int position = 0;
  std::vector<std::pair<int, FieldRecord*>> all;
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) all.push_back({position++, f});
  // The open tables: the Xbase edition's are its file slots.
  const int slots = isXbase() ? kFileSlots : int(m_slots.size());
  for (int s = 0; s < slots; ++s) {
    const char* alias = nullptr;
    if (isXbase()) {
      if (const XbaseFileSlot* x = xbase().fileSlot(s)) alias = x->alias;
    } else if (const TableSlot* t = m_slots[size_t(s)]) {
      alias = t->alias;
    }
    if (!alias) continue;
    for (auto [index, f] : all) {
      // Fields with a table slot above 100 are listed under the first table's alias; they are
      // missing when slot 0 has no alias.
      bool inSlot = f->tableSlot == s || (s == 0 && f->tableSlot > 100);
      if (!inSlot || f->isDuplicate() || (f->kind & (kKindPageNo | kKindOnTotal)) || f->isTotal() ||
          (f->options & kOptDoubtfulRelation) || f->name.empty())
        continue;
      PluginField p;
      copyTextCut(p.table, sizeof p.table, alias);
      p.name = f->name;
      p.text = m_pHost ? m_pHost->FieldListLine(f) : f->name;
      if (p.text.rfind("  ", 0) == 0) p.text.erase(0, 2);
      p.position = index;
      p.field = f;
      m_pluginFields.push_back(std::move(p));
    }
  }
  m_hasPluginFields = true;
}

// Builds the list anew and returns its first field that passes the filter. An empty list answers
// kExpNothing, while a list whose fields are all filtered out answers 1, as at the end of a walk.
int CKesComposite::FirstPluginField(char* table, char* name, char* text, int* position) {
  if (!table || !name) return kExpBadPointer;
  buildPluginFields();
  if (m_pluginFields.empty()) return kExpNothing;
  m_pluginCursor = 0;
  return NextPluginField(table, name, text, position);
}

int CKesComposite::NextPluginField(char* table, char* name, char* text, int* position) {
  if (!m_hasPluginFields) return kExpNothing;
  while (m_pluginCursor < m_pluginFields.size()) {
    const PluginField& p = m_pluginFields[m_pluginCursor++];
    if (!pluginFieldPasses(p.field)) continue;
    if (table) copyTextCut(table, kPluginTableSize, p.table);
    if (name) copyTextCut(name, kPluginNameSize, p.name);
    if (text) copyTextCut(text, kPluginTextSize, p.text);
    if (position) *position = p.position;
    return 0;
  }
  return 1;
}

// Looks the field up in the list FirstPluginField built, so that call must come first. The table
// is compared without case, the name exactly, and the type filter is not applied.
int CKesComposite::SelectPluginField(int index, const char* table, const char* name, int kind, bool append) {
  if (!GetExportCommand(index)) return kExpBadIndex;
  if (!table || !name) return kExpBadPointer;
  const PluginField* found = nullptr;
  for (const PluginField& p : m_pluginFields)
    if (equalNoCase1252(p.table, table) && p.name == name) {
      found = &p;
      break;
    }
  if (!found) return kExpNotFound;
  // Cleared only once the field is found, so a wrong name leaves the earlier selection alone.
  if (!append) m_pluginSelection.clear();
  try {
    m_pluginSelection.push_back({kind, found->field});
  } catch (const std::bad_alloc&) {
    return kExpNoMemory;
  }
  return 0;
}

int CKesComposite::SetExportCommandOutputFile(int index, const char* text) {
  ExportCommand* e = GetExportCommand(index);
  if (!e) return kExpBadIndex;
  // Null and empty text both mean no output file, and RunExportCommand then refuses to run the
  // command.
  e->hasOutputFile = text && *text;
  e->outputFile = e->hasOutputFile ? text : "";
  return 0;
}

int CKesComposite::SetExportCommandLine(int index, const char* text, int showMode, bool fromFile) {
  ExportCommand* e = GetExportCommand(index);
  if (!e) return kExpBadIndex;
  e->hasCommandLine = text && *text;
  e->commandLine = e->hasCommandLine ? text : "";
  e->commandLineFromFile = fromFile;
  e->showMode = showMode;
  return 0;
}

int CKesComposite::SetExportCommandData(int index, int length, const void* bytes) {
  ExportCommand* e = GetExportCommand(index);
  if (!e) return kExpBadIndex;
  if (length <= 0 || !bytes) {
    e->data.clear();
    return 0;
  }
  if (length > 0xFFFF) return kExpNoMemory;
  try {
    e->data.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length);
  } catch (const std::bad_alloc&) {
    return kExpNoMemory;
  }
  return 0;
}

// Gives out a pointer into the slot's own buffer, not a copy; it must not be used after the data
// is set or renamed again, or the slot is freed.
int CKesComposite::GetExportCommandData(int index, uint16_t* length, const void** data) const {
  ExportCommand* e = GetExportCommand(index);
  if (!e) return kExpBadIndex;
  if (!length || !data) return kExpBadPointer;
  *length = uint16_t(e->data.size());
  *data = e->data.empty() ? nullptr : e->data.data();
  return 0;
}

int CKesComposite::SetExportCommandValue(int index, int value, int mode) {
  ExportCommand* e = GetExportCommand(index);
  if (!e) return kExpBadIndex;
  e->value = value;
  // Mode 1 also selects the command, which makes it visible to a walk without all and marks the
  // report modified. Other modes leave an earlier selection mark in place.
  if (mode == 1) {
    e->selected = 1;
    if (m_pHost) m_pHost->SetModifiedFlag(true);
  }
  return 0;
}

int CKesComposite::GetPluginFieldPrompt(const char* table, const char* name, int position, char* text,
                                        int size) {
  if (text && size > 0) text[0] = 0;
  for (const PluginField& p : m_pluginFields)
    if (table && name && equalNoCase1252(p.table, table) && p.name == name && p.position == position) {
      if (text && size > 0) copyTextCut(text, size_t(size), p.text);
      return 0;
    }
  return kExpNotFound;
}

// ---- Running a command ----

int CKesComposite::startExportProgram(const ExportCommand& e) {
  std::vector<std::string> words = SplitCommandLine(e.commandLine);
  if (words.empty()) return 2;
  std::string program = words.front();
  if (e.commandLineFromFile) {
    // The report names the program: only one of ours, by its bare name.
    if (program.find_first_of("/\\") != std::string::npos || program.find("..") != std::string::npos)
      return 2;
    std::vector<std::string> folders = {libraryManager().programDirectory()};
    for (const std::string& f : systemFolders()) folders.push_back(f);
    std::string found;
    // The first folder that holds the file wins, the program's own folder before the system ones.
    // Folder and name are joined as they stand, so each folder must end in its separator.
    for (const std::string& folder : folders)
      if (found.empty() && pathExists(folder + program) && !isDirectory(folder + program)) found = folder + program;
    if (found.empty()) return 2;
    program = found;
  }
  words.erase(words.begin());
  m_exportProcess = std::make_unique<Process>();
  if (m_exportProcess->start(program, words)) return 33;
  return m_exportProcess->error().find("No such file") != std::string::npos ? 2 : 0;
}

int CKesComposite::RunExportCommand(int index) {
  ExportCommand* e = GetExportCommand(index);
  if (!e) return kExpBadIndex;
  if (!e->hasOutputFile) {
    m_exportCommandRan = false;
    return kExpNothing;
  }
  ExportRunSettings x;
  if (!m_pHost || !m_pHost->exportRunSettings(x)) return kExpNotFound;
  int groups = 0;
  // Kind 10 entries are the group fields; their number gives the total level and the setting
  // letter below.
  for (const PluginSelection& s : m_pluginSelection) groups += s.kind == 10;
  if ((e->runFlags & kExpRunFieldSelection) && m_pluginSelection.empty()) return kExpNothing;
  // Nine group entries would need a reset level the report does not have.
  if ((e->runFlags & kExpRunGroups) && groups >= 9) return kExpNotFound;

  // Picks which of the host's three file names the run borrows; when both type flags are set, type
  // 1 wins.
  int type = (e->runFlags & kExpRunType1) ? 1 : (e->runFlags & kExpRunType2) ? 2 : 0;
  const uint8_t savedType = *x.type;
  const std::string savedFile = x.files[type];
  const uint8_t savedSetting = type == 1 ? *x.option1 : *x.option2;
  uint8_t& setting = type == 1 ? *x.option1 : *x.option2;
  x.files[type] = e->outputFile;
  std::vector<FieldRecord*> made;
  // Removes the run's helper fields along with whatever depends on them: mark, spread the mark to
  // dependents, delete, then rebuild the reading order for the shorter list. A failed spread shows
  // a message but does not stop the deletion.
  auto removeMade = [&] {
    for (FieldRecord* f : made) f->kind |= kKindWorkMark;
    if (MarkDependentsChecked() != 0) ShowEngineMessage(3126);
    DeleteMarkedFields();
    BuildReadingOrder(false);
  };
  if (e->runFlags & kExpRunFieldSelection) {
    if (type != 0) setting = '<';
  }
  if (e->runFlags & kExpRunGroups) {
    for (PluginSelection& s : m_pluginSelection) {
      if (s.kind < 0 || s.kind > 6) continue;
      // Totals are made at level groups - 1, and each entry then points at its total instead of
      // the plain field.
      FieldRecord* t = CreateAutoTotal(s.kind, groups - 1, s.field);
      if (!t) {
        x.files[type] = savedFile;
        setting = savedSetting;
        removeMade();
        return kExpNothing;
      }
      made.push_back(t);
      s.field = t;
    }
    // Replaces the '<' set above when both flags are given: two groups give 'G'.
    if (type != 0) setting = uint8_t('E' + groups);
  }
  // A field selected twice gets a duplicate for its later entry: A, B, A becomes A, B and a
  // duplicate of A. This runs after the totals are made, so a field that is both grouped and
  // totalled already has two different records here.
  for (size_t i = 0; i < m_pluginSelection.size(); ++i)
    for (size_t k = 0; k < i; ++k)
      if (m_pluginSelection[k].field == m_pluginSelection[i].field) {
        if (FieldRecord* d = CreateDuplicateField(m_pluginSelection[i].field)) {
          made.push_back(d);
          m_pluginSelection[i].field = d;
        }
        break;
      }
  CompositeHost* doc = m_pHost;
  const SortGroupTables tables = doc->sortGroupTables();
  // Copies are needed because the group levels are written straight into the host's tables.
  const auto savedSorts = tables.sortFields;
  const auto savedDirections = tables.sortDirections;
  const auto savedGroups = tables.groups;
  doc->SaveRunSettings(m_pluginSelection);
  if (e->runFlags & kExpRunGroups) {
    int level = 0;
    // Group entries take the levels in the order they were selected, at most seven of them, each
    // sorted by its own field. The runtime part of a level is kept.
    for (const PluginSelection& s : m_pluginSelection) {
      if (s.kind != 10 || level >= 7) continue;
      tables.sortFields[size_t(level)] = IndexOfField(s.field);
      tables.sortDirections[size_t(level)] = 1;
      tables.groups[size_t(level)] = {IndexOfField(s.field), 0, tables.groups[size_t(level)].runtime};
      ++level;
    }
  }
  *x.type = uint8_t(type);
  for (ExportCommand* c : m_exportCommands)
    if (c && c->selected) doc->SetModifiedFlag(true);
  SetDataChanged(true);
  int exported = doc->RunExport();
  m_exportCommandRan = true;

  // Everything is restored before the export's result is looked at, so a failed export also leaves
  // the report with its own settings.
  x.files[type] = savedFile;
  *x.type = savedType;
  setting = savedSetting;
  doc->RestoreRunSettings(m_pluginSelection);
  tables.sortFields = savedSorts;
  tables.sortDirections = savedDirections;
  tables.groups = savedGroups;
  // Entries that point at a helper field go back to the field it links to; this must happen while
  // the helper still exists, before removeMade.
  for (PluginSelection& s : m_pluginSelection)
    for (FieldRecord* f : made)
      if (s.field == f) s.field = FieldByIndex(uint32_t(f->linkedField));
  removeMade();
  if (exported != 0) return kExpNotFound;
  if (!e->hasCommandLine) return 0;
  int started = startExportProgram(*e);
  if (started >= 32) return 0;
  doc->ShowErrorFormat(nullptr, "Error running export command: %s", e->commandLine);
  // One is added so that a failure is never 0: 2 becomes 3 and 0 becomes 1.
  return started + 1;
}

}  // namespace kes
