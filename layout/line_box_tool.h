#pragma once
// The line and box tools of the layout over a document.
#include <cstdint>

namespace kes {

class CKesDoc;
struct BoxItem;

// Arms a tool: every item and band line deselected.
void BeginLineBoxTool(CKesDoc& doc, bool line);
void EndLineBoxTool(CKesDoc& doc);
// A new line (kind kItemLine) or box (kItemBox) over a client
// rectangle, at least 10 pixels long (a box 10 x 10), made current;
// null when there is no memory for it.
BoxItem* CreateLineBox(CKesDoc& doc, int left, int top, int right, int bottom, uint32_t kind);
// A line from the press to the release point (client): a click gives a
// horizontal inch, a drag its longer direction; pushes Insert Line.
BoxItem* DrawLineFromDrag(CKesDoc& doc, int x1, int y1, int x2, int y2);
bool dragIsHorizontal(int x1, int y1, int x2, int y2);

}  // namespace kes
