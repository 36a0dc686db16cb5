#include "app/command_line.h"

#include <cctype>
#include <cstring>

#include "data/sql/composite_sql.h"
#include "document/kes_doc.h"
#include "platform/char_case.h"
#include "platform/edition.h"
#include "platform/helpers.h"
#include "platform/paths.h"
#include "resources/strings.h"

namespace kes {

namespace {

bool isSeparator(char c) { return c == ' ' || c == '\t'; }

// A switch and an absolute Linux path both begin with a slash: a token
// whose folder (up to its last slash, past the first character) exists is
// the path.
bool isAbsolutePath(const char* token) {
  std::string_view t = token;
  if (t.size() < 2 || t.find('/', 1) == std::string_view::npos) return false;
  return isDirectory(std::string(folderPart(t)));
}

}  // namespace

void KesCommandLine::Reset() {
  std::memset(m_pool, 0, sizeof m_pool);
  m_argv.fill(nullptr);
  m_argc = 1;
  m_fileIndex.fill(0);
  m_gIndex = m_nIndex = 0;
  m_oGiven = false;
  m_fileNamed = false;
  m_filePath.clear();
}

bool KesCommandLine::Refuse(CKesDoc& doc) {
  doc.messages().ShowMessageText(resourceString(1001));
  return false;
}

bool KesCommandLine::TokenizeCommandLine(CKesDoc& doc, std::string_view line) {
  size_t at = 0;
  while (at < line.size() && line[at] == ' ') ++at;
  size_t used = 0;
  int number = 1;
  m_argv[0] = nullptr;
  std::string token;
  while (at < line.size()) {
    token.clear();
    size_t piece = at;
    while (at < line.size() && !isSeparator(line[at])) {
      if (line[at] != '"') {
        ++at;
        continue;
      }
      if (at > 0 && line[at - 1] == '\\') {
        // A quote after a backslash is an ordinary character.
        token.append(line.substr(piece, at - 1 - piece));
        piece = at++;
        continue;
      }
      token.append(line.substr(piece, at - piece));
      ++at;
      while (at < line.size() && !(line[at] == '"' && line[at - 1] != '\\')) {
        if (line[at] == '\\' && at + 1 < line.size() && line[at + 1] == '"') {
          token += '"';
          at += 2;
          continue;
        }
        token += line[at++];
      }
      if (at < line.size()) ++at;  // the closing quote
      piece = at;
    }
    token.append(line.substr(piece, at - piece));
    // A token holds no terminator of its own: an embedded zero ends it.
    token.resize(std::strlen(token.c_str()));
    if (token.size() + 1 > kPoolSize - used) return Refuse(doc);
    if (number > kMaxTokens) return Refuse(doc);
    std::memcpy(m_pool + used, token.c_str(), token.size() + 1);
    m_argv[size_t(number++)] = m_pool + used;
    used += token.size() + 1;
    if (at >= line.size()) break;
    for (++at; at < line.size() && isSeparator(line[at]); ++at) {
      if (line[at] != ' ') continue;
      if (used >= kPoolSize) return Refuse(doc);
      m_pool[used++] = ' ';
    }
  }
  m_argc = number;
  m_argv[size_t(number)] = nullptr;
  return true;
}

void KesCommandLine::RejoinCommandLine(int n) {
  if (n <= 0 || n >= m_argc) return;
  for (int i = n; i + 1 < m_argc; ++i) {
    char* end = const_cast<char*>(m_argv[size_t(i)]) + std::strlen(m_argv[size_t(i)]);
    *end = ' ';
  }
  for (int i = n + 1; i < m_argc; ++i) m_argv[size_t(i)] = nullptr;
  m_argc = n + 1;
}

namespace {

// The SQL edition's connection layer, which sends /N and /E to the data
// source; none in the Xbase edition.
KesCompositeSql* connectionLayer(CKesDoc& doc) {
  return doc.composite() ? dynamic_cast<KesCompositeSql*>(&doc.composite()->dataAccess()) : nullptr;
}

}  // namespace

bool KesCommandLine::ApplySwitch(CKesDoc& doc, int index) {
  const char* text = m_argv[size_t(index)];
  const char letter = char(std::toupper(static_cast<unsigned char>(text[1])));
  const char* value = text[1] ? text + 2 : text + 1;
  if (isXbase() && letter != 'G' && letter != 'O' && letter != 'X') return Refuse(doc);
  switch (letter) {
    case 'E':
      if (!m_optionE.empty()) return Refuse(doc);
      m_optionE = value;
      if (KesCompositeSql* sql = connectionLayer(doc)) sql->SetStartupOptionE(value);
      break;
    case 'G':
      if (m_gIndex) return Refuse(doc);
      m_gIndex = index;
      doc.m_bGSwitch = true;
      break;
    case 'N':
      if (m_nIndex) return Refuse(doc);
      m_nIndex = index;
      doc.composite()->m_szSID = value;
      if (KesCompositeSql* sql = connectionLayer(doc)) sql->SetStartupSid(value);
      break;
    case 'O':
      if (m_oGiven) return Refuse(doc);
      m_oGiven = true;
      doc.m_szUserName = value;
      break;
    case 'X':
      doc.m_bXSwitch = true;
      break;
    default:
      return Refuse(doc);
  }
  m_argv[size_t(index)] = value;
  return true;
}

void KesCommandLine::ClassifyFile(CKesDoc& doc, int index) {
  // Every reader sees the name from the current folder, also those that
  // would take a bare name from the settings folder.
  m_filePath = absolutePath(m_argv[size_t(index)]);
  // A report file may have any name: a file of no other kind is taken as
  // one, and opening it tells when it is missing or not a report. Other
  // kinds go by the extension (three characters after the last point,
  // letter case ignored): a report script ("KSS") in either edition, a
  // library or template, a query definition (the Xbase edition's dBASE
  // table).
  FileKind kind = kReportFile;
  if (!CKesDoc::IsCompoundFile(m_filePath)) {
    if (const std::string_view ext = extensionPart(m_filePath); ext.size() == 3 && equalNoCaseAscii(ext, "KSS"))
      kind = kScript;
    else if (isLibraryExtension(m_filePath) || isTemplateExtension(m_filePath))
      kind = kLibrary;
    else if (isQueryFileExtension(m_filePath))
      kind = isXbase() ? kOtherKind1 : kQueryFile;
  }
  if (kind == kLibrary) doc.m_bLibrary = true;
  m_fileIndex[kind] = index;
}

bool KesCommandLine::ParseCommandLine(CKesDoc& doc, std::string_view line) {
  Reset();
  doc.m_szUserName = "ADMIN";
  doc.composite()->m_szSID.clear();
  if (KesCompositeSql* sql = connectionLayer(doc)) {
    sql->ClearStartupConnectOptions();
    sql->SetStartupOptionE(nullptr);
  }
  if (!TokenizeCommandLine(doc, line)) return false;
  for (int i = 1; i < m_argc; ++i) {
    if (IsSwitch(m_argv[size_t(i)])) {
      if (!ApplySwitch(doc, i)) return false;
      continue;
    }
    if (m_fileNamed) return Refuse(doc);
    RejoinCommandLine(i);
    ClassifyFile(doc, i);
    m_fileNamed = true;
    break;
  }
  return true;
}

bool KesCommandLine::IsSwitch(const char* token) { return token[0] == '/' && !isAbsolutePath(token); }

bool KesCommandLine::AsksUnattendedRun(int argc, const char* const* argv) {
  // Each argument is one token of the line QuoteArguments writes.
  for (int i = 1; i < argc && IsSwitch(argv[i]); ++i)
    if (std::toupper(static_cast<unsigned char>(argv[i][1])) == 'G') return true;
  return false;
}

std::string KesCommandLine::QuoteArguments(int argc, const char* const* argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    std::string_view arg = argv[i];
    if (arg.empty()) {
      line += "\"\"";
      continue;
    }
    // Blanks and tabs go inside quotes, a run at a time; a quote outside
    // them is written after a backslash, which the tokenizer drops.
    for (size_t at = 0; at < arg.size();) {
      if (isSeparator(arg[at])) {
        size_t end = at;
        while (end < arg.size() && isSeparator(arg[end])) ++end;
        // Backslashes just before the run go inside too, so that none of
        // them stands before the opening quote.
        size_t slashes = 0;
        while (slashes < at && arg[at - 1 - slashes] == '\\') ++slashes;
        line.insert(line.size() - slashes, 1, '"');
        line.append(arg.substr(at, end - at));
        line += '"';
        at = end;
      } else if (arg[at] == '"') {
        line += "\\\"";
        ++at;
      } else {
        line += arg[at++];
      }
    }
  }
  return line;
}

}  // namespace kes
