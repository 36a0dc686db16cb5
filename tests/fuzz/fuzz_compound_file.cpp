// libFuzzer target of whole report files: the storage layer opens the
// file, the summary information is parsed as far as it goes, and the
// document reads the report through its reader (every record handler),
// with every message box and dialog answered Escape or Cancel.
//
// The first byte chooses the form of the rest: odd, a whole file as it
// lies on disk; even, changes to a report file assembled at start-up
// (bytes 1-2 say where, the rest is XORed over the file's bytes from
// there), so that most inputs reach the records. Its bit 0x02 reads the
// input as a report of the Xbase edition; that edition's base report
// has a master table, its index, a scope and a relation over small
// tables written beside it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "document/kes_doc.h"
#include "document/rep_io.h"
#include "platform/compound_file.h"
#include "platform/edition.h"
#include "platform/tempfiles.h"
#include "platform/ui/scripted_host.h"
#include "output/font_table.h"
#include "reportfile/summary_info.h"
#include "samples/writers/dbf_writer.h"
#include "samples/writers/index_files.h"
#include "tests/fuzz/offscreen_app.h"

namespace {

void writeBytes(const std::string& path, const void* data, size_t size) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}

std::string readBytes(const std::string& path) {
  std::string out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    std::fclose(f);
  }
  return out;
}

void put(std::string& out, unsigned type, const std::string& body) {
  out += char(type & 0xFF);
  out += char(type >> 8);
  out += char(body.size() & 0xFF);
  out += char(body.size() >> 8);
  out += body;
}

std::string i32(int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[size_t(i)] = char((uint32_t(v) >> (8 * i)) & 0xFF);
  return s;
}

std::string counted(const std::string& s) { return s + std::string(1, '\0'); }

std::string commit(const std::string& path, const std::string& r) {
  using namespace kes;
  int error = 0;
  auto storage = CompoundFileWriter::Create(path, &error);
  if (!storage) return std::string();
  SummaryInformation info;
  info.title = "Fuzz";
  if (!WriteSummaryInfo(*storage, info, fileTimeOf(984146707)) || !storage->BeginStream("Contents") ||
      !storage->Write(r.data(), r.size()) || !storage->EndStream() || !storage->Commit())
    return std::string();
  return readBytes(path);
}

// An Xbase report over ORD (ORDNO, CUSTNO) in record order with a scope,
// and CUST (CUSTNO, NAME) related through an NTX on CUSTNO.
std::string baseXbaseReport(const std::string& folder) {
  namespace w = kes::ixw;
  w::DbfLayout ord{0x03, {{"ORDNO", 'C', 5}, {"CUSTNO", 'N', 6}}};
  w::DbfLayout cust{0x03, {{"CUSTNO", 'N', 6}, {"NAME", 'C', 10}}};
  const std::string o = w::dbfFile(ord, {w::recordBytes(false, {w::charValue("A0001", 5), w::numberValue(2, 6, 0)}),
                                         w::recordBytes(false, {w::charValue("A0002", 5), w::numberValue(1, 6, 0)})});
  const std::string c = w::dbfFile(cust, {w::recordBytes(false, {w::numberValue(1, 6, 0), w::charValue("ANN", 10)}),
                                          w::recordBytes(false, {w::numberValue(2, 6, 0), w::charValue("BOB", 10)})});
  const std::string x = w::ntxFile({{w::ntxNumberKey(1, 6, 0), 1}, {w::ntxNumberKey(2, 6, 0), 2}},
                                   {6, 0, false, "CUSTNO", {}});
  writeBytes(folder + "ord.dbf", o.data(), o.size());
  writeBytes(folder + "cust.dbf", c.data(), c.size());
  writeBytes(folder + "cust.ntx", x.data(), x.size());
  std::string r;
  put(r, 1, std::string("\x08\x02\xD1\x07\x03\x09\x0E\x05\x07Windows\0", 17));
  put(r, 30 | 0x4000, counted("ord.dbf"));
  put(r, 3, std::string(3, '\0'));
  put(r, 152, i32(1));
  put(r, 26, i32(1));
  put(r, 27, i32(2));
  put(r, 4 | 0x4000, counted("ORD"));
  put(r, 71, std::string(2, '\0'));
  put(r, 111, std::string("\x01\x20\x00", 3) + i32(4) + counted("CUSTNO") + counted("cust.dbf") + counted("cust.ntx") +
                  counted("CUST"));
  put(r, 2, "");
  return commit(folder + "base.kxb", r);
}

// A report file with the summary information and records of every kind
// the document reads: the base the even inputs change.
std::string baseReport(const std::string& path) {
  using namespace kes;
  std::string r;
  put(r, 1, std::string("\x08\x02\xD1\x07\x03\x09\x0E\x05\x07Windows\0", 17));
  put(r, 98 | 0x4000, std::string("Fuzz\0", 5));
  put(r, 97, std::string("\x00\x00\x01\x00", 4) + i32(183));
  put(r, 150, std::string(12, '\0') + std::string("a\0s\0m\0", 6) + i32(0) + std::string(2, '\0') + i32(-1) + i32(-1));
  put(r, 76, "Arial");
  put(r, 10, "\x05\x3C\x6E");
  put(r, 37, std::string("\x00\x19\x00", 3));
  put(r, 130, "\x01" + i32(0));
  put(r, 131, std::string("\x02\x02", 2) + i32(240));
  put(r, 132, std::string(1, '\0') + i32(0) + "\x03");
  put(r, 133, std::string(1, '\0') + i32(0) + "\x02");
  put(r, 17, std::string("\x01\x18\x02\x00out.prn\0", 12));
  put(r, 48, std::string("\x00\x90\x01\xFF\xFF\x01\x00\x01\x02", 9));
  put(r, 69, std::string(12, '\x10'));
  put(r, 93, std::string(5, '\0') + "\x05" + std::string(1, '\0') + "Avery");
  put(r, 136, std::string("\x0F\x00\x00\x00\x00\x01\"Bonn\0\x17\x00", 14));
  std::string part = std::string("\x1F\x00", 2) + i32(0) + i32(100) + i32(0) + i32(30) + i32(100) + i32(0);
  put(r, 126, part + std::string("\x00\x00\x02\x05\x01\x21Total\0", 12));
  put(r, 127, i32(0x100) + i32(10) + i32(0) + "\x20" + i32(30) + i32(200) + std::string("\x0F\x13\x02\x04\x05\x06\x01", 7));
  put(r, 146, i32(6) + i32(0x400) + i32(5) + i32(-10) + std::string(1, '\0') + i32(300) + i32(80) + i32(5) + i32(410) +
                  i32(305) + i32(490) + "\x02");
  put(r, 75, std::string("Laser\0PS\0LPT1:\0", 16));
  put(r, 2, "");
  return commit(path, r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kes;
  if (size < 1) return 0;
  static const std::string folder = privateTempFolder();
  static CKesDoc* sqlDoc = [] {
    fuzz::startOffscreenApp();
    setEdition(Edition::Sql);
    auto* d = new CKesDoc;
    d->CreateReportObjects();
    return d;
  }();
  static CKesDoc* xbaseDoc = [] {
    setEdition(Edition::Xbase);
    auto* d = new CKesDoc;
    d->CreateReportObjects();
    setEdition(Edition::Sql);
    return d;
  }();
  static const std::string sqlBase = baseReport(folder + "base.ksq");
  static const std::string xbaseBase = baseXbaseReport(folder);
  const bool xbase = data[0] & 2;
  CKesDoc* doc = xbase ? xbaseDoc : sqlDoc;
  const std::string& base = xbase ? xbaseBase : sqlBase;
  setEdition(xbase ? Edition::Xbase : Edition::Sql);

  std::string bytes;
  if ((data[0] & 1) || size < 3 || base.empty()) {
    bytes.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  } else {
    bytes = base;
    size_t at = (size_t(data[1]) | size_t(data[2]) << 8) * 8 % bytes.size();
    for (size_t i = 3; i < size && at < bytes.size(); ++i, ++at) bytes[at] = char(bytes[at] ^ data[i]);
  }
  const std::string path = folder + (xbase ? "case.kxb" : "case.ksq");
  writeBytes(path, bytes.data(), bytes.size());

  // The storage layer and the summary parse on their own.
  if (auto storage = CompoundFileReader::Open(path)) {
    std::string summary;
    if (storage->ReadStream("\005SummaryInformation", summary)) {
      SummaryInformation info;
      ReadSummaryInfo(summary, info);
    }
  }

  // The document's read: every box answered Escape, every dialog Cancel.
  ScriptedDialogHost host;
  for (int i = 0; i < 64; ++i) host.answerEscape();
  doc->repIO()->ReadFromStorage(path);
  doc->m_textItems.m_reportContent = 1;
  doc->FreeAllTextItems();
  doc->m_boxes.clear();
  doc->m_pictures.clear();
  doc->m_charts.clear();
  doc->composite()->m_criteria.clear();
  doc->composite()->FreeExportCommands();
  doc->output().m_FontTable.clear();
  doc->composite()->ClearDataModel();
  setEdition(Edition::Sql);
  return 0;
}
