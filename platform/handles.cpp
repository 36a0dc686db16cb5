/*
 * Creates the single HandleTable on first use and returns it.
 */
#include "platform/handles.h"

namespace kes {

HandleTable& handleTable() {
  static HandleTable table;
  return table;
}

}  // namespace kes
