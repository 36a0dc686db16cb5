// The clipboard picture's Save dialog (DCLIPIMG): where a typed name is
// saved (a table of folders set and names typed, a bare name with only a
// data folder going into that folder), the save itself through the
// scripted host (a BMP file the item then names), the question before
// replacing a file, and a path where no file can be made.
// The library's Open, Save As and Copy Report dialogs over real library
// files: a library of three reports listed without regard to case and
// opened, a stored data source the machine does not know, the name
// rules of Save As, copying to another library (never the current one)
// and deleting, Open File on a report file, an empty and a damaged
// library.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "dialogs/fields/library_dialogs.h"
#include "document/rep_io.h"
#include "platform/gdi/picture_table.h"
#include "platform/paths.h"
#include "reportfile/record_stream.h"
#include "resources/strings.h"
#include "tests/document/dataflow_fixture.h"
#include "tests/document/expr_doc_fixture.h"
#include "tests/document/sourced_table.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

// Drives the dialogs through a scripted host: a test registers a handler under a dialog's name,
// calls the document or dialog function that shows it, and the handler plays the user while that
// call is still running. Message box and file answers are queued before the click that asks for
// them. Afterwards the tests check the document, the files on disk and the recorded messages. One
// fixture holds a document with an unnamed picture, the other builds library files in a scratch
// folder. The last test drops the scripted host and works on the real Qt widgets instead.
enum : int { kClipPathEdit = 200 };

TEST(ClipImagePaths, ABareNameGoesIntoTheFirstFolderSet) {
  test::ensureApp();
  CKesDoc doc;
  struct PathCase {
    const char *image, *library, *data, *typed, *expected;
  };
  // Folders are tried in the order image, library, data, and the first one that is not empty wins.
  // With only "/data/" set, " logo.png " loses its blanks, keeps its extension and gives
  // "/data/logo.png" without a doubled slash. A name that has a folder part ignores the folders
  // set, and backslashes become slashes. The dot in "/dotted.dir/logo" belongs to the folder, so
  // ".bmp" is still added. A blank name or one ending in a slash yields an empty path.
  const PathCase cases[] = {
      {"/img", "/lib", "/data", "logo", "/img/logo.bmp"},
      {"", "/lib", "/data", "logo", "/lib/logo.bmp"},
      {"", "", "/data", "logo", "/data/logo.bmp"},
      {"", "", "/data/", " logo.png ", "/data/logo.png"},
      {"/img", "", "", "/elsewhere/logo", "/elsewhere/logo.bmp"},
      {"/img", "", "", "sub\\logo.gif", "sub/logo.gif"},
      {"/img", "", "", "/dotted.dir/logo", "/dotted.dir/logo.bmp"},
      {"/img", "", "", "   ", ""},
      {"/img", "", "", "/img/", ""},
  };
  for (const PathCase& k : cases) {
    // All three folders are set for each row, so none carries over from the row before.
    doc.m_settings.imageDir = k.image, doc.m_settings.libraryDir = k.library, doc.m_settings.dataDir = k.data;
    EXPECT_EQ(ClipImageFilePath(doc, k.typed), k.expected) << k.typed << " " << k.image << k.library << k.data;
  }
  // With no folder set at all, a bare name falls back to the program folder; the expected path
  // adds a slash only if that folder does not already end in one.
  doc.m_settings.imageDir = doc.m_settings.libraryDir = doc.m_settings.dataDir = "";
  EXPECT_EQ(ClipImageFilePath(doc, "logo"), programFolder() + (programFolder().back() == '/' ? "" : "/") + "logo.bmp");
}

// A document with one red 24 by 12 picture whose item has no path yet. The document owns the item;
// the raw pointer here is valid only until TearDown clears m_pictures.
struct ClipImageDialogs : test::ExprFixture {
  std::string folder;
  PictureItem* item = nullptr;
  void SetUp() override {
    ExprFixture::SetUp();
    folder = test::scratchDir("clip");
    // Empty image and library folders make the scratch data folder the first one set, so bare
    // names land there.
    doc.m_settings.imageDir = doc.m_settings.libraryDir = "";
    doc.m_settings.dataDir = folder;
    QImage image(24, 12, QImage::Format_RGB32);
    image.fill(Qt::red);
    auto p = std::make_unique<PictureItem>();
    p->picture = doc.pictures().AddPicture(image);
    // Taken before the move, which empties p but leaves the item at the same address.
    item = p.get();
    doc.m_pictures.push_back(std::move(p));
    // The hook through which ConfirmClipImages reaches the dialog; the handlers set by typeName
    // run inside this call.
    doc.libraryLinks().clipImage = [this](int picture) { return RunClipImageDialog(doc, picture); };
  }
  void TearDown() override {
    doc.m_pictures.clear();
    ExprFixture::TearDown();
  }
  // Registers a user who types the name and clicks OK. It must be called before ConfirmClipImages,
  // and again for each further round in these tests.
  void typeName(const std::string& name) {
    host->onDialog("DCLIPIMG", [name](Dialog& d) {
      EXPECT_EQ(d.text(kClipPathEdit), "") << "no picture folder set";
      d.setText(kClipPathEdit, name);
      d.userClick(kIdOk);
      // A refused OK leaves the dialog open, and Cancel then ends it so that the modal call can
      // return. This is how the refused cases come to give 0.
      if (!d.isEnded()) d.userClick(kIdCancel);
    });
  }
};

TEST_F(ClipImageDialogs, ABareNameIsSavedAsBmpInTheDataFolderAndTheItemNamesIt) {
  typeName("logo");
  EXPECT_EQ(doc.ConfirmClipImages(), 1);
  const std::string saved = folder + "/logo.bmp";
  EXPECT_EQ(item->path, saved);
  // Loading the file back and comparing its size shows that it holds the picture; a failed load
  // would give an empty size.
  QImage back(QString::fromStdString(saved), "BMP");
  EXPECT_EQ(back.size(), QSize(24, 12));
  EXPECT_TRUE(doc.IsModified());
  // Named now: nothing more is asked.
  int shown = 0;
  host->onDialog("DCLIPIMG", [&](Dialog& d) {
    ++shown;
    d.userClick(kIdCancel);
  });
  EXPECT_EQ(doc.ConfirmClipImages(), 1);
  EXPECT_EQ(shown, 0);
}

// Three rounds on the same item: No keeps the old file and leaves the item unnamed, Yes replaces
// the file, and a path into a folder that does not exist fails with a message.
TEST_F(ClipImageDialogs, AnExistingFileIsReplacedOnlyAfterYesAndABadPathIsRefused) {
  test::writeFile(folder + "/logo.bmp", "old");
  // Queued first, because the question comes up during the OK click inside ConfirmClipImages.
  host->answer(kIdNo);
  typeName("logo");
  EXPECT_EQ(doc.ConfirmClipImages(), 0);
  EXPECT_EQ(test::readFile(folder + "/logo.bmp"), "old");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Overwrite file " + folder + "/logo.bmp?");
  EXPECT_TRUE(item->path.empty());

  messages.clear();
  host->answer(kIdYes);
  typeName("logo");
  EXPECT_EQ(doc.ConfirmClipImages(), 1);
  EXPECT_NE(test::readFile(folder + "/logo.bmp"), "old");

  // The round before gave the item a path, and a named item is not asked about again, so the path
  // is cleared to bring the dialog back.
  item->path.clear();
  messages.clear();
  typeName(folder + "/no such folder/logo");
  EXPECT_EQ(doc.ConfirmClipImages(), 0);
  EXPECT_EQ(messages[0], "Cannot save clipboard picture");
  EXPECT_TRUE(item->path.empty());
}

// Control numbers are unique only within one dialog: 200 is the list in DREPREAD but the name
// field in DREPSAVE and DREPCOPYNAME.
enum : int { kLibList = 200, kLibName = 201, kLibOpenFile = 202, kLibDelete = 203, kLibCopy = 205 };
enum : int { kLibSource = 206, kLibLastSaved = 208, kLibSaveName = 200, kLibCopyName = 200 };

// Prepares a document that can be written to a library, with its composite reading from sourced,
// and installs the library dialogs. Library files are made per test in a scratch folder.
struct LibraryDialogs : test::DataflowFixture {
  test::SourcedTable sourced;
  std::unique_ptr<QWidget> frame;
  std::string dir;
  void SetUp() override {
    DataflowFixture::SetUp();
    frame = std::make_unique<QWidget>();
    doc.dialogs().SetFrameWindow(frame.get());
    doc.dialogs().SetProgramTitle("Kestrin");
    sourced.composite = c;
    c->SetDataAccess(&sourced);
    column("CITY", 0, 12);
    dir = test::scratchDir("libdlg");
    InstallLibraryDialogs(doc);
  }
  void TearDown() override {
    // sourced is a member of this fixture and is destroyed before the base fixture's members, so
    // the composite must stop pointing to it first.
    c->SetDataAccess(&table);
    DataflowFixture::TearDown();
  }
  std::string emptyLibrary(const std::string& name) {
    const std::string path = dir + "/" + name;
    ReportFiles& rf = doc.reportFiles();
    // The new library is closed at once, so the tests can open it again by path.
    rf.CloseLibrary(rf.CreateLibrary(path, kLibShareDenyWrite, nullptr, kLibraryReports, 512));
    return path;
  }
  // The entry names of a library in directory order.
  std::vector<std::string> entriesOf(const std::string& path) {
    ReportFiles& rf = doc.reportFiles();
    std::vector<std::string> names;
    LibraryHandle* h = rf.OpenLibrary(path, kLibShareDenyWrite, kLibRead, nullptr, 512);
    if (!h) return {"(cannot open)"};
    LibraryDirectoryNode* first = rf.ReadLibraryDirectory(h);
    for (LibraryDirectoryNode* n = first; n; n = n->next) names.emplace_back(n->Name());
    ReportFiles::FreeLibraryNodes(first);
    rf.CloseLibrary(h);
    return names;
  }
  // An entry of the stored form holding only its save header, a data
  // source record and the end record.
  void addBareEntry(const std::string& path, const std::string& name, const std::string& source) {
    ReportFiles& rf = doc.reportFiles();
    LibraryHandle* h = rf.OpenLibrary(path, kLibShareDenyWrite, kLibReadWrite, nullptr, 512);
    ASSERT_TRUE(h);
    const int32_t chain = rf.AllocLibraryChain(h);
    auto put = [&](uint32_t type, const std::string& body) {
      // Type and body length, two bytes each, low byte first. Type 91 with the body "Nowhere"
      // gives 5B 00 07 00.
      const uint8_t head[4] = {uint8_t(type), uint8_t(type >> 8), uint8_t(body.size()), uint8_t(body.size() >> 8)};
      ASSERT_EQ(rf.WriteLibraryEntry(h, 4, head, false, false), 0);
      // A record without a body, such as the end record, is its four header bytes alone.
      if (!body.empty()) ASSERT_EQ(rf.WriteLibraryEntry(h, uint32_t(body.size()), body.data(), false, false), 0);
    };
    rf.SeekLibraryChain(h, chain);
    // The length 13 is given because the body contains zero bytes: nine before the name, then
    // "ann" and its zero. The literal is split so that the "a" is not read as another hex digit of
    // \x07.
    put(1, std::string("\x07\x00\xEA\x07\x03\x04\x05\x06\x07" "ann\0", 13));
    put(91, source);
    put(kRecordEnd, "");
    auto* node = new LibraryDirectoryNode;
    node->SetName(name);
    node->firstSlot = chain;
    ASSERT_EQ(rf.AddLibraryEntry(h, node), 0);
    // The node still belongs to this function after AddLibraryEntry, so it is freed here.
    ReportFiles::FreeLibraryNodes(node);
    rf.CloseLibrary(h);
  }
  std::vector<std::string> shown() const {
    std::vector<std::string> out;
    for (const auto& m : host->messages()) out.push_back(m.text);
    return out;
  }
  static std::vector<std::string> listed(Dialog& d) {
    std::vector<std::string> names;
    for (int i = 0; i < d.count(kLibList); ++i) names.push_back(d.itemText(kLibList, i));
    return names;
  }
};

TEST_F(LibraryDialogs, ThreeReportsAreListedWithoutRegardToCaseAndTheChosenOneOpens) {
  const std::string lib = emptyLibrary("three.kp6");
  for (const char* name : {"beta", "Gamma", "alpha"}) ASSERT_EQ(doc.repIO()->WriteToLibrary(lib, name), 1);
  addBareEntry(lib, "Delta", "Nowhere");
  std::vector<std::string> names, sources;
  std::string library, saved;
  host->onDialog("DREPREAD", [&](Dialog& d) {
    names = listed(d);
    library = d.text(kLibName);
    saved = d.text(kLibLastSaved);
    // A stored source the machine does not know.
    d.userSelect(kLibList, 2);
    sources.push_back(d.text(kLibSource));
    EXPECT_NE(d.text(kLibLastSaved).find("05:06:07"), std::string::npos) << "the bare entry's save header";
    EXPECT_EQ(d.text(209), "ann");
    d.userSelect(kLibList, 1);
    sources.push_back(d.text(kLibSource));
    d.userClick(kIdOk);
  });
  ASSERT_EQ(doc.OnOpenDocument(lib), 1) << (shown().empty() ? "" : shown()[0]);
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "beta", "Delta", "Gamma"}));
  EXPECT_EQ(library, "three.kp6");
  EXPECT_FALSE(saved.empty()) << "the first entry's last save";
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(sources[0], "Nowhere  (Not available)");
  EXPECT_TRUE(doc.m_bFromLibrary);
  EXPECT_EQ(doc.title(), "beta");
  EXPECT_EQ(doc.pathName(), lib);
  // The library must not stay open in the document once the report has been read.
  EXPECT_EQ(doc.reportFiles().m_pReportLibrary, nullptr);
  // The source made current for the read is not kept for later reads.
  EXPECT_FALSE(doc.repIO()->m_bKeepDataSource);
  EXPECT_TRUE(host->problems().empty()) << host->problems()[0];
}

TEST_F(LibraryDialogs, SaveAsRefusesABlankNameAndAsksBeforeReplacingInAnyCase) {
  const std::string lib = emptyLibrary("save.kp6");
  ASSERT_EQ(doc.repIO()->WriteToLibrary(lib, "Alpha"), 1);
  doc.m_szCurrentFilePath = lib;
  doc.m_bReportLoaded = true;
  doc.SetModifiedFlag(true);
  std::string proposed;
  std::vector<std::string> offered;
  bool endedAfterNo = true;
  host->onDialog("DREPSAVE", [&](Dialog& d) {
    proposed = d.text(kLibSaveName);
    for (int i = 0; i < d.count(kLibSaveName); ++i) offered.push_back(d.itemText(kLibSaveName, i));
    d.setText(kLibSaveName, "   ");
    d.userClick(kIdOk);
    EXPECT_FALSE(d.isEnded());
    // Trailing blanks are dropped and case is ignored, so this matches the stored "Alpha". The
    // question and the new title use the typed spelling, "ALPHA".
    d.setText(kLibSaveName, "ALPHA  ");
    host->answer(kIdNo);
    d.userClick(kIdOk);
    endedAfterNo = d.isEnded();
    host->answer(kIdYes);
    d.userClick(kIdOk);
  });
  ASSERT_EQ(doc.SaveToLibrary(true), 1);
  EXPECT_EQ(proposed, "Untitled");
  EXPECT_EQ(offered, (std::vector<std::string>{"Alpha"}));
  EXPECT_FALSE(endedAfterNo);
  // One message for the blank name and one question for each of the two OK clicks on "ALPHA".
  ASSERT_EQ(shown().size(), 3u);
  EXPECT_EQ(shown()[0], "Invalid report name");
  EXPECT_EQ(shown()[1], "Overwrite existing 'ALPHA' report?");
  EXPECT_EQ(host->messages()[1].caption, "Save Report");
  EXPECT_EQ(entriesOf(lib).size(), 1u) << "replaced, not added";
  EXPECT_EQ(doc.title(), "ALPHA");
  EXPECT_FALSE(doc.IsModified());

  // Cancel stores nothing.
  host->onDialog("DREPSAVE", [](Dialog& d) {
    d.setText(kLibSaveName, "Other");
    d.userClick(kIdCancel);
  });
  EXPECT_EQ(doc.SaveToLibrary(true), 0);
  EXPECT_EQ(entriesOf(lib).size(), 1u);
}

TEST_F(LibraryDialogs, AReportIsCopiedToAnotherLibraryButNotTheCurrentOneAndDeleted) {
  const std::string one = emptyLibrary("one.kp6"), two = emptyLibrary("two.kp6");
  ASSERT_EQ(doc.repIO()->WriteToLibrary(one, "Alpha"), 1);
  ASSERT_EQ(doc.repIO()->WriteToLibrary(one, "Beta"), 1);
  std::vector<std::string> copyTexts, afterDelete, afterNo;
  // This dialog opens from within the Copy click in the DREPREAD handler below, so its handler has
  // to be registered before OnOpenDocument runs.
  host->onDialog("DREPCOPYNAME", [&](Dialog& d) {
    copyTexts = {d.text(kLibCopyName), d.text(201), d.text(202)};
    d.setText(kLibCopyName, "  ");
    d.userClick(kIdOk);
    EXPECT_FALSE(d.isEnded());
    d.setText(kLibCopyName, "Copied");
    d.userClick(kIdOk);
  });
  host->onDialog("DREPREAD", [&](Dialog& d) {
    // The current library first, then the other one.
    host->answerFile(one);
    host->answerFile(two);
    d.userClick(kLibCopy);
    host->answer(kIdNo);
    d.userClick(kLibDelete);
    afterNo = listed(d);
    host->answer(kIdYes);
    d.userClick(kLibDelete);
    afterDelete = listed(d);
    d.userClick(kIdCancel);
  });
  // Cancel opens no report, hence 0, but the copy and the deletion made before it remain in the
  // files, as the entry checks below show.
  EXPECT_EQ(doc.OnOpenDocument(one), 0);
  EXPECT_EQ(copyTexts, (std::vector<std::string>{"Alpha", "one.kp6", "two.kp6"}));
  const std::vector<std::string> texts = shown();
  // The refused library, the blank copy name, and the delete question asked twice.
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0], "You cannot copy to the current library");
  EXPECT_EQ(texts[1], "Invalid report name");
  EXPECT_EQ(texts[2], "Delete report 'Alpha'?");
  EXPECT_EQ(host->messages()[2].caption, "Delete Report");
  EXPECT_EQ(afterNo, (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(afterDelete, (std::vector<std::string>{"Beta"}));
  EXPECT_EQ(entriesOf(one), (std::vector<std::string>{"Beta"}));
  EXPECT_EQ(entriesOf(two), (std::vector<std::string>{"Copied"}));
  EXPECT_EQ(doc.reportFiles().m_pReportLibrary, nullptr);

  // The copy opens from its library.
  host->onDialog("DREPREAD", [](Dialog& d) { d.userClick(kIdOk); });
  ASSERT_EQ(doc.OnOpenDocument(two), 1);
  EXPECT_EQ(doc.title(), "Copied");
}

TEST_F(LibraryDialogs, AnEmptyLibraryWaitsForOpenFileAndADamagedOneIsRefused) {
  const std::string lib = emptyLibrary("empty.kp6");
  const std::string file = dir + "/plain.ksq";
  // Success is 0 here, whereas WriteToLibrary reports it as 1.
  ASSERT_EQ(doc.repIO()->WriteToStorage(file), 0);
  bool endedByOk = true;
  host->onDialog("DREPREAD", [&](Dialog& d) {
    EXPECT_EQ(d.count(kLibList), 0);
    // With nothing listed, OK has no report to open and leaves the dialog up; choosing a file
    // through Open File is what ends it.
    d.userClick(kIdOk);
    endedByOk = d.isEnded();
    host->answerFile(file);
    d.userClick(kLibOpenFile);
  });
  ASSERT_EQ(doc.OnOpenDocument(lib), 1);
  EXPECT_FALSE(endedByOk);
  EXPECT_FALSE(doc.m_bFromLibrary);
  EXPECT_EQ(doc.pathName(), file);
  EXPECT_EQ(doc.reportFiles().m_pReportLibrary, nullptr);

  // Not a library at all: its message, then "Invalid report library".
  const std::string bad = dir + "/bad.kp6";
  test::writeFile(bad, std::string(700, 'x'));
  host->clearMessages();
  host->onDialog("DREPREAD", [](Dialog& d) { d.userClick(kIdCancel); });
  EXPECT_EQ(doc.OnOpenDocument(bad), 0);
  ASSERT_FALSE(shown().empty());
  EXPECT_EQ(shown().back(), "Invalid report library");
  // The failed open must leave the file's bytes as they were.
  EXPECT_EQ(test::readFile(bad), std::string(700, 'x'));
}

// The Open and Save As windows as a user sees them (grabbed to PNG).
TEST_F(LibraryDialogs, TheOpenAndSaveAsWindowsShowTheLibrary) {
  const std::string lib = emptyLibrary("shown.kp6");
  addBareEntry(lib, "Annual Sales", "Nowhere");
  addBareEntry(lib, "customers", "");
  // Without the scripted host the dialogs appear as Qt windows. shown() reads from the host, so it
  // cannot be used from here on.
  host.reset();
  const QString out = QString(KES_BINARY_DIR) + "/library_windows";
  QDir().mkpath(out);
  std::vector<std::string> seen;
  auto grab = [&](const char* file, bool open) {
    // file and open are copied because the callback runs after grab has returned; out and seen
    // outlive it and are taken by reference.
    test::whenModalShows([&, file, open](QWidget* w) {
      w->grab().save(out + "/" + file);
      if (open) {
        auto* list = w->findChild<QListWidget*>("ctl200");
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < list->count(); ++i) seen.push_back(list->item(i)->text().toStdString());
        for (const char* button : {"ctl203", "ctl205", "ctl202"}) {
          auto* b = w->findChild<QPushButton*>(button);
          ASSERT_NE(b, nullptr) << button;
          EXPECT_TRUE(b->isEnabled()) << button;
        }
        auto* source = w->findChild<QComboBox*>("ctl206");
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->currentText().toStdString(), "Nowhere  (Not available)");
      } else {
        auto* name = w->findChild<QComboBox*>("ctl200");
        ASSERT_NE(name, nullptr);
        seen.push_back(name->currentText().toStdString());
      }
      // Ends the modal call, which then returns 0 as for Cancel. Each grab must therefore be set
      // up before its Run call, which blocks until the window closes.
      w->close();
    });
  };
  doc.m_szCurrentFilePath = lib;
  grab("drepread.png", true);
  EXPECT_EQ(RunOpenLibraryDialog(doc), 0);
  std::string name;
  grab("drepsave.png", false);
  EXPECT_EQ(RunSaveLibraryDialog(doc, name), 0);
  // seen gathers from both windows: the two listed entries first, then the name proposed by Save
  // As.
  EXPECT_EQ(seen, (std::vector<std::string>{"Annual Sales", "customers", "Untitled"}));
}

}  // namespace
