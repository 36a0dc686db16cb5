/*
** Short texts the dialogs, the layout and the status bar show for report
** data: the description of a total, the name of a field's type, the plain
** text of a text item, a text without tabs and line breaks and the name
** of a band kind. The type names live in one table here; every caller
** that names a type reads it.
*/
#include <array>

#include "composite/composite.h"
#include "document/kes_doc.h"
#include "model/band_line.h"
#include "model/table_slot.h"
#include "platform/codepage.h"
#include "platform/edition.h"
#include "resources/strings.h"

namespace kes {

namespace {

// Type bits and the string id of their name, in the order they are tested;
// a field with none of them is "Character".
struct TypeNameEntry {
  uint32_t bits;
  uint32_t stringId;
};
constexpr TypeNameEntry kTypeNames[] = {
    {kKindNumeric, 8}, {kKindLogical, 11}, {kKindDate, 10}, {kKindMemo, 12}, {kKindDateTime, 800}, {kKindTime, 801},
};
constexpr uint32_t kStrCharacter = 9;

// Names of the total kinds, by kind.
constexpr std::array<const char*, 7> kTotalKindNames{"Count",   "Sum",           "Average", "Minimum",
                                                     "Maximum", "Std Deviation", "Variance"};

enum : uint32_t {
  kStrGroupHeaderMark = 4,
  kStrRecord = 14,
  kStrAutomatic = 32,
  kStrPageFooter = 38,
  kStrPageHeader = 39,
  kStrGroupFooterMark = 66,
  kStrSummary = 74,
  kStrTitle = 108,
  kStrGrand = 129,
  kStrPage = 130,
  kStrReport = 131,
  kStrGroup = 132,
  kStrEvery = 133,
  kStrPreprocessed = 134,
  kStrRunning = 135,
  kStrGrpHead = 304,
  kStrGrpFoot = 305,
  kStrConditional = 319,
};

std::string text(uint32_t id) { return std::string(resourceString(id)); }

}  // namespace

uint32_t CKesDoc::TypeNameIdOf(uint32_t typeBits) {
  for (const TypeNameEntry& t : kTypeNames)
    if (typeBits & t.bits) return t.stringId;
  return kStrCharacter;
}

uint32_t CKesDoc::GetTypeNameId(const FieldRecord& field) { return TypeNameIdOf(field.type()); }

std::string CKesDoc::QualifiedFieldLabel(const FieldRecord& field) const {
  const CKesComposite* c = composite();
  if (!c) return field.name;
  // Tables by their aliases, which both editions answer (the Xbase
  // edition's tables are its file slots).
  int tables = 0;
  for (int i = 0; i < 100 && tables < 2; ++i)
    if (!c->tableAlias(i).empty()) ++tables;
  const std::string alias = field.tableSlot < kSlotExcluded ? c->tableAlias(field.tableSlot) : std::string();
  if (tables < 2 || alias.empty()) return field.name;
  return alias + (isXbase() ? "->" : ".") + field.name;
}

std::string CKesDoc::DescribeField(const FieldRecord* field, bool qualify) const {
  CKesComposite* c = composite();
  if (!field || !c) return {};
  if (field->isDuplicate()) field = c->FieldByIndex(uint32_t(field->linkedField));
  if (!field) return {};
  const FieldRecord* base = c->FieldByIndex(uint32_t(field->linkedField));
  if (!base) return {};

  auto name = [&](const FieldRecord& f) {
    std::string s = qualify ? QualifiedFieldLabel(f) : f.name;
    if (f.isCalculated() || !f.defaultCode.empty()) s += "()";
    return s;
  };
  // A group level: its group field's name, else "Group n".
  auto level = [&](int index) {
    if (index >= int(m_groups.size())) return std::string();
    const FieldRecord* g = c->FieldByIndex(uint32_t(m_groups[size_t(index)].field));
    if (!g) return text(kStrGroup) + " " + std::to_string(index + 1);
    std::string s = qualify ? QualifiedFieldLabel(*g) : g->name;
    if (g->isCalculated()) s += "()";
    return s;
  };

  std::string out = field->totalType < kTotalKindNames.size() ? kTotalKindNames[field->totalType] : "";
  out += "(";
  out += name(*base);
  out += ", ";
  switch (field->resetLevel) {
    case kLevelGrand: out += text(kStrGrand); break;
    case kLevelPage: out += text(kStrPage); break;
    default: out += level(field->resetLevel); break;
  }
  out += ", ";
  switch (field->accumulation) {
    case kLevelEveryRecord: out += text(kStrEvery); break;
    case kLevelPage: out += text(kStrPage); break;
    case kLevelGrand: out += text(kStrReport); break;
    // The Xbase edition's automatic level; a SQL total holding it (the
    // value new fields start with) reads the same rather than a level.
    case kLevelAutomatic: out += text(kStrAutomatic); break;
    default: out += level(field->accumulation); break;
  }
  out += ", ";
  out += text(field->isPreprocessedTotal() ? kStrPreprocessed : kStrRunning);
  if (!field->conditionText.empty()) out += ", " + text(kStrConditional);
  out += ")";
  return out;
}

std::string CKesDoc::GetTextItemText(const TextItem& item) const {
  const char fill = char(Pictures().GetTemplateFillChar(item.typeface));
  std::string out(item.shownText().substr(0, cp1252BytesOfChars(item.text, kTextItemTextSize - 1)));
  for (char& ch : out)
    if (ch == fill) ch = ' ';
  return out;
}

std::string CKesDoc::StripTabsAndLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\t') continue;
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

std::string CKesDoc::GetBandLineName(int kind) const {
  switch (kind) {
    case kBandTitle: return text(kStrTitle);
    case kBandPageHeader: return text(kStrPageHeader);
    case kBandRecord: return text(kStrRecord);
    case kBandSummary: return text(kStrSummary);
    case kBandPageFooter: return text(kStrPageFooter);
    default: break;
  }
  const bool header = isGroupHeaderKind(kind);
  if (!header && !isGroupFooterKind(kind)) return {};
  const int level = kind - (header ? kBandGroupHeader1 : kBandGroupFooter1);
  const int32_t groupField = m_groups[size_t(level)].field;
  const std::string number = std::to_string(level + 1);
  if (groupField < 0)
    return number + "-" + text(header ? kStrGrpHead : kStrGrpFoot);
  const FieldRecord* f = composite() ? composite()->FieldByIndex(uint32_t(groupField)) : nullptr;
  return number + text(header ? kStrGroupHeaderMark : kStrGroupFooterMark) + "-" + (f ? f->name : std::string());
}

}  // namespace kes
