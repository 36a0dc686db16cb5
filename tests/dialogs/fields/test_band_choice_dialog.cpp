// The band choice dialog of Create Band and Paste Lines: its defaults from
// the current line, its enabling, and what OK answers through the
// document.
#include <gtest/gtest.h>

#include "dialogs/fields/band_line_dialogs.h"
#include "document/kes_doc.h"
#include "platform/ui/scripted_host.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

using B = BandChoiceDialog;

struct BandChoiceFixture : ::testing::Test {
  ScriptedDialogHost host;
  CKesDoc doc;
  BandChoiceFixture() {
    kes::test::ensureApp();
    doc.CreateReportObjects();
    InstallBandLineDialogs(doc);
    const uint8_t kinds[] = {kBandPageHeader, kBandGroupHeader1 + 1, kBandRecord, kBandSummary};
    int i = 0;
    for (uint8_t k : kinds) {
      doc.ClearBandLine(i);
      doc.bandLine(i++).kind = k;
    }
    doc.bandLine(i).kind = kBandEnd;
    doc.RecountBandLines();
  }
  int run(int templateId, std::function<void(Dialog&)> script) {
    host.onDialog("#" + std::to_string(templateId), std::move(script));
    doc.m_chosenBandKind = -1;
    return doc.m_bandLineDialogs.chooseBand(doc, templateId);
  }
};

}  // namespace

TEST_F(BandChoiceFixture, CreateAboveOrBelowTheCurrentLineKeepsItsBand) {
  doc.m_cursor.line = 1;
  EXPECT_EQ(run(10129,
                [](Dialog& d) {
                  EXPECT_EQ(d.caption(), "Create Band");
                  EXPECT_TRUE(d.isChecked(B::kIdAbove));
                  EXPECT_TRUE(d.isChecked(B::kIdHeader)) << "group header 2's type";
                  EXPECT_EQ(d.curSel(B::kIdBandList), 2);
                  EXPECT_EQ(d.itemText(B::kIdBandList, 2), "Group 2");
                  EXPECT_FALSE(d.isEnabled(B::kIdTitle));
                  EXPECT_FALSE(d.isEnabled(B::kIdBandList));
                  d.userClick(B::kIdBelow);
                  d.userType(B::kIdCount, "3");
                  d.userClick(B::kIdProperties);
                  d.userClick(kIdOk);
                }),
            2);
  EXPECT_EQ(doc.m_chosenBandKind, kBandGroupHeader1 + 1);
  EXPECT_EQ(doc.m_bandLinesToCreate, 3);
  EXPECT_TRUE(doc.m_bandLinePropertiesAfter);
}

TEST_F(BandChoiceFixture, SelectBandAnswers256WithTheKindChosen) {
  struct Case {
    int type, band, kind;
  } cases[] = {
      {B::kIdTitle, -1, kBandTitle},       {B::kIdSummary, -1, kBandSummary}, {B::kIdRecord, -1, kBandRecord},
      {B::kIdHeader, 0, kBandPageHeader},  {B::kIdHeader, 3, 22},              {B::kIdFooter, 0, kBandPageFooter},
      {B::kIdFooter, 8, 77},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(run(10132,
                  [&](Dialog& d) {
                    EXPECT_EQ(d.caption(), "Paste Lines");
                    EXPECT_FALSE(d.isVisible(B::kIdCount));
                    d.userClick(B::kIdSelectBand);
                    EXPECT_TRUE(d.isEnabled(k.type));
                    d.userClick(k.type);
                    EXPECT_EQ(d.isEnabled(B::kIdBandList), k.band >= 0);
                    if (k.band >= 0) d.userSelect(B::kIdBandList, k.band);
                    d.userClick(kIdOk);
                  }),
              256)
        << k.kind;
    EXPECT_EQ(doc.m_chosenBandKind, k.kind);
  }
}

TEST_F(BandChoiceFixture, CancelAndACountOutOfRange) {
  EXPECT_EQ(run(10129, [](Dialog& d) { d.userClick(kIdCancel); }), 0);
  EXPECT_EQ(doc.m_chosenBandKind, -1);
  // A count that is no number from 0 to 999 is refused and the dialog
  // stays; then Cancel.
  EXPECT_EQ(run(10129,
                [](Dialog& d) {
                  d.userType(B::kIdCount, "-5");
                  d.userClick(kIdOk);
                  EXPECT_FALSE(d.isEnded());
                  d.userClick(kIdCancel);
                }),
            0);
  EXPECT_EQ(host.messages().size(), 1u);
  // Beyond the table's end only Select Band is possible.
  doc.m_cursor.line = 4;
  run(10129, [](Dialog& d) {
    EXPECT_TRUE(d.isChecked(B::kIdSelectBand));
    EXPECT_FALSE(d.isEnabled(B::kIdAbove));
    EXPECT_TRUE(d.isChecked(B::kIdTitle));
    d.userClick(kIdCancel);
  });
}
