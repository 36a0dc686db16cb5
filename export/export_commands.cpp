// The commands that start an export: Export (the sheet, then the run,
// asking before a file is replaced), View Result Set (the fields a run
// needs as a temporary DBF, shown by the result-set browser) and the run
// step of the export commands (no sheet, asking before replacing).
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "composite/composite.h"
#include "document/kes_doc.h"
#include "document/kes_export.h"
#include "export/dbf_names_dialog.h"
#include "export/export_plugins.h"
#include "export/export_run.h"
#include "export/export_sheet.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr uint32_t kCmdExport = 30060;
constexpr uint32_t kCmdViewResultSet = 32787;
constexpr uint32_t kStrCannotCreate = 1066;  // "Error creating or writing to %s"

// A new empty table file "QVT....DBF" in the system's temporary folder
// (with the extension the export would give it); empty, after saying why,
// when none can be made.
std::string makeResultSetFile(CKesDoc& doc) {
  const std::string folder = tempFolder();
  std::string pattern = folder + "QVTXXXXXX.DBF";
  const int fd = ::mkstemps(pattern.data(), 4);
  if (fd < 0) {
    doc.messages().ShowErrorFormat(resourceString(kStrCannotCreate), fileProblem(pattern, errno));
    return {};
  }
  ::close(fd);
  return pattern;
}

// The fields a result set needs that are not on the layout stand on it
// for the run, as the export writes only items of the layout: after its
// last item, 100 units apart, at most 100 of them. Afterwards the layout
// is as it was.
class ResultSetPlacement {
 public:
  explicit ResultSetPlacement(CKesDoc& doc) : m_c(doc.composite()) {
    if (!m_c) return;
    doc.RefreshRunState(0, 1);
    uint8_t line = 0;
    int32_t column = 0;
    for (const LayoutItem* item = m_c->readingHead(); item; item = item->nextInReading) {
      line = item->bandLine;
      column = std::max(column, item->right);
    }
    const FieldRecord* copies = m_c->FieldByIndex(uint32_t(doc.m_page.fieldIndex));
    for (FieldRecord* f = m_c->firstField(); f && m_placed.size() < kMostPlaced; f = f->nextInList) {
      const bool onLayout = !(f->flags & kFlagNewField) && !(f->itemFlags & kItemDeletedOrCut);
      if (onLayout || (f->type() & kKindMemo)) continue;
      const int index = m_c->IndexOfField(f);
      const bool sorted = std::find(doc.m_sortFields.begin(), doc.m_sortFields.end(), index) != doc.m_sortFields.end();
      if (!f->isNeeded() && !sorted && f != copies) continue;
      m_placed.push_back({f, f->flags, f->itemFlags, f->bandLine, f->left, f->right, f->top, f->bottom});
      f->flags &= uint8_t(~kFlagNewField);
      f->itemFlags = (f->itemFlags & ~uint32_t(kItemDeletedOrCut)) | kItemField;
      f->bandLine = line;
      column += kPlacedStep;
      f->left = column;
      f->right = column + kPlacedStep / 2;
      m_c->InsertReadingOrder(f);
    }
  }
  ~ResultSetPlacement() {
    for (const Placed& p : m_placed) {
      m_c->UnlinkReadingOrder(p.field);
      p.field->flags = p.flags;
      p.field->itemFlags = p.itemFlags;
      p.field->bandLine = p.bandLine;
      p.field->left = p.left, p.field->right = p.right, p.field->top = p.top, p.field->bottom = p.bottom;
    }
  }
  ResultSetPlacement(const ResultSetPlacement&) = delete;
  ResultSetPlacement& operator=(const ResultSetPlacement&) = delete;

 private:
  static constexpr size_t kMostPlaced = 100;
  static constexpr int32_t kPlacedStep = 100;
  struct Placed {
    FieldRecord* field;
    uint8_t flags;
    uint32_t itemFlags;
    uint8_t bandLine;
    int32_t left, right, top, bottom;
  };
  CKesComposite* m_c;
  std::vector<Placed> m_placed;
};

void viewResultSet(CKesDoc& doc, CKesExport& e) {
  const uint8_t type = e.m_exportType;
  const bool runActive = doc.m_bRunActive;
  const bool mail = doc.m_bMailExport;
  const std::string savedName = e.FileOfType(kExportTypeResultSet);
  doc.m_bRunActive = false;
  // The browser of the result set before, and its files, go first.
  doc.TerminateHelperProcess();
  const std::string name = makeResultSetFile(doc);
  if (name.empty()) {
    doc.m_bRunActive = runActive;
    return;
  }
  e.m_exportType = kExportTypeResultSet;
  e.FileOfType(kExportTypeResultSet) = name;
  doc.m_bMailExport = false;
  int exported = 0;
  {
    ResultSetPlacement placement(doc);
    exported = e.Export(0, 0);
  }
  doc.m_bRunActive = runActive;
  doc.m_bMailExport = mail;
  e.m_exportType = type;
  e.FileOfType(kExportTypeResultSet) = savedName;
  // The browser takes the files it shows; a failed export leaves none.
  if (exported) {
    doc.StartResultBrowser(name);
  } else {
    ::unlink(name.c_str());
    ::unlink(dbtPathBeside(name).c_str());
  }
}

}  // namespace

void InstallExportRun(CKesDoc& doc,
                      std::function<ModuleHandle(const std::string& path, int requiredVersion)> loadDriver) {
  CKesExport* e = doc.exportSettings();
  if (!e) return;
  e->m_loadDriver = std::move(loadDriver);
  e->m_prepareExportFile = [](CKesExport& x) { return x.PrepareExportFile(); };
  e->m_dbfNamesDialog = RunDbfNamesDialog;
  // The run step of export commands answers 0 for a file exported.
  e->m_runExport = [](CKesExport& x) { return x.Export(0, 1) ? 0 : 1; };
  e->m_exportCommand = [&doc, e](uint32_t command) {
    if (command == kCmdExport) e->Export(1, 1);
    if (command == kCmdViewResultSet) viewResultSet(doc, *e);
    if (command == kCmdExportChart || command == kCmdExportPivot) RunSpreadsheetAddIn(doc, command);
  };
  InstallExportSheet(doc);
}

}  // namespace kes
