/*
** CChartPage: what every page of the chart editor shares. A page edits
** the sheet's model (CChartData), reads the report through the document
** and draws its preview from the sheet's copy of the chart's entry, whose
** chart is the sheet's working chart, never the report's.
**
** The preview (control 1047, at the same place on every page) shows the
** model drawn with sample values at the control's size; the entry copy
** keeps its own rectangle. Leaving a page keeps the picture shown in the
** model, except while OK is being pressed (the model's accepted flag).
**
** Field lists and combos hold two kinds of lines: a table's heading
** "ALIAS..." with the item data -1, and field lines "  NAME" whose item
** data is the field's position in the report's field list (its identity).
*/
#pragma once

#include <array>
#include <string>

#include "platform/ui/property_sheet.h"

namespace kes {

class CChartData;
class CKesDoc;
struct ChartEntry;

inline constexpr int kIdcChartPreview = 1047;
// The preview control as every page template declares it: a framed
// picture at the right of the page.
inline constexpr ControlDecl kChartPreviewControl{kIdcChartPreview, ControlKind::Static, "", 0, 0, 0,
                                                  QRect(300, 16, 180, 162)};
// The size of a page template.
inline constexpr QSize kChartPageSize{488, 300};
// The limits of the title edits and of a face name.
inline constexpr size_t kChartTitleLimit = 100;
inline constexpr size_t kAxisTitleLimit = 50;
inline constexpr size_t kChartFaceLimit = 31;
// A text cut to a limit.
inline std::string CutChartText(std::string text, size_t limit) {
  if (text.size() > limit) text.resize(limit);
  return text;
}

// The type code and default style code of a Type page index, without and
// with 3D: 0 Bar, 1 Pie, 2 Line, 3 Area, 4 Scatter, 5 High-low-close,
// 6 Bubble.
struct ChartTypeChoice {
  int style;
  int type;
  int type3D;
};
inline constexpr std::array<ChartTypeChoice, 7> kChartTypeChoices = {{
    {1, 3, 4}, {0, 1, 2}, {5, 6, 13}, {5, 8, 14}, {0, 9, 9}, {0, 11, 11}, {0, 12, 12}}};

class CChartPage : public PropertyPage {
 public:
  CChartPage(CChartData& model, CKesDoc& doc, ChartEntry& entry, const DialogTemplate& t);

  bool onKillActive() override;

  // Draws the model into the preview with sample values: not while OK is
  // being pressed, nor without a chart server.
  void UpdatePreview();
  // The model's type and style codes from its type index and 3D flag; an
  // index outside the table changes nothing.
  void ApplyTypeIndex();
  void SetStyleIndex(int value) {
    if (value >= 0) m_styleChoice = value;
  }
  int StyleIndex() const { return m_styleChoice; }

  // A list of the report's numeric fields under their tables' headings;
  // fields without a table (totals, calculations) under the first table.
  void FillFieldListBox(int id);
  // A combo of the numeric fields (numeric) or of the fields a label may
  // be (not numeric); fields without a table come under the first table.
  void FillFieldComboBox(int id, bool numeric);
  // The first line holding the field position, or -1.
  int FindListItem(int id, int field) const;
  int FindComboItem(int id, int field) const { return FindListItem(id, field); }
  // Selects a combo line (-1: its current one): 1, with a beep and no
  // selection left, for a heading or no line; else 0, the page and model
  // marked modified when asked.
  int SelectFieldItem(int id, int index, bool markModified);

  CChartData& model() const { return m_model; }
  CKesDoc& doc() const { return m_doc; }
  ChartEntry& entry() const { return m_entry; }

 protected:
  // Marks the page and the model changed by the user.
  void MarkModified();

 private:
  void FillFieldLines(int id, bool numeric, bool withoutTable);

  CChartData& m_model;
  CKesDoc& m_doc;
  ChartEntry& m_entry;
  int m_styleChoice = 0;
};

}  // namespace kes
