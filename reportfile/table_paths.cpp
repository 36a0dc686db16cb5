/*
** Table, text-file and picture paths of stored reports: storing them
** relative to the master table, completing them when read, and building
** the paths to try for the path modes.
*/
#include "reportfile/table_paths.h"

#include <cctype>

#include "platform/char_case.h"
#include "platform/edition.h"
#include "platform/helpers.h"
#include "reportfile/library_file.h"

namespace kes {

namespace {

// The directory part of a path with its last separator; empty without one.
std::string_view directoryOf(std::string_view path) {
  return path.substr(0, path.size() - TablePaths::FileNamePart(path).size());
}

// An empty directory stays empty, so that a name joined to it remains a bare name and does not
// become a path from the root.
std::string withSeparator(std::string directory) {
  if (!directory.empty() && !isPathSeparator(directory.back())) directory += pathSeparatorOf(directory);
  return directory;
}

}  // namespace

// Follows the style the directory already uses, a '/' anywhere winning over '\\'. Without a
// separator a drive such as "C:" gives '\\' and a plain name gives '/'.
char pathSeparatorOf(std::string_view directory) {
  if (directory.find('/') != std::string_view::npos) return '/';
  if (directory.find('\\') != std::string_view::npos) return '\\';
  return directory.size() >= 2 && directory[1] == ':' ? '\\' : '/';
}

// Rewrites a path as quoted catalog, backslash, quoted table. With the quote ` the path
// C:\data\orders becomes `C:\data`\`orders`, and a path already in that form comes out the same,
// so a repeated call does no harm. Without a catalog only the table is quoted. Nothing changes
// unless the separator is a backslash and there is a quote character.
void qualifyCatalogPath(std::string& path, std::string_view catalogSeparator,
                        std::string_view identifierQuote) {
  if (catalogSeparator != "\\" || identifierQuote.empty()) return;
  const char q = identifierQuote[0];
  // The text between a text's closing quote and the quote before it, with
  // what stands before that quote; false when the text is not so quoted.
  auto quoted = [q](std::string_view text, std::string_view* before) {
    if (text.size() < 2 || text.back() != q) return false;
    // The search starts before the closing quote, which would otherwise be found as its own
    // opening quote.
    size_t open = text.rfind(q, text.size() - 2);
    if (open == std::string_view::npos) return false;
    *before = text.substr(0, open);
    return true;
  };
  std::string_view text = path, rest, table;
  if (quoted(text, &rest)) {
    table = text.substr(rest.size() + 1, text.size() - rest.size() - 2);
  } else {
    size_t sep = text.rfind('\\');
    table = sep == std::string_view::npos ? text : text.substr(sep + 1);
    rest = sep == std::string_view::npos ? std::string_view() : text.substr(0, sep + 1);
  }
  // The separator is taken off here because it is put back below, outside the quotes.
  if (!rest.empty() && rest.back() == '\\') rest.remove_suffix(1);
  std::string_view catalog = rest, before;
  if (quoted(rest, &before)) catalog = rest.substr(before.size() + 1, rest.size() - before.size() - 2);
  // Built apart from path, because catalog and table are views into path until the assignment at
  // the end.
  std::string out;
  if (!catalog.empty()) out.append(1, q).append(catalog).append(1, q).append(1, '\\');
  out.append(1, q).append(table).append(1, q);
  path = out;
}

// ---- Pure path routines ----

// The table-path rules cut at the last '\\' or '/' only: a drive colon
// stays with the name ("C:" alone is its own name), unlike fileNamePart.
std::string_view TablePaths::FileNamePart(std::string_view path) {
  size_t sep = path.find_last_of("\\/");
  return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

// The directory may be a view into path itself, since path is assigned last. An empty directory
// gives "/" and the name.
void TablePaths::ReplaceDirectory(std::string& path, std::string_view directory) {
  std::string name(FileNamePart(path));
  std::string out(directory);
  if (out.empty() || !isPathSeparator(out.back())) out += pathSeparatorOf(directory);
  path = out + name;
}

bool TablePaths::IsUncPath(std::string_view path) {
  return path.size() >= 2 && isPathSeparator(path[0]) && isPathSeparator(path[1]);
}

// Returns the position where the part after the drive or share begins, its leading separator
// included: 2 for C:\data\a.dbf and 14 for \\server\share\data\a.dbf. A UNC path that ends within
// the server or share name is all root.
size_t TablePaths::PathAfterRoot(std::string_view path) {
  if (IsUncPath(path)) {
    size_t server = path.find_first_of("\\/", 2);
    if (server == std::string_view::npos) return path.size();
    size_t share = path.find_first_of("\\/", server + 1);
    return share == std::string_view::npos ? path.size() : share;
  }
  if (path.size() >= 2 && path[1] == ':') return 2;
  return 0;  // no root: a path from the top of this platform's tree, or a relative one
}

// True for "C:", "C:\" and \\server\share with or without a last separator; false for C:\data and
// for a single backslash.
bool TablePaths::IsDriveRoot(std::string_view path) {
  if (path == "/") return true;
  if (path.size() < 2 || !(IsUncPath(path) || path[1] == ':')) return false;
  std::string_view rest = path.substr(PathAfterRoot(path));
  return rest.empty() || (rest.size() == 1 && isPathSeparator(rest[0]));
}

// Shortens path as far as base allows. With base C:\data\m.dbf, C:\data\o.dbf becomes o.dbf,
// C:\other\o.dbf becomes \other\o.dbf, and a path on D: stays whole. ResolveStoredPath undoes
// these forms, so the two must change together.
std::string_view TablePaths::PathRelativeTo(std::string_view path, std::string_view base) {
  if (base.empty() || path.empty()) return path;
  bool unc = IsUncPath(path);
  if (unc != IsUncPath(base)) return path;
  if (unc) {
    if (!equalNoCase1252(path.substr(0, PathAfterRoot(path)), base.substr(0, PathAfterRoot(base)))) return path;
  } else if (upperAscii(path[0]) != upperAscii(base[0])) {
    return path;
  }
  std::string_view pathDir = directoryOf(path), baseDir = directoryOf(base);
  // Dropping the last separator lets directories match that differ only in '/' or '\\' at that
  // place.
  if (!pathDir.empty()) pathDir.remove_suffix(1);
  if (!baseDir.empty()) baseDir.remove_suffix(1);
  if (equalNoCase1252(pathDir, baseDir)) return FileNamePart(path);
  return path.substr(PathAfterRoot(path));
}

std::string_view TablePaths::PathRelativeToMaster(std::string_view path) const {
  std::string master = callLink(m_pathLinks.masterTablePath, std::string());
  // The result is a view into path and never into master, which ends with this call.
  return PathRelativeTo(path, master);
}

// Maps a stored type to a path kind, by a different table in each edition. In the Xbase edition
// types 1, 2 and 4 give 2, 3 and 1, raised by 4 when the path's extension is not the default one
// and overrideKind is off: type 4 gives 1 or 5. Unlisted types give 3.
int TablePaths::TableKindFromType(int storedType, std::string_view path, bool overrideKind) const {
  if (isXbase()) {
    if (storedType == 1 || storedType == 2 || storedType == 4) {
      std::string_view own = extensionPart(path);
      int kind = storedType == 1 ? 2 : storedType == 2 ? 3 : 1;
      return !overrideKind && !equalNoCase1252(own, kDefaultTableExtension) ? kind + 4 : kind;
    }
    switch (storedType) {
      case 5: return 1;
      case 6: return 2;
      case 8: return 4;
      default: return 3;
    }
  }
  switch (storedType) {
    case 1: return 10;
    case 4: return 1;
    case 8: return 4;
    case 9: return 8;
    case 10:
    case 14: return 2;
    case 11:
    case 15: return 12;
    case 12: return 13;
    case 13: return 14;
    default: return 3;
  }
}

// Completes path in place and returns its kind. The drive and UNC test comes first because such
// paths contain separators too and would otherwise get the master's root a second time. The cast
// is needed where char is signed, as 0xFF would compare as -1.
int TablePaths::ResolveStoredPath(std::string& path) const {
  bool drive = path.size() >= 2 && path[1] == ':';
  if (drive || IsUncPath(path) || (!path.empty() && uint8_t(path[0]) == 0xFF))
    return TableKindFromType(4, path);
  std::string master = callLink(m_pathLinks.masterTablePath, std::string());
  if (path.find_first_of("\\/") != std::string::npos) {
    // Only the drive or share is taken from the master: \other\o.dbf with a master on C: becomes
    // C:\other\o.dbf.
    path = master.substr(0, PathAfterRoot(master)) + path;
    return TableKindFromType(4, path);
  }
  std::string directory(directoryOf(master));
  // A master without a directory leaves a bare name to the database's directory, except in the
  // Xbase edition, where the name stays bare.
  if (directory.empty() && !isXbase()) directory = withSeparator(callLink(m_pathLinks.GetDatabaseName, std::string()));
  path = directory + path;
  return TableKindFromType(1, path);
}

// ---- Paths to try ----

int TablePaths::BuildTablePathByKind(int mode, TablePathTarget* target, std::string_view storedName,
                                     int status, const char* message) {
  std::string& out = target && target->path ? *target->path : m_szPathBuffer;
  // Copied before out is written, so storedName may be a view into the destination.
  std::string name(FileNamePart(storedName));
  const TablePathLinks& L = m_pathLinks;
  switch (mode) {
    case 1:
      // directoryOf returns a view into the link's temporary result, so the copy has to be made
      // within this same expression.
      out = std::string(directoryOf(callLink(L.masterTablePath, std::string()))) + name;
      return 0;
    case 8:
      out = std::string(directoryOf(callLink(L.reportFilePath, std::string()))) + name;
      return 0;
    case 2:
      out = withSeparator(callLink(L.defaultDataDir, std::string())) + name;
      return 0;
    case 4:
    case 12:
      // Without the directory prefix any stored directory is dropped; with it, a stored path that
      // has a separator is used unchanged and only a bare name gets the database directory.
      if (!callLink(L.UsesDirPrefix, false))
        out = name;
      else if (storedName.find_first_of("\\/") != std::string_view::npos)
        out = std::string(storedName);
      else
        out = withSeparator(callLink(L.storedDatabaseDirectory, std::string())) + std::string(storedName);
      return 0;
    case 9:
    case 10:
    case 14:
    case 15:
      out = name;
      return 0;
    case 11:
    case 13: {
      if (!callLink(L.UsesDirPrefix, false)) {
        out = name;
        return 0;
      }
      std::string source = callLink(L.storedDataSourceName, std::string());
      std::string directory = callLink(L.DataSourceDescription, std::string(), source);
      if (directory.empty()) {
        out.clear();
        return 0;
      }
      directory = withSeparator(directory);
      std::string database = callLink(L.GetDatabaseName, std::string());
      if (database.empty()) return 0;  // the destination stays as it was
      out = equalNoCase1252(directory, withSeparator(database)) ? name : directory + name;
      return 0;
    }
    case 3:
    case 5:
    case 6:
    case 7: {
      // The resolver starts from the whole stored path, not from the name alone as most other
      // modes do.
      out = std::string(storedName);
      int32_t ignored = -1;
      TablePathTarget own{&out, &ignored, true};
      return callLink(L.ResolveTablePath, 1, target ? *target : own, status, message);
    }
    // An unknown mode also returns 0 and leaves the destination as it was, so 0 does not prove
    // that a path was built.
    default:
      return 0;
  }
}

}  // namespace kes
