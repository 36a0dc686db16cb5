/*
** FormatBarController: the format bar. A typeface combo box (20200), a
** point-size combo box (20201) and 14 buttons (20202-20215) that change
** the selected fields and texts and a few layout switches. The enabled
** and checked state of the buttons is a table rebuilt from the selection
** by UpdateState; the frame's update handlers read it. Commands and the
** combo boxes' notifications come through OnFormatCommand.
**
** Point sizes are tenths of a point; the combo box lists them with
** leading blanks ("  8", " 10", "100") so that its sorted order is the
** numeric order.
*/
#pragma once

#include <QToolBar>
#include <array>
#include <cstdint>
#include <string>

class QComboBox;

namespace kes {

class CKesDoc;
class CMainFrame;
class CommandRouter;

inline constexpr uint32_t kCmdTypeface = 20200;
inline constexpr uint32_t kCmdPointSize = 20201;
inline constexpr uint32_t kCmdFormatFirst = 20202;
inline constexpr uint32_t kCmdFormatLast = 20215;
inline constexpr uint32_t kCmdPointSizeEnter = 20060;
inline constexpr uint32_t kCmdPointSizeEscape = 20062;
// Combo-box notification codes.
enum : int {
  kCbnSelChange = 1,
  kCbnDblClk = 2,
  kCbnSetFocus = 3,
  kCbnKillFocus = 4,
  kCbnEditChange = 5,
  kCbnSelEndOk = 9,
  kCbnSelEndCancel = 10,
};

class FormatBarController : public QToolBar {
 public:
  FormatBarController(CMainFrame& frame, CKesDoc& doc);
  // The bar's places, combo boxes and buttons; false on any failure.
  bool Create(const CommandRouter& router);

  struct ButtonState {
    bool enabled = false;
    int check = 0;  // 0 off, 1 on, 2 indeterminate, other values leave it
  };
  ButtonState& state(uint32_t id) { return m_state[id - kCmdFormatFirst]; }

  void UpdateState();
  int OnFormatCommand(uint32_t id, int code);
  void FillTypefaceList();
  void ScanSelection();
  // Suppress Record Lines and Compress Record/Group Lines checked from the
  // report's page settings.
  void CopyPageSwitches();
  void RefreshCombos();
  void FillPointSizeList();
  int AddPointSizeEntry(int tenths);
  void CommitPointSize(bool typed);
  int CountSelectedFieldItems() const;

  QComboBox* typefaceCombo() const { return m_typefaceCombo; }
  QComboBox* pointSizeCombo() const { return m_sizeCombo; }
  int typefaceIndex() const { return m_typeface; }
  int pointSize() const { return m_pointSize; }
  bool scalable() const { return m_scalable; }

 private:
  bool fontTableExists() const;
  bool fixedSizes(int face) const;
  void focusFrame();

  CMainFrame& m_frame;
  CKesDoc& m_doc;
  std::array<ButtonState, kCmdFormatLast - kCmdFormatFirst + 1> m_state{};
  QComboBox* m_typefaceCombo = nullptr;
  QComboBox* m_sizeCombo = nullptr;
  int m_typeface = -1;
  int m_pointSize = -1;
  bool m_scalable = true;
  bool m_wordWrap = false;
  int m_selected = 0, m_selectedText = 0, m_wrapped = 0;
  int m_bold = 0, m_italic = 0, m_underline = 0, m_trimmed = 0;
  int m_left = 0, m_centred = 0, m_right = 0, m_justified = 0;
};

}  // namespace kes
