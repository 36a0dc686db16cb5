/*
** The text file as a table: the engine side of the Text File dialog. A
** change is prepared first (AttachTextFile: the alias checked, the new
** file opened beside the old one, the fields that would be lost counted),
** then committed (ApplyTextFileAlias) or undone (MarkTextFileFields).
**
** The text file's fields carry table number 252. While a replacement by
** another file is pending, the old file's fields carry 240 and the new
** file's fields 252; the old file is closed, its path kept aside so that
** an undo can open it again. Marks 0x10 (the field goes) and 0x20 (the
** field is deleted) are cleared on every field before a change.
*/
#include "composite/composite.h"
#include "model/table_slot.h"
#include "platform/char_case.h"
#include "platform/helpers.h"

namespace kes {

bool CKesComposite::HasActiveMemoField() const {
  for (const FieldRecord* f = m_pFieldList; f; f = f->nextInList)
    if (f->isMemo() && (!(f->flags & kFlagNewField) || f->isNeeded())) return true;
  return false;
}

// A field of the text file itself: not a duplicate, not a calculation or
// total that only stands at the file's level.
bool CKesComposite::isTextFileField(const FieldRecord* f, uint8_t table) const {
  return f->tableSlot == table && !f->isDuplicate() && !(f->kind & kKindNotColumn);
}

std::string CKesComposite::TextFileAlias(const std::string& path) {
  // The file's name without folder and extension: the table rule of the
  // SQL edition would take a path's extension for the table name after an
  // owner's.
  constexpr size_t kAliasLimit = sizeof(TableSlot::alias) - 1;
  std::string base;
  MakeTableAlias(std::string(withoutExtension(fileNamePart(path))), base);
  base = base.substr(0, kAliasLimit);
  auto used = [this](const std::string& alias) {
    for (const TableSlot* t : m_slots)
      if (t && compareNoCase(t->alias, alias) == 0) return true;
    return false;
  };
  std::string alias = base;
  for (int n = 1; used(alias) && n < 10000000; ++n) {
    const std::string digits = std::to_string(n);
    alias = base.substr(0, kAliasLimit - digits.size()) + digits;
  }
  return alias;
}

void CKesComposite::GetTextFileSettings(TextFileSettings& record) const {
  if (m_textFile.IsOpen()) {
    record.path = m_textFilePath;
    record.alias = m_textTableName;
    record.charset = m_textFileCharset;
  } else {
    record.path.clear();
    record.alias.clear();
    record.charset = 1;
  }
  record.errorControl = 0;
}

// Opens the file of the record under its alias, its blocks becoming the
// fields of table 252, and makes the alias the one qualified names use.
int CKesComposite::openTextFileOf(const TextFileSettings& record) {
  int status = OpenTextFileTable(record.path, record.alias);
  if (status != 0) {
    m_textFilePath.clear();
    return status;
  }
  m_expr.statementAlias = record.alias;
  m_expr.hasStatementAlias = 1;
  return 0;
}

// Marks the dependents of the fields marked 0x10 and counts what goes.
int CKesComposite::countTextFileLosses(int* lost) {
  if (int status = MarkDependents(false, false)) return status;
  *lost = CountMarkedFields();
  return 0;
}

int CKesComposite::AttachTextFile(TextFileSettings& record, int* lost) {
  record.errorControl = 0;
  *lost = 0;
  m_textChangeKind = 0;
  m_textAliasOnly = false;
  ClearFieldMarks(false);

  if (!record.path.empty()) {
    if (IsInvalidName(record.alias)) {
      record.errorControl = 2;
      return 3124;
    }
    for (const TableSlot* t : m_slots) {
      if (t && compareNoCase(t->alias, record.alias) == 0) {
        record.errorControl = 2;
        return 3113;
      }
    }
  }
  const bool attached = m_textFile.IsOpen();

  if (record.path.empty()) {
    if (!attached) return 0;
    m_textChangeKind = 2;
    m_memoInUse = HasActiveMemoField();
    m_expr.refreshRunState();
    for (FieldRecord* f = m_pFieldList; f; f = f->nextInList)
      if (isTextFileField(f, kSlotResultTable)) f->kind |= kKindWorkMark;
    return countTextFileLosses(lost);
  }

  if (attached) {
    m_savedTextAlias = m_textTableName;
    bool samePath = m_textFilePath == record.path;
    if (samePath && compareNoCase(m_textTableName, record.alias) == 0) return 0;
    m_textChangeKind = 1;
    if (samePath && !m_textHasBlocks) {
      m_textAliasOnly = true;
      return 0;
    }
    m_memoInUse = HasActiveMemoField();
    m_expr.refreshRunState();
    m_savedTextPath = m_textFilePath;
    m_textFilePath.clear();
    CloseTextFile();
    for (FieldRecord* f = m_pFieldList; f; f = f->nextInList)
      if (isTextFileField(f, kSlotResultTable)) f->tableSlot = kSlotExcluded;
    if (int status = openTextFileOf(record)) {
      record.errorControl = 1;
      return status;
    }
    // An old field whose name the new file has too stays; the others go.
    for (FieldRecord* old = m_pFieldList; old; old = old->nextInList) {
      if (!isTextFileField(old, kSlotExcluded)) continue;
      bool kept = false;
      for (const FieldRecord* f = m_pFieldList; f && !kept; f = f->nextInList)
        kept = isTextFileField(f, kSlotResultTable) && compareNoCase(f->name, old->name) == 0;
      if (!kept) old->kind |= kKindWorkMark;
    }
    return countTextFileLosses(lost);
  }

  if (int status = openTextFileOf(record)) {
    record.errorControl = 1;
    return status;
  }
  return 0;
}

void CKesComposite::ApplyTextFileAlias(TextFileSettings& record) {
  if (m_textChangeKind != 2) m_textFileCharset = record.charset;
  if (m_textAliasOnly) {
    int i = 0;
    for (FieldRecord* f = m_pFieldList; f; f = f->nextInList, ++i) {
      if (f->tableSlot != kSlotResultTable || f->isCalculated()) continue;
      std::string oldName = f->name;
      m_expr.RenameInExpressions(1, f->isDuplicate() ? -1 : i, kSlotResultTable, oldName, record.alias.c_str());
      f->name = record.alias;
    }
    m_expr.RenameInExpressions(0, -1, kSlotResultTable, m_savedTextAlias, record.alias.c_str());
    m_textTableName = record.alias;
    m_expr.statementAlias = record.alias;
  } else if (m_textChangeKind == 1) {
    // The old fields that the new file has too take their place in it.
    for (FieldRecord* old = m_pFieldList; old; old = old->nextInList) {
      if (!isTextFileField(old, kSlotExcluded) || (old->kind & kKindDeleteMark)) continue;
      for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) {
        if (!isTextFileField(f, kSlotResultTable) || compareNoCase(f->name, old->name) != 0) continue;
        old->memoStart = f->memoStart;
        old->memoLimit = f->memoLimit;
        f->kind |= kKindDeleteMark;
        break;
      }
      old->tableSlot = kSlotResultTable;
    }
    DeleteMarkedFields();
    m_firstTextField = nullptr;
    for (FieldRecord* f = m_pFieldList; f && !m_firstTextField; f = f->nextInList)
      if (isTextFileField(f, kSlotResultTable)) m_firstTextField = f;
    m_savedTextPath.clear();
    if (compareNoCase(m_savedTextAlias, record.alias) != 0)
      m_expr.RenameInExpressions(0, -1, kSlotResultTable, m_savedTextAlias, record.alias.c_str());
    if (FieldRecord* cycle = OrderByDependency()) ReportEvalOrderError(cycle);
  } else if (m_textChangeKind == 2) {
    DeleteMarkedFields();
    CloseTextFile();
    m_textFilePath.clear();
    m_textTableName.clear();
    m_expr.statementAlias.clear();
    m_expr.hasStatementAlias = 0;
    if (FieldRecord* cycle = OrderByDependency()) ReportEvalOrderError(cycle);
  }
  m_textChangeKind = 0;
  m_textAliasOnly = false;
  if (m_pHost) m_pHost->SetModifiedFlag(true);
}

void CKesComposite::MarkTextFileFields() {
  ClearFieldMarks(false);
  if (m_textChangeKind == 1 && !m_textAliasOnly) {
    for (FieldRecord* f = m_pFieldList; f; f = f->nextInList)
      if (isTextFileField(f, kSlotResultTable)) f->kind |= kKindDeleteMark;
    DeleteMarkedFields();
    CloseTextFile();
    m_textTableName = m_savedTextAlias;
    m_expr.statementAlias = m_savedTextAlias;
    m_expr.hasStatementAlias = 1;
    // The old file again, read only, others may read but not write.
    std::string oldPath = std::move(m_savedTextPath);
    m_savedTextPath.clear();
    if (openTextFileForRead(oldPath)) {
      m_textHasBlocks = false;
      for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) {
        if (!isTextFileField(f, kSlotExcluded)) continue;
        f->tableSlot = kSlotResultTable;
        if (!m_firstTextField) m_firstTextField = f;
        if (f->memoLimit >= 0) m_textHasBlocks = true;
      }
    } else {
      for (FieldRecord* f = m_pFieldList; f; f = f->nextInList)
        if (isTextFileField(f, kSlotExcluded)) f->tableSlot = kSlotResultTable;
    }
  }
  m_textChangeKind = 0;
  m_textAliasOnly = false;
}

}  // namespace kes
