// Report record streams from arbitrary bytes: the reader's loop must end
// in one of its results, never in a crash or a read outside its buffer;
// the same bytes as a summary-information stream are parsed as far as
// they go.
//
// An input whose first byte is even is a "Contents" stream (file form).
// An odd first byte puts the rest into a new chain of a report library
// and reads it in the library form.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unistd.h>

#include "reportfile/report_files.h"
#include "reportfile/report_reader.h"
#include "reportfile/summary_info.h"
#include "platform/tempfiles.h"

namespace {

// Touches every byte each handler is handed, so that a length beyond the
// buffer shows under the address sanitizer.
struct TouchingHost : kes::ReportReaderHost {
  unsigned sum = 0;
  void BeginRead() override {}
  void ResetReaderState(bool) override {}
  void ClearDataModel() override {}
  void InstallFieldDeletedCallback() override {}
  void RestoreFieldDeletedCallback() override {}
  int HandleRecord(kes::RecordHandler, uint32_t, const uint8_t* data, uint32_t length,
                   kes::ReadContext&) override {
    for (uint32_t i = 0; i < length; ++i) sum += data[i];
    return 0;
  }
  int FinishRecords(kes::ReadContext&) override { return 0; }
  void EndReadState() override {}
  void DiscardReport() override {}
  void ShowWarning(const std::string& text) override { sum += unsigned(text.size()); }
  void ShowError(const std::string& text) override { sum += unsigned(text.size()); }
  void SetWaitCursor(bool) override {}
  bool IsXbase() override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // In the process's private temporary folder, removed when the fuzzer ends.
  static const std::string path = kes::privateTempFolder() + "reader.kp6";
  TouchingHost host;
  kes::ReportFiles files;
  kes::ReportReader reader(host, files);
  if ((data[0] & 1) == 0) {
    kes::MemoryRecordSource source(data + 1, size - 1);
    reader.ReadReport(source, false);
  } else {
    std::remove(path.c_str());
    kes::LibraryHandle* h = files.CreateLibrary(path, kes::kLibShareDenyWrite, nullptr, kes::kLibraryReports, 512);
    if (!h) return 0;
    int32_t chain = files.AllocLibraryChain(h);
    if (chain && files.WriteLibraryEntry(h, uint32_t(size - 1), data + 1, true, false) == 0) {
      kes::LibraryRecordSource source(files, h, chain);
      reader.ReadReport(source, false);
    }
    files.CloseLibrary(h);
  }
  kes::SummaryInformation info;
  kes::ReadSummaryInfo(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), info);
  return 0;
}
