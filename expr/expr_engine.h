/*
** ExprEngine: the expression engine. It owns its value stack,
** work area, compile buffers, user functions and its own settings (date
** order, number tolerance); everything of the report it runs in (fields,
** slots, collation switches, the document's locale and counters) it asks
** of the EvalContext it is constructed with (expr/eval_context.h).
**
**   value_stack.cpp     the typed value stack: pushes, pops, tests, the
**                       two comparisons of the top elements, emptiness
**   typed_compare.cpp   comparison of two values of one field type, the
**                       numeric tolerance, the memo pattern match
**   date_text.cpp       date, time and datetime texts in the document's
**                       date order and time settings
**   expr_text.cpp       normalisation, qualification and renaming of names
**                       in stored texts, braced dates, date patterns
**   tokenizer.cpp       the tokenizer and its name lookups
**   parser.cpp          the operator-precedence parser and code generator
**   interpreter.cpp     the byte-code loop, call frames, result storage
**   work_area.cpp       the engine's work area, the compile entry of
**                       fields and user functions, calculation passes
**   code_walks.cpp      result walk, relocation, QUERY and SQLEXP checks
**   call_search.cpp     searches of compiled code for function calls
**   type_checker.cpp    the type checker over compiled code
**   user_functions.cpp  user-function lookups and use marks
**   criteria_engine.cpp the readable selection text
**   builtins_*.cpp      helpers of the built-ins: a field's accumulation
**                       code, spelled digits, word count, sound code
**
** The value stack: each element is its payload, one null byte and one tag
** byte (ValueTag), so elements are read from the top down by their tags.
** A push checks that the whole element fits below stackLimit before it
** writes; one that does not fit sets stackOverflow and stores nothing.
** While stackOverflow is set pops return neutral values and tests answer
** true, so an evaluation runs on harmlessly to its end. Every pop ORs the
** element's null byte into nullAccumulator; every push stamps the
** accumulator into the new element. Nothing here allocates after the
** stack is placed.
**
** Field and table references on the stack hold native pointers (8 bytes
** on this platform); element sizes follow from kRefSize.
*/
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <span>

#include "model/field_record.h"
#include "platform/codepage.h"
#include "model/value_header.h"
#include "expr/app_expr.h"
#include "expr/eval_context.h"
#include "expr/parser.h"
#include "expr/type_checker.h"
#include "expr/value_model.h"

namespace kes {

struct TableSlot;
struct UserFunctionRecord;

// A datetime as the stack pops it: the day number and the time.
struct DateTimeValue {
  int32_t day = 0;
  double time = 0.0;
};

// A criteria date with wildcards: year offset from 1600 (-1 current,
// -2 any), month and day (255 current, 254 any).
struct DatePattern {
  int32_t year = 0;
  uint8_t month = 0;
  uint8_t day = 0;
};

inline constexpr size_t kRefSize = sizeof(void*);
// The compile text buffer: the longest expression text and its NUL.
inline constexpr size_t kCompileTextSize = 2048;
static_assert(kArgClassCapacity >= kCompileTextSize);

// Compiled code as the walks read it.
using CodeSpan = std::span<const uint8_t>;

// The longest string is counted in characters (8,000 in the SQL edition,
// 512 in the Xbase edition); a work string holds that many of the widest
// kept letters. The work area (the value stack with its two work strings
// at the top) grows with them: 50,000 and 11,540 bytes for strings of a
// byte a character, and room for as many whole strings on the stack.
inline constexpr int kLongestString = 8000;
inline constexpr int kXbaseLongestString = 512;
inline constexpr size_t textBytesOf(int chars) { return size_t(chars) * kLongestCp1252Char; }
inline constexpr unsigned kWorkAreaSize = unsigned(50000 + 4 * (textBytesOf(kLongestString) - kLongestString));
inline constexpr unsigned kXbaseWorkAreaSize =
    unsigned(11540 + 4 * (textBytesOf(kXbaseLongestString) - kXbaseLongestString));
// The top of the work area kept for the compile text and a reserve.
inline constexpr unsigned kWorkAreaTop = 4096;

// Frames of open user-function calls, shared by the interpreter and the
// type checker: at most 128 open calls using at most 128 argument slots.
inline constexpr int kMaxFrames = 128;
struct InterpreterFrames {
  std::array<const uint8_t*, kMaxFrames> returnStack{};
  // For each argument of each open call, the address just past its
  // element (or descriptor) on the stack; each frame a contiguous run.
  std::array<uint8_t*, kMaxFrames> argumentSlots{};
  // Per frame: argument count in bits 0-6, bit 7 the call was logical.
  std::array<uint8_t, kMaxFrames> frameArgCounts{};
  // Per frame: its first entry of argumentSlots.
  std::array<uint8_t, kMaxFrames> frameBase{};
  int32_t frameDepth = -1;
  int32_t frameArgumentBase = 0;
};

// Interpreter result codes.
enum RunResult : int32_t {
  kRunOk = 0,
  kRunUnknownOpcode = 1,
  kRunUnknownFunction = 3,
  kRunStackOverflow = 8,
  kRunTextCut = 16,
};

class ExprEngine {
 public:
  // The context is only stored here: it may be constructed later.
  explicit ExprEngine(EvalContext* context);
  ~ExprEngine();
  ExprEngine(const ExprEngine&) = delete;
  ExprEngine& operator=(const ExprEngine&) = delete;

  EvalContext& context() const { return *m_context; }

  // ======== Value stack (value_stack.cpp) ========

  // Places the stack in a caller's work area: the stack from its base,
  // the first and second string buffers (the bytes of longestString
  // characters, and a NUL) at its top; the third string buffer and the
  // value scratch are allocated here. 1 when the area is too small or
  // memory is exhausted.
  int PlaceValueStack(uint8_t* area, size_t size, int longestString);
  static size_t ValueScratchSize(int longestString) { return textBytesOf(longestString) + 7; }
  // Empties the stack and clears the accumulator and the overflow flag.
  void ResetValueStack();

  void PushNumber(double value);
  void PushDate(int32_t day);
  void PushTime(double time);
  void PushDateTime(int32_t day, double time);
  // count includes the terminating zero.
  void PushString(const char* bytes, uint32_t count);
  void PushFieldRef(FieldRecord* field);
  void PushQuery();
  void PushConstant(const uint8_t* codeBytes);
  // Pushes of the interpreter with a null byte of their own.
  void PushReference(uint8_t tag, FieldRecord* field, uint8_t nullByte);
  // A table reference holds the table's slot number.
  void PushTableRef(int slot);
  void PushMarker(uint8_t tag);  // empty argument, empty memo: null byte 0

  double PopNumberRaw();
  double PopNumber();
  int64_t PopInteger();
  int32_t PopDateRaw();
  int32_t PopDate();
  DateTimeValue PopDateTime();
  double PopTime();
  // buffer holds maxStringBytes + 1 bytes.
  char* PopString(char* buffer);
  // The slot number of a table reference (the master's for any other
  // element).
  int PopTableRef();
  FieldRecord* PopFieldRef();
  uint8_t PopConstant(uint8_t* tag);
  bool TestNullMarker();

  bool IsTopNumeric() const;
  bool IsTopString() const;
  bool IsTopDate() const;
  bool IsTopDateOrTime() const;
  bool IsTopTime() const;

  size_t ElementSize(const uint8_t* pastTag) const;
  // Pops n elements unread (their null bytes still reach the accumulator).
  void PopElements(int n);
  void RotateStack(int n);
  bool ValuesEqual();
  int CompareTopValues();
  bool IsTopEmpty();
  uint8_t FieldNullFlags(const FieldRecord* field, bool current) const;

  uint8_t* stackBase = nullptr;
  uint8_t* stackLimit = nullptr;
  uint8_t* stackTop = nullptr;
  int32_t stackOverflow = 0;
  uint32_t nullAccumulator = 0;
  // The longest text in characters, and the bytes that many take.
  int32_t maxStringLength = 0;
  int32_t maxStringBytes = 0;
  char* stringBuffer1 = nullptr;
  char* stringBuffer2 = nullptr;
  char* stringBuffer3 = nullptr;
  uint8_t* valueScratch = nullptr;
  int32_t blankDatesHigh = 0;
  int32_t opLogical = 0;
  int32_t memoScanning = 0;

  // The memo window filler and the reset of the memo windows, installed
  // by the memo code: fill with consumed < 0 restarts the text from its
  // beginning, otherwise drops that many cells and fills the rest; 0 or
  // a read error. Without a filler a memo reads as the text already in
  // its window.
  using MemoWindowFill = int (*)(EvalContext& context, FieldRecord* field, uint8_t* value,
                                 int32_t consumed);
  using MemoValuesReset = void (*)(EvalContext& context);
  MemoWindowFill m_pfnFillMemoWindow = nullptr;
  MemoValuesReset m_pfnResetMemoValues = nullptr;

  // ======== Typed comparison (typed_compare.cpp) ========
  int CompareTypedValues(const uint8_t* a, const uint8_t* b, uint32_t type);
  int CompareNumbers(double x, double y) const;
  bool MatchWildcard(const char* pattern, FieldRecord* field, bool like);
  // Sets the tolerance from [Defaults] FloatCompTolerance.
  void SetFloatCompTolerance(int code);
  int m_floatCompTolerance = 3;
  double m_numericTolerance = 0.0;

  // ======== Date and time texts (date_text.cpp) ========
  int32_t ParseDateText(char* text);
  void GetDateOrderText(char* buffer);
  bool IsTimeText(const char* text) const;
  int ParseAmPm(const char* text, int* pm) const;
  static bool HasNonDigit(const char* text);
  double ParseTimeText(const char* text, bool duration) const;
  int ParseDateTimeText(const char* text, double* time, int32_t* day);

  // ======== Expression text utilities (expr_text.cpp) ========
  // 0, 13 for an open string literal, 25 for a text longer than the
  // compile text buffer. The copy is at compileText().
  int NormalizeExpressionText(std::string_view text);
  static int FindSubstring(const char* text, const char* pattern, const char** at);
  bool OutsideQuotedRanges(int offset) const;
  void QualifyFieldNames(std::string& text, std::string_view alias);
  void RenameInText(std::string& text, bool renameField, bool renameTable, bool renameFunction,
                    int fieldIndex, int slotOrFunction, bool unqualifiedOnly,
                    std::string_view newText, std::string_view oldText);
  static void EscapeName(std::string_view name, std::string& out);
  void RenameInExpressions(int mode, int fieldIndex, int slot, std::string_view oldName,
                           const char* newName);
  int ConvertDateLiterals(std::string& text, int twentiethCentury);
  int ExpandTwoDigitYear(std::string& dateText, int twentiethCentury);
  void LoadDateOrder();
  int ParseDatePattern(const char* text, DatePattern* pattern) const;
  static int32_t PackDatePattern(const DatePattern& pattern);
  int ParseDateOrPattern(const char* text, int32_t* out) const;
  // Reads an eight-place criteria date text into the document's criteria
  // date value (kDateStored), or answers kDateUnreadable or kDateInvalid
  // (the text "Invalid date", string 1390).
  CheckDateResult CheckCriteriaDateText(const char* text);
  char* compileText() const { return m_compileText; }
  // Date order letters and separator (LoadDateOrder).
  char m_dateOrder[3] = {0, 0, 0};
  char m_dateSeparator = 0;

  // ======== Tokenizer (tokenizer.cpp) ========
  int TokenizeExpression(const char** text, uint8_t* value, size_t valueCapacity, int* valueSize,
                         bool strict);
  // Copies a name into buffer (capacity bytes); *tooLong when it did not fit.
  const char* ScanNameToken(const char* text, char* buffer, size_t capacity, bool* tooLong) const;
  static int ParseNumberToken(const char* name, uint8_t* value);
  int FindFieldToken(const char* name, int* position, bool checkAmbiguous);
  int MatchFieldToken(const char* name, int* position, bool checkAmbiguous, bool wholeName);
  int FindTableToken(const char* name, int* slot);
  int FindFunctionToken(const char* name, int* index);
  int LookupLogicalWord(const char* name) const;
  static int LookupDatePartWord(const char* name, int* parseClass, int* kind);
  int BuildKeywordTables();
  const std::string& KeywordText(int stringId) const;
  size_t TrimmedLength(const char* text) const;
  size_t TrimRight(char* text) const;
  const char* SkipLeadingBlanks(const char* text) const;
  char* HardSpacesToBlanks(char* text) const;
  // The longest string literal of the edition.
  int LiteralLimit() const;

  int32_t preferTableNames = 0;
  int32_t nameGrowthReserve = 0;
  int32_t functionGrowthReserve = 0;
  int32_t allFieldsVisible = 1;
  std::string statementAlias;
  int32_t hasStatementAlias = 0;

  // ======== User functions (user_functions.cpp) ========
  UserFunctionRecord* NewUserFunction();
  void FreeAllUserFunctions();
  UserFunctionRecord* userFunctions() const { return m_userFunctions; }
  // The function whose id equals bits 0-14 of the word, or null.
  UserFunctionRecord* FindUserFunctionById(uint32_t word) const;
  // Marks (typeWord 0x8000) every function the code calls that was not
  // marked; true when one was marked.
  bool MarkCalledFunctions(CodeSpan code);
  // Marks the functions the needed fields use, directly or indirectly.
  void MarkUsedUserFunctions();
  // Frees the body text and the code of a function.
  void FreeUserFunctionCode(UserFunctionRecord* function);
  // Unlinks a function from the list and frees it.
  void FreeUserFunction(UserFunctionRecord* function);
  // 0 when the text names an argument: a type letter of "LNCDMTA", '_',
  // a letter, then letters, digits or '_'; 1 otherwise.
  static int IsValidArgumentName(std::string_view text);
  // Rewrites a body compiled with its arguments as fields so that it
  // reads its arguments: field pushes become argument pushes, and an
  // argument whose previous value is read gets 0x20 on its kind.
  void ConvertArgumentRefs(UserFunctionRecord* function);

  // ======== Parser (parser.cpp) ========
  // Parses the compile text into the compile buffer: 0 or an error code
  // with *errorPosition the offset of the token at fault.
  int ParseTokens(int* errorPosition);
  // "NAME(" and the labels of the function's arguments, cut at 79
  // characters; empty for an unknown name.
  char* FormatFunctionSignature(const char* name, char out[80]);
  // The code of the last parse and its length.
  const uint8_t* compileBuffer() const { return m_parse.codeBase; }
  size_t compiledLength() const { return size_t(m_parse.code - m_parse.codeBase); }
  // Offset in the text of the last QUERY call's name.
  int queryOffset() const { return m_parse.queryOffset; }

  // ======== Work area and compile entry (work_area.cpp) ========
  // 0, or 1 when an allocation fails (nothing stays allocated).
  int StartExpressionEngine(unsigned size = kWorkAreaSize, int longestString = kLongestString);
  void FreeCompileBuffers();
  void GetWorkArea(char** block, int* size) const;
  // Mode: 1 a new definition, 2 a re-compiled edit, 4 read from a file.
  int ParseExpression(std::string_view text, int* errorPosition, int* codeLength, int* resultKind,
                      uint8_t* tableSlot, int* linkedField, FieldRecord* field,
                      UserFunctionRecord* function, int mode);
  int ReferencesResolved(const FieldRecord* field) const;
  // The first field or table column the field's code refers to that is not
  // yet marked resolved (kind 0x10); null when every reference is.
  const FieldRecord* FirstUnresolvedReference(const FieldRecord* field) const;
  void MarkReadFields(int followSqlCalculations);
  void UpdateCalculationPasses(int* changed, int followSqlCalculations);
  // Calls f on each field of the list, in order: over the read graph's
  // copy of the list when it is current, whose loads do not wait on one
  // another as the list's links do.
  template <class F>
  void eachField(F&& f) {
    if (CurrentReadGraph()) {
      for (FieldRecord* field : m_readGraph.fields) f(field);
    } else {
      for (FieldRecord* field = ctx().firstField(); field; field = field->nextInList) f(field);
    }
  }
  void DetectMultiPassCalculations();
  void MarkLevelList(FieldRecord* first);
  FieldRecord* FindUncompiledField();
  UserFunctionRecord* FindUncompiledFunction();
  // How many times the fields' code was read for what it reads.
  uint64_t readGraphBuilds() const { return m_readGraph.builds; }
  bool engineStarted() const { return m_workArea != nullptr; }

  // The composite's work calculation, kept outside the field list.
  FieldRecord* workCalculation = nullptr;
  // Set when a needed memo field reads its previous value.
  bool memoPrevious = false;
  // The data layer's profile bit: SQL calculations are evaluated by the
  // engine all the same.
  bool alwaysEngineEval = false;
  // Brings the run state up to date (the report run installs it; without
  // it the calculation passes are brought up to date here).
  using RunStateRefresh = void (*)(EvalContext& context);
  RunStateRefresh m_pfnRefreshRunState = nullptr;
  void refreshRunState();
  // Describes an SQLEXP text as the field's result column (the data layer
  // installs it): 0 or the data layer's code.
  using SqlExpressionDescriber = int (*)(EvalContext& context, FieldRecord* field,
                                         const char* text, int mode);
  SqlExpressionDescriber m_pfnDescribeSqlExpression = nullptr;
  // The compile entry's dependency walk when the data engine has its own
  // (the Xbase edition's file slots); without it ResultWalk is used. 0 or
  // an error, with the outputs of ResultWalk.
  using DependencyWalk = int (*)(EvalContext& context, CodeSpan code, int* length, uint32_t* typeWord,
                                 uint8_t* level, int* leadField, FieldRecord* field,
                                 UserFunctionRecord* function);
  DependencyWalk m_pfnAnalyzeDependencies = nullptr;

  // ======== Interpreter (interpreter.cpp) ========
  // A text result goes into destination, lengthLimit bytes and a NUL (the
  // longest string when 0), at most charLimit characters when given; a
  // longer one is cut there, never inside a kept letter, and the run
  // answers kRunTextCut.
  int32_t RunCompiledExpression(const uint8_t* code, uint8_t* destination, int lengthLimit,
                                uint32_t* nullOut, int* previousMemoOut, int charLimit = 0);
  int AllocCallFrames();
  void FreeCallFrames();
  int PushCallFrame(int argumentCount);
  void PushArgument(int n);
  void PushArgumentPrevious(int n);
  void PopCallFrame();

  const uint8_t* codePointer = nullptr;
  int32_t callArgCount = 0;
  int32_t lastLogical = 0;
  int32_t interpreterRunning = 0;
  // The highest slot of the built-in table that may be called.
  int m_highestBuiltin = 137;
  std::unique_ptr<InterpreterFrames> frames;

  // ======== Compiled-code walks (code_walks.cpp, call_search.cpp) ========
  int ResultWalk(CodeSpan code, int* length, uint32_t* typeWord, uint8_t* level, int* leadField,
                 FieldRecord* field, UserFunctionRecord* function, int mode);
  // Type bits of what a plain instruction leaves on the stack (-1: the
  // type of the value before it) and of a built-in's result kind.
  static int64_t InstructionResultType(uint8_t op, uint32_t previous);
  static uint32_t ResultKindTypeBits(uint8_t kind);
  void RelocateFieldIndexes(int deleted);
  int CheckQueryUse(FieldRecord* field, UserFunctionRecord* function, int* errorPosition);
  int FindQueryCall(CodeSpan code, int* errorPosition, int* error) const;
  static int IsSqlExpOnly(CodeSpan code);
  static bool FindBuiltinCall(CodeSpan code, int n, bool builtin);
  bool MarkFunctionCallers(int id);
  bool MarkFunctionDependents(int id);
  bool UsesCopyFunction();

  // ======== Type checker (type_checker.cpp) ========
  int CheckExpressionTypes(const uint8_t* code, FieldRecord* field);
  int CheckTypesKeepFormat(const uint8_t* code, FieldRecord* field);
  void PushTypeDescriptor(const TypeDescriptor& d);
  void PopTypeDescriptor(TypeDescriptor* out);
  int PushTypeFrame(int n);
  void PushFrameArgumentType(int k);
  void PopTypeFrame();
  static void LogicalToNumericType(TypeDescriptor* d);
  static uint32_t ArithmeticResultFormat(int op, uint32_t left, uint32_t right);
  int ApplyDefaultFieldFormat();
  void PushKeywordConstant(uint8_t tag, uint8_t value);
  // The cap of character widths and lengths of the edition.
  int32_t characterCap() const;

  int32_t typeCheckOverflow = 0;
  FieldRecord* typeCheckField = nullptr;

  // ======== Selection criteria (criteria_engine.cpp; the stream, the
  // compiled tree and its SQL are KesCompositeCriteria's) ========
  size_t GetCriteriaTextLength() const;
  void GetCriteriaText(char* buffer, size_t size) const;

  // ======== Built-in helpers (builtins_*.cpp) ========
  // How often a field's value changes in a run: a total's accumulation
  // code, followed through the links of a field on a total; else 253.
  uint8_t AccumulationOfField(int index) const;
  // The words of three digit characters into out (capacity bytes); true
  // when there are any.
  static bool SpellThreeDigits(const char* digits, char* out, size_t capacity);
  // Places where a character that is no delimiter follows the start of
  // the text or a delimiter.
  static int CountWords(const char* text, const char* delimiters);
  // The sound code of a text into code (kSoundexCodeSize bytes: its first
  // letter, which may be a kept letter, and three digits); a stop
  // character ends it.
  static constexpr size_t kSoundexCodeSize = 11;
  static void MakeSoundexCode(const char* text, char* code, const char* stops);

 private:
  EvalContext& ctx() const { return *m_context; }
  const uint8_t* topPastTag() const { return stackTop; }
  bool stackEmpty() const { return stackTop <= stackBase; }
  uint8_t topTag() const { return stackTop[-1]; }
  // Removes the top element; false (and the overflow flag set) when the
  // stack is empty or the element is damaged.
  bool popElement(const uint8_t** payload, uint8_t* nullByte, uint8_t* tag,
                  size_t* elementSize = nullptr);
  bool reserve(size_t payloadSize, uint8_t** at);
  void finishPush(uint8_t* end, uint8_t nullByte, uint8_t tag);
  bool topIsReference() const;
  bool topIs(std::initializer_list<uint8_t> tags, uint32_t fieldKinds) const;
  const FieldRecord* topField() const;
  const uint8_t* referenceValue(const FieldRecord* field, uint8_t tag) const;
  // Text into buffer, at most limit bytes and never half a kept letter;
  // readable bytes of text may be read to find its end (the limit when 0).
  size_t copyText(char* buffer, const char* text, size_t limit, size_t readable = 0) const;
  size_t popTextTrimmed(char* buffer);
  bool memoIsEmpty(FieldRecord* field);
  bool fillMemo(FieldRecord* field, int32_t consumed);
  void resetMemoValues();
  bool anchoredMemoMatch(const char* pattern, const uint8_t* window, bool wildcards,
                         bool prefix);
  CheckDateResult checkDatePicture(const char* picture, int32_t* value) const;
  int32_t& criteriaDate();

  EvalContext* m_context;
  int32_t m_ownCriteriaDate = kBlankDate;
  std::unique_ptr<char[]> m_stringBuffer3;
  std::unique_ptr<uint8_t[]> m_valueScratch;
  std::vector<char> m_compareBuffer1, m_compareBuffer2;

  // The shared pseudo field that an empty memo pops as.
  FieldRecord m_emptyMemoField;
  alignas(ValueHeader) uint8_t m_emptyMemoBlock[sizeof(ValueHeader) + kMemoWindowBytes + 2] = {};

  // The compile text buffer and the quoted ranges of its normalisation.
  char* m_compileText = nullptr;
  std::array<char, kCompileTextSize> m_ownCompileText{};
  std::array<char, kCompileTextSize> m_privateText{};
  std::vector<std::pair<int, int>> m_quotedRanges;
  int m_quotedCount = 0;
  // The fields of a name when the context walks its list for them.
  std::vector<NamedField> m_namedScratch;

  // Which fields each field's code reads (MarkReadFields), read from the
  // code once for every change of the list or of any field's code: the
  // field at position i reads reads[first[i] .. split[i]) through its
  // expression and reads[split[i] .. first[i + 1]) through its condition.
  struct ReadGraph {
    bool built = false;
    uint64_t listChanges = 0, codeChanges = 0;
    std::vector<FieldRecord*> fields;
    std::vector<uint32_t> first, split;
    std::vector<int32_t> reads;
    std::vector<int32_t> pending;  // the marking's work list
    uint64_t builds = 0;
  } m_readGraph;
  // The graph as the list and code stand now; false when memory ran short
  // (the marking then walks the code).
  bool CurrentReadGraph();

  std::array<std::string, 16> m_keywords;  // strings 2240-2255
  std::array<int, 5> m_dottedLetters{};    // letters between the dots

  UserFunctionRecord* m_userFunctions = nullptr;

  // The engine's memory: the work area, the SQL text buffer, the parse.
  friend class ExprParser;
  std::unique_ptr<uint8_t[]> m_workArea;
  unsigned m_workAreaSize = 0;
  std::unique_ptr<char[]> m_sqlTextBuffer;
  ParseState m_parse;
  std::array<uint8_t, kCompileTextSize + 8> m_tokenValue{};

  int sqlExpression(CodeSpan code, FieldRecord* field, UserFunctionRecord* function, int mode,
                    uint32_t* type);

  // Interpreter helpers.
  int32_t callBuiltin();
  int32_t callUserFunction();
  bool endUserFunction();
  int32_t storeResult(uint8_t* destination, int lengthLimit, int* previousMemoOut, int charLimit);
  void concatenate(bool trimFirst);
  bool containedIn();

  // Type-checker helpers.
  bool checkUserCall(int* entered, bool* fallback);
  void storeTypeResult();
};

}  // namespace kes
