/*
** The run layout of an export command: for the run the chosen fields
** are the only items, in the order chosen, on one band line of the
** export band;
** everything else of the layout is set aside and put back afterwards,
** exactly as it was.
*/
#include "composite/export_commands.h"
#include "document/kes_doc.h"
#include "document/kes_export.h"

namespace kes {

namespace {
// High byte of a field's save word.
enum : uint16_t { kSavedItemDeleted = 0x100, kSavedItemCut = 0x200, kSavedOnLayout = 0x400, kSavedChanged = 0x800 };
}  // namespace

int CKesDoc::SaveRunSettings(const std::vector<PluginSelection>& chosen) {
  RunLayoutSave& s = m_runLayoutSave;
  s = RunLayoutSave{};
  s.active = true;
  s.sortFields = m_sortFields;
  s.sortDirections = m_sortDirections;
  s.groups = m_groups;
  s.bandLines[0] = m_bandLines[0];
  s.bandLines[1] = m_bandLines[1];
  s.lastBandLine = m_lastBandLine;
  m_bandLines[0].kind = m_pExport ? m_pExport->m_worksheetBand : uint8_t(kBandRecord);
  m_bandLines[0].conditionField = -1;
  m_bandLines[1].kind = kBandEnd;
  m_lastBandLine = 0;
  CKesComposite* c = m_pComposite.get();
  s.words.assign(size_t(c->fieldCount()), 0);
  size_t i = 0;
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList, ++i) {
    uint16_t w = 0;
    if (f->itemFlags & kItemDeleted) w |= kSavedItemDeleted;
    if (f->itemFlags & kItemCut) w |= kSavedItemCut;
    if (f->flags & kFlagNewField) w |= kSavedChanged;
    f->itemFlags &= ~uint32_t(kItemDeleted | kItemCut);
    s.words[i] = w;
  }
  for (LayoutItem* item = c->readingHead(); item; item = item->nextInReading) {
    if (!(item->itemFlags & kItemField)) continue;
    auto* f = static_cast<FieldRecord*>(item);
    int index = c->IndexOfField(f);
    if (index >= 0) s.words[size_t(index)] |= kSavedOnLayout;
    f->flags |= kFlagNewField;
  }
  c->ClearReadingOrder();
  int placed = 0;
  for (const PluginSelection& p : chosen) {
    if (!p.field) continue;
    int index = c->IndexOfField(p.field);
    if (index >= 0) s.words[size_t(index)] = uint16_t((s.words[size_t(index)] & 0xFF00) | p.field->bandLine);
    p.field->bandLine = 0;
    p.field->flags &= uint8_t(~kFlagNewField);
    // The plug-in reads its columns in the order it chose them.
    c->AppendReadingOrder(p.field);
    ++placed;
  }
  return placed > 0 ? 1 : 0;
}

void CKesDoc::RestoreRunSettings(const std::vector<PluginSelection>& chosen) {
  RunLayoutSave& s = m_runLayoutSave;
  if (!s.active) return;
  m_sortFields = s.sortFields;
  m_sortDirections = s.sortDirections;
  m_groups = s.groups;
  m_bandLines[0] = s.bandLines[0];
  m_bandLines[1] = s.bandLines[1];
  CKesComposite* c = m_pComposite.get();
  for (const PluginSelection& p : chosen) {
    int index = p.field ? c->IndexOfField(p.field) : -1;
    if (index >= 0 && size_t(index) < s.words.size()) p.field->bandLine = uint8_t(s.words[size_t(index)] & 0xFF);
  }
  size_t i = 0;
  for (FieldRecord* f = c->firstField(); f && i < s.words.size(); f = f->nextInList, ++i) {
    uint16_t w = s.words[i];
    if (w & kSavedOnLayout) {
      f->flags &= uint8_t(~kFlagNewField);
      continue;
    }
    f->itemFlags = (f->itemFlags & ~uint32_t(kItemDeleted | kItemCut)) | ((w & kSavedItemDeleted) ? uint32_t(kItemDeleted) : 0u) |
                   ((w & kSavedItemCut) ? uint32_t(kItemCut) : 0u);
    f->flags = uint8_t((f->flags & ~kFlagNewField) | ((w & kSavedChanged) ? kFlagNewField : 0));
  }
  s = RunLayoutSave{};
  m_lastBandLine = -1;
  RecountBandLines();
  c->BuildReadingOrder(false);
}

// The field-list line of a field as the field lists show it: a mark
// ("?" for a calculation without code or a total whose condition has
// none) and the name.
std::string CKesDoc::FieldListLine(const FieldRecord* f) const {
  bool doubtful = (f->isCalculated() && f->code.empty()) || (f->isTotal() && !f->conditionText.empty() && f->conditionCode.empty());
  return std::string(doubtful ? "? " : "  ") + f->name;
}

}  // namespace kes
