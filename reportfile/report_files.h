/*
** ReportFiles: the report-file state of a document, owned by it as a
** member object (CKesDoc::reportFiles()).
**
** - Report library files (reportfile/library_file.h): open, create and
**   close libraries, read and write slot chains, the directory of named
**   entries, and the six-page cache shared by every library open at the
**   same time. Each routine clears the pending error (LibraryError) on
**   entry and sets it on failure; callers read it, and LibraryErrorText,
**   right after a failure.
** - Report passwords in the stored forms written into a report
**   (reportfile/passwords.h), made from and turned back into the
**   passwords the caller hands over.
** - The page and label settings of the page records that the document's
**   PageSettings does not hold.
**
** It knows no document: the document maps its own members to and from
** it. Everything runs on the user-interface thread, one routine at a time.
*/
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "reportfile/library_file.h"
#include "reportfile/page_records.h"

namespace kes {

class ReportFiles {
 public:
  ReportFiles();
  // Closes the report library when one is still open.
  ~ReportFiles();
  ReportFiles(const ReportFiles&) = delete;
  ReportFiles& operator=(const ReportFiles&) = delete;

  // ---- Report library files ----
  // A new empty library; none when the file exists (262, errno EEXIST),
  // cannot be created (262, errno from the system; EACCES when in use) or
  // memory is short (258). openFlags are the share flags of the caller.
  LibraryHandle* CreateLibrary(const std::string& fileName, unsigned openFlags,
                               std::string* fullPath, int16_t kind, int requestedSlotSize);
  // An existing library (never created here); an empty file becomes a new
  // library of *kind, else the stored kind is handed back in *kind. A name
  // without an extension gets the edition's library extension.
  LibraryHandle* OpenLibrary(const std::string& fileName, unsigned shareFlags,
                             unsigned accessFlags, int16_t* kind, int requestedSlotSize);
  // Writes back and forgets the file's cached pages, closes the file and
  // frees the handle: 0, or 1 (261) when a page could not be written back.
  int CloseLibrary(LibraryHandle* h);
  void SeekLibraryChain(LibraryHandle* h, int32_t slot);
  int ReadLibraryEntry(LibraryHandle* h, uint32_t count, void* destination);
  int WriteLibraryEntry(LibraryHandle* h, uint32_t count, const void* source, bool flush,
                        bool overwrite);
  int32_t AllocLibraryChain(LibraryHandle* h);
  int FreeLibraryChain(LibraryHandle* h, int32_t firstSlot);
  LibraryDirectoryNode* FindLibraryEntry(LibraryHandle* h, std::string_view name);
  // The live entries in directory order; none with LibraryError 0 when the
  // directory is empty, none with the error when it cannot be read.
  LibraryDirectoryNode* ReadLibraryDirectory(LibraryHandle* h);
  static void FreeLibraryNodes(LibraryDirectoryNode* first);
  int AddLibraryEntry(LibraryHandle* h, LibraryDirectoryNode* node);
  int UpdateLibraryEntrySlot(LibraryHandle* h, LibraryDirectoryNode* node);
  int DeleteLibraryEntryAndData(LibraryHandle* h, LibraryDirectoryNode* node);
  int DeleteLibraryEntry(LibraryHandle* h, LibraryDirectoryNode* node, bool freeChain);
  int RenameLibraryEntry(LibraryHandle* h, LibraryDirectoryNode* node, std::string_view newName);
  // Writes back the dirty pages of the file of the handle being worked on;
  // mode 1 (closing) also empties its cache entries. 0, or 1 with 261.
  int FlushLibraryCache(int mode);
  void FreeLibraryPageCache();
  const char* LibraryErrorText();

  // The pending library error, 0 for none.
  int LibraryError = 0;
  // The library of the current report, kept open while a report is read
  // from or written to it.
  LibraryHandle* m_pReportLibrary = nullptr;

  // The page cache, for inspection (null before the first open).
  const LibraryCacheEntry* libraryPageCache() const {
    return m_pPageCache ? m_pPageCache->data() : nullptr;
  }

  // ---- Report passwords ----
  // The stored forms of the designer and runtime passwords, before they
  // are written.
  void StorePasswords(std::string_view designer, std::string_view runtime);
  // The designer and runtime passwords from the stored forms, after the
  // record has been read.
  void RecoverPasswords(std::string& designer, std::string& runtime) const;
  std::string m_strDesignerStoredForm, m_strRuntimeStoredForm;

  // ---- Page records ----
  PageRecordSettings m_pageRecord;

 private:
  using PageCache = std::array<LibraryCacheEntry, kLibraryCacheEntries>;

  struct DirectoryCursor {
    uint8_t nameLength = 0;
    int32_t firstSlot = 0;
    int32_t entrySlot = 0;       // where the last entry read starts
    uint16_t entryOffset = 0;
    uint16_t entryCount = 0;
    int deletedCount = 0;
    char name[kLibraryNameMax + 1] = {};
  };

  bool EnsurePageCache();
  LibraryHandle* NewHandle();
  int InitLibraryHeader(LibraryHandle* h, int16_t kind, uint16_t slotSize);
  int ReadLibraryHeader(LibraryHandle* h, int16_t* kind);
  int WriteLibraryHeader(LibraryHandle* h);
  LibraryCacheEntry* FetchLibraryPage(LibraryHandle* h, int32_t page);
  uint8_t* LocateLibrarySlot(LibraryHandle* h, int32_t slot, LibraryCacheEntry** entry);
  bool WriteBackPage(LibraryCacheEntry& e);
  void RenumberStamps();
  int32_t AllocLibrarySlot(LibraryHandle* h);
  int ReadChain(LibraryHandle* h, uint32_t count, void* destination);
  int WriteChain(LibraryHandle* h, uint32_t count, const void* source, bool overwrite);
  int FreeChain(LibraryHandle* h, int32_t firstSlot);
  // 1 when a live entry of the name was found (none: scan to the end), 0
  // when not, -1 when the directory cannot be read (512).
  int ScanLibraryDirectory(LibraryHandle* h, std::optional<std::string_view> name);
  int AppendLibraryDirectoryEntry(LibraryHandle* h, std::string_view name, int32_t firstSlot);
  int RewriteScannedEntry(LibraryHandle* h, int32_t firstSlot);
  LibraryDirectoryNode* ReadDirectoryList(LibraryHandle* h, int* deleted);
  int DeleteEntryByName(LibraryHandle* h, std::string_view name, bool freeChain);
  int CompactLibraryDirectory(LibraryHandle* h);
  void CloseLibraryFile(LibraryHandle* h);
  int SetLibraryError(int code) {
    LibraryError = code;
    return 1;
  }

  std::unique_ptr<PageCache> m_pPageCache;
  uint32_t m_nLibraryUseCounter = 0;
  LibraryHandle* m_pLibraryWorkHandle = nullptr;
  DirectoryCursor m_dirCursor;
  char m_szLibraryErrorText[64] = {};
};

}  // namespace kes
