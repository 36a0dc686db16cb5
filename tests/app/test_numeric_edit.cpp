// Numeric edits and up-down stepping.
#include <gtest/gtest.h>

#include <Qt>

#include "tests/app/ui_document.h"

namespace kes {
namespace {

using test::UiFixture;

// Checks how a dialog's number field is stepped, filtered and driven by its arrows. Each test
// opens one small dialog through the scripted host and works on edit 1264, calling the document's
// spin functions directly or, in the last test, through an up-down notification for 1265. The text
// in the edit is the only value carried from step to step.
constexpr ControlDecl kControls[] = {
    {1264, ControlKind::Edit, ""},
    {1265, ControlKind::UpDown, ""},
    {kIdOk, ControlKind::DefPushButton, "OK"},
};
const DialogTemplate kTemplate{"DSpinTest", 0, "Spin", kControls};

// Runs `body` inside an open dialog.
void withDialog(UiFixture& f, const std::function<void(Dialog&)>& body) {
  // The handler must be registered before doModal, which is what runs it.
  f.host.onDialog("DSpinTest", [&](Dialog& d) {
    body(d);
    d.endDialog(kIdOk);
  });
  Dialog dlg(kTemplate);
  dlg.doModal();
}

// Limits are in hundredths: "25.35" up would be 2545, above 2540, so it stops at "25.40". Text
// that is no number, or has three decimals, stays as typed.
TEST(NumericEdit, SpinEditByTenVectors) {
  UiFixture f;
  struct Case {
    const char* text;
    int low, high, direction;
    const char* expected;
  } cases[] = {
      {"25.35", 0, 2540, kSpinUp, "25.40"},
      {"25.40", 0, 2540, kSpinUp, "25.40"},
      {"0.15", 10, 2540, kSpinDown, "0.10"},
      {"0.10", 10, 2540, kSpinDown, "0.10"},
      {"  1", 0, 9999, kSpinUp, "1.10"},
      {"abc", 0, 9999, kSpinUp, "abc"},
      {"1.234", 0, 9999, kSpinUp, "1.234"},
      {"99.99", 0, 9999, kSpinUp, "99.99"},
      {"12.3456", 0, 9999, kSpinDown, "12.24"},  // at most five characters are read
  };
  withDialog(f, [&](Dialog& d) {
    for (const Case& c : cases) {
      d.setText(1264, c.text);
      f.doc.SpinEditByTen(d, 1264, c.low, c.high, c.direction);
      EXPECT_EQ(d.text(1264), c.expected) << c.text;
    }
    // Set after the table, whose texts use a point.
    f.doc.UiLinks().decimalChar = [] { return ','; };
    d.setText(1264, "1,50");
    f.doc.SpinEditByTen(d, 1264, 0, 9999, kSpinUp);
    EXPECT_EQ(d.text(1264), "1,60");
  });
}

// The two differ on bad input: from "x" up, SpinEditByOne gives "1" while SpinEditUnsigned leaves
// "x". The latter also leaves "254", above its limit of 10, unclamped.
TEST(NumericEdit, SpinEditByOneAndUnsigned) {
  UiFixture f;
  struct Case {
    const char* text;
    int direction;
    const char* byOne;     // within 1..254
    const char* unsignedResult;  // within 0..10
  } cases[] = {
      {"1", kSpinDown, "1", "0"},   {"5", kSpinUp, "6", "6"},  {"254", kSpinUp, "254", "254"},
      {"x", kSpinUp, "1", "x"},     {"", kSpinUp, "1", "1"},   {"10", kSpinUp, "11", "10"},
  };
  withDialog(f, [&](Dialog& d) {
    for (const Case& c : cases) {
      d.setText(1264, c.text);
      f.doc.SpinEditByOne(d, 1264, 1, 254, c.direction);
      EXPECT_EQ(d.text(1264), c.byOne) << c.text;
      // The first call may have rewritten the edit, so the text is set again.
      d.setText(1264, c.text);
      f.doc.SpinEditUnsigned(d, 1264, 0, 10, c.direction);
      EXPECT_EQ(d.text(1264), c.unsignedResult) << c.text;
    }
  });
}

TEST(NumericEdit, RefusesAllButDigitsAndTheDecimalCharacter) {
  UiFixture f;
  withDialog(f, [&](Dialog& d) {
    f.doc.SubclassNumericEdit(d, 1264);
    // Counted after subclassing, so the difference of five is one beep per refused character.
    int beeps = f.host.beeps();
    for (unsigned char ch : {'a', ' ', '-', '+', 'Z'}) EXPECT_FALSE(d.userChar(1264, ch)) << ch;
    EXPECT_EQ(f.host.beeps(), beeps + 5);
    for (unsigned char ch : {'1', '2', '.', '5'}) EXPECT_TRUE(d.userChar(1264, ch)) << ch;
    EXPECT_TRUE(d.userChar(1264, 8));  // backspace passes
    // Backspace removed the 5 from "12.5".
    EXPECT_EQ(d.text(1264), "12.");
    EXPECT_TRUE(d.userType(1264, "a-b")) << "pasted text is not filtered";
    f.doc.UnsubclassNumericEdit(d, 1264);
    EXPECT_TRUE(d.userChar(1264, 'q'));
  });
}

TEST(NumericEdit, UpDownStepsTheBuddyAndGoesBackToZero) {
  UiFixture f;
  withDialog(f, [&](Dialog& d) {
    d.setText(1264, "1.00");
    d.setRange(1265, -100, 100);
    // Starts off zero so that the return to 0 shows.
    d.setPos(1265, 3);
    NotifyInfo down;
    down.code = NotifyCode::DeltaPos;
    // A negative delta steps down, 1.00 to 0.90.
    down.delta = -1;
    stepFromUpDown(d, down, 1264, 1265,
                   [&](int dir) { f.doc.SpinEditByTen(d, 1264, 0, 9999, dir); });
    EXPECT_EQ(d.text(1264), "0.90");
    EXPECT_EQ(d.sel(1264), (std::pair<int, int>{0, 0}));
    EXPECT_EQ(d.pos(1265), 0);
  });
}

}  // namespace
}  // namespace kes
