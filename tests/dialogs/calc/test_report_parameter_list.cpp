// The report parameter list over a recording query object: the entries
// registered and numbered on from what the object holds (a repeated name
// shares its parameter), the value lists offered with their types, and
// the entered texts written into the selection stream's operands by type,
// all or nothing, with the library's message for a value at fault.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dialogs/calc/report_parameter_list.h"
#include "expr/criteria_stream.h"
#include "expr/value_model.h"
#include "outside/params/params.h"
#include "tests/dialogs/calc/calc_fixture.h"

using namespace kes;
using kes::test::CalcDialogs;

namespace {

// Stands for one parameter of the query object. A test fills edit1 and edit2 as if the user had
// typed them; for a range entry the second text is the upper end.
class RecordedParameter : public params::CParameter {
 public:
  std::string edit1, edit2;
  std::string Edit1() const override { return edit1; }
  std::string Edit2() const override { return edit2; }
};

// Logs every call as one line; answers from what the test set.
class RecordingQueryObject : public params::CQueryObject {
 public:
  std::vector<std::string> calls;
  int held = 0;
  // Keyed by parameter number, counted from 1. A test creates an entry by writing through
  // operator[], whereas Parameter() looks up with find, so asking for a number that was never set
  // returns null and adds nothing.
  std::map<int, RecordedParameter> parameters;
  std::vector<std::string> wanted;  // "ALIAS.FIELD" lists the object wants
  std::vector<std::string> further;  // "ALIAS.FIELD" lists Next announces

  int ParameterCount() const override { return held; }
  params::CParameter* Parameter(int number) override {
    auto it = parameters.find(number);
    return it == parameters.end() ? nullptr : &it->second;
  }
  // The line reads "add reserved number ALIAS.FIELD style name [second text] flag", with " dict"
  // appended for a non-null dictionary. The expected lines lack that ending, so passing a
  // dictionary would change the log and fail the comparison.
  void AddReportParameter(int reserved, int number, const std::string& alias, const std::string& field, int style,
                          const std::string& name, const std::string& secondText, int flag,
                          params::DataDictionary* dictionary) override {
    calls.push_back("add " + std::to_string(reserved) + " " + std::to_string(number) + " " + alias + "." + field +
                    " " + std::to_string(style) + " " + name + " [" + secondText + "] " + std::to_string(flag) +
                    (dictionary ? " dict" : ""));
  }
  // The request is logged before it is answered, so a list the object does not want still leaves
  // its "init" line, as ORDERS.NAME does in the value list test.
  int InitParameterValueList(const std::string& alias, const std::string& field, int kind) override {
    calls.push_back("init " + alias + "." + field + " " + std::to_string(kind));
    for (const std::string& w : wanted)
      if (w == alias + "." + field) return 1;
    return 0;
  }
  void SetParameterType(int16_t type) override { calls.push_back("type " + std::to_string(type)); }
  void AddParameterValue(const std::string& value) override { calls.push_back("value " + value); }
  // Takes names from the front of `further` and removes them, so a caller that loops until 0 comes
  // to an end. The final 0 leaves no line in the log. "ORDERS.NAME" is split at its first dot into
  // alias ORDERS and field NAME.
  int NextParameterValueList(std::string& alias, std::string& field, int& kind) override {
    if (further.empty()) return 0;
    const std::string next = further.front();
    further.erase(further.begin());
    alias = next.substr(0, next.find('.'));
    field = next.substr(next.find('.') + 1);
    kind = 1;
    calls.push_back("next " + next);
    return 1;
  }
};

struct ReportParameterListTest : CalcDialogs {
  FieldRecord* name = nullptr;
  FieldRecord* paid = nullptr;
  std::vector<ValueListItem> priceValues, nameValues;
  void SetUp() override {
    CalcDialogs::SetUp();
    name = field("NAME", 0);
    name->width = 6;
    paid = field("PAID", kKindLogical);
  }
  // The fields hold bare pointers to vectors owned by the fixture or by a test body, and a vector
  // local to the body is already gone here. The pointers are therefore cleared, without being
  // followed, before the base class tears the composite down.
  void TearDown() override {
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList) f->valueList = nullptr;
    CalcDialogs::TearDown();
  }
  static std::vector<ValueListItem> items(std::initializer_list<const char*> values) {
    std::vector<ValueListItem> out;
    for (const char* v : values) out.push_back(ValueListItem{0, 0, v, {}, {}, {}, {}});
    return out;
  }
  // The offset and length locate an operand in the criteria stream, its leading type byte
  // included: a number takes 1 + 8 = 9 bytes and a logical 2. Tests that do not touch a stream
  // pass 0 and 0.
  ReportParameterEntry entry(FieldRecord* f, const char* pname, uint8_t type, size_t offset, size_t length,
                             uint8_t kind = 0, uint16_t size = 0) {
    ReportParameterEntry e;
    e.field = c->IndexOfField(f);
    e.name = pname;
    e.operandKind = kind;
    e.operandType = type;
    e.operandSize = size;
    e.operandOffset = offset;
    e.operandLength = length;
    return e;
  }
};

// A link is the one-based position of the first entry with the same name, compared without regard
// to case: "low" at index 2 gets link 1, meaning entry 0. Neither the field nor the type has to
// agree, since here a date entry shares the parameter of a number.
TEST_F(ReportParameterListTest, RegistersNumbersOnAndARepeatedNameSharesItsParameter) {
  ReportParameterList list(doc);
  ASSERT_TRUE(list.AddEntry(entry(price, "Low", kCritNumber, 0, 0, 2)));
  ASSERT_TRUE(list.AddEntry(entry(name, "Who", kCritText, 0, 0, 1)));
  ASSERT_TRUE(list.AddEntry(entry(odate, "low", kCritDate, 0, 0, 3)));
  ASSERT_TRUE(list.AddEntry(entry(paid, "Who", kCritLogical, 0, 0)));
  EXPECT_EQ(list.LinkDuplicateNames(), 2);
  EXPECT_EQ(list.entry(2).link, 1);
  EXPECT_EQ(list.entry(3).link, 2);
  RecordingQueryObject q;
  // Four parameters are already held, so numbering goes on at 5. Four entries yield just two
  // calls, 5 and 6, and the linked entries take over the number of the entry they point to.
  q.held = 4;
  list.RegisterParameters(q);
  EXPECT_EQ(q.calls, (std::vector<std::string>{"add 0 5 ORDERS.PRICE 3 Low [to] 1",
                                               "add 0 6 ORDERS.NAME 3 Who [] 0"}));
  EXPECT_EQ(list.entry(2).number, 5);
  EXPECT_EQ(list.entry(3).number, 6);
  // Kind 3 and above register with flag 3.
  ReportParameterList other(doc);
  ASSERT_TRUE(other.AddEntry(entry(odate, "When", kCritDate, 0, 0, 3)));
  RecordingQueryObject q2;
  other.RegisterParameters(q2);
  EXPECT_EQ(q2.calls, (std::vector<std::string>{"add 0 1 ORDERS.ODATE 3 When [] 3"}));
  // Twenty entries at most; an entry's operand lies after the last one's.
  ReportParameterList full(doc);
  // Operand i covers bytes 9i up to 9i + 9, so operands that touch are accepted. The twentieth
  // ends at 180, which means the entry at offset 200 below is in order by position and is turned
  // down for the count alone.
  for (int i = 0; i < ReportParameterList::kMaxEntries; ++i)
    ASSERT_TRUE(full.AddEntry(entry(price, "P", kCritNumber, size_t(i) * 9, 9)));
  EXPECT_FALSE(full.AddEntry(entry(price, "P", kCritNumber, 200, 9)));
  ReportParameterList ordered(doc);
  ASSERT_TRUE(ordered.AddEntry(entry(price, "P", kCritNumber, 10, 9)));
  // The first operand covers bytes 10 to 18, so one that starts at 12 would overlap it and is
  // refused.
  EXPECT_FALSE(ordered.AddEntry(entry(price, "Q", kCritNumber, 12, 9)));
}

// PRICE is wanted, so its type and values follow its "init" line at once. The object then
// announces NAME through Next, and that list is delivered before the walk over the fields reaches
// NAME itself, whose own "init" is answered with 0. The types sent are 3 for the numeric field and
// 1 for the character field.
TEST_F(ReportParameterListTest, OffersTheValueListsByTypeAndThoseTheObjectAnnounces) {
  priceValues = items({"10", "20.5"});
  nameValues = items({"Ann", "Bob"});
  price->valueList = &priceValues;
  name->valueList = &nameValues;
  std::vector<ValueListItem> none;
  paid->valueList = &none;  // an empty list is not offered
  RecordingQueryObject q;
  q.wanted = {"ORDERS.PRICE"};
  q.further = {"ORDERS.NAME"};
  ReportParameterList list(doc);
  list.OfferValueLists(q);
  EXPECT_EQ(q.calls, (std::vector<std::string>{"init ORDERS.PRICE 0", "type 3", "value 10", "value 20.5",
                                               "next ORDERS.NAME", "type 1", "value Ann", "value Bob",
                                               "init ORDERS.NAME 0"}));
}

// Blanks around a value are dropped unless they stand inside quotes, a doubled quote stands for
// one, and a quote left open runs to the end of the text. Empty text is one empty value, not none.
// Ten values are accepted and eleven refused.
TEST(ReportParameterValues, SplitAtCommasWithQuotedValues) {
  struct Case {
    const char* text;
    bool ok;
    std::vector<std::string> values;
  } cases[] = {
      {"  a , b,c  ", true, {"a", "b", "c"}},
      {"'x, y' , 'it''s'", true, {"x, y", "it's"}},
      {"' padded '", true, {" padded "}},
      {"'open", true, {"open"}},
      {"", true, {""}},
      {"1,2,3,4,5,6,7,8,9,10", true, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
      {"1,2,3,4,5,6,7,8,9,10,11", false, {}},
  };
  for (const Case& k : cases) {
    std::vector<std::string> values;
    EXPECT_EQ(ReportParameterList::SplitValues(k.text, values), k.ok) << k.text;
    // The values are compared for accepted texts alone; what a refused split leaves in the vector
    // is not part of the contract checked here.
    if (k.ok) EXPECT_EQ(values, k.values) << k.text;
  }
}

TEST_F(ReportParameterListTest, EachTypeConvertsItsValuesOrNamesTheFault) {
  ReportParameterList list(doc);
  auto tokens = [](std::initializer_list<uint8_t> b) { return std::vector<uint8_t>(b); };
  // Two number operands back to back, each a type byte and an eight-byte double. The values
  // therefore start at byte 1 and at byte 10.
  std::vector<uint8_t> numbers{kCritNumber, 0, 0, 0, 0, 0, 0, 0, 0, kCritNumber, 0, 0, 0, 0, 0, 0, 0, 0};
  storeDouble(numbers.data() + 1, -12.5);
  storeDouble(numbers.data() + 10, 3);
  std::vector<uint8_t> date{kCritDate, 0, 0, 0, 0};
  double time = 0;
  int32_t day = 0;
  // The day number comes from the engine's own parser, so the expected date bytes do not depend on
  // how days are counted.
  ASSERT_EQ(c->expr().ParseDateTimeText("12/25/2001", &time, &day), 1);
  storeDay(date.data() + 1, day);
  // A text value becomes a quote mark, the characters padded with blanks to the operand size, and
  // a zero byte: with size 4, "ab" gives six bytes. Five characters do not fit and are reported,
  // not cut. The culprit is the value at fault, and stays empty when the number of values is
  // wrong, because no single value is to blame.
  struct Case {
    uint8_t type;
    uint16_t size;
    const char* text;
    uint32_t fault;
    const char* culprit;
    std::vector<uint8_t> out;
  } cases[] = {
      {kCritText, 4, "ab, 'c,d'", 0, "", tokens({'"', 'a', 'b', ' ', ' ', 0, '"', 'c', ',', 'd', ' ', 0})},
      {kCritText, 4, "abcde", params::kTextTooLong, "abcde", {}},
      {kCritNumber, 0, "-12.5, +3", 0, "", numbers},
      {kCritNumber, 0, "1.2.3", params::kTextBadNumber, "1.2.3", {}},
      {kCritNumber, 0, "12a", params::kTextBadNumber, "12a", {}},
      {kCritNumber, 0, "-", params::kTextBadNumber, "-", {}},
      {kCritDate, 0, "12/25/2001", 0, "", date},
      {kCritDate, 0, "10:30", params::kTextBadDateTime, "10:30", {}},  // a time, not a date
      {kCritTime, 0, "12/25/2001", params::kTextBadDateTime, "12/25/2001", {}},
      {kCritLogical, 0, "True, f, YES", 0, "", tokens({kCritLogical, 1, kCritLogical, 0, kCritLogical, 1})},
      {kCritLogical, 0, "maybe", params::kTextBadLogical, "maybe", {}},
      {kCritLogical, 0, "t,t,t,t,t,t,t,t,t,t,t", params::kTextTooManyValues, "", {}},
  };
  for (const Case& k : cases) {
    // The character field NAME serves for all the types, so the conversion has to go by the
    // entry's operandType and not by the field's own type.
    ReportParameterEntry e = entry(name, "P", k.type, 0, 0, 0, k.size);
    std::vector<uint8_t> out;
    std::string culprit;
    EXPECT_EQ(list.ConvertText(e, k.text, out, &culprit), k.fault) << k.text;
    EXPECT_EQ(culprit, k.culprit) << k.text;
    if (!k.fault) EXPECT_EQ(out, k.out) << k.text;
  }
}

// Two operands in a stream, the first a range: both written in place, the
// stream around them kept. A value at fault shows the library's box and
// leaves the stream as it was, the earlier entries too.
TEST_F(ReportParameterListTest, EnteredValuesGoIntoTheStreamAllOrNothing) {
  // Two clauses: PRICE in a range, then PAID equal to a logical, each
  // with the one empty operand the clause was made with.
  std::vector<uint8_t> stream{kCriteriaFieldRef, 0, 0, 0, 0, kCritInRange, kCritNumber, 0, 0, 0, 0, 0, 0, 0, 0,
                              kCritClauseEnd, kCritAnd, kCriteriaFieldRef, 3, 0, 0, 0, kCritEqual,
                              kCritLogical, 0, kCritClauseEnd, kCritEnd};
  ReportParameterList list(doc);
  // The operand starts at byte 6, after the five bytes of the field reference and the range
  // operator. The logical one starts at 23 and is two bytes long.
  ASSERT_TRUE(list.AddEntry(entry(price, "Price", kCritNumber, 6, 9, 2)));
  ASSERT_TRUE(list.AddEntry(entry(paid, "Paid", kCritLogical, 23, 2)));
  list.LinkDuplicateNames();
  RecordingQueryObject q;
  list.RegisterParameters(q);
  q.parameters[1].edit1 = " 5 ";
  q.parameters[1].edit2 = "9.5";
  // The first entry's texts are valid and the fault lies in the second. The unchanged stream below
  // shows that nothing is written until every entry has converted.
  q.parameters[2].edit1 = "maybe";
  const std::vector<uint8_t> before = stream;
  EXPECT_FALSE(list.WriteEnteredValues(q, stream));
  EXPECT_EQ(stream, before);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Not a logical value (True or False): maybe");
  EXPECT_EQ(caption(0), "Report Parameters");

  q.parameters[2].edit1 = "no";
  ASSERT_TRUE(list.WriteEnteredValues(q, stream));
  // The six bytes ahead of the first operand stay. After them come two full number operands, type
  // byte included, in place of the single empty one.
  std::vector<uint8_t> want(before.begin(), before.begin() + 6);
  for (double v : {5.0, 9.5}) {
    want.push_back(kCritNumber);
    want.resize(want.size() + 8);
    storeDouble(want.data() + want.size() - 8, v);
  }
  want.insert(want.end(), {kCritClauseEnd, kCritAnd, kCriteriaFieldRef, 3, 0, 0, 0, kCritEqual, kCritLogical, 0,
                           kCritClauseEnd, kCritEnd});
  EXPECT_EQ(stream, want);
  // The second operand moved with the first one's growth; a second
  // entry replaces what the first wrote.
  EXPECT_EQ(list.entry(0).operandLength, 18u);
  // The range grew from 9 to 18 bytes, which moves the second operand from 23 to 23 + 9 = 32. The
  // next write depends on these updated positions.
  EXPECT_EQ(list.entry(1).operandOffset, 32u);
  // The upper end is still "9.5", so the range again takes 18 bytes and the stream keeps its size.
  // Byte 33 is the logical's value, just after its type byte at 32.
  q.parameters[1].edit1 = "7";
  q.parameters[2].edit1 = "yes";
  ASSERT_TRUE(list.WriteEnteredValues(q, stream));
  EXPECT_EQ(stream.size(), want.size());
  EXPECT_EQ(stream[33], 1);
  EXPECT_EQ(messages.size(), 1u);
  // An operand beyond the stream, or a parameter the object lacks, writes
  // nothing.
  ReportParameterList stray(doc);
  // The stream is 27 + 9 = 36 bytes long by now, so an operand at offset 100 lies wholly beyond
  // it.
  ASSERT_TRUE(stray.AddEntry(entry(paid, "Paid", kCritLogical, 100, 2)));
  stray.RegisterParameters(q);
  const std::vector<uint8_t> kept = stream;
  EXPECT_FALSE(stray.WriteEnteredValues(q, stream));
  EXPECT_EQ(stream, kept);
}

}  // namespace
