// The built-in table slot by slot: name, result kind, argument kinds,
// description and help ids, the description text and the classic flag.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "expr/builtin_table.h"
#include "platform/edition.h"
#include "resources/strings.h"

using namespace kes;

namespace {

// Compares the built-in function table of each edition with rows written out by hand.
// expectedTable builds the full expectation for an edition: a blank row for each slot, the SQL
// rows over those, then for Xbase the rows that differ. The test walks that array and checks the
// real entry at the same slot member by member, with argumentBytes turning the real argument list
// into a vector that can be compared. The edition is shared state outside the test, so it is set
// before the table is fetched and put back to SQL at the end.
struct ExpectedBuiltin {
  // The position in the table, used directly as an array index by expectedTable and the test, so
  // it must stay from 0 to kBuiltinSlots - 1. Nothing checks it.
  int slot;
  const char* name;
  // Compared exactly, with the 0x40 bit included: ISALPHA must be 0x41, not 0x01. Slots 123 and
  // 124 repeat the argument kinds, description and help id of DTEADD (slot 119) and differ from it
  // in the result kind: 0x16 and 0x17 instead of 0x07.
  uint8_t resultKind;
  // A count byte of 0xFF stands for a repeating list and is followed by a single kind, as in slot
  // 58. A function called with empty parentheses still has a count of 1: DATE() has the one kind
  // 0x06. An argument that may be left out carries 0x80: DTOC has 0x07 and 0x81, and the date
  // tests call it with one argument and with two.
  const char* argKinds;  // count byte, then the kinds; null for none
  // The sign decides which checks a slot gets: 0 or more marks a described slot that needs its
  // text and routines, -1 a slot that must have no routines.
  int32_t descriptionId;
  // Compared as a whole with the resource string, so it has to repeat that string to the letter,
  // spaces included. It is looked at only when descriptionId is 0 or more.
  const char* description;
  uint32_t helpId;
  uint8_t classic;
};

// Every named or described slot of the built-in table as the function
// picker and the parser must see it (SQL edition); slots not listed are
// empty. The Xbase edition differs in the rows of the second list.
const ExpectedBuiltin kSqlBuiltins[] = {
    {0, "MIN", 0x01, "\x02\x01\x01", 2346, "n Minimum value", 2265, 1},
    {1, "MAX", 0x01, "\x02\x01\x01", 2345, "n Maximum value", 2260, 1},
    {2, "EXP", 0x01, "\x01\x01", 2326, "n Exponential (e**n)", 2140, 1},
    {3, "INT", 0x01, "\x01\x01", 2332, "n Truncate number to integer", 2180, 1},
    {4, "LOG", 0x01, "\x01\x01", 2340, "n Natural logarithm", 2235, 1},
    {5, "ROUND", 0x01, "\x02\x01\x01", 2360, "n Round off number", 2365, 0},
    {6, "SQRT", 0x01, "\x01\x01", 2367, "n Square root", 2410, 1},
    {7, "AT", 0x01, "\x03\x04\x04\x81", 2306, "c Search for substring", 2035, 1},
    {8, "LEN", 0x01, "\x01\x04", 2338, "c Length of string", 2215, 1},
    {9, "LOWER", 0x04, "\x01\x04", 2342, "c Convert to lowercase", 2245, 1},
    {10, "UPPER", 0x04, "\x01\x04", 2381, "c Convert to uppercase", 2485, 1},
    {11, "SPACE", 0x04, "\x01\x01", 2365, "c String of spaces", 2395, 1},
    {12, "SUBSTR", 0x04, "\x03\x04\x01\x81", 2375, "c Extract substring", 2450, 1},
    {13, "TRIM", 0x04, "\x01\x04", 2380, "c Remove trailing spaces", 2475, 1},
    {14, "ASC", 0x01, "\x01\x04", 2305, "c Numeric code of character", 2030, 1},
    {15, "CHR", 0x04, "\x01\x01", 2311, "c Character of numeric code", 2065, 1},
    {16, "STR", 0x04, "\x03\x01\x81\x81", 2368, "c Convert number to string", 2415, 1},
    {17, "VAL", 0x01, "\x01\x04", 2382, "c Convert string to number", 2490, 1},
    {18, "DATE", 0x07, "\x01\x06", 2316, "d System date at report start", 2090, 1},
    {19, "CDOW", 0x04, "\x01\x07", 2310, "d Name of day from date", 2060, 1},
    {20, "CMONTH", 0x04, "\x01\x07", 2313, "d Name of month from date", 2075, 1},
    {21, "CTOD", 0x07, "\x01\x04", 2315, "d Convert string to date", 2085, 0},
    {22, "DAY", 0x01, "\x01\x07", 2317, "d Number of day from date", 2095, 1},
    {23, "DOW", 0x01, "\x01\x07", 2322, "d  Numeric day of week from date", 2120, 0},
    {24, "DTOC", 0x04, "\x02\x07\x81", 2324, "d Convert date to string", 2130, 1},
    {25, "MONTH", 0x01, "\x01\x07", 2349, "d Number of month from date", 2285, 1},
    {26, "YEAR", 0x01, "\x01\x07", 2387, "d Year from date", 2515, 1},
    {27, "TIME", 0x04, "\x01\x06", 2378, "d Sytem time at report start", 2465, 0},
    {28, "PAGENO", 0x01, "\x01\x06", 2351, "r Current page number", 2305, 0},
    {29, "RECNO", 0x01, "\x01\x06", 2356, "r Current composite record number", 2340, 0},
    {30, "ISALPHA", 0x41, "\x01\x04", 2333, "c Test for alphabetic", 2185, 1},
    {31, "ISLOWER", 0x41, "\x01\x04", 2335, "c Test for lowercase", 2195, 1},
    {32, "ISUPPER", 0x41, "\x01\x04", 2336, "c Test for uppercase", 2205, 1},
    {33, "LTRIM", 0x04, "\x01\x04", 2343, "c Remove leading spaces", 2250, 1},
    {34, "RTRIM", 0x04, "\x01\x04", 2362, "c Remove trailing spaces", 2380, 1},
    {35, "LEFT", 0x04, "\x02\x04\x01", 2337, "c Leftmost substring", 2210, 1},
    {36, "RIGHT", 0x04, "\x02\x04\x01", 2358, "c Rightmost substring", 2355, 1},
    {37, "REPLICATE", 0x04, "\x02\x04\x01", 2357, "c Replicate string", 2345, 1},
    {38, "STUFF", 0x04, "\x04\x04\x01\x01\x04", 2372, "c Replace portion of a string", 2435, 0},
    {39, "ABS", 0x01, "\x01\x01", 2300, "n Absolute value", 2000, 1},
    {40, "MOD", 0x01, "\x02\x01\x01", 2347, "n Modulus (remainder)", 2270, 0},
    {41, "ADDDAYS", 0x07, "\x02\x07\x01", 2301, "d Add number of days to date", 2005, 0},
    {42, "ADDWKS", 0x07, "\x02\x07\x01", 2303, "d Add number of weeks to date", 2015, 0},
    {43, "ADDMONS", 0x07, "\x02\x07\x01", 2302, "d Add number of months to date", 2010, 0},
    {44, "ADDYRS", 0x07, "\x02\x07\x01", 2304, "d Add number of years to date", 2020, 0},
    {45, "SUBDAYS", 0x07, "\x02\x07\x01", 2373, "d Subtract days from date", 2440, 0},
    {46, "SUBWKS", 0x07, "\x02\x07\x01", 2376, "d Subtract weeks from date", 2455, 0},
    {47, "SUBMONS", 0x07, "\x02\x07\x01", 2374, "d Subtract months from date", 2445, 0},
    {48, "SUBYRS", 0x07, "\x02\x07\x01", 2377, "d Subtract years from date", 2460, 0},
    {49, "DAYSBTWN", 0x01, "\x02\x07\x07", 2318, "d Number of days hetween dates", 2100, 0},
    {50, "WKSBTWN", 0x01, "\x02\x07\x07", 2385, "d Weeks bewteen dates", 2505, 0},
    {51, "MONSBTWN", 0x01, "\x02\x07\x07", 2348, "d Number of months bewteen dates", 2280, 0},
    {52, "YRSBTWN", 0x01, "\x02\x07\x07", 2388, "d Years between dates", 2520, 0},
    {53, "WEEK", 0x01, "\x01\x07", 2384, "d Week of the month from date", 2500, 0},
    {54, "DQTR", 0x07, "\x01\x07", 2323, "d Date of first day of quarter", 2125, 0},
    {55, "QTR", 0x01, "\x01\x07", 2353, "d Quarter number of date", 2325, 0},
    {56, "IIF", 0x12, "\x03\x11\x11\x12", 2329, "l Select one of two values", 2165, 0},
    {57, "INRANGE", 0x41, "\x03\x10\x12\x12", 2331, "l Test value is in range", 2175, 0},
    {58, "INLIST", 0x01, "\xFF\x10", 2330, "l Find value in list", 2170, 0},
    {59, "FLIP", 0x04, "\x02\x04\x04", 2327, "c Swap string around a character", 2145, 0},
    {60, "TRANSFORM", 0x04, "\x02\x10\x04", 2379, "c Format a string or number", 2470, 0},
    {61, "CAPFIRST", 0x04, "\x02\x04\x84", 2308, "c Convert first letter to upper case", 2045, 0},
    {62, "CASE", 0x12, "\x00", 2309, "l Returns result based on value of item", 2050, 0},
    {63, "ERROR", 0x41, "\x01\x10", 2325, "r Error status of expresion", 2135, 0},
    {64, "SOUNDEX", 0x04, "\x02\x04\x84", 2364, "c Soundex value of string", 2390, 0},
    {65, "WDCOUNT", 0x01, "\x02\x04\x84", 2383, "c Count words in string", 2495, 0},
    {66, "WORD", 0x04, "\x03\x04\x01\x84", 2386, "c Find nth word in string", 2510, 0},
    {67, "SPELLNUM", 0x04, "\x01\x01", 2366, "c Spell integer", 2400, 0},
    {68, "PREVIOUS", 0x12, "\x01\x05", 2352, "r Previous value of field", 2320, 0},
    {69, "COPY", 0x01, "\x01\x06", 2314, "r Number of current copy", 2080, 0},
    {70, "QUERY", 0x15, "\x01\x06", 2354, "r Query expression", 2330, 0},
    {71, "STRSEARCH", 0x01, "\x04\x04\x04\x01\x81", 2371, "c Find substring within string", 2430, 0},
    {72, "STRCOUNT", 0x01, "\x03\x04\x04\x81", 2369, "c Count substrings within string", 2420, 0},
    {73, "STRREP", 0x04, "\x04\x04\x04\x04\x81", 2370, "c Replace substrings within string", 2425, 0},
    {83, "LIKE", 0x41, "\x02\x04\x14", 2401, "r  ", 2225, 0},
    {84, "KESUNIN", 0x01, "\x01\x06", 2361, "r Runtime control", 2375, 0},
    {90, "RIPARAM", 0x04, "\x01\x04", 2359, "r Runtime parameter", 2360, 0},
    {104, "CDLL", 0x04, "\x03\x04\x04\x04", 2403, "r Call user-supplied DLL", 2055, 0},
    {105, "SQLEXP", 0x01, "\x01\x04", 1158, "SQLEXP(derived column expression string)", 2405, 0},
    {106, "KES", 0x12, "\x01\x11", 2402, "r  ", 2370, 0},
    {107, "LIBNAME", 0x04, "\x01\x06", 2400, "r Report library name", 2220, 0},
    {108, "REPNAME", 0x04, "\x01\x81", 2399, "r Report name", 2350, 0},
    {109, "UDFNAME", 0x04, "\x01\x06", 2404, "r Pathname of UDF library", 2480, 0},
    {110, "HALF", 0x01, "\x01\x07", 2406, "d Half-year number of date", 2155, 0},
    {111, "MONLEN", 0x01, "\x01\x07", 2408, "d Number of days in month", 2275, 0},
    {112, "AGED", 0x41, "\x03\x07\x01\x01", 2405, "d Determines aged status of date", 2025, 0},
    {113, "PAST", 0x41, "\x02\x07\x81", 2409, "d Test date is past", 2310, 0},
    {114, "FUTURE", 0x41, "\x02\x07\x81", 2410, "d Test date is future", 2150, 0},
    {115, "OVER", 0x41, "\x02\x07\x01", 2411, "d Test date is past specified number of days", 2300, 0},
    {116, "NDOW", 0x07, "\x02\x07\x01", 2412, "d Find next date on day", 2290, 0},
    {117, "PDOW", 0x07, "\x02\x07\x01", 2413, "d Find previous date on day", 2315, 0},
    {118, "ISNULL", 0x41, "\x01\x05", 2407, "d Test field is null", 2200, 0},
    {119, "DTEADD", 0x07, "\x03\x1A\x01\x16", 2414, "d Add interval to date", 2126, 0},
    {120, "DTEDIFF", 0x01, "\x03\x1A\x16\x16", 2415, "d Find difference between dates", 2127, 0},
    {121, "TODATE", 0x07, "\x01\x16", 2417, "d Extract date from datetime", 2466, 0},
    {122, "DTEPART", 0x01, "\x02\x1A\x16", 2416, "d Find specified portion of date", 2128, 0},
    {123, "", 0x16, "\x03\x1A\x01\x16", 2414, "d Add interval to date", 2126, 0},
    {124, "", 0x17, "\x03\x1A\x01\x16", 2414, "d Add interval to date", 2126, 0},
    {125, "TOTIME", 0x17, "\x01\x16", 2418, "d Extract time from datetime", 2467, 0},
    {126, "DTTOC", 0x04, "\x01\x16", 2419, "d Convert datetime to string", 2131, 0},
    {127, "TTOC", 0x04, "\x01\x17", 2420, "d Convert time to string", 2476, 0},
    {129, "TTOS", 0x01, "\x01\x17", 2422, "d Number of seconds from time", 2478, 0},
    {130, "CTDT", 0x16, "\x01\x04", 2423, "d Datetime from string", 2082, 0},
    {131, "CTOS", 0x01, "\x02\x04\x9B", 2424, "d Number of seconds from string", 2087, 0},
    {132, "CTOT", 0x17, "\x01\x04", 2425, "d Time from string", 2088, 0},
    {133, "STOC", 0x04, "\x02\x01\x9B", 2426, "d Time string from number of seconds", 2412, 0},
    {134, "PERCOMP", 0x12, "\x01\x11", 2427, "r Aids alculations in certain multiple-scan reports", 2413, 0},
    {135, "NOW", 0x16, "\x01\x06", 2428, "d System datetime at start of report", 2525, 0},
    {136, "LASTPAGE", 0x01, "\x01\x06", 2429, "r Total number of pages in report", 2530, 0},
    {137, "REPORTPAGE", 0x01, "\x01\x06", 2430, "r Physical page number of report", 2535, 0},
};

// Each row replaces the whole SQL row of its slot; nothing is merged, so a row must repeat the
// values that stay the same. RECNO, for example, keeps its ids but takes kind 0x88 instead of
// 0x06. The rows with a description id of -1 (slots 83, 105, 106 and 118) take an SQL function
// away, and the remaining ones fill slots the SQL list leaves out. The test also uses this list to
// decide which Xbase slots may lack an evaluate routine, so adding a row here loosens that check
// for its slot.
const ExpectedBuiltin kXbaseDifferences[] = {
    {29, "RECNO", 0x01, "\x01\x88", 2356, "r Current record number", 2340, 0},
    {74, "DELETED", 0x41, "\x01\x08", 2320, "r Deleted status of current record", 2110, 0},
    {75, "BLANKNUM", 0x01, "\x01\x06", 2307, "n Return empty numeric value", 2040, 0},
    {76, "ISBLANK", 0x41, "\x01\x11", 2334, "l Test for blank", 2190, 0},
    {77, "HISCOPE", 0x04, "\x01\x06", 2328, "r High scope value", 2160, 0},
    {78, "LOSCOPE", 0x04, "\x01\x06", 2341, "r Low scope value", 2240, 0},
    {79, "DBF", 0x04, "\x01\x88", 2319, "r Full pathname of table", 2105, 0},
    {80, "RECCOUNT", 0x01, "\x01\x08", 2355, "r Number of records in table", 2335, 0},
    {81, "SCANNING", 0x41, "\x01\x08", 2363, "r Test table is being scanned", 2385, 0},
    {82, "LUPDATE", 0x07, "\x01\x88", 2344, "r Date of table's last update", 2255, 0},
    {83, "", 0x00, nullptr, -1, "", 0, 0},
    {100, "CLOOKUP", 0x04, "\x05\x10\x04\x04\x04\x84", 2312, "r Find character field in table", 2070, 0},
    {101, "DLOOKUP", 0x07, "\x05\x10\x04\x04\x04\x84", 2321, "r Find date field in table", 2115, 0},
    {102, "LLOOKUP", 0x41, "\x05\x10\x04\x04\x04\x84", 2339, "r Find logical field in table", 2230, 0},
    {103, "NLOOKUP", 0x01, "\x05\x10\x04\x04\x04\x84", 2350, "r Find numeric field in table", 2295, 0},
    {105, "", 0x00, nullptr, -1, "", 0, 0},
    {106, "", 0x00, nullptr, -1, "", 0, 0},
    {118, "", 0x00, nullptr, -1, "", 0, 0},
    {128, "DTLOOKUP", 0x16, "\x05\x10\x04\x04\x04\x84", 2421, "r Find datetime field in table", 2129, 0},
};

// The argument list as bytes: the count, then one kind per argument (one
// kind for a repeating list). The logical bit only changes a label and is
// left out of the comparison.
std::vector<int> argumentBytes(const uint8_t* kinds) {
  std::vector<int> out;
  // A missing list gives an empty vector, while a list with a count of 0, as CASE has, gives a
  // vector holding one 0. The two therefore never compare as equal.
  if (!kinds) return out;
  int count = kinds[0];
  out.push_back(count);
  // 0xFF is a marker and not a length: taken as a count it would read 255 kinds from a list that
  // holds one.
  int n = count == 0xFF ? 1 : count;
  // Clearing 0x40 turns 0x41 into 0x01 but leaves 0x81 as it is, so the 0x80 bit is still
  // compared. Only the real table's bytes pass through here. The rows above must therefore be
  // written without 0x40 in their argument kinds, or they could never match.
  for (int i = 1; i <= n; ++i) out.push_back(kinds[i] & ~0x40);
  return out;
}

// Returns a complete array, so that slots which should be empty are checked as strictly as the
// used ones.
std::array<ExpectedBuiltin, kBuiltinSlots> expectedTable(Edition edition) {
  std::array<ExpectedBuiltin, kBuiltinSlots> table;
  // The array starts out uninitialised, so each element needs a value before the lists are laid
  // over it. The slot number is stored as well, because the test reads it back to index the real
  // table.
  for (int s = 0; s < kBuiltinSlots; ++s) table[size_t(s)] = {s, "", 0, nullptr, -1, "", 0, 0};
  // Rows land by their slot number, so their order in the list does not matter; if a slot were
  // listed twice, the later row would win.
  for (const ExpectedBuiltin& row : kSqlBuiltins) table[size_t(row.slot)] = row;
  // Must follow the SQL rows: done earlier, slot 83 would get LIKE back in the Xbase table.
  if (edition == Edition::Xbase)
    for (const ExpectedBuiltin& row : kXbaseDifferences) table[size_t(row.slot)] = row;
  return table;
}

}  // namespace

TEST(BuiltinTable, EverySlotOfBothEditions) {
  for (Edition edition : {Edition::Sql, Edition::Xbase}) {
    // Has to come before the table is fetched, since the same call is expected to give different
    // rows for the two editions.
    setEdition(edition);
    const BuiltinFunction* t = BuiltinFunctionTable();
    for (const ExpectedBuiltin& want : expectedTable(edition)) {
      const BuiltinFunction& got = t[want.slot];
      // Adds the edition and slot to any failure message in this pass; without it a mismatch in a
      // loop over the whole table could not be placed.
      SCOPED_TRACE(std::string(edition == Edition::Sql ? "ksq" : "kxb") + " slot " +
                   std::to_string(want.slot));
      // Null is kept for the end entry after the last slot, so an unused slot needs a name pointer
      // too. A failure here ends the test at once instead of going on to the next slot.
      ASSERT_NE(got.name, nullptr);
      EXPECT_STREQ(got.name, want.name);
      EXPECT_EQ(got.resultKind, want.resultKind);
      std::vector<int> wantArgs;
      if (want.argKinds) {
        // Plain char may be signed. "\xFF" would then read as -1 and miss the test for 0xFF, and
        // 0x81 would be stored as -127.
        const auto* bytes = reinterpret_cast<const uint8_t*>(want.argKinds);
        // The number of bytes to copy, with the count byte included: 2 for a repeating list,
        // otherwise the count plus one. "\x02\x07\x81" gives 3 bytes: 2, 7 and 0x81.
        int n = bytes[0] == 0xFF ? 2 : bytes[0] + 1;
        for (int i = 0; i < n; ++i) wantArgs.push_back(bytes[i]);
      }
      EXPECT_EQ(argumentBytes(got.argKinds), wantArgs);
      EXPECT_EQ(got.descriptionId, want.descriptionId);
      EXPECT_EQ(got.helpId, want.helpId);
      EXPECT_EQ(got.classicSubset, want.classic);
      if (want.descriptionId >= 0) {
        EXPECT_EQ(resourceString(uint32_t(want.descriptionId)), want.description);
        // The rows of the Xbase edition's own functions are evaluated by its
        // data engine, not by the expression engine.
        bool ownXbaseRow = false;
        // True for any slot in the difference list. The slots that list empties have the id -1 and
        // do not get this far, so in practice it covers RECNO and the rows that exist only for
        // Xbase.
        for (const ExpectedBuiltin& row : kXbaseDifferences) ownXbaseRow |= row.slot == want.slot;
        // In the SQL edition each described slot needs an evaluate routine. In the Xbase edition
        // the slots of the difference list are excused, and a null or a set pointer passes for
        // them.
        if (edition == Edition::Sql || !ownXbaseRow) EXPECT_NE(got.evaluate, nullptr);
        // Needed in both editions with no exception.
        EXPECT_NE(got.typeRoutine, nullptr);
      } else {
        // An emptied slot must lose both routines: ISNULL at slot 118 has to have them for SQL and
        // be without them for Xbase.
        EXPECT_EQ(got.evaluate, nullptr);
        EXPECT_EQ(got.typeRoutine, nullptr);
      }
    }
    // The table holds one entry more than kBuiltinSlots, and its null name lets a walk over the
    // names stop without knowing the count.
    EXPECT_EQ(t[kBuiltinSlots].name, nullptr);
  }
  // The last pass leaves the Xbase edition set; a later test in the same process that relies on
  // the SQL table would otherwise get the wrong one.
  setEdition(Edition::Sql);
}
