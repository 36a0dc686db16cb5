/*
** The user-function libraries: the user's library and the read-only
** system library, report-library containers with one entry per function
** (reportfile/library_file.h). An entry is a sequence of records, each a
** type byte, a 16-bit little-endian length and the data:
**
**   1 header (format 1, year, month, day, hour, minute, second, ANSI 1)
**   3 id when saved (ignored)   4 / 8 type word in 2 / 4 bytes
**   5 declaration   6 body   7 a kept 16-bit value   2 end
**
** Records come in any order; one longer than what it fills, an unknown
** type or a read past the entry's chain leaves the entry out. The
** functions are reloaded when the user's library file changed since the
** composite last read or wrote it: its modification time to the
** nanosecond, its size and its identity (device, inode) are compared, so
** a change in the same clock tick or a copy keeping its old time counts.
*/
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "composite/composite.h"
#include "expr/app_expr.h"
#include "expr/user_function.h"
#include "platform/char_case.h"
#include "platform/codepage.h"
#include "reportfile/report_files.h"

namespace kes {

namespace {

// Keeps the user functions in memory in step with the two library files and writes single
// functions back. SyncUserFunctions compares the state of the user's file with m_udfLibraryTime
// and, when they differ, drops the functions and compiles the entries again through
// LoadUserFunction, then adds the system library's. One library is open at a time, in
// m_udfLibrary; saving and deleting work on that handle, so a caller opens it for writing first
// and closes it afterwards. CloseUdfLibrary takes the file's new state, so that the program's own
// writes do not cause a reload.
enum UdfRecord : uint8_t {
  kRecHeader = 1,
  kRecEnd = 2,
  kRecId = 3,
  kRecTypeWord16 = 4,
  kRecDeclaration = 5,
  kRecBody = 6,
  kRecSavedWord = 7,
  kRecTypeWord32 = 8,
};

// One byte of format, two of year, then month, day, hour, minute, second and the ANSI flag: 9
// bytes, the flag at index 8.
constexpr size_t kHeaderLength = 9;
// Holds on both sides: SaveUserFunction cuts a declaration to this length, since LoadUserFunction
// refuses a longer record.
constexpr size_t kDeclarationLimit = 256;
constexpr uint32_t kKeptTypeBit = 0x1000;
constexpr int kCreateTries = 8;

CKesComposite::UdfFileState stateOf(const struct stat& st) {
  CKesComposite::UdfFileState s;
  s.known = true;
  s.seconds = int64_t(st.st_mtim.tv_sec);
  s.nanoseconds = int64_t(st.st_mtim.tv_nsec);
  s.size = int64_t(st.st_size);
  s.device = uint64_t(st.st_dev);
  s.inode = uint64_t(st.st_ino);
  return s;
}

CKesComposite::UdfFileState stateOfFile(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? stateOf(st) : CKesComposite::UdfFileState{};
}

CKesComposite::UdfFileState stateOfPath(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? stateOf(st) : CKesComposite::UdfFileState{};
}

// Needed beside the compiler's own mapping because an entry kept without compiling has no more
// than its stored type word to take a result kind from.
uint8_t resultKindOfType(uint32_t type) {
  switch (type & kKindTypeMask) {
    case kKindDate: return 7;
    case kKindNumeric: return 1;
    case kKindDateTime: return 22;
    case kKindTime: return 23;
    case kKindLogical: return 65;
    default: return 4;
  }
}

}  // namespace

// Codes 6 and 7 name the function last put into m_udfErrorName by a save or delete. The returned
// pointer is into m_messageText and holds until that string next changes.
const char* CKesComposite::UserFunctionLibraryError(int code) {
  const char* library = m_pHost ? m_pHost->reportFiles().LibraryErrorText() : "";
  char text[512];
  switch (code) {
    case 1: std::snprintf(text, sizeof text, "Invalid user function library"); break;
    case 2: std::snprintf(text, sizeof text, "Functions are not current"); break;
    case 3: std::snprintf(text, sizeof text, "%s reading user functions", library); break;
    case 4: std::snprintf(text, sizeof text, "%s creating user function library", library); break;
    case 5: std::snprintf(text, sizeof text, "%s opening user function library", library); break;
    case 6:
      std::snprintf(text, sizeof text, "%s writing function '%s'", library, m_udfErrorName.c_str());
      break;
    case 7:
      std::snprintf(text, sizeof text, "%s deleting function '%s'", library, m_udfErrorName.c_str());
      break;
    case 8: std::snprintf(text, sizeof text, "Cannot access user function library"); break;
    default: std::snprintf(text, sizeof text, "User function access error"); break;
  }
  m_messageText = text;
  return m_messageText.c_str();
}

// Returns 0 with the library open, 1 for a library of another kind, 2 when the file is not the one
// last read, 4 when it cannot be created, 5 or 8 when it cannot be opened, 9 when it is absent and
// wanted for reading, -1 for other system errors.
int CKesComposite::OpenUdfLibraryFile(bool forWriting) {
  if (!m_pHost) return 8;
  if (m_udfLibrary) CloseUdfLibrary();
  ReportFiles& rf = m_pHost->reportFiles();
  const std::string path = UserFunctionLibraryPath(false);
  for (int attempt = 0; attempt < kCreateTries; ++attempt) {
    int16_t kind = kLibraryUserFunctions;
    LibraryHandle* h =
        rf.OpenLibrary(path, kLibShareDenyWrite, forWriting ? kLibReadWrite : kLibRead, &kind, 0);
    if (h) {
      if (kind != kLibraryUserFunctions) {
        rf.CloseLibrary(h);
        return 1;
      }
      // A write must start from the functions in memory, so the open handle's state is compared
      // with the last known one. The handle is closed directly and not through CloseUdfLibrary:
      // that would record the new state, and the next SyncUserFunctions would take the changed
      // file as already read.
      if (forWriting && stateOfFile(h->file) != m_udfLibraryTime) {
        rf.CloseLibrary(h);
        return 2;
      }
      m_udfLibrary = h;
      m_udfLibraryIsSystem = false;
      return 0;
    }
    // Taken at once, before another call can change errno. It is looked at only when the library
    // reports that the open itself failed.
    int error = errno;
    if (rf.LibraryError != kLibErrOpen) return 5;
    if (error == EACCES) return 8;
    if (error == EMFILE || error == ENFILE) return 5;
    if (error != ENOENT) return -1;
    // 9 is no failure to SyncUserFunctions, which goes on with the system library alone.
    if (!forWriting) return 9;
    std::string fullPath;
    h = rf.CreateLibrary(path, kLibShareDenyWrite, &fullPath, kLibraryUserFunctions, 0);
    if (h) {
      m_udfLibrary = h;
      m_udfLibraryIsSystem = false;
      return 0;
    }
    // Another program made the file since the open failed: open it.
    if (!(rf.LibraryError == kLibErrOpen && errno == EEXIST)) return 4;
  }
  return 4;
}

// A missing system library and one of the wrong kind both give 1; SyncUserFunctions then does
// without it.
int CKesComposite::OpenSystemUdfLibrary() {
  if (!m_pHost) return 1;
  if (m_udfLibrary) CloseUdfLibrary();
  ReportFiles& rf = m_pHost->reportFiles();
  int16_t kind = kLibraryUserFunctions;
  LibraryHandle* h = rf.OpenLibrary(UserFunctionLibraryPath(true), kLibShareDenyWrite, kLibRead, &kind, 0);
  if (!h) return 1;
  if (kind != kLibraryUserFunctions) {
    rf.CloseLibrary(h);
    return 1;
  }
  m_udfLibrary = h;
  m_udfLibraryIsSystem = true;
  return 0;
}

void CKesComposite::CloseUdfLibrary() {
  if (!m_udfLibrary) return;
  // The close comes before the state is read by path, so that whatever was written through this
  // handle is counted. The system flag is cleared last because the choice to record the state
  // depends on it.
  if (m_pHost) m_pHost->reportFiles().CloseLibrary(m_udfLibrary);
  m_udfLibrary = nullptr;
  // Only the user's library is watched for changes by others.
  if (!m_udfLibraryIsSystem) m_udfLibraryTime = stateOfPath(UserFunctionLibraryPath(false));
  m_udfLibraryIsSystem = false;
}

// Builds one function from its entry and compiles it. Returns 0 only for a function that compiled
// and agrees with its entry. With keep set, an entry whose records were read but which failed that
// test stays in the list without code, and the result is still 1; otherwise its record is freed.
int CKesComposite::LoadUserFunction(const LibraryDirectoryNode* entry, bool system, bool keep) {
  m_udfReadFailed = false;
  if (!m_pHost || !m_udfLibrary || !entry) return 1;
  ReportFiles& rf = m_pHost->reportFiles();
  UserFunctionRecord* u = m_expr.NewUserFunction();
  if (!u) return 1;
  u->isSystem = system ? 1 : 0;
  m_expr.allFieldsVisible = 1;
  rf.SeekLibraryChain(m_udfLibrary, entry->firstSlot);

  auto reject = [&](bool readFailure) {
    // A cut chain is a damaged entry; anything else the library reports
    // is a failure to read the library.
    m_udfReadFailed = readFailure && rf.LibraryError != 0 && rf.LibraryError != kLibErrChainEnd;
    m_expr.FreeUserFunction(u);
    return 1;
  };
  // Without a header record ansi stays false and the texts are converted from the OEM code page;
  // savedWord stays -1 when no such record comes.
  bool ansi = false, ended = false;
  uint32_t storedType = 0;
  int32_t savedWord = -1;
  std::string declaration, body;
  std::vector<uint8_t> data;
  while (!ended) {
    // The 25 characters of "TOTALDUE(N_AMOUNT, D_DUE)" are stored after the three bytes 5, 25, 0.
    uint8_t head[3];
    if (rf.ReadLibraryEntry(m_udfLibrary, 3, head) != 0) return reject(true);
    size_t length = size_t(head[1]) | (size_t(head[2]) << 8);
    size_t limit = 0;
    switch (head[0]) {
      case kRecHeader: limit = kHeaderLength; break;
      case kRecEnd: limit = 0; break;
      case kRecId:
      case kRecTypeWord16:
      case kRecSavedWord: limit = 2; break;
      case kRecTypeWord32: limit = 4; break;
      case kRecDeclaration: limit = kDeclarationLimit; break;
      case kRecBody: limit = kCompileTextSize - 1; break;
      default: return reject(false);
    }
    // Checked before the buffer is sized and filled, so a damaged length is refused without
    // reading its data.
    if (length > limit) return reject(false);
    try {
      // At least four zeroed bytes, so the decoding below can index data[0] to data[3] even when a
      // record is shorter; the bytes not stored count as 0.
      data.assign(std::max<size_t>(length, 4), 0);
    } catch (const std::bad_alloc&) {
      return reject(false);
    }
    if (length && rf.ReadLibraryEntry(m_udfLibrary, uint32_t(length), data.data()) != 0)
      return reject(true);
    switch (head[0]) {
      case kRecHeader:
        if (length < 1 || data[0] != 1) return reject(false);
        // A header too short to hold the flag counts as OEM text.
        ansi = length >= kHeaderLength && data[8] == 1;
        break;
      case kRecEnd: ended = true; break;
      case kRecTypeWord16: storedType = uint32_t(data[0]) | (uint32_t(data[1]) << 8); break;
      case kRecTypeWord32:
        storedType = uint32_t(data[0]) | (uint32_t(data[1]) << 8) | (uint32_t(data[2]) << 16) |
                     (uint32_t(data[3]) << 24);
        break;
      case kRecSavedWord: savedWord = int32_t(uint32_t(data[0]) | (uint32_t(data[1]) << 8)); break;
      case kRecDeclaration: declaration.assign(reinterpret_cast<const char*>(data.data()), length); break;
      case kRecBody: body.assign(reinterpret_cast<const char*>(data.data()), length); break;
      default: break;
    }
  }
  // Texts end at their first zero, as the writer of any program left them.
  declaration.resize(std::strlen(declaration.c_str()));
  body.resize(std::strlen(body.c_str()));
  while (!body.empty() && body.back() == ' ') body.pop_back();
  std::string entryName(entry->Name());
  if (!ansi) {
    oemToAnsi(declaration);
    oemToAnsi(body);
    oemToAnsi(entryName);
  }
  u->declaration = declaration;
  u->bodyText = body;
  // Of the stored type word only the kept-from-library bit carries over;
  // the compile gives the rest.
  u->typeWord = storedType & kKeptTypeBit;
  u->savedWord = savedWord;

  int position = 0;
  // Three things must agree: the text compiles, the declaration's name is the one in the
  // directory, and the compiled type is the stored one. The last catches an entry whose result
  // type comes out differently now than when it was saved.
  bool accepted = CompileUserFunction(u, 4, &position) == 0 && compareNoCase(u->name, entryName) == 0 &&
                  (u->typeWord & kKindTypeMask) == (storedType & kKindTypeMask);
  if (accepted) {
    // Room for the growth the compile counted is added as trailing spaces, a negative reserve
    // counting as 0: a body of 40 with reserves 6 and -1 becomes 46 long. SaveUserFunction strips
    // the spaces again.
    size_t room = body.size() + size_t(std::max(0, m_expr.nameGrowthReserve)) +
                  size_t(std::max(0, m_expr.functionGrowthReserve));
    try {
      u->bodyText.resize(room, ' ');
    } catch (const std::bad_alloc&) {
      accepted = false;
    }
  }
  if (!accepted && !keep) return reject(false);
  u->name = entryName.substr(0, kUserFunctionNameLength);
  // With no usable compile, the whole stored type word is put back, and the result kind below
  // comes from it.
  if (!accepted) {
    std::vector<uint8_t>().swap(u->code);
    u->typeWord = storedType;
    u->bodyText = body;
  }
  u->resultKind = resultKindOfType(u->typeWord);
  u->savedWord = savedWord;
  return accepted ? 0 : 1;
}

// Returns 3 when the user's library cannot be read and 0 otherwise. For the system library the
// result is 0 in every case, so a fault there does not fail the synchronization.
int CKesComposite::loadUdfLibraryEntries(bool system) {
  ReportFiles& rf = m_pHost->reportFiles();
  LibraryDirectoryNode* directory = rf.ReadLibraryDirectory(m_udfLibrary);
  if (!directory) return rf.LibraryError && !system ? 3 : 0;
  std::vector<const LibraryDirectoryNode*> pending;
  for (const LibraryDirectoryNode* n = directory; n; n = n->next) pending.push_back(n);
  int result = 0;
  // Passes: a function that calls one stored after it compiles once the
  // callee is in the list.
  for (bool loaded = true; loaded && !pending.empty() && !result;) {
    loaded = false;
    for (size_t i = 0; i < pending.size();) {
      if (LoadUserFunction(pending[i], system, false) == 0) {
        pending.erase(pending.begin() + ptrdiff_t(i));
        loaded = true;
      } else if (m_udfReadFailed) {
        result = system ? 0 : 3;
        // Emptying the list ends the passes for either library and also keeps the loop below from
        // retrying entries.
        pending.clear();
        break;
      } else {
        ++i;
      }
    }
  }
  // What is left did not compile in any pass. It is loaded once more with keep set, so that the
  // function stays listed with its text.
  for (const LibraryDirectoryNode* n : pending) LoadUserFunction(n, system, true);
  // The pending pointers point into this list, so it is freed after their last use.
  ReportFiles::FreeLibraryNodes(directory);
  return result;
}

// Returns 0 when the functions are current, else a code for UserFunctionLibraryError. An unchanged
// user library ends the work early, and the system library is then not read again either.
int CKesComposite::SyncUserFunctions() {
  int error = OpenUdfLibraryFile(false);
  if (error && error != 9) return error;
  if (!error) {
    if (stateOfFile(m_udfLibrary->file) == m_udfLibraryTime) {
      CloseUdfLibrary();
      return 0;
    }
    // This drops the system functions too, which is why the system library is loaded again below.
    m_expr.FreeAllUserFunctions();
    error = loadUdfLibraryEntries(false);
    CloseUdfLibrary();
    if (error) return error;
  } else {
    // No user library: the functions made here stay; the system
    // library's are read again.
    for (UserFunctionRecord* u = m_expr.userFunctions(); u;) {
      UserFunctionRecord* next = u->next;
      if (u->isSystem) m_expr.FreeUserFunction(u);
      u = next;
    }
  }
  if (OpenSystemUdfLibrary() != 0) return 0;
  loadUdfLibraryEntries(true);
  CloseUdfLibrary();
  return 0;
}

// Length goes low byte first: 300 is written as 44, 1. A length above 65535 does not fit the two
// bytes and is refused.
int CKesComposite::WriteUdfRecord(int type, size_t length, const void* data) {
  if (!m_pHost || !m_udfLibrary || length > 0xFFFF) return 1;
  uint8_t head[3] = {uint8_t(type), uint8_t(length), uint8_t(length >> 8)};
  ReportFiles& rf = m_pHost->reportFiles();
  if (rf.WriteLibraryEntry(m_udfLibrary, 3, head, false, false) != 0) return 1;
  if (length && rf.WriteLibraryEntry(m_udfLibrary, uint32_t(length), data, false, false) != 0) return 1;
  return 0;
}

// Writes the function to a new chain and touches the directory only when that chain is complete,
// so a failed write leaves the stored version in place. previousName is null for a new function,
// the same name (case ignored) for a change, another name for a rename.
int CKesComposite::SaveUserFunction(UserFunctionRecord* function, const char* previousName) {
  if (!m_pHost || !m_udfLibrary || m_udfLibraryIsSystem) return 1;
  ReportFiles& rf = m_pHost->reportFiles();
  m_udfErrorName = function->name;
  bool same = previousName && compareNoCase(previousName, function->name) == 0;
  int32_t chain = rf.AllocLibraryChain(m_udfLibrary);
  if (!chain) return 1;
  // Cleanup for failures before the directory refers to the new chain. The library's error is
  // saved around it, so the caller sees the failure and not the result of the cleanup.
  auto fail = [&](LibraryDirectoryNode* node) {
    int error = rf.LibraryError;
    delete node;
    rf.FreeLibraryChain(m_udfLibrary, chain);
    rf.LibraryError = error;
    return 1;
  };
  LibraryDirectoryNode* node = nullptr;
  if (same) {
    node = rf.FindLibraryEntry(m_udfLibrary, function->name);
    if (!node) return fail(nullptr);
  }
  rf.SeekLibraryChain(m_udfLibrary, chain);

  DateRecord today;
  KesAppExpr::GetToday(&today);
  uint8_t hour = 0, minute = 0, second = 0;
  KesAppExpr::GetTimeNow(&hour, &minute, &second);
  const uint8_t header[kHeaderLength] = {1, uint8_t(today.year), uint8_t(today.year >> 8), today.month,
                                         today.day, hour, minute, second, 1};
  const uint8_t id[2] = {uint8_t(function->id), uint8_t(function->id >> 8)};
  const uint32_t t = function->typeWord;
  const uint8_t type[4] = {uint8_t(t), uint8_t(t >> 8), uint8_t(t >> 16), uint8_t(t >> 24)};
  std::string_view declaration(function->declaration);
  declaration = declaration.substr(0, std::min(declaration.size(), kDeclarationLimit));
  std::string_view body(function->bodyText);
  while (!body.empty() && body.back() == ' ') body.remove_suffix(1);
  // A type word with an empty upper half goes out as record 4, any other as record 8: 0x1001 takes
  // two bytes, 0x11001 four. The end record must close the chain, since LoadUserFunction reads on
  // until it finds one.
  if (WriteUdfRecord(kRecHeader, sizeof header, header) || WriteUdfRecord(kRecId, 2, id) ||
      ((t >> 16) == 0 ? WriteUdfRecord(kRecTypeWord16, 2, type) : WriteUdfRecord(kRecTypeWord32, 4, type)) ||
      WriteUdfRecord(kRecDeclaration, declaration.size(), declaration.data()) ||
      WriteUdfRecord(kRecBody, body.size(), body.data()) || WriteUdfRecord(kRecEnd, 0, nullptr))
    return fail(node);

  if (same) {
    int32_t old = node->firstSlot;
    node->firstSlot = chain;
    int failed = rf.UpdateLibraryEntrySlot(m_udfLibrary, node);
    delete node;
    if (failed) {
      int error = rf.LibraryError;
      rf.FreeLibraryChain(m_udfLibrary, chain);
      rf.LibraryError = error;
      return 1;
    }
    // The old chain is freed only now that the entry points to the new one. A failure here gives 1
    // although the new version is already stored.
    return rf.FreeLibraryChain(m_udfLibrary, old) ? 1 : 0;
  }
  node = new (std::nothrow) LibraryDirectoryNode();
  if (!node) return fail(nullptr);
  node->SetName(function->name);
  node->firstSlot = chain;
  if (rf.AddLibraryEntry(m_udfLibrary, node)) return fail(node);
  delete node;
  // For a rename the new entry is added before the old one is deleted, so a failure between the
  // two leaves both names rather than neither.
  if (previousName) {
    LibraryDirectoryNode* old = rf.FindLibraryEntry(m_udfLibrary, previousName);
    if (!old) return 1;
    int failed = rf.DeleteLibraryEntryAndData(m_udfLibrary, old);
    delete old;
    if (failed) return 1;
  }
  return 0;
}

// Needs the user's library open for writing. Returns 0 or the library's error, and 1 when the
// entry is simply not there.
int CKesComposite::DeleteUserFunctionEntry(const UserFunctionRecord* function) {
  if (!m_pHost || !m_udfLibrary || m_udfLibraryIsSystem) return 1;
  ReportFiles& rf = m_pHost->reportFiles();
  m_udfErrorName = function->name;
  LibraryDirectoryNode* node = rf.FindLibraryEntry(m_udfLibrary, function->name);
  if (!node) return rf.LibraryError ? rf.LibraryError : 1;
  int failed = rf.DeleteLibraryEntryAndData(m_udfLibrary, node);
  delete node;
  return failed ? rf.LibraryError : 0;
}

}  // namespace kes
