// The composite's answers to the Xbase engine.
#include "composite/composite_xbase_host.h"

#include <algorithm>

#include "composite/composite.h"

namespace kes {

// Passes the Xbase engine's questions and orders on to the composite, so that the engine needs to
// know only the XbaseHost interface. Field, memo, calculation and dictionary work goes to the
// composite's methods, while the status and text limits are read or written directly in its
// members. What belongs to the document is reached through host(), which can be null, and each
// such method has its own answer for that case. Nothing is cached here, so each call sees the
// composite's present state.
FieldRecord* CompositeXbaseHost::firstField() const { return m_composite.firstField(); }

int CompositeXbaseHost::fieldCount() const { return m_composite.fieldCount(); }

FieldRecord* CompositeXbaseHost::FieldByIndex(uint32_t index) const {
  return m_composite.FieldByIndex(index);
}

FieldRecord* CompositeXbaseHost::NewFieldRecord() { return m_composite.NewFieldRecord(); }

void CompositeXbaseHost::DeleteField(FieldRecord* field, uint32_t options) {
  m_composite.DeleteField(field, options);
}

void CompositeXbaseHost::FreeMemoBuffers(FieldRecord* field) { m_composite.FreeMemoBuffers(field); }

// Without a document the limit works only upwards: a width of 300 is stored as 254 and one of 40
// as 40, with no lower bound applied.
void CompositeXbaseHost::SetFieldWidth(FieldRecord* field, int width, bool noWrap) {
  if (CompositeHost* host = m_composite.host())
    host->SetFieldWidth(field, width, noWrap);
  else
    field->width = std::min(width, 254);
}

XbaseTextWidths CompositeXbaseHost::textWidths() const {
  const CKesComposite& c = m_composite;
  // The values are matched by position, so their order must follow the members of XbaseTextWidths.
  return {c.m_longCharLimit, c.m_longCharWrap, c.m_memoLimit, c.m_memoWrap};
}

FieldRecord* CompositeXbaseHost::FindCalcUsingField(int index) const {
  return m_composite.FindCalcUsingField(index);
}

FieldRecord* CompositeXbaseHost::FindCalcUsingTable(int slot) const {
  return m_composite.FindCalcUsingTable(slot);
}

void CompositeXbaseHost::ClearFieldMarksOnly() { m_composite.ClearFieldMarksOnly(); }

// The field and its name are set together, and null clears both. The name is a copy, so it can
// still be shown when the field record is gone.
void CompositeXbaseHost::SetBlockingField(FieldRecord* field) {
  m_composite.m_blockingField = field;
  m_composite.m_statusName = field ? field->name : std::string();
}

uint32_t CompositeXbaseHost::passMask() const { return m_composite.passMask(); }

long CompositeXbaseHost::recordsRead() const { return m_composite.recordsRead(); }

void CompositeXbaseHost::StoreFieldValue(FieldRecord* field) { m_composite.StoreFieldValue(field); }

uint64_t CompositeXbaseHost::runListsStamp() const { return m_composite.runListsStamp(); }

void CompositeXbaseHost::EvaluateChainField(FieldRecord* field) { m_composite.EvaluateCalcField(field); }

bool CompositeXbaseHost::WriteEmptyPlainValue(uint8_t* value, uint32_t type) const {
  return CKesComposite::WriteEmptyPlainValue(value, type);
}

// This is the size of the whole value buffer, which can differ from the size of one value that
// previousValueSize gives.
int CompositeXbaseHost::valueBufferSize(const FieldRecord* field) const {
  return m_composite.GetValueBufferSize(field);
}

// A previous value holds one value (a duplicate shares its field's).
int CompositeXbaseHost::previousValueSize(const FieldRecord* field) const {
  return m_composite.GetValueSize(field);
}

int CompositeXbaseHost::status() const { return m_composite.m_nStatus; }

void CompositeXbaseHost::SetStatusOnce(int code) { m_composite.SetStatusOnce(code); }

void CompositeXbaseHost::ShowNotice(std::string_view text) {
  // Without a document there is nobody to show the notice to, and it is dropped.
  if (CompositeHost* host = m_composite.host()) host->ShowWarning(host->MainWindow(), text);
}

// Writes the status member directly; SetStatusOnce is the way to set a code.
void CompositeXbaseHost::ClearStatus() { m_composite.m_nStatus = 0; }

CollationSettings CompositeXbaseHost::collation() const { return m_composite.collation(); }

// The state stays the document's own; the engine gets a pointer into it, or null when the
// composite has no document.
KesDocXbase* CompositeXbaseHost::documentState() {
  CompositeHost* host = m_composite.host();
  return host ? &host->xbaseState() : nullptr;
}

void CompositeXbaseHost::MakeTableAlias(const std::string& path, std::string& alias) {
  m_composite.MakeTableAlias(path, alias);
}

FieldRecord* CompositeXbaseHost::ApplyFieldDictionary(int slot, FieldRecord* first, const std::string& path,
                                                      const std::string& alias) {
  // A related file's fields get only their table's own entries.
  return m_composite.fieldDictionary().ApplyToXbaseTable(slot, first, path, alias, slot != 0);
}

// The slot -1 stands for no table.
void CompositeXbaseHost::ApplyDictionaryToNoTable() { m_composite.fieldDictionary().ApplyFieldDictionary(-1, false); }

void CompositeXbaseHost::ClearQueryResults() { m_composite.ClearQueryResults(); }

int CompositeXbaseHost::EvaluateQuery(int slot, int field) { return m_composite.EvaluateQuery(slot, field); }

}  // namespace kes
