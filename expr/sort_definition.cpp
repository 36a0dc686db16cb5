/*
** The sort definition file reader. The file is read in 200-byte blocks,
** character by character, through a small line state machine:
**
**   a=\xe9          equivalence: the character sorts as the letter
**   ae=\xe6         expansion: the character sorts as the two letters
**   .<\xb7          inequality: the character sorts just after '.'
**   KEY=VALUE       setting
**   ; text          comment
**
** Blanks and tabs are ignored everywhere; CR, LF and form feed end a
** line (CR and form feed count lines, LF does not); Ctrl-Z ends the file.
** The entry of a last line without a line end is processed too.
*/
#include <cstdio>
#include <cstring>

#include "platform/library_manager.h"
#include "platform/edition.h"
#include "platform/char_case.h"
#include "expr/doc_expr.h"
#include "platform/codepage.h"
#include "platform/file.h"

namespace kes {

namespace {

// Fills the equivalence, expansion and inequality tables and the collation switches from a
// definition text. LoadSortDefinitionFile first puts the defaults in force, then feeds the bytes
// to a reader whose line state decides where a character goes; an entry is checked and stored when
// its line, or the part before a comment, ends. Settings take effect as soon as they are read, but
// the tables stay in the reader until the end of the file, when they are copied, converted and
// indexed. finish has to follow the last feed, or an unterminated last line would be lost.
enum SettingKey {
  kKeyComparisons,
  kKeyCase,
  kKeyCompareCase,
  kKeySortCase,
  kKeySrtChars,
  kKeySpaceDot,
  kKeyIndexSrt,
  kKeyIndexCase,
  kKeyDbChars,
  kKeyIndexComp,
  kKeyCount
};

struct SettingDef {
  const char* name;
  bool xbaseOnly;
  const char* values[4];  // accepted words, their index is the stored value
};

// The rows stand in the order of SettingKey, because findKey returns a row number that
// applySetting switches on; a new key needs its row at the same position. A word's place in its
// row is the value stored, so SRTCHARS=IBMPC stores 2. SPACEDOT lists no words since it takes a
// number.
constexpr SettingDef kSettings[kKeyCount] = {
    {"COMPARISONS", false, {"APPROXIMATE", "IDENTICAL"}},
    {"CASE", false, {"DISTINCT", "COMBINED"}},
    {"COMPARECASE", false, {"DISTINCT", "COMBINED"}},
    {"SORTCASE", false, {"DISTINCT", "COMBINED"}},
    {"SRTCHARS", false, {"ANSI", "OEM", "IBMPC"}},
    {"SPACEDOT", false, {}},
    {"INDEXSRT", true, {"USESRT", "IGNORESRT"}},
    {"INDEXCASE", true, {"DISTINCT", "COMBINED"}},
    {"DBCHARS", true, {"ANSI", "OEM", "IBMPC"}},
    {"INDEXCOMP", true, {"OEM", "WINDOWS"}},
};

enum LineState {
  kLineStart,
  kOneChar,
  kTwoChars,
  kKeyword,      // three or more characters before '=' or '<'
  kEquivalence,  // value after "x="
  kExpansion,    // value after "xy="
  kInequality,   // value after "x<"
  kSettingValue,
  kSkipLine,     // comment or a line given up after a message
};

constexpr size_t kWordLimit = 63;

}  // namespace

class SortDefinitionReader {
 public:
  explicit SortDefinitionReader(KesDocExpr& doc) : m_doc(doc) {}

  void feed(uint8_t c) {
    if (m_ended) return;
    switch (c) {
      case ' ':
      case '\t':
        return;
      case '\r':
      case '\f':
        endLine();
        ++m_line;
        return;
      case '\n':
        endLine();
        return;
      case 26:
        // finish does nothing once m_ended is set, so it has to run before the flag, or an entry
        // ended by Ctrl-Z would be dropped.
        finish();
        m_ended = true;
        return;
      case ';':
        // The entry before the comment is complete here. The change to kSkipLine keeps endLine
        // from processing it a second time.
        processEntry();
        m_state = kSkipLine;
        return;
      default:
        break;
    }
    if (m_state == kSkipLine) return;
    if (c == '=') return equals();
    if (c == '<') return lessThan();
    switch (m_state) {
      case kLineStart:
        m_first = c;
        m_state = kOneChar;
        return;
      case kOneChar:
        m_second = c;
        m_state = kTwoChars;
        return;
      case kTwoChars:
        // A third character shows that this is a setting name and not a letter pair, so the two
        // saved characters start the word and the fall-through appends the third: C, A, then S
        // gives CAS.
        m_word.assign({char(m_first), char(m_second)});
        m_state = kKeyword;
        [[fallthrough]];
      case kKeyword:
        if (m_word.size() < kWordLimit) m_word += char(c);
        else m_wordTooLong = true;
        return;
      default:
        if (m_value.size() < kWordLimit) m_value += char(c);
        else m_valueTooLong = true;
        return;
    }
  }

  void finish() {
    if (!m_ended) endLine();
  }

  // Slot 0 of each table is counted but is not an entry, hence the three taken off: counts of 3, 1
  // and 2 mean three entries.
  int entryCount() const { return m_single.count + m_expansion.count + m_weight.count - 3; }

  SortOrderTable m_single, m_expansion, m_weight;

 private:
  void endLine() {
    processEntry();
    m_state = kLineStart;
    m_word.clear();
    m_value.clear();
    m_wordTooLong = m_valueTooLong = false;
  }

  void equals() {
    switch (m_state) {
      case kOneChar:
        m_state = kEquivalence;
        return;
      case kTwoChars:
        m_state = kExpansion;
        return;
      case kKeyword:
        m_key = findKey();
        if (m_key < 0) {
          message(format("Invalid setting (%s) on line %d of KSQ.SRT", m_word.c_str(), m_line));
          m_state = kSkipLine;
        } else {
          m_state = kSettingValue;
        }
        return;
      default:
        message(format("Invalid 'equivalence' on line %d of KSQ.SRT", m_line));
        m_state = kSkipLine;
        return;
    }
  }

  void lessThan() {
    if (m_state == kOneChar) {
      m_state = kInequality;
      return;
    }
    message(format("Invalid 'inequality' on line %d of KSQ.SRT", m_line));
    m_state = kSkipLine;
  }

  // Compares the whole word, case included. A word longer than kWordLimit was cut while reading
  // and is refused unseen. In the other edition an Xbase-only key is passed over, so it ends as an
  // invalid setting.
  int findKey() const {
    if (m_wordTooLong) return -1;
    for (int k = 0; k < kKeyCount; ++k) {
      if (kSettings[k].xbaseOnly && !isXbase()) continue;
      if (m_word == kSettings[k].name) return k;
    }
    return -1;
  }

  // The value of an entry: exactly one character with the high bit set.
  bool oneHighChar() const {
    return !m_valueTooLong && m_value.size() == 1 && uint8_t(m_value[0]) >= 128;
  }
  static bool asciiLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

  void processEntry() {
    switch (m_state) {
      case kEquivalence:
        if (!asciiLetter(m_first) || !oneHighChar())
          return message(format("Invalid 'equivalence' on line %d of KSQ.SRT", m_line));
        return add(m_single, "Too many 'equivalences' in KSQ.SRT", m_first, 0);
      case kExpansion:
        if (!asciiLetter(m_first) || !asciiLetter(m_second) || !oneHighChar())
          return message(format("Invalid 'expansion' on line %d of KSQ.SRT", m_line));
        return add(m_expansion, "Too many 'expansions' in KSQ.SRT", m_first, m_second);
      case kInequality:
        if (m_first >= 128 || !oneHighChar())
          return message(format("Invalid 'inequality' on line %d of KSQ.SRT", m_line));
        return add(m_weight, "Too many 'inequalities' in KSQ.SRT", m_first, 0);
      case kSettingValue:
        return applySetting();
      default:
        return;
    }
  }

  // Relies on processEntry having checked oneHighChar, so m_value[0] exists. The second letter is
  // 0 except for an expansion.
  void add(SortOrderTable& table, const char* fullMessage, uint8_t first, uint8_t second) {
    if (table.full()) return message(fullMessage);
    SortEntry& e = table.entries[size_t(table.count++)];
    e.ch = uint8_t(m_value[0]);
    e.first = first;
    e.second = second;
  }

  void applySetting() {
    const SettingDef& def = kSettings[m_key];
    // CASE sets both the compare and the sort switch, so it excludes SORTCASE in either order.
    // COMPARECASE may stand beside CASE, and the later line then decides compareCase. A key counts
    // as given only after a valid value, so a rejected line leaves it open for another try.
    bool exclusive = (m_key == kKeyCase && m_given[kKeySortCase]) ||
                     (m_key == kKeySortCase && m_given[kKeyCase]);
    if (m_given[m_key] || exclusive)
      return message(format("Multiple %s settings in KSQ.SRT", def.name));
    int value = -1;
    if (m_key == kKeySpaceDot) {
      if (!m_valueTooLong && !m_value.empty() && m_value.size() <= 3) {
        value = 0;
        // A character that is no digit drives the value so far below zero that later digits cannot
        // bring it back: 183 runs 1, 18, 183, while 1x5 runs 1, -1000, -9995 and fails the range
        // test. The limit of three characters rules out overflow.
        for (char c : m_value) value = isDigit(c) ? value * 10 + (c - '0') : -1000;
      }
      if (value < 33 || value > 255) value = -1;
    } else if (!m_valueTooLong) {
      for (int i = 0; i < 4 && def.values[i]; ++i)
        if (m_value == def.values[i]) value = i;
    }
    if (value < 0)
      return message(format("Invalid setting for %s (%s) in KSQ.SRT", def.name, m_value.c_str()));
    m_given[m_key] = true;
    EvalContext* c = m_doc.m_sortTarget;
    // The current switches are read, one is changed and the set is written back, so the others
    // keep their values. Without a target context only the settings held in the document take
    // effect.
    CollationSettings switches = c ? c->collation() : CollationSettings();
    switch (m_key) {
      case kKeyComparisons:
        switches.comparisons = value;
        break;
      case kKeyCase:
        switches.compareCase = switches.sortCase = value;
        break;
      case kKeyCompareCase:
        switches.compareCase = value;
        break;
      case kKeySortCase:
        switches.sortCase = value;
        break;
      case kKeySrtChars:
        m_doc.m_sortChars = uint8_t(value);
        break;
      case kKeySpaceDot:
        switches.hardSpace = uint8_t(value);
        break;
      case kKeyIndexSrt:
        m_doc.m_indexSort = value;
        break;
      case kKeyIndexCase:
        m_doc.m_indexCase = value;
        break;
      case kKeyDbChars:
        m_doc.m_dbChars = value;
        break;
      case kKeyIndexComp:
        m_doc.m_indexCompare = value;
        break;
      default:
        break;
    }
    if (c) c->setCollation(switches);
  }

  template <class... A>
  static std::string format(const char* f, A... args) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, f, args...);
    return buffer;
  }

  void message(const std::string& text) { m_doc.ShowSortMessage(text); }

  KesDocExpr& m_doc;
  LineState m_state = kLineStart;
  int m_line = 1;
  uint8_t m_first = 0, m_second = 0;
  std::string m_word, m_value;
  bool m_wordTooLong = false, m_valueTooLong = false;
  int m_key = -1;
  bool m_given[kKeyCount] = {};
  bool m_ended = false;
};

void KesDocExpr::LoadSortDefinition() { LoadSortDefinitionFile(libraryManager().GetSortFilePath()); }

void KesDocExpr::LoadSortDefinitionFile(const std::string& path) {
  EvalContext* c = m_sortTarget;
  // Everything is reset before the file is opened, so a missing file leaves the defaults and
  // nothing survives from an earlier load. In the four index and database settings -1 means not
  // given, since accepted words store 0 or more.
  if (c) {
    CollationSettings switches = c->collation();
    switches.dataCharMode = 0;
    switches.comparisons = 0;
    switches.compareCase = 0;
    switches.sortCase = 0;
    switches.hardSpace = 183;
    c->setCollation(switches);
  }
  m_sortChars = kSortCharsOem;
  m_indexSort = m_indexCase = m_dbChars = m_indexCompare = -1;
  m_sortTables.clear();
  m_collationLoaded = false;
  useDefaultCompare();
  bindCollation(c);

  // Never waited on: a FIFO or a device is not read (the start refuses
  // it, naming it).
  std::FILE* file = path.empty() ? nullptr : openRegularStream(path);
  if (!file) return;
  SortDefinitionReader reader(*this);
  uint8_t block[200];
  size_t n;
  // The reader keeps its state between blocks, so a line may run across a block boundary.
  while ((n = std::fread(block, 1, sizeof block, file)) > 0)
    for (size_t i = 0; i < n; ++i) reader.feed(block[i]);
  std::fclose(file);
  reader.finish();

  // A file with settings alone stops here: they are already in force, and the default comparison
  // stays in use.
  if (reader.entryCount() == 0) return;
  // The tables keep the file's order; characters written in the OEM code
  // page are converted to ANSI, and the lower-case entries are counted.
  SortOrderTable* from[3] = {&reader.m_single, &reader.m_expansion, &reader.m_weight};
  SortOrderTable* to[3] = {&m_sortTables.single, &m_sortTables.expansion, &m_sortTables.weight};
  for (int k = 0; k < 3; ++k) {
    *to[k] = *from[k];
    to[k]->lowerCount = 1;
    for (int i = 1; i < to[k]->count; ++i) {
      SortEntry& e = to[k]->entries[size_t(i)];
      // Conversion waits until the whole file is read because SRTCHARS may come after the entries
      // it governs.
      if (m_sortChars != kSortCharsAnsi) e.ch = oemToAnsiChar(e.ch);
      // lowerCount began at 1 for slot 0, so entries for a and A give a lowerCount of 2 and a
      // count of 3.
      if (isLowerLetter(e.first)) ++to[k]->lowerCount;
    }
  }
  m_sortTables.buildLookup();
  m_collationLoaded = true;
  useCollatedCompare(&m_sortTables);
}

// Messages name the edition's own file.
void KesDocExpr::ShowSortMessage(const std::string& text) {
  std::string shown = text;
  if (isXbase()) {
    size_t at = shown.find("KSQ.SRT");
    if (at != std::string::npos) shown.replace(at, 7, "KXB.SRT");
  }
  if (m_showMessage) m_showMessage(shown);
}

}  // namespace kes
