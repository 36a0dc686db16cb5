/*
** The "Rulers" property sheet: which of the four rulers are shown (page
** View) and the report's spacing, the pitch in characters per inch and
** the lines per inch, each 4 to 30 (page Spacing).
**
** A page changes the document only on OK, and only when it was shown:
** OK of the View page runs the store step of every page of the sheet
** (the flags; Spacing stores nothing there), tells the views (hint 103)
** and marks the report modified; OK of the Spacing page writes the two
** positions. After OK the report's width in columns is recomputed and the
** rulers are shown or hidden by their flags.
*/
#pragma once

#include <cstdint>

#include "document/kes_doc.h"
#include "platform/ui/property_sheet.h"

namespace kes {

inline constexpr uint32_t kStrRulersCaption = 7056;
// The spacing's range on both trackbars.
inline constexpr int kMinRulerSpacing = 4, kMaxRulerSpacing = 30;

// A page of the ruler settings: keeps the document; its OK runs the store
// step of every page of the sheet, tells the views and marks the report
// modified.
class RulerPropertyPage : public PropertyPage {
 public:
  RulerPropertyPage(CKesDoc& doc, const DialogTemplate& t, int helpTopic);
  // What OK of the sheet writes to the document from this page.
  virtual void StoreSettings() {}
  bool onApply() override;
  void onCommandHelp() override;
  bool onHelpInfo(int focusId) override;
  CKesDoc& doc() const { return m_doc; }

 protected:
  CKesDoc& m_doc;

 private:
  int m_helpTopic;
};

class RulerViewPage : public RulerPropertyPage {
 public:
  static constexpr int kIdTop = 1184, kIdBottom = 1185, kIdLeft = 1186, kIdRight = 1187;
  // startPage: the layout view's last settings page, set to 0 when this
  // page becomes active (may be null).
  RulerViewPage(CKesDoc& doc, int* startPage);
  bool onInitDialog(intptr_t param) override;
  bool onSetActive() override;
  void StoreSettings() override;

  int m_top, m_bottom, m_left, m_right;

 private:
  int* m_startPage;
};

class RulerSpacingPage : public RulerPropertyPage {
 public:
  static constexpr int kIdHorizontal = 200, kIdHorizontalGroup = 201, kIdVertical = 202, kIdVerticalGroup = 203,
                       kIdNote = 204;
  explicit RulerSpacingPage(CKesDoc& doc);
  bool onInitDialog(intptr_t param) override;
  intptr_t onNotify(int id, const NotifyInfo& info) override;
  bool onApply() override;

  int m_focusVertical = 0;
  int m_pitch, m_linesPerInch;

 private:
  void ShowCaptions();
};

class RulerSheet : public PropertySheet {
 public:
  RulerSheet(CKesDoc& doc, int firstPage);
};

// Runs the sheet opened at firstPage (0 View, 1 Spacing): 1 after OK, 0
// after Cancel. After OK the report's columns are recomputed and the
// rulers follow their flags.
int RunRulerSettings(CKesDoc& doc, int firstPage, int* startPage = nullptr);

}  // namespace kes
