// Opening and saving reports through the document's commands: report
// files (and a copy of one in use), library entries, Save, Save As,
// SaveCopyAs and the question before a changed report goes.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QLineEdit>
#include <QTimer>
#include <QDeadlineTimer>
#include <QDir>
#include <QWidget>

#include <filesystem>
#include <sstream>

#include "dialogs/fields/object_properties.h"
#include "dialogs/report/new_report_flow.h"
#include "document/object_items.h"
#include "document/rep_io.h"
#include "dialogs/fields/library_copy.h"
#include "expr/user_function.h"
#include "layout/object_transfer.h"
#include "layout/picture_items.h"
#include "platform/compound_file.h"
#include "platform/edition.h"
#include "platform/paths.h"
#include "platform/ui/qt_host.h"
#include "resources/strings.h"
#include "tests/document/dataflow_fixture.h"
#include "tests/document/layout_placing.h"
#include "tests/document/sourced_table.h"
#include "tests/reportfile/writer_fixture.h"

using namespace kes;
using namespace kes::test;

namespace {

struct OpenSave : DataflowFixture {
  SourcedTable sourced;
  std::unique_ptr<QWidget> frame;
  std::string dir;
  // The base fixture has to be set up first, because the lines after it already use doc and c. The
  // data access is tied both ways: sourced learns its composite and the composite is given
  // sourced, so setting sourced.connected to false later reaches the report writer.
  void SetUp() override {
    DataflowFixture::SetUp();
    frame = std::make_unique<QWidget>();
    doc.dialogs().SetFrameWindow(frame.get());
    doc.dialogs().SetProgramTitle("Kestrin");
    sourced.composite = c;
    c->SetDataAccess(&sourced);
    column("CITY", 0, 12);
    dir = scratchDir("opensave");
  }
  // A report file written by the document as it stands.
  std::string writeReport(const std::string& name) {
    // This goes straight to the writer, past the Save commands, so the document's path name, title
    // and modified flag stay as they were; a test can still expect an empty path name after it.
    // Success is 0 here, while WriteToLibrary reports success with 1.
    const std::string path = dir + "/" + name;
    EXPECT_EQ(doc.repIO()->WriteToStorage(path), 0);
    return path;
  }
  // Creates an empty report library and closes its handle at once. The handle is opened with a
  // share mode that denies writing, so leaving it open could get in the way of the tests that open
  // the same library again.
  std::string library(const std::string& name) {
    const std::string path = dir + "/" + name;
    ReportFiles& rf = doc.reportFiles();
    rf.CloseLibrary(rf.CreateLibrary(path, kLibShareDenyWrite, nullptr, kLibraryReports, 512));
    return path;
  }
  // The library dialog as a user picking entry from the library at the
  // current file path (nothing when entry is empty).
  void pickEntry(const std::string& entry) {
    // The hook runs when the document asks for an entry, so it reads m_szCurrentFilePath as the
    // open command has set it by then, not as it was when the hook was installed. A result of 0
    // stands for a cancelled dialog. On success it leaves three things for the document: the
    // entry's first slot, its name as the report path, and an open library handle in
    // m_pReportLibrary, which the document closes after reading. The found node belongs to the
    // caller and is deleted here.
    doc.libraryLinks().readEntry = [this, entry] {
      if (entry.empty()) return 0;
      ReportFiles& rf = doc.reportFiles();
      LibraryHandle* h = rf.OpenLibrary(doc.m_szCurrentFilePath, kLibShareDenyWrite, kLibRead, nullptr, 512);
      LibraryDirectoryNode* node = h ? rf.FindLibraryEntry(h, entry) : nullptr;
      if (!node) return 0;
      doc.m_currentLibraryEntry = node->firstSlot;
      doc.m_szReportPath = entry;
      delete node;
      rf.m_pReportLibrary = h;
      return 1;
    };
  }
  // Gives the message texts in the order they appeared since the last clearMessages, so index 0 is
  // the first question of the current step. A test that skips the clearing still sees the messages
  // of earlier steps.
  std::vector<std::string> shown() const {
    std::vector<std::string> out;
    for (const auto& m : host->messages()) out.push_back(m.text);
    return out;
  }
};

}  // namespace

TEST(ReportExtensions, LibraryTemplateAndQueryFilesByTheirExtension) {
  // The two template columns check two separate functions: isTemplateExtension and
  // CKesDoc::IsTemplatePath. The rows cover either letter case, a name with one character too many
  // (KP66), one too few (kt), no point at all (KP6) and nothing after the point (x.).
  struct Case {
    const char* path;
    bool library, templ, query, templatePath;
  } cases[] = {
      {"/r/SALES.KP6", true, false, false, false},
      {"/r/sales.kp3", true, false, false, false},
      {"/r/SALES.KT6", false, true, false, true},
      {"/r/q.kqy", false, false, true, false},
      {"/r/SALES.KSQ", false, false, false, false},
      {"/r/SALES", false, false, false, false},
      {"/r/SALES.KP66", false, false, false, false},
      {"/r/SALES.KT66", false, false, false, false},
      {"/r/SALES.kt", false, false, false, false},
      {"KP6", false, false, false, false},
      {"/r/x.", false, false, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path);
    EXPECT_EQ(isLibraryExtension(k.path), k.library);
    EXPECT_EQ(isTemplateExtension(k.path), k.templ);
    EXPECT_EQ(isQueryFileExtension(k.path), k.query);
    EXPECT_EQ(CKesDoc::IsTemplatePath(k.path), k.templatePath);
  }
  // The template test takes any length after the last point.
  EXPECT_FALSE(CKesDoc::IsTemplatePath("/r/SALES.KT"));
  // The point may directly follow a one-letter name, and the letters may be lower case.
  EXPECT_TRUE(CKesDoc::IsTemplatePath("/r.kt6"));
  // The edition is global state and changes which extensions count: under Xbase kp1 is a library
  // and kp6 is not, the reverse of what the table above expects for kp6. It has to be set back at
  // the end, or later tests in the same process would take their .kp6 files for something else.
  setEdition(Edition::Xbase);
  EXPECT_TRUE(isLibraryExtension("/r/s.kp1"));
  EXPECT_FALSE(isLibraryExtension("/r/s.kp6"));
  EXPECT_TRUE(isTemplateExtension("/r/s.KT1"));
  EXPECT_TRUE(CKesDoc::IsTemplatePath("/r/s.KT5"));
  EXPECT_TRUE(isQueryFileExtension("/r/CUST.DBF"));
  setEdition(Edition::Sql);
}

// Checks the lock that the document relies on to hold its open file. A file nobody locked and a
// file that does not exist both count as not in use, so a caller cannot use this question to find
// out whether a file exists.
TEST(ReportFileLock, AnOpenersLockIsSeenByOthersOnly) {
  const std::string dir = scratchDir("reportlock");
  writeFile(dir + "/a.ksq", "bytes");
  EXPECT_FALSE(isCompoundFileInUse(dir + "/a.ksq"));
  EXPECT_FALSE(isCompoundFileInUse(dir + "/missing.ksq"));
  {
    // Two lock objects in the same process exclude one another, just as two programs would: while
    // the first holds the file, the second Acquire fails and the in-use question says yes. That is
    // what lets the other tests play another program with a local lock.
    ExclusiveFileLock lock;
    ASSERT_TRUE(lock.Acquire(dir + "/a.ksq"));
    EXPECT_TRUE(isCompoundFileInUse(dir + "/a.ksq"));
    EXPECT_TRUE(lock.holds(dir + "/a.ksq"));
    ExclusiveFileLock second;
    EXPECT_FALSE(second.Acquire(dir + "/a.ksq"));
    // A file renamed over the locked one is another file.
    writeWholeFile(dir + "/a.ksq", "new bytes");
    // The lock belongs to the file that was opened, not to its path. After the replacement the
    // path leads to a new, unlocked file, so the old lock no longer holds it. A save that replaces
    // the file therefore has to lock the new one, which the save tests check with
    // isCompoundFileInUse.
    EXPECT_FALSE(lock.holds(dir + "/a.ksq"));
    EXPECT_FALSE(isCompoundFileInUse(dir + "/a.ksq"));
  }
}

// The summary comment is set for the write and cleared before the open, so finding "by month"
// afterwards proves that it was read from the file and did not merely stay in memory.
TEST_F(OpenSave, AReportFileOpensAndIsHeldByTheDocument) {
  doc.repIO()->m_summary.comments = "by month";
  const std::string path = writeReport("a.ksq");
  doc.repIO()->m_summary.comments.clear();
  ASSERT_EQ(doc.OnOpenDocument(path), 1);
  EXPECT_TRUE(shown().empty()) << shown()[0];
  EXPECT_EQ(doc.repIO()->m_summary.comments, "by month");
  EXPECT_EQ(doc.pathName(), path);
  EXPECT_EQ(doc.m_szCurrentFilePath, path);
  EXPECT_EQ(doc.title(), "a.ksq");
  EXPECT_TRUE(doc.m_bReportLoaded);
  EXPECT_FALSE(doc.IsModified());
  // Another opener finds it in use; the document opening it again does not.
  EXPECT_TRUE(isCompoundFileInUse(path));
  // The lock test above shows that a second lock on a held file fails, so the document must
  // recognise its own lock before it asks about a copy. Without that, reopening the current report
  // would bring up the in-use question; the empty message list shows that it does not.
  ASSERT_EQ(doc.OpenReportFile(path), 1);
  EXPECT_TRUE(shown().empty());
}

// Walks through the open of a locked report four times, with the answers queued in the order in
// which the questions come. A declined question ends the open with 0, which differs from the -1 of
// a failed open.
TEST_F(OpenSave, AFileInUseOffersACopyAndNeverOverwritesOneUnasked) {
  const std::string path = writeReport("b.ksq");
  const std::string copy = dir + "/Copy of b.ksq";
  ExclusiveFileLock other;
  ASSERT_TRUE(other.Acquire(path));

  // No: nothing is copied and nothing opened.
  host->answer(kIdNo);
  // With No to the first question the second one is never reached: one message is recorded and no
  // copy appears on disk.
  EXPECT_EQ(doc.OpenReportFile(path), 0);
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0], path + " is being used. Do you want to make a copy?");
  EXPECT_FALSE(pathExists(copy));

  // Someone else's copy: question 824 first; No keeps it and ends the open.
  writeFile(copy, "their copy");
  host->clearMessages();
  host->answer(kIdYes);
  host->answer(kIdNo);
  // Yes to making a copy leads to the question about replacing, and No to that ends the open. The
  // foreign file must keep its bytes, so the question has to come before anything is written to
  // the copy's path.
  EXPECT_EQ(doc.OpenReportFile(path), 0);
  ASSERT_EQ(shown().size(), 2u);
  EXPECT_EQ(shown()[1], "The file 'Copy of b.ksq' already exists.\r\n\r\nReplace existing file?");
  EXPECT_EQ(readFile(copy), "their copy");

  // Yes to both: the copy is made and opened.
  host->clearMessages();
  host->answer(kIdYes);
  host->answer(kIdYes);
  // The copy matches the locked original byte for byte, and from here on the document's path is
  // the copy, so a later Save goes there and not to the file the other opener holds.
  EXPECT_EQ(doc.OpenReportFile(path), 1);
  EXPECT_EQ(readFile(copy), readFile(path));
  EXPECT_EQ(doc.pathName(), copy);
  // The document remembers the path of the copy it made. The next open of the same locked file
  // replaces that copy after a single question, although the file already exists and the document
  // has it open.
  EXPECT_EQ(doc.m_strCopyPath, copy);

  // The document's own copy is replaced without question 824.
  host->clearMessages();
  host->answer(kIdYes);
  EXPECT_EQ(doc.OpenReportFile(path), 1);
  EXPECT_EQ(shown().size(), 1u);
}

TEST_F(OpenSave, FailedOpensGiveTheirResult) {
  // Both rows end in the same message by different ways: the first file is a valid compound file
  // that lacks the report's stream, the second is no compound file at all and is tried as a
  // library entry.
  struct Case {
    const char* what;
    std::string contents;  // written as the file; empty: a compound file without records
    std::string message;
  } cases[] = {
      {"a compound file without a report", "", "Invalid report revision"},
      {"a plain file and no library entry", "plain text", "Invalid report revision"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string path = dir + "/bad.ksq";
    if (k.contents.empty()) {
      // An empty contents field means a compound file holding one unrelated, empty stream called
      // "Other". Nothing exists at the path until Commit, so each step of the writer is checked
      // before the open is tried.
      int error = 0;
      auto w = CompoundFileWriter::Create(path, &error);
      ASSERT_TRUE(w && w->BeginStream("Other") && w->EndStream() && w->Commit());
    } else {
      writeFile(path, k.contents);
    }
    host->clearMessages();
    // Entry 0 means that no library entry was picked. It is set again for each row so that a slot
    // left from an earlier open cannot turn the plain file into a readable entry.
    doc.m_currentLibraryEntry = 0;
    EXPECT_EQ(doc.OpenReportFile(path), -1);
    ASSERT_FALSE(shown().empty());
    // The last message is compared, not the first, since a failing open may show others before it.
    EXPECT_EQ(shown().back(), k.message);
  }
}

TEST_F(OpenSave, ALibraryEntryOpensThroughTheLibraryDialog) {
  const std::string lib = library("r.kp6");
  ASSERT_EQ(doc.repIO()->WriteToLibrary(lib, "Cities"), 1);

  // The dialog cancelled: only the current file path changed.
  pickEntry("");
  // The current file path is set before the dialog runs, because the dialog needs it to know which
  // library to list. Cancelling therefore leaves that path changed, while no report is loaded and
  // no library handle stays behind.
  EXPECT_EQ(doc.OnOpenDocument(lib), 0);
  EXPECT_EQ(doc.m_szCurrentFilePath, lib);
  EXPECT_FALSE(doc.m_bReportLoaded);
  EXPECT_EQ(doc.reportFiles().m_pReportLibrary, nullptr);

  pickEntry("Cities");
  // A report from a library takes the library file as its path name and the entry name as its
  // title, whereas a report file gives its own file name as the title. m_bFromLibrary keeps the
  // two apart for the later Save.
  ASSERT_EQ(doc.OnOpenDocument(lib), 1);
  EXPECT_TRUE(shown().empty()) << shown()[0];
  EXPECT_TRUE(doc.m_bFromLibrary);
  EXPECT_EQ(doc.pathName(), lib);
  EXPECT_EQ(doc.title(), "Cities");
  EXPECT_EQ(doc.reportFiles().m_pReportLibrary, nullptr);  // closed after the read

  // Save refuses to rewrite the library and goes to Save As.
  const std::string file = dir + "/Cities.ksq";
  // The answer for the file dialog is queued before Save, because Save first shows message 2631
  // and then goes on into Save As within the same call. Afterwards the document sits on an
  // ordinary report file with an unmodified state.
  host->answerFile(file);
  doc.OnSaveReport();
  ASSERT_FALSE(shown().empty());
  EXPECT_EQ(shown()[0], resourceString(2631));
  EXPECT_TRUE(isCompoundFile(file));
  EXPECT_EQ(doc.pathName(), file);
  EXPECT_FALSE(doc.IsModified());
}

// The document is never opened from a file here; it is marked loaded and modified by hand, so its
// path name is still empty. That makes it visible whether a cancelled Save As set a path after
// all.
TEST_F(OpenSave, SaveAsAsksBeforeReplacingAndRefusesLibraries) {
  const std::string lib = library("x.kp6");
  const std::string old = writeReport("old.ksq");
  const std::string oldBytes = readFile(old);
  doc.m_bReportLoaded = true;
  doc.SetModifiedFlag(true);
  doc.SetTitle("Untitled");

  // A library, then an existing file answered No, then Cancel.
  host->answerFile(lib);
  host->answerFile(old);
  host->answer(kIdOk);
  host->answer(kIdNo);
  doc.OnSaveReportAs();
  ASSERT_EQ(shown().size(), 2u);
  EXPECT_EQ(shown()[0], resourceString(2631));
  EXPECT_EQ(shown()[1], "The file 'old.ksq' already exists.\r\n\r\nReplace existing file?");
  EXPECT_EQ(host->messages()[1].caption, "Save Report");
  EXPECT_EQ(readFile(old), oldBytes);
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(doc.pathName(), "");

  // Yes replaces it; the document takes the new path and name.
  host->clearMessages();
  host->answerFile(old);
  host->answer(kIdYes);
  doc.OnSaveReportAs();
  // The old bytes were kept so that a real write can be told from none. The earlier No had to
  // leave them equal, and this Yes has to make them differ.
  EXPECT_NE(readFile(old), oldBytes);
  EXPECT_EQ(doc.pathName(), old);
  EXPECT_EQ(doc.m_szReportPath, old);
  EXPECT_EQ(doc.title(), "old.ksq");
  EXPECT_FALSE(doc.IsModified());
  EXPECT_TRUE(isCompoundFileInUse(old));  // the document holds its new file
}

// Both Save and Save As are made to fail in the middle of writing. The old file, the path, the
// serial number and the modified flag must all be as before, so the document may take over new
// values only after the write has succeeded.
TEST_F(OpenSave, AFailedSaveLeavesFilePathAndSerialAsTheyWere) {
  const std::string path = writeReport("c.ksq");
  ASSERT_EQ(doc.OnOpenDocument(path), 1);
  doc.SetModifiedFlag(true);
  const std::string before = readFile(path);
  // The serial number is taken as exactly 10 bytes and copied into a string, because the
  // comparison needs the value from before the save and the document may change its own buffer.
  const std::string serial(doc.serialNumber(), 10);
  sourced.connected = false;  // the writer fails after it started
  doc.OnSaveReport();
  EXPECT_EQ(readFile(path), before);
  EXPECT_EQ(std::string(doc.serialNumber(), 10), serial);
  EXPECT_EQ(doc.pathName(), path);
  EXPECT_TRUE(doc.IsModified());

  const std::string other = dir + "/other.ksq";
  host->answerFile(other);
  doc.OnSaveReportAs();
  // A failed Save As leaves no partial file under the new name, and the document stays on its old
  // path.
  EXPECT_FALSE(pathExists(other));
  EXPECT_EQ(doc.pathName(), path);
  EXPECT_EQ(std::string(doc.serialNumber(), 10), serial);
  EXPECT_TRUE(doc.IsModified());

  // Connected again, Save writes the same file and keeps the document on it.
  sourced.connected = true;
  doc.OnSaveReport();
  EXPECT_NE(readFile(path), before);
  EXPECT_FALSE(doc.IsModified());
  // A successful save replaces the file, and a lock does not carry over to a replacement, so the
  // document must hold the new file again when it is done.
  EXPECT_TRUE(isCompoundFileInUse(path));
}

// SaveCopyAs writes the report elsewhere without moving the document there. The report stays
// modified, since its own file still lacks the changes, and the lock stays on d.ksq while the copy
// is left free for others.
TEST_F(OpenSave, SaveCopyAsKeepsTitlePathAndSerial) {
  const std::string path = writeReport("d.ksq");
  ASSERT_EQ(doc.OnOpenDocument(path), 1);
  doc.SetModifiedFlag(true);
  const std::string serial(doc.serialNumber(), 10);
  const std::string copy = dir + "/Autosave-d.ksq";
  ASSERT_TRUE(doc.SaveCopyAs(copy));
  EXPECT_TRUE(isCompoundFile(copy));
  EXPECT_EQ(doc.pathName(), path);
  EXPECT_EQ(doc.title(), "d.ksq");
  EXPECT_EQ(std::string(doc.serialNumber(), 10), serial);
  EXPECT_TRUE(doc.IsModified());
  EXPECT_FALSE(isCompoundFileInUse(copy));
  EXPECT_TRUE(isCompoundFileInUse(path));
}

TEST_F(OpenSave, SaveModifiedAsksAndCancelKeepsTheReport) {
  const std::string path = writeReport("e.ksq");
  ASSERT_EQ(doc.OnOpenDocument(path), 1);
  int stops = 0;
  // The counter shows when the document releases its query library: it must happen when the report
  // really goes, not while the user can still return to it.
  doc.m_stopQueryLibrary = [&] { ++stops; };

  // Not modified: no question.
  EXPECT_TRUE(doc.SaveModified());
  EXPECT_TRUE(shown().empty());

  doc.SetModifiedFlag(true);
  doc.m_bFrameClosing = true;
  host->answer(kIdCancel);
  // Cancel returns false, which tells the caller to stop closing. It also clears m_bFrameClosing,
  // so that a program exit which was under way is called off and the next close starts afresh.
  EXPECT_FALSE(doc.SaveModified());
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0], "Save changes to report '" + path + "'?");
  EXPECT_TRUE(doc.IsModified());
  EXPECT_TRUE(doc.m_bReportLoaded);
  EXPECT_FALSE(doc.m_bFrameClosing);
  EXPECT_EQ(stops, 0);

  // Yes saves; a save that fails keeps the report.
  sourced.connected = false;
  // Yes with a failing save counts like Cancel: the result is false and the report stays. The
  // count of 1 after the following successful save shows that neither the cancelled nor the failed
  // attempt stopped the query library.
  host->answer(kIdYes);
  EXPECT_FALSE(doc.SaveModified());
  sourced.connected = true;
  host->answer(kIdYes);
  doc.m_bFrameClosing = true;
  EXPECT_TRUE(doc.SaveModified());
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(stops, 1);

  // No lets it go unsaved; an untitled report is named so.
  doc.SetModifiedFlag(true);
  // The question takes its name from m_szReportPath, so an empty one reads "Untitled". No returns
  // true with the modified flag still set, which means a caller must go by the result and not by
  // IsModified.
  doc.m_szReportPath.clear();
  host->clearMessages();
  host->answer(kIdNo);
  EXPECT_TRUE(doc.SaveModified());
  EXPECT_EQ(shown()[0], "Save changes to report 'Untitled'?");
  EXPECT_TRUE(doc.IsModified());
}

namespace {

// Builds one record: two bytes of type, two bytes of body length, low byte first, then the body.
// For type 86 with 3000 bytes the head is 56 00 B8 0B in hex, since 3000 is 0x0BB8. A body can be
// at most 65535 bytes long, as the length has no more room.
std::string rec(unsigned type, const std::string& body) {
  std::string out{char(type & 0xFF), char(type >> 8), char(body.size() & 0xFF), char(body.size() >> 8)};
  return out + body;
}

// Two libraries with entries written record by record.
struct LibraryCopy : OpenSave {
  // The source library is open from SetUp to TearDown and is the document's current report
  // library, as it would be while a user copies from it. The target is closed between uses, so
  // that the copy command can open it itself.
  std::string fromPath, toPath;
  LibraryHandle* from = nullptr;
  void SetUp() override {
    OpenSave::SetUp();
    fromPath = library("from.kp6");
    toPath = library("to.kp6");
    from = doc.reportFiles().OpenLibrary(fromPath, kLibShareDenyWrite, kLibReadWrite, nullptr, 512);
    ASSERT_TRUE(from);
    doc.reportFiles().m_pReportLibrary = from;
  }
  // The document's pointer is cleared before the handle is closed, so that nothing in the base
  // TearDown can reach a library that is gone.
  void TearDown() override {
    doc.reportFiles().m_pReportLibrary = nullptr;
    doc.reportFiles().CloseLibrary(from);
    OpenSave::TearDown();
  }
  // The chain is allocated and filled before the directory gets a node for it, so the directory
  // does not name an entry without contents. The node lives on the stack and is passed for the
  // length of the call; its firstSlot is what ties the name to the chain.
  void addEntry(LibraryHandle* h, const std::string& name, const std::string& bytes) {
    ReportFiles& rf = doc.reportFiles();
    const int32_t chain = rf.AllocLibraryChain(h);
    rf.SeekLibraryChain(h, chain);
    ASSERT_EQ(rf.WriteLibraryEntry(h, uint32_t(bytes.size()), bytes.data(), false, false), 0);
    LibraryDirectoryNode n;
    n.SetName(name);
    n.firstSlot = chain;
    ASSERT_EQ(rf.AddLibraryEntry(h, &n), 0);
  }
  void addToTarget(const std::string& name, const std::string& bytes) {
    LibraryHandle* h = doc.reportFiles().OpenLibrary(toPath, kLibShareDenyWrite, kLibReadWrite, nullptr, 512);
    addEntry(h, name, bytes);
    doc.reportFiles().CloseLibrary(h);
  }
  // The entries of the target library: stored name and records.
  std::vector<std::pair<std::string, std::string>> target() {
    // readChain takes no handle and reads from the current report library, so m_pReportLibrary is
    // pointed at the target for the length of the loop and then set back to the source. Without
    // the second step, the next copy would look for its source entry in a closed library.
    ReportFiles& rf = doc.reportFiles();
    LibraryHandle* h = rf.OpenLibrary(toPath, kLibShareDenyWrite, kLibRead, nullptr, 512);
    std::vector<std::pair<std::string, std::string>> out;
    LibraryDirectoryNode* list = rf.ReadLibraryDirectory(h);
    rf.m_pReportLibrary = h;
    for (LibraryDirectoryNode* n = list; n; n = n->next)
      out.emplace_back(std::string(n->Name()), recordsOf(readChain(rf, n->firstSlot)));
    rf.m_pReportLibrary = from;
    ReportFiles::FreeLibraryNodes(list);
    rf.CloseLibrary(h);
    return out;
  }
};

// The length 9 is given because the second byte is zero and a plain literal would end there. The
// bytes after the first two are the save time that the entry information test expects: D9 07 is
// 0x07D9 or 2009, then month 3, day 9 and 14:05:07.
const std::string kHeader = std::string("\x08\x00\xD9\x07\x03\x09\x0E\x05\x07", 9);

}  // namespace

// The record bodies run from none to 3000 bytes and one type carries the text flag. The copy has
// to match to the byte, so it must not rebuild records or drop the flag on the way.
TEST_F(LibraryCopy, AnEntryIsCopiedByteForByteWhateverItsRecordLengths) {
  const std::string report = rec(1, kHeader + "Windows" + '\0') + rec(98 | kRecordTextFlag, "Sales\0") +
                             rec(86, std::string(3000, 'x')) + rec(122, std::string(900, 'y')) + rec(kRecordEnd, "");
  addEntry(from, "Cities", report);
  CopyLibraryReport(doc, toPath, "Cities", "Towns");
  EXPECT_TRUE(shown().empty()) << shown()[0];
  auto entries = target();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].first, "Towns");
  EXPECT_EQ(entries[0].second, report);
}

// Runs a refused, a failed, a successful and a source-less copy onto the same target entry,
// reading the target back after the first three. The stored name is "TOWNS" and the command asks
// for "Towns": the search ignores case and the question shows the name as asked for.
TEST_F(LibraryCopy, ReplacingAnEntryAsksKeepsItsStoredNameAndSurvivesAFailure) {
  const std::string report = rec(1, kHeader + '\0') + rec(kRecordEnd, "");
  const std::string old = rec(1, kHeader + "old" + '\0') + rec(kRecordEnd, "");
  addEntry(from, "Cities", report);
  addToTarget("TOWNS", old);

  // No keeps the old entry.
  host->answer(kIdNo);
  CopyLibraryReport(doc, toPath, "Cities", "Towns");
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0], "Overwrite existing 'Towns' report?");
  EXPECT_EQ(host->messages()[0].caption, "Copy Report To");
  EXPECT_EQ(target()[0].second, old);

  // A source whose chain ends before its end record: the copy fails and
  // the old entry stays readable.
  addEntry(from, "Broken", rec(1, kHeader + '\0') + rec(86, "abc"));
  host->clearMessages();
  host->answer(kIdYes);
  CopyLibraryReport(doc, toPath, "Broken", "Towns");
  ASSERT_EQ(shown().size(), 2u);
  // Two messages are expected, the overwrite question and then the failure. The user had already
  // said Yes, so the old entry can survive only if its chain is given up after the new one has
  // been written in full.
  EXPECT_NE(shown()[1].find("writing report"), std::string::npos) << shown()[1];
  EXPECT_EQ(target()[0].second, old);

  // Yes replaces its contents under the name as stored.
  host->clearMessages();
  host->answer(kIdYes);
  CopyLibraryReport(doc, toPath, "Cities", "Towns");
  auto entries = target();
  ASSERT_EQ(entries.size(), 1u);
  // Replacing changes the contents under the existing directory name, so there is still one entry
  // and it keeps its capitals.
  EXPECT_EQ(entries[0].first, "TOWNS");
  EXPECT_EQ(entries[0].second, report);

  // A source entry that is gone.
  host->clearMessages();
  // The target entry exists, yet no overwrite question appears: the source is looked up first, and
  // a missing one ends the copy with its error alone.
  CopyLibraryReport(doc, toPath, "Nowhere", "Towns");
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0], "Library error (no such name) writing report");
}

// Entries are read for their save time, user and comment. A header of exactly nine bytes gives a
// date with an empty user; a missing or too short header gives year -1. A comment that starts with
// a zero byte counts as none, even with more bytes after it.
TEST_F(LibraryCopy, EntryInfoGivesTheLastSaveAndTheComment) {
  struct Case {
    const char* name;
    std::string bytes;
    int year;
    std::string user;
    const char* comment;  // null: none
  } cases[] = {
      {"Full", rec(1, kHeader + "Windows" + '\0') + rec(98 | kRecordTextFlag, std::string("By month\0", 9)),
       2009, "Windows", "By month"},
      {"NineBytes", rec(1, kHeader) + rec(98 | kRecordTextFlag, ""), 2009, "", nullptr},
      {"EmptyComment", rec(1, kHeader + '\0') + rec(98 | kRecordTextFlag, std::string("\0x", 2)), 2009, "",
       nullptr},
      {"NoHeader", rec(97, "abcdefghij") + rec(kRecordEnd, ""), -1, "", nullptr},
      {"ShortHeader", rec(1, "\x08\x00\xD9\x07") + rec(kRecordEnd, ""), -1, "", nullptr},
  };
  for (const Case& k : cases) addEntry(from, k.name, k.bytes + rec(kRecordEnd, ""));
  ReportFiles& rf = doc.reportFiles();
  LibraryDirectoryNode* list = rf.ReadLibraryDirectory(from);
  // One call fills in the whole list, attaching the information to each node. The nodes come in
  // the order in which the entries were added, which is why the loop can match them to the table
  // by index.
  ASSERT_EQ(ReadLibraryEntryInfo(doc.reportFiles(), from, list), 0);
  size_t i = 0;
  for (LibraryDirectoryNode* n = list; n; n = n->next, ++i) {
    // This stops the loop before it reads beyond the table if the directory has more entries than
    // expected; the count after the loop catches the opposite case.
    ASSERT_LT(i, std::size(cases));
    const Case& k = cases[i];
    SCOPED_TRACE(k.name);
    ASSERT_EQ(n->Name(), k.name);
    ASSERT_TRUE(n->info);
    EXPECT_EQ(n->info->year, k.year);
    EXPECT_EQ(n->info->userId, k.user);
    if (k.year > 0) {
      EXPECT_EQ(n->info->month, 3);
      EXPECT_EQ(n->info->day, 9);
      EXPECT_EQ(n->info->hour, 14);
      EXPECT_EQ(n->info->minute, 5);
      EXPECT_EQ(n->info->second, 7);
    }
    if (k.comment) {
      ASSERT_TRUE(n->comment);
      EXPECT_EQ(*n->comment, k.comment);
    } else {
      EXPECT_FALSE(n->comment);
    }
  }
  EXPECT_EQ(i, std::size(cases));
  ReportFiles::FreeLibraryNodes(list);
}

// The peek reads a report's data source without opening the report, for use while a file is merely
// being looked at. The two last arguments may be null when the caller wants the name alone.
TEST_F(OpenSave, AReportFilesDataSourceIsReadFromItsFirstRecords) {
  const std::string path = writeReport("src.ksq");
  std::string name, driver, connect;
  ASSERT_EQ(doc.repIO()->PeekReportSource(path, name, &driver, &connect), 1);
  EXPECT_EQ(name, "Sales");
  EXPECT_EQ(driver, "SQLite3 ODBC Driver");
  EXPECT_EQ(connect, "DSN=Sales;DATABASE=/data/sales.db");

  // The rows pin down how far the search goes. An 800-byte record of another type is stepped over,
  // but record 30 ends the search, so the name after it is not found. The cut-short row keeps 6
  // bytes of its second record: the 4-byte head, which promises 5 bytes, and just "Sa".
  const std::string header = rec(1, "\x08\x00");
  struct Case {
    const char* what;
    std::string contents;
    const char* name;  // null: no data source
  } cases[] = {
      {"an empty name", header + rec(107, "") + rec(30, "x"), " (None)"},
      {"a long record passed over", header + rec(86, std::string(800, 'z')) + rec(91, std::string("Stock\0", 6)),
       "Stock"},
      {"table records first", header + rec(30, "x") + rec(91, std::string("Stock\0", 6)), nullptr},
      {"no header", rec(91, std::string("Stock\0", 6)), nullptr},
      {"cut short", header + rec(107, "Sales").substr(0, 6), nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    int error = 0;
    auto w = CompoundFileWriter::Create(dir + "/peek.ksq", &error);
    ASSERT_TRUE(w && w->BeginStream("Contents") && w->Write(k.contents.data(), k.contents.size()) &&
                w->EndStream() && w->Commit());
    // A leftover value is put in first, so the comparison shows that a peek without a result
    // clears the name instead of leaving the last one standing.
    name = "old";
    EXPECT_EQ(doc.repIO()->PeekReportSource(dir + "/peek.ksq", name, nullptr, nullptr), k.name ? 1 : 0);
    EXPECT_EQ(name, k.name ? k.name : "");
  }

  // The open report's file is held: the current data source answers.
  ASSERT_EQ(doc.OnOpenDocument(path), 1);
  // The document's own file is held, and the peek answers with the connection in use now, "Live",
  // not with the "Sales" stored in the file. The two names differ so that the source of the answer
  // shows.
  sourced.sources.current = "Live";
  ASSERT_EQ(doc.repIO()->PeekReportSource(path, name, nullptr, nullptr), 1);
  EXPECT_EQ(name, "Live");
  // Another program's locked file gives nothing.
  ExclusiveFileLock other;
  ASSERT_TRUE(other.Acquire(dir + "/peek.ksq"));
  EXPECT_EQ(doc.repIO()->PeekReportSource(dir + "/peek.ksq", name, nullptr, nullptr), 0);
}

// The report open dialog on screen: a report saved with a source that is
// not installed shows it "  (Not available)" and selected; a file that is
// no report disables the choice; kept, the report opens with its own
// source; another one chosen is connected.
TEST_F(OpenSave, OpenDialogShowsTheSourceAReportWasSavedWith) {
  const std::string path = writeReport("src.ksq");
  test::writeFile(dir + "/notes.txt", "no report");
  // The links are replaced by recorders, so calls shows which way the dialog ended: "own" when the
  // report keeps its source and "connect" when another was chosen. The setting that forces the
  // report's own source is off, or the choice in the combo would not matter.
  std::vector<std::string> calls;
  KesDocFileLinks& l = doc.fileDialogs().FileLinks();
  l.dataSourceNames = [] { return std::vector<std::string>{"Stock", "Orders"}; };
  l.alwaysUseReportDataSource = [] { return false; };
  l.connectDataSource = [&](const std::string& s) {
    calls.push_back("connect " + s);
    return true;
  };
  l.useReportDataSource = [&](const std::string& p) {
    calls.push_back("own " + p.substr(p.rfind('/') + 1));
    return 1;
  };
  // A real Qt dialog is needed here, so the fixture's answering host is swapped out. This one is
  // local to the test, so the fixture's host must be put back before the function ends, or the
  // global pointer would outlive it.
  QtDialogHost qt;
  setDialogHost(&qt);
  struct Seen {
    QStringList items;
    int selected = -1;
    bool enabled = false;
  };
  // Takes the combo's state as values, because the widget is gone by the time the expectations
  // run.
  auto seen = [](QComboBox* c) {
    Seen s;
    for (int i = 0; i < c->count(); ++i) s.items << c->itemText(i);
    s.selected = c->currentIndex();
    s.enabled = c->isEnabled();
    return s;
  };
  // pick: the combo entry chosen before OK (-1 keeps the one shown).
  auto run = [&](int pick, Seen& atStart, Seen& onText, QImage* shot) {
    // The callback has to be arranged before the prompt, which blocks until the dialog closes. It
    // captures the caller's variables by reference, and that holds because run does not return
    // before the dialog has ended.
    test::whenFileDialogShows([&, pick, shot](QFileDialog& fd) {
      auto* combo = fd.findChild<QComboBox*>("ctl206");
      auto* edit = fd.findChild<QLineEdit*>("fileNameEdit");
      auto* buttons = fd.findChild<QDialogButtonBox*>("buttonBox");
      // A missing control rejects the dialog, so the blocked prompt returns with a failed
      // expectation and does not hang.
      if (!combo || !edit || !buttons) return fd.reject();
      atStart = seen(combo);
      if (shot) {
        fd.resize(720, 460);
        *shot = fd.grab().toImage();
      }
      edit->setText("notes.txt");
      onText = seen(combo);
      edit->setText("src.ksq");
      // The entry is chosen after the file name edits, since those change the combo's state:
      // notes.txt disables it and src.ksq brings it back.
      if (pick >= 0) combo->setCurrentIndex(pick);
      buttons->button(QDialogButtonBox::Open)->click();
    });
    bool failed = false;
    const int result = doc.fileDialogs().PromptReportWithDataSource(nullptr, "src.ksq", dir, kFilterReports, "KSQ",
                                                                     0, 1044, &failed);
    EXPECT_FALSE(failed);
    return result;
  };
  Seen start, text;
  QImage shot;
  EXPECT_EQ(run(-1, start, text, &shot), 1);
  // The installed sources come first in their given order and the report's missing one is added
  // behind them, so the selected index is 2.
  EXPECT_EQ(start.items, (QStringList{"Stock", "Orders", "Sales  (Not available)"}));
  EXPECT_EQ(start.selected, 2);
  EXPECT_TRUE(start.enabled);
  EXPECT_FALSE(text.enabled) << "a file that is no report";
  EXPECT_EQ(calls, std::vector<std::string>{"own src.ksq"});
  EXPECT_EQ(doc.fileDialogs().ChosenPath(), path);
  calls.clear();
  EXPECT_EQ(run(1, start, text, nullptr), 1);
  EXPECT_EQ(calls, std::vector<std::string>{"connect Orders"});
  // The host is restored before the assertion, as a failing ASSERT returns at once and would leave
  // the local host in place.
  setDialogHost(host.get());
  ASSERT_FALSE(shot.isNull());
  shot.save(QString(KES_BINARY_DIR) + "/data_source_open_dialog.png");
}

// Two record types name the source in different forms. Type 107 starts with a length byte, so
// "\x05SalesX" gives the five letters "Sales" and the rest is ignored; type 91 is the bare name.
// An entry with neither is listed with an empty source and is no error.
TEST_F(LibraryCopy, EachEntrysDataSourceIsListed) {
  const std::string header = rec(1, kHeader + '\0');
  addEntry(from, "A", header + rec(139, "drv") + rec(107, std::string("\x05SalesX\0", 8)) + rec(kRecordEnd, ""));
  addEntry(from, "B", header + rec(91, "Stock") + rec(kRecordEnd, ""));
  addEntry(from, "C", header + rec(kRecordEnd, ""));
  ReportFiles& rf = doc.reportFiles();
  LibraryDirectoryNode* list = rf.ReadLibraryDirectory(from);
  ASSERT_EQ(doc.repIO()->FillEntryDataSources(from, list), 0);
  std::vector<std::string> sources;
  for (LibraryDirectoryNode* n = list; n; n = n->next) sources.push_back(n->dataSource);
  EXPECT_EQ(sources, (std::vector<std::string>{"Sales", "Stock", ""}));
  ReportFiles::FreeLibraryNodes(list);

  addEntry(from, "D", rec(98, "x") + rec(kRecordEnd, ""));
  list = rf.ReadLibraryDirectory(from);
  // An entry whose first record is not the header makes the whole call fail, and the reason is
  // left in LibraryError.
  EXPECT_EQ(doc.repIO()->FillEntryDataSources(from, list), 1);
  EXPECT_EQ(rf.LibraryError, 256);
  ReportFiles::FreeLibraryNodes(list);
}

// A text item of a set-height line keeps its place through opening (its
// font taken, the line positions recomputed), saving and opening again.
TEST_F(OpenSave, ItemPlacesSurviveOpenAndSave) {
  // A fixed font list takes the place of the real printer's, so that the metrics do not depend on
  // the machine. The font table is reset afterwards because it has to be built from this list.
  doc.m_docFonts.printerFonts = [] {
    PrinterFontFamily face{"DejaVu Sans", kTrueTypeFontType, {PrinterFontVariant{}}};
    face.variants[0].weight = 400;
    return PrinterFonts{true, 300, 300, {face}};
  };
  doc.ResetFontTable(false);
  setBandLines(doc, {kBandTitle, kBandRecord, kBandSummary});
  doc.bandLine(1).heightMode = 1;
  doc.bandLine(1).height = 720;
  TextItem* t = doc.CreateTextItem("Kept", 1, 2, 4, 0, 0x10, false);
  t->pointSize = 240;
  doc.m_textItems.m_reportContent = 1;
  c->BuildReadingOrder(true);
  doc.RecalcItemMetrics(0, 0, 1);
  // Metrics are computed first, as the descent is needed here. The item's bottom is set so that
  // its base line, bottom less descent, lies 40 above the band line's bottom; the offset function
  // undoes the same sum and must give 40 again.
  t->bottom = doc.bandLine(1).bottom - 40 + t->descent;
  auto offset = [&] {
    const TextItem* item = doc.textItems();
    EXPECT_TRUE(item && item->text == "Kept");
    return item ? doc.bandLine(1).bottom - (item->bottom - item->descent) : -1;
  };
  ASSERT_EQ(offset(), 40);
  const std::string path = writeReport("placed.ksq");
  // The second round opens a file saved by the reopened document, so a small shift per open or
  // save would add up and show.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(doc.OnOpenDocument(path), 1);
    EXPECT_TRUE(shown().empty()) << shown()[0];
    EXPECT_EQ(doc.bandLine(1).height, 720);
    EXPECT_GT(doc.textItems()->descent, 0);
    EXPECT_EQ(offset(), 40);
    writeReport("placed.ksq");
  }
}

// The function library is read again when a report is opened or a new one
// made: a function that another program changed in the library meanwhile
// is the changed one.
TEST_F(OpenSave, OpeningOrMakingAReportReadsAChangedFunctionLibrary) {
  // The library is a file outside the scratch folder, so it is removed before and after; a BONUS
  // left by an earlier run would otherwise be found at the start.
  const std::string library = UserFunctionLibraryPath(false);
  std::filesystem::remove(library);
  // Acts as a program that writes BONUS into the shared library. If the engine already has the
  // function, its stored name is passed so that the record is replaced; otherwise null adds a new
  // one. It is compiled before it is saved, and the library is closed at once so that the other
  // composite can open it.
  auto save = [](CKesComposite* composite, const char* body) {
    ExprEngine& e = composite->expr();
    UserFunctionRecord* u = e.userFunctions();
    while (u && u->name != "BONUS") u = u->next;
    const bool saved = u != nullptr;
    if (!u) {
      u = e.NewUserFunction();
      u->declaration = "BONUS()";
    }
    u->bodyText = body;
    ASSERT_EQ(composite->CompileUserFunction(u, 1, nullptr), 0) << body;
    ASSERT_EQ(composite->OpenUdfLibraryFile(true), 0);
    EXPECT_EQ(composite->SaveUserFunction(u, saved ? "BONUS" : nullptr), 0);
    composite->CloseUdfLibrary();
  };
  auto bonusBody = [this] {
    for (UserFunctionRecord* u = x->userFunctions(); u; u = u->next)
      if (u->name == "BONUS") return u->bodyText.substr(0, u->bodyText.find_last_not_of(' ') + 1);
    return std::string("<none>");
  };
  save(c, "1");
  const std::string path = writeReport("bonus.ksq");

  // Another program with the same library.
  CKesDoc other;
  ASSERT_TRUE(other.CreateReportObjects());
  CKesComposite* o = other.composite();
  ASSERT_EQ(o->expr().StartExpressionEngine(), 0);
  // The second composite loads the library first, so its save finds BONUS and replaces it. The
  // first document still has the body "1" in memory, and only a fresh read at open can give it "1
  // + 1".
  ASSERT_EQ(o->SyncUserFunctions(), 0);
  save(o, "1 + 1");
  ASSERT_EQ(doc.OpenReportFile(path), 1);
  EXPECT_EQ(bonusBody(), "1 + 1");

  save(o, "3 * 3 * 3");
  // Making a new report must read the library again too; the body changed once more in between, so
  // the value from the last open would show.
  ASSERT_EQ(PrepareNewReport(doc, 0), 1);
  EXPECT_EQ(bonusBody(), "3 * 3 * 3");
  std::filesystem::remove(library);
}

// A pasted picture is written to a file of its own in the image folder
// and named by it: a duplicate shows it even after the clipboard changed,
// and both survive saving and reopening the report.
TEST_F(OpenSave, APastedPictureIsKeptInAFileOfItsOwn) {
  setBandLines(doc, {kBandTitle, kBandRecord, kBandSummary});
  doc.m_settings.imageDir = dir;
  doc.m_cursor.line = 1;
  QImage pasted(30, 20, QImage::Format_RGB32);
  pasted.fill(Qt::red);
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setImage(pasted);
  PictureItem* p = PasteClipboardImage(doc);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->path, dir + "/~clip1.png");
  EXPECT_EQ(QImage(QString::fromStdString(p->path)).size(), QSize(30, 20));
  // A picture item's right and bottom edges are part of it: a picture 30 wide with its left at 10
  // has its right at 39. Embedded objects count differently, with right less left being the width.
  EXPECT_EQ(p->right - p->left + 1, 30);
  EXPECT_EQ(p->bottom - p->top + 1, 20);
  EXPECT_EQ(p->bandLine, doc.BandLineAtY(p->top));
  EXPECT_TRUE(doc.IsModified());

  doc.SetItemSelected(p, true);
  ASSERT_EQ(doc.DuplicateSelectedItems(false, 0), 1);
  QImage later(8, 8, QImage::Format_RGB32);
  later.fill(Qt::blue);
  // The clipboard gets another image after the duplicate was made. Both items still name the first
  // file, so they share one picture file and do not go back to the clipboard.
  clipboard->setImage(later);
  ASSERT_EQ(doc.m_pictures.size(), 2u);
  for (const auto& item : doc.m_pictures) EXPECT_EQ(item->path, dir + "/~clip1.png");

  // The next paste takes the next free name; no picture, no paste.
  PictureItem* second = PasteClipboardImage(doc);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->path, dir + "/~clip2.png");
  // The second paste was added last, so this takes it out again and leaves the original and its
  // duplicate for the save below.
  doc.m_pictures.pop_back();
  clipboard->setText("text only");
  host->clearMessages();
  // Text on the clipboard gives a null result and a message, and the picture list keeps its two
  // entries.
  EXPECT_FALSE(PasteClipboardImage(doc));
  ASSERT_EQ(shown(), std::vector<std::string>{"Insufficient memory to copy or paste additional objects"});
  EXPECT_EQ(doc.m_pictures.size(), 2u);
  clipboard->clear();

  const std::string path = writeReport("pasted.ksq");
  host->clearMessages();
  ASSERT_EQ(doc.OnOpenDocument(path), 1);
  EXPECT_TRUE(shown().empty()) << shown()[0];
  ASSERT_EQ(doc.m_pictures.size(), 2u);
  for (const auto& item : doc.m_pictures) {
    EXPECT_EQ(item->path, dir + "/~clip1.png");
    int width = 0, height = 0;
    ASSERT_TRUE(doc.pictures().GetPictureInfo(item->picture, &width, &height, nullptr));
    EXPECT_EQ(QSize(width, height), QSize(30, 20));
    EXPECT_EQ(item->right - item->left + 1, 30);
    EXPECT_EQ(item->bottom - item->top + 1, 20);
  }
}

// ---- Embedded objects: sizes, the stored form, save and reopen ----

namespace {

// An object kept as a file: its bytes, its media type and the picture it
// shows, placed 30 pixels above the bottom of band line `line`.
CKesCntrItem* placeObjectFile(CKesDoc& d, const std::string& name, const std::string& bytes, int line) {
  // The cursor is moved first because it is the only place where the band line is named. Once
  // AddClientItem has taken the object the document owns it, and the returned pointer is used from
  // there on.
  auto owned = std::make_unique<CKesCntrItem>();
  d.m_cursor.line = line;
  d.InitClientItem(*owned);
  CKesCntrItem& o = *owned;
  o.fileName = name;
  o.bytes = bytes;
  o.mediaType = ObjectMediaType(bytes, name);
  const QImage picture = ObjectPictureForFile(bytes, name, o.mediaType);
  EXPECT_TRUE(d.SetObjectPicture(o, picture));
  o.natural[0] = o.display[0] = picture.width();
  o.natural[1] = o.display[1] = picture.height();
  CKesCntrItem* held = d.AddClientItem(std::move(owned));
  // The top lies 30 above the line's bottom, the distance the reopening test measures again. The
  // line positions must therefore be current before this is called.
  const int top = d.bandLine(line).bottom - 30;
  d.SetItemRect(*held, 20, top, 20 + picture.width(), top + picture.height());
  // The height counts both edge rows while the rectangle's difference does not: a picture 48 high
  // gets a difference of 48 and a height of 49. The reading order is rebuilt next, so that the new
  // item is part of it.
  held->item.height = picture.height() + 1;
  d.composite()->BuildReadingOrder(true);
  return held;
}

std::string pngBytesOf(const QImage& image) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png.toStdString();
}

// Rewrites a report file stream by stream, letting `edit` change its
// "Contents" and add storages.
void rewriteReportFile(const std::string& path, const std::function<void(std::string&)>& edit,
                       const std::vector<CompoundNode>& extra = {}) {
  // Streams and storages are read into memory in full first, since the new file is written to the
  // same path.
  auto in = CompoundFileReader::Open(path);
  ASSERT_TRUE(in);
  std::string contents, summary;
  ASSERT_TRUE(in->ReadStream("Contents", contents));
  ASSERT_TRUE(in->ReadStream("\005SummaryInformation", summary));
  std::vector<CompoundNode> storages;
  for (const std::string& name : in->ChildStorages()) {
    storages.emplace_back();
    ASSERT_TRUE(in->ReadNode(name, storages.back()));
  }
  // The reader is closed before the writer creates its file over the path it was reading from.
  in.reset();
  edit(contents);
  int error = 0;
  auto out = CompoundFileWriter::Create(path, &error);
  ASSERT_TRUE(out);
  ASSERT_TRUE(out->BeginStream("\005SummaryInformation") && out->Write(summary.data(), summary.size()));
  ASSERT_TRUE(out->BeginStream("Contents") && out->Write(contents.data(), contents.size()));
  // as_const gives both addresses the same pointer type; the braced list could not be deduced from
  // a const and a non-const one. The storages that were there are written before the added ones.
  for (const std::vector<CompoundNode>* list : {&std::as_const(storages), &extra})
    for (const CompoundNode& node : *list) ASSERT_TRUE(out->WriteNode(node));
  ASSERT_TRUE(out->Commit());
}

}  // namespace

// Sizing an object by its scaling mode: zoom keeps the natural shape
// (rounding a remainder over half up), crop stops at the natural size,
// stretch takes what is asked, an unknown mode changes nothing. The
// stored size follows the rectangle in hundredths of an inch.
TEST_F(OpenSave, AnObjectIsSizedByItsScalingMode) {
  struct Case {
    // The mode, the natural size, the size asked for and the size expected. Zoom for 200 x 100
    // asked as 100 x 40 is bound by the height: 40 * 200 / 100 gives 80 x 40. For 3 x 2 asked as
    // 10 x 10 the height is 6.67, rounded to 7. The unknown mode 7 keeps the 40 x 40 of a new
    // item.
    uint16_t mode;
    int naturalW, naturalH, askedW, askedH, w, h;
  } const cases[] = {
      {0, 200, 100, 150, 150, 150, 75}, {0, 200, 100, 100, 40, 80, 40}, {0, 3, 2, 10, 10, 10, 7},
      {1, 200, 100, 300, 50, 200, 50},  {2, 200, 100, 300, 50, 300, 50}, {7, 200, 100, 300, 50, 40, 40},
  };
  const QSize inch = doc.ObjectPixelsPerInch();
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << k.mode << " asked " << k.askedW << "x" << k.askedH);
    CKesCntrItem o;
    doc.InitClientItem(o);
    EXPECT_EQ(QRect(QPoint(o.item.left, o.item.top), QPoint(o.item.right, o.item.bottom)),
              QRect(QPoint(10, 10), QPoint(50, 50)));
    o.scaling = k.mode;
    o.natural[0] = k.naturalW, o.natural[1] = k.naturalH;
    doc.ApplyScaling(o, k.askedW, k.askedH);
    EXPECT_EQ(o.item.right - o.item.left, k.w);
    EXPECT_EQ(o.item.bottom - o.item.top, k.h);
    if (k.mode > 2) continue;
    EXPECT_EQ(o.display[0], k.w);
    EXPECT_EQ(o.display[1], k.h);
    // The division cuts off the remainder: with 96 pixels to the inch, a width of 150 is stored as
    // 15000 / 96 = 156. The stored size is thus coarser than the pixel size in display.
    EXPECT_EQ(o.storedWidth, k.w * 100 / inch.width());
    EXPECT_EQ(o.storedHeight, k.h * 100 / inch.height());
  }
  // Crop draws the object at its natural size from the top-left corner,
  // clipped to its rectangle: a 200 x 100 picture, red in its right half,
  // in a 100 x 50 frame shows no red.
  QImage picture(200, 100, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  // The temporary painter ends with this statement, so the picture is complete and no longer being
  // painted on when it is handed over.
  QPainter(&picture).fillRect(100, 0, 100, 100, Qt::red);
  auto owned = std::make_unique<CKesCntrItem>();
  doc.InitClientItem(*owned);
  ASSERT_TRUE(doc.SetObjectPicture(*owned, picture));
  CKesCntrItem* o = doc.AddClientItem(std::move(owned));
  o->scaling = 1;
  o->natural[0] = 200, o->natural[1] = 100;
  doc.ApplyScaling(*o, 100, 50);
  QImage drawn(120, 60, QImage::Format_RGB32);
  drawn.fill(Qt::white);
  {
    QPainter p(&drawn);
    ASSERT_TRUE(o->painter->paintItem(p, QRectF(0, 0, 100, 50), o->aspect));
  }
  // At natural size, x = 90 falls in the blue left half. Had the picture been shrunk to the frame,
  // x = 90 would show its column 180, which is red. The next point lies outside the 100-wide
  // frame, where an unclipped picture would show red at 110.
  EXPECT_EQ(drawn.pixelColor(90, 40), QColor(Qt::blue));
  EXPECT_EQ(drawn.pixelColor(110, 40), QColor(Qt::white));
}

// The object's record: 114 bytes, each member at its place, read back
// whole; a wrong magic or version, a short record or another kind's flags
// are refused.
TEST_F(OpenSave, AnObjectsRecordKeepsItsBytes) {
  // The members get different values, so that two swapped places in the record would be noticed.
  CKesCntrItem o;
  o.item.bandLine = 3;
  o.item.column = 17;
  o.item.itemFlags = kItemOle | kItemUntrimmed;
  o.item.left = 11, o.item.top = 22, o.item.right = 133, o.item.bottom = 144, o.item.height = 123;
  o.item.colour = 5;
  o.attribute = 0x30;
  o.storedWidth = 127, o.storedHeight = 128;
  o.natural[0] = 200, o.natural[1] = 100, o.display[0] = 150, o.display[1] = 75;
  o.scaling = 2;
  o.lastExtent[0] = 5292, o.lastExtent[1] = 2646;
  ByteWriter w;
  WriteObjectRecord(w, o);
  ASSERT_EQ(w.size(), kObjectRecordBytes);
  const uint8_t* b = w.buffer().data();
  const struct {
    size_t at;
    uint32_t value;
  } words[] = {{0, 0x70700608}, {4, 110},   {9, 17},    {15, 0x202}, {35, 11},  {39, 22},
               {43, 133},       {47, 144},  {51, 123},  {80, 127},   {84, 128}, {88, 200},
               {92, 100},       {96, 150},  {100, 75},  {106, 5292}, {110, 2646}};
  // Words are loaded from odd offsets because the record is packed without gaps for alignment. The
  // last one starts at 110 and ends at 114, the size of the record; the two bytes at 104 hold the
  // scaling mode between the display size and the last extent.
  for (const auto& word : words) EXPECT_EQ(loadU32(b + word.at), word.value) << "offset " << word.at;
  EXPECT_EQ(b[8], 3);
  EXPECT_EQ(b[59], 5);
  EXPECT_EQ(b[78], 0x30);
  EXPECT_EQ(loadU16(b + 104), 2);

  CKesCntrItem back;
  ByteReader r(w.buffer());
  ASSERT_TRUE(ReadObjectRecord(r, back));
  ByteWriter again;
  // Writing the read-back object again and comparing the buffers checks the whole record at once,
  // without a comparison for each member.
  WriteObjectRecord(again, back);
  EXPECT_EQ(again.buffer(), w.buffer());

  const struct {
    const char* what;
    size_t at;
    uint8_t value;
    // Each row sets one byte and gives the length to read. The short record sets byte 0 to the
    // 0x08 it already holds, so its length is the one thing wrong with it.
    size_t length;
  } bad[] = {{"magic", 0, 0x09, kObjectRecordBytes},
             {"version", 4, 111, kObjectRecordBytes},
             {"a short record", 0, 0x08, kObjectRecordBytes - 1},
             {"a picture's flags", 16, 0x00, kObjectRecordBytes}};
  for (const auto& k : bad) {
    std::vector<uint8_t> bytes = w.buffer();
    bytes[k.at] = k.value;
    CKesCntrItem refused;
    ByteReader in(bytes.data(), k.length);
    // Other flags need two bytes changed: the stored 0x0202 loses its high byte through the table
    // and gets 0x10 as its low byte, giving 0x0010.
    if (k.at == 16) bytes[15] = 0x10;
    EXPECT_FALSE(ReadObjectRecord(in, refused)) << k.what;
  }

  // A part never names a folder, and a length it cannot trust ends the parts.
  const struct {
    const char* stored;
    const char* kept;
  } names[] = {{"../../home/x/.bashrc", ".bashrc"}, {"..", "object"}, {"C:\\Docs\\plan.xlsx", "plan.xlsx"},
               {"/", "object"}, {"a.pdf", "a.pdf"}};
  // What counts is the part after the last slash of either kind. If nothing is left, or just "..",
  // the name becomes "object".
  for (const auto& n : names) EXPECT_EQ(SafeObjectFileName(n.stored), n.kept) << n.stored;
  ByteWriter part;
  o.itemNumber = 4;
  o.fileName = "../../evil.sh";
  WriteObjectPart(part, o);
  ByteReader partIn(part.buffer());
  CKesCntrItem read;
  EXPECT_EQ(ReadObjectPart(partIn, read), ObjectPartRead::Ok);
  EXPECT_EQ(read.fileName, "evil.sh");
  EXPECT_TRUE(partIn.atEnd());
  std::vector<uint8_t> longer = part.buffer();
  // The part's length stands after its four-byte tag. 100000 goes beyond the buffer, so the start
  // of a next part cannot be found either, and the reader gives up on the rest instead of on this
  // part alone.
  storeU32(longer.data() + 4, 100000);
  ByteReader longIn(longer.data(), longer.size());
  EXPECT_EQ(ReadObjectPart(longIn, read), ObjectPartRead::DamagedRest);
  // Bytes without the tag are not taken as a part, and the reader stays at position 0. The caller
  // can then keep them whole, as the test with another program's objects needs.
  ByteReader foreign("\x01\x02\x03\x04\x05", 5);
  EXPECT_EQ(ReadObjectPart(foreign, read), ObjectPartRead::NotOurs);
  EXPECT_EQ(foreign.pos(), 0u);
}

// Objects survive saving and reopening, twice, in an inch and in a metric
// report: the kept file, its media type and name, the picture, the size
// and the place above the band line's bottom; the saved record is not
// selected. A PDF shows an icon with its name.
TEST_F(OpenSave, ObjectsSurviveSaveAndReopenInBothMeasures) {
  QImage photo(64, 48, QImage::Format_RGB32);
  photo.fill(QColor(0x20, 0x80, 0x40));
  const std::string pngBytes = pngBytesOf(photo);
  const std::string pdfBytes = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << >>\n%%EOF\n";
  for (int measure : {1, 0}) {
    SCOPED_TRACE(measure == 1 ? "inches" : "metric");
    // The reading order links items by pointer, so it is cleared before the objects from the
    // previous round are deleted.
    doc.composite()->ClearReadingOrder();
    doc.DeleteAllClientItems();
    setBandLines(doc, {kBandTitle, kBandRecord, kBandSummary});
    doc.bandLine(1).heightMode = 1;
    doc.bandLine(1).height = 200;
    // The fixed height takes effect in the line positions here, before the objects are placed by
    // the line's bottom.
    doc.RecalcLinePositions(false, -1);
    doc.m_page.measureMode = uint8_t(measure);
    CKesCntrItem* image = placeObjectFile(doc, "photo.png", pngBytes, 1);
    CKesCntrItem* pdf = placeObjectFile(doc, "notes.pdf", pdfBytes, 1);
    ASSERT_TRUE(image && pdf);
    // The PDF is selected when the report is written, so the check after reopening shows that the
    // selection does not come back with it.
    doc.SetItemSelected(&pdf->item, true);
    EXPECT_EQ(image->mediaType, "image/png");
    EXPECT_EQ(pdf->mediaType, "application/pdf");
    const QSize iconSize(pdf->item.right - pdf->item.left, pdf->item.bottom - pdf->item.top);
    EXPECT_GE(iconSize.width(), 64);  // an icon with the name under it
    const std::string path = writeReport(measure == 1 ? "objects_in.ksq" : "objects_mm.ksq");
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      host->clearMessages();
      ASSERT_EQ(doc.OnOpenDocument(path), 1);
      EXPECT_TRUE(shown().empty()) << shown()[0];
      EXPECT_EQ(doc.m_page.measureMode, measure);
      ASSERT_EQ(doc.m_clientItems.size(), 2u);
      const CKesCntrItem& a = *doc.m_clientItems[0];
      const CKesCntrItem& b = *doc.m_clientItems[1];
      EXPECT_EQ(a.bytes, pngBytes);
      EXPECT_EQ(a.fileName, "photo.png");
      EXPECT_EQ(b.bytes, pdfBytes);
      EXPECT_EQ(b.mediaType, "application/pdf");
      EXPECT_EQ(b.item.itemFlags & kItemSelected, 0u);
      EXPECT_EQ(QSize(a.item.right - a.item.left, a.item.bottom - a.item.top), QSize(64, 48));
      EXPECT_EQ(QSize(b.item.right - b.item.left, b.item.bottom - b.item.top), iconSize);
      EXPECT_EQ(doc.bandLine(1).bottom - a.item.top, 30);
      EXPECT_EQ(a.item.bandLine, 1);
      ASSERT_TRUE(a.presentation);
      EXPECT_EQ(a.presentation->frame.size(), QSize(64, 48));
      // Saving again from the reopened document makes the second round read what the first one
      // kept, so a loss in either direction shows.
      writeReport(measure == 1 ? "objects_in.ksq" : "objects_mm.ksq");
    }
  }
}

// A damaged object part loses that object with a message, never the
// report; what another program stored after the records and in storages
// of its own is kept unread, noticed once and written back unchanged.
TEST_F(OpenSave, DamagedObjectsAreLostAloneAndOthersObjectsAreKept) {
  setBandLines(doc, {kBandTitle, kBandRecord, kBandSummary});
  QImage photo(16, 16, QImage::Format_RGB32);
  photo.fill(Qt::yellow);
  placeObjectFile(doc, "one.png", pngBytesOf(photo), 1);
  placeObjectFile(doc, "two.png", pngBytesOf(photo), 1);
  const std::string path = writeReport("damaged.ksq");
  rewriteReportFile(path, [](std::string& contents) {
    const size_t first = contents.find("KOBJ");
    ASSERT_NE(first, std::string::npos);
    // The sum leads past the part's tag, length and other leading members; 9 and 7 are the lengths
    // of "image/png" and "one.png", so a different name or type moves the target. The XOR with
    // 0x55 changes the byte whatever its value.
    contents[first + 4 + 4 + 4 + 1 + 2 + 9 + 2 + 7 + 2] ^= 0x55;  // the first record's magic
  });
  host->clearMessages();
  ASSERT_EQ(doc.OnOpenDocument(path), 1);
  ASSERT_EQ(shown(), std::vector<std::string>{"OLE Object reading report " + path});
  // The part's length is still right, so the reader can step over the damaged record and go on to
  // the second object.
  ASSERT_EQ(doc.m_clientItems.size(), 1u);
  EXPECT_EQ(doc.m_clientItems[0]->fileName, "two.png");

  // Another program's objects.
  const std::string foreignTail = "\x07\x00\x00\x00CKesCntrItem-of-another-program";
  // A storage holding two streams in the way another program would keep its object: one with a
  // control character in its name and binary data, one with plain text.
  CompoundNode embedding{"Embedding 1", true, "", {{"\001Ole", false, std::string("\x01\x00\x00\x02", 4), {}},
                                                   {"CONTENTS", false, "cells", {}}}};
  const std::string other = writeReport("other.ksq");
  rewriteReportFile(
      other, [&](std::string& contents) { contents.append(foreignTail.data(), foreignTail.size()); }, {embedding});
  host->clearMessages();
  ASSERT_EQ(doc.OnOpenDocument(other), 1);
  ASSERT_EQ(shown().size(), 1u);
  // rfind with position 0 tests for a beginning, so the text after this first sentence is left
  // open.
  EXPECT_EQ(shown()[0].rfind("Warning: Unrecognized report information encountered.", 0), 0u);
  EXPECT_EQ(doc.m_clientItems.size(), 1u);
  writeReport("other.ksq");
  auto in = CompoundFileReader::Open(other);
  ASSERT_TRUE(in);
  std::string contents;
  ASSERT_TRUE(in->ReadStream("Contents", contents));
  // After saving, the foreign bytes must again be the end of the stream, behind the document's own
  // records, and the foreign storage must have both of its streams unchanged.
  EXPECT_EQ(contents.substr(contents.size() - foreignTail.size()), foreignTail);
  CompoundNode kept;
  ASSERT_TRUE(in->ReadNode("Embedding 1", kept));
  ASSERT_EQ(kept.children.size(), 2u);
  EXPECT_EQ(kept.children[0].data, embedding.children[0].data);
  EXPECT_EQ(kept.children[1].data, "cells");
  EXPECT_TRUE(in->ReadNode("Object 2", kept));
}

// An object's stored rectangle and point size at the ends of their range
// (a damaged report) are held to the layout's reach as it is read.
TEST_F(OpenSave, AnObjectsStoredRectangleIsHeldToTheLayout) {
  setBandLines(doc, {kBandTitle, kBandRecord, kBandSummary});
  QImage photo(16, 16, QImage::Format_RGB32);
  photo.fill(Qt::yellow);
  placeObjectFile(doc, "one.png", pngBytesOf(photo), 1);
  const std::string path = writeReport("far.ksq");
  rewriteReportFile(path, [](std::string& contents) {
    const size_t part = contents.find("KOBJ");
    ASSERT_NE(part, std::string::npos);
    // The same way into the part as in the test above, then 8 bytes past the record's magic and
    // version. The offsets below count from there, so left at 27 is byte 35 of the record, as in
    // the record test.
    const size_t record = part + 4 + 4 + 4 + 1 + 2 + 9 + 2 + 7 + 2 + 8;
    auto put = [&](size_t at, int32_t v) { storeU32(reinterpret_cast<uint8_t*>(&contents[record + at]), uint32_t(v)); };
    put(1, INT32_MAX);    // the offset above the band line
    put(11, INT32_MAX);   // the point size
    put(27, INT32_MIN);   // left, top, right, bottom
    put(31, INT32_MIN);
    put(35, INT32_MAX);
    put(39, INT32_MAX);
  });
  host->clearMessages();
  ASSERT_EQ(doc.OnOpenDocument(path), 1);
  ASSERT_EQ(doc.m_clientItems.size(), 1u);
  const LayoutItem& h = doc.m_clientItems[0]->item;
  // The values are widened to 64 bits before abs, because the absolute value of INT32_MIN does not
  // fit into an int. The limit is twice the layout's edge on either side of zero.
  for (int64_t x : {h.left, h.right}) EXPECT_LE(std::abs(x), 2 * int64_t(doc.LayoutEdgeX()));
  for (int64_t y : {h.top, h.bottom, h.height}) EXPECT_LE(std::abs(y), 2 * int64_t(doc.LayoutEdgeY()));
  EXPECT_LE(h.pointSize, kMaxPointSize * 10);
}

// Save As Picture writes the object as drawn, in the format its file's
// extension names (an unknown one as PNG); a file that cannot be written
// is reported.
TEST_F(OpenSave, SaveAsPictureWritesEachExtension) {
  QImage photo(40, 30, QImage::Format_RGB32);
  photo.fill(Qt::red);
  setBandLines(doc, {kBandTitle, kBandRecord, kBandSummary});
  CKesCntrItem* o = placeObjectFile(doc, "red.png", pngBytesOf(photo), 1);
  const struct {
    const char* ext;
    const char* format;
  } kinds[] = {{"png", "png"}, {"jpg", "jpeg"}, {"bmp", "bmp"}, {"gif", "gif"}, {"tif", "tiff"}, {"xyz", "png"}};
  for (const auto& k : kinds) {
    const std::string file = dir + "/saved." + k.ext;
    host->answerFile(file);
    doc.SaveAsPictureCommand(*o);
    // The reader is asked for the format it finds, so the xyz file shows that PNG data was written
    // under an extension that names no format.
    QImageReader reader(QString::fromStdString(file));
    EXPECT_EQ(reader.format().toStdString(), k.format) << k.ext;
    const QImage back = reader.read();
    EXPECT_EQ(back.size(), QSize(40, 30)) << k.ext;
    // The colour is compared loosely because JPEG does not give back exact values.
    EXPECT_GT(back.pixelColor(20, 15).red(), 200) << k.ext;
  }
  EXPECT_TRUE(shown().empty());
  const std::string nowhere = dir + "/missing/folder/x.png";
  host->answerFile(nowhere);
  doc.SaveAsPictureCommand(*o);
  EXPECT_EQ(shown(), std::vector<std::string>{"Error creating or writing to " + nowhere});
}

// Object Properties: the size in the report's measure, the arrows within
// 0.10 and 25.40, OK's checks in order with the dialog kept up, and the
// item and the report untouched when nothing changed.
TEST_F(OpenSave, ObjectPropertiesSizeScaleAndCheck) {
  setBandLines(doc, {kBandTitle, kBandRecord, kBandSummary});
  QImage photo(200, 100, QImage::Format_RGB32);
  photo.fill(Qt::gray);
  CKesCntrItem* o = placeObjectFile(doc, "wide.png", pngBytesOf(photo), 1);
  const QSize inch = doc.ObjectPixelsPerInch();
  // The object is made one inch wide and half an inch high, which keeps the 2:1 shape of the 200 x
  // 100 picture and reads as 2.54 wide in centimetres.
  doc.SetItemRect(*o, o->item.left, o->item.top, o->item.left + inch.width(), o->item.top + inch.height() / 2);
  doc.SetModifiedFlag(false);
  auto size = [&] { return QSize(o->item.right - o->item.left, o->item.bottom - o->item.top); };

  // The desktop's program for the media type, as xdg-mime names it; this
  // one answers once the test lays down the gate file.
  const std::string bin = dir + "/bin", apps = dir + "/share/applications", gate = dir + "/xdg-mime.gate";
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(apps);
  writeFile(bin + "/xdg-mime",
            "#!/bin/sh\nwhile [ ! -e '" + gate + "' ]; do sleep 0.01; done\necho kes-viewer.desktop\n");
  std::filesystem::permissions(bin + "/xdg-mime", std::filesystem::perms::owner_all);
  writeFile(apps + "/kes-viewer.desktop", "[Desktop Entry]\nType=Application\nName=Kestrin Test Viewer\n");
  const std::string path = qEnvironmentVariable("PATH").toStdString();
  const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
  qputenv("PATH", QByteArray::fromStdString(bin + ":" + path));
  qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir + "/share"));

  // Metric: one inch reads 2.54; nothing changed leaves all as it was.
  doc.m_page.measureMode = 0;
  host->onDialog("#7000", [&](Dialog& d) {
    EXPECT_EQ(d.text(1000), "Picture size (Centimeters)");
    EXPECT_EQ(d.text(1001), "2.54");
    EXPECT_EQ(d.text(1011), "Embedded");
    EXPECT_EQ(d.text(1012), ObjectTypeName(*o));
    EXPECT_FALSE(d.text(1012).empty());
    // The dialog is up before the desktop answers; the name follows.
    EXPECT_EQ(d.text(1013), "");
    writeFile(gate, "");
    // The answer comes in through the event loop, so the events are processed here while waiting.
    // The deadline keeps a missing answer from blocking the test.
    for (QDeadlineTimer bound(kHangBoundMs); d.text(1013).empty() && !bound.hasExpired();)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    EXPECT_EQ(d.text(1013), "Kestrin Test Viewer");
    EXPECT_EQ(d.isChecked(1008), 1);
    d.userClick(kIdOk);
  });
  // OK without a change returns false and leaves the modified flag clear, although the size was
  // shown in rounded centimetres. The pixel size must not be worked out again from that text.
  EXPECT_FALSE(OnEditProperties(doc, *o));
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(size(), QSize(inch.width(), inch.height() / 2));

  doc.m_page.measureMode = 1;
  std::vector<std::string> refusals;
  host->onDialog("#7000", [&](Dialog& d) {
    EXPECT_EQ(d.text(1000), "Picture size (Inches)");
    // The arrows step by 0.10 within 0.10 and 25.40.
    d.userType(1001, "25.40");
    d.userUpDown(1003, true);
    EXPECT_EQ(d.text(1001), "25.40");
    d.userType(1002, "0.15");
    d.userUpDown(1004, false);
    EXPECT_EQ(d.text(1002), "0.10");
    // Each row is refused for one reason, and the dialog stays up for the next. The last one uses
    // the button that is neither Zoom nor Stretch: at 96 pixels to the inch, 2.50 inches would be
    // 240 pixels, more than the natural 200.
    const struct {
      const char* w;
      const char* h;
      int radio;
    } refused[] = {{"26", "1", 1008}, {"1", "25.41", 1008}, {"0", "1", 1008},
                   {"1", "0", 1008},  {"2.50", "1", 1009}};
    for (const auto& k : refused) {
      host->clearMessages();
      d.userType(1001, k.w);
      d.userType(1002, k.h);
      d.userClick(k.radio);
      d.userClick(kIdOk);
      refusals.push_back(shown().empty() ? "<none>" : shown()[0]);
    }
    // Zoom takes a larger size and keeps the natural shape.
    d.userClick(1008);
    d.userType(1001, "3.00");
    d.userType(1002, "3.00");
    d.userClick(kIdOk);
  });
  EXPECT_TRUE(OnEditProperties(doc, *o));
  EXPECT_EQ(refusals, (std::vector<std::string>{
                          "Maximum picture width and height is 25.4 inches",
                          "Maximum picture width and height is 25.4 inches", "Invalid field width value",
                          "Invalid line height",
                          "To make the picture larger than its original size,\r\nplease select Zoom or Stretch"}));
  // Three by three inches were asked for, but the 2:1 shape limits the height to half the width.
  // The height is worked out from the horizontal pixels, as the natural shape is given in pixels.
  EXPECT_EQ(size(), QSize(3 * inch.width(), 3 * inch.width() / 2));
  EXPECT_EQ(o->scaling, 0);
  EXPECT_TRUE(doc.IsModified());
  host->clearMessages();

  // The dialog as a user sees it.
  QtDialogHost qt;
  setDialogHost(&qt);
  QImage shot;
  QStringList edits;
  // The callback is arranged before the dialog opens, as the call that opens it does not return
  // until the callback has closed it.
  test::whenModalShows([&](QWidget* w) {
    for (QLineEdit* e : w->findChildren<QLineEdit*>()) edits << e->text();
    shot = w->grab().toImage();
    w->close();
  });
  OnEditProperties(doc, *o);
  setDialogHost(host.get());
  ASSERT_FALSE(shot.isNull());
  EXPECT_TRUE(edits.contains("3.00")) << edits.join(",").toStdString();
  shot.save(QString(KES_BINARY_DIR) + "/object_properties.png");
  qputenv("PATH", QByteArray::fromStdString(path));
  // A null value means the variable was not set before, which is not the same as set to nothing,
  // so it is removed again in that case.
  if (dataHome.isNull()) qunsetenv("XDG_DATA_HOME");
  else qputenv("XDG_DATA_HOME", dataHome);
}

// Insert Object takes a file in (or links it) at the cursor; opening the
// embedded one runs the desktop's program (a recording xdg-open here) on
// a private copy, whose saved change comes back: bytes, picture, size.
// Ending the editing removes the copy.
TEST_F(OpenSave, InsertedObjectsOpenInTheDesktopsProgramAndComeBack) {
  setBandLines(doc, {kBandTitle, kBandRecord, kBandSummary});
  doc.m_cursor.line = 1;
  QImage small(20, 10, QImage::Format_RGB32), edited(40, 20, QImage::Format_RGB32);
  small.fill(Qt::green);
  edited.fill(Qt::magenta);
  const std::string file = dir + "/sheet.png", editedFile = dir + "/edited.png", log = dir + "/xdg-open.log";
  writeFile(file, pngBytesOf(small));
  writeFile(editedFile, pngBytesOf(edited));
  const std::string bin = dir + "/bin";
  std::filesystem::create_directories(bin);
  writeFile(bin + "/xdg-open", "#!/bin/sh\nstat -c '%a' \"$(dirname \"$1\")\" \"$1\" >> '" + log + "'\necho \"$1\" >> '" +
                                   log + "'\ncat '" + editedFile + "' > \"$1\"\n");
  std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
  const std::string path = qEnvironmentVariable("PATH").toStdString();
  qputenv("PATH", QByteArray::fromStdString(bin + ":" + path));

  auto insert = [&](bool link) {
    host->onDialog("DInsertObject", [&](Dialog& d) {
      // OK is disabled until a file is named. The link choice is clicked after the name is typed
      // and before OK.
      EXPECT_FALSE(d.isEnabled(kIdOk));
      d.userType(101, file);
      if (link) d.userClick(103);
      d.userClick(kIdOk);
    });
    return InsertObjectCommand(doc);
  };
  CKesCntrItem* embedded = insert(false);
  ASSERT_TRUE(embedded);
  EXPECT_EQ(embedded->objectType, CKesCntrItem::kEmbedded);
  EXPECT_EQ(embedded->bytes, pngBytesOf(small));
  EXPECT_EQ(embedded->item.bandLine, 1);
  EXPECT_EQ(QSize(embedded->item.right - embedded->item.left, embedded->item.bottom - embedded->item.top), QSize(20, 10));
  CKesCntrItem* linked = insert(true);
  ASSERT_TRUE(linked);
  EXPECT_EQ(linked->objectType, CKesCntrItem::kLinked);
  EXPECT_EQ(linked->linkPath, file);
  // A linked object keeps the path and no bytes, while the embedded one keeps the bytes
  // themselves.
  EXPECT_TRUE(linked->bytes.empty());
  EXPECT_TRUE(doc.IsModified());
  host->clearMessages();
  EXPECT_FALSE(InsertObjectFile(doc, dir + "/none.xlsx", false));
  EXPECT_EQ(shown(), std::vector<std::string>{
                         "Failed to create object.  Make sure the object is entered in the system registry."});

  embedded->fileName = "../../sheet.png";  // as a stored name might read
  // The object is found again by its number, not by the old pointer, as the change that comes back
  // may have put a new item in its place.
  const uint32_t number = embedded->itemNumber;
  ASSERT_TRUE(doc.OpenObject(*embedded));
  CKesCntrItem* back = nullptr;
  // The program runs on its own and its save is noticed later, so the test waits. A natural width
  // of 40 marks the edited picture, since the inserted one is 20 wide.
  waitUntil([&] {
    for (const auto& c : doc.m_clientItems)
      if (c->itemNumber == number && c->natural[0] == 40) back = c.get();
    return back != nullptr;
  });
  ASSERT_TRUE(back) << readFile(log);
  EXPECT_EQ(back->bytes, pngBytesOf(edited));
  EXPECT_EQ(back->presentation->frame.size(), QSize(40, 20));
  EXPECT_EQ(QSize(back->item.right - back->item.left, back->item.bottom - back->item.top), QSize(40, 20));
  std::istringstream lines(readFile(log));
  std::string folderMode, fileMode, opened;
  std::getline(lines, folderMode);
  std::getline(lines, fileMode);
  std::getline(lines, opened);
  // The private folder and the copy in it are open to their owner alone, 700 and 600. The folder
  // parts of the stored name are dropped, so the copy is plain "sheet.png" inside a new folder
  // below the temporary path.
  EXPECT_EQ(folderMode, "700");
  EXPECT_EQ(fileMode, "600");
  EXPECT_EQ(fileNamePart(opened), "sheet.png");
  const std::string folder = opened.substr(0, opened.rfind('/'));
  EXPECT_EQ(folder.rfind(QDir::tempPath().toStdString() + "/kes-object-", 0), 0u) << opened;
  doc.EndObjectEditing(true);
  EXPECT_FALSE(std::filesystem::exists(folder));
  qputenv("PATH", QByteArray::fromStdString(path));
}
