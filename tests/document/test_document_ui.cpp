// The document's links into its dialog layer: the locale's decimal
// character in the numeric edits, the refresh after the outermost dialog.
#include <gtest/gtest.h>

#include <cstdio>

#include "document/kes_doc.h"
#include "platform/ui/scripted_host.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

constexpr int kMeasureEdit = 1264;
constexpr ControlDecl kControls[] = {
    {kMeasureEdit, ControlKind::Edit, ""},
    {kIdOk, ControlKind::DefPushButton, "OK"},
};
const DialogTemplate kMeasureTemplate{"DDocMeasureTest", 0, "Measure", kControls};
const DialogTemplateRegistration kRegistration(kMeasureTemplate);

// A dialog with one numeric-only measure edit; the initial parameter is
// the document.
intptr_t measureProc(Dialog& dlg, const DialogMessage& m) {
  auto* doc = reinterpret_cast<CKesDoc*>(m.param);
  if (m.type == DialogMsg::InitDialog) doc->numericEdits().SubclassNumericEdit(dlg, kMeasureEdit);
  if (m.type == DialogMsg::Command && m.id == kIdOk) dlg.endDialog(kIdOk);
  return 0;
}

struct HintRecordingView : CKesDocView {
  std::vector<int> hints;
  void OnUpdate(CKesDocView*, int hint) override { hints.push_back(hint); }
};

class DocumentUiLinks : public ::testing::Test {
 protected:
  void SetUp() override { test::ensureApp(); }
  void TearDown() override { std::remove(winIni().c_str()); }
  static std::string winIni() { return test::home() + "/win.ini"; }
  ScriptedDialogHost host;
};

}  // namespace

TEST_F(DocumentUiLinks, NumericEditsTakeTheLocalesDecimalCharacter) {
  CKesDoc doc;
  struct Case {
    const char* sDecimal;
    const char* typed;     // typed one character at a time
    const char* accepted;  // what the edit then holds
    const char* steppedUp; // SpinEditByTen up: parsed with 2 decimals, plus 0.10
  } cases[] = {
      {",", "1,5.", "1,5", "1,60"},
      // The locale changes while the program runs: the same document follows.
      {".", "1,5.", "15.", "15.10"},
  };
  for (const Case& c : cases) {
    test::writeFile(winIni(), std::string("[intl]\nsDecimal=") + c.sDecimal + "\n");
    doc.ReadLocaleSettings();
    int refused = 0;
    std::string stepped;
    host.onDialog("DDocMeasureTest", [&](Dialog& d) {
      int beeps = host.beeps();
      for (const char* p = c.typed; *p; ++p) d.userChar(kMeasureEdit, static_cast<unsigned char>(*p));
      refused = host.beeps() - beeps;
      EXPECT_EQ(d.text(kMeasureEdit), c.accepted) << c.sDecimal;
      doc.numericEdits().SpinEditByTen(d, kMeasureEdit, 10, 2540, kSpinUp);
      stepped = d.text(kMeasureEdit);
      d.userClick(kIdOk);
    });
    EXPECT_EQ(doc.dialogs().RunModalDialog(nullptr, measureProc, "DDocMeasureTest",
                                           reinterpret_cast<intptr_t>(&doc)),
              kIdOk);
    EXPECT_EQ(refused, 1) << "the other separator is refused under " << c.sDecimal;
    EXPECT_EQ(stepped, c.steppedUp) << c.sDecimal;
  }
  EXPECT_TRUE(host.problems().empty());
}

TEST_F(DocumentUiLinks, OutermostDialogEndRefreshesTheLayout) {
  CKesDoc doc;
  HintRecordingView layout;
  doc.AddView(&layout, CKesDoc::kLayoutView);
  struct Case {
    bool reportLoaded, previewOpen;
    int topRuler, bottomRuler;
    std::vector<int> hints;
  } cases[] = {
      {true, false, 1, 0, {101}},
      {true, false, 0, 1, {101}},
      {true, false, 0, 0, {}},   // no horizontal ruler to bring up to date
      {true, true, 1, 1, {}},    // print preview up
      {false, false, 1, 1, {}},  // no report
  };
  for (const Case& c : cases) {
    doc.m_bReportLoaded = c.reportLoaded;
    doc.m_bPreviewOpen = c.previewOpen;
    doc.m_settings.showTopRuler = c.topRuler;
    doc.m_settings.showBottomRuler = c.bottomRuler;
    layout.hints.clear();
    host.onDialog("DDocMeasureTest", [&](Dialog& d) {
      // A box from inside the dialog refreshes nothing when it closes.
      host.answer(kIdOk);
      doc.messages().ShowMessageDialog(nullptr, "inner", "c", kMsgInfo);
      EXPECT_TRUE(layout.hints.empty());
      d.userClick(kIdOk);
    });
    doc.dialogs().RunModalDialog(nullptr, measureProc, "DDocMeasureTest",
                                 reinterpret_cast<intptr_t>(&doc));
    EXPECT_EQ(layout.hints, c.hints) << c.reportLoaded << c.previewOpen << c.topRuler << c.bottomRuler;
  }
  doc.m_bReportLoaded = false;
  doc.RemoveView(&layout);
}
