// What a run needs follows the calculations' dependencies: the fields the
// needed calculations read, and what those read in turn. The code is read
// for its references once per change of the definition, however many
// times validation, preparation and printing ask; an edit, a rename and a
// deletion each give the marks of the definition as it now stands.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/document/dataflow_fixture.h"

using namespace kes;

namespace {

struct Dependencies : kes::test::DataflowFixture {
  std::vector<std::string> needed() const {
    std::vector<std::string> out;
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
      if (f->isNeeded()) out.push_back(f->name);
    return out;
  }
  // The needed marks that follow from the fields wanted.
  std::vector<std::string> neededFor(std::initializer_list<FieldRecord*> wanted) {
    c->ClearNeededMarks();
    for (FieldRecord* f : wanted) f->kind |= kKindNeeded;
    c->RecomputeDependencies();
    return needed();
  }
  using Names = std::vector<std::string>;
};

}  // namespace

TEST_F(Dependencies, ReadOncePerChangeOfTheDefinition) {
  column("X", kKindNumeric);
  column("Y", kKindNumeric);
  FieldRecord* z = column("Z", kKindNumeric);
  FieldRecord* a = calc("A", "X + 1");
  FieldRecord* b = calc("B", "Y * 2");
  FieldRecord* sum = calc("C", "A + Z");
  EXPECT_EQ(neededFor({sum}), (Names{"X", "Z", "A", "C"}));
  const uint64_t builds = x->readGraphBuilds();

  // The checks before a run, its preparation and its printing ask again.
  EXPECT_EQ(x->FindUncompiledField(), nullptr);
  c->RefreshRunState(1, 0);
  EXPECT_EQ(neededFor({sum}), (Names{"X", "Z", "A", "C"}));
  EXPECT_EQ(neededFor({b}), (Names{"Y", "B"}));
  EXPECT_EQ(x->readGraphBuilds(), builds);

  // An edit: A reads Y now.
  a->expressionText = "Y + 1";
  ASSERT_EQ(compileField(a), 0);
  EXPECT_EQ(neededFor({sum}), (Names{"Y", "Z", "A", "C"}));
  EXPECT_EQ(x->readGraphBuilds(), builds + 1);

  // A rename changes no reference.
  z->name = "ZED";
  EXPECT_EQ(neededFor({sum}), (Names{"Y", "ZED", "A", "C"}));
  EXPECT_EQ(x->readGraphBuilds(), builds + 1);

  // A deletion renumbers every later field and the code that reads them.
  c->DeleteField(c->FieldByIndex(0));
  EXPECT_EQ(neededFor({sum}), (Names{"Y", "ZED", "A", "C"}));
  c->DeleteField(b);
  EXPECT_EQ(neededFor({sum}), (Names{"Y", "ZED", "A", "C"}));
  EXPECT_EQ(neededFor({a}), (Names{"Y", "A"}));

  // A calculation added at the end.
  FieldRecord* last = calc("D", "C * ZED");
  EXPECT_EQ(neededFor({last}), (Names{"Y", "ZED", "A", "C", "D"}));
}
