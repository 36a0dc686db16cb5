/*
** The instant report: a complete columnar report built from the master
** table without a question. A title with the table's name and the print
** date and time, one column per field under its underlined name, sums of
** the numeric columns that have decimals and the count of printed records
** in the summary, and the page number in the page footer.
**
** Band lines written (index: kind), the summary growing by two lines when
** a sum was made:
**   0-3 title, 4 page header, 5 record, 6-7 summary, 8-9 page footer;
**   with sums 8-9 summary and 10-11 page footer.
** Columns are measured in the document's default screen font; fields stop
** being placed before column 254.
*/
#pragma once

#include <cstdint>
#include <string_view>

namespace kes {

class CKesDoc;
struct FieldRecord;

// Builds the instant report over the open master table: the document's
// modified flag afterwards, 0 at once when a text item or system field
// cannot be made (the File New flow then goes on as for a blank report).
int BuildInstantReport(CKesDoc& doc);

// Width of a text in columns: every blank counts as an "a", plus half a
// column before rounding down.
int TextWidthColumns(CKesDoc& doc, std::string_view text);
// The same for the field's fill text.
int FieldWidthColumns(CKesDoc& doc, FieldRecord* field);

// A calculated field compiled from expression, described by the string
// descriptionId (none when 0). A line below 0 leaves it off the layout;
// else it is placed on that line at that column with the item flags added,
// its width set when width is above 0. Null after message 651.
FieldRecord* CreateSystemCalc(CKesDoc& doc, std::string_view name, std::string_view expression, int width,
                              int line, int column, uint32_t itemFlags, uint32_t descriptionId);

// A grand Sum of the numeric field, named GrSum and index + 1, under it on
// summary line 7 with a rule of "-" above on line 6. False after 651.
bool AddGroupSum(CKesDoc& doc, FieldRecord* field, int index);

// The printable width in tenths of an inch: the paper width less both
// margins, at pitch 10 in portrait.
int PrintableWidthTenths(const CKesDoc& doc);

}  // namespace kes
