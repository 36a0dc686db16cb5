// What the document's file choosers ask of the document: the report's
// origin and path, the default data folder, and the SQL edition's data
// sources for the open dialog, answered through the data layer of the
// moment.
#include "document/kes_doc.h"
#include "composite/new_report_sources.h"
#include "document/rep_io.h"
#include "document/report_data_source.h"
#include "resources/strings.h"

namespace kes {

namespace {
constexpr uint32_t kNoDataSource = 48;  // " (None)"
}  // namespace

std::string CKesDoc::DefaultDataDirPath() const { return appendDirectory(m_settings.dataDir); }
std::string CKesDoc::DefaultLibraryDirPath() const { return appendDirectory(m_settings.libraryDir); }
std::string CKesDoc::DefaultTemplateDirPath() const { return appendDirectory(m_settings.templateDir); }

void CKesDoc::InstallFileLinks() {
  KesDocFileLinks& links = m_ui.FileLinks();
  auto sources = [this] { return m_pComposite ? m_pComposite->dataAccess().newReportSources() : nullptr; };
  links.reportFromLibrary = [this] { return m_bFromLibrary; };
  links.currentReportPath = [this] { return m_pathName; };
  links.defaultDataDirPath = [this] { return DefaultDataDirPath(); };
  links.alwaysUseReportDataSource = [this] { return m_readReportSameDataSource; };
  // The source a stored report names, made current (connected first when
  // it is not): 1, 0 when the connection failed, -1 when none is named.
  links.useReportDataSource = [this, sources](const std::string& path) {
    std::string name;
    if (!sources() || !m_pRepIO || m_pRepIO->PeekReportSource(path, name, nullptr, nullptr) != 1) {
      // No source chosen: the read takes the one the report names.
      if (m_pRepIO) m_pRepIO->m_tableRead.dataSourceName.clear();
      return -1;
    }
    return UseReportDataSource(*this, name) ? 1 : 0;
  };
  links.readReportDataSource = [this](const std::string& path, std::string& name) {
    return m_pRepIO && m_pRepIO->PeekReportSource(path, name, nullptr, nullptr) == 1;
  };
  links.dataSourceNames = [sources] {
    NewReportSources* s = sources();
    return s ? s->DataSourceNames() : std::vector<std::string>();
  };
  links.connectDataSource = [this](const std::string& name) { return UseReportDataSource(*this, name); };
}

bool UseReportDataSource(CKesDoc& doc, const std::string& name) {
  CKesComposite* c = doc.composite();
  NewReportSources* s = c ? c->dataAccess().newReportSources() : nullptr;
  // The reader of a report opened next takes this source for the one the
  // report names (none given: the report's own).
  const bool named = !name.empty() && name != resourceString(kNoDataSource);
  if (CKesRepIO* io = doc.repIO()) io->m_tableRead.dataSourceName = named ? name : std::string();
  if (!s || !named) return true;
  if (!s->IsDataSourceConnected(name)) return doc.ConnectMasterDataSource(name);
  s->SelectDataSource(name);
  return true;
}

}  // namespace kes
