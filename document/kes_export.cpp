/*
 * Holds the export settings' own logic: defaults, the file, extension and band that go with an
 * export type, and the delimiter values copied into the record job. Most of it turns on
 * m_exportType or a type passed in. Running an export and showing its sheet are forwarded to
 * installed function links, and both answer 1 when no link is set.
 */
#include "document/kes_export.h"

#include <QFile>

#include "document/kes_doc.h"
#include "platform/handles.h"

namespace kes {

// ---- The settings ----

CKesExport::CKesExport(CKesDoc* doc) : m_pDoc(doc) {}

void CKesExport::ReleaseJobHandles() {
  // Each id is zeroed once removed, so a second call finds nothing to release.
  for (uint32_t& id : m_jobHandles) {
    if (id) handleTable().remove(id);
    id = 0;
  }
}

// Defined here, where QFile is complete, because the unique_ptr members need its full type to
// delete it.
CKesExport::OpenFiles::OpenFiles() = default;
CKesExport::OpenFiles::~OpenFiles() = default;
CKesExport::OpenFiles::OpenFiles(const OpenFiles&) {}
// The target keeps the files it already has open; nothing is taken from the source.
CKesExport::OpenFiles& CKesExport::OpenFiles::operator=(const OpenFiles&) { return *this; }

void CKesExport::ResetDefaults() {
  for (std::string& f : m_files) f.clear();
  m_exportType = kExportTypeText;
  // Only these two bits change; any other text flag survives the reset.
  m_textFlags = uint8_t((m_textFlags | kTextWindowsCharset) & ~kTextReturnsOncePerBand);
  m_dbfBand = m_worksheetBand = m_merge.band = m_textData.band = 60;
  for (DelimitedExportSettings* d : {&m_merge, &m_textData}) {
    d->kind = kDelimitComma;
    d->options = kDelimNamesFirst;
    d->separator.clear();
  }
  m_viewerOptions = 1;
  // The HTML file name lives in these options, out of reach of the loop over m_files.
  m_html = HtmlExportOptions();
}

int CKesExport::RunExport() { return m_runExport ? m_runExport(*this) : 1; }

int CKesDoc::ShowExportSheet() {
  CKesExport* e = exportSettings();
  return e && e->m_showSheet ? e->m_showSheet(*this) : 1;
}

bool CKesExport::IsPageType(int type) {
  return type == kExportTypeText || type == kExportTypeRtf || type == kExportTypeHtml || type == kExportTypeViewer;
}

namespace {
// The type whose file a type shares.
int fileIndexOf(int type) {
  switch (type) {
    case kExportTypeResultSet: return kExportTypeXbase;
    case kExportTypeWorksheetText3:
    case kExportTypeWorksheetText4: return kExportTypeWorksheet;
    // A type outside 0 to 10 falls back to the text file: 11 or -1 gives index 0, while 5 stays 5.
    default: return type >= 0 && type <= kExportTypeResultSet ? type : kExportTypeText;
  }
}
}  // namespace

std::string& CKesExport::FileOfType(int type) {
  return type == kExportTypeHtml ? m_html.outputName : m_files[size_t(fileIndexOf(type))];
}

const std::string& CKesExport::FileOfType(int type) const {
  return type == kExportTypeHtml ? m_html.outputName : m_files[size_t(fileIndexOf(type))];
}

std::string CKesExport::DefaultExtension(int type) const {
  switch (type) {
    case kExportTypeXbase:
    case kExportTypeResultSet: return "DBF";
    case kExportTypeWorksheet: return "XLS";
    case kExportTypeRtf: return "RTF";
    case kExportTypeTextData:
      return m_textData.kind == kDelimitComma ? "CSV" : m_textData.kind == kDelimitFixed ? "SDF" : "TXT";
    case kExportTypeMerge: return m_merge.kind == kDelimitComma ? "CSV" : "TXT";
    case kExportTypeHtml: return "HTM";
    case kExportTypeViewer: return "pdi";
    default: return "TXT";
  }
}

void CKesExport::SetTextDataOptions() {
  // Every type but 6 reads the merge settings.
  const DelimitedExportSettings& d = m_exportType == kExportTypeTextData ? m_textData : m_merge;
  std::string separator;
  switch (d.kind) {
    case kDelimitComma: separator = ","; break;
    case kDelimitTab: separator = "\t"; break;
    case kDelimitCharacter: separator = d.separator; break;
    // Fixed width has no separator, so the string stays empty.
    default: break;
  }
  m_recordJob.setTextDataOptions(d.kind, d.options & kDelimNamesFirst, d.options & kDelimDosCharset,
                                 d.options & kDelimQuote, separator);
}

uint8_t CKesExport::ExportBand() const {
  switch (m_exportType) {
    case kExportTypeXbase: return m_dbfBand;
    case kExportTypeWorksheet: return m_worksheetBand;
    case kExportTypeMerge: return m_merge.band;
    default: return m_textData.band;
  }
}

}  // namespace kes
