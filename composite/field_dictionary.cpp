/*
 * Looks up a table's new fields in the site's dictionary files and changes the report to match:
 * display settings, descriptions and security levels are set, hidden fields are deleted and
 * calculations are added. The two editions have their own entry points, which gather the fields
 * into a Target and hand it to Apply. Apply opens the dictionary, reads the rows and calculations
 * through the shared reader, and only then touches the report. The alias look-up is separate and
 * uses only the dictionary's folder and the key parts.
 */
#include "composite/field_dictionary.h"

#include <algorithm>
#include <cerrno>

#include "composite/composite.h"
#include "composite/composite_host.h"
#include "composite/data_access.h"
#include "data/files/index_reader.h"
#include "model/field_record.h"
#include "model/table_slot.h"
#include "platform/char_case.h"
#include "platform/edition.h"
#include "platform/helpers.h"

namespace kes {

namespace {

constexpr const char* kOpenError =
    "Error opening report dictionary file.  Verify that your Options File Settings Report Dictionary "
    "settings are correct.";
constexpr const char* kReadError = "Error reading report dictionary file";
constexpr const char* kFormatError = "Report Dictionary error - incorrect file format";
constexpr const char* kIndexError = "Invalid report dictionary index file %s";

// The index message names the index file.
std::string indexError(const std::string& path) {
  std::string text = kIndexError;
  text.replace(text.find("%s"), 2, path);
  return text;
}

// The longest field name a row gives: the Xbase edition's names are short.
constexpr size_t kSqlNameLimit = 32, kXbaseNameLimit = 12;

}  // namespace

FieldDictionary::FieldDictionary(CKesComposite& composite)
    : m_composite(composite), m_reader(composite.indexReader()) {}

bool FieldDictionary::Enabled() const {
  const CompositeHost* host = m_composite.host();
  return host && host->dictionary() != 0;
}

// One flag covers all the messages: after the first, a later error of a different kind is silent
// too. The flag is set even when there is no host to show the text.
void FieldDictionary::ReportDictionaryError(const std::string& text) {
  if (m_errorShown) return;
  m_errorShown = true;
  if (CompositeHost* host = m_composite.host()) host->ShowError(host->MainWindow(), text);
}

// Needs a host, so callers must check Enabled first. Without a table file it answers 1 with no
// message.
int FieldDictionary::OpenFieldDictionary() {
  const DictionaryFiles files = m_composite.host()->dictionaryFiles();
  if (files.table.empty()) return 1;
  m_reader.SetNameLimit(isXbase() ? kXbaseNameLimit : kSqlNameLimit);
  switch (m_reader.OpenFieldDictionary(files.table)) {
    case DictionaryReader::kCannotOpen: {
      // A dictionary the user may not read is not a setting to correct,
      // and a site that has none in the default place uses none.
      const bool unset = files.table == files.dir + "dictfld.dbf" && m_reader.openError() == ENOENT;
      if (m_reader.openError() != EACCES && !unset) ReportDictionaryError(kOpenError);
      return 1;
    }
    case DictionaryReader::kUnreadable: ReportDictionaryError(kReadError); return 1;
    case DictionaryReader::kBadFormat: ReportDictionaryError(kFormatError); return 1;
    case DictionaryReader::kOpened: break;
  }
  return 0;
}

// Table and source names are put in upper case to match the keys; the owner is passed as the host
// gives it. The Xbase edition leaves the source empty.
DictionaryKeyParts FieldDictionary::KeyParts(const std::string& table) const {
  DictionaryKeyParts parts;
  parts.owner = m_composite.host()->dictionaryFiles().user;
  parts.table = toUpper1252(table);
  if (!isXbase()) parts.source = toUpper1252(m_composite.dataAccess().DataSourceName(-1));
  return parts;
}

// Values a row does not give leave the field alone: width 0, decimals -1, an unknown alignment
// letter, a format word of 0. Width and alignment apply to any field, format only to type letters
// D and N, and decimals only to N.
void FieldDictionary::ApplyDictionaryDisplay(FieldRecord* field, const DictionaryRow& row) {
  if (row.sizeDisp != 0) field->width = row.sizeDisp;
  CompositeHost* host = m_composite.host();
  switch (upper1252(row.alignLetter)) {
    case 'L': host->SetItemAlignment(field, 0); break;
    case 'C': host->SetItemAlignment(field, 1); break;
    case 'R': host->SetItemAlignment(field, 2); break;
    default: break;
  }
  const char type = char(upper1252(row.typeLetter));
  if (type != 'D' && type != 'N') return;
  uint32_t word = DictionaryFormatWord(type, row.formLetter, field->format);
  if (type == 'N' && row.decDisp != -1) field->decimals = uint8_t(row.decDisp);
  if (word != 0) field->format = word;
}

void FieldDictionary::AddDictionaryCalculation(const DictionaryCalc& calc, const Target& target) {
  const DictionaryRow& row = calc.row;
  std::string text = row.formula;
  // A table's own calculation names its fields without a table, so the alias is added before
  // compiling; otherwise a name that another table also has could be ambiguous.
  if (!calc.everyTable && !target.alias.empty()) m_composite.expr().QualifyFieldNames(text, target.alias);
  // Compiled against the whole field list, so its field references are
  // the list's positions from the start.
  FieldRecord* f = m_composite.CreateCalcFromText(row.fieldName, text, false, nullptr, false);
  if (!f) return;
  const bool refersToTable = f->tableSlot < 0x80;
  // Which table a calculation uses is known only after compiling, so misfits are deleted again.
  // For table slot 2, its own calculation must end up with slot 2; one for every table must refer
  // to no table, which shows as a slot of 0x80 or above.
  if (f->code.empty() || refersToTable == calc.everyTable || (!calc.everyTable && f->tableSlot != target.slot)) {
    m_composite.DeleteField(f);
    return;
  }
  if (calc.everyTable) f->tableSlot = kSlotReportLevel;
  f->flags |= kFlagNewField;
  f->options2 |= kOpt2TableCalc | (row.filterHide ? 0x2u : 0u) | (row.instHide ? kOpt2InstantHide : 0u);
  f->dictExtended = row.extended ? 1 : 0;
  f->securityLevel = uint8_t(row.security);
  f->comment = row.comment;
  ApplyDictionaryDisplay(f, row);
}

// Answers 0 when applied or when there was nothing to do, and 1 when the dictionary could not be
// used.
int FieldDictionary::Apply(const Target& target, bool tableOnly) {
  if (!Enabled()) return 0;
  if (target.fields.empty() && tableOnly) return 0;
  if (OpenFieldDictionary() != 0) return 1;
  // Closes the dictionary on each return below; the index tags are closed by hand on each path.
  struct Closer {
    DictionaryReader& r;
    ~Closer() { r.Close(); }
  } closer{m_reader};

  const std::string indexPath = m_composite.host()->dictionaryFiles().index;
  IndexFile* tag = m_reader.OpenTag(indexPath, "dictfld");
  // The index must have exactly the key length the reader builds, or its look-ups could not match.
  // An empty index path fails without a message.
  if (!tag || uint32_t(tag->keyLength) != m_reader.FieldKeyLength()) {
    m_reader.CloseTag(tag);
    if (!indexPath.empty()) ReportDictionaryError(indexError(indexPath));
    return 1;
  }
  const DictionaryKeyParts parts = KeyParts(target.table);

  // Everything is read before anything changes.
  std::vector<FieldPlan> fields;
  for (FieldRecord* f : target.fields) {
    // Leaves out duplicates, totals, fields that already have a description, calculations other
    // than table ones, and fields that belong to no table slot.
    if (f->isDuplicate() || !f->comment.empty() || (f->flags & kFlagTotal) ||
        (f->isCalculated() && !(f->options2 & kOpt2TableCalc)) || f->tableSlot >= 0x80)
      continue;
    FieldPlan plan;
    plan.field = f;
    const int read = m_reader.SeekRow(tag, m_reader.FieldKey(parts, f->name), &plan.row);
    // A negative result is a read failure and ends the run while the report is still unchanged; 0
    // means a row was found, and anything else that there is none.
    if (read < 0) {
      m_reader.CloseTag(tag);
      ReportDictionaryError(kReadError);
      return 1;
    }
    plan.found = read == 0;
    fields.push_back(std::move(plan));
  }
  m_reader.CloseTag(tag);

  std::vector<DictionaryCalc> calcs;
  if ((tag = m_reader.OpenTag(indexPath, "dictcalc")) != nullptr) {
    int collected = 0;
    const std::string own = m_reader.CalcKey(parts, false), every = m_reader.CalcKey(parts, true);
    // Unlike the field index, this one may have longer keys than needed; only a shorter one is
    // refused, with the index message that -2 selects.
    if (size_t(tag->keyLength) < own.size()) collected = -2;
    if (collected == 0 && !target.fields.empty())
      collected = m_reader.CollectCalculations(tag, own, false, &calcs);
    // A master-table change and a template's statement being set up keep
    // the report's calculations for every table as they are.
    if (collected == 0 && !tableOnly && !m_composite.m_change.changing && !m_composite.m_templateSetup)
      collected = m_reader.CollectCalculations(tag, every, true, &calcs);
    m_reader.CloseTag(tag);
    if (collected != 0) {
      ReportDictionaryError(collected == -2 ? indexError(indexPath) : std::string(kReadError));
      return 1;
    }
  } else if (!m_reader.noTag()) {
    // An index that merely lacks this tag is accepted and the run goes on with no calculations;
    // other failures to open it end the run.
    ReportDictionaryError(indexError(indexPath));
    return 1;
  }

  for (FieldPlan& plan : fields) {
    FieldRecord* field = plan.field;
    if (plan.found && plan.row.fieldHide) {
      m_composite.DeleteField(field);
      continue;
    }
    // A field without a row is not left as it was: it is marked extended and gets security level
    // 0.
    if (!plan.found) {
      field->dictExtended = 1;
      field->securityLevel = 0;
      continue;
    }
    field->dictExtended = plan.row.extended ? 1 : 0;
    field->securityLevel = uint8_t(plan.row.security);
    field->comment = plan.row.comment;
    field->options2 = (field->options2 & ~0x6u) | (plan.row.filterHide ? 0x2u : 0u) |
                      (plan.row.instHide ? kOpt2InstantHide : 0u);
    ApplyDictionaryDisplay(field, plan.row);
  }
  for (const DictionaryCalc& calc : calcs) AddDictionaryCalculation(calc, target);
  // Added calculations may refer to other fields, so the list is put in dependency order once,
  // after the last one.
  if (!calcs.empty()) m_composite.OrderByDependency();
  return 0;
}

// Without a table in the slot the target stays empty with slot -1, so only the calculations for
// every table can be added, and with tableOnly nothing is done.
int FieldDictionary::ApplyFieldDictionary(int slot, bool tableOnly) {
  Target target;
  TableSlot* t = m_composite.tableSlot(slot);
  if (t) {
    FieldRecord* f = t->firstField;
    for (int i = 0; f && i < t->fieldCount; ++i, f = f->nextInList) target.fields.push_back(f);
    std::string name = t->path;
    m_composite.dataAccess().UnquoteIdentifier(name);
    target.table = name;
    target.alias = t->alias;
    target.slot = slot;
  }
  const int result = Apply(target, tableOnly);
  // When no fields are left, the start pointer is cleared so that it cannot lead to a deleted
  // field or to another table's.
  if (t && t->fieldCount <= 0) {
    t->fieldCount = 0;
    t->firstField = nullptr;
  }
  return result;
}

FieldRecord* FieldDictionary::ApplyToXbaseTable(int fileSlot, FieldRecord* first, const std::string& path,
                                                const std::string& alias, bool tableOnly) {
  if (!Enabled()) return first;
  Target target;
  for (FieldRecord* f = first; f; f = f->nextInList)
    if (f->fileSlot == fileSlot) target.fields.push_back(f);
  // The key names the table by its file name, after the last folder mark.
  target.table = std::string(fileNamePart(path));
  target.alias = alias;
  target.slot = fileSlot;
  // The fields gathered above may have been deleted by now, so below they are compared by address
  // only and never read; the search walks the live list instead.
  if (Apply(target, tableOnly) != 0) return first;
  // The first of the table's fields still in the list.
  for (FieldRecord* f = m_composite.firstField(); f; f = f->nextInList)
    if (f->fileSlot == fileSlot && std::find(target.fields.begin(), target.fields.end(), f) != target.fields.end())
      return f;
  return nullptr;
}

// Works on the folder of the dictionary files and shows no message; a missing row or a failure
// simply answers false.
bool FieldDictionary::LookupTableAlias(const std::string& table, std::string* alias) {
  if (!Enabled()) return false;
  return m_reader.LookupTableAlias(m_composite.host()->dictionaryFiles().dir, KeyParts(table), alias);
}

}  // namespace kes
