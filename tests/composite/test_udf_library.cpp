/*
 * Checks the library file that keeps user functions between runs. A function is compiled, saved as
 * a chain of small records under its name, and brought back into the engine's list by
 * SyncUserFunctions, which rereads a library only when it seems to have changed. Tests either save
 * through the composite or write raw entries themselves, which allows odd or damaged ones. Saving
 * needs OpenUdfLibraryFile(true) first and CloseUdfLibrary afterwards, before the file is looked
 * at by other means. The file lies at a fixed path, so it is removed before and after each test.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "expr/user_function.h"
#include "platform/edition.h"
#include "platform/paths.h"
#include "reportfile/report_files.h"
#include "tests/document/expr_doc_fixture.h"

using namespace kes;
using kes::test::EngineFixture;

namespace {

// Raw record bytes: type, 16-bit length, data.
std::string record(uint8_t type, std::string_view data) {
  // The length goes low byte first and counts only the data: a type word 0x9004 in record 4 gives
  // the bytes 04 02 00 04 90. Data longer than 65535 bytes would not fit the length.
  std::string r(1, char(type));
  r += char(data.size() & 0xFF);
  r += char(data.size() >> 8);
  r += data;
  return r;
}
// The last data byte tells the character set of the texts, 1 for ANSI and 0 for OEM.
std::string header(bool ansi) { return record(1, std::string("\x01\xD2\x07\x03\x04\x0A\x0B\x0C", 8) + char(ansi ? 1 : 0)); }
std::string typeWord16(uint16_t t) { return record(4, std::string{char(t & 0xFF), char(t >> 8)}); }
// Builds records in the order 1, 3, 4, 5, 6, 2, the one directory() shows for a function saved by
// the composite. Record 2 is empty and ends the entry.
std::string entry(std::string_view declaration, std::string_view body, uint16_t type, bool ansi = true) {
  return header(ansi) + record(3, std::string("\x07\x00", 2)) + typeWord16(type) + record(5, declaration) +
         record(6, body) + record(2, "");
}

struct UdfLibrary : EngineFixture {
  std::string path;
  void SetUp() override {
    EngineFixture::SetUp();
    path = UserFunctionLibraryPath(false);
    std::filesystem::remove(path);
  }
  void TearDown() override {
    // The library is closed before its file is removed, so no handle stays open on a deleted file.
    c->CloseUdfLibrary();
    std::filesystem::remove(path);
    EngineFixture::TearDown();
  }
  ReportFiles& files() { return doc.reportFiles(); }

  // Writes a new library file of the named raw entries, as another
  // program would.
  void writeLibrary(const std::vector<std::pair<std::string, std::string>>& entries,
                    int16_t kind = kLibraryUserFunctions) {
    std::filesystem::remove(path);
    std::string full;
    LibraryHandle* h = files().CreateLibrary(path, kLibShareDenyWrite, &full, kind, 0);
    ASSERT_NE(h, nullptr);
    for (const auto& [name, bytes] : entries) {
      // The bytes are written into a chain of their own first. Only the directory node added
      // afterwards ties that chain to a name, and chain number 0 means that none could be had.
      int32_t chain = files().AllocLibraryChain(h);
      ASSERT_NE(chain, 0);
      files().SeekLibraryChain(h, chain);
      ASSERT_EQ(files().WriteLibraryEntry(h, uint32_t(bytes.size()), bytes.data(), false, false), 0);
      LibraryDirectoryNode node;
      node.SetName(name);
      node.firstSlot = chain;
      ASSERT_EQ(files().AddLibraryEntry(h, &node), 0);
    }
    ASSERT_EQ(files().CloseLibrary(h), 0);
  }
  // The entry names of the library and the record types of each entry.
  std::vector<std::string> directory() {
    std::vector<std::string> names;
    int16_t kind = 0;
    LibraryHandle* h = files().OpenLibrary(path, kLibShareDenyWrite, kLibRead, &kind, 0);
    // A file that cannot be opened gives the same empty list as a library without entries.
    if (!h) return names;
    LibraryDirectoryNode* list = files().ReadLibraryDirectory(h);
    for (LibraryDirectoryNode* n = list; n; n = n->next) {
      std::string types;
      files().SeekLibraryChain(h, n->firstSlot);
      // Three bytes of head come first: the type, then the length with its low byte first. For the
      // declaration NETTO(N_AMOUNT) they are 05 0F 00, so 15 bytes are skipped. Record 2 or a
      // failed read ends the entry, and the types collected so far become the digits after the
      // name.
      for (uint8_t head[3]; files().ReadLibraryEntry(h, 3, head) == 0;) {
        types += char('0' + head[0]);
        std::string skip(size_t(head[1] | head[2] << 8), '\0');
        if (head[0] == 2 || (!skip.empty() && files().ReadLibraryEntry(h, uint32_t(skip.size()), skip.data()))) break;
      }
      names.push_back(std::string(n->Name()) + ":" + types);
    }
    // The directory list belongs to the caller and is freed separately from the handle.
    ReportFiles::FreeLibraryNodes(list);
    files().CloseLibrary(h);
    return names;
  }
  UserFunctionRecord* find(std::string_view name) {
    for (UserFunctionRecord* u = x->userFunctions(); u; u = u->next)
      if (u->name == name) return u;
    return nullptr;
  }
  // A function made as the user-function dialog makes one.
  UserFunctionRecord* make(const char* declaration, const char* body) {
    UserFunctionRecord* u = x->NewUserFunction();
    u->declaration = declaration;
    u->bodyText = body;
    // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot stand in a
    // function that returns a pointer.
    EXPECT_EQ(c->CompileUserFunction(u, 1, nullptr), 0) << declaration;
    return u;
  }
  // Forgets what was read, as a program starting afresh.
  int reload() {
    // Record pointers obtained earlier are no longer valid after this, so callers must look their
    // functions up again. Without clearing the time, the unchanged file would not be read a second
    // time.
    x->FreeAllUserFunctions();
    c->m_udfLibraryTime = {};
    return c->SyncUserFunctions();
  }
};

TEST_F(UdfLibrary, SavedFunctionsComeBackWithTheirRecords) {
  UserFunctionRecord* net = make("NETTO(N_AMOUNT)", "AMOUNT * 0.9");
  net->bodyText += "    ";  // the growth reserve is not written
  UserFunctionRecord* stamp = make("STAMP(A_WHEN, C_LABEL)", "WHEN");
  // The type word needs more than 16 bits, so it cannot go into record 4. The entry has the 32-bit
  // record 8 in its place, which is why the directory shows 138562 and not 134562.
  ASSERT_GT(stamp->typeWord >> 16, 0u);
  ASSERT_EQ(c->OpenUdfLibraryFile(true), 0);
  EXPECT_EQ(c->SaveUserFunction(net, nullptr), 0);
  EXPECT_EQ(c->SaveUserFunction(stamp, nullptr), 0);
  c->CloseUdfLibrary();
  EXPECT_EQ(directory(), (std::vector<std::string>{"NETTO:134562", "STAMP:138562"}));

  ASSERT_EQ(reload(), 0);
  UserFunctionRecord* n = find("NETTO");
  UserFunctionRecord* s = find("STAMP");
  ASSERT_TRUE(n && s);
  EXPECT_EQ(n->declaration, "NETTO(N_AMOUNT)");
  // Only the 12 characters of the formula are compared, as the text in memory may have blanks
  // after it.
  EXPECT_EQ(n->bodyText.substr(0, 12), "AMOUNT * 0.9");
  EXPECT_FALSE(n->code.empty());
  EXPECT_EQ(n->resultKind, 1);
  // The first number tells how many kinds follow. The prefix N_ gives 1 and C_ gives 4, while
  // A_WHEN comes out as 22, so STAMP has 2, 22, 4.
  EXPECT_EQ(n->argKinds, (std::vector<uint8_t>{1, 1}));
  EXPECT_EQ(s->resultKind, 22);
  EXPECT_EQ(s->typeWord & kKindTypeMask, kKindDateTime);
  EXPECT_EQ(s->argKinds, (std::vector<uint8_t>{2, 22, 4}));
  EXPECT_EQ(s->isSystem, 0);
  // The entry has no record 7, and -1 stands for that.
  EXPECT_EQ(s->savedWord, -1);
}

TEST_F(UdfLibrary, RecordsInAnyOrderOemTextsAndDamagedEntries) {
  // Records out of order, a kept word, a 32-bit type word.
  std::string shuffled = record(6, "A + 1") + record(7, std::string("\x34\x12", 2)) +
                         record(8, std::string("\x04\x00\x00\x00", 4)) + record(5, "PLUS1(N_A)") + header(true) +
                         record(2, "");
  // An OEM header: the texts are converted (0x81 is u-umlaut, 0xFC).
  std::string oem = entry("GRUSS(C_A)", "A + '\x81'", 0, false);
  // Of the stored type word the kept bit stays; the use mark does not.
  std::string good = entry("GOOD(N_A)", "A", 0x9004);
  // Five entries are damaged: a record 3 of the wrong length, an unknown type 9, a body of more
  // than 2100 characters, a missing end record and a header that is too short. Each is dropped by
  // itself and the load still returns 0. GOOD comes last to show that reading goes on after them.
  writeLibrary({
      {"PLUS1", shuffled},
      {"GRUSS", oem},
      {"LONGID", header(true) + record(3, "abc") + record(5, "LONGID(N_A)") + record(6, "A") + record(2, "")},
      {"UNKNOWN", header(true) + record(9, "") + record(5, "UNKNOWN(N_A)") + record(6, "A") + record(2, "")},
      {"HUGE", header(true) + record(5, "HUGE(C_A)") + record(6, "A + '" + std::string(2100, 'x') + "'") + record(2, "")},
      {"CUT", header(true) + record(5, "CUT(N_A)") + record(6, "A")},
      {"BADHEAD", record(1, std::string("\x02", 1)) + record(5, "BADHEAD(N_A)") + record(6, "A") + record(2, "")},
      {"GOOD", good},
  });
  ASSERT_EQ(reload(), 0);
  std::vector<std::string> names;
  for (UserFunctionRecord* u = x->userFunctions(); u; u = u->next) names.push_back(u->name);
  EXPECT_EQ(names, (std::vector<std::string>{"PLUS1", "GRUSS", "GOOD"}));
  UserFunctionRecord* plus = find("PLUS1");
  // The two bytes 34 12 of record 7, low byte first.
  EXPECT_EQ(plus->savedWord, 0x1234);
  EXPECT_FALSE(plus->code.empty());
  UserFunctionRecord* gruss = find("GRUSS");
  EXPECT_EQ(gruss->bodyText.substr(0, 7), "A + '\xFC'");
  EXPECT_FALSE(gruss->code.empty());
  // Of 0x9004 the bits 0x1000 and 0x0004 come back and 0x8000 is dropped, which leaves 0x1004.
  EXPECT_EQ(find("GOOD")->typeWord & 0x9004u, 0x1004u);
}

TEST_F(UdfLibrary, AFunctionCallingOneStoredAfterItLoadsWithCode) {
  // INNER is not yet known when OUTER is read, so compiling each function just once on reading
  // would leave OUTER without code.
  writeLibrary({
      {"OUTER", entry("OUTER(N_A)", "INNER(A) * 2", 4)},
      {"INNER", entry("INNER(N_B)", "B + 1", 4)},
      // Calls a function no library has: kept without code.
      {"ORPHAN", entry("ORPHAN(N_C)", "GONE(C)", 4)},
  });
  ASSERT_EQ(reload(), 0);
  ASSERT_TRUE(find("OUTER") && find("INNER") && find("ORPHAN"));
  EXPECT_FALSE(find("OUTER")->code.empty());
  EXPECT_FALSE(find("INNER")->code.empty());
  EXPECT_TRUE(find("ORPHAN")->code.empty());
  // A function that cannot be compiled still has its result kind, so it stays in the list as a
  // described function.
  EXPECT_EQ(find("ORPHAN")->resultKind, 1);
}

TEST_F(UdfLibrary, SavingUnderTheSameNameOrANewOne) {
  UserFunctionRecord* u = make("RATE(N_A)", "A / 100");
  ASSERT_EQ(c->OpenUdfLibraryFile(true), 0);
  ASSERT_EQ(c->SaveUserFunction(u, nullptr), 0);
  // Saved again under its name: the entry gets the new body.
  u->bodyText = "A / 1000";
  // The second argument is the name the function was stored under. It is matched without regard to
  // case: if "rate" did not find RATE, the directory below would not show a single entry.
  ASSERT_EQ(c->SaveUserFunction(u, "rate"), 0);
  c->CloseUdfLibrary();
  EXPECT_EQ(directory(), (std::vector<std::string>{"RATE:134562"}));
  ASSERT_EQ(reload(), 0);
  ASSERT_TRUE(find("RATE"));
  EXPECT_EQ(find("RATE")->bodyText.substr(0, 8), "A / 1000");

  // A rename adds the new entry and deletes the old one.
  u = find("RATE");
  // The record was looked up again because reload() freed the one that make() returned.
  u->declaration = "PERMILLE(N_A)";
  ASSERT_EQ(c->CompileUserFunction(u, 2, nullptr), 0);
  ASSERT_EQ(c->OpenUdfLibraryFile(true), 0);
  // The record now carries the new name, so the old one has to be passed in for its entry to be
  // found and deleted.
  ASSERT_EQ(c->SaveUserFunction(u, "RATE"), 0);
  c->CloseUdfLibrary();
  EXPECT_EQ(directory(), (std::vector<std::string>{"PERMILLE:134562"}));

  ASSERT_EQ(c->OpenUdfLibraryFile(true), 0);
  EXPECT_EQ(c->DeleteUserFunctionEntry(u), 0);
  c->CloseUdfLibrary();
  EXPECT_TRUE(directory().empty());
}

TEST_F(UdfLibrary, NoLibrariesLeaveTheListAsItWas) {
  UserFunctionRecord* u = make("KEPT(N_A)", "A");
  // With no file to read, the function that exists only in memory must not be thrown away, and
  // looking for the library must not create it. The second call shows that the first left nothing
  // behind that changes this.
  EXPECT_EQ(c->SyncUserFunctions(), 0);
  EXPECT_EQ(c->SyncUserFunctions(), 0);
  EXPECT_EQ(x->userFunctions(), u);
  EXPECT_EQ(u->next, nullptr);
  EXPECT_FALSE(pathExists(path));
}

TEST_F(UdfLibrary, AnUnchangedFileReloadsNothingAChangedOneEverything) {
  writeLibrary({{"ONE", entry("ONE()", "1", 4)}});
  ASSERT_EQ(reload(), 0);
  UserFunctionRecord* one = find("ONE");
  ASSERT_TRUE(one);
  EXPECT_EQ(c->SyncUserFunctions(), 0);
  // A reload makes new records, so the same address means that nothing was read again.
  EXPECT_EQ(find("ONE"), one);
  EXPECT_EQ(one->argKinds, (std::vector<uint8_t>{1, 6}));

  // A change that keeps the file's size and identity and differs from
  // the time read only below the second.
  struct stat before;
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  // Works on `before` by reference, so the second stat further down also changes the time that
  // this puts back.
  auto setTime = [&](long nanosecondsLater) {
    struct timespec t = before.st_mtim;
    // The remainder keeps the nanoseconds below one second, as utimensat requires: 999999999 + 1
    // becomes 0, which still differs from the old value while the seconds stay the same.
    t.tv_nsec = (t.tv_nsec + nanosecondsLater) % 1000000000;
    struct timespec times[2] = {t, t};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  };
  setTime(1);
  EXPECT_EQ(c->SyncUserFunctions(), 0);
  // The old record was freed by the reload, so from here on `one` may only be compared and not
  // followed.
  EXPECT_NE(find("ONE"), one);
  ASSERT_NE(find("ONE"), nullptr);

  // Another program adds a function in place and puts the old time back:
  // the size tells.
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  int16_t kind = 0;
  LibraryHandle* h = files().OpenLibrary(path, kLibShareDenyWrite, kLibReadWrite, &kind, 0);
  ASSERT_NE(h, nullptr);
  // Its trailing blanks make the file longer by more than a page.
  const std::string two = entry("TWO()", "2" + std::string(900, ' '), 4);
  int32_t chain = files().AllocLibraryChain(h);
  files().SeekLibraryChain(h, chain);
  ASSERT_EQ(files().WriteLibraryEntry(h, uint32_t(two.size()), two.data(), false, false), 0);
  LibraryDirectoryNode node;
  node.SetName("TWO");
  node.firstSlot = chain;
  ASSERT_EQ(files().AddLibraryEntry(h, &node), 0);
  ASSERT_EQ(files().CloseLibrary(h), 0);
  // This has to come after the library is closed, since the writing itself changes the file's
  // time.
  setTime(0);
  EXPECT_EQ(c->SyncUserFunctions(), 0);
  EXPECT_NE(find("TWO"), nullptr);
}

TEST_F(UdfLibrary, AFileChangedBehindTheCompositesBackIsNotWritten) {
  writeLibrary({{"ONE", entry("ONE()", "1", 4)}});
  ASSERT_EQ(reload(), 0);
  // A copy that keeps the old time and size, as a restore from a backup.
  const std::string copy = path + ".copy";
  std::filesystem::copy_file(path, copy);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // copy_file does not promise to keep the time, so it is set on the copy by hand. After the
  // rename the path leads to a different file with equal size and time, and only its identity can
  // give it away.
  struct timespec times[2] = {st.st_mtim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
  std::filesystem::rename(copy, path);
  std::string bytes;
  ASSERT_TRUE(readWholeFile(path, bytes));

  // Opening for writing is refused with 2 because the functions in memory were read from another
  // file. The bytes taken before the call prove that the refusal came before anything was written.
  EXPECT_EQ(c->OpenUdfLibraryFile(true), 2);
  EXPECT_STREQ(c->UserFunctionLibraryError(2), "Functions are not current");
  std::string after;
  ASSERT_TRUE(readWholeFile(path, after));
  EXPECT_EQ(after, bytes);
}

TEST_F(UdfLibrary, OpeningCodesAndTheirTexts) {
  // None: for reading 9, for writing a new library.
  EXPECT_EQ(c->OpenUdfLibraryFile(false), 9);
  // Opening for writing creates the missing file at once, even though no function is saved.
  EXPECT_EQ(c->OpenUdfLibraryFile(true), 0);
  c->CloseUdfLibrary();
  EXPECT_TRUE(pathExists(path));
  // A report library under the name is no function library.
  writeLibrary({}, kLibraryReports);
  EXPECT_EQ(c->OpenUdfLibraryFile(false), 1);
  EXPECT_EQ(c->SyncUserFunctions(), 1);
  // In use by another writer.
  writeLibrary({});
  c->m_udfLibraryTime = {};
  int16_t kind = 0;
  LibraryHandle* other = files().OpenLibrary(path, kLibShareDenyWrite, kLibReadWrite, &kind, 0);
  ASSERT_NE(other, nullptr);
  // The other handle was opened for reading and writing and shuts out even a reader, which gets 8
  // instead of the 9 for a missing file.
  EXPECT_EQ(c->OpenUdfLibraryFile(false), 8);
  files().CloseLibrary(other);

  // The %s stands for the library's own error text, codes 6 and 7 take the name from
  // m_udfErrorName, and -1 serves as a code with no text of its own.
  const std::vector<std::pair<int, std::string>> texts = {
      {1, "Invalid user function library"},
      {2, "Functions are not current"},
      {3, "%s reading user functions"},
      {4, "%s creating user function library"},
      {5, "%s opening user function library"},
      {6, "%s writing function 'NETTO'"},
      {7, "%s deleting function 'NETTO'"},
      {8, "Cannot access user function library"},
      {-1, "User function access error"},
  };
  c->m_udfErrorName = "NETTO";
  // Set by hand so that a known error is pending. The expected texts are built from the same
  // LibraryErrorText() and so do not depend on its wording.
  files().LibraryError = kLibErrDiskFull;
  const std::string library = files().LibraryErrorText();
  for (const auto& [code, text] : texts) {
    std::string expected = text;
    if (size_t at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, library);
    EXPECT_EQ(c->UserFunctionLibraryError(code), expected) << code;
  }
}

// The Xbase edition's system library, in the program's folder: its
// functions load after the user's and are read again, not added twice.
TEST_F(UdfLibrary, SystemLibraryOfTheXbaseEdition) {
  setEdition(Edition::Xbase);
  // Asked for again because SetUp took the path before the edition was changed.
  path = UserFunctionLibraryPath(false);
  std::filesystem::remove(path);
  std::string system = UserFunctionLibraryPath(true);
  EXPECT_EQ(system, withSlash(programFolder()) + "syskes.udf");
  // writeLibrary() writes to the member `path`, so the two paths are exchanged for that call and
  // then put back. TearDown thus removes the user's file, not the system one.
  std::swap(path, system);
  writeLibrary({{"SHARED", entry("SHARED(N_A)", "A * 2", 4)}});
  std::swap(path, system);
  UserFunctionRecord* mine = make("MINE(N_A)", "A");
  EXPECT_EQ(c->SyncUserFunctions(), 0);
  EXPECT_EQ(c->SyncUserFunctions(), 0);
  // Removed before the assertions, because a failing ASSERT leaves the test at once and would
  // leave the file in the program's folder for later tests.
  std::filesystem::remove(system);
  ASSERT_EQ(x->userFunctions(), mine);
  ASSERT_NE(mine->next, nullptr);
  EXPECT_EQ(mine->next->name, "SHARED");
  // SaveUserFunction's entries come back with 0 here; 1 marks a function that came from the system
  // library.
  EXPECT_EQ(mine->next->isSystem, 1);
  EXPECT_FALSE(mine->next->code.empty());
  EXPECT_EQ(mine->next->next, nullptr);
}

}  // namespace
