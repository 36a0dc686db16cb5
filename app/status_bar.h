/*
** KesStatusBar: the main frame's status bar. Pane 0 describes what the
** user points at on the layout (a field, a text, a picture, a line or
** box, the selected band lines' print condition, else the current report
** library); pane 1 shows the layout cursor's band line and position; then
** the Caps Lock and Num Lock indicators. In simple mode the bar is one
** wide pane holding an instruction (marking lines, outlining a picture,
** editing a text in place).
**
** Texts are cut to their buffers: the prompt to 100 characters, the
** position text to 31, the saved instruction to 100.
*/
#pragma once

#include <QStatusBar>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui/lock_keys.h"

class QLabel;

namespace kes {

class CKesDoc;
class CKesView;
struct FieldRecord;
struct LayoutItem;

inline constexpr int kIndicatorPosition = 59142;
inline constexpr int kIndicatorCaps = 59137;
inline constexpr int kIndicatorNum = 59138;

class KesStatusBar : public QStatusBar {
 public:
  explicit KesStatusBar(QWidget* parent = nullptr);
  ~KesStatusBar() override;

  void AttachDocument(CKesDoc* doc);
  void DetachDocument();
  // What the bar reads of the frame: its state word and the layout view.
  void SetFrameState(const uint16_t* stateWord, CKesView* view) {
    m_frameState = stateWord;
    m_view = view;
  }
  // The SQL edition's column type names (the data layer fills it).
  std::function<std::string(const FieldRecord&)> m_columnTypeName;
  // Where Caps Lock and Num Lock are read: the keyboard of the display.
  std::function<KeyboardLocks()> m_lockKeys = keyboardLocks;

  void SetSimpleMode(bool on);
  bool simpleMode() const { return m_simple; }
  void ShowSimpleText(const char* text);
  void LeaveSimpleMode();
  void Refresh();
  void SetPrompt(const char* text);
  void SetPromptEx(const char* text, int) { SetPrompt(text); }
  void SetText(int which, const char* text);
  void UpdateLinePosition();
  // Pane 1, set by the frame's update of the position indicator.
  void ShowPositionPane(const std::string& text);
  void ShowLibraryPrompt();
  int ShowBandLinePrompt();
  void ShowItemPrompt(const LayoutItem* item, bool force);
  int GetPromptText(const LayoutItem* item, char* out, size_t size);
  int HandleRightClick(QPoint) { return 0; }
  void GetFirstPaneText(std::string& out) const;

  const std::string& promptText() const { return m_prompt; }
  const std::string& positionText() const { return m_position; }
  // The text pane 0 shows now, and the panes of the bar in order.
  std::string paneText(int index) const;
  int paneCount() const { return m_simple ? 1 : 4; }
  // "CAP" and "NUM" while the locks are on (blank where the keyboard's
  // state cannot be read); the frame calls it when idle.
  void UpdateLockIndicators();

 private:
  void setPane0(const std::string& text);
  std::string fieldPrompt(const FieldRecord& field);
  std::string itemPrompt(const LayoutItem& item);
  std::string sizeText(int width, int height) const;
  std::string scaled(int value) const;

  CKesDoc* m_doc = nullptr;
  CKesView* m_view = nullptr;
  const uint16_t* m_frameState = nullptr;
  bool m_simple = true;
  std::string m_prompt;
  std::string m_position;
  char* m_savedSimple = nullptr;  // 101 bytes while a document is attached
  QLabel* m_panes[4] = {};
};

}  // namespace kes
