/*
** KesCompositeExpr: the members of the composite that the expression
** language owns. CKesComposite derives from it (constructed with the
** composite itself), so callers write composite.PushNumber(...).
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

#include "document/field_record.h"
#include "document/value_header.h"
#include "expr/app_expr.h"
#include "expr/value_model.h"

namespace kes {

class CKesComposite;
class KesDocExpr;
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

class KesCompositeExpr {
 public:
  explicit KesCompositeExpr(CKesComposite* self);
  ~KesCompositeExpr();
  KesCompositeExpr(const KesCompositeExpr&) = delete;
  KesCompositeExpr& operator=(const KesCompositeExpr&) = delete;

  // The document's expression members (criteria date value, time-format
  // word); set once the document has made its composite.
  void LinkDocumentExpr(KesDocExpr* docExpr) { m_docExpr = docExpr; }

  // ======== Value stack (value_stack.cpp) ========

  // Places the stack in a caller's work area: the stack from its base,
  // the first and second string buffers (longestString + 1 bytes each) at
  // its top; the third string buffer and the value scratch are allocated
  // here. 1 when the area is too small or memory is exhausted.
  int PlaceValueStack(uint8_t* area, size_t size, int longestString);
  static size_t ValueScratchSize(int longestString) { return size_t(longestString) + 7; }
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
  void PushTableRef(TableSlot* slot);
  void PushMarker(uint8_t tag);  // empty argument, empty memo: null byte 0

  double PopNumberRaw();
  double PopNumber();
  int64_t PopInteger();
  int32_t PopDateRaw();
  int32_t PopDate();
  DateTimeValue PopDateTime();
  double PopTime();
  // buffer holds maxStringLength + 1 bytes.
  char* PopString(char* buffer);
  TableSlot* PopTableRef();
  FieldRecord* PopFieldRef();
  uint8_t PopConstant(uint8_t* tag);
  bool TestNullMarker();

  bool IsTopNumeric() const;
  bool IsTopString() const;
  bool IsTopDate() const;
  bool IsTopDateOrTime() const;
  bool IsTopTime() const;

  size_t ElementSize(const uint8_t* pastTag) const;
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
  int32_t maxStringLength = 0;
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
  using MemoWindowFill = int (*)(CKesComposite& composite, FieldRecord* field, uint8_t* value,
                                 int32_t consumed);
  using MemoValuesReset = void (*)(CKesComposite& composite);
  MemoWindowFill m_pfnFillMemoWindow = nullptr;
  MemoValuesReset m_pfnResetMemoValues = nullptr;

  // ======== Typed comparison (typed_compare.cpp) ========
  int CompareTypedValues(const uint8_t* a, const uint8_t* b, uint32_t type);
  int CompareNumbers(double x, double y) const;
  bool MatchWildcard(const char* pattern, FieldRecord* field, bool like);
  // Sets the tolerance from [Defaults] FloatCompTolerance.
  void SetFloatCompTolerance(int code);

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

  // ======== User functions ========
  UserFunctionRecord* NewUserFunction();
  void FreeAllUserFunctions();
  UserFunctionRecord* userFunctions() const { return m_userFunctions; }

 private:
  CKesComposite& self() const { return *m_self; }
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
  size_t copyText(char* buffer, const char* text, size_t limit) const;
  size_t popTextTrimmed(char* buffer);
  bool memoIsEmpty(FieldRecord* field);
  bool fillMemo(FieldRecord* field, int32_t consumed);
  void resetMemoValues();
  bool anchoredMemoMatch(const char* pattern, const uint8_t* window, bool wildcards,
                         bool prefix);
  CheckDateResult checkDatePicture(const char* picture, int32_t* value) const;
  int32_t& criteriaDate();

  CKesComposite* m_self;
  KesDocExpr* m_docExpr = nullptr;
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

  std::array<std::string, 16> m_keywords;  // strings 2240-2255
  std::array<int, 5> m_dottedLetters{};    // letters between the dots

  UserFunctionRecord* m_userFunctions = nullptr;
};

}  // namespace kes
