/*
** Compound files (OLE structured storage) over libgsf: the container of a
** report file: streams of the root storage, and child storages of the
** root whose streams hold what a report keeps beside its records (the
** embedded objects' files and pictures, storages of other programs kept
** as they were read).
**
** A compound file is never written in place. CompoundFileWriter writes a
** private temporary file in the target's folder (with the old file's mode,
** or the mode a new file would get) and Commit flushes it to disk and
** renames it over the target; anything short of a successful Commit
** removes the temporary file and leaves the target as it was.
**
** One stream is open for writing at a time; streams are read whole.
*/
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kes {

// A storage or stream read whole, kept to be written back unchanged.
struct CompoundNode {
  std::string name;
  bool storage = false;
  std::string data;                   // a stream's bytes
  std::vector<CompoundNode> children; // a storage's entries
};

// True when the file starts with the compound-file signature.
bool isCompoundFile(const std::string& path);

// True when another opener holds the file's exclusive lock (an opener that
// keeps a report open holds one, standing for the system's share-exclusive
// open). A file that cannot be opened is not in use.
bool isCompoundFileInUse(const std::string& path);

// The exclusive lock an opener keeps on a file it has open. Acquire drops
// any lock held before; a failed Acquire holds none.
class ExclusiveFileLock {
 public:
  ExclusiveFileLock() = default;
  ~ExclusiveFileLock() { Release(); }
  ExclusiveFileLock(const ExclusiveFileLock&) = delete;
  ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

  bool Acquire(const std::string& path);
  void Release();
  bool held() const { return m_fd >= 0; }
  // True when the lock is held on the very file path names now.
  bool holds(const std::string& path) const;

 private:
  int m_fd = -1;
};

class CompoundFileWriter {
 public:
  // A writer for target, or none with errno-style *error.
  static std::unique_ptr<CompoundFileWriter> Create(const std::string& target, int* error);
  ~CompoundFileWriter();
  CompoundFileWriter(const CompoundFileWriter&) = delete;
  CompoundFileWriter& operator=(const CompoundFileWriter&) = delete;

  // Starts a stream of the open child storage, else of the root (ending
  // the stream open before).
  bool BeginStream(std::string_view name);
  // Starts a child storage of the root (ending the stream and storage
  // open before); the streams begun until EndStorage are its own.
  bool BeginStorage(std::string_view name);
  bool EndStorage();
  // Writes a kept storage or stream as a child of the root.
  bool WriteNode(const CompoundNode& node);
  bool Write(const void* data, size_t length);
  bool EndStream();
  // Closes the container, flushes it to disk and renames it over the
  // target. False (and the temporary file removed) on any failure.
  bool Commit();
  // Drops everything written; the target stays as it was.
  void Abort();

  const std::string& temporaryPath() const { return m_tempPath; }
  // The system's errno of the first failure (EIO when it gave none); 0
  // while nothing has failed.
  int error() const;

 private:
  struct Impl;
  CompoundFileWriter(std::string target, std::string temp, std::unique_ptr<Impl> impl);
  std::string m_target, m_tempPath;
  std::unique_ptr<Impl> m_impl;
  int m_error = 0;  // kept when Commit or Abort drops m_impl
};

class CompoundFileReader {
 public:
  static std::unique_ptr<CompoundFileReader> Open(const std::string& path);
  ~CompoundFileReader();
  CompoundFileReader(const CompoundFileReader&) = delete;
  CompoundFileReader& operator=(const CompoundFileReader&) = delete;

  // The whole stream of the root storage; false when there is none or it
  // cannot be read.
  bool ReadStream(std::string_view name, std::string& out);
  // The whole stream of a child storage of the root.
  bool ReadStream(std::string_view storage, std::string_view name, std::string& out);
  // The names of the root's child storages.
  std::vector<std::string> ChildStorages();
  // A child of the root, storage or stream, with all it holds; false when
  // there is none or any part cannot be read.
  bool ReadNode(std::string_view name, CompoundNode& out);

 private:
  struct Impl;
  explicit CompoundFileReader(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m_impl;
};

}  // namespace kes
