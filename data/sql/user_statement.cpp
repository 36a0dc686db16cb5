// The texts of a user-SQL report's statement.
#include "data/sql/user_statement.h"

#include <algorithm>
#include <cctype>

#include "platform/char_case.h"

namespace kes {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

size_t skipBlanks(std::string_view text, size_t at) {
  while (at < text.size() && isBlank(text[at])) ++at;
  return at;
}

// The next word from at (blank-separated): its start in *start, its text
// cut to the word limit; empty at the end of the text.
std::string_view nextWord(std::string_view text, size_t* at, size_t* start) {
  size_t s = skipBlanks(text, *at);
  size_t e = s;
  while (e < text.size() && !isBlank(text[e])) ++e;
  *start = s;
  *at = e;
  return text.substr(s, e - s);
}

std::string cutWord(std::string_view word) { return std::string(word.substr(0, kStatementWordMax)); }

std::string_view trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && isBlank(s[b])) ++b;
  while (e > b && isBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// A keyword: its letters in any case, then white space; it may start
// anywhere, inside a longer word too. npos when absent.
size_t findKeyword(std::string_view text, std::string_view word, size_t from) {
  for (size_t at = from; at + word.size() < text.size(); ++at)
    if (equalNoCaseAscii(text.substr(at, word.size()), word) && isBlank(text[at + word.size()])) return at;
  return std::string_view::npos;
}

// "order by" or "group by": the first word, then after any white space
// "by" and white space. npos when absent.
size_t findPair(std::string_view text, std::string_view first, size_t from, size_t end) {
  for (size_t at = findKeyword(text, first, from); at != std::string_view::npos && at < end;
       at = findKeyword(text, first, at + 1)) {
    size_t by = skipBlanks(text, at + first.size());
    if (by + 2 < text.size() && equalNoCaseAscii(text.substr(by, 2), "by") && isBlank(text[by + 2])) return at;
  }
  return std::string_view::npos;
}

// Splits at every ",".
std::vector<std::string_view> splitCommas(std::string_view s) {
  std::vector<std::string_view> out;
  size_t at = 0;
  for (;;) {
    size_t comma = s.find(',', at);
    out.push_back(s.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
    if (comma == std::string_view::npos) return out;
    at = comma + 1;
  }
}

// Whether text[at] begins the word, in any case, with no letter, digit or
// "_" on either side.
bool wordAt(std::string_view text, size_t at, std::string_view word) {
  auto inWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  return at + word.size() <= text.size() && equalNoCaseAscii(text.substr(at, word.size()), word) &&
         (at == 0 || !inWord(text[at - 1])) && (at + word.size() == text.size() || !inWord(text[at + word.size()]));
}

// The tables of a FROM list, each "name [AS] [alias]": the items between
// commas and JOINs, each without its join kind before it and its ON or
// USING condition after it.
std::vector<std::string_view> fromItems(std::string_view list) {
  std::vector<std::string_view> out;
  for (std::string_view part : splitCommas(list)) {
    size_t start = 0;
    for (size_t at = 0; at <= part.size(); ++at) {
      if (at < part.size() && !wordAt(part, at, "join")) continue;
      std::string_view item = trim(part.substr(start, at - start));
      // The join kind ends the item before the JOIN.
      for (bool cut = true; cut;) {
        cut = false;
        for (std::string_view kind : {"left", "right", "full", "inner", "outer", "cross", "natural"}) {
          if (item.size() > kind.size() && wordAt(item, item.size() - kind.size(), kind)) {
            item = trim(item.substr(0, item.size() - kind.size()));
            cut = true;
          }
        }
      }
      for (size_t c = 0; c < item.size(); ++c)
        if (wordAt(item, c, "on") || wordAt(item, c, "using")) {
          item = trim(item.substr(0, c));
          break;
        }
      if (!item.empty()) out.push_back(item);
      start = at + 4;
    }
  }
  return out;
}

// Whether a select item names a column, with or without the name the
// statement gives it ("o.total", "o.total t", "c.credit AS limit_", a
// quoted name, "*"), rather than computing a value ("price / 3 AS
// third", "avg(price)", "(select max(total) ...").
bool NamesAColumn(std::string_view item, char quote) {
  size_t at = 0;
  // One word of identifier characters, dots and quoted parts.
  auto word = [&] {
    const size_t start = at;
    while (at < item.size() && item[at] != ' ' && item[at] != '\t' && item[at] != '\r' && item[at] != '\n') {
      const char c = item[at];
      if (quote && c == quote) {
        const size_t close = item.find(quote, at + 1);
        if (close == std::string_view::npos) return false;
        at = close + 1;
      } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '.' ||
                 static_cast<unsigned char>(c) >= 0x80) {
        ++at;
      } else if (c == '*' && (at == start || item[at - 1] == '.')) {
        ++at;  // every column, "*" or "o.*"
      } else {
        return false;
      }
    }
    return at > start;
  };
  auto blanks = [&] {
    while (at < item.size() && std::isspace(static_cast<unsigned char>(item[at]))) ++at;
  };
  if (!word()) return false;
  blanks();
  if (at < item.size() && wordAt(item, at, "as")) {
    at += 2;
    blanks();
  }
  if (at < item.size() && !word()) return false;
  blanks();
  return at == item.size();
}

}  // namespace

int ParseUserStatement(std::string_view text, bool passExec, ParsedStatement* out, size_t* position) {
  *out = ParsedStatement();
  size_t at = 0, start = 0;
  std::string_view first = nextWord(text, &at, &start);
  *position = start;
  if (first.empty()) return 3234;
  size_t body = start;
  if (equalNoCaseAscii(first, "select")) {
    out->resultName = "RESULT";
  } else if (equalNoCaseAscii(first, "define")) {
    std::string_view word = nextWord(text, &at, &start);
    *position = start;
    if (!equalNoCaseAscii(word, "reportview")) return 3235;
    // The view name ends at white space or at the "(" of the list.
    size_t s = skipBlanks(text, at), e = s;
    while (e < text.size() && !isBlank(text[e]) && text[e] != '(') ++e;
    *position = s;
    if (e == s) return 3236;
    out->resultName = cutWord(text.substr(s, e - s));
    out->reportView = true;
    size_t open = skipBlanks(text, e);
    *position = open;
    if (open >= text.size() || text[open] != '(') return 3233;
    size_t close = text.find(')', open + 1);
    if (close == std::string_view::npos) return 3233;
    std::string_view list = text.substr(open + 1, close - open - 1);
    // A ")" right after "(" or after a "," ends the list.
    if (!trim(list).empty()) {
      std::vector<std::string_view> items = splitCommas(list);
      if (items.size() > 1 && trim(items.back()).empty()) items.pop_back();
      for (std::string_view item : items) out->viewColumns.push_back(cutWord(trim(item)));
    }
    at = close + 1;
    std::string_view as = nextWord(text, &at, &start);
    *position = start;
    if (!equalNoCaseAscii(as, "as")) return 3237;
    body = skipBlanks(text, at);
    std::string_view select = nextWord(text, &at, &start);
    *position = start;
    if (!equalNoCaseAscii(select, "select")) return 3238;
  } else if (equalNoCaseAscii(first, "exec")) {
    if (!passExec) body = skipBlanks(text, at);
    std::string_view name = nextWord(text, &at, &start);
    *position = start;
    if (name.empty()) return 3241;
    out->resultName = cutWord(name);
  } else {
    out->resultName = "RESULT";
  }
  if (!out->reportView) out->viewColumns.clear();
  out->bodyOffset = body;
  return 0;
}

bool SubstituteSelectParameters(std::string_view text, std::string* out, std::string* error) {
  out->clear();
  out->reserve(text.size());
  size_t at = 0;
  for (int markers = 0; markers < kMaxMarkers; ++markers) {
    size_t open = text.find("<<", at);
    if (open == std::string_view::npos) break;
    size_t close = text.find(">>", open + 2);
    if (close == std::string_view::npos) {
      *error = "SELECT parameter substitution: unmatched parameter delimiters";
      out->clear();
      return false;
    }
    out->append(text.substr(at, open - at));
    out->append(text.substr(open + 2, close - open - 2));
    at = close + 2;
  }
  out->append(text.substr(at));
  return true;
}

bool IsSingleSelect(std::string_view text) {
  size_t at = 0, start = 0;
  if (!equalNoCaseAscii(nextWord(text, &at, &start), "select")) return false;
  bool ended = false;  // a ";" was passed: only blanks and comments may follow
  for (size_t i = start; i < text.size();) {
    char c = text[i];
    if (text.compare(i, 2, "--") == 0) {
      size_t line = text.find('\n', i);
      i = line == std::string_view::npos ? text.size() : line + 1;
      continue;
    }
    if (text.compare(i, 2, "/*") == 0) {
      size_t close = text.find("*/", i + 2);
      if (close == std::string_view::npos) return false;
      i = close + 2;
      continue;
    }
    if (isBlank(c)) {
      ++i;
      continue;
    }
    if (ended) return false;
    if (c == ';') {
      ended = true;
      ++i;
      continue;
    }
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      // To the closing character; a doubled quote stays inside.
      char close = c == '[' ? ']' : c;
      size_t j = i + 1;
      for (;; ++j) {
        if (j >= text.size()) return false;
        if (text[j] != close) continue;
        if (close != ']' && j + 1 < text.size() && text[j + 1] == close) {
          ++j;
          continue;
        }
        break;
      }
      i = j + 1;
      continue;
    }
    ++i;
  }
  return true;
}

std::string MakeDescribeOnlyStatement(std::string_view text) {
  std::string out;
  size_t partStart = 0;
  while (partStart < text.size()) {
    size_t select = findKeyword(text, "select", partStart);
    size_t from = select == std::string_view::npos ? partStart : select + 6;
    size_t unionAt = findKeyword(text, "union", from);
    size_t partEnd = unionAt == std::string_view::npos ? text.size() : unionAt;
    size_t where = findKeyword(text, "where", from);
    size_t insert = std::min({findPair(text, "order", from, partEnd), findPair(text, "group", from, partEnd), partEnd});
    if (where != std::string_view::npos && where < insert) {
      out.append(text.substr(partStart, where + 6 - partStart));
      out.append(" ( 1 = 2 ) and ( ");
      out.append(text.substr(where + 6, insert - where - 6));
      out.append(" ) ");
    } else {
      out.append(text.substr(partStart, insert - partStart));
      out.append(" where 1 = 2 ");
    }
    out.append(text.substr(insert, partEnd - insert));
    if (partEnd == text.size()) break;
    // The next part begins at its "union ", which a later search skips.
    size_t next = partEnd + 6;
    out.append(text.substr(partEnd, next - partEnd));
    partStart = next;
  }
  return out;
}

bool ResolveUserSqlColumnTable(std::string_view body, int n, std::string_view fieldName, char quote,
                               StatementColumn* out) {
  std::string upper(body);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  size_t from = upper.find("FROM ");
  if (from == std::string::npos) return false;
  size_t listStart = from + 5, listEnd = upper.size();
  for (std::string_view stop : {"WHERE", "GROUP BY", "HAVING", "ORDER BY", "LIMIT "})
    listEnd = std::min(listEnd, upper.find(stop, listStart) == std::string::npos ? upper.size() : upper.find(stop, listStart));
  struct Table {
    std::string_view name, alias;
  };
  std::vector<Table> tables;
  for (std::string_view item : fromItems(body.substr(listStart, listEnd - listStart))) {
    bool quoted = quote && item.size() >= 2 && item.front() == quote && item.back() == quote;
    size_t blank = item.find_last_of(" \t\r\n");
    if (quoted || blank == std::string_view::npos) {
      tables.push_back({item, item});
      continue;
    }
    std::string_view name = trim(item.substr(0, blank));
    if (name.size() > 3 && wordAt(name, name.size() - 2, "as")) name = trim(name.substr(0, name.size() - 2));
    tables.push_back({name, item.substr(blank + 1)});
  }
  // The select list: after "select" and one blank, up to "FROM ".
  std::string_view list = body.size() > 7 && from > 7 ? body.substr(7, from - 7) : std::string_view();
  std::vector<std::string_view> items = splitCommas(list);
  std::string_view item = n >= 0 && size_t(n) < items.size() ? trim(items[size_t(n)]) : std::string_view();
  // A calculation reads no one column.
  if (!item.empty() && !NamesAColumn(item, quote)) return false;
  size_t dot = item.rfind('.');
  std::string_view column = dot == std::string_view::npos ? item : item.substr(dot + 1);
  // The column's name without the name the statement gives it ("total AS
  // t", "total t").
  if (quote && !column.empty() && column.front() == quote) {
    const size_t close = column.find(quote, 1);
    if (close != std::string_view::npos) column = column.substr(0, close + 1);
  } else {
    column = column.substr(0, std::min(column.size(), column.find_first_of(" \t\r\n")));
  }
  if (column.empty() || column == "*") column = fieldName;
  out->column = std::string(trim(column));
  if (dot == std::string_view::npos) {
    out->table = tables.empty() ? std::string() : std::string(trim(tables[0].name));
    out->qualifier = out->table;
  } else {
    std::string_view qualifier = trim(item.substr(0, dot));
    out->qualifier = std::string(qualifier);
    out->table = out->qualifier;
    for (const Table& t : tables)
      if (equalNoCaseAscii(t.alias, qualifier)) {
        out->table = std::string(trim(t.name));
        break;
      }
  }
  return true;
}

}  // namespace kes
