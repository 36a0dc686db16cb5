// The answers of the data layer when none is installed (see data_access.h).
#include "composite/data_access.h"

#include <cstdio>

#include "composite/composite.h"
#include "model/table_slot.h"
#include "expr/app_expr.h"
#include "platform/bytes.h"

namespace kes {

// A q inside the text is written twice so that it cannot end the identifier early: a"b comes out
// as "a""b". The result is appended, so what out already holds stays in front.
void AppendQuotedIdentifier(std::string& out, std::string_view text, char q) {
  out += q;
  for (char c : text) {
    if (c == q) out += q;
    out += c;
  }
  out += q;
}

// Only word 0, the position, is read here; a layer that needs its further words or kept bytes to
// find the row has to override this.
int DataAccess::FetchRowAtReference(const uint8_t* reference) { return FetchRowAt(loadU32(reference)); }

std::string DataAccess::QualifiedColumnName(CKesComposite& composite, const FieldRecord& field,
                                            bool sqlForm) {
  (void)sqlForm;
  std::string out;
  // A slot number past the end, an empty slot or a blank alias leaves the column name unqualified.
  if (field.tableSlot < composite.m_slots.size()) {
    if (const TableSlot* t = composite.m_slots[field.tableSlot]; t && t->alias[0]) {
      AppendQuotedIdentifier(out, t->alias);
      out += '.';
    }
  }
  AppendQuotedIdentifier(out, field.name);
  return out;
}

std::string DataAccess::FormatSqlDateLiteral(int32_t day) {
  DateRecord d;
  KesAppExpr::DayNumberToDate(day, &d);
  char text[64];
  std::snprintf(text, sizeof text, "[d'%04d-%02d-%02d 00:00:00.000000']", int(d.year), d.month, d.day);
  return text;
}

std::string DataAccess::FormatSqlDateTimeLiteral(int32_t day, double time) {
  DateRecord d;
  KesAppExpr::DayNumberToDate(day, &d);
  TimeRecord t;
  KesAppExpr::SplitTimeValue(time, &t);
  char text[80];
  // The zero padding of the fraction keeps its value: 5000 microseconds print as .005000, where
  // unpadded digits would read as .5000.
  std::snprintf(text, sizeof text, "[dt'%04d-%02d-%02d %02d:%02d:%02d.%06u']", int(d.year), d.month,
                d.day, t.hour, t.minute, t.second, unsigned(t.microsecond));
  return text;
}

std::string DataAccess::FormatSqlTimeLiteral(double time) {
  TimeRecord t;
  KesAppExpr::SplitTimeValue(time, &t);
  char text[64];
  // A time has no day, so the date part is fixed zeros.
  std::snprintf(text, sizeof text, "[t'0000-00-00 %02d:%02d:%02d.%06u']", t.hour, t.minute, t.second,
                unsigned(t.microsecond));
  return text;
}

}  // namespace kes
