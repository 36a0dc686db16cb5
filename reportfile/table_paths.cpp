/*
** Table, text-file and picture paths of stored reports: storing them
** relative to the master table, completing them when read, and letting the
** user locate what cannot be found or pick another data source.
*/
#include <cctype>

#include "document/kes_doc.h"
#include "platform/char_case.h"
#include "platform/edition.h"
#include "platform/helpers.h"
#include "reportfile/library_file.h"
#include "reportfile/rep_io.h"
#include "resources/strings.h"

namespace kes {

namespace {

enum : uint32_t {
  kTitleMasterTable = 67,
  kTitleTextFile = 147,
  kTitleRelatedTable = 148,
  kTitlePictureFile = 177,
  kFilterTextFile = 208,
  kFilterPictures = 209,
  kMsgCannotOpenPicture = 736,
  kMsgTryOtherSourceMaster = 3329,
  kMsgTryOtherSourceSelect = 3332,
};
enum : int { kAnswerYes = 6, kAnswerCancel = 2 };
enum : int { kTableListMaster = 2, kTableListRelated = 4 };

std::string formatOne(uint32_t id, std::string_view arg) {
  std::string text(resourceString(id));
  size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, arg);
  return text;
}

template <class F, class... A>
auto call(const F& f, auto fallback, A&&... args) {
  return f ? f(std::forward<A>(args)...) : fallback;
}

// The directory part of a path with its last separator; empty without one.
std::string_view directoryOf(std::string_view path) {
  return path.substr(0, path.size() - CKesRepIO::FileNamePart(path).size());
}

std::string withSeparator(std::string directory) {
  if (!directory.empty() && !isPathSeparator(directory.back())) directory += pathSeparatorOf(directory);
  return directory;
}

}  // namespace

char pathSeparatorOf(std::string_view directory) {
  if (directory.find('/') != std::string_view::npos) return '/';
  if (directory.find('\\') != std::string_view::npos) return '\\';
  return directory.size() >= 2 && directory[1] == ':' ? '\\' : '/';
}

void qualifyCatalogPath(std::string& path, std::string_view catalogSeparator,
                        std::string_view identifierQuote) {
  if (catalogSeparator != "\\" || identifierQuote.empty()) return;
  const char q = identifierQuote[0];
  // The text between a text's closing quote and the quote before it, with
  // what stands before that quote; false when the text is not so quoted.
  auto quoted = [q](std::string_view text, std::string_view* before) {
    if (text.size() < 2 || text.back() != q) return false;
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
  if (!rest.empty() && rest.back() == '\\') rest.remove_suffix(1);
  std::string_view catalog = rest, before;
  if (quoted(rest, &before)) catalog = rest.substr(before.size() + 1, rest.size() - before.size() - 2);
  std::string out;
  if (!catalog.empty()) out.append(1, q).append(catalog).append(1, q).append(1, '\\');
  out.append(1, q).append(table).append(1, q);
  path = out;
}

// ---- Pure path routines ----

// The table-path rules cut at the last '\' or '/' only: a drive colon
// stays with the name ("C:" alone is its own name), unlike fileNamePart.
std::string_view CKesRepIO::FileNamePart(std::string_view path) {
  size_t sep = path.find_last_of("\\/");
  return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

void CKesRepIO::ReplaceDirectory(std::string& path, std::string_view directory) {
  std::string name(FileNamePart(path));
  std::string out(directory);
  if (out.empty() || !isPathSeparator(out.back())) out += pathSeparatorOf(directory);
  path = out + name;
}

bool CKesRepIO::IsUncPath(std::string_view path) {
  return path.size() >= 2 && isPathSeparator(path[0]) && isPathSeparator(path[1]);
}

size_t CKesRepIO::PathAfterRoot(std::string_view path) {
  if (IsUncPath(path)) {
    size_t server = path.find_first_of("\\/", 2);
    if (server == std::string_view::npos) return path.size();
    size_t share = path.find_first_of("\\/", server + 1);
    return share == std::string_view::npos ? path.size() : share;
  }
  if (path.size() >= 2 && path[1] == ':') return 2;
  return 0;  // no root: a path from the top of this platform's tree, or a relative one
}

bool CKesRepIO::IsDriveRoot(std::string_view path) {
  if (path == "/") return true;
  if (path.size() < 2 || !(IsUncPath(path) || path[1] == ':')) return false;
  std::string_view rest = path.substr(PathAfterRoot(path));
  return rest.empty() || (rest.size() == 1 && isPathSeparator(rest[0]));
}

std::string_view CKesRepIO::PathRelativeTo(std::string_view path, std::string_view base) {
  if (base.empty() || path.empty()) return path;
  bool unc = IsUncPath(path);
  if (unc != IsUncPath(base)) return path;
  if (unc) {
    if (!equalNoCase1252(path.substr(0, PathAfterRoot(path)), base.substr(0, PathAfterRoot(base)))) return path;
  } else if (upperAscii(path[0]) != upperAscii(base[0])) {
    return path;
  }
  std::string_view pathDir = directoryOf(path), baseDir = directoryOf(base);
  if (!pathDir.empty()) pathDir.remove_suffix(1);
  if (!baseDir.empty()) baseDir.remove_suffix(1);
  if (equalNoCase1252(pathDir, baseDir)) return FileNamePart(path);
  return path.substr(PathAfterRoot(path));
}

std::string_view CKesRepIO::PathRelativeToMaster(std::string_view path) {
  std::string master = call(m_pathLinks.masterTablePath, std::string());
  return PathRelativeTo(path, master);
}

int CKesRepIO::TableKindFromType(int storedType, std::string_view path, bool overrideKind) {
  if (isXbase()) {
    if (storedType == 1 || storedType == 2 || storedType == 4) {
      std::string ext = call(m_pathLinks.defaultTableExtension, std::string("DBF"));
      std::string_view own = extensionPart(path);
      int kind = storedType == 1 ? 2 : storedType == 2 ? 3 : 1;
      return !overrideKind && !equalNoCase1252(own, ext) ? kind + 4 : kind;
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

int CKesRepIO::ResolveStoredPath(std::string& path) {
  bool drive = path.size() >= 2 && path[1] == ':';
  if (drive || IsUncPath(path) || (!path.empty() && uint8_t(path[0]) == 0xFF))
    return TableKindFromType(4, path);
  std::string master = call(m_pathLinks.masterTablePath, std::string());
  if (path.find_first_of("\\/") != std::string::npos) {
    path = master.substr(0, PathAfterRoot(master)) + path;
    return TableKindFromType(4, path);
  }
  std::string directory(directoryOf(master));
  if (directory.empty() && !isXbase()) directory = withSeparator(call(m_pathLinks.GetDatabaseName, std::string()));
  path = directory + path;
  return TableKindFromType(1, path);
}

// ---- Routines that ask the user ----

int CKesRepIO::BuildTablePathByKind(int mode, TablePathTarget* target, std::string_view storedName,
                                    int status, const char* message) {
  std::string& out = target && target->path ? *target->path : m_szPathBuffer;
  std::string name(FileNamePart(storedName));
  const TablePathLinks& L = m_pathLinks;
  switch (mode) {
    case 1:
      out = std::string(directoryOf(call(L.masterTablePath, std::string()))) + name;
      return 0;
    case 8:
      out = std::string(directoryOf(call(L.reportFilePath, std::string()))) + name;
      return 0;
    case 2:
      out = withSeparator(defaultDataDir()) + name;
      return 0;
    case 4:
    case 12:
      if (!call(L.UsesDirPrefix, false))
        out = name;
      else if (storedName.find_first_of("\\/") != std::string_view::npos)
        out = std::string(storedName);
      else
        out = withSeparator(call(L.storedDatabaseDirectory, std::string())) + std::string(storedName);
      return 0;
    case 9:
    case 10:
    case 14:
    case 15:
      out = name;
      return 0;
    case 11:
    case 13: {
      if (!call(L.UsesDirPrefix, false)) {
        out = name;
        return 0;
      }
      std::string source = call(L.storedDataSourceName, std::string());
      std::string directory = call(L.DataSourceDescription, std::string(), source);
      if (directory.empty()) {
        out.clear();
        return 0;
      }
      directory = withSeparator(directory);
      std::string database = call(L.GetDatabaseName, std::string());
      if (database.empty()) return 0;  // the destination stays as it was
      out = equalNoCase1252(directory, withSeparator(database)) ? name : directory + name;
      return 0;
    }
    case 3:
    case 5:
    case 6:
    case 7: {
      out = std::string(storedName);
      int32_t ignored = -1;
      TablePathTarget own{&out, &ignored, true};
      return ResolveTablePath(target ? *target : own, status, message);
    }
    default:
      return 0;
  }
}

std::string CKesRepIO::defaultDataDir() {
  const KesDocFileLinks& links = m_pDoc->FileLinks();
  return links.defaultDataDirPath ? links.defaultDataDirPath() : std::string();
}

void CKesRepIO::showPrompt(const std::string& path) {
  if (!m_pathLinks.SetPrompt) return;
  const char* shown = m_pDoc->DisplayFileName(path.c_str());
  m_pathLinks.SetPrompt(shown ? shown : "");
}

int CKesRepIO::ResolveTablePath(TablePathTarget& target, int status, const char* message) {
  const TablePathLinks& L = m_pathLinks;
  std::string& path = *target.path;
  showPrompt(path);
  if (status) m_pDoc->composite()->ShowEngineMessage(status);
  if (message) m_pDoc->ShowError(message);

  bool chosen = false;
  if (call(L.IsFileDataSource, false) && call(L.relativeTablePaths, false) && !call(L.userSqlReport, false)) {
    std::string directory = call(L.GetDatabaseName, std::string());
    if (directory.empty()) directory = defaultDataDir();
    m_pDoc->BeginModalDialog();
    chosen = m_pDoc->PromptOpenFileName(m_pDoc->MainWindow(), nullptr, directory,
                                        call(L.DataSourceFileFilterId, 0u),
                                        call(L.DataSourceFileExtension, std::string()),
                                        target.master ? kTitleMasterTable : kTitleRelatedTable, 0) != 0;
    m_pDoc->EndModalDialog();
    if (chosen) {
      path = m_pDoc->ChosenPath();
      if (target.dataSourceIndex)
        *target.dataSourceIndex =
            call(L.FindDataSourceIndex, -1, call(L.GetCurrentDataSourceName, std::string()));
    }
  } else {
    std::string table;
    int32_t source = -1;
    chosen = call(L.RunTableListDialog, false, target.master ? kTableListMaster : kTableListRelated, table,
                  source);
    if (chosen) {
      path = table;
      if (target.dataSourceIndex) *target.dataSourceIndex = source;
    }
  }
  if (!chosen) return 1;
  m_pDoc->SetModifiedFlag();
  return 0;
}

int CKesRepIO::LocateMissingFile(std::string& path, int status) {
  showPrompt(path);
  const char* engine = m_pDoc->composite()->GetEngineErrorText(status);
  m_pDoc->ShowErrorFormat2("%s: %s", engine ? engine : "", FileNamePart(path));
  showPrompt(path);
  // The SQL edition starts in the default data folder, the Xbase edition
  // in the missing file's own.
  std::string directory = isXbase() ? std::string(directoryOf(path)) : defaultDataDir();
  std::string textExt = call(m_pathLinks.defaultTextExtension, std::string("TXT"));
  if (!m_pDoc->PromptOpenFileName(m_pDoc->MainWindow(), path.c_str(), directory, kFilterTextFile, textExt,
                                  kTitleTextFile, 0))
    return 1;
  path = m_pDoc->ChosenPath();
  m_pDoc->SetWaitCursor(true);
  m_pDoc->SetModifiedFlag();
  return 0;
}

int CKesRepIO::LocateMissingPicture(std::string& path) {
  m_pDoc->DefaultBeep();
  showPrompt(path);
  int answer = m_pDoc->ShowMessageDialog(m_pDoc->MainWindow(), formatOne(kMsgCannotOpenPicture, FileNamePart(path)),
                                         m_pDoc->ProgramTitle(), kMsgOkCancel);
  if (answer == kAnswerCancel) return 0;
  if (!m_pDoc->PromptOpenFileName(m_pDoc->MainWindow(), nullptr, call(m_pathLinks.defaultPictureDir, std::string()),
                                  kFilterPictures, call(m_pathLinks.defaultPictureExtension, std::string("BMP")),
                                  kTitlePictureFile, 0))
    return 0;
  path = m_pDoc->ChosenPath();
  return 1;
}

int CKesRepIO::OfferOtherDataSource() {
  const TablePathLinks& L = m_pathLinks;
  if (call(L.alwaysSameDataSource, false)) return 1;
  std::string question = call(L.readerHasUserSql, false)
                             ? std::string(resourceString(kMsgTryOtherSourceSelect))
                             : formatOne(kMsgTryOtherSourceMaster, call(L.masterTablePath, std::string()));
  std::string remembered = call(L.GetCurrentDataSourceName, std::string());
  for (;;) {
    if (m_pDoc->ShowMessageDialog(m_pDoc->MainWindow(), question, m_pDoc->ProgramTitle(), kMsgYesNo) != kAnswerYes)
      return 1;
    int chosen = call(L.ChooseDataSource, int(kAnswerCancel));
    if (chosen == 0) return 0;
    if (chosen == kAnswerCancel) {
      if (L.SelectDataSource) L.SelectDataSource(remembered);
      return 1;
    }
  }
}

}  // namespace kes
