/*
** What the layout view asks of the main frame that holds it: the layout
** mode word, the status bar's prompts, the format bar's state, the band
** pane's band-line selection and the main window itself. The
** application's main frame implements it; a view without a frame (tests)
** keeps a mode word of its own and skips the rest.
**
** The layout mode word tells which mouse or keyboard mode the editor is
** in; the modes are exclusive (set by storing their value), except 0x8000,
** added around a modal dialog.
*/
#pragma once

#include <cstdint>

namespace kes {

struct LayoutItem;

enum LayoutMode : uint16_t {
  kModeMouseMove = 0x0001,
  kModeBandSelectMouse = 0x0002,
  kModeRubberBand = 0x0004,
  kModeKeyboardMove = 0x0010,
  kModeObjectSizing = 0x0020,
  kModeBandSelectKeys = 0x0040,
  kModeLineBoxSizing = 0x0100,
  kModeLineHeightDrag = 0x0200,
  kModeTypefaceFocus = 0x0400,
  kModePointSizeFocus = 0x0800,
  kModeSideResize = 0x1000,
  kModeModalDialog = 0x8000,
  // Any of these: a mouse mode is active.
  kMouseModes = 0x1327,
};

class LayoutFrame {
 public:
  virtual ~LayoutFrame() = default;
  virtual uint16_t& LayoutModeWord() = 0;
  // Status bar: the library prompt (no report), the prompt of an item
  // (null: the report's; force: also while an editing mode is active).
  virtual void ShowLibraryPrompt() = 0;
  virtual void ShowItemPrompt(const LayoutItem* item, bool force) = 0;
  // Status bar: a text in a single pane (null: the panes come back).
  virtual void ShowSimpleText(const char* text) { (void)text; }
  // Format bar: its state re-read from the selection; the field-names and
  // snap buttons' check marks.
  virtual void UpdateFormatBar() = 0;
  virtual void SetFieldNamesState(bool on) = 0;
  virtual void SetSnapState(bool on) = 0;
  // The point-size box's Enter and Escape (20060, 20062), and the point
  // size chosen in it applied.
  virtual void PointSizeNotify(uint32_t command) = 0;
  virtual void ApplyPointSize() = 0;
  // Keyboard band-line selection in the band pane ends.
  virtual void LeaveBandSelection() = 0;
  // Exit: the main window goes without asking again.
  virtual void DestroyMainWindow() = 0;
  // View > Toolbars: the dialog that shows or hides the bars and their
  // tool tips.
  virtual void ShowToolbarsDialog() {}
};

}  // namespace kes
