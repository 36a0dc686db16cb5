/*
 * Reads and writes compound files through libgsf, whose functions are reached by pointers loaded
 * at first need, and tests and locks files by path. Written data passes down a chain of library
 * objects, from stream to storage to root to sink, into a stdio FILE on the temporary file; they
 * are closed in that order before the temporary replaces the target. The first failure sticks:
 * later writing calls answer false and Commit cannot succeed. A reader keeps the input and its
 * root infile; each call fetches children from the root, reads them and gives up its references.
 */
#include "platform/compound_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gsf/gsf.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file.h"
#include "platform/on_demand.h"

namespace kes {

namespace {

constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

void dropGsfMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// The container library's entries, from the library loaded on the first
// compound file the program reads or writes.
#define KES_GSF_ENTRIES(X)                                                                                  \
  X(gsf_init) X(gsf_output_is_closed) X(gsf_output_close) X(gsf_output_write) X(gsf_output_stdio_new_FILE) \
  X(gsf_outfile_msole_new) X(gsf_outfile_new_child) X(gsf_input_stdio_new) X(gsf_infile_msole_new)       \
  X(gsf_input_size) X(gsf_input_read) X(gsf_input_name) X(gsf_infile_get_type) X(gsf_infile_num_children) \
  X(gsf_infile_child_by_index) X(gsf_infile_child_by_name) X(g_log_set_handler) X(g_object_unref)        \
  X(g_error_free) X(g_type_check_instance_is_a)

struct GsfEntries {
// The member's type is taken from the library header's declaration, so a pointer cannot drift from
// the function it stands for.
#define KES_GSF_MEMBER(name) decltype(&::name) name = nullptr;
  KES_GSF_ENTRIES(KES_GSF_MEMBER)
#undef KES_GSF_MEMBER
};

// The entries, once the library is loaded and set up; null when it
// cannot be loaded (no compound file can then be read or written). A
// damaged file makes the library log warnings and failed assertions on
// standard error, some of them without a domain of its own (the default
// domain: "** (process:N): WARNING **: Unable to get child['Contents']...");
// the caller reports the failure itself.
const GsfEntries* gsfEntries() {
  // Runs once, on the first call, and its answer is kept for the whole process: a failed load is
  // not tried again.
  static const GsfEntries* loaded = [] {
    static GsfEntries e;
    bool all = true;
// One missing entry fails the whole load, so code that got the table calls its pointers without
// testing them.
#define KES_GSF_LOAD(name)                                                                       \
  e.name = onDemandEntry<decltype(&::name)>(OnDemandLibrary::CompoundFiles, #name); \
  all = all && e.name;
    KES_GSF_ENTRIES(KES_GSF_LOAD)
#undef KES_GSF_LOAD
    if (!all) return static_cast<const GsfEntries*>(nullptr);
    e.gsf_init();
    // Takes every level but G_LOG_LEVEL_ERROR, which GLib treats as fatal and which keeps its
    // usual handler.
    const auto levels = GLogLevelFlags((G_LOG_LEVEL_MASK & ~G_LOG_LEVEL_ERROR) | G_LOG_FLAG_RECURSION);
    for (const char* domain : {"libgsf", "libgsf:msole", static_cast<const char*>(nullptr)})
      e.g_log_set_handler(domain, levels, dropGsfMessage, nullptr);
    return static_cast<const GsfEntries*>(&e);
  }();
  return loaded;
}

// The entries where the library is known to be loaded: a reader or
// writer exists only once it was.
const GsfEntries& gsf() { return *gsfEntries(); }

// The library's casts between its object types, without its checks.
GsfOutput* asOutput(GsfOutfile* f) { return reinterpret_cast<GsfOutput*>(f); }
GsfOutfile* asOutfile(GsfOutput* o) { return reinterpret_cast<GsfOutfile*>(o); }
GsfInfile* asInfile(GsfInput* i) { return reinterpret_cast<GsfInfile*>(i); }

// Closes the object if nobody has yet, then gives up the reference. The pointer is taken by
// reference and nulled, so a second call does nothing.
void unrefOutput(GsfOutput*& out) {
  if (!out) return;
  if (!gsf().gsf_output_is_closed(out)) gsf().gsf_output_close(out);
  gsf().g_object_unref(out);
  out = nullptr;
}

// The part before the last slash: "/tmp/a" gives "/tmp", "/a" gives "/", and a bare "a" gives ".".
std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool isCompoundFile(const std::string& path) {
  // A regular file only, opened without waiting: a FIFO or a device named
  // as a report would block the open or never end.
  CFile f;
  if (!f.Open(path, CFile::modeRead)) return false;
  unsigned char head[8] = {};
  // A file shorter than eight bytes, or one that fails to read, gives another count and is no
  // compound file.
  return f.Read(head, sizeof head) == int64_t(sizeof head) && std::memcmp(head, kSignature, sizeof head) == 0;
}

bool isCompoundFileInUse(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  // Only EWOULDBLOCK means another holder; a file system that refuses flock for some other reason
  // counts as not in use. The lock belongs to the open descriptor, so one held through an
  // ExclusiveFileLock in this same process also shows as in use.
  const bool inUse = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // closing the descriptor drops a lock it took
  return inUse;
}

bool ExclusiveFileLock::Acquire(const std::string& path) {
  // Must come first: a lock still held on the same file would make the flock below fail against
  // ourselves.
  Release();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  m_fd = fd;
  return true;
}

void ExclusiveFileLock::Release() {
  if (m_fd < 0) return;
  ::close(m_fd);
  m_fd = -1;
}

// Compares device and inode of the locked descriptor with those the path leads to now. After a
// Commit renames a new file over the path, the lock is still on the old inode and this answers
// false.
bool ExclusiveFileLock::holds(const std::string& path) const {
  struct stat mine {}, theirs {};
  return m_fd >= 0 && ::fstat(m_fd, &mine) == 0 && ::stat(path.c_str(), &theirs) == 0 &&
         mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}

// ---- Writing ----

struct CompoundFileWriter::Impl {
  FILE* file = nullptr;
  GsfOutput* sink = nullptr;
  GsfOutfile* root = nullptr;
  GsfOutfile* storage = nullptr;  // the open child storage, if any
  GsfOutput* stream = nullptr;
  bool failed = false;
  int error = 0;  // errno of the first failure

  // Marks the writer failed, keeping the system's reason of the first
  // failure (EIO when the library left none).
  bool fail() {
    // Callers set errno to 0 before a library call, so a value left by something earlier is not
    // taken for the reason.
    if (!error) error = errno ? errno : EIO;
    failed = true;
    return false;
  }

  // Goes from the innermost object outwards, since closing a child may still write through its
  // parent; the FILE goes last because the sink writes to it. For storage and root unrefOutput
  // nulls only the local copy, so the members are cleared here.
  void release() {
    unrefOutput(stream);
    if (storage) {
      GsfOutput* o = asOutput(storage);
      unrefOutput(o);
      storage = nullptr;
    }
    if (root) {
      GsfOutput* o = asOutput(root);
      unrefOutput(o);
      root = nullptr;
    }
    unrefOutput(sink);
    if (file) std::fclose(file);
    file = nullptr;
  }
};

CompoundFileWriter::CompoundFileWriter(std::string target, std::string temp, std::unique_ptr<Impl> impl)
    : m_target(std::move(target)), m_tempPath(std::move(temp)), m_impl(std::move(impl)) {}

CompoundFileWriter::~CompoundFileWriter() { Abort(); }

std::unique_ptr<CompoundFileWriter> CompoundFileWriter::Create(const std::string& target, int* error) {
  if (!gsfEntries()) {
    if (error) *error = ELIBACC;
    return nullptr;
  }
  // The temporary sits in the target's own folder because rename cannot cross file systems.
  std::string temp = folderOf(target) + "/." + baseName(target) + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) {
    if (error) *error = errno;
    return nullptr;
  }
  // The new file gets the old one's mode, or what a plain create would give.
  struct stat st;
  mode_t mode;
  if (stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    // The umask can be read only by setting it, so it is put back at once. With a umask of 022 the
    // mode becomes 0666 & ~022 = 0644.
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  auto impl = std::make_unique<Impl>();
  // mkstemp makes the file private to its owner, so the mode is set before any data goes in.
  impl->file = fchmod(fd, mode) == 0 ? fdopen(fd, "wb") : nullptr;
  if (!impl->file) {
    // Saved first, as close and unlink may overwrite errno.
    int e = errno;
    close(fd);
    unlink(temp.c_str());
    if (error) *error = e;
    return nullptr;
  }
  GError* err = nullptr;
  // TRUE tells the sink to leave the FILE open when it closes: Commit still has to flush and sync
  // it, and release closes it.
  impl->sink = gsf().gsf_output_stdio_new_FILE(temp.c_str(), impl->file, TRUE);
  if (impl->sink) impl->root = gsf().gsf_outfile_msole_new(impl->sink);
  if (!impl->root) {
    if (err) gsf().g_error_free(err);
    impl->release();
    unlink(temp.c_str());
    if (error) *error = EIO;
    return nullptr;
  }
  return std::unique_ptr<CompoundFileWriter>(new CompoundFileWriter(target, temp, std::move(impl)));
}

// EndStream runs first so that only one stream is open; it also turns the call down once the
// writer has failed.
bool CompoundFileWriter::BeginStream(std::string_view name) {
  if (!m_impl || m_impl->failed || !EndStream()) return false;
  std::string n(name);
  errno = 0;
  m_impl->stream = gsf().gsf_outfile_new_child(m_impl->storage ? m_impl->storage : m_impl->root, n.c_str(), FALSE);
  return m_impl->stream ? true : m_impl->fail();
}

bool CompoundFileWriter::BeginStorage(std::string_view name) {
  if (!EndStorage()) return false;
  std::string n(name);
  errno = 0;
  GsfOutput* child = gsf().gsf_outfile_new_child(m_impl->root, n.c_str(), TRUE);
  if (!child) return m_impl->fail();
  m_impl->storage = asOutfile(child);
  return true;
}

bool CompoundFileWriter::EndStorage() {
  if (!EndStream()) return false;
  if (m_impl->storage) {
    errno = 0;
    GsfOutput* o = asOutput(m_impl->storage);
    // Cleared before the close, so that a later release cannot close or unreference the storage
    // again.
    m_impl->storage = nullptr;
    if (!gsf().gsf_output_close(o)) m_impl->fail();
    gsf().g_object_unref(o);
  }
  return !m_impl->failed;
}

namespace {

// Writes depth first: a storage's children are finished before the storage itself is closed, and
// the first failing child stops the rest. An empty stream is created and closed without a write,
// so it still appears in the file.
bool writeNodeInto(GsfOutfile* parent, const CompoundNode& node) {
  GsfOutput* child = gsf().gsf_outfile_new_child(parent, node.name.c_str(), node.storage ? TRUE : FALSE);
  if (!child) return false;
  bool ok = true;
  if (node.storage) {
    for (const CompoundNode& c : node.children)
      if (!(ok = writeNodeInto(asOutfile(child), c))) break;
  } else if (!node.data.empty()) {
    ok = gsf().gsf_output_write(child, node.data.size(), reinterpret_cast<const guint8*>(node.data.data()));
  }
  // The close stands before the && so that it runs even after a failed write; either failure makes
  // the result false.
  ok = gsf().gsf_output_close(child) && ok;
  gsf().g_object_unref(child);
  return ok;
}

}  // namespace

// Ends any open stream and storage first, so the node lands directly under the root.
bool CompoundFileWriter::WriteNode(const CompoundNode& node) {
  if (!EndStorage()) return false;
  errno = 0;
  return writeNodeInto(m_impl->root, node) ? true : m_impl->fail();
}

bool CompoundFileWriter::Write(const void* data, size_t length) {
  if (!m_impl || m_impl->failed || !m_impl->stream) return false;
  errno = 0;
  // A length of 0 succeeds without calling the library, so data may then be null.
  if (length && !gsf().gsf_output_write(m_impl->stream, length, static_cast<const guint8*>(data))) return m_impl->fail();
  return true;
}

// Succeeds when no stream is open, which lets the other methods call it freely. After an earlier
// failure it answers false and leaves the stream for release to close.
bool CompoundFileWriter::EndStream() {
  if (!m_impl || m_impl->failed) return false;
  if (m_impl->stream) {
    errno = 0;
    const bool closed = gsf().gsf_output_close(m_impl->stream);
    if (!closed) m_impl->fail();
    gsf().g_object_unref(m_impl->stream);
    m_impl->stream = nullptr;
  }
  return !m_impl->failed;
}

// The order matters: closing root and sink pushes the last container data into the FILE, fflush
// hands it to the system, fsync puts it on disk, and only then does the rename expose it. Renaming
// sooner could leave a partial target after a crash. The writer is finished afterwards, whatever
// the result.
bool CompoundFileWriter::Commit() {
  if (!m_impl) return false;
  bool ok = EndStorage();
  // Closing the container may close its sink too.
  errno = 0;
  if (ok) ok = gsf().gsf_output_close(asOutput(m_impl->root));
  if (ok && !gsf().gsf_output_is_closed(m_impl->sink)) ok = gsf().gsf_output_close(m_impl->sink);
  if (ok) ok = std::fflush(m_impl->file) == 0 && fsync(fileno(m_impl->file)) == 0;
  if (!ok) m_impl->fail();
  m_impl->release();
  if (ok && std::rename(m_tempPath.c_str(), m_target.c_str()) != 0) ok = m_impl->fail();
  // Copied out before m_impl goes, so that error() still answers afterwards.
  m_error = m_impl->error;
  if (!ok) unlink(m_tempPath.c_str());
  m_impl.reset();
  return ok;
}

int CompoundFileWriter::error() const { return m_impl ? m_impl->error : m_error; }

// Does nothing once Commit or an earlier Abort has dropped m_impl, so the destructor can call it
// every time without touching a committed file.
void CompoundFileWriter::Abort() {
  if (!m_impl) return;
  m_error = m_impl->error;
  m_impl->release();
  unlink(m_tempPath.c_str());
  m_impl.reset();
}

// ---- Reading ----

struct CompoundFileReader::Impl {
  GsfInput* input = nullptr;
  GsfInfile* root = nullptr;
  // The root reads through the input, so it is given up first.
  ~Impl() {
    if (root) gsf().g_object_unref(root);
    if (input) gsf().g_object_unref(input);
  }
};

CompoundFileReader::CompoundFileReader(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
CompoundFileReader::~CompoundFileReader() = default;

std::unique_ptr<CompoundFileReader> CompoundFileReader::Open(const std::string& path) {
  if (!gsfEntries()) return nullptr;
  auto impl = std::make_unique<Impl>();
  GError* err = nullptr;
  impl->input = gsf().gsf_input_stdio_new(path.c_str(), &err);
  // Tried only when the input opened, so err is set at most once before it is freed.
  if (impl->input) impl->root = gsf().gsf_infile_msole_new(impl->input, &err);
  if (err) gsf().g_error_free(err);
  if (!impl->root) return nullptr;
  return std::unique_ptr<CompoundFileReader>(new CompoundFileReader(std::move(impl)));
}

namespace {

// Reads in pieces of at most 4096 bytes: a stream of 10000 takes 4096, 4096 and 1808. The string
// grows only as data really arrives, not by the size the file claims. On failure out keeps the
// pieces read before.
bool readWhole(GsfInput* in, std::string& out) {
  bool ok = true;
  out.clear();
  gsf_off_t size = gsf().gsf_input_size(in);
  guint8 chunk[4096];
  for (gsf_off_t left = size; ok && left > 0;) {
    size_t take = left < gsf_off_t(sizeof chunk) ? size_t(left) : sizeof chunk;
    ok = gsf().gsf_input_read(in, take, chunk) != nullptr;
    if (ok) out.append(reinterpret_cast<const char*>(chunk), take);
    left -= gsf_off_t(take);
  }
  return ok;
}

// A storage is an infile with children or none; a stream has data. An
// empty storage reads as an infile with no children, told by its type.
bool isStorage(GsfInput* in) {
  // The type is tested first because only an infile can be asked for its children; a negative
  // count marks a stream.
  return gsf().g_type_check_instance_is_a(reinterpret_cast<GTypeInstance*>(in), gsf().gsf_infile_get_type()) &&
         gsf().gsf_infile_num_children(asInfile(in)) >= 0;
}

// Fills the node and, for a storage, recurses into each child. Old contents are cleared first, so
// a node can be reused. A failure anywhere stops the reading and leaves out partly filled.
bool readNode(GsfInput* in, CompoundNode& out) {
  out.name = gsf().gsf_input_name(in) ? gsf().gsf_input_name(in) : "";
  out.storage = isStorage(in);
  out.data.clear();
  out.children.clear();
  if (!out.storage) return readWhole(in, out.data);
  GsfInfile* dir = asInfile(in);
  const int n = gsf().gsf_infile_num_children(dir);
  for (int i = 0; i < n; ++i) {
    GsfInput* child = gsf().gsf_infile_child_by_index(dir, i);
    if (!child) return false;
    out.children.emplace_back();
    const bool ok = readNode(child, out.children.back());
    gsf().g_object_unref(child);
    if (!ok) return false;
  }
  return true;
}

}  // namespace

bool CompoundFileReader::ReadStream(std::string_view name, std::string& out) {
  std::string n(name);
  GsfInput* in = gsf().gsf_infile_child_by_name(m_impl->root, n.c_str());
  if (!in) return false;
  // Cleared only once the child is found; a missing name leaves out untouched.
  out.clear();
  const bool ok = !isStorage(in) && readWhole(in, out);
  gsf().g_object_unref(in);
  return ok;
}

bool CompoundFileReader::ReadStream(std::string_view storage, std::string_view name, std::string& out) {
  std::string s(storage), n(name);
  GsfInput* dir = gsf().gsf_infile_child_by_name(m_impl->root, s.c_str());
  if (!dir) return false;
  // A stream bearing the storage's name has no children to look in and counts as not found.
  GsfInput* in = isStorage(dir) ? gsf().gsf_infile_child_by_name(asInfile(dir), n.c_str()) : nullptr;
  gsf().g_object_unref(dir);
  if (!in) return false;
  out.clear();
  const bool ok = !isStorage(in) && readWhole(in, out);
  gsf().g_object_unref(in);
  return ok;
}

// Children that cannot be opened or have no name are left out, where readNode would fail on one
// that cannot be opened.
std::vector<std::string> CompoundFileReader::ChildStorages() {
  std::vector<std::string> names;
  const int n = gsf().gsf_infile_num_children(m_impl->root);
  for (int i = 0; i < n; ++i) {
    GsfInput* child = gsf().gsf_infile_child_by_index(m_impl->root, i);
    if (!child) continue;
    if (isStorage(child) && gsf().gsf_input_name(child)) names.emplace_back(gsf().gsf_input_name(child));
    gsf().g_object_unref(child);
  }
  return names;
}

bool CompoundFileReader::ReadNode(std::string_view name, CompoundNode& out) {
  std::string n(name);
  GsfInput* in = gsf().gsf_infile_child_by_name(m_impl->root, n.c_str());
  if (!in) return false;
  const bool ok = readNode(in, out);
  gsf().g_object_unref(in);
  return ok;
}

}  // namespace kes
