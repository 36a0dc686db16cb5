// A report of the Xbase edition saved and opened again keeps its master
// table, master index, scope and relations: the reopened report walks the
// same records, and what it writes again is what was written. Damaged
// master, scope and relation records end the read with the reader's
// message.
#include <QWidget>

#include <filesystem>
#include <set>

#include "dialogs/xbase/container_table_dialog.h"
#include "dialogs/report/new_report_flow.h"
#include "dialogs/xbase/relations_dialog.h"
#include "data/xbase/link_key_index.h"
#include "document/linked_indexes.h"
#include "document/rep_io.h"
#include "platform/compound_file.h"
#include "platform/paths.h"
#include "platform/tempfiles.h"
#include "platform/ui/dialog.h"
#include "platform/ui/scripted_host.h"
#include "tests/data/xbase/relation_fixture.h"
#include "tests/reportfile/writer_fixture.h"

using namespace kes;
using namespace kes::test;

namespace {

struct XbaseReport : RelatedOnScreen {
  std::string ordIndex;

  // ORD, CUST, LINE and NOTE with an NTX of ORD on ORDNO; CUST a lookup
  // and LINE a scan of ORD.
  void makeReport() {
    makeTables(kSampleOrders, kSampleCustomers, kSampleLines, kSampleNotes);
    std::vector<ixw::KeyEntry> keys;
    for (size_t i = 0; i < kSampleOrders.size(); ++i)
      keys.push_back({ixw::textKey(kSampleOrders[i].first, 5), uint32_t(i + 1)});
    ordIndex = write("ord.ntx", ixw::ntxFile(keys, {5, 0, false, "ORDNO", {}}));
    ASSERT_EQ(relate(cust, ord, "CUSTNO", custIndex, 0, kRelNoMatchBlank), 0);
    ASSERT_EQ(relate(line, ord, "ORDNO", lineIndex, 2, kRelNoMatchSkip), 0);
  }

  std::vector<std::string> walkValues() {
    std::vector<std::string> out;
    if (prepare() != 0) return {"prepare failed"};
    int status;
    while ((status = x().mfrdnext(nullptr, nullptr, 0)) == 0 && out.size() < 50)
      out.push_back(text("ORDNO", 0) + "|" + text("NAME", slotOf("CUST")) + "|" + text("TEXT", slotOf("LINE")));
    out.push_back("status " + std::to_string(status));
    x().ReleaseRunBuffers();
    return out;
  }
  int slotOf(const char* alias) {
    for (int i = 0; i < kFileSlots; ++i)
      if (XbaseFileSlot* s = x().fileSlot(i); s && std::string(s->alias) == alias) return i;
    return -1;
  }

  std::string save(const std::string& name) {
    const std::string path = dir + "/" + name;
    EXPECT_EQ(doc.repIO()->WriteToStorage(path), 0);
    return path;
  }
  // The Xbase engine's own records of a report file, in order.
  static std::vector<std::string> xbaseRecords(const std::string& path) {
    static const std::set<unsigned> kTypes = {3, 4, 24, 25, 26, 27, 28, 29, 30, 47, 52, 71, 111, 112, 143, 144, 148, 152, 153};
    std::vector<std::string> out;
    for (const Record& r : splitRecords(contents(path)))
      if (kTypes.count(r.type & 0x3FFF)) out.push_back(std::to_string(r.type) + ":" + r.data);
    return out;
  }
  static std::string contents(const std::string& path) {
    auto storage = CompoundFileReader::Open(path);
    std::string bytes;
    if (storage) storage->ReadStream("Contents", bytes);
    return bytes;
  }
  static void writeContents(const std::string& path, const std::string& bytes) {
    int error = 0;
    auto w = CompoundFileWriter::Create(path, &error);
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->BeginStream("Contents"));
    ASSERT_TRUE(w->Write(bytes.data(), bytes.size()));
    ASSERT_TRUE(w->EndStream());
    ASSERT_TRUE(w->Commit());
  }
  static unsigned masterRecordType(const std::string& path) {
    for (const Record& r : splitRecords(contents(path)))
      if ((r.type & 0xBFFF) == 30 || (r.type & 0xBFFF) == 52) return r.type & 0xBFFF;
    return 0;
  }
  std::vector<std::string> shown() const {
    std::vector<std::string> out;
    for (const auto& m : host->messages()) out.push_back(m.text);
    return out;
  }
  // The records of a written report with those of type t replaced.
  static std::string replaced(const std::string& bytes, uint32_t t, const std::string& body) {
    std::string out;
    for (const Record& r : splitRecords(bytes)) {
      const std::string b = (r.type & 0xBFFF) == t ? body : r.data;
      const uint32_t type = r.type;
      out += char(type & 0xFF);
      out += char(type >> 8);
      out += char(b.size() & 0xFF);
      out += char(b.size() >> 8);
      out += b;
    }
    return out;
  }
};

}  // namespace

TEST_F(XbaseReport, SavedAndReopenedWithIndexScopeAndRelationsWalksTheSameRecords) {
  makeReport();
  ASSERT_EQ(x().OpenMasterIndex(ordIndex, 0, ""), 0);
  ASSERT_EQ(x().AllocateScopeKeys(), 0);
  std::memcpy(x().m_scopeLowKey.data(), "A0002", 5);
  std::memcpy(x().m_scopeHighKey.data(), "A0003", 5);
  const std::vector<std::string> before = walkValues();
  // A0002 has no lines: the scan skips it.
  ASSERT_EQ(before, (std::vector<std::string>{"A0003|BOB|y1", "status 3075"}));

  const std::string first = save("orders.kxb");
  doc.m_szCurrentFilePath = dir + "/orders.kxb";
  ASSERT_EQ(doc.OnOpenDocument(first), 1);
  EXPECT_TRUE(shown().empty()) << shown()[0];
  ASSERT_NE(x().fileSlot(0), nullptr);
  EXPECT_EQ(x().fileSlot(0)->path, dir + "/ord.dbf");
  EXPECT_EQ(x().fileSlot(0)->indexName, ordIndex);
  EXPECT_EQ(x().m_masterKeyType, 'C');
  EXPECT_EQ(walkValues(), before);

  // Written again, the records are the same.
  EXPECT_EQ(xbaseRecords(save("again.kxb")), xbaseRecords(first));
}

TEST_F(XbaseReport, RecordOrderScopeAndARelationByRecordNumberComeBack) {
  makeTables(kSampleOrders, kSampleCustomers, kSampleLines, kSampleNotes);
  // NOTE's record n goes with the order whose customer number is n.
  ASSERT_EQ(x().DefineRelation(note, position(ord, "CUSTNO"), std::string(1, char(0xFF)), 0, kRelNoMatchBlank, 0, ""),
            0);
  x().m_scopeStart = 2;
  x().m_scopeEnd = 3;
  x().m_scopeLowField = position(ord, "CUSTNO");
  auto values = [&] {
    std::vector<std::string> out;
    EXPECT_EQ(prepare(), 0);
    while (x().mfrdnext(nullptr, nullptr, 0) == 0 && out.size() < 10)
      out.push_back(text("ORDNO", 0) + "|" + text("TEXT", slotOf("NOTE")));
    x().ReleaseRunBuffers();
    return out;
  };
  const std::vector<std::string> before = values();
  ASSERT_EQ(before, (std::vector<std::string>{"A0002|", "A0003|n2"}));
  // Saved away from its tables: the master is stored by its full path.
  const std::string elsewhere = scratchDir("xbase-elsewhere");
  const std::string first = elsewhere + "/byrecord.kxb";
  ASSERT_EQ(doc.repIO()->WriteToStorage(first), 0);
  ASSERT_EQ(masterRecordType(first), 52u);
  ASSERT_EQ(doc.OnOpenDocument(first), 1);
  EXPECT_TRUE(shown().empty()) << shown()[0];
  EXPECT_EQ(x().m_scopeStart, 2u);
  EXPECT_EQ(x().m_scopeEnd, 3u);
  EXPECT_EQ(x().m_scopeLowField, position(0, "CUSTNO"));
  EXPECT_EQ(values(), before);
  ASSERT_EQ(doc.repIO()->WriteToStorage(elsewhere + "/again.kxb"), 0);
  EXPECT_EQ(xbaseRecords(elsewhere + "/again.kxb"), xbaseRecords(first));
}

TEST_F(XbaseReport, ATableMovedWithItsReportIsFoundInTheReportsFolder) {
  makeReport();
  ASSERT_EQ(masterRecordType(save("moved.kxb")), 30u);
  // The whole folder moves: the stored paths name the old one.
  const std::string moved = dir + "-moved";
  ASSERT_EQ(std::rename(dir.c_str(), moved.c_str()), 0);
  ASSERT_EQ(doc.OnOpenDocument(moved + "/moved.kxb"), 1);
  EXPECT_TRUE(shown().empty()) << shown()[0];
  EXPECT_EQ(x().fileSlot(0)->path, moved + "/ord.dbf");
  EXPECT_EQ(x().fileSlot(slotOf("CUST"))->path, moved + "/cust.dbf");
  EXPECT_EQ(walkValues(), (std::vector<std::string>{"A0001|ANN|x1", "A0001|ANN|x2", "A0003|BOB|y1", "status 3075"}));
  ASSERT_EQ(std::rename(moved.c_str(), dir.c_str()), 0);
}

TEST_F(XbaseReport, DamagedMasterScopeAndRelationRecordsEndTheRead) {
  makeReport();
  const std::string good = contents(save("good.kxb"));
  std::string relation;
  for (const Record& r : splitRecords(good))
    if ((r.type & 0xBFFF) == 111) relation = r.data;
  ASSERT_FALSE(relation.empty());
  std::string unknownTable = relation;
  unknownTable[2] = char(77);  // the link field's table was never read
  struct Case {
    const char* name;
    uint32_t type;
    std::string body;
  } cases[] = {
      {"cut relation", 111, relation.substr(0, 9)},
      {"relation without its texts", 111, relation.substr(0, 7)},
      {"unknown link table", 111, unknownTable},
      {"cut index record", 3, std::string("C", 1)},
      {"cut scope start", 26, std::string("\x01\x00", 2)},
      {"cut scope field", 152, std::string("\x01", 1)},
      {"cut match length", 71, std::string("\x01", 1)},
      // A master name hidden or cut by a zero byte, not an empty one.
      {"master name after a zero", 30, std::string(1, '\0') + dir + "/ord.dbf" + std::string(1, '\0')},
      {"master name cut by a zero", 30, dir + std::string(1, '\0') + "/ord.dbf" + std::string(1, '\0')},
  };
  ASSERT_EQ(masterRecordType(dir + "/good.kxb"), 30u);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    host->clearMessages();
    std::string bytes = replaced(good, k.type, k.body);
    if (k.type == 26 || k.type == 152) {
      // Scope records come only with record order or a set field: append
      // the damaged one after the alias.
      std::string out;
      for (const Record& r : splitRecords(good)) {
        out += char(r.type & 0xFF);
        out += char(r.type >> 8);
        out += char(r.data.size() & 0xFF);
        out += char(r.data.size() >> 8);
        out += r.data;
        if ((r.type & 0xBFFF) == 4) {
          out += char(k.type);
          out += char(0);
          out += char(k.body.size());
          out += char(0);
          out += k.body;
        }
      }
      bytes = out;
    }
    const std::string path = dir + "/bad.kxb";
    writeContents(path, bytes);
    EXPECT_EQ(doc.repIO()->ReadFromStorage(path), -1);
    EXPECT_EQ(shown(), std::vector<std::string>{"Error reading report"});
  }
  // An index record before any master record: not a report of ours.
  std::string early;
  early += good.substr(0, 4 + size_t(uint8_t(good[2]) | uint8_t(good[3]) << 8));
  early += std::string("\x03\x00\x03\x00\x00\x00\x00", 7);
  early += std::string("\x02\x00\x00\x00", 4);
  const std::string path = dir + "/early.kxb";
  writeContents(path, early);
  EXPECT_EQ(doc.repIO()->ReadFromStorage(path), 4);
}

TEST_F(XbaseReport, StoredKeyTypeAndScopeKeysAreCheckedAgainstTheIndexFound) {
  makeReport();
  ASSERT_EQ(x().OpenMasterIndex(ordIndex, 0, ""), 0);
  ASSERT_EQ(x().AllocateScopeKeys(), 0);
  std::memcpy(x().m_scopeLowKey.data(), "A0002", 5);
  const std::string good = contents(save("keys.kxb"));
  std::string index;
  for (const Record& r : splitRecords(good))
    if (r.type == 3) index = r.data;
  ASSERT_EQ(index.substr(0, 3), std::string("C\x06\0", 3));
  struct Case {
    const char* name;
    char keyType;
    std::string lowKey;    // record 24 as stored
    bool indexKept;
    std::string expected;  // the low key read
  } cases[] = {
      {"this writer's key", 'C', std::string("A0002\0\0\x01", 8), true, "A0002"},
      // An older writer's key has no final 1 and is an OEM text.
      {"older key", 'C', std::string("\x81X\0\0\0\0", 6), true, "\xFCX"},
      {"datetime on NTX", 'A', std::string("A0002\0\0\x01", 8), false, ""},
      {"date of 5 characters on NTX", 'D', std::string("A0002\0\0\x01", 8), false, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    host->clearMessages();
    std::string stored = index;
    stored[0] = k.keyType;
    writeContents(dir + "/patched.kxb", replaced(replaced(good, 3, stored), 24, k.lowKey));
    ASSERT_EQ(doc.repIO()->ReadFromStorage(dir + "/patched.kxb"), 0);
    EXPECT_EQ(x().fileSlot(0)->index != nullptr, k.indexKept);
    if (k.indexKept) {
      EXPECT_TRUE(shown().empty());
      EXPECT_EQ(std::string(x().m_scopeLowKey.c_str()), k.expected);
    } else {
      // The report opens in record order with the warning.
      EXPECT_EQ(shown(), std::vector<std::string>{"Master index discrepancy"});
      EXPECT_EQ(x().m_masterKeyType, 0);
      EXPECT_EQ(x().m_scopeEnd, kScopeEndAll);
    }
  }
}

TEST_F(XbaseReport, ExportCommandsReadFromAReportAreWrittenBack) {
  makeReport();
  const int slot = c->AddExportCommand("Ledger", "ledger.so");
  ASSERT_GE(slot, 0);
  const std::string data = "\x01\x02settings";
  ASSERT_EQ(c->SetExportCommandData(slot, int(data.size()), data.data()), 0);
  const std::string first = save("export.kxb");
  c->FreeExportCommands();
  ASSERT_EQ(doc.OnOpenDocument(first), 1);
  const ExportCommand* e = c->GetExportCommand(slot);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(std::string(e->source), "ledger.so");
  EXPECT_EQ(std::string(e->data.begin(), e->data.end()), data);
  auto commands = [&](const std::string& path) {
    std::vector<std::string> out;
    for (const Record& r : splitRecords(contents(path)))
      if (r.type == 103) out.push_back(r.data);
    return out;
  };
  EXPECT_EQ(commands(save("export2.kxb")), commands(first));
  EXPECT_EQ(commands(first).size(), 1u);
}

TEST_F(XbaseReport, ATableOpenWithoutARelationComesBackWithItsFields) {
  makeReport();  // NOTE is open, related to nothing
  ASSERT_LT(x().fileSlot(note)->linkField, 0);
  ASSERT_EQ(doc.OnOpenDocument(save("unrelated.kxb")), 1);
  EXPECT_TRUE(shown().empty()) << shown()[0];
  const int reopened = slotOf("NOTE");
  ASSERT_GE(reopened, 0);
  EXPECT_EQ(x().fileSlot(reopened)->path, dir + "/note.dbf");
  EXPECT_LT(x().fileSlot(reopened)->linkField, 0);
  EXPECT_EQ(fields(reopened).size(), 2u);
  // The relations around it walk as before.
  EXPECT_EQ(walkValues(), (std::vector<std::string>{"A0001|ANN|x1", "A0001|ANN|x2", "A0003|BOB|y1", "status 3075"}));
  EXPECT_EQ(xbaseRecords(save("unrelated2.kxb")), xbaseRecords(dir + "/unrelated.kxb"));
}

TEST_F(XbaseReport, ACalculatedLinkFieldWrittenAfterItsRelationIsFound) {
  ASSERT_EQ(c->expr().StartExpressionEngine(kXbaseWorkAreaSize, kXbaseLongestString), 0);
  makeTables(kSampleOrders, kSampleCustomers, kSampleLines, kSampleNotes);
  FieldRecord* calc = c->CreateCalcFromText("CUSTCALC", "ORD::CUSTNO", false, nullptr);
  ASSERT_NE(calc, nullptr);
  ASSERT_EQ(x().DefineRelation(cust, c->IndexOfField(calc), custIndex, 0, kRelNoMatchBlank, 0, ""), 0);
  const std::string first = save("calclink.kxb");
  // The calculation's record moved after the relation's, where a report
  // may hold it.
  std::string bytes, calcRecord;
  auto put = [&](std::string& out, const Record& r) {
    out += char(r.type & 0xFF);
    out += char(r.type >> 8);
    out += char(r.data.size() & 0xFF);
    out += char(r.data.size() >> 8);
    out += r.data;
  };
  for (const Record& r : splitRecords(contents(first))) {
    const unsigned t = r.type & 0xBFFF;
    const bool names = r.data.find("CUSTCALC") != std::string::npos;
    if (names && (t == 6 || t == 109 || t == 124)) {
      put(calcRecord, r);
      continue;
    }
    put(bytes, r);
    if (names && t == 111) bytes += "@CALC@";
  }
  ASSERT_FALSE(calcRecord.empty());
  ASSERT_NE(bytes.find("@CALC@"), std::string::npos);
  bytes.replace(bytes.find("@CALC@"), 6, calcRecord);
  writeContents(dir + "/moved.kxb", bytes);

  ASSERT_EQ(doc.OnOpenDocument(dir + "/moved.kxb"), 1);
  EXPECT_TRUE(shown().empty()) << shown()[0];
  const FieldRecord* link = c->FieldByIndex(uint32_t(x().fileSlot(slotOf("CUST"))->linkField));
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->name, "CUSTCALC");
  EXPECT_TRUE(link->isCalculated());
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
    EXPECT_FALSE(f->options & kOptDoubtfulRelation) << f->name;
  EXPECT_EQ(xbaseRecords(save("calclink2.kxb")), xbaseRecords(first));
}

TEST_F(XbaseReport, AContainerTableIsChosenSavedAndFoundAgainByItsName) {
  const std::string fixtures = std::string(KES_FIXTURES) + "/tables/dbc/";
  for (const char* name : {"pysales.dbc", "pysales.dct", "pycust.dbf", "pyord.dbf"}) {
    std::string bytes;
    ASSERT_TRUE(readWholeFile(fixtures + name, bytes));
    std::filesystem::create_directories(dir + "/dbc");
    writeFile(dir + "/dbc/" + name, bytes);
  }
  doc.m_reportDialogs.containerTable = RunContainerTableDialog;
  int listed = 0;
  host->onDialog("DBCTable", [&](Dialog& d) {
    listed = d.count(200);
    EXPECT_EQ(d.itemText(200, 1), "orders");
    d.userSelect(200, 1);
    d.userClick(kIdOk);
  });
  ASSERT_TRUE(PromptMasterFile(doc, dir + "/dbc/pysales.dbc", false));
  EXPECT_EQ(listed, 2);
  EXPECT_TRUE(doc.xbase().m_containerMode);
  ASSERT_EQ(open(doc.m_newMasterName, &ord, "ORDERS"), 0);
  EXPECT_EQ(x().fileSlot(0)->containerName, "orders");
  EXPECT_TRUE(field("order_number"));
  EXPECT_EQ(c->tableFilePath(0), "orders");

  // Read again, the table is found through the container by its name.
  const std::string first = save("container.kxb");
  c->xbase().CloseFileSlot(0, true);
  doc.xbase().FreeContainerTableList();
  host->onDialog("DBCTable", [](Dialog&) { ADD_FAILURE() << "no choice while a report is read"; });
  ASSERT_EQ(doc.OnOpenDocument(first), 1);
  EXPECT_TRUE(shown().empty()) << shown()[0];
  ASSERT_NE(x().fileSlot(0), nullptr);
  EXPECT_EQ(std::filesystem::path(x().fileSlot(0)->path).lexically_normal(), dir + "/dbc/pyord.dbf");
  EXPECT_TRUE(field("ordered_by"));
  EXPECT_EQ(c->tableFilePath(0), "orders");
}

// A needed field the master table no longer has is warned about with the
// table's path, not the number of its slot.
TEST_F(XbaseReport, AFieldNoLongerInTheMasterTableNamesTheTable) {
  makeReport();
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) f->kind |= kKindNeeded;
  std::string bytes = contents(save("names.kxb"));
  ASSERT_NE(bytes.find("ORDNO"), std::string::npos);
  bytes.replace(bytes.find("ORDNO"), 5, "ORDNX");
  writeContents(dir + "/gone.kxb", bytes);
  host->answer(1);  // OK: the report opens without the field
  EXPECT_EQ(doc.OnOpenDocument(dir + "/gone.kxb"), 1);
  EXPECT_EQ(shown(), std::vector<std::string>{"Character field 'ORDNX' is no longer in database '" + dir + "/ord.dbf'"});
}

// A relation through a key index is saved with its expression and the
// index's name by its alias; opened again, the empty key index is made in
// the private temporary folder and the build before the run fills it. An
// expression that makes no key gives the message and ends the read.
TEST_F(XbaseReport, AKeyIndexRelationComesBackAndIsBuiltBeforeTheRun) {
  makeTables(kSampleOrders, kSampleCustomers, kSampleLines, kSampleNotes);
  XbaseFileSlot* s = x().fileSlot(cust);
  s->keyIndexFlag = 1;
  s->keyExpression = "CUSTNO";
  const std::string keyIndex = LinkKeyIndexPath("CUST");
  ASSERT_EQ(CreateLinkKeyIndex(s->path, s->keyExpression, keyIndex), 0);
  ASSERT_EQ(relate(cust, ord, "CUSTNO", keyIndex, 0, kRelNoMatchBlank), 0);
  ASSERT_EQ(relate(line, ord, "ORDNO", lineIndex, 2, kRelNoMatchSkip), 0);
  ASSERT_TRUE(BuildLinkedIndexes(doc));
  const std::vector<std::string> before = walkValues();
  ASSERT_EQ(before, (std::vector<std::string>{"A0001|ANN|x1", "A0001|ANN|x2", "A0003|BOB|y1", "status 3075"}));

  const std::string saved = save("keyed.kxb");
  const std::string bytes = contents(saved);
  EXPECT_NE(bytes.find("CUST.kesx"), std::string::npos);
  EXPECT_EQ(bytes.find(privateTempFolder()), std::string::npos);
  std::remove(keyIndex.c_str());

  // A stale file under the key index's name is replaced: the read builds
  // the index from the table and the walk needs no further build.
  kes::test::writeFile(keyIndex, "stale");
  ASSERT_EQ(doc.OnOpenDocument(saved), 1);
  EXPECT_TRUE(shown().empty()) << shown()[0];
  const int reopened = slotOf("CUST");
  ASSERT_GT(reopened, 0);
  EXPECT_EQ(x().fileSlot(reopened)->keyIndexFlag, 1);
  EXPECT_EQ(x().fileSlot(reopened)->keyExpression, "CUSTNO");
  EXPECT_EQ(x().fileSlot(reopened)->indexName, keyIndex);
  EXPECT_EQ(walkValues(), before);
  ASSERT_TRUE(BuildLinkedIndexes(doc));
  EXPECT_EQ(xbaseRecords(save("keyed-again.kxb")), xbaseRecords(saved));

  // The stored expression names no field of the table.
  const std::string bad = dir + "/bad.kxb";
  writeContents(bad, replaced(bytes, 148, std::string("CUSTNX") + '\0'));
  host->clearMessages();
  EXPECT_NE(doc.OnOpenDocument(bad), 1);
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0], "Unable to create Vantry file " + keyIndex + ", Key Expression: CUSTNX (the key expression makes no "
                       "key of " + dir + "/cust.dbf)");
}

// A scope set through the master table's settings comes back from the
// report file with its texts as entered: a character scope, and a numeric
// scope on a binary key whose record carries "1.50", not the number.
TEST_F(XbaseReport, MasterScopeTextsComeBackAsEntered) {
  makeReport();
  ixw::TagSpec tag;
  tag.name = "CUSTNO";
  for (size_t i = 0; i < kSampleOrders.size(); ++i)
    tag.entries.push_back({ixw::foxDoubleKey(kSampleOrders[i].second), uint32_t(i + 1)});
  std::sort(tag.entries.begin(), tag.entries.end(), [](auto& a, auto& b) { return a.key < b.key; });
  tag.fox.keyLength = 8;
  tag.fox.type = 'N';
  tag.fox.expression = "CUSTNO";
  const std::string cdx = write("ord.cdx", ixw::cdxFile({tag}));
  struct Case {
    std::string index, tag;
    uint32_t keyType;
    const char *start, *end;
    std::vector<std::string> walked;
  };
  const std::vector<Case> cases = {
      {ordIndex, "", kKeyTypeCharacter, "A0002", "A0003", {"A0003|BOB|y1", "status 3075"}},
      {cdx, "CUSTNO", kKeyTypeNumeric, "1.50", "", {"A0003|BOB|y1", "status 3075"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.start);
    MasterTableSettings settings;
    c->GetMasterTableSettings(settings);
    settings.indexPath = k.index;
    settings.tag = k.tag;
    settings.keyType = k.keyType;
    settings.startText = k.start;
    settings.endText = k.end;
    ASSERT_EQ(c->ValidateMasterTableSettings(settings), 0);
    c->ApplyMasterTableSettings(settings);
    c->FreeValueBuffers();
    EXPECT_EQ(walkValues(), k.walked);
    const std::string path = save("scoped.kxb");
    bool carried = false;
    for (const Record& r : splitRecords(contents(path)))
      if ((r.type & 0x3FFF) == 28) carried = r.data.rfind(k.start, 0) == 0;
    EXPECT_EQ(carried, k.keyType == kKeyTypeNumeric);
    doc.m_szCurrentFilePath = path;
    ASSERT_EQ(doc.OnOpenDocument(path), 1);
    EXPECT_TRUE(shown().empty()) << shown()[0];
    EXPECT_EQ(x().fileSlot(0)->indexName, k.index);
    EXPECT_EQ(x().m_masterKeyType, k.keyType == kKeyTypeNumeric ? 'N' : 'C');
    EXPECT_EQ(c->GetScopeText(false), k.start);
    EXPECT_EQ(c->GetScopeText(true), k.end);
    c->FreeValueBuffers();
    EXPECT_EQ(walkValues(), k.walked);
  }
}

// A master index tag saved in the report and missing from the index: the
// status bar says so and the user picks another tag of the index, which
// the report then walks by.
TEST_F(XbaseReport, AMissingSavedTagIsChosenAgainFromTheIndex) {
  InstallXbaseDialogs(doc);
  makeReport();
  std::vector<ixw::KeyEntry> byOrder, byCustomer;
  for (size_t i = 0; i < kSampleOrders.size(); ++i) {
    byOrder.push_back({ixw::textKey(kSampleOrders[i].first, 5), uint32_t(i + 1)});
    byCustomer.push_back({ixw::textKey(std::to_string(kSampleOrders[i].second), 5), uint32_t(i + 1)});
  }
  ixw::FoxSpec orderKey{5, 'C', false, false, "ORDNO", {}};
  ixw::FoxSpec customerKey{5, 'C', false, false, "STR(CUSTNO,5)", {}};
  const std::string cdx = write("ord.cdx", ixw::cdxFile({{"ORDNO", byOrder, orderKey}, {"BYCUST", byCustomer, customerKey}}));
  ASSERT_EQ(x().OpenMasterIndex(cdx, 0, "ORDNO"), 0);
  const std::vector<std::string> before = walkValues();
  std::string prompt;
  doc.repIO()->tablePaths().m_pathLinks.SetPrompt = [&prompt](const std::string& text) { prompt = text; };
  const std::string bytes = contents(save("tagged.kxb"));
  writeContents(dir + "/gone.kxb", replaced(bytes, 47, std::string("GONE") + '\0'));

  std::vector<std::string> offered;
  host->onDialog("DGetTag", [&](Dialog& d) {
    for (int i = 0; i < d.count(200); ++i) offered.push_back(d.itemText(200, i));
    d.userSelect(200, d.findStringExact(200, -1, "ORDNO"));
    d.userClick(kIdOk);
  });
  ASSERT_EQ(doc.repIO()->ReadFromStorage(dir + "/gone.kxb"), 0);
  EXPECT_EQ(prompt, "Saved tag name is missing: 'GONE' of 'ord.cdx'");
  std::sort(offered.begin(), offered.end());
  EXPECT_EQ(offered, (std::vector<std::string>{"BYCUST", "ORDNO"}));
  ASSERT_NE(x().fileSlot(0)->index, nullptr);
  EXPECT_EQ(x().fileSlot(0)->tagName, "ORDNO");
  EXPECT_EQ(walkValues(), before);
}

// A band line tied to a scan file comes back tied to the slot that file
// was opened into.
TEST_F(XbaseReport, ALineTiedToAScanKeepsItsFile) {
  makeReport();
  for (int i = 0; i < kMaxBandLines; ++i) doc.bandLine(i) = BandLine{};
  doc.bandLine(0).kind = kBandRecord;
  doc.bandLine(1).kind = kBandRecord;
  doc.bandLine(1).options = uint8_t(line);
  doc.RecountBandLines();
  const std::string saved = save("scanline.kxb");
  doc.m_szCurrentFilePath = saved;
  ASSERT_EQ(doc.OnOpenDocument(saved), 1);
  EXPECT_TRUE(shown().empty()) << shown()[0];
  ASSERT_GT(slotOf("LINE"), 0);
  EXPECT_EQ(std::tuple(int(doc.bandLine(0).options), int(doc.bandLine(1).options)), std::tuple(0, slotOf("LINE")));
}
