#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/kes_doc.h"
#include "tests/document/dataflow_fixture.h"

using namespace kes;

namespace {

// The Text File dialog's changes over real files in a scratch folder.
struct TextFile : kes::test::DataflowFixture {
  std::string folder;

  void SetUp() override {
    DataflowFixture::SetUp();
    folder = kes::test::scratchDir("textfile");
  }
  void TearDown() override {
    c->CloseTextFile();
    DataflowFixture::TearDown();
  }
  std::string file(const char* name, const char* text) {
    std::string path = folder + "/" + name;
    kes::test::writeFile(path, text);
    return path;
  }
  std::vector<std::string> textFields(uint8_t table = kSlotResultTable) const {
    std::vector<std::string> out;
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
      if (f->tableSlot == table && !(f->kind & kKindNotColumn)) out.push_back(f->name);
    return out;
  }
  int attach(const std::string& path, const char* alias, int* lost, TextFileSettings* record = nullptr) {
    TextFileSettings r;
    r.path = path;
    r.alias = alias;
    int status = c->AttachTextFile(r, lost);
    if (record) *record = r;
    return status;
  }
  void attachAndCommit(const std::string& path, const char* alias) {
    TextFileSettings r;
    r.path = path;
    r.alias = alias;
    int lost = -1;
    ASSERT_EQ(c->AttachTextFile(r, &lost), 0);
    c->ApplyTextFileAlias(r);
  }
};

}  // namespace

// The alias must be a name and not one of a table's; the dialog is told
// which control is at fault, and nothing is attached.
TEST_F(TextFile, AliasChecks) {
  std::string letter = file("letter.txt", "Dear customer");
  struct Case {
    const char* alias;
    int status;
  } cases[] = {{"T", 3113}, {"t", 3113}, {"9LIVES", 3124}, {"A-B", 3124}, {"", 3124}};
  for (const Case& k : cases) {
    TextFileSettings r;
    int lost = -1;
    EXPECT_EQ(attach(letter, k.alias, &lost, &r), k.status) << k.alias;
    EXPECT_EQ(r.errorControl, 2) << k.alias;
    EXPECT_FALSE(c->textFileOpen());
    EXPECT_TRUE(textFields().empty());
  }
  TextFileSettings r;
  int lost = -1;
  EXPECT_EQ(attach(folder + "/missing.txt", "NOTE", &lost, &r), 3170);
  EXPECT_EQ(r.errorControl, 1);
}

// A file without named blocks reads as one field named by its alias;
// renaming the alias renames that field and the expressions that use it,
// without reading the file again.
TEST_F(TextFile, AliasOnlyRenameOfAFileWithoutBlocks) {
  std::string note = file("note.txt", "Thank you for your order.");
  attachAndCommit(note, "NOTE");
  EXPECT_EQ(textFields(), (std::vector<std::string>{"NOTE"}));
  FieldRecord* uses = calc("USES", "NOTE.NOTE");

  TextFileSettings r;
  c->GetTextFileSettings(r);
  EXPECT_EQ(r.path, note);
  EXPECT_EQ(r.alias, "NOTE");
  r.alias = "MEMO";
  int lost = -1;
  ASSERT_EQ(c->AttachTextFile(r, &lost), 0);
  EXPECT_EQ(lost, 0);
  c->ApplyTextFileAlias(r);
  EXPECT_EQ(textFields(), (std::vector<std::string>{"MEMO"}));
  EXPECT_EQ(uses->expressionText.substr(0, 9), "MEMO.MEMO");
  EXPECT_TRUE(doc.IsModified());
}

// Replacing the file keeps the fields whose names the new file has (the
// same records, now reading the new file's blocks) and counts what goes
// with the others; declining puts the old file and its fields back.
TEST_F(TextFile, ReplaceKeepsNamesakesAndDecliningRestores) {
  std::string first = file("first.txt", ".Greeting\n{Hello\n}\n.Closing\n{Bye\n}\n");
  std::string second = file("second.txt", ".Greeting\n{Good day\n}\n.Signature\n{Ann\n}\n");
  attachAndCommit(first, "LETTER");
  FieldRecord* greeting = c->FieldByIndex(0);
  FieldRecord* closing = greeting->nextInList;
  ASSERT_EQ(closing->name, "Closing");
  closing->flags &= uint8_t(~kFlagNewField);  // placed on the layout
  calc("USESCLOSE", "LETTER.Closing");

  int lost = -1;
  ASSERT_EQ(attach(second, "LETTER", &lost), 0);
  EXPECT_EQ(lost, 2);  // Closing and the calculation that reads it
  EXPECT_EQ(textFields(kSlotExcluded), (std::vector<std::string>{"Greeting", "Closing"}));
  EXPECT_EQ(textFields(), (std::vector<std::string>{"Greeting", "Signature"}));

  // Declined: the old file, its alias and its fields again.
  c->MarkTextFileFields();
  EXPECT_EQ(textFields(), (std::vector<std::string>{"Greeting", "Closing"}));
  EXPECT_TRUE(textFields(kSlotExcluded).empty());
  TextFileSettings r;
  c->GetTextFileSettings(r);
  EXPECT_EQ(r.path, first);
  EXPECT_TRUE(c->textFileOpen());
  EXPECT_EQ(c->FieldByIndex(0), greeting);

  // Confirmed: Greeting keeps its record, now over the new file's block.
  ASSERT_EQ(attach(second, "LETTER", &lost), 0);
  TextFileSettings commit;
  commit.path = second;
  commit.alias = "LETTER";
  c->ApplyTextFileAlias(commit);
  EXPECT_EQ(textFields(), (std::vector<std::string>{"Greeting", "Signature"}));
  EXPECT_EQ(c->FieldByIndex(0), greeting);
  std::string bytes = kes::test::readFile(second);
  EXPECT_EQ(bytes.substr(size_t(greeting->memoStart), size_t(greeting->memoLimit - greeting->memoStart)), "Good day");
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) EXPECT_NE(f->name, "USESCLOSE");
}

// Detaching counts every field of the file and what depends on it, then
// removes them and closes the file.
TEST_F(TextFile, DetachRemovesTheFileAndItsDependents) {
  std::string first = file("first.txt", ".Greeting\n{Hello\n}\n.Closing\n{Bye\n}\n");
  attachAndCommit(first, "LETTER");
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) f->flags &= uint8_t(~kFlagNewField);
  calc("USESGREETING", "LETTER.Greeting");
  calc("OTHER", "6 * 7");
  TextFileSettings r;
  int lost = -1;
  ASSERT_EQ(c->AttachTextFile(r, &lost), 0);
  EXPECT_EQ(lost, 3);
  c->ApplyTextFileAlias(r);
  EXPECT_TRUE(textFields().empty());
  EXPECT_FALSE(c->textFileOpen());
  ASSERT_EQ(c->fieldCount(), 1);
  EXPECT_EQ(c->firstField()->name, "OTHER");
  c->GetTextFileSettings(r);
  EXPECT_TRUE(r.path.empty());
  EXPECT_EQ(r.charset, 1);
}
