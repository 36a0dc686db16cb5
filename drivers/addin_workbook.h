/*
** The spreadsheet add-ins' workbooks. The add-in's export command writes
** the chosen fields of every record as a worksheet (the worksheet
** driver's workbook: a row of names, then a row per record, sheets of
** 65,536 rows). The add-in reads it back, sums the value field by the
** row field (and the column field, when one was chosen) and writes the
** final workbook: the pivot table sheet, for the chart add-in a chart
** sheet of the row totals, and the records' sheets as they were written.
*/
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kes::addin {

// A cell of a records sheet.
struct CellValue {
  enum Kind : uint8_t { Empty, Number, Text, Logical };
  Kind kind = Empty;
  double number = 0;  // Number; Logical: 1 or 0
  QString text;
  uint16_t xf = 0;    // the cell's format record
};

// A workbook as the worksheet driver wrote it.
struct SourceWorkbook {
  std::string stream;  // the whole "Workbook" stream
  size_t globalsEnd = 0;  // the offset past the globals' EOF
  struct Sheet {
    QString name;
    size_t from = 0, to = 0;  // its substream, BOF to past EOF
  };
  std::vector<Sheet> sheets;  // the worksheets, in order
  std::vector<QString> strings;  // the shared strings
};

// Reads the workbook at path; false with why when it is not one.
bool readWorkbook(const std::string& path, SourceWorkbook& book, QString& why);

// Calls row() for each record row of the sheets (below each sheet's row
// of names), with as many cells as there are names; names gets the
// first sheet's names. False when a sheet is damaged.
bool forEachRecord(const SourceWorkbook& book, std::vector<QString>& names,
                   const std::function<void(const std::vector<CellValue>&)>& row);

// A value the pivot groups by: an empty cell, a number, a text or a
// logical. Numbers come before texts, texts before logicals, the empty
// cell last; texts in order without regard to case.
struct GroupKey {
  CellValue::Kind kind = CellValue::Empty;
  double number = 0;
  QString text;
  uint16_t xf = 0;
  bool operator<(const GroupKey& other) const;
};
GroupKey keyOf(const CellValue& cell);

// The sums of the value field by row (and column) value.
class PivotTable {
 public:
  PivotTable(QString rowName, QString columnName, QString valueName, bool withColumns);
  // One record: its row value, column value (ignored without columns)
  // and the value summed (an empty or text cell counts and adds nothing).
  void add(const CellValue& row, const CellValue& column, const CellValue& value);

  struct Totals {
    double sum = 0;
    uint64_t count = 0;
    void add(double v, bool summed) {
      ++count;
      if (summed) sum += v;
    }
  };
  const std::map<GroupKey, size_t>& rows() const { return m_rowIndex; }
  const std::map<GroupKey, size_t>& columns() const { return m_columnIndex; }
  const Totals& rowTotal(size_t row) const { return m_rowTotals[row]; }
  const Totals& columnTotal(size_t column) const { return m_columnTotals[column]; }
  const Totals* cell(size_t row, size_t column) const;
  const Totals& grand() const { return m_grand; }
  bool withColumns() const { return m_withColumns; }
  const QString& rowName() const { return m_rowName; }
  const QString& columnName() const { return m_columnName; }
  const QString& valueName() const { return m_valueName; }
  uint16_t valueXf() const { return m_valueXf; }

 private:
  static size_t indexOf(std::map<GroupKey, size_t>& index, std::vector<Totals>& totals, const CellValue& cell);
  QString m_rowName, m_columnName, m_valueName;
  bool m_withColumns;
  std::map<GroupKey, size_t> m_rowIndex, m_columnIndex;
  std::vector<Totals> m_rowTotals, m_columnTotals;
  std::map<std::pair<size_t, size_t>, Totals> m_cells;
  Totals m_grand;
  uint16_t m_valueXf = 0;
};

// The most distinct row and column values a pivot sheet holds: a row per
// value between the row of names and the grand totals fill a worksheet's
// 65,536 rows; a column per value beside the label and the totals stays
// within its 256 columns.
inline constexpr size_t kMostPivotRows = 65536 - 2, kMostPivotColumns = 250;

// Writes the final workbook to target (through a temporary file renamed
// over it: a failure leaves target as it was): the pivot sheet, with
// chart a chart sheet of the row totals, then the source's sheets. False
// with why.
bool writeAddInWorkbook(const std::string& target, const SourceWorkbook& source, const PivotTable& pivot, bool chart,
                        QString& why);

}  // namespace kes::addin
