// The names a user gives fields, and the colour index of a colour.
#include <algorithm>

#include "document/kes_doc.h"
#include "platform/char_case.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr uint32_t kStrInvalidName = 655, kStrNameUsed = 656, kStrNameRequired = 659;
// "TRUE" ... "NOT": the logical words and operators of expressions.
constexpr uint32_t kFirstReservedWord = 2245, kLastReservedWord = 2253;

bool isLetter1252(char c) { return isLowerLetter(uint8_t(c)) || isUpperLetter(uint8_t(c)); }
bool isDigitChar(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int CKesDoc::ValidateFieldName(QWidget* owner, std::string_view name, const FieldRecord* field) {
  auto refuse = [&](uint32_t id) {
    messages().ShowErrorOwned(owner, resourceString(id));
    return 0;
  };
  if (name.empty()) return refuse(kStrNameRequired);
  // A field keeps its own name in any letter case.
  if (field && equalNoCase1252(field->name, name)) return 1;
  const bool wellFormed = isLetter1252(name.front()) && std::all_of(name.begin(), name.end(), [](char c) {
                            return isLetter1252(c) || isDigitChar(c) || c == '_';
                          });
  if (!wellFormed) return refuse(kStrInvalidName);
  for (uint32_t id = kFirstReservedWord; id <= kLastReservedWord; ++id)
    if (equalNoCase1252(name, resourceString(id))) return refuse(kStrInvalidName);
  if (CKesComposite* c = composite())
    for (const FieldRecord* f = c->firstField(); f; f = f->nextInList)
      if (f != field && equalNoCase1252(f->name, name)) return refuse(kStrNameUsed);
  return 1;
}

int CKesDoc::ColorIndexOf(uint32_t colour) {
  const auto* at = std::find(std::begin(kStandardColours), std::end(kStandardColours), colour);
  return at == std::end(kStandardColours) ? 0 : int(at - std::begin(kStandardColours));
}

}  // namespace kes
