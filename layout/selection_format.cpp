#include "layout/selection_format.h"

#include "document/kes_doc.h"
#include "document/undo_list.h"
#include "output/font_table.h"

namespace kes {

void ApplyFontToSelection(CKesDoc& doc, int typeface, int pointSize, int styleToggle) {
  bool all = true;
  std::vector<UndoFormatRecord> before;
  forEachSelectedItem(doc, [&](LayoutItem& i) {
    all = all && (i.style & styleToggle) == styleToggle;
    before.push_back({&i, i.style, i.typeface, i.pointSize, i.font});
  });
  if (before.empty()) return;
  const int32_t count = int32_t(before.size());
  doc.PushUndoEntry({kUndoFormat, count, 0, std::move(before)});
  forEachSelectedItem(doc, [&](LayoutItem& i) {
    if (typeface >= 0) i.typeface = typeface;
    if (pointSize > 0) i.pointSize = pointSize;
    if (styleToggle) i.style = uint8_t(all ? (i.style & ~styleToggle) : (i.style | styleToggle));
    // The screen font follows the face by name.
    const FontTable& table = doc.output().m_FontTable;
    if (i.typeface >= 0 && size_t(i.typeface) < table.count())
      i.faceName = std::string(fontEntryFace(table.entry(size_t(i.typeface))));
    doc.AttachItemFont(&i);
    doc.FitItemToText(&i);
  });
  doc.RecalcLinePositions(false, -1);
  doc.SetModifiedFlag();
  doc.RefreshAllPanes();
}

void DeleteSelection(CKesDoc& doc) { doc.DeleteSelection(); }

}  // namespace kes
