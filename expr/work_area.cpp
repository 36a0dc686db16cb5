/*
** The expression engine's memory and its one compile entry.
**
** The work area is one block allocated at start-up and shared by the
** compiler and the interpreter. With L its size and N the longest string:
**
**   0              (L - 4096) / 2   parse stack; ValueStack base at run time
**   (L - 4096) / 2 (L - 4096) / 2   compile buffer (code of the last parse)
**   L - 4096       4096             compile text and reserve
**   L - 2(N + 1)   2(N + 1)         the interpreter's two string buffers
**
** Compile and run overlap in memory, so the code of a compile is copied
** out of the compile buffer before anything runs. Nothing here allocates
** per compile: ParseExpression parses up to seven times in place.
**
** The calculation passes decide which fields a run needs and which keep
** their previous value; they set and clear the transient field mark 0x20.
*/
#include <cstring>
#include <new>

#include "expr/expr_engine.h"
#include "expr/eval_context.h"
#include "platform/edition.h"
#include "expr/builtin_table.h"
#include "expr/opcodes.h"
#include "expr/parser.h"
#include "expr/user_function.h"

namespace kes {

namespace {

constexpr size_t kSqlTextBufferSize = 2050;
constexpr size_t kXbaseThirdBufferSize = 8001;

struct Candidate {
  uint32_t typeBits;
  int32_t width;
  uint8_t resultCode;
};

// The result types ParseExpression tries, in order.
constexpr Candidate kCandidates[] = {
    {0, 254, kResultCharacter},
    {kKindNumeric, 1, kResultNumber},
    {kKindDate, 0, kResultDate},
    {kKindLogical, 0, kResultLogical},
    {kKindMemo, 254, 9},
    {kKindDateTime, 0, kResultDateTime},
    {kKindTime, 0, kResultTime},
};

CodeSpan codeOf(const FieldRecord* f) {
  if (f->isTotal()) return f->conditionCode;
  return f->code;
}

}  // namespace

// ---- The engine's memory ----

int ExprEngine::StartExpressionEngine(unsigned size, int longestString) {
  FreeCompileBuffers();
  if (longestString < 1 || size < kWorkAreaTop + 2 * (textBytesOf(longestString) + 1) + 256) return 1;
  BuildKeywordTables();
  if (!isXbase()) {
    m_sqlTextBuffer.reset(new (std::nothrow) char[kSqlTextBufferSize]());
    if (!m_sqlTextBuffer) return FreeCompileBuffers(), 1;
  }
  if (AllocCallFrames()) return FreeCompileBuffers(), 1;
  m_workArea.reset(new (std::nothrow) uint8_t[size]());
  if (!m_workArea) return FreeCompileBuffers(), 1;
  uint8_t* area = m_workArea.get();
  // The compile buffers take the area as it would be for texts of a byte
  // a character; what wider letters add is room for the value stack.
  const size_t wider = 4 * (textBytesOf(longestString) - size_t(longestString));
  const size_t compiling = size > wider + 2 * kWorkAreaTop ? size - wider : size;
  size_t half = (compiling - kWorkAreaTop) / 2;
  m_parse.stackBase = area;
  m_parse.stackSize = half;
  m_parse.codeBase = m_parse.code = area + half;
  m_parse.codeLimit = area + compiling - kWorkAreaTop;
  if (PlaceValueStack(area, size, longestString)) return FreeCompileBuffers(), 1;
  if (isXbase()) {
    // The Xbase edition's third string buffer holds user DLL texts.
    m_stringBuffer3.reset(new (std::nothrow) char[kXbaseThirdBufferSize]());
    if (!m_stringBuffer3) return FreeCompileBuffers(), 1;
    stringBuffer3 = m_stringBuffer3.get();
  }
  m_workAreaSize = size;
  ctx().setLongestString(longestString);
  return 0;
}

void ExprEngine::FreeCompileBuffers() {
  m_workArea.reset();
  m_workAreaSize = 0;
  m_sqlTextBuffer.reset();
  FreeCallFrames();
  m_stringBuffer3.reset();
  m_valueScratch.reset();
  m_parse = ParseState();
  stackBase = stackLimit = stackTop = nullptr;
  stringBuffer1 = stringBuffer2 = stringBuffer3 = nullptr;
  valueScratch = nullptr;
}

void ExprEngine::GetWorkArea(char** block, int* size) const {
  *block = reinterpret_cast<char*>(m_workArea.get());
  *size = int(m_workAreaSize);
}

// ---- The compile entry ----

int ExprEngine::ParseExpression(std::string_view text, int* errorPosition, int* codeLength,
                                      int* resultKind, uint8_t* tableSlot, int* linkedField,
                                      FieldRecord* field, UserFunctionRecord* function, int mode) {
  int position = 0;
  if (!errorPosition) errorPosition = &position;
  LoadDateOrder();
  uint32_t savedKind = 0, savedFormat = 0;
  int32_t savedWidth = 0;
  uint8_t savedDecimals = 0;
  if (field) {
    savedKind = field->kind;
    savedWidth = field->width;
    savedDecimals = field->decimals;
    savedFormat = field->format;
  }
  uint32_t savedTypeWord = 0;
  uint8_t savedResult = 0;
  if (function) {
    savedTypeWord = function->typeWord;
    savedResult = function->resultKind;
  }
  int tries = field || function ? int(std::size(kCandidates)) : 1;
  int walkMode = isXbase() ? 0 : (mode == 1 || mode == 2) ? 5 : 1;
  int firstError = 0, firstPosition = 0, walkError = 0, queryError = 0, queryPosition = 0;
  bool firstParsed = false, found = false;
  uint32_t previousBit = 0;
  int length = 0, lead = -1;
  uint32_t typeWord = 0;
  uint8_t level = kSlotReportLevel;
  for (int i = 0; i < tries && !found; ++i) {
    const Candidate& candidate = kCandidates[i];
    if (field) {
      field->kind = candidate.typeBits;
      field->width = candidate.width;
      field->decimals = 0;
    }
    if (function) {
      function->typeWord = candidate.typeBits;
      function->resultKind = candidate.resultCode;
    }
    int at = 0;
    int error = NormalizeExpressionText(text);
    if (error) at = error == kErrUnterminated ? int(strnlen(text.data(), text.size())) : 0;
    else error = ParseTokens(&at);
    if (error) {
      if (i == 0) {
        firstError = error;
        firstPosition = at;
      }
      continue;
    }
    if (i == 0) firstParsed = true;
    if (field) previousBit = field->kind & kKindDoubleBuffer;
    CodeSpan code(compileBuffer(), compiledLength());
    walkError = m_pfnAnalyzeDependencies
                    ? m_pfnAnalyzeDependencies(ctx(), code, &length, &typeWord, &level, &lead, field, function)
                    : ResultWalk(code, &length, &typeWord, &level, &lead, field, function, walkMode);
    if (walkError) break;
    if ((queryError = CheckQueryUse(field, function, &queryPosition))) break;
    found = !field && !function ? true : (typeWord & kKindTypeMask) == candidate.typeBits;
  }
  if (field) {
    int32_t width = savedWidth;
    uint8_t decimals = savedDecimals;
    if (field->options & kOptCallsSqlExp) {
      bool changed = (typeWord & kKindTypeMask) != (savedKind & kKindTypeMask);
      if (mode == 4 || (mode == 2 && !changed)) {
        field->format = savedFormat;
      } else if (mode == 1 || mode == 2) {
        width = field->width;
        decimals = field->decimals;
      }
    }
    field->kind = savedKind | previousBit;
    field->width = width;
    field->decimals = decimals;
  }
  if (function) {
    // The data engine's walk sets the lookup mark afresh; it outlives the
    // trial types.
    const uint32_t walked = m_pfnAnalyzeDependencies ? kFunctionCallsLookup : 0;
    function->typeWord = (savedTypeWord & ~walked) | (function->typeWord & walked);
    function->resultKind = savedResult;
  }
  if (queryError) {
    *errorPosition = queryPosition;
    return queryError;
  }
  if (walkError) {
    *errorPosition = 1;
    return walkError;
  }
  if (found) {
    if (codeLength) *codeLength = length;
    if (resultKind) *resultKind = int(typeWord);
    if (tableSlot) *tableSlot = level;
    if (linkedField) *linkedField = lead;
    return 0;
  }
  if (firstParsed) {
    *errorPosition = int(std::strlen(compileText()));
    return kErrInvalidOperation;
  }
  *errorPosition = firstPosition;
  return firstError;
}

const FieldRecord* ExprEngine::FirstUnresolvedReference(const FieldRecord* field) const {
  const EvalContext& c = ctx();
  CodeSpan code = codeOf(field);
  const FieldRecord* blocker = nullptr;
  forEachInstruction(code, [&](const uint8_t* p) {
    if (*p == kOpField) {
      const FieldRecord* f = c.FieldByIndex(loadWord(p + 1));
      if (f && f != field && !(f->kind & kKindWorkMark)) blocker = f;
    } else if (*p == kOpTable) {
      uint32_t slot = loadWord(p + 1);
      for (const FieldRecord* f = c.firstField(); f; f = f->nextInList) {
        if (f->tableSlot != slot || (f->kind & (kKindNotColumn | kKindDuplicate))) continue;
        if (!(f->kind & kKindWorkMark)) blocker = f;
        break;
      }
    }
    return blocker != nullptr;
  });
  return blocker;
}

int ExprEngine::ReferencesResolved(const FieldRecord* field) const {
  return FirstUnresolvedReference(field) ? 0 : 1;
}

// ---- Calculation passes ----

bool ExprEngine::CurrentReadGraph() {
  EvalContext& c = ctx();
  ReadGraph& g = m_readGraph;
  const uint64_t listChanges = c.fieldListChanges(), codeChanges = FieldCode::changes();
  if (g.built && g.listChanges == listChanges && g.codeChanges == codeChanges) return true;
  g.built = false;
  try {
    g.fields.clear();
    g.first.clear();
    g.split.clear();
    g.reads.clear();
    for (FieldRecord* f = c.firstField(); f && g.fields.size() < size_t(c.fieldCount()); f = f->nextInList)
      g.fields.push_back(f);
    g.pending.reserve(g.fields.size());
    auto addReads = [&](CodeSpan code) {
      forEachInstruction(code, [&](const uint8_t* p) {
        if (*p == kOpField || *p == kOpPreviousField)
          if (uint32_t i = loadWord(p + 1); i < g.fields.size()) g.reads.push_back(int32_t(i));
        return false;
      });
    };
    for (const FieldRecord* f : g.fields) {
      g.first.push_back(uint32_t(g.reads.size()));
      addReads(f->code);
      g.split.push_back(uint32_t(g.reads.size()));
      addReads(f->conditionCode);
    }
    g.first.push_back(uint32_t(g.reads.size()));
  } catch (const std::bad_alloc&) {
    return false;
  }
  g.built = true;
  ++g.builds;
  g.listChanges = listChanges;
  g.codeChanges = codeChanges;
  return true;
}

void ExprEngine::MarkReadFields(int followSqlCalculations) {
  // A marked calculation or total marks what its code reads, until
  // nothing more is marked.
  auto spreads = [&](const FieldRecord* f) {
    const bool total = f->isTotal();
    if (!total && !f->isCalculated()) return false;
    return total || isXbase() || followSqlCalculations || f->sqlText.empty() || !alwaysEngineEval;
  };
  auto mark = [](FieldRecord* g) {
    if (!g || (g->kind & kKindDeleteMark)) return false;
    g->kind |= kKindDeleteMark;
    return true;
  };
  EvalContext& c = ctx();
  if (!CurrentReadGraph()) {
    // Without memory for the graph: the code is walked until a whole
    // pass marks nothing.
    for (bool changed = true; changed;) {
      changed = false;
      for (FieldRecord* f = c.firstField(); f; f = f->nextInList) {
        if (!(f->kind & kKindDeleteMark) || !spreads(f)) continue;
        forEachInstruction(codeOf(f), [&](const uint8_t* p) {
          if ((*p == kOpField || *p == kOpPreviousField) && mark(c.FieldByIndex(loadWord(p + 1)))) changed = true;
          return false;
        });
      }
    }
    return;
  }
  ReadGraph& g = m_readGraph;
  g.pending.clear();
  for (size_t i = 0; i < g.fields.size(); ++i)
    if (g.fields[i]->kind & kKindDeleteMark) g.pending.push_back(int32_t(i));
  while (!g.pending.empty()) {
    const size_t i = size_t(g.pending.back());
    g.pending.pop_back();
    const FieldRecord* f = g.fields[i];
    if (!spreads(f)) continue;
    const bool total = f->isTotal();
    for (uint32_t r = total ? g.split[i] : g.first[i], end = total ? g.first[i + 1] : g.split[i]; r < end; ++r)
      if (mark(g.fields[size_t(g.reads[r])])) g.pending.push_back(g.reads[r]);
  }
}

void ExprEngine::MarkLevelList(FieldRecord* first) {
  int guard = ctx().fieldCount() + 1;
  for (FieldRecord* f = first; f && guard-- > 0; f = f->nextInOrder) {
    if (f->isNeeded() && !f->isDuplicate() && (f->isCalculated() || f->isTotal()))
      f->kind |= kKindDeleteMark;
  }
}

void ExprEngine::DetectMultiPassCalculations() {
  memoPrevious = false;
  eachField([this](const FieldRecord* f) {
    uint32_t all = kKindMemo | kKindDoubleBuffer | kKindNeeded;
    if (!f->isDuplicate() && (f->kind & all) == all) memoPrevious = true;
  });
}

void ExprEngine::UpdateCalculationPasses(int* changed, int followSqlCalculations) {
  EvalContext& c = ctx();
  auto need = [&](FieldRecord* f) {
    if (f->isNeeded()) return;
    f->kind |= kKindNeeded;
    *changed = 1;
  };
  if (workCalculation) workCalculation->kind |= kKindNeeded;
  bool memoNeeded = false;
  eachField([&](FieldRecord* f) {
    if (f->isDuplicate() && f->isCalculated() && f->isNeeded())
      if (FieldRecord* o = c.FieldByIndex(uint32_t(f->linkedField)); o && o != f) need(o);
  });
  eachField([&](FieldRecord* f) {
    if ((f->kind & 0xA002) == 0xA000) memoNeeded = true;
  });
  if (memoNeeded)
    eachField([](FieldRecord* f) {
      if ((f->kind & kKindDoubleBuffer) || (f->flags & 0x40)) f->kind |= kKindNeeded;
    });
  // Page-dependent fields keep their previous values, and so does all they
  // read.
  eachField([](FieldRecord* f) {
    f->kind &= ~uint32_t(kKindDeleteMark);
    if ((f->kind & 0x8802) == 0x8800) f->kind |= kKindDeleteMark;
  });
  MarkReadFields(followSqlCalculations);
  // Whatever a needed calculation or join key reads is needed too.
  eachField([](FieldRecord* f) {
    if (f->kind & kKindDeleteMark) f->keepPrevious = 1;
    f->kind &= ~uint32_t(kKindDeleteMark);
    if (!f->isDuplicate() && (f->isCalculated() || f->isTotal()) && (f->kind & 0x9000)) f->kind |= kKindDeleteMark;
  });
  MarkReadFields(followSqlCalculations);
  eachField([&](FieldRecord* f) {
    if (f->kind & kKindDeleteMark) need(f);
    f->kind &= ~uint32_t(kKindDeleteMark);
  });
  DetectMultiPassCalculations();
  // The fields of the level lists keep their previous values.
  for (FieldRecord* first : c.levelLists()) MarkLevelList(first);
  MarkReadFields(followSqlCalculations);
  eachField([](FieldRecord* f) {
    if (f->kind & kKindDeleteMark) f->keepPrevious = 1;
    f->kind &= ~uint32_t(kKindDeleteMark);
  });
}

void ExprEngine::refreshRunState() {
  if (m_pfnRefreshRunState) {
    m_pfnRefreshRunState(ctx());
    return;
  }
  // Until the report run installs its refresh: the passes alone, until
  // they settle (each round can only add needed fields).
  for (int round = 0; round <= ctx().fieldCount() + 1; ++round) {
    int changed = 0;
    UpdateCalculationPasses(&changed, 0);
    if (!changed) break;
  }
}

FieldRecord* ExprEngine::FindUncompiledField() {
  refreshRunState();
  for (FieldRecord* f = ctx().firstField(); f; f = f->nextInList) {
    if (!f->isNeeded() || f->isDuplicate()) continue;
    if (f->isCalculated() && !f->isTotal() && f->code.empty()) return f;
    if (f->isTotal() && !f->conditionText.empty() && f->conditionCode.empty()) return f;
  }
  return nullptr;
}

UserFunctionRecord* ExprEngine::FindUncompiledFunction() {
  refreshRunState();
  MarkUsedUserFunctions();
  for (UserFunctionRecord* u = m_userFunctions; u; u = u->next)
    if ((u->typeWord & kKindNeeded) && u->code.empty()) return u;
  return nullptr;
}

}  // namespace kes
