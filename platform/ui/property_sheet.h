/*
** Property sheets: a caption, a row of pages and the buttons OK, Cancel,
** Apply and Help.
**
** A page is a Dialog of its own template whose window is made the first
** time the page becomes active. Leaving a page asks it (onKillActive);
** a page that refuses stays active, and OK and Apply then do nothing.
** OK and Apply run onApply (by default onOK) of every page whose window
** was made, in page order; the first page that refuses becomes active and
** the sheet stays. Cancel asks the active page (onQueryCancel) and then
** runs onReset of every made page. The Help button sends the command 57670
** to the sheet, whose default hands it to the active page
** (onCommandHelp).
**
** A sheet may change its pages while it is open: a removed page's window
** is destroyed (made again, and refilled, when the page comes back). OK
** may be disabled or relabelled, and onOkPressed may refuse it before the pages apply:
** the sheet then stays open on its current page.
**
** The logic lives here; the back ends only show the pages and feed the
** user's clicks to the user* calls, so a sheet behaves the same in the
** Qt back end and in a test's script.
*/
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/dialog.h"

class QWidget;

namespace kes {

inline constexpr int kIdApplyNow = 0x3021;     // the sheet's Apply button
inline constexpr int kIdHelpCommand = 0xE146;  // 57670, the framework's Help command

class PropertySheet;

class PropertyPage : public Dialog {
 public:
  // The page's tab caption is the template's caption unless one is given.
  explicit PropertyPage(const DialogTemplate& t, std::string_view caption = {});

  std::string pageCaption() const { return m_pageCaption; }
  PropertySheet* sheet() const { return m_sheet; }
  bool isCreated() const { return isOpen(); }
  // The page's changed mark; any marked page enables Apply.
  void setPageModified(bool modified = true);
  bool isPageModified() const { return m_pageModified; }

  virtual bool onSetActive();    // default true
  virtual bool onKillActive();   // default true; false keeps the page
  virtual bool onApply();        // default onOK(), true
  virtual void onReset();        // Cancel: every made page
  virtual bool onQueryCancel();  // default true
  virtual void onCommandHelp();  // the sheet's Help, sent to the active page

  // A page ends nothing itself: Enter and Escape press the sheet's OK
  // and Cancel, and onOK is the page's part of applying.
  void onCommand(int id, Notify code) override;
  void onOK() override;
  void onCancel() override;

 private:
  friend class PropertySheet;
  PropertySheet* m_sheet = nullptr;
  std::string m_pageCaption;
  bool m_pageModified = false;
};

// What a back end attaches to a sheet to show it.
class SheetView {
 public:
  virtual ~SheetView() = default;
  virtual void pageCreating(int index) = 0;  // before the page's window is made
  virtual void activeChanged(int index) = 0;
  virtual void sheetChanged() = 0;  // caption, buttons
  virtual void ended() = 0;
  virtual void pageAdded(int index) = 0;    // added while the sheet is open
  virtual void pageRemoved(int index) = 0;  // its window already destroyed
};

class PropertySheet {
 public:
  explicit PropertySheet(std::string_view caption, QWidget* parent = nullptr, int startPage = 0);
  virtual ~PropertySheet();
  PropertySheet(const PropertySheet&) = delete;
  PropertySheet& operator=(const PropertySheet&) = delete;

  // Pages are owned by the caller and must outlive the sheet's run.
  void addPage(PropertyPage* page);
  // Takes a page out, its window destroyed; when it was the active page
  // the page now at its place (else the one before) becomes active.
  void removePage(int index);
  int pageIndex(const PropertyPage* page) const;
  int pageCount() const { return int(m_pages.size()); }
  PropertyPage* page(int index) const;
  int activeIndex() const { return m_active; }
  PropertyPage* activePage() const { return page(m_active); }
  // A start page beyond the last page opens the first.
  void setStartPage(int index) { m_startPage = index; }
  int startPage() const { return m_startPage; }
  std::string caption() const { return m_caption; }
  void setCaption(std::string_view caption);
  // Name the scripted back end knows the sheet by: the caption unless set.
  std::string scriptName() const { return m_scriptName.empty() ? m_caption : m_scriptName; }
  void setScriptName(std::string_view name) { m_scriptName = std::string(name); }
  QWidget* parent() const { return m_parent; }

  void hideApplyButton(bool hide = true);
  bool applyHidden() const { return m_applyHidden; }
  bool applyEnabled() const { return m_applyEnabled; }
  void enableOk(bool on);
  bool okEnabled() const { return m_okEnabled; }
  // The OK button's text ("OK" unless set); "&" marks its access key.
  void setOkText(std::string_view text);
  const std::string& okText() const { return m_okText; }

  // Runs the sheet modally: 1 after OK, 2 after Cancel.
  int doModal();
  bool isEnded() const { return m_ended; }
  int result() const { return m_result; }
  void endSheet(int result);

  // Programmatic page change: the active page is asked to let go.
  bool setActivePage(int index);

  // ---- what the user does -----------------------------------------------
  bool userSelectPage(int index);
  bool userOk();
  bool userCancel();
  bool userApply();
  bool userHelp();

  // ---- handlers ------------------------------------------------------------
  // Once the start page is made.
  virtual void onInitSheet();
  // Commands of the sheet's own buttons that are not OK, Cancel or Apply;
  // the default hands the Help command to the active page.
  virtual bool onCommand(int id);
  // OK pressed, before the pages apply: false keeps the sheet open.
  virtual bool onOkPressed();

  // ---- back end -------------------------------------------------------------
  void attachView(SheetView* view) { m_view = view; }
  SheetView* view() const { return m_view; }
  bool start(QWidget* owner);
  void finish();
  // From a page's changed mark.
  void pageModifiedChanged();

 private:
  bool activate(int index);
  bool applyPages();

  std::string m_caption;
  std::string m_scriptName;
  QWidget* m_parent;
  int m_startPage;
  std::vector<PropertyPage*> m_pages;
  int m_active = -1;
  bool m_applyHidden = false;
  bool m_applyEnabled = false;
  bool m_okEnabled = true;
  std::string m_okText = "OK";
  bool m_ended = false;
  bool m_open = false;
  int m_result = 0;
  SheetView* m_view = nullptr;
};

}  // namespace kes
