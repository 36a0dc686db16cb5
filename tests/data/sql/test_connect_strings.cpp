/*
 * Checks the functions that take connect strings apart and put them together, as text alone, with
 * no driver or connection. Rows of input and expected output run through short loops, so a new
 * case is usually one more row. The later tests cover building: changing or adding single
 * attributes, then turning a source's settings into a full string.
 */
#include <gtest/gtest.h>

#include "data/sql/connect_strings.h"

#include <string>
#include <utility>
#include <vector>

using namespace kes;

namespace {

// A name may hold blanks and bytes above 0x7f, but no ";", "=", braces or control characters, 0x7f
// among them. A value is held to less: "a=b" passes, while a ";" would start a new attribute.
TEST(ConnectStrings, PlainNamesOnly) {
  struct Case {
    const char* name;
    bool plain;
  } cases[] = {
      {"Samples", true},          {"My Data 2", true},        {"x;LoadExt=/tmp/a.so", false},
      {"a=b", false},             {"{x}", false},             {"tab\there", false},
      {"line\nbreak", false},     {"del\x7f", false},         {"Caf\xe9", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPlainDataSourceName(c.name), c.plain) << c.name;
  EXPECT_TRUE(IsPlainConnectValue("a=b"));
  EXPECT_FALSE(IsPlainConnectValue("a;b"));
}

TEST(ConnectStrings, Transformations) {
  // Names match without regard to case or blanks, so " PWD =p" goes with the login, and a part
  // without "=", such as Extra, stays. The stored form keeps DSN, UID, PWD and DATABASE, with the
  // names in capitals; the row with braces yields an empty text, not a partial one.
  struct Case {
    const char* what;
    std::string (*fn)(std::string_view);
    const char* in;
    const char* out;
  } cases[] = {
      {"login", ConnectStringWithoutLogin, "DSN=S;UID=u; PWD =p;DATABASE=d", "DSN=S;DATABASE=d"},
      {"login", ConnectStringWithoutLogin, "dsn=S;uid=u", "dsn=S"},
      {"login", ConnectStringWithoutLogin, " DSN =S;Extra", "DSN=S;Extra"},
      {"login", ConnectStringWithoutLogin, "", ""},
      {"stored", CutStoredAttributes, "DSN=S;LoadExt=/tmp/x.so;uid=u;PWD=p;Database=/d/b.db",
       "DSN=S;UID=u;PWD=p;DATABASE=/d/b.db"},
      {"stored", CutStoredAttributes, "DSN=x{y};DATABASE={a;LoadExt=b}", ""},
      {"stored", CutStoredAttributes, "DRIVER=/tmp/evil.so;DSN=S", "DSN=S"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.fn(c.in), c.out) << c.what << ": " << c.in;
}

TEST(ConnectStrings, SplitReplaceAppendAndPseudo) {
  // Each call takes the first attribute off rest and returns it; the last one leaves rest empty.
  std::string rest = "DSN=a;UID=b";
  EXPECT_EQ(SplitConnectAttribute(rest), "DSN=a");
  EXPECT_EQ(rest, "UID=b");
  EXPECT_EQ(SplitConnectAttribute(rest), "UID=b");
  EXPECT_EQ(rest, "");

  // Only a DATABASE attribute already present is changed; "DSN=a" gains none.
  struct Replace {
    const char* in;
    const char* name;
    const char* out;
  } replaces[] = {
      {"DSN=a;DATABASE=old;UID=u", "new", "DSN=a;DATABASE=new;UID=u"},
      {"DSN=a;DATABASE=old", "new", "DSN=a;DATABASE=new"},
      {"DSN=a", "new", "DSN=a"},
  };
  for (const Replace& r : replaces) EXPECT_EQ(ReplaceDatabaseAttribute(r.in, r.name), r.out);

  // Exactly one ";" joins the parts whichever side brings it, and blank attributes add nothing,
  // not even a separator.
  struct Append {
    const char* text;
    const char* attributes;
    const char* out;
  } appends[] = {
      {"DSN=a", "X=1  ", "DSN=a;X=1"},
      {"DSN=a;", "X=1", "DSN=a;X=1"},
      {"DSN=a;", ";X=1", "DSN=a;X=1"},
      {"DSN=a", ";X=1", "DSN=a;X=1"},
      {"DSN=a", "   ", "DSN=a"},
  };
  for (const Append& a : appends) {
    std::string text = a.text;
    AppendConnectAttributes(text, a.attributes);
    EXPECT_EQ(text, a.out) << a.text << " + " << a.attributes;
  }

  // Unlike ReplaceDatabaseAttribute, a missing attribute is added at the end.
  EXPECT_EQ(PseudoConnectString("DSN=a;DB=x;UID=u", "DB", "y"), "DSN=a;DB=y;UID=u");
  EXPECT_EQ(PseudoConnectString("DSN=a;DB=x", "DB", "y"), "DSN=a;DB=y");
  EXPECT_EQ(PseudoConnectString("DSN=a", "DB", "y"), "DSN=a;DB=y");
}


// A source's settings turned into a connect string that names its driver:
// the text's own attributes first and winning, then the section's keys; a
// value with ";" in braces; whatever cannot pass whole leaves the text as
// it was.
TEST(ConnectStrings, DriverConnectStrings) {
  DataSourceSettings s;
  s.found = true;
  // Description is not passed on, and Uid yields to a UID in the text although the case differs.
  s.keys = {{"Driver", "SQLite3"}, {"Description", "d"}, {"Database", "/x/a.db"}, {"StepAPI", "1"}, {"Uid", "stored"}};
  struct Case {
    const char* text;
    std::vector<std::pair<std::string, std::string>> extra;
    const char* out;  // nullptr: refused
  } cases[] = {
      {"DSN=S", {}, "DRIVER={SQLite3};Database=/x/a.db;StepAPI=1;Uid=stored"},
      {"DSN=S;UID=me;PWD=p", {}, "DRIVER={SQLite3};UID=me;PWD=p;Database=/x/a.db;StepAPI=1"},
      {"DSN=S", {{"Options", "a;b"}}, "DRIVER={SQLite3};Database=/x/a.db;StepAPI=1;Uid=stored;Options={a;b}"},
      {"DSN=S", {{"Bad", "a}b"}}, nullptr},
      {"DSN=S", {{"Bad;Key", "v"}}, nullptr},
      {"DRIVER=x;DSN=S", {}, nullptr},
      {"UID=me", {}, nullptr},
  };
  for (const Case& c : cases) {
    // Each case extends its own copy, so a bad key does not carry over to the next.
    DataSourceSettings k = s;
    for (const auto& e : c.extra) k.keys.push_back(e);
    std::string out = "untouched";
    EXPECT_EQ(DriverConnectString(c.text, k, &out), c.out != nullptr) << c.text;
    EXPECT_EQ(out, c.out ? c.out : "untouched") << c.text;
  }
  DataSourceSettings none;
  std::string out;
  EXPECT_FALSE(DriverConnectString("DSN=S", none, &out));
  EXPECT_EQ(NamedDataSource("UID=u; DSN = Name ;PWD=p"), "Name");
  // An empty DSN is filled in and a DRIVER gives way to the DSN; the rest keeps its text, even the
  // empty Timeout.
  EXPECT_EQ(WithDataSourceName("DSN=;Database=/x/a.db;Timeout=", "S"), "DSN=S;Database=/x/a.db;Timeout=");
  EXPECT_EQ(WithDataSourceName("DRIVER={PostgreSQL};DATABASE=kes", "P"), "DSN=P;DATABASE=kes");
}

}  // namespace
