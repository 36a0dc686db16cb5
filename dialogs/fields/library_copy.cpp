/*
** Whole report entries of report libraries: copying an entry of the
** current library into another library, and the save information and
** comment of each entry that the library dialogs list.
**
** A copy is written into a new chain first; the destination's directory is
** changed only once the chain is complete, so a failed copy leaves the
** destination entry as it was and returns the new slots to the free list.
** Records are copied in their library form, byte for byte, whatever their
** length (up to the 65,535 bytes a record head can give).
*/
#include <vector>

#include "dialogs/fields/library_copy.h"

#include "document/kes_doc.h"
#include "reportfile/record_stream.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr uint32_t kWritingReport = 735;
constexpr uint32_t kOverwriteQuestion = 232;
constexpr uint32_t kCopyCaption = 316;
constexpr uint32_t kCommentRecord = 98;

// Reads one record of the chain at the handle's cursor: false when the
// head or the data cannot be read.
bool readRecord(ReportFiles& rf, LibraryHandle* h, uint8_t head[4], std::vector<uint8_t>& data) {
  if (rf.ReadLibraryEntry(h, 4, head) != 0) return false;
  data.resize(size_t(head[2] | head[3] << 8));
  return data.empty() || rf.ReadLibraryEntry(h, uint32_t(data.size()), data.data()) == 0;
}

uint32_t typeOf(const uint8_t head[4]) { return uint32_t(head[0] | head[1] << 8); }

}  // namespace

int CopyLibraryRecords(ReportFiles& rf, LibraryHandle* source, int32_t sourceFirst, LibraryHandle* target,
                       int32_t targetFirst) {
  rf.SeekLibraryChain(source, sourceFirst);
  rf.SeekLibraryChain(target, targetFirst);
  std::vector<uint8_t> data;
  bool ok = true;
  for (bool first = true;; first = false) {
    uint8_t head[4];
    if (!readRecord(rf, source, head, data) || (first && typeOf(head) != 1) ||
        rf.WriteLibraryEntry(target, 4, head, false, false) != 0 ||
        (!data.empty() && rf.WriteLibraryEntry(target, uint32_t(data.size()), data.data(), false, false) != 0)) {
      ok = false;
      break;
    }
    if (typeOf(head) == kRecordEnd) break;
  }
  if (ok) return 0;
  // The error that stopped the copy is the one reported.
  const int error = rf.LibraryError;
  rf.FreeLibraryChain(target, targetFirst);
  rf.LibraryError = error;
  return 1;
}

void CopyLibraryReport(CKesDoc& doc, const std::string& targetPath, std::string_view sourceName,
                       std::string_view targetName) {
  ReportFiles& rf = doc.reportFiles();
  KesDocDialogs& dialogs = doc.dialogs();
  dialogs.SetWaitCursor(true);
  auto report = [&] {
    dialogs.DefaultBeep();
    doc.messages().ShowErrorFormat(resourceString(kWritingReport), rf.LibraryErrorText());
  };
  LibraryHandle* source = rf.m_pReportLibrary;
  LibraryDirectoryNode* found = source ? rf.FindLibraryEntry(source, sourceName) : nullptr;
  if (!found) {
    report();
    dialogs.SetWaitCursor(false);
    return;
  }
  const int32_t sourceFirst = found->firstSlot;
  ReportFiles::FreeLibraryNodes(found);

  std::string path = targetPath;
  LibraryHandle* target = nullptr;
  if (!doc.OpenReportLibrary(path, &target, 1, nullptr)) {
    dialogs.SetWaitCursor(false);
    return;
  }
  LibraryDirectoryNode* node = rf.FindLibraryEntry(target, targetName);
  const bool existed = node != nullptr;
  bool failed = false;
  if (existed) {
    const std::string question = formatMessageText(resourceString(kOverwriteQuestion), {std::string(targetName)});
    if (doc.messages().ShowMessageDialog(dialogs.MainWindow(), question, resourceString(kCopyCaption), kMsgYesNo) != kIdYes) {
      ReportFiles::FreeLibraryNodes(node);
      node = nullptr;
    }
  } else if (rf.LibraryError == kLibErrNoSuchName) {
    node = new LibraryDirectoryNode;
    node->SetName(targetName);
  } else {
    failed = true;
  }
  if (node) {
    const int32_t chain = rf.AllocLibraryChain(target);
    if (chain == 0) {
      failed = true;
    } else if (CopyLibraryRecords(rf, source, sourceFirst, target, chain) != 0) {
      failed = true;
    } else if (existed) {
      const int32_t old = node->firstSlot;
      node->firstSlot = chain;
      failed = rf.UpdateLibraryEntrySlot(target, node) != 0 || rf.FreeLibraryChain(target, old) != 0;
    } else {
      node->firstSlot = chain;
      if (rf.AddLibraryEntry(target, node) != 0) {
        failed = true;
        const int error = rf.LibraryError;
        rf.FreeLibraryChain(target, chain);
        rf.LibraryError = error;
      }
    }
  }
  if (failed) report();
  ReportFiles::FreeLibraryNodes(node);
  // Closing writes the destination's pages back.
  if (rf.CloseLibrary(target) != 0 && !failed) report();
  dialogs.SetWaitCursor(false);
}

int ReadLibraryEntryInfo(ReportFiles& rf, LibraryHandle* library, LibraryDirectoryNode* first) {
  std::vector<uint8_t> data;
  for (LibraryDirectoryNode* node = first; node; node = node->next) {
    delete node->info;
    node->info = new LibraryEntryInfo;
    delete node->comment;
    node->comment = nullptr;
    rf.SeekLibraryChain(library, node->firstSlot);
    uint8_t head[4];
    if (!readRecord(rf, library, head, data)) continue;
    LibraryEntryInfo& info = *node->info;
    if (typeOf(head) == 1 && data.size() >= 9) {
      info.year = int32_t(data[2] | data[3] << 8);
      info.month = data[4];
      info.day = data[5];
      info.hour = data[6];
      info.minute = data[7];
      info.second = data[8];
      for (size_t i = 9; i < data.size() && data[i]; ++i) info.userId += char(data[i]);
    }
    if (!readRecord(rf, library, head, data)) continue;
    if ((typeOf(head) & ~kRecordTextFlag) == kCommentRecord && !data.empty() && data[0] != 0) {
      std::string text;
      for (size_t i = 0; i < data.size() && data[i]; ++i) text += char(data[i]);
      node->comment = new std::string(std::move(text));
    }
  }
  return 0;
}

}  // namespace kes
