/*
** The built-in function table: one record per slot, 138 slots and an
** all-zero end record, one table per edition with the same slot numbers
** for every function the two have in common. A built-in is identified
** everywhere by its slot: compiled code holds it, the function picker
** returns it, the code walks search for it. Slots never move; empty slots
** stay empty. Slots 123 and 124 are nameless result variants of DTEADD
** (datetime and time) that only the parser's variant choice writes.
**
** The tokenizer and parser find functions here by name; the interpreter
** calls `evaluate`, the type checker `typeRoutine`; the function picker
** reads the name, description, help id, result kind and classic flag.
*/
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "expr/builtin_routines.h"

namespace kes {

// Holds two compile-time tables of the expression language's built-in functions and the codes
// their rows are written in. A lookup takes the running edition's table, walks it by name and
// gives back a slot; the slot then leads to the row's argument list, result kind and two routines.
// The second table is a copy of the first with single rows replaced, so a change to a row of the
// first reaches both unless that slot is replaced. Position is identity: rows must stay in place,
// and the record with the null name must stay last, because the name search has no other end.
class ExprEngine;

// Result kinds; bit 0x40 is the logical mark.
enum BuiltinResult : uint8_t {
  // Number, character, date, datetime and time have the same values here as kArgNum, kArgChar,
  // kArgDate, kArgDt and kArgTm, so a change on one side has to be made on the other if the two
  // are to stay comparable.
  kResultNumber = 1,
  kResultCharacter = 4,
  kResultDate = 7,
  kResultArgument = 0x12,  // the kind of the argument (the type routine decides)
  kResultQuery = 0x15,
  kResultDateTime = 0x16,
  kResultTime = 0x17,
  // The number kind with the logical mark added: 0x40 | 1 = 0x41. Masked with kArgKindMask it
  // becomes 1, a plain number, so the mark must be tested before the kind is masked.
  kResultLogical = 0x41,
  // The mark alone, for testing with a bitwise and; no row of the tables has it as its result
  // kind.
  kResultLogicalBit = 0x40,
};

// Argument kinds: bits 0-4 the kind, 0x80 optional, 0x40 logical (label
// only), 0x20 compiled as a previous-value reference.
enum BuiltinArg : uint8_t {
  kArgNum = 1,
  kArgChar = 4,
  kArgField = 5,
  // A kind in its own right, not the absence of one: the list kArgsNone has a count of 1 and holds
  // this value.
  kArgNone = 6,
  kArgDate = 7,
  kArgTable = 8,
  kArgValue = 0x10,
  kArgAny = 0x11,
  kArgSame = 0x12,
  kArgText = 0x14,
  kArgDt = 0x16,
  kArgTm = 0x17,
  kArgPart = 0x1A,
  kArgTfmt = 0x1B,
  // Takes the flags off a list byte. An optional Tfmt argument is stored as 0x80 | 0x1B = 0x9B,
  // and 0x9B & 0x1F gives 0x1B again. Comparing the raw byte with a kind would miss every optional
  // argument.
  kArgKindMask = 0x1F,
  // The three flags take up the bits above the mask, so the byte has no room for a fourth, and a
  // new kind has to stay at or below 0x1F.
  kArgPrevious = 0x20,
  kArgLogical = 0x40,
  // FirstArgumentKind clears this bit and no other: 0x88, an optional table, comes back as 8,
  // while the previous and logical flags would stay in its answer.
  kArgOptional = 0x80,
};
// Count byte of a list whose one kind repeats for every argument.
inline constexpr uint8_t kArgRepeat = 0xFF;

// An evaluation routine pops its callArgCount arguments and pushes one
// result; a type routine does the same on the type checker's stack. Both
// answer 0 or a code that stops the evaluation or the check.
using BuiltinEvaluator = int (*)(ExprEngine& composite);
using BuiltinTypeRoutine = int (*)(ExprEngine& composite);

// The rows below fill this record by position, so a member that is added, removed or moved here
// needs the same change in every row of both tables and in the empty record.
struct BuiltinFunction {
  // The difference between "" and null carries meaning: a search steps over the first and stops at
  // the second. A null name in the middle of a table would hide every function after it.
  const char* name;        // upper case; "" for an empty slot; null ends the table
  // This tells an empty slot from a nameless one. Slots 123 and 124 also have the name "", but
  // they carry the description and help id of DTEADD and have working routines.
  int32_t descriptionId;   // -1 for an empty slot
  uint32_t helpId;
  // Holds a BuiltinResult value. It is fixed per row, which is why DTEADD needs three rows: date
  // at 119, datetime at 123 and time at 124.
  uint8_t resultKind;
  // Null for an empty slot. The pointer carries no length, so a reader has to go by the count
  // byte, and for kArgRepeat must not take that byte as a number of bytes to read.
  const uint8_t* argKinds; // count byte, then the kinds
  // Null for an empty slot, so a slot number alone does not prove that there is something to call.
  // Rows may share a routine, as TRIM and RTRIM do with EvalTrim.
  BuiltinEvaluator evaluate;
  // Null together with evaluate in an empty slot. Both routines of a row must pop the same number
  // of arguments, or the check and the evaluation would leave their stacks at different depths.
  BuiltinTypeRoutine typeRoutine;
  uint8_t classicSubset;   // usable in index key expressions
};

// Counts the usable rows without the end record, so the arrays are declared one larger, with 139
// elements, and index 138 is the end.
inline constexpr int kBuiltinSlots = 138;
// The last valid index, one below the count. The two constants are written separately and have to
// be changed together.
inline constexpr int kHighestBuiltinSlot = 137;
// Slots the parser and the interpreter name.
enum BuiltinSlot : int {
  // Each value must equal the index of its row in the tables; nothing here checks that at compile
  // time. The Xbase table replaces none of these rows, so the numbers hold for both editions.
  kSlotIif = 56,
  kSlotInlist = 58,
  kSlotCase = 62,
  kSlotError = 63,
  kSlotPrevious = 68,
  kSlotDteAdd = 119,
  // This row and the next cannot be found by name, since FindBuiltinByName refuses an empty word.
  // They are reached only by number.
  kSlotDteAddDateTime = 123,
  kSlotDteAddTime = 124,
};

// Argument lists: a count byte, then one kind per argument.
inline constexpr uint8_t kArgsAny[] = {1, kArgAny};
// The list of IIF. Its last kind, 0x12, has the same value as kResultArgument, the result kind in
// that row.
inline constexpr uint8_t kArgsAnyAnySame[] = {3, kArgAny, kArgAny, kArgSame};
// A count of 0 with no kind after it, used by CASE. FirstArgumentKind tests the count first and
// answers 0, so it does not read past this one-byte array.
inline constexpr uint8_t kArgsCase[] = {0};
inline constexpr uint8_t kArgsChar[] = {1, kArgChar};
inline constexpr uint8_t kArgsCharChar[] = {2, kArgChar, kArgChar};
inline constexpr uint8_t kArgsCharCharChar[] = {3, kArgChar, kArgChar, kArgChar};
// Optional kinds stand at the end of a list, here and in the lists below. The required arguments
// are the count less the optional ones: 4 - 1 = 3 for STRREP.
inline constexpr uint8_t kArgsCharCharCharOptNum[] = {4, kArgChar, kArgChar, kArgChar, kArgOptional | kArgNum};
inline constexpr uint8_t kArgsCharCharNumOptNum[] = {4, kArgChar, kArgChar, kArgNum, kArgOptional | kArgNum};
// The flag and the kind are joined into one byte, 0x80 | 1 = 0x81. AT and STRCOUNT share this
// list, so a change for one of them also changes the other.
inline constexpr uint8_t kArgsCharCharOptNum[] = {3, kArgChar, kArgChar, kArgOptional | kArgNum};
inline constexpr uint8_t kArgsCharNum[] = {2, kArgChar, kArgNum};
inline constexpr uint8_t kArgsCharNumNumChar[] = {4, kArgChar, kArgNum, kArgNum, kArgChar};
inline constexpr uint8_t kArgsCharNumOptChar[] = {3, kArgChar, kArgNum, kArgOptional | kArgChar};
inline constexpr uint8_t kArgsCharNumOptNum[] = {3, kArgChar, kArgNum, kArgOptional | kArgNum};
inline constexpr uint8_t kArgsCharOptChar[] = {2, kArgChar, kArgOptional | kArgChar};
inline constexpr uint8_t kArgsCharOptTfmt[] = {2, kArgChar, kArgOptional | kArgTfmt};
inline constexpr uint8_t kArgsCharText[] = {2, kArgChar, kArgText};
inline constexpr uint8_t kArgsDate[] = {1, kArgDate};
inline constexpr uint8_t kArgsDateDate[] = {2, kArgDate, kArgDate};
inline constexpr uint8_t kArgsDateNum[] = {2, kArgDate, kArgNum};
inline constexpr uint8_t kArgsDateNumNum[] = {3, kArgDate, kArgNum, kArgNum};
// Shared by DTOC, PAST and FUTURE, which can all be called with the date alone.
inline constexpr uint8_t kArgsDateOptNum[] = {2, kArgDate, kArgOptional | kArgNum};
inline constexpr uint8_t kArgsDt[] = {1, kArgDt};
// Used by PREVIOUS and ISNULL, which ask for a field where most functions ask for a value.
inline constexpr uint8_t kArgsField[] = {1, kArgField};
// For functions called without a value, such as DATE or PAGENO. The count is 1, so a count above 0
// does not by itself mean that an argument is expected; FirstArgumentKind answers 6 for this list.
inline constexpr uint8_t kArgsNone[] = {1, kArgNone};
inline constexpr uint8_t kArgsNum[] = {1, kArgNum};
inline constexpr uint8_t kArgsNumNum[] = {2, kArgNum, kArgNum};
// Two optional numbers follow the required one, so STR can have one, two or three arguments.
inline constexpr uint8_t kArgsNumOptNumOptNum[] = {3, kArgNum, kArgOptional | kArgNum, kArgOptional | kArgNum};
inline constexpr uint8_t kArgsNumOptTfmt[] = {2, kArgNum, kArgOptional | kArgTfmt};
inline constexpr uint8_t kArgsOptNum[] = {1, kArgOptional | kArgNum};
// The Xbase rows of RECNO, DBF and LUPDATE use this list, so the table may be left out there.
// DELETED, RECCOUNT and SCANNING use kArgsTable and need one.
inline constexpr uint8_t kArgsOptTable[] = {1, kArgOptional | kArgTable};
inline constexpr uint8_t kArgsPartDt[] = {2, kArgPart, kArgDt};
inline constexpr uint8_t kArgsPartDtDt[] = {3, kArgPart, kArgDt, kArgDt};
// Shared by DTEADD and its two nameless variants, so changing the slot from 119 to 123 or 124
// leaves the arguments as they were.
inline constexpr uint8_t kArgsPartNumDt[] = {3, kArgPart, kArgNum, kArgDt};
inline constexpr uint8_t kArgsTable[] = {1, kArgTable};
inline constexpr uint8_t kArgsTm[] = {1, kArgTm};
inline constexpr uint8_t kArgsValue[] = {1, kArgValue};
inline constexpr uint8_t kArgsValueChar[] = {2, kArgValue, kArgChar};
// The list of the five lookup functions of the Xbase table. Four arguments are required and the
// fifth may be left out.
inline constexpr uint8_t kArgsValueCharCharCharOptChar[] = {5, kArgValue, kArgChar, kArgChar, kArgChar, kArgOptional | kArgChar};
// The list of INLIST. The first byte, 0xFF, is a marker and not a count: one kind follows, and a
// loop over 255 kinds would run past the two-byte array.
inline constexpr uint8_t kArgsValueRepeated[] = {kArgRepeat, kArgValue};
// The list of INRANGE: a value, then two arguments of kind 0x12.
inline constexpr uint8_t kArgsValueSameSame[] = {3, kArgValue, kArgSame, kArgSame};

// The index of a row is its slot, as the number at its end says. If a row were deleted the table
// would still compile: the array would be filled up with a zero record, and every later function
// would move down one slot. To retire a function, put the empty record in its place. A row too
// many is refused by the compiler.
inline constexpr std::array<BuiltinFunction, kBuiltinSlots + 1> kBuiltinsSql = {{
    {"MIN", 2346, 2265, kResultNumber, kArgsNumNum, EvalMin, TypeMinMax, 1},  // 0
    {"MAX", 2345, 2260, kResultNumber, kArgsNumNum, EvalMax, TypeMinMax, 1},  // 1
    {"EXP", 2326, 2140, kResultNumber, kArgsNum, EvalExp, TypeExp, 1},  // 2
    {"INT", 2332, 2180, kResultNumber, kArgsNum, EvalInt, TypeInt, 1},  // 3
    {"LOG", 2340, 2235, kResultNumber, kArgsNum, EvalLog, TypeKeep, 1},  // 4
    {"ROUND", 2360, 2365, kResultNumber, kArgsNumNum, EvalRound, TypeRound, 0},  // 5
    {"SQRT", 2367, 2410, kResultNumber, kArgsNum, EvalSqrt, TypeKeep, 1},  // 6
    {"AT", 2306, 2035, kResultNumber, kArgsCharCharOptNum, EvalAt, TypeSecondPosition, 1},  // 7
    {"LEN", 2338, 2215, kResultNumber, kArgsChar, EvalLen, TypeLength, 1},  // 8
    {"LOWER", 2342, 2245, kResultCharacter, kArgsChar, EvalLower, TypeKeep, 1},  // 9
    {"UPPER", 2381, 2485, kResultCharacter, kArgsChar, EvalUpper, TypeKeep, 1},  // 10
    {"SPACE", 2365, 2395, kResultCharacter, kArgsNum, EvalSpace, TypeSpace, 1},  // 11
    {"SUBSTR", 2375, 2450, kResultCharacter, kArgsCharNumOptNum, EvalSubstr, TypeSubstr, 1},  // 12
    {"TRIM", 2380, 2475, kResultCharacter, kArgsChar, EvalTrim, TypeKeep, 1},  // 13
    {"ASC", 2305, 2030, kResultNumber, kArgsChar, EvalAsc, TypeNumeric<3>, 1},  // 14
    {"CHR", 2311, 2065, kResultCharacter, kArgsNum, EvalChr, TypeCharacter<1, 1>, 1},  // 15
    {"STR", 2368, 2415, kResultCharacter, kArgsNumOptNumOptNum, EvalStr, TypeStr, 1},  // 16
    {"VAL", 2382, 2490, kResultNumber, kArgsChar, EvalVal, TypeVal, 1},  // 17
    {"DATE", 2316, 2090, kResultDate, kArgsNone, EvalDate, TypeFixed<pushDateResult>, 1},  // 18
    {"CDOW", 2310, 2060, kResultCharacter, kArgsDate, EvalCdow, TypeDayName, 1},  // 19
    {"CMONTH", 2313, 2075, kResultCharacter, kArgsDate, EvalCmonth, TypeMonthName, 1},  // 20
    {"CTOD", 2315, 2085, kResultDate, kArgsChar, EvalCtod, TypeFixed<pushDateResult>, 0},  // 21
    {"DAY", 2317, 2095, kResultNumber, kArgsDate, EvalDay, TypeNumeric<2>, 1},  // 22
    {"DOW", 2322, 2120, kResultNumber, kArgsDate, EvalDow, TypeNumeric<1>, 0},  // 23
    {"DTOC", 2324, 2130, kResultCharacter, kArgsDateOptNum, EvalDtoc, TypeCharacter<10, 10>, 1},  // 24
    {"MONTH", 2349, 2285, kResultNumber, kArgsDate, EvalMonth, TypeNumeric<2>, 1},  // 25
    {"YEAR", 2387, 2515, kResultNumber, kArgsDate, EvalYear, TypeNumeric<4>, 1},  // 26
    {"TIME", 2378, 2465, kResultCharacter, kArgsNone, EvalTime, TypeCharacter<8, 8>, 0},  // 27
    {"PAGENO", 2351, 2305, kResultNumber, kArgsNone, EvalPageNo, TypeNumeric<4>, 0},  // 28
    {"RECNO", 2356, 2340, kResultNumber, kArgsNone, EvalRecNo, TypeNumeric<5>, 0},  // 29
    {"ISALPHA", 2333, 2185, kResultLogical, kArgsChar, EvalIsAlpha, TypeFixed<pushLogicalResult>, 1},  // 30
    {"ISLOWER", 2335, 2195, kResultLogical, kArgsChar, EvalIsLower, TypeFixed<pushLogicalResult>, 1},  // 31
    {"ISUPPER", 2336, 2205, kResultLogical, kArgsChar, EvalIsUpper, TypeFixed<pushLogicalResult>, 1},  // 32
    {"LTRIM", 2343, 2250, kResultCharacter, kArgsChar, EvalLtrim, TypeKeep, 1},  // 33
    {"RTRIM", 2362, 2380, kResultCharacter, kArgsChar, EvalTrim, TypeKeep, 1},  // 34
    {"LEFT", 2337, 2210, kResultCharacter, kArgsCharNum, EvalLeft, TypeLeftRight, 1},  // 35
    {"RIGHT", 2358, 2355, kResultCharacter, kArgsCharNum, EvalRight, TypeLeftRight, 1},  // 36
    {"REPLICATE", 2357, 2345, kResultCharacter, kArgsCharNum, EvalReplicate, TypeReplicate, 1},  // 37
    {"STUFF", 2372, 2435, kResultCharacter, kArgsCharNumNumChar, EvalStuff, TypeStuff, 0},  // 38
    {"ABS", 2300, 2000, kResultNumber, kArgsNum, EvalAbs, TypeAbs, 1},  // 39
    {"MOD", 2347, 2270, kResultNumber, kArgsNumNum, EvalMod, TypeMod, 0},  // 40
    {"ADDDAYS", 2301, 2005, kResultDate, kArgsDateNum, EvalAddDays, TypeDateShift, 0},  // 41
    {"ADDWKS", 2303, 2015, kResultDate, kArgsDateNum, EvalAddWks, TypeDateShift, 0},  // 42
    {"ADDMONS", 2302, 2010, kResultDate, kArgsDateNum, EvalAddMons, TypeDateShift, 0},  // 43
    {"ADDYRS", 2304, 2020, kResultDate, kArgsDateNum, EvalAddYrs, TypeDateShift, 0},  // 44
    {"SUBDAYS", 2373, 2440, kResultDate, kArgsDateNum, EvalSubDays, TypeDateShift, 0},  // 45
    {"SUBWKS", 2376, 2455, kResultDate, kArgsDateNum, EvalSubWks, TypeDateShift, 0},  // 46
    {"SUBMONS", 2374, 2445, kResultDate, kArgsDateNum, EvalSubMons, TypeDateShift, 0},  // 47
    {"SUBYRS", 2377, 2460, kResultDate, kArgsDateNum, EvalSubYrs, TypeDateShift, 0},  // 48
    {"DAYSBTWN", 2318, 2100, kResultNumber, kArgsDateDate, EvalDaysBtwn, TypeNumeric<3>, 0},  // 49
    {"WKSBTWN", 2385, 2505, kResultNumber, kArgsDateDate, EvalWksBtwn, TypeNumeric<3>, 0},  // 50
    {"MONSBTWN", 2348, 2280, kResultNumber, kArgsDateDate, EvalMonsBtwn, TypeNumeric<3>, 0},  // 51
    {"YRSBTWN", 2388, 2520, kResultNumber, kArgsDateDate, EvalYrsBtwn, TypeNumeric<3>, 0},  // 52
    {"WEEK", 2384, 2500, kResultNumber, kArgsDate, EvalWeek, TypeNumeric<1>, 0},  // 53
    {"DQTR", 2323, 2125, kResultDate, kArgsDate, EvalDqtr, TypeKeep, 0},  // 54
    {"QTR", 2353, 2325, kResultNumber, kArgsDate, EvalQtr, TypeNumeric<1>, 0},  // 55
    {"IIF", 2329, 2165, kResultArgument, kArgsAnyAnySame, EvalIif, TypeIif, 0},  // 56
    {"INRANGE", 2331, 2175, kResultLogical, kArgsValueSameSame, EvalInrange, TypeFixed<pushLogicalResult>, 0},  // 57
    {"INLIST", 2330, 2170, kResultNumber, kArgsValueRepeated, EvalInlist, TypeInlist, 0},  // 58
    {"FLIP", 2327, 2145, kResultCharacter, kArgsCharChar, EvalFlip, TypeTextOfFirst, 0},  // 59
    {"TRANSFORM", 2379, 2470, kResultCharacter, kArgsValueChar, EvalTransform, TypeTransform, 0},  // 60
    {"CAPFIRST", 2308, 2045, kResultCharacter, kArgsCharOptChar, EvalCapFirst, TypeCapFirst, 0},  // 61
    {"CASE", 2309, 2050, kResultArgument, kArgsCase, EvalCase, TypeCase, 0},  // 62
    {"ERROR", 2325, 2135, kResultLogical, kArgsValue, EvalError, TypeFixed<pushLogicalResult>, 0},  // 63
    {"SOUNDEX", 2364, 2390, kResultCharacter, kArgsCharOptChar, EvalSoundex, TypeCharacter<4, 4>, 0},  // 64
    {"WDCOUNT", 2383, 2495, kResultNumber, kArgsCharOptChar, EvalWdCount, TypeWordCount, 0},  // 65
    {"WORD", 2386, 2510, kResultCharacter, kArgsCharNumOptChar, EvalWord, TypeTextOfFirst, 0},  // 66
    {"SPELLNUM", 2366, 2400, kResultCharacter, kArgsNum, EvalSpellNum, TypeCharacter<45, 0>, 0},  // 67
    {"PREVIOUS", 2352, 2320, kResultArgument, kArgsField, EvalPrevious, TypeKeep, 0},  // 68
    {"COPY", 2314, 2080, kResultNumber, kArgsNone, EvalCopy, TypeNumeric<3>, 0},  // 69
    {"QUERY", 2354, 2330, kResultQuery, kArgsNone, EvalQuery, TypeQueryText, 0},  // 70
    {"STRSEARCH", 2371, 2430, kResultNumber, kArgsCharCharNumOptNum, EvalStrSearch, TypeSecondPosition, 0},  // 71
    {"STRCOUNT", 2369, 2420, kResultNumber, kArgsCharCharOptNum, EvalStrCount, TypeSecondPosition, 0},  // 72
    {"STRREP", 2370, 2425, kResultCharacter, kArgsCharCharCharOptNum, EvalStrRep, TypeStrRep, 0},  // 73
    {"", -1, 0, 0, nullptr, nullptr, nullptr, 0},  // 74
    {"", -1, 0, 0, nullptr, nullptr, nullptr, 0},  // 75
    {"", -1, 0, 0, nullptr, nullptr, nullptr, 0},  // 76
    {"", -1, 0, 0, nullptr, nullptr, nullptr, 0},  // 77
    {"", -1, 0, 0, nullptr, nullptr, nullptr, 0},  // 78
    {"", -1, 0, 0, nullptr, nullptr, nullptr, 0},  // 79
    {"", -1, 0, 0, nullptr, nullptr, nullptr, 0},  // 80
    {"", -1, 0, 0, nullptr, nullptr, nullptr, 0},  // 81
    {"", -1, 0, 0, nullptr, nullptr, nullptr, 0},  // 82
    {"LIKE", 2401, 2225, kResultLogical, kArgsCharText, EvalLike, TypeFixed<pushLogicalResult>, 0},  // 83
    {"KESUNIN", 2361, 2375, kResultNumber, kArgsNone, EvalKesUnin, TypeNumeric<5>, 0},  // 84
    {"", -1, 0, 0, nullptr, nullptr, nullptr, 0},  // 85
    {"", -1, 0, 0, nullptr, nullptr, nullptr, 0},  // 86
    {"", -1, 0, 0, nullptr, nullptr, nullptr, 0},  // 87
    {"", -1, 0, 0, nullptr, nullptr, nullptr, 0},  // 88
    {"", -1, 0, 0, nullptr, nullptr, nullptr, 0},  // 89
    {"RIPARAM", 2359, 2360, kResultCharacter, kArgsChar, EvalRiParam, TypeCharacter<15, 0>, 0},  // 90
    {"", -1, 0, 0, nullptr, nullptr, nullptr, 0},  // 91
    {"", -1, 0, 0, nullptr, nullptr, nullptr, 0},  // 92
    {"", -1, 0, 0, nullptr, nullptr, nullptr, 0},  // 93
    {"", -1, 0, 0, nullptr, nullptr, nullptr, 0},  // 94
    {"", -1, 0, 0, nullptr, nullptr, nullptr, 0},  // 95
    {"", -1, 0, 0, nullptr, nullptr, nullptr, 0},  // 96
    {"", -1, 0, 0, nullptr, nullptr, nullptr, 0},  // 97
    {"", -1, 0, 0, nullptr, nullptr, nullptr, 0},  // 98
    {"", -1, 0, 0, nullptr, nullptr, nullptr, 0},  // 99
    {"", -1, 0, 0, nullptr, nullptr, nullptr, 0},  // 100
    {"", -1, 0, 0, nullptr, nullptr, nullptr, 0},  // 101
    {"", -1, 0, 0, nullptr, nullptr, nullptr, 0},  // 102
    {"", -1, 0, 0, nullptr, nullptr, nullptr, 0},  // 103
    {"CDLL", 2403, 2055, kResultCharacter, kArgsCharCharChar, EvalCdll, TypeCharacter<10, 0>, 0},  // 104
    {"SQLEXP", 1158, 2405, kResultNumber, kArgsChar, EvalSqlExp, TypeLength, 0},  // 105
    {"KES", 2402, 2370, kResultArgument, kArgsAny, EvalPassValue, TypeKeep, 0},  // 106
    {"LIBNAME", 2400, 2220, kResultCharacter, kArgsNone, EvalLibName, TypeLibraryName, 0},  // 107
    {"REPNAME", 2399, 2350, kResultCharacter, kArgsOptNum, EvalRepName, TypeReportName, 0},  // 108
    {"UDFNAME", 2404, 2480, kResultCharacter, kArgsNone, EvalUdfName, TypeFunctionLibraryName, 0},  // 109
    {"HALF", 2406, 2155, kResultNumber, kArgsDate, EvalHalf, TypeNumeric<1>, 0},  // 110
    {"MONLEN", 2408, 2275, kResultNumber, kArgsDate, EvalMonLen, TypeNumeric<2>, 0},  // 111
    {"AGED", 2405, 2025, kResultLogical, kArgsDateNumNum, EvalAged, TypeFixed<pushLogicalResult>, 0},  // 112
    {"PAST", 2409, 2310, kResultLogical, kArgsDateOptNum, EvalPast, TypeFixed<pushLogicalResult>, 0},  // 113
    {"FUTURE", 2410, 2150, kResultLogical, kArgsDateOptNum, EvalFuture, TypeFixed<pushLogicalResult>, 0},  // 114
    {"OVER", 2411, 2300, kResultLogical, kArgsDateNum, EvalOver, TypeFixed<pushLogicalResult>, 0},  // 115
    {"NDOW", 2412, 2290, kResultDate, kArgsDateNum, EvalNdow, TypeFixed<pushDateResult>, 0},  // 116
    {"PDOW", 2413, 2315, kResultDate, kArgsDateNum, EvalPdow, TypeFixed<pushDateResult>, 0},  // 117
    {"ISNULL", 2407, 2200, kResultLogical, kArgsField, EvalIsNull, TypeFixed<pushLogicalResult>, 0},  // 118
    {"DTEADD", 2414, 2126, kResultDate, kArgsPartNumDt, EvalDteAdd, TypeDateAdd, 0},  // 119
    {"DTEDIFF", 2415, 2127, kResultNumber, kArgsPartDtDt, EvalDteDiff, TypeNumeric<3>, 0},  // 120
    {"TODATE", 2417, 2466, kResultDate, kArgsDt, EvalToDate, TypeFixed<pushDateResult>, 0},  // 121
    {"DTEPART", 2416, 2128, kResultNumber, kArgsPartDt, EvalDtePart, TypeDatePart, 0},  // 122
    {"", 2414, 2126, kResultDateTime, kArgsPartNumDt, EvalDteAdd, TypeDateAdd, 0},  // 123
    {"", 2414, 2126, kResultTime, kArgsPartNumDt, EvalDteAdd, TypeDateAdd, 0},  // 124
    {"TOTIME", 2418, 2467, kResultTime, kArgsDt, EvalToTime, TypeFixed<pushTimeResult>, 0},  // 125
    {"DTTOC", 2419, 2131, kResultCharacter, kArgsDt, EvalDtToC, TypeCharacter<23, 23>, 0},  // 126
    {"TTOC", 2420, 2476, kResultCharacter, kArgsTm, EvalTtoC, TypeCharacter<12, 12>, 0},  // 127
    {"", -1, 0, 0, nullptr, nullptr, nullptr, 0},  // 128
    {"TTOS", 2422, 2478, kResultNumber, kArgsTm, EvalTtoS, TypeNumeric<6>, 0},  // 129
    {"CTDT", 2423, 2082, kResultDateTime, kArgsChar, EvalCtDt, TypeFixed<pushDatetimeResult>, 0},  // 130
    {"CTOS", 2424, 2087, kResultNumber, kArgsCharOptTfmt, EvalCtoS, TypeNumeric<6>, 0},  // 131
    {"CTOT", 2425, 2088, kResultTime, kArgsChar, EvalCtoT, TypeFixed<pushTimeResult>, 0},  // 132
    {"STOC", 2426, 2412, kResultCharacter, kArgsNumOptTfmt, EvalStoC, TypeSecondsText, 0},  // 133
    {"PERCOMP", 2427, 2413, kResultArgument, kArgsAny, EvalPassValue, TypeKeep, 0},  // 134
    {"NOW", 2428, 2525, kResultDateTime, kArgsNone, EvalNow, TypeFixed<pushDatetimeResult>, 0},  // 135
    {"LASTPAGE", 2429, 2530, kResultNumber, kArgsNone, EvalLastPage, TypeNumeric<4>, 0},  // 136
    {"REPORTPAGE", 2430, 2535, kResultNumber, kArgsNone, EvalReportPage, TypeNumeric<4>, 0},  // 137
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr, 0},  // end
}};

// The Xbase edition: the same slots, with its own rows where it differs.
inline constexpr std::array<BuiltinFunction, kBuiltinSlots + 1> kBuiltinsXbase = [] {
  // The same values as the empty rows of the first table: an empty name, a description id of -1
  // and null pointers. The name must not be null, or the search would end at that slot.
  constexpr BuiltinFunction kEmpty = {"", -1, 0, 0, nullptr, nullptr, nullptr, 0};
  // Starts from a full copy, end record included, so only the differences are written below. The
  // table is built at compile time, where an index outside the array is an error and not a stray
  // write.
  auto t = kBuiltinsSql;
  // The same function and evaluation routine as in the first table. Only the argument list
  // differs, as RECNO takes an optional table here and none there.
  t[29] = {"RECNO", 2356, 2340, kResultNumber, kArgsOptTable, EvalRecNo, TypeNumeric<5>, 0};
  // Slots 74 to 82 are empty in the first table and filled here, so compiled code that holds one
  // of them finds no routine under the other edition.
  t[74] = {"DELETED", 2320, 2110, kResultLogical, kArgsTable, EvalDeleted, TypeFixed<pushLogicalResult>, 0};
  t[75] = {"BLANKNUM", 2307, 2040, kResultNumber, kArgsNone, EvalBlankNum, TypeNumeric<1>, 0};
  t[76] = {"ISBLANK", 2334, 2190, kResultLogical, kArgsAny, EvalIsBlank, TypeFixed<pushLogicalResult>, 0};
  t[77] = {"HISCOPE", 2328, 2160, kResultCharacter, kArgsNone, EvalHiScope, TypeCharacter<10, 0>, 0};
  t[78] = {"LOSCOPE", 2341, 2240, kResultCharacter, kArgsNone, EvalLoScope, TypeCharacter<10, 0>, 0};
  t[79] = {"DBF", 2319, 2105, kResultCharacter, kArgsOptTable, EvalDbf, TypeTableFileName, 0};
  t[80] = {"RECCOUNT", 2355, 2335, kResultNumber, kArgsTable, EvalRecCount, TypeNumeric<5>, 0};
  t[81] = {"SCANNING", 2363, 2385, kResultLogical, kArgsTable, EvalScanning, TypeFixed<pushLogicalResult>, 0};
  t[82] = {"LUPDATE", 2344, 2255, kResultDate, kArgsOptTable, EvalLupdate, TypeFixed<pushDateResult>, 0};
  // LIKE exists only in the first table. Its slot is emptied and not reused, so its number cannot
  // come to mean another function.
  t[83] = kEmpty;
  // The four lookups in slots 100 to 103 share one argument list and differ in their result:
  // character, date, logical and number. The fifth, for datetime, is in slot 128.
  t[100] = {"CLOOKUP", 2312, 2070, kResultCharacter, kArgsValueCharCharCharOptChar, EvalCLookup, TypeCharacter<10, 0>, 0};
  t[101] = {"DLOOKUP", 2321, 2115, kResultDate, kArgsValueCharCharCharOptChar, EvalDLookup, TypeFixed<pushDateResult>, 0};
  t[102] = {"LLOOKUP", 2339, 2230, kResultLogical, kArgsValueCharCharCharOptChar, EvalLLookup, TypeFixed<pushLogicalResult>, 0};
  t[103] = {"NLOOKUP", 2350, 2295, kResultNumber, kArgsValueCharCharCharOptChar, EvalNLookup, TypeNumeric<5>, 0};
  // SQLEXP, KES and ISNULL are taken out here and in the next two lines, so a search for these
  // names answers -1 in this edition.
  t[105] = kEmpty;
  t[106] = kEmpty;
  t[118] = kEmpty;
  t[128] = {"DTLOOKUP", 2421, 2129, kResultDateTime, kArgsValueCharCharCharOptChar, EvalDtLookup, TypeFixed<pushDatetimeResult>, 0};
  // Rows not named above are equal to those of the first table, among them the nameless variants
  // in slots 123 and 124 and the null end record.
  return t;
}();

// The running edition's table.
const BuiltinFunction* BuiltinFunctionTable();
// Slot of a built-in whose name equals word (case-insensitive), or -1.
int FindBuiltinByName(std::string_view word);
// Kind of a built-in's first argument without the optional bit, 0 when
// it takes none.
uint8_t FirstArgumentKind(const uint8_t* argKinds);

}  // namespace kes
