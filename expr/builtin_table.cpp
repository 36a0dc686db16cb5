/*
** Lookups over the built-in function table (see builtin_table.h).
*/
#include "expr/builtin_table.h"

#include "platform/edition.h"
#include "expr/collation.h"

namespace kes {

// Picks the running edition's table and looks up in it a function's slot by name, or the kind of a
// first argument.
const BuiltinFunction* BuiltinFunctionTable() {
  return isXbase() ? kBuiltinsXbase.data() : kBuiltinsSql.data();
}

int FindBuiltinByName(std::string_view word) {
  // Empty slots are named "", so an empty word would match the first of them.
  if (word.empty()) return -1;
  const BuiltinFunction* table = BuiltinFunctionTable();
  for (int slot = 0; table[slot].name; ++slot)
    if (compareNoCase(table[slot].name, word) == 0) return slot;
  return -1;
}

uint8_t FirstArgumentKind(const uint8_t* argKinds) {
  if (!argKinds || argKinds[0] == 0) return 0;
  return uint8_t(argKinds[1] & ~kArgOptional);
}

}  // namespace kes
