#include "document/rep_io.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

#include "document/kes_doc.h"
#include "composite/report_read_sources.h"
#include "document/settings.h"
#include "platform/edition.h"
#include "platform/library_manager.h"
#include "platform/profile.h"
#include "reportfile/report_files.h"
#include "resources/strings.h"

namespace kes {

namespace {
constexpr uint32_t kMsgLibraryOverflow = 1150;
constexpr uint32_t kMsgWritingReport = 735;
constexpr uint32_t kMsgRecordTooLong = 65001;
}  // namespace

std::string currentUserName() {
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name) return pw->pw_name;
  if (const char* u = std::getenv("USER")) return u;
  return {};
}

CKesRepIO::CKesRepIO(CKesDoc* doc) : m_pDoc(doc), m_stream(doc->reportFiles()) {
  m_summary.lastAuthor = currentUserName();
  TablePathLinks& links = m_tablePaths.m_pathLinks;
  // The document's folders, flags and status bar.
  links.defaultDataDir = [this] { return defaultDataDir(); };
  links.defaultPictureDir = [this] { return m_pDoc->m_settings.imageDir; };
  links.defaultPictureExtension = [this] {
    const std::string& ext = m_pDoc->m_settings.imageExt;
    return ext.empty() ? std::string("BMP") : ext;
  };
  links.relativeTablePaths = [this] { return m_pDoc->m_bRelativeTablePaths; };
  links.userSqlReport = [this] { return m_pDoc->m_bUserSqlReport; };
  links.SetPrompt = [this](const std::string& text) {
    if (m_pDoc->m_setStatusPrompt) m_pDoc->m_setStatusPrompt(text);
  };
  // Stored paths of the Xbase edition are placed against its master table
  // and the report being read.
  links.masterTablePath = [this] { return m_pDoc->m_masterTablePath; };
  links.reportFilePath = [this] { return m_readPath; };
  links.alwaysSameDataSource = [this] { return AlwaysSameDataSource(); };
  // What the report being read stored: its statement, its data source (the
  // one it names, not a substitute chosen for it) and that source's
  // database directory.
  links.readerHasUserSql = [this] { return !m_tableRead.userSql.empty(); };
  links.storedDataSourceName = [this] {
    return m_tableRead.storedMasterSource.empty() ? m_tableRead.dataSourceName : m_tableRead.storedMasterSource;
  };
  links.storedDatabaseDirectory = [this] { return m_tableRead.databaseName; };
  // The connection layer's answers, where the data layer has one; each
  // is asked at the call, so the data layer may be installed later.
  auto sources = [this] { return m_pDoc->composite() ? m_pDoc->composite()->dataAccess().reportReadSources() : nullptr; };
  links.GetCurrentDataSourceName = [sources] {
    ReportReadSources* s = sources();
    return s ? s->CurrentDataSourceName() : std::string();
  };
  links.SelectDataSource = [sources](const std::string& name) {
    ReportReadSources* s = sources();
    if (s) s->SelectDataSource(name);
    return s != nullptr;
  };
  links.FindDataSourceIndex = [sources](const std::string& name) {
    ReportReadSources* s = sources();
    return s ? s->FindDataSourceIndex(name) : -1;
  };
  links.GetDatabaseName = [sources] {
    ReportReadSources* s = sources();
    return s ? s->DatabaseName() : std::string();
  };
  links.UsesDirPrefix = [sources] {
    ReportReadSources* s = sources();
    return s && s->UsesDirPrefix();
  };
  links.IsFileDataSource = [sources] {
    ReportReadSources* s = sources();
    return s && s->IsFileDataSource();
  };
  links.DataSourceDescription = [sources](const std::string& name) {
    ReportReadSources* s = sources();
    return s ? s->DataSourceDescription(name) : std::string();
  };
  links.DataSourceFileFilterId = [sources] {
    ReportReadSources* s = sources();
    return s ? s->DataSourceFileFilterId() : 0u;
  };
  links.DataSourceFileExtension = [sources] {
    ReportReadSources* s = sources();
    return s ? s->DataSourceFileExtension() : std::string();
  };
  links.RunTableListDialog = [sources](int mode, std::string& table, int32_t& dataSource) {
    ReportReadSources* s = sources();
    return s && s->RunTableListDialog(mode, table, dataSource);
  };
  links.EditStatement = [sources](std::string& statement) {
    ReportReadSources* s = sources();
    return s && s->EditStatement(statement);
  };
  // The master table's data source is chosen as from the Database menu.
  links.ChooseDataSource = [this] { return m_pDoc->ChooseDataSource(1); };
  links.ResolveTablePath = [this](TablePathTarget& target, int status, const char* message) {
    return ResolveTablePath(target, status, message);
  };
}

bool CKesRepIO::AlwaysSameDataSource() const {
  return getPrivateProfileInt("Defaults", "ReadReportAlwaysUseSameDS", 0, libraryManager().iniPath()) != 0;
}

void CKesRepIO::ResetSummaryInfo() {
  m_summary.title = std::string(resourceString(120));
  // The program's user name; the login name when the settings hold none.
  const std::string owner = programUserName();
  m_summary.author = owner.empty() ? currentUserName() : owner;
  m_summary.keywords.clear();
  m_summary.subject.clear();
  m_summary.comments.clear();
}

std::string CKesRepIO::defaultDataDir() {
  const KesDocFileLinks& links = m_pDoc->fileDialogs().FileLinks();
  return links.defaultDataDirPath ? links.defaultDataDirPath() : std::string();
}

void CKesRepIO::showPrompt(const std::string& path) {
  if (!m_tablePaths.m_pathLinks.SetPrompt) return;
  const char* shown = m_pDoc->fileDialogs().DisplayFileName(path.c_str());
  m_tablePaths.m_pathLinks.SetPrompt(shown ? shown : "");
}

// The prompts for what a stored report names but cannot be found are the
// dialog layer's (the document's report-dialog links); unset, each answers
// as its Cancel does.
int CKesRepIO::ResolveTablePath(TablePathTarget& target, int status, const char* message) {
  const auto& prompt = m_pDoc->m_reportDialogs.resolveTablePath;
  return prompt ? prompt(*this, target, status, message) : 1;
}

int CKesRepIO::LocateMissingFile(std::string& path, int status) {
  const auto& prompt = m_pDoc->m_reportDialogs.locateMissingFile;
  return prompt ? prompt(*this, path, status) : 1;
}

int CKesRepIO::LocateMissingXbaseFile(std::string& path, bool isTable, bool isMaster, int code) {
  const auto& prompt = m_pDoc->m_reportDialogs.locateMissingXbaseFile;
  return prompt ? prompt(*this, path, isTable, isMaster, code) : 1;
}

int CKesRepIO::LocateMissingPicture(std::string& path) {
  const auto& prompt = m_pDoc->m_reportDialogs.locateMissingPicture;
  return prompt ? prompt(*this, path) : 0;
}

int CKesRepIO::OfferOtherDataSource() {
  const auto& prompt = m_pDoc->m_reportDialogs.offerOtherDataSource;
  return prompt ? prompt(*this) : 1;
}

bool CKesRepIO::EditProperties() {
  const auto& edit = m_pDoc->m_reportDialogs.fileProperties;
  if (!edit || !edit(*m_pDoc, m_summary)) return false;
  m_pDoc->SetModifiedFlag(true);
  return true;
}

int CKesRepIO::WriteVerdict(int result, int32_t chain) {
  if (m_stream.m_bRecordTooLong) m_pDoc->messages().ShowError(resourceString(kMsgRecordTooLong));
  if (m_stream.IsFileForm()) return result;
  ReportFiles& rf = m_pDoc->reportFiles();
  LibraryHandle* h = rf.m_pReportLibrary;
  const bool refused = m_stream.m_nOverflow != 0;
  // A flush that fails is a failed save, never a success.
  if (rf.WriteLibraryEntry(h, 0, nullptr, true, false) != 0 && result == 0) result = 1;
  if (refused || m_stream.m_bRecordTooLong) result = 1;
  if (result == 0) return 0;
  if (m_stream.m_bRecordTooLong) {
    // Told above.
  } else if (refused) {
    std::string text(resourceString(kMsgLibraryOverflow));
    if (isXbase()) {
      size_t at = text.find(".KSQ");
      if (at != std::string::npos) text.replace(at + 1, 3, editionNames().reportExt);
    }
    m_pDoc->messages().ShowError(text);
  } else {
    m_pDoc->messages().ShowErrorFormat(resourceString(kMsgWritingReport), rf.LibraryErrorText());
  }
  rf.FreeLibraryChain(h, chain);
  return result;
}

}  // namespace kes
