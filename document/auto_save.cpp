/*
** Auto-save: at the interval of [Preferences] AutoSave the open report is
** copied to a recovery file beside it ("Autosave-" before its file name;
** a script's report without a file of its own beside the script, after
** the script's file name, "Untitled-" before it when the script named no
** report; any other untitled report's goes to the default report folder,
** else the settings folder), and [Save List] AutoSavedFile names the copy so that
** the next start can offer it. Only recovery files are ever deleted here,
** and one an earlier run left only once the user has answered for it.
*/
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "document/kes_doc.h"
#include "platform/char_case.h"
#include "platform/edition.h"
#include "platform/helpers.h"
#include "platform/library_manager.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace kes {

namespace {
constexpr std::string_view kPrefix = "Autosave-";
// The recovery file of a report its script built without a name.
constexpr std::string_view kUntitledScriptPrefix = "Autosave-Untitled-";
constexpr std::string_view kScriptExt = ".kss";
constexpr int kAutoSaveTimerId = 101;

void removeFile(const std::string& path) {
  if (!path.empty()) std::remove(path.c_str());
}

void recordAutoSavedFile(const std::string& path) {
  writePrivateProfileString("Save List", "AutoSavedFile", path.c_str(), libraryManager().iniPath());
}

std::string autoSavedFile() {
  char named[261] = {};
  getPrivateProfileString("Save List", "AutoSavedFile", "", named, sizeof named, libraryManager().iniPath());
  return named;
}

// The document's own timer while no layout view gives one.
QTimer* documentTimer(CKesDoc& doc) {
  if (!doc.m_docTimer) {
    doc.m_docTimer = std::make_shared<QTimer>();
    QObject::connect(doc.m_docTimer.get(), &QTimer::timeout, [&doc] { doc.OnAutoSaveTimer(); });
  }
  return doc.m_docTimer.get();
}
}  // namespace

// The path is absolute, so that the next start finds the file from any
// folder: a report named without a folder (a script's report name, a
// file named on the command line) has its copy in the current folder.
std::string CKesDoc::AutoSavePathFor(const std::string& reportPath) const {
  // A report a script built has no file: its copy goes beside the script,
  // named after it (two scripts each keep their own), as a report file of
  // the edition; the copy of a report the script did not name says so in
  // its name, so that it comes back untitled.
  if (reportPath == m_szReportPath && pathName().empty() && !m_scriptPath.empty()) {
    const std::string script = absolutePath(m_scriptPath);
    const size_t nameAt = script.find_last_of('/') + 1;
    const std::string_view prefix = reportPath.empty() ? kUntitledScriptPrefix : kPrefix;
    return script.substr(0, nameAt) + std::string(prefix) + script.substr(nameAt) + "." +
           toLower1252(editionNames().reportExt);
  }
  if (!reportPath.empty()) {
    size_t cut = reportPath.find_last_of("/\\");
    if (cut == std::string::npos) cut = reportPath.rfind(':');
    size_t nameAt = cut == std::string::npos ? 0 : cut + 1;
    return absolutePath(reportPath.substr(0, nameAt) + std::string(kPrefix) + reportPath.substr(nameAt));
  }
  std::string folder = m_szDefaultReportDir.empty() ? settingsFolder() : m_szDefaultReportDir;
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return absolutePath(folder + std::string(kPrefix) + (isXbase() ? "Untitled.KXB" : "Untitled.KSQ"));
}

std::string CKesDoc::UntitledScriptOf(const std::string& recoveryPath) {
  const std::string_view name = fileNamePart(recoveryPath);
  const std::string ext = "." + std::string(editionNames().reportExt);
  if (name.substr(0, kUntitledScriptPrefix.size()) != kUntitledScriptPrefix) return {};
  const std::string_view script = name.substr(kUntitledScriptPrefix.size());
  if (script.size() <= kScriptExt.size() + ext.size() || !equalNoCaseAscii(script.substr(script.size() - ext.size()), ext))
    return {};
  const std::string_view scriptName = script.substr(0, script.size() - ext.size());
  if (!equalNoCaseAscii(scriptName.substr(scriptName.size() - kScriptExt.size()), kScriptExt)) return {};
  return std::string(folderPart(recoveryPath)) + std::string(scriptName);
}

bool CKesDoc::RecoveryFileOnOffer(const std::string& path) const {
  return !path.empty() && path != m_recoveredFrom && path == autoSavedFile() && pathExists(path);
}

// A stale copy of this run goes; a copy an earlier run left is never
// deleted without the user's answer: one still on offer keeps the report
// from being auto-saved over it, and a recovered one is written over by
// the next tick.
void CKesDoc::PrepareAutoSavePath() {
  auto removeStale = [this](const std::string& path) {
    if (path != m_recoveredFrom) removeFile(path);
  };
  removeStale(m_szAutoSavePath);
  const std::string path = AutoSavePathFor(m_szReportPath);
  if (!m_szReportPath.empty() && m_szPrevAutoSavePath != path) removeStale(m_szPrevAutoSavePath);
  m_szAutoSavePath = RecoveryFileOnOffer(path) ? std::string() : path;
  m_szPrevAutoSavePath = m_szAutoSavePath;
  removeStale(m_szAutoSavePath);
}

void CKesDoc::UpdateAutoSave(bool saveEnabled) {
  if (!m_bReportLoaded) {
    StopAutoSave();
    return;
  }
  const int minutes = m_settings.autoSaveMinutes;
  if (!saveEnabled || minutes <= 0 || m_nAutoSaveTimer != 0) return;
  // The longest interval a timer takes (some 24 days) for any larger one.
  const int ms = int(std::min<int64_t>(int64_t(minutes) * 60 * 1000, std::numeric_limits<int>::max()));
  if (m_startAutoSaveTimer) {
    m_nAutoSaveTimer = m_startAutoSaveTimer(ms);
  } else {
    documentTimer(*this)->start(ms);
    m_nAutoSaveTimer = kAutoSaveTimerId;
  }
  PrepareAutoSavePath();
}

bool CKesDoc::OnAutoSaveTimer() {
  if (m_nAutoSaveTimer == 0) {
    if (m_killAutoSaveTimer) m_killAutoSaveTimer();
    else if (m_docTimer) m_docTimer->stop();
    return false;
  }
  if (m_szAutoSavePath.empty() || m_busy || m_bRunActive || m_bExportRun || m_bPreviewOpen) return false;
  dialogs().SetWaitCursor(true);
  SaveCopyAs(m_szAutoSavePath);
  recordAutoSavedFile(m_szAutoSavePath);
  dialogs().SetWaitCursor(false);
  SetModifiedFlag(true);
  return true;
}

bool CKesDoc::KeepInRecoveryFile() {
  if (!IsModified()) return true;
  const std::string path = AutoSavePathFor(m_szReportPath);
  if (!SaveCopyAs(path)) return false;
  recordAutoSavedFile(path);
  return true;
}

void CKesDoc::DropRecoveryFile(const std::string& path) {
  removeFile(path);
  if (!path.empty() && path == autoSavedFile()) recordAutoSavedFile("");
}

void CKesDoc::StopAutoSave() {
  m_nAutoSaveTimer = 0;
  if (m_killAutoSaveTimer) m_killAutoSaveTimer();
  else if (m_docTimer) m_docTimer->stop();
  if (!m_szAutoSavePath.empty()) {
    removeFile(m_szAutoSavePath);
    m_szAutoSavePath.clear();
    recordAutoSavedFile("");
  }
}

}  // namespace kes
