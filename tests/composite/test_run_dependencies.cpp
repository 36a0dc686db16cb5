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

// Marks asked for again with nothing else changed are given back as the
// computation left them, without computing them; the two latest sets are
// kept (a run asks for its sort's marks between the whole run's). A change
// of what the computation reads (a definition, a total's source, a link
// of the evaluation lists, a field's own marks) computes them again.
TEST_F(Dependencies, MarksAskedForAgainAreGivenBackUntilSomethingTheyReadChanges) {
  FieldRecord* x1 = column("X", kKindNumeric);
  column("Y", kKindNumeric);
  FieldRecord* z = column("Z", kKindNumeric);
  FieldRecord* a = calc("A", "X + 1");
  FieldRecord* b = calc("B", "Y * 2");
  FieldRecord* sum = calc("C", "A + Z");
  FieldRecord* total = field("T", kKindNumeric | kKindNotColumn);
  total->flags = kFlagTotal;
  total->totalType = kTotalSum;
  total->linkedField = c->IndexOfField(a);
  auto computedBy = [&](auto&& ask) {
    const uint64_t before = c->dependencyComputations();
    ask();
    return c->dependencyComputations() - before;
  };
  Names marks;
  EXPECT_EQ(computedBy([&] { marks = neededFor({sum}); }), 1u);
  EXPECT_EQ(marks, (Names{"X", "Z", "A", "C"}));
  EXPECT_EQ(computedBy([&] { marks = neededFor({sum}); }), 0u);
  EXPECT_EQ(marks, (Names{"X", "Z", "A", "C"}));
  EXPECT_EQ(computedBy([&] { marks = neededFor({b}); }), 1u);
  EXPECT_EQ(marks, (Names{"Y", "B"}));
  EXPECT_EQ(computedBy([&] { marks = neededFor({sum}); }), 0u);
  EXPECT_EQ(marks, (Names{"X", "Z", "A", "C"}));
  EXPECT_EQ(computedBy([&] { marks = neededFor({b}); }), 0u);
  EXPECT_EQ(marks, (Names{"Y", "B"}));

  // The total's source, read through its link.
  EXPECT_EQ(computedBy([&] { marks = neededFor({total}); }), 1u);
  EXPECT_EQ(marks, (Names{"X", "A", "T"}));
  total->linkedField = c->IndexOfField(b);
  EXPECT_EQ(computedBy([&] { marks = neededFor({total}); }), 1u);
  EXPECT_EQ(marks, (Names{"Y", "B", "T"}));

  // A definition edited: C reads Y now.
  sum->expressionText = "Y + Z";
  ASSERT_EQ(compileField(sum), 0);
  EXPECT_EQ(computedBy([&] { marks = neededFor({sum}); }), 1u);
  EXPECT_EQ(marks, (Names{"Y", "Z", "C"}));

  // A field's own marks: a page number field keeps its previous values,
  // and so does what reads it.
  EXPECT_EQ(computedBy([&] { marks = neededFor({sum}); }), 0u);
  EXPECT_EQ(z->keepPrevious, 0);
  z->kind |= kKindPageNo;
  EXPECT_EQ(computedBy([&] { marks = neededFor({sum}); }), 1u);
  EXPECT_EQ(z->keepPrevious, 1);
  EXPECT_EQ(computedBy([&] { marks = neededFor({sum}); }), 0u);
  EXPECT_EQ(z->keepPrevious, 1) << "given back as computed";

  // A field on an evaluation list keeps its previous values.
  ASSERT_EQ(c->OrderByDependency(), nullptr);
  EXPECT_EQ(computedBy([&] { marks = neededFor({x1}); }), 1u);
  EXPECT_EQ(marks, (Names{"X"}));
}
