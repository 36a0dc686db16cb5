// Property sheets: page switching with kill-active checks, OK, Apply,
// Cancel and Help, the start page; driven by scripts.
#include <gtest/gtest.h>

#include <Qt>

#include "platform/ui/property_sheet.h"
#include "platform/ui/scripted_host.h"

namespace kes {
namespace {

constexpr ControlDecl kPageControls[] = {
    {1264, ControlKind::Edit, ""},
    {213, ControlKind::CheckBox, "New Page Line"},
};
const DialogTemplate kPage1{"", 10133, "Type", kPageControls, {}};
const DialogTemplate kPage2{"", 10134, "Height", kPageControls, {}};
const DialogTemplate kPage3{"", 10135, "Condition", kPageControls, {}};

std::vector<std::string> g_log;

class Page : public PropertyPage {
 public:
  Page(const DialogTemplate& t, std::string name) : PropertyPage(t), m_name(std::move(name)) {}
  bool refuseLeave = false;
  bool refuseApply = false;
  bool onInitDialog(intptr_t) override {
    g_log.push_back(m_name + " init");
    return true;
  }
  bool onSetActive() override {
    g_log.push_back(m_name + " active");
    return true;
  }
  bool onKillActive() override {
    g_log.push_back(m_name + " leave");
    return !refuseLeave;
  }
  bool onApply() override {
    g_log.push_back(m_name + " apply");
    return !refuseApply;
  }
  void onReset() override { g_log.push_back(m_name + " reset"); }
  void onCommandHelp() override { g_log.push_back(m_name + " help"); }

 private:
  std::string m_name;
};

struct SheetFixture : ::testing::Test {
  ScriptedDialogHost host;
  Page type{kPage1, "type"}, height{kPage2, "height"}, condition{kPage3, "condition"};
  PropertySheet sheet{"Band Line Properties"};
  SheetFixture() {
    g_log.clear();
    sheet.addPage(&type);
    sheet.addPage(&height);
    sheet.addPage(&condition);
  }
};

TEST_F(SheetFixture, APageThatRefusesToBeLeftStays) {
  host.onSheet("Band Line Properties", [&](PropertySheet& s) {
    EXPECT_EQ(s.activeIndex(), 0);
    EXPECT_TRUE(s.userSelectPage(1));
    height.refuseLeave = true;
    EXPECT_FALSE(s.userSelectPage(2));
    EXPECT_EQ(s.activeIndex(), 1);
    EXPECT_FALSE(s.userOk()) << "OK does nothing until the entry is corrected";
    EXPECT_FALSE(s.isEnded());
    height.refuseLeave = false;
    EXPECT_TRUE(s.userOk());
  });
  EXPECT_EQ(sheet.doModal(), kIdOk);
  // Only the pages that were made apply, in page order; the third never was.
  EXPECT_EQ(g_log, (std::vector<std::string>{"type init", "type active", "type leave", "height init",
                                             "height active", "height leave", "height leave",
                                             "height leave", "type apply", "height apply"}));
  EXPECT_FALSE(condition.isOpen());
}

TEST_F(SheetFixture, APageThatRefusesToApplyBecomesActive) {
  host.onSheet("Band Line Properties", [&](PropertySheet& s) {
    s.userSelectPage(2);
    type.refuseApply = true;
    EXPECT_FALSE(s.userOk());
    EXPECT_EQ(s.activeIndex(), 0);
    type.refuseApply = false;
    s.userOk();
  });
  EXPECT_EQ(sheet.doModal(), kIdOk);
}

TEST_F(SheetFixture, ApplyFollowsThePagesMarksAndCancelResetsMadePages) {
  host.onSheet("Band Line Properties", [&](PropertySheet& s) {
    EXPECT_FALSE(s.applyEnabled());
    EXPECT_FALSE(s.userApply());
    type.setPageModified();
    EXPECT_TRUE(s.applyEnabled());
    g_log.clear();
    EXPECT_TRUE(s.userApply());
    EXPECT_FALSE(s.applyEnabled()) << "a successful Apply turns Apply off";
    EXPECT_EQ(g_log, (std::vector<std::string>{"type leave", "type apply"}));
    type.setPageModified();
    s.hideApplyButton();
    EXPECT_FALSE(s.userApply());
    s.userSelectPage(1);
    EXPECT_TRUE(s.userHelp());
    g_log.clear();
    s.page(1)->userKey(Qt::Key_Escape, 0);  // a page's Escape is the sheet's Cancel
  });
  EXPECT_EQ(sheet.doModal(), kIdCancel);
  EXPECT_EQ(g_log, (std::vector<std::string>{"type reset", "height reset"}));
}

TEST_F(SheetFixture, StartPageAndHelpGoToTheActivePage) {
  sheet.setStartPage(2);
  host.onSheet("Band Line Properties", [&](PropertySheet& s) {
    EXPECT_EQ(s.activeIndex(), 2);
    s.userHelp();
    EXPECT_EQ(g_log.back(), "condition help");
    s.page(2)->userKey(Qt::Key_Return, 0);  // Enter is OK
  });
  EXPECT_EQ(sheet.doModal(), kIdOk);
  sheet.setStartPage(7);  // beyond the last page: the first
  host.onSheet("Band Line Properties", [&](PropertySheet& s) {
    EXPECT_EQ(s.activeIndex(), 0);
    s.userCancel();
  });
  EXPECT_EQ(sheet.doModal(), kIdCancel);
}

// Pages taken out and put in while the sheet is open: a removed page's
// window goes (and its init runs again when it comes back); the active
// page removed hands over to the page at its place.
TEST_F(SheetFixture, PagesRemovedAndAddedWhileOpen) {
  host.onSheet("Band Line Properties", [&](PropertySheet& s) {
    s.userSelectPage(1);
    s.removePage(1);
    EXPECT_FALSE(height.isOpen());
    EXPECT_EQ(height.sheet(), nullptr);
    EXPECT_EQ(s.pageCount(), 2);
    EXPECT_EQ(s.activePage(), &condition);
    s.removePage(0);  // before the active one: it keeps the page
    EXPECT_FALSE(type.isOpen());
    EXPECT_EQ(s.activePage(), &condition);
    EXPECT_EQ(s.activeIndex(), 0);
    g_log.clear();
    s.addPage(&height);
    EXPECT_EQ(s.pageIndex(&height), 1);
    EXPECT_TRUE(s.userSelectPage(1));
    EXPECT_EQ(g_log, (std::vector<std::string>{"condition leave", "height init", "height active"}));
    s.removePage(5);  // nothing
    s.userOk();
  });
  EXPECT_EQ(sheet.doModal(), kIdOk);
}

// OK disabled does nothing; a sheet's OK hook that refuses keeps it open
// before any page applies.
TEST_F(SheetFixture, OkDisabledOrRefusedKeepsTheSheet) {
  struct Refusing : PropertySheet {
    using PropertySheet::PropertySheet;
    bool refuse = true;
    bool onOkPressed() override {
      g_log.push_back("ok pressed");
      return !refuse;
    }
  } refusing{"Chart"};
  refusing.addPage(&type);
  host.onSheet("Chart", [&](PropertySheet& s) {
    s.enableOk(false);
    g_log.clear();
    EXPECT_FALSE(s.userOk());
    EXPECT_TRUE(g_log.empty());
    s.enableOk(true);
    EXPECT_FALSE(s.userOk());
    EXPECT_FALSE(s.isEnded());
    EXPECT_EQ(g_log, (std::vector<std::string>{"ok pressed"}));
    refusing.refuse = false;
    EXPECT_TRUE(s.userOk());
  });
  EXPECT_EQ(refusing.doModal(), kIdOk);
  EXPECT_EQ(g_log.back(), "type apply");
}

}  // namespace
}  // namespace kes
