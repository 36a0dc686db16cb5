/*
** TableSlot: one of the 100 open tables or queries of a report, slot 0
** the master table. This is the part the expression language reads (the
** alias that qualifies field names and the table's path); the relation
** and data-source members come with the table slots themselves.
*/
#pragma once

namespace kes {

struct TableSlot {
  char alias[9] = {};   // at most 8 characters
  char path[260] = {};  // path, table name or connect text
};

}  // namespace kes
