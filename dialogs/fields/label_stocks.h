/*
** Label stocks: the named page geometries of keslabels.ini's [Labels]
** section. A value is ten comma-separated fields: description, kind
** letter (U, L, A, P, M), label height and width, labels across and down,
** top-and-bottom margin, left-and-right margin (a Pin stock's form
** width), horizontal and vertical pitch. Sizes are inches in the file,
** millimetres for A4, and are kept in hundredths of an inch (hundredths
** of a centimetre for A4). A field that breaks the rules makes the whole
** stock unreadable; nothing is half read.
*/
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kes {

class CKesDoc;

enum LabelKind : uint8_t { kLabelUser = 0, kLabelLetter = 1, kLabelA4 = 2, kLabelPin = 3, kLabelMini = 4 };

inline constexpr size_t kLabelNameMax = 15;
inline constexpr size_t kLabelDescriptionMax = 25;
// The longest value read of a stock.
inline constexpr size_t kLabelValueMax = 74;

struct LabelStock {
  std::string name;          // at most 15 characters
  std::string description;   // at most 25 characters
  uint8_t kind = kLabelUser;
  uint16_t labelHeight = 0, labelWidth = 0;
  int16_t across = 1, down = 1;
  uint16_t topBottomMargin = 0, leftRightMargin = 0;
  uint16_t horizontalPitch = 0, verticalPitch = 0;
};

// Parses one [Labels] value: true when every field is good.
bool ParseLabelStock(std::string_view name, std::string_view value, LabelStock& out);

// The label file of a document: the one the file locator finds unless the
// document sets a path (m_labelsIniPath).
std::string LabelsIniPath(const CKesDoc& doc);
// The stock names, in file order.
std::vector<std::string> LabelStockNames(const CKesDoc& doc);
// True when the stock exists and parses (a name cut to 15 characters
// finds the first stock it begins).
bool ReadLabelStock(const CKesDoc& doc, const std::string& name, LabelStock& out);
// The description with the stock's kind, counts and label size.
std::string DescribeLabelStock(const LabelStock& stock);
// Whether the stock's labels lie on the paper it is applied to (a Letter
// or A4 stock's paper of the printer, else the report's paper; across, a
// Pin stock's form): its margins, its pitches and its last label across
// and down within the paper, to a sixteenth of an inch.
bool LabelStockFits(const CKesDoc& doc, const LabelStock& stock);
// Sizes, margins and pitches from the label unit to the report's measure.
void ConvertLabelStock(const CKesDoc& doc, LabelStock& stock);
// The record columns: down-first with that many columns, or across with
// columns - 1 extra records.
void SetLabelStartPosition(CKesDoc& doc, bool down, int columns);
// Applies the stock of that name (columns, record size, margins, for
// Letter and A4 the printer's paper; down: down-first order): false when
// it cannot be read or its labels do not fit its paper (nothing changes);
// an empty name clears the report's stock name and answers false.
bool ApplyLabelStock(CKesDoc& doc, const std::string& name, bool down);

}  // namespace kes
