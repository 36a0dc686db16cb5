/*
** The document's side of the files an output run writes (the rules are
** platform/output_file.h's): which files a run of the report reads, the
** check of a target with the message that names it, and the end of an
** output file, which replaces its target only when complete. The print
** command, the unattended print and every export type go through here.
*/
#include "composite/composite.h"
#include "document/kes_doc.h"
#include "document/print_job.h"
#include "model/table_slot.h"
#include "platform/edition.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "resources/strings.h"

namespace kes {

namespace {
enum : uint32_t {
  kStrReadByRun = 61860,
  kStrNotAFile = 61861,
  kStrNameTooLong = 61862,
  kStrProgramFolder = 61865,
  kStrProgramFile = 61866,
  kStrReadOnly = 1161,
  kStrCannotWrite = 1066,
};
}  // namespace

std::vector<std::string> CKesDoc::FilesReadByRun() const {
  std::vector<std::string> files;
  auto add = [&files](const std::string& path) {
    if (!path.empty()) files.push_back(path);
  };
  // A library's report is named by its entry: only a name that is a file
  // is the report's file.
  if (pathExists(m_pathName)) add(m_pathName);
  add(m_scriptPath);
  add(m_settings.libraryPath);
  for (std::string& f : DataFilesReadByRun()) files.push_back(std::move(f));
  return files;
}

std::vector<std::string> CKesDoc::DataFilesReadByRun() const {
  std::vector<std::string> files;
  auto add = [&files](const std::string& path) {
    if (!path.empty()) files.push_back(path);
  };
  if (const CKesComposite* c = composite()) {
    // The tables' paths as the slots hold them (a table's name in the SQL
    // edition).
    for (int i = 0; i < 100; ++i)
      if (const TableSlot* t = c->tableSlot(i)) add(t->path);
    TextFileSettings text;
    c->GetTextFileSettings(text);
    add(text.path);
    if (isXbase()) c->xbase().ListFilesRead(files);
  }
  return files;
}

bool CKesDoc::CheckOutputTarget(const std::string& target, OutputWriter writer) {
  uint32_t id = 0;
  switch (checkOutputTarget(target, FilesReadByRun(), writer)) {
    case OutputRefusal::None: return true;
    case OutputRefusal::ReadByRun: id = kStrReadByRun; break;
    case OutputRefusal::NotAFile: id = kStrNotAFile; break;
    case OutputRefusal::ProgramFolder: id = kStrProgramFolder; break;
    case OutputRefusal::ProgramFile: id = kStrProgramFile; break;
    case OutputRefusal::ReadOnly: id = kStrReadOnly; break;
    case OutputRefusal::NameTooLong: id = kStrNameTooLong; break;
  }
  messages().ShowErrorFormat(resourceString(id), target);
  return false;
}

bool CKesDoc::BeginOutputFile(OutputFile& out, const std::string& target, OutputWriter writer) {
  if (!CheckOutputTarget(target, writer)) return false;
  if (out.Create(target, writer)) return true;
  messages().ShowErrorFormat(resourceString(kStrCannotOpenFile), out.problem());
  return false;
}

bool CKesDoc::EndOutputFile(OutputFile& out, bool complete) {
  if (!out.active()) return true;
  // The run may have read the file since it began (a lookup names its
  // table or index only as it runs): such a file is refused still.
  if (complete && !CheckOutputTarget(out.target(), out.writer())) {
    out.Discard();
    return false;
  }
  if (complete && out.Commit()) return true;
  out.Discard();
  if (!out.failed()) return true;
  messages().ShowErrorFormat(resourceString(kStrCannotWrite), out.problem());
  return false;
}

}  // namespace kes
