/*
 * Exercises the library file through ReportFiles: creating and opening it, its directory of named
 * entries, the slot chains that hold their data, the page cache and the error codes. Lib owns a
 * ReportFiles and one handle; put allocates a chain, fills it and then names it in the directory,
 * while get goes from name to first slot to bytes. Written data may still sit in the cache, so
 * tests that need it in the file close, flush or push the page out first. Damage is done to raw
 * bytes that are then opened afresh, and refused writes come from WritesFail or a file size limit.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/bytes.h"
#include "reportfile/report_files.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

// CreateLibrary refuses a file that exists, and some loops below make one Lib after another under
// the same default name, so this relies on scratchDir giving a directory without the earlier file.
std::string libPath(const std::string& name = "lib.kp6") { return kes::test::scratchDir("lib") + "/" + name; }

// With 512-byte slots a slot's number is also its page's number, so tests pass a chain's first
// slot as p; with smaller slots that does not hold. substr throws if the page starts beyond the
// end of the bytes.
std::string page(const std::string& bytes, int p) { return bytes.substr(size_t(p) * 512, 512); }

// A library with some entries, each holding its name repeated as data.
struct Lib {
  ReportFiles files;
  std::string path;
  // Null means there is nothing to close. A test that closes the library itself must set this to
  // null or open again, or the destructor closes the same handle twice.
  LibraryHandle* h = nullptr;

  explicit Lib(int slotRequest = 512, int16_t kind = kLibraryReports) : path(libPath()) {
    h = files.CreateLibrary(path, kLibShareDenyWrite, nullptr, kind, slotRequest);
  }
  ~Lib() {
    if (h) files.CloseLibrary(h);
  }
  // AllocLibraryChain leaves the cursor on the new chain, so the write needs no seek. The name is
  // added last, so a failed write leaves no entry pointing at incomplete data. The result is the
  // first slot, or 0 if a step failed; slot 0 holds the header and cannot start a chain.
  int32_t put(const std::string& name, const std::string& data) {
    int32_t first = files.AllocLibraryChain(h);
    if (!first || files.WriteLibraryEntry(h, uint32_t(data.size()), data.data(), false, false)) return 0;
    LibraryDirectoryNode node;
    node.SetName(name);
    node.firstSlot = first;
    return files.AddLibraryEntry(h, &node) == 0 ? first : 0;
  }
  // A failure comes back as the error code in angle brackets, such as "<514>" for an unknown name,
  // so one comparison checks both data and error. The caller supplies n because a chain is padded
  // to whole slots.
  std::string get(const std::string& name, size_t n) {
    LibraryDirectoryNode* node = files.FindLibraryEntry(h, name);
    if (!node) return "<" + std::to_string(files.LibraryError) + ">";
    std::string out(n, '\0');
    files.SeekLibraryChain(h, node->firstSlot);
    int r = files.ReadLibraryEntry(h, uint32_t(n), out.data());
    // The node belongs to the caller and is freed on both outcomes of the read. The function is
    // static, so it cannot disturb the LibraryError that the next line may report.
    ReportFiles::FreeLibraryNodes(node);
    return r ? "<" + std::to_string(files.LibraryError) + ">" : out;
  }
  // Gives the names in directory order, which is what lets tests see that a rename moves an entry
  // to the end. Freeing the head releases the whole list.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    LibraryDirectoryNode* list = files.ReadLibraryDirectory(h);
    for (auto* n = list; n; n = n->next) out.emplace_back(n->Name());
    ReportFiles::FreeLibraryNodes(list);
    return out;
  }
  // OpenLibrary stores the file's kind over the 0 passed in. If the open fails, h becomes null, so
  // callers assert it before going on.
  void reopen(unsigned access = kLibReadWrite) {
    files.CloseLibrary(h);
    int16_t kind = 0;
    h = files.OpenLibrary(path, kLibShareDenyWrite, access, &kind, 512);
  }
};

// Makes every write to the library's file fail while reads still work.
struct WritesFail {
  int fd, saved;
  // The library keeps its descriptor number, but that number now refers to a read-only opening of
  // the same file, so reads succeed and writes are refused. The duplicate keeps the original
  // opening alive until the destructor puts it back.
  WritesFail(int libFd, const std::string& path) : fd(libFd), saved(dup(libFd)) {
    int ro = ::open(path.c_str(), O_RDONLY);
    dup2(ro, fd);
    ::close(ro);
  }
  ~WritesFail() {
    dup2(saved, fd);
    ::close(saved);
  }
};

}  // namespace

TEST(LibraryFile, NewLibrariesByteForByte) {
  // The requested slot size is rounded down to a power of two: 100 gives 64 and 300 gives 256. A
  // new library has two slots, header and directory, so 2 * 256 still fits one page while 2 * 512
  // needs two.
  struct Case {
    int request;
    uint16_t slotSize;
    int16_t kind;
    size_t pages;
  } cases[] = {{512, 512, 8, 2}, {32, 32, 0, 1}, {100, 64, 0, 1}, {300, 256, 8, 1}};
  for (const Case& c : cases) {
    Lib lib(c.request, c.kind);
    ASSERT_NE(lib.h, nullptr);
    ASSERT_EQ(lib.files.CloseLibrary(lib.h), 0);
    // Already closed above, so that the whole file is on disk for the comparison; the destructor
    // must not close it again.
    lib.h = nullptr;
    std::string bytes = kes::test::readFile(lib.path);
    ASSERT_EQ(bytes.size(), c.pages * 512) << c.request;
    std::string header(512, '\0');
    // The numbers are little-endian: at 5 the free list head (0, empty), at 9 the directory's
    // first slot (1), at 13 the slot count (2), at 17 the page count, at 19 the slot size and at
    // 21 the kind. Bytes 3 and 4 are the marker and revision 3. The tests that patch headers use
    // the same offsets.
    const uint8_t fixed[] = {0, 0, 0, 1, 3, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0,
                             uint8_t(c.pages), 0, uint8_t(c.slotSize), uint8_t(c.slotSize >> 8),
                             uint8_t(c.kind), 0};
    header.replace(0, sizeof fixed, reinterpret_cast<const char*>(fixed), sizeof fixed);
    EXPECT_EQ(page(bytes, 0), header) << c.request;
    if (c.pages == 2) {
      EXPECT_EQ(page(bytes, 1), std::string(512, 0));
    }
  }
}

TEST(LibraryFile, OpenAndCreateFailures) {
  ReportFiles files;
  std::string dir = kes::test::scratchDir("open");
  int16_t kind = 8;
  errno = 0;
  EXPECT_EQ(files.OpenLibrary(dir + "/missing.kp6", kLibShareDenyWrite, kLibRead, &kind, 512), nullptr);
  EXPECT_EQ(files.LibraryError, 262);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_STREQ(files.LibraryErrorText(), "Library error (cannot open file)");

  LibraryHandle* h = files.CreateLibrary(dir + "/a.kp6", kLibShareDenyWrite, nullptr, 8, 512);
  ASSERT_NE(h, nullptr);
  errno = 0;
  // Creating does not overwrite: the existing library is left alone and errno tells this case from
  // the missing file above, as both give 262.
  EXPECT_EQ(files.CreateLibrary(dir + "/a.kp6", kLibShareDenyWrite, nullptr, 8, 512), nullptr);
  EXPECT_EQ(files.LibraryError, 262);
  EXPECT_EQ(errno, EEXIST);
  // Held deny-write for writing: a second opener is refused as "in use".
  errno = 0;
  EXPECT_EQ(files.OpenLibrary(dir + "/a", kLibShareDenyWrite, kLibRead, &kind, 512), nullptr);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(files.CloseLibrary(h), 0);
  // A name without an extension gets the library extension.
  h = files.OpenLibrary(dir + "/a", kLibShareDenyWrite, kLibRead, &kind, 512);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(kind, 8);
  files.CloseLibrary(h);

  // An empty file becomes a new library of the opener's kind.
  kes::test::writeFile(dir + "/empty.udf", "");
  kind = 0;
  // The kind and slot size passed here matter because the file has none of its own. With 32-byte
  // slots the header and directory share a page, hence the 512 bytes below.
  h = files.OpenLibrary(dir + "/empty.udf", kLibShareDenyWrite, kLibReadWrite, &kind, 32);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->slotSize, 32);
  files.CloseLibrary(h);
  EXPECT_EQ(kes::test::readFile(dir + "/empty.udf").size(), 512u);
}

TEST(LibraryFile, EntriesAddFindRenameDelete) {
  Lib lib;
  // 600 bytes need two slots, 509 in the first and 91 in the second, so reading this entry back
  // also follows a link.
  ASSERT_NE(lib.put("Orders", std::string(600, 'o')), 0);
  ASSERT_NE(lib.put("Customers", "cust"), 0);
  ASSERT_NE(lib.put("Stock", "stock"), 0);
  EXPECT_EQ(lib.names(), (std::vector<std::string>{"Orders", "Customers", "Stock"}));
  EXPECT_EQ(lib.get("ORDERS", 600), std::string(600, 'o'));

  // A name in use in any case is refused; the stored case is kept.
  LibraryDirectoryNode clash;
  clash.SetName("customers");
  clash.firstSlot = 99;
  // Slot 99 does not exist in this library, but the name is refused first, so the error is 513 and
  // the directory stays as it was.
  EXPECT_EQ(lib.files.AddLibraryEntry(lib.h, &clash), 1);
  EXPECT_EQ(lib.files.LibraryError, 513);
  LibraryDirectoryNode* found = lib.files.FindLibraryEntry(lib.h, "cUsToMeRs");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Name(), "Customers");

  // Rename keeps the chain and moves the entry to the end; a change of
  // letter case alone is allowed; a name in use is not.
  EXPECT_EQ(lib.files.RenameLibraryEntry(lib.h, found, "Stock"), 1);
  EXPECT_EQ(lib.files.LibraryError, 513);
  EXPECT_EQ(lib.files.RenameLibraryEntry(lib.h, found, "Clients"), 0);
  EXPECT_EQ(lib.names(), (std::vector<std::string>{"Orders", "Stock", "Clients"}));
  EXPECT_EQ(lib.get("clients", 4), "cust");
  // The same node is passed again, so the first rename must have left it identifying the entry
  // under its new name; otherwise this would fail with 514.
  EXPECT_EQ(lib.files.RenameLibraryEntry(lib.h, found, "CLIENTS"), 0);
  EXPECT_EQ(lib.names(), (std::vector<std::string>{"Orders", "Stock", "CLIENTS"}));
  ReportFiles::FreeLibraryNodes(found);

  LibraryDirectoryNode missing;
  missing.SetName("Nothing");
  EXPECT_EQ(lib.files.RenameLibraryEntry(lib.h, &missing, "X"), 1);
  EXPECT_EQ(lib.files.LibraryError, 514);
  EXPECT_EQ(lib.files.UpdateLibraryEntrySlot(lib.h, &missing), 1);
  EXPECT_EQ(lib.files.LibraryError, 514);
  EXPECT_EQ(lib.get("Nothing", 1), "<514>");

  // Delete: the directory is rewritten without the entry and the chain
  // heads the free list, so the next allocations reuse it in chain order.
  LibraryDirectoryNode orders;
  orders.SetName("orders");
  EXPECT_EQ(lib.files.DeleteLibraryEntryAndData(lib.h, &orders), 0);
  // The slot is cleared in the caller's node because the chain now belongs to the free list and
  // may be handed out to another entry.
  EXPECT_EQ(orders.firstSlot, 0);
  EXPECT_EQ(lib.names(), (std::vector<std::string>{"Stock", "CLIENTS"}));
  ASSERT_NE(lib.put("Orders", "again"), 0);  // a deleted name can be used again
  EXPECT_EQ(lib.get("Orders", 5), "again");

  // Everything survives closing and opening again.
  lib.reopen();
  ASSERT_NE(lib.h, nullptr);
  EXPECT_EQ(lib.names(), (std::vector<std::string>{"Stock", "CLIENTS", "Orders"}));
  EXPECT_EQ(lib.get("stock", 5), "stock");
}

TEST(LibraryFile, FreedChainsAreReusedInOrder) {
  Lib lib;
  int32_t a = lib.files.AllocLibraryChain(lib.h);
  // 509 is a 512-byte slot less its three link bytes, so this fills exactly three slots. In a new
  // library a is 2, the data takes slots 2, 3 and 4, and the slot count becomes 5.
  std::string data(509 * 3, 'x');
  ASSERT_EQ(lib.files.WriteLibraryEntry(lib.h, uint32_t(data.size()), data.data(), false, false), 0);
  ASSERT_EQ(lib.h->slotCount, a + 3);
  ASSERT_EQ(lib.files.FreeLibraryChain(lib.h, a), 0);
  EXPECT_EQ(lib.h->freeHead, a);
  // Each allocation takes the head of the free list, and freeing kept the chain's own links, so
  // the slots come back as a, a + 1, a + 2 before the file grows again.
  EXPECT_EQ(lib.files.AllocLibraryChain(lib.h), a);
  EXPECT_EQ(lib.files.AllocLibraryChain(lib.h), a + 1);
  EXPECT_EQ(lib.files.AllocLibraryChain(lib.h), a + 2);
  EXPECT_EQ(lib.files.AllocLibraryChain(lib.h), a + 3);  // free list used up
  EXPECT_EQ(lib.files.FreeLibraryChain(lib.h, 0), 0);    // nothing to free
}

TEST(LibraryFile, ChainReadsAndWritesAcrossSlots) {
  Lib lib;
  int32_t first = lib.files.AllocLibraryChain(lib.h);
  int32_t count = lib.h->slotCount;
  std::string slot(509, 'a');
  ASSERT_EQ(lib.files.WriteLibraryEntry(lib.h, 509, slot.data(), false, false), 0);
  EXPECT_EQ(lib.h->slotCount, count);  // exactly one slot
  // The cursor counts from the start of the slot, link included: 3 + 509 = 512. It may rest there,
  // and a further slot is added only when another byte arrives.
  EXPECT_EQ(lib.h->cursorOffset, 512);
  ASSERT_EQ(lib.files.WriteLibraryEntry(lib.h, 1, "b", false, false), 0);
  EXPECT_EQ(lib.h->slotCount, count + 1);

  lib.files.SeekLibraryChain(lib.h, first);
  std::string got(509, '\0');
  ASSERT_EQ(lib.files.ReadLibraryEntry(lib.h, 509, got.data()), 0);
  EXPECT_EQ(got, slot);
  EXPECT_EQ(lib.h->cursorOffset, 512);  // at the very end of the slot
  char c = 0;
  ASSERT_EQ(lib.files.ReadLibraryEntry(lib.h, 1, &c), 0);
  EXPECT_EQ(c, 'b');
  // One byte of the second slot has been read, which leaves 508 before the chain ends, so a
  // request for 600 cannot be met.
  EXPECT_EQ(lib.files.ReadLibraryEntry(lib.h, 600, got.data()), 1);
  EXPECT_EQ(lib.files.LibraryError, 257);

  // Overwriting never shortens a chain; writing past its end appends.
  lib.files.SeekLibraryChain(lib.h, first);
  // The last argument is true where existing data is rewritten, as here, and false where a fresh
  // chain is filled. The one before it asks for a flush.
  ASSERT_EQ(lib.files.WriteLibraryEntry(lib.h, 3, "xyz", true, true), 0);
  EXPECT_EQ(lib.h->slotCount, count + 1);
  lib.files.SeekLibraryChain(lib.h, first);
  std::string longer(509 * 3, 'z');
  ASSERT_EQ(lib.files.WriteLibraryEntry(lib.h, uint32_t(longer.size()), longer.data(), true, true), 0);
  // The chain had two slots, which are reused, and the third part of the 1527 bytes needs one
  // more: count + 1 becomes count + 2.
  EXPECT_EQ(lib.h->slotCount, count + 2);

  LibraryHandle none;
  // A default-made handle has no chain to write to, which must give an error and not a write at
  // some arbitrary place.
  EXPECT_EQ(lib.files.WriteLibraryEntry(&none, 1, "x", false, false), 1);
  EXPECT_EQ(lib.files.LibraryError, 257);
}

TEST(LibraryFile, LeastRecentlyUsedPageIsWrittenBeforeReuse) {
  Lib lib;
  int32_t first = lib.files.AllocLibraryChain(lib.h);
  // The flush argument is false, so the data stays in the cache. The check below finds zeros at
  // that place, which shows that allocating already extended the file. Offset 3 skips the link.
  ASSERT_EQ(lib.files.WriteLibraryEntry(lib.h, 4, "DATA", false, false), 0);
  // The write is only in the cache so far.
  EXPECT_EQ(page(kes::test::readFile(lib.path), first).substr(3, 4), std::string(4, '\0'));
  // Six further pages push it out; it reaches the file on its way out.
  for (int i = 0; i < 6; ++i) ASSERT_NE(lib.files.AllocLibraryChain(lib.h), 0);
  EXPECT_EQ(page(kes::test::readFile(lib.path), first).substr(3, 4), "DATA");
  const LibraryCacheEntry* cache = lib.files.libraryPageCache();
  // Checking the file alone would not prove eviction, since a page can be written and still stay
  // cached.
  for (int i = 0; i < kLibraryCacheEntries; ++i) EXPECT_NE(cache[i].page, first);
}

TEST(LibraryFile, FailedWriteBacksAreReported) {
  Lib lib;
  int32_t first = lib.files.AllocLibraryChain(lib.h);
  {
    WritesFail fail(lib.h->file, lib.path);
    // Flushed write: the page cannot reach the file.
    EXPECT_EQ(lib.files.WriteLibraryEntry(lib.h, 4, "DATA", true, false), 1);
    EXPECT_EQ(lib.files.LibraryError, 261);
    EXPECT_STREQ(lib.files.LibraryErrorText(), "Library error (disk full)");
    // Eviction of the dirty page fails: the fetch fails and keeps it.
    for (int i = 0; i < 8 && lib.files.LibraryError == 0; ++i) lib.files.AllocLibraryChain(lib.h);
    EXPECT_EQ(lib.files.AllocLibraryChain(lib.h), 0);
    // An allocation reports failure as slot 0, so the reason has to be taken from LibraryError.
    EXPECT_EQ(lib.files.LibraryError, 261);
  }
  // Once the file takes writes again the kept page gets there.
  EXPECT_EQ(lib.files.WriteLibraryEntry(lib.h, 0, nullptr, true, false), 0);
  // The write of no bytes with the flush argument set is enough to send out the dirty page.
  // Finding the data here shows that the failed attempts did not drop it from the cache.
  EXPECT_EQ(page(kes::test::readFile(lib.path), first).substr(3, 4), "DATA");

  lib.files.SeekLibraryChain(lib.h, first);
  // Left unflushed on purpose: closing then has a dirty page to write, and its failure must come
  // back as the result of CloseLibrary.
  ASSERT_EQ(lib.files.WriteLibraryEntry(lib.h, 4, "MORE", false, true), 0);
  {
    WritesFail fail(lib.h->file, lib.path);
    EXPECT_EQ(lib.files.CloseLibrary(lib.h), 1);
    EXPECT_EQ(lib.files.LibraryError, 261);
    lib.h = nullptr;
  }
}

TEST(LibraryFile, CompactionFailureKeepsTheDirectory) {
  Lib lib;
  ASSERT_NE(lib.put("A", "a"), 0);
  ASSERT_NE(lib.put("B", "b"), 0);
  ASSERT_NE(lib.put("C", "c"), 0);
  // Puts the pending pages on disk first, so that the size taken below is the library's real size
  // and the deletion fails from growth alone.
  ASSERT_EQ(lib.files.FlushLibraryCache(0), 0);
  // The file may not grow: the new directory chain cannot be made.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit limit = old;
  // Only the soft limit is lowered, to the present size: writes inside the file still work, growth
  // fails, and the process may raise the limit again afterwards.
  limit.rlim_cur = rlim_t(kes::test::readFile(lib.path).size());
  setrlimit(RLIMIT_FSIZE, &limit);
  LibraryDirectoryNode b;
  b.SetName("B");
  // With false the entry's data chain is not freed, so there are no spare slots from it and the
  // new directory has to extend the file.
  int r = lib.files.DeleteLibraryEntry(lib.h, &b, false);
  int error = lib.files.LibraryError;
  // The limit covers the whole process, so it is lifted before any check can fail and before the
  // library needs to grow. The result and error were saved first because later calls can change
  // LibraryError.
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(error, 261);
  // The call reported failure, yet B is gone: it is marked deleted in the old directory, which
  // stays in use. The reopening below shows that this mark reached the file.
  EXPECT_EQ(lib.names(), (std::vector<std::string>{"A", "C"}));
  lib.reopen();
  ASSERT_NE(lib.h, nullptr);
  EXPECT_EQ(lib.names(), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(lib.get("C", 1), "c");
  // The next deletion compacts both away.
  LibraryDirectoryNode a;
  a.SetName("A");
  EXPECT_EQ(lib.files.DeleteLibraryEntryAndData(lib.h, &a), 0);
  EXPECT_EQ(lib.names(), (std::vector<std::string>{"C"}));
}

TEST(LibraryFile, RevisionTwoHeaderWithSlotSizeZero) {
  std::string path;
  {
    Lib lib(32, kLibraryUserFunctions);
    path = lib.path;
  }
  std::string bytes = kes::test::readFile(path);
  bytes[4] = 2;
  bytes[19] = bytes[20] = 0;
  kes::test::writeFile(path, bytes);
  ReportFiles files;
  int16_t kind = 8;
  LibraryHandle* h = files.OpenLibrary(path, kLibShareDenyWrite, kLibReadWrite, &kind, 512);
  ASSERT_NE(h, nullptr);
  // A stored slot size of 0 is read as 32; the 512 passed to OpenLibrary does not replace it. The
  // kind likewise comes from the file, so the 8 passed in becomes 0.
  EXPECT_EQ(h->slotSize, 32);
  EXPECT_EQ(kind, 0);
  int32_t first = files.AllocLibraryChain(h);
  // 100 bytes do not fit one 32-byte slot, so this also makes the chain grow at the assumed size.
  ASSERT_EQ(files.WriteLibraryEntry(h, 100, std::string(100, 'u').data(), false, false), 0);
  LibraryDirectoryNode node;
  node.SetName("UDF1");
  node.firstSlot = first;
  ASSERT_EQ(files.AddLibraryEntry(h, &node), 0);
  ASSERT_EQ(files.CloseLibrary(h), 0);
  // Adding an entry and closing keep the revision the file came with and do not raise it to 3.
  EXPECT_EQ(kes::test::readFile(path)[4], 2);
}

TEST(LibraryFile, DamagedHeadersAreLibraryErrors) {
  std::string good;
  {
    Lib lib;
    lib.put("A", "a");
    good = kes::test::readFile(lib.path);
  }
  // Overwrites bytes of a copy from offset at, so each case differs from the good file in one
  // field and its length is unchanged. Offset and values together must stay inside the file.
  auto patched = [&](size_t at, std::vector<uint8_t> v) {
    std::string b = good;
    for (size_t i = 0; i < v.size(); ++i) b[at + i] = char(v[i]);
    return b;
  };
  // A slot size of 100 is rounded down when requested but refused when stored. Contradictory
  // header fields give 264, while a header page that cannot be read in full gives 260, a disk
  // error.
  struct Case {
    const char* what;
    std::string bytes;
    int error;
  } cases[] = {
      {"marker", patched(3, {0}), 264},
      {"revision", patched(4, {4}), 264},
      {"slot size", patched(19, {100, 0}), 264},
      {"directory beyond slots", patched(9, {9, 0, 0, 0}), 264},
      {"directory slot 0", patched(9, {0, 0, 0, 0}), 264},
      {"free head beyond slots", patched(5, {40, 0, 0, 0}), 264},
      {"slots beyond pages", patched(13, {200, 0, 0, 0}), 264},
      {"pages beyond the file", patched(17, {9, 0}), 264},
      {"short header page", good.substr(0, 100), 260},
  };
  for (const Case& c : cases) {
    std::string path = libPath();
    kes::test::writeFile(path, c.bytes);
    ReportFiles files;
    int16_t kind = 8;
    EXPECT_EQ(files.OpenLibrary(path, kLibShareDenyWrite, kLibRead, &kind, 512), nullptr) << c.what;
    EXPECT_EQ(files.LibraryError, c.error) << c.what;
  }
}

TEST(LibraryFile, DamagedLinksAreLibraryErrors) {
  Lib lib;
  // 1200 bytes take three slots (509 + 509 + 182), so the first slot holds a real link that can be
  // replaced.
  int32_t first = lib.put("Loop", std::string(1200, 'l'));
  ASSERT_NE(first, 0);
  ASSERT_EQ(lib.files.FlushLibraryCache(0), 0);
  lib.files.CloseLibrary(lib.h);
  std::string bytes = kes::test::readFile(lib.path);
  // The entry's first slot links to itself.
  bytes[size_t(first) * 512 + 0] = char(first >> 16);
  // A link is stored as high, low, middle byte: 0x012345 would be 01 45 23, and slot 2 is 00 02
  // 00.
  bytes[size_t(first) * 512 + 1] = char(first);
  bytes[size_t(first) * 512 + 2] = char(first >> 8);
  kes::test::writeFile(lib.path, bytes);
  int16_t kind = 0;
  lib.h = lib.files.OpenLibrary(lib.path, kLibShareDenyWrite, kLibReadWrite, &kind, 512);
  ASSERT_NE(lib.h, nullptr);
  // Following this link would go round for ever, so freeing must stop with an error instead of
  // looping.
  EXPECT_EQ(lib.files.FreeLibraryChain(lib.h, first), 1);
  EXPECT_EQ(lib.files.LibraryError, 256);
  EXPECT_STREQ(lib.files.LibraryErrorText(), "Library error (100)");
  // A link past the slot count.
  lib.files.SeekLibraryChain(lib.h, 77);
  char c;
  // The seek's outcome is not checked; the bad slot number shows up when the read has to fetch
  // slot 77 of a library that has far fewer.
  EXPECT_EQ(lib.files.ReadLibraryEntry(lib.h, 1, &c), 1);
  EXPECT_EQ(lib.files.LibraryError, 256);
}

TEST(LibraryFile, ErrorTexts) {
  ReportFiles files;
  struct Case {
    int code;
    const char* text;
  } cases[] = {{258, "Library error (insufficient memory)"}, {260, "Library error (disk error)"},
               {263, "Library error (107)"},                 {264, "Library error (invalid file revision)"},
               {512, "Library error (200)"},                 {513, "Library error (name in use)"},
               {514, "Library error (no such name)"},        {259, "Library error (103)"}};
  for (const Case& c : cases) {
    // The text depends on the code alone. Codes without wording of their own show the number in
    // hexadecimal: 263 is 0x107 and prints 107, 512 is 0x200 and prints 200.
    files.LibraryError = c.code;
    EXPECT_STREQ(files.LibraryErrorText(), c.text);
  }
}

TEST(LibraryFile, FullLibraryRefusesNewSlots) {
  Lib lib;
  ASSERT_NE(lib.put("A", "a"), 0);
  ASSERT_NE(lib.put("B", "b"), 0);
  lib.files.CloseLibrary(lib.h);
  lib.h = nullptr;
  // A library at its 65,535 pages (sparse on disk).
  std::string bytes = kes::test::readFile(lib.path);
  // The page count is a 16-bit field, so 65535 is its largest value. With 512-byte slots the slot
  // count equals it, and the file is then stretched to match, because opening refuses a header
  // that claims more pages than the file has.
  storeU32(reinterpret_cast<uint8_t*>(bytes.data()) + 13, 65535);
  storeU16(reinterpret_cast<uint8_t*>(bytes.data()) + 17, 65535);
  kes::test::writeFile(lib.path, bytes);
  ASSERT_EQ(truncate(lib.path.c_str(), off_t(65535) * 512), 0);
  lib.reopen();
  ASSERT_NE(lib.h, nullptr);
  // The free list is empty and no page can be added, so the allocation fails with 263 and not with
  // the disk-full error 261.
  EXPECT_EQ(lib.files.AllocLibraryChain(lib.h), 0);
  EXPECT_EQ(lib.files.LibraryError, 263);
  // A deletion that frees nothing cannot build a new directory: the old
  // one stays, with the entry deleted.
  LibraryDirectoryNode b;
  b.SetName("B");
  // A result of 1 does not mean that the entry survived: it is marked deleted before the
  // rebuilding of the directory fails.
  EXPECT_EQ(lib.files.DeleteLibraryEntry(lib.h, &b, false), 1);
  EXPECT_EQ(lib.names(), (std::vector<std::string>{"A"}));
}

TEST(LibraryFile, GarbageFilesGiveErrorsNotCrashes) {
  // The fixed seed makes the rounds the same on each run, so a failing round can be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    // Start from a real library and damage it, or from noise.
    std::string bytes;
    if (round % 3 != 0) {
      Lib lib(round % 2 ? 512 : 32);
      lib.put("First", std::string(700, 'f'));
      lib.put("Second", "s");
      lib.files.CloseLibrary(lib.h);
      lib.h = nullptr;
      bytes = kes::test::readFile(lib.path);
      int hits = 1 + int(rng() % 12);
      for (int i = 0; i < hits; ++i) bytes[rng() % bytes.size()] = char(rng());
      // Cuts the file to a random shorter length, possibly 0, in which case opening makes a new
      // library of it.
      if (round % 5 == 0) bytes.resize(rng() % bytes.size());
    } else {
      bytes.resize(rng() % 2048);
      for (char& b : bytes) b = char(rng());
      // Noise would rarely get past the marker and revision checks, so both are set to valid
      // values and the later header checks are reached too. The fixed header fields take 23 bytes.
      if (bytes.size() > 23) {
        bytes[3] = 1;
        bytes[4] = 3;
      }
    }
    std::string path = libPath();
    kes::test::writeFile(path, bytes);
    ReportFiles files;
    int16_t kind = 8;
    LibraryHandle* h = files.OpenLibrary(path, kLibShareDenyWrite, kLibReadWrite, &kind, 512);
    if (!h) {
      // A refused open must leave a code; a null handle with LibraryError 0 would give the caller
      // nothing to report.
      EXPECT_NE(files.LibraryError, 0);
      continue;
    }
    // From here the results are not checked, as damaged links and names may make any call fail.
    // What counts is that each call returns without crashing or looping for ever.
    LibraryDirectoryNode* list = files.ReadLibraryDirectory(h);
    for (auto* n = list; n; n = n->next) {
      std::vector<char> buf(2000);
      files.SeekLibraryChain(h, n->firstSlot);
      files.ReadLibraryEntry(h, 2000, buf.data());
    }
    ReportFiles::FreeLibraryNodes(list);
    LibraryDirectoryNode node;
    node.SetName("First");
    files.RenameLibraryEntry(h, &node, "Third");
    files.DeleteLibraryEntryAndData(h, &node);
    int32_t first = files.AllocLibraryChain(h);
    // A damaged library may be unable to allocate, and 0 is then no chain to write to.
    if (first) files.WriteLibraryEntry(h, 600, std::string(600, 'n').data(), true, false);
    files.CloseLibrary(h);
  }
}
