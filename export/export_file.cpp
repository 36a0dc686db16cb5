/*
** The output of an export run: the file a page driver writes into, and
** for a record driver the list of layout items, the filter and the
** describe callback handed to its begin (ordinal 1), with the check of
** DBF column names before it.
**
** The callbacks are plain functions the driver calls back: they reach
** the export object through the one export whose record output is being
** begun (g_describingExport), set only while ordinal 1 runs or, for the
** filter, while the export run lasts.
*/
#include <unistd.h>

#include <QFile>
#include <cstring>
#include <new>

#include "composite/composite.h"
#include "data/xbase/composite_xbase.h"
#include "document/kes_doc.h"
#include "document/kes_export.h"
#include "document/print_job.h"
#include "model/field_record.h"
#include "model/table_slot.h"
#include "output/driver_table.h"
#include "output/group_totals.h"
#include "output/record_job.h"
#include "output/job_record.h"
#include "platform/char_case.h"
#include "platform/codepage_tables.h"
#include "platform/edition.h"
#include "platform/handles.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "resources/strings.h"

namespace kes {

namespace {

enum : uint32_t {
  kStrNoFieldsOnLine = 1065,
  kStrCannotWriteRecords = 1066,
};

CKesExport* g_describingExport = nullptr;

int32_t filterCallback(const void* item) {
  return g_describingExport ? g_describingExport->ExportFieldFilter(*static_cast<const LayoutItem*>(item)) : 0;
}

// Copies a description into the bytes the driver reads.
int32_t storeDescription(const ExportFieldDescription& d, uint8_t* out) {
  std::memset(out, 0, kFieldDescriptionSize);
  std::memcpy(out + kDescName, &d.name, sizeof d.name);
  storeU32(out + kDescWidth, uint32_t(d.width));
  storeU32(out + kDescDecimals, uint32_t(d.decimals));
  storeU32(out + kDescSubtype, uint32_t(d.subtype));
  out[kDescType] = d.type;
  return 1;
}

int32_t describeDbfCallback(const void* item, uint8_t* out) {
  ExportFieldDescription d;
  CKesExport::DescribeDbfField(*static_cast<const FieldRecord*>(static_cast<const LayoutItem*>(item)), d);
  return storeDescription(d, out);
}

int32_t describeWorksheetCallback(const void* item, uint8_t* out) {
  ExportFieldDescription d;
  CKesExport::DescribeWorksheetField(*static_cast<const FieldRecord*>(static_cast<const LayoutItem*>(item)), d);
  return storeDescription(d, out);
}

int32_t describeTextDataCallback(const void* item, uint8_t* out) {
  if (!g_describingExport) return 0;
  ExportFieldDescription d;
  auto* field = static_cast<FieldRecord*>(static_cast<LayoutItem*>(const_cast<void*>(item)));
  if (!g_describingExport->DescribeTextDataField(*field, d)) return 0;
  return storeDescription(d, out);
}

// A QFile writing the output file's temporary (its descriptor, which the
// QFile closes; the text driver reads back what it wrote when the file
// turns to UTF-8); null when the descriptor was taken already.
std::unique_ptr<QFile> writerOf(OutputFile& out) {
  const int fd = out.TakeDescriptor();
  if (fd < 0) return nullptr;
  auto file = std::make_unique<QFile>();
  if (file->open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) return file;
  close(fd);
  return nullptr;
}

}  // namespace

int32_t CKesExport::ExportFieldFilterCallback(const void* item) { return filterCallback(item); }

int CKesExport::BuildItemList(std::vector<const void*>& list) const {
  list.clear();
  const CKesComposite* c = m_pDoc ? m_pDoc->composite() : nullptr;
  try {
    if (c)
      for (const LayoutItem* item = c->readingHead(); item; item = item->nextInReading) list.push_back(item);
    list.push_back(nullptr);
  } catch (const std::bad_alloc&) {
    list.clear();
    return 0;
  }
  return 1;
}

int CKesExport::PrepareExportFile() {
  if (!m_pDoc || !m_pDoc->m_bExportRun) return 1;
  CKesDoc& doc = *m_pDoc;
  const std::string name = FileOfType(m_exportType);
  OutputJobRecord& job = *doc.output().m_pJobRecord;
  int ok = 1;
  if (IsPageType(m_exportType)) {
    if (m_exportType == kExportTypeText) {
      // Each pass writes the file afresh.
      EndExportFile(false);
      if (!BeginExportFile()) return 0;
      m_open.text = writerOf(*m_open.output);
      if (!m_open.text) return 0;
      job.set(kJobTextOutputFile, int32_t(handleTable().add(m_open.text.get())));
    } else if (m_exportType == kExportTypeViewer) {
      if (!m_open.viewer && !BeginViewerFile()) return 0;
    } else if (!m_open.pageFileCreated) {
      // The RTF and HTML drivers write the file the export opened for
      // their document (OpenPageExportFile): a run that reaches its first
      // record without one has nothing to write into.
      if (!m_open.page) return 0;
      m_open.pageFileCreated = true;
    }
  } else {
    ok = BeginRecordOutput(name);
  }
  // The mail's subject and message are taken before the file is written.
  if (doc.m_bMailExport) PrepareMailTexts();
  if (ok) m_outputPrepared = true;
  return ok;
}

bool CKesExport::BeginViewerFile() {
  CKesDoc& doc = *m_pDoc;
  if (!BeginExportFile()) return false;
  m_open.viewer = writerOf(*m_open.output);
  if (!m_open.viewer) return false;
  m_hPDIFile = handleTable().add(m_open.viewer.get());
  // The print job's device context writes the same temporary.
  doc.m_printOutput = m_open.output;
  if (!doc.StartPrintJob(0)) return false;
  // The file holds the report's pages once, whatever copies a printer
  // would make.
  doc.m_runSettings.copies = 1;
  return true;
}

bool CKesExport::BeginExportFile() {
  CKesDoc& doc = *m_pDoc;
  const std::string& name = FileOfType(m_exportType);
  auto out = std::make_shared<OutputFile>();
  if (!doc.BeginOutputFile(*out, name)) return false;
  // A DBF's memo file is written beside it under the temporary's name.
  if (m_exportType == kExportTypeXbase || m_exportType == kExportTypeResultSet)
    out->AddCompanion(dbtPathBeside(out->path()), dbtPathBeside(name));
  m_open.output = std::move(out);
  return true;
}

bool CKesExport::OpenPageExportFile(size_t jobField) {
  OutputJobRecord& job = *m_pDoc->output().m_pJobRecord;
  job.set(jobField, 0);
  if (!BeginExportFile()) return false;
  m_open.page = writerOf(*m_open.output);
  if (!m_open.page) return false;
  m_open.pageId = handleTable().add(m_open.page.get());
  job.set(jobField, int32_t(m_open.pageId));
  return true;
}

void CKesExport::ExportFileFailed(std::string_view reason) {
  if (m_open.output) m_open.output->Fail(reason);
}

bool CKesExport::EndExportFile(bool complete) {
  CloseOutputFiles();
  std::shared_ptr<OutputFile> out = std::move(m_open.output);
  if (!m_pDoc || !out) return true;
  if (m_pDoc->m_printOutput == out) m_pDoc->m_printOutput.reset();
  return m_pDoc->EndOutputFile(*out, complete);
}

namespace {

// The code page the master table's texts are read in (kxb), which a DBF
// export keeps while it holds the letters; 0 for none.
uint16_t masterTablePage(CKesDoc& doc) {
  CKesComposite* c = doc.composite();
  const XbaseFileSlot* master = isXbase() && c ? c->xbase().fileSlot(0) : nullptr;
  return master && canReadCodePage(master->codePage) ? master->codePage : 0;
}

}  // namespace

int CKesExport::BeginRecordOutput(const std::string& name) {
  CKesDoc& doc = *m_pDoc;
  std::vector<const void*> items;
  if (!BuildItemList(items)) {
    doc.messages().ShowError(resourceString(kStrNoPrintMemory));
    return 0;
  }
  FieldDescriptionFn describe = nullptr;
  switch (m_exportType) {
    case kExportTypeXbase:
    case kExportTypeResultSet: describe = describeDbfCallback; break;
    case kExportTypeWorksheet: describe = describeWorksheetCallback; break;
    case kExportTypeTextData:
    case kExportTypeMerge: describe = describeTextDataCallback; break;
    default: break;
  }
  if ((m_exportType == kExportTypeXbase || m_exportType == kExportTypeResultSet) && !CheckDbfFieldNames()) return 0;
  // Fields of the band the file type has no column for are not written
  // without a word.
  if (const std::string leftOut = FieldsLeftOutText(); !leftOut.empty()) doc.messages().ShowWarning(leftOut);

  auto begin = reinterpret_cast<RecordOrdinalFn<kRecBeginRecords>::type>(doc.output().DriverEntry(kRecBeginRecords));
  int32_t began = 0;
  // The driver writes the temporary of the file; the messages name the
  // file itself.
  if (begin && !BeginExportFile()) return 0;
  if (begin) m_recordJob.setFileName(m_open.output->path());
  if (begin) {
    m_recordJob.setStatus(0);
    m_recordJob.clearReplacedLetters();
    m_recordJob.clearCutColumns();
    m_recordJob.setTablePage(masterTablePage(doc));
    CKesExport* outer = g_describingExport;
    g_describingExport = this;
    began = begin(m_recordJob.data(), items.data(), filterCallback, describe);
    g_describingExport = outer;
  }
  if (!began) {
    switch (begin ? m_recordJob.status() : 0) {
      case kRecNoField: doc.messages().ShowError(resourceString(kStrNoFieldsOnLine)); break;
      case kRecCannotCreate:
      case kRecCannotWrite:
        // The driver leaves the system's reason where the name stood.
        doc.messages().ShowErrorFormat(resourceString(kStrCannotWriteRecords),
                                       fileProblem(name, m_recordJob.fileName()));
        break;
      case kRecNoMemory: doc.messages().ShowError(resourceString(kStrNoPrintMemory)); break;
      default: doc.messages().ShowError(resourceString(kStrCannotStartJob)); break;
    }
    EndExportFile(false);
    return 0;
  }
  m_recordColumns.clear();
  for (const void* item : items)
    if (item && ExportFieldFilter(*static_cast<const LayoutItem*>(item)))
      m_recordColumns.push_back(static_cast<const FieldRecord*>(item));
  m_recordOutputStarted = 1;
  return 1;
}

void CKesExport::CloseOutputFiles() {
  OutputJobRecord& job = *m_pDoc->output().m_pJobRecord;
  // A write the file refused, or one that fails as it is flushed, is the
  // output's reason.
  auto close = [this](std::unique_ptr<QFile>& f) {
    if (!f->flush() || f->error() != QFileDevice::NoError) ExportFileFailed(f->errorString().toStdString());
    f->close();
    f.reset();
  };
  if (m_open.text) {
    handleTable().remove(uint32_t(job.get(kJobTextOutputFile)));
    job.set(kJobTextOutputFile, 0);
    close(m_open.text);
  }
  if (m_open.viewer) {
    handleTable().remove(m_hPDIFile);
    m_hPDIFile = 0;
    close(m_open.viewer);
  }
  if (m_open.page) {
    handleTable().remove(m_open.pageId);
    m_open.pageId = 0;
    close(m_open.page);
  }
  m_open.pageFileCreated = false;
}

int CKesExport::NullTestCallback(const void* field, const void* value) {
  return GroupTotals::IsNullValue(static_cast<const FieldRecord*>(static_cast<const LayoutItem*>(field)),
                                  static_cast<const uint8_t*>(value));
}

// ---- DBF column names ----

std::vector<DbfNameClash> CKesExport::FindDbfNameClashes() const {
  std::vector<DbfNameClash> clashes;
  const CKesComposite* c = m_pDoc ? m_pDoc->composite() : nullptr;
  if (!c) return clashes;
  std::vector<const FieldRecord*> exported;
  for (const FieldRecord* f = c->firstField(); f; f = f->nextInList)
    if (ExportFieldFilter(*f)) exported.push_back(f);
  std::vector<bool> duplicate(exported.size(), false);
  auto first10 = [](const std::string& s) { return std::string_view(s).substr(0, 10); };
  // A field placed twice is one column: its copy names the same field.
  auto origin = [c](const FieldRecord* f) {
    const FieldRecord* o = f->isDuplicate() ? c->FieldByIndex(uint32_t(f->linkedField)) : nullptr;
    return o ? o : f;
  };
  for (size_t i = 0; i < exported.size(); ++i) {
    if (duplicate[i]) continue;
    for (size_t j = i + 1; j < exported.size(); ++j) {
      if (duplicate[j] || !equalNoCase1252(first10(exported[i]->name), first10(exported[j]->name))) continue;
      duplicate[j] = true;
      if (origin(exported[i]) != origin(exported[j])) clashes.push_back({exported[j], exported[i]});
    }
  }
  return clashes;
}

std::string CKesExport::DbfWarningLine(const FieldRecord& field) const {
  const CKesComposite* c = m_pDoc ? m_pDoc->composite() : nullptr;
  const TableSlot* slot = c && field.tableSlot < kSlotExcluded ? c->tableSlot(field.tableSlot) : nullptr;
  if (!slot) return field.name;
  return std::string(slot->alias) + (isXbase() ? "->" : ".") + field.name;
}

int CKesExport::CheckDbfFieldNames() {
  std::vector<DbfNameClash> clashes = FindDbfNameClashes();
  if (clashes.empty()) return 1;
  return m_dbfNamesDialog ? m_dbfNamesDialog(*this, clashes) : 0;
}

}  // namespace kes
