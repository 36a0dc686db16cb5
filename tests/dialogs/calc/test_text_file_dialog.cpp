// The Text File dialog over real files: the proposed alias, the default
// extension before the existence test, the engine's refusals with the
// dialog kept open, and a detach the dependents dialog confirms or stops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/calc/dependents_dialog.h"
#include "dialogs/calc/text_file_dialog.h"
#include "resources/strings.h"
#include "tests/dialogs/calc/calc_fixture.h"

using namespace kes;

namespace {

struct TextFileWindow : kes::test::CalcDialogs {
  std::string folder;
  void SetUp() override {
    CalcDialogs::SetUp();
    c->m_dependents = DependentsDialog::Sink();
    folder = kes::test::scratchDir("textfiledlg");
  }
  void TearDown() override {
    c->CloseTextFile();
    CalcDialogs::TearDown();
  }
  std::string file(const char* name, const char* text) {
    const std::string path = folder + "/" + name;
    kes::test::writeFile(path, text);
    return path;
  }
  TextFileSettings attached() const {
    TextFileSettings r;
    c->GetTextFileSettings(r);
    return r;
  }
};

}  // namespace

TEST_F(TextFileWindow, SelectProposesAUniqueAliasAndOkAddsTheExtension) {
  const std::string orders = file("ORDERS.TXT", "Thanks");
  const std::string note = file("note.TXT", "Note");
  std::vector<std::string> proposed;
  host->onDialog("DTextFile", [&](Dialog& d) {
    EXPECT_FALSE(d.isEnabled(kIdTextFileDetach));
    EXPECT_EQ(d.isChecked(kIdTextFileAnsi), 1);
    EXPECT_EQ(d.focusId(), kIdTextFilePath);
    // ORDERS is the master table's alias: the file gets a variant.
    host->answerFile(orders);
    d.userClick(kIdTextFileSelect);
    proposed.push_back(d.text(kIdTextFileAlias));
    EXPECT_EQ(d.focusId(), kIdTextFileAlias);
    host->cancelFile();
    d.userClick(kIdTextFileSelect);
    EXPECT_EQ(d.focusId(), kIdTextFilePath);

    // A missing file: 620 with the path, the dialog stays open.
    d.userType(kIdTextFilePath, folder + "/missing");
    d.userClick(kIdOk);
    EXPECT_FALSE(d.isEnded());
    EXPECT_EQ(d.text(kIdTextFilePath), folder + "/missing.TXT");
    EXPECT_EQ(d.focusId(), kIdTextFilePath);
    // A bad alias: the engine's message, the focus on the alias.
    d.userType(kIdTextFilePath, folder + "/note");
    d.userType(kIdTextFileAlias, "9NOTE");
    d.userClick(kIdOk);
    EXPECT_FALSE(d.isEnded());
    EXPECT_EQ(d.focusId(), kIdTextFileAlias);
    // An empty alias is made from the file's name, unique among the
    // tables: ORDERS.TXT beside the master table ORDERS.
    d.userType(kIdTextFilePath, folder + "/ORDERS");
    d.userType(kIdTextFileAlias, "");
    d.userClick(kIdTextFileOem);
    d.userClick(kIdOk);
    EXPECT_TRUE(d.isEnded());
    proposed.push_back(d.text(kIdTextFileAlias));
  });
  EXPECT_EQ(RunTextFileDialog(doc), 1);
  EXPECT_EQ(proposed, (std::vector<std::string>{"ORDERS1", "ORDERS1"}));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "Cannot open file: " + folder + "/missing.TXT");
  EXPECT_EQ(messages[1], c->GetEngineErrorText(3124));
  const TextFileSettings r = attached();
  EXPECT_EQ(r.path, orders);
  EXPECT_EQ(r.alias, "ORDERS1");
  EXPECT_EQ(r.charset, 0);
  EXPECT_TRUE(doc.IsModified());
}

TEST_F(TextFileWindow, DetachAsksAboutTheFieldsThatUseTheFile) {
  const std::string note = file("note.txt", "Thank you");
  TextFileSettings settings{note, "NOTE", 0, 1};
  int lost = -1;
  ASSERT_EQ(c->AttachTextFile(settings, &lost), 0);
  c->ApplyTextFileAlias(settings);
  calc("USESNOTE", "NOTE.NOTE");

  int dependentsShown = 0;
  host->onDialog("DDelCon", [&](Dialog& d) {
    ++dependentsShown;
    d.userClick(dependentsShown == 1 ? kIdCancel : kIdOk);
  });
  host->onDialog("DTextFile", [&](Dialog& d) {
    EXPECT_EQ(d.text(kIdTextFilePath), note);
    EXPECT_EQ(d.text(kIdTextFileAlias), "NOTE");
    EXPECT_TRUE(d.isEnabled(kIdTextFileDetach));
    d.userClick(kIdTextFileDetach);
    EXPECT_FALSE(d.isEnded());
    EXPECT_EQ(d.focusId(), kIdOk);
    EXPECT_TRUE(c->textFileOpen());
    d.userClick(kIdTextFileDetach);
    EXPECT_TRUE(d.isEnded());
  });
  EXPECT_EQ(RunTextFileDialog(doc), 1);
  EXPECT_EQ(dependentsShown, 2);
  EXPECT_FALSE(c->textFileOpen());
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) EXPECT_NE(f->name, "USESNOTE");
}
