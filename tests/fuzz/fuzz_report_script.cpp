// libFuzzer target of the report script interpreter: the input is a
// script run over a small master table in the Xbase edition, with every
// message box answered Escape. A run ends in a built report, in silence
// (nothing readable) or with the invalid-parameter message, never in a
// crash. An even first byte puts a valid start (a Report section and a
// Record band) before the rest, so that most inputs reach the band keys.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/report_script.h"
#include "document/kes_doc.h"
#include "platform/edition.h"
#include "platform/paths.h"
#include "platform/tempfiles.h"
#include "platform/ui/scripted_host.h"
#include "samples/writers/dbf_writer.h"
#include "tests/fuzz/offscreen_app.h"

namespace {

std::string ordersTable() {
  using namespace kes::ixw;
  DbfLayout layout;
  layout.fields = {{"CUSTNO", 'C', 6}, {"TOTAL", 'N', 10, 2}, {"SHIPPED", 'D', 8}, {"PAID", 'L', 1}};
  auto rec = [](const char* cust, double total, int day) {
    return std::string(" ") + charValue(cust, 6) + numberValue(total, 10, 2) + dateValue(2024, 3, day) + "T";
  };
  return dbfFile(layout, {rec("C1", 10.5, 1), rec("C2", 20.25, 2)});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kes;
  if (size < 1) return 0;
  static const std::string folder = privateTempFolder();
  static const bool ready = [] {
    fuzz::startOffscreenApp();
    setEdition(Edition::Xbase);
    writeWholeFile(folder + "ORDERS.DBF", ordersTable());
    return true;
  }();
  (void)ready;

  std::string script;
  if (!(data[0] & 1)) script = "[Report]\r\nMasterTable=ORDERS.DBF\r\n[Record]\r\n";
  script.append(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string path = folder + "case.kss";
  writeWholeFile(path, script);

  auto doc = std::make_unique<CKesDoc>();
  doc->CreateReportObjects();
  CKesComposite* c = doc->composite();
  if (c->expr().StartExpressionEngine(kXbaseWorkAreaSize, kXbaseLongestString) != 0) std::abort();
  c->m_longCharLimit = 80;
  c->m_memoLimit = 30;
  int slot = -1;
  if (c->xbase().mfopen(folder + "ORDERS.DBF", &slot, true, nullptr) != 0) std::abort();
  doc->ApplyNewReportDefaults(false, false);  // as the new-report flow leaves it
  doc->m_scriptPath = path;
  ScriptedDialogHost host;
  for (int i = 0; i < 64; ++i) host.answerEscape();
  const bool built = RunReportScript(*doc);
  // A refused script ends with the invalid-parameter message or says
  // nothing at all.
  if (!built && !host.messages().empty() && host.messages().back().text.rfind("Invalid parameter", 0) != 0)
    std::abort();
  return 0;
}
