// libFuzzer target of the Xbase edition's report records: a report with
// a master table, its index and scope, a lookup relation over an NTX and
// a scan relation over a key index is saved once; each input then
// damages its record stream and the document reads it. The read ends in
// one of its results with every message box answered Escape, never in a
// crash or a read outside a record.
//
// An odd first byte makes the rest the whole stream. An even one keeps
// the saved stream and writes the rest over it at the offset the next
// two bytes give, so that most inputs reach the relation and scope
// records with valid records around them.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "data/xbase/composite_xbase.h"
#include "data/xbase/link_key_index.h"
#include "document/kes_doc.h"
#include "document/rep_io.h"
#include "platform/compound_file.h"
#include "platform/edition.h"
#include "platform/paths.h"
#include "platform/tempfiles.h"
#include "platform/ui/scripted_host.h"
#include "samples/writers/dbf_writer.h"
#include "samples/writers/index_files.h"
#include "tests/fuzz/offscreen_app.h"

namespace {

using namespace kes;

int fieldPosition(CKesComposite& c, int slot, const char* name) {
  int i = 0;
  for (FieldRecord* f = c.firstField(); f; f = f->nextInList, ++i)
    if (f->fileSlot == slot && f->name == name) return i;
  return -1;
}

void prepareComposite(CKesDoc& doc) {
  doc.CreateReportObjects();
  CKesComposite* c = doc.composite();
  if (c->expr().StartExpressionEngine(kXbaseWorkAreaSize, kXbaseLongestString) != 0) std::abort();
  c->m_longCharLimit = 80;
  c->m_memoLimit = 30;
}

// The saved report's record stream, made once over tables in folder.
std::string savedStream(const std::string& folder) {
  using namespace ixw;
  DbfLayout ordLayout{0x03, {{"ORDNO", 'C', 5}, {"CUSTNO", 'N', 6}}};
  writeWholeFile(folder + "ORD.DBF", dbfFile(ordLayout, {recordBytes(false, {charValue("A0001", 5), numberValue(1, 6, 0)}),
                                                          recordBytes(false, {charValue("A0002", 5), numberValue(2, 6, 0)})}));
  DbfLayout custLayout{0x03, {{"CUSTNO", 'N', 6}, {"NAME", 'C', 10}}};
  writeWholeFile(folder + "CUST.DBF", dbfFile(custLayout, {recordBytes(false, {numberValue(2, 6, 0), charValue("BOB", 10)}),
                                                            recordBytes(false, {numberValue(1, 6, 0), charValue("ANN", 10)})}));
  writeWholeFile(folder + "CUST.NTX", ntxFile({{ntxNumberKey(1, 6, 0), 2}, {ntxNumberKey(2, 6, 0), 1}}, {6, 0, false, "CUSTNO", {}}));
  DbfLayout lineLayout{0x03, {{"ORDNO", 'C', 5}, {"TEXT", 'C', 8}}};
  writeWholeFile(folder + "LINE.DBF", dbfFile(lineLayout, {recordBytes(false, {charValue("A0001", 5), charValue("x1", 8)})}));
  writeWholeFile(folder + "ORD.NTX", ntxFile({{textKey("A0001", 5), 1}, {textKey("A0002", 5), 2}}, {5, 0, false, "ORDNO", {}}));

  CKesDoc doc;
  prepareComposite(doc);
  CKesComposite& c = *doc.composite();
  KesCompositeXbase& x = c.xbase();
  int ord = -1, cust = -1, line = -1;
  if (x.mfopen(folder + "ORD.DBF", &ord, true, "ORD") || x.mfopen(folder + "CUST.DBF", &cust, true, "CUST") ||
      x.mfopen(folder + "LINE.DBF", &line, true, "LINE"))
    std::abort();
  if (x.DefineRelation(cust, fieldPosition(c, ord, "CUSTNO"), folder + "CUST.NTX", 0, 0, 0, "") != 0) std::abort();
  XbaseFileSlot* s = x.fileSlot(line);
  s->keyIndexFlag = 1;
  s->keyExpression = "ORDNO";
  const std::string keyIndex = LinkKeyIndexPath("LINE");
  if (CreateLinkKeyIndex(s->path, s->keyExpression, keyIndex) != 0) std::abort();
  if (x.DefineRelation(line, fieldPosition(c, ord, "ORDNO"), keyIndex, 2, 0, 0, "") != 0) std::abort();
  if (x.OpenMasterIndex(folder + "ORD.NTX", 0, "") != 0 || x.AllocateScopeKeys() != 0) std::abort();
  const std::string path = folder + "saved.kxb";
  if (doc.repIO()->WriteToStorage(path) != 0) std::abort();
  auto reader = CompoundFileReader::Open(path);
  std::string bytes;
  if (!reader || !reader->ReadStream("Contents", bytes)) std::abort();
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static const std::string folder = privateTempFolder();
  static const std::string saved = [] {
    fuzz::startOffscreenApp();
    setEdition(Edition::Xbase);
    return savedStream(folder);
  }();

  std::string stream;
  const std::string input(reinterpret_cast<const char*>(data + 3), size - 3);
  if (data[0] & 1) {
    stream = std::string(reinterpret_cast<const char*>(data + 1), size - 1);
  } else {
    stream = saved;
    const size_t at = (size_t(data[1]) | size_t(data[2]) << 8) % (stream.size() + 1);
    stream.replace(at, std::min(input.size(), stream.size() - at), input);
  }
  const std::string path = folder + "case.kxb";
  {
    int error = 0;
    auto w = CompoundFileWriter::Create(path, &error);
    if (!w || !w->BeginStream("Contents") || !w->Write(stream.data(), stream.size()) || !w->EndStream() || !w->Commit())
      std::abort();
  }
  CKesDoc doc;
  prepareComposite(doc);
  ScriptedDialogHost host;
  for (int i = 0; i < 64; ++i) host.answerEscape();
  doc.repIO()->ReadFromStorage(path);
  return 0;
}
