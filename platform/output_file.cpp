#include "platform/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/char_case.h"
#include "platform/ending.h"
#include "platform/file.h"
#include "platform/on_demand.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace kes {

namespace {
// What the hidden temporary's name adds to the target's: the leading
// point and ".XXXXXX".
constexpr size_t kTemporaryExtra = 8;
// Whether the process holds the file st describes open: a data source's
// database, a lookup's table or index, whatever the run reads through a
// library of its own.
bool heldOpen(const struct stat& st) {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return false;
  bool held = false;
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    struct stat open {};
    if (fstatat(dirfd(dir), e->d_name, &open, 0) == 0 && open.st_dev == st.st_dev && open.st_ino == st.st_ino &&
        S_ISREG(open.st_mode)) {
      held = true;
      break;
    }
  }
  closedir(dir);
  return held;
}

bool sameNode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether st is a file the process has mapped: its program, a library it
// loaded (an output driver, the data sources' driver) or a file a library
// maps. Each mapped path is looked up again, so the comparison holds on
// file systems whose map shows another device than stat.
bool mapped(const struct stat& st) {
  FILE* maps = std::fopen("/proc/self/maps", "re");
  if (!maps) return false;
  char* line = nullptr;
  size_t size = 0;
  std::string last;
  bool found = false;
  while (!found && getline(&line, &size, maps) > 0) {
    const char* path = std::strchr(line, '/');
    if (!path) continue;
    std::string name(path);
    while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
    if (name == last) continue;
    last = name;
    struct stat m {};
    found = ::stat(name.c_str(), &m) == 0 && sameNode(m, st);
  }
  std::free(line);
  std::fclose(maps);
  return found;
}

// The settings files read, by their absolute paths. A target is one of
// them when it names the same path or reaches the file there now (through
// a link, a linked folder or ".."); a node the file no longer holds is
// not remembered, as the system gives it to the next file made.
std::mutex settingsLock;
std::vector<std::string>& settingsFiles() {
  static std::vector<std::string> files;
  return files;
}

// Where path is for the file system: its folder with every link and ".."
// resolved, and its name (resolved too when it is a link that leads
// somewhere); as it stands when its folder is not there.
std::string realPlace(const std::string& path) {
  if (char* real = realpath(path.c_str(), nullptr)) {
    std::string place = real;
    std::free(real);
    return place;
  }
  const std::string absolute = absolutePath(path);
  const size_t slash = absolute.find_last_of('/');
  if (slash == std::string::npos) return absolute;
  char* folder = realpath(slash == 0 ? "/" : absolute.substr(0, slash).c_str(), nullptr);
  if (!folder) return absolute;
  std::string place = folder;
  std::free(folder);
  return (place == "/" ? place : place + "/") + absolute.substr(slash + 1);
}

// Whether path names the target: the same name ignoring case (as they
// stand, made absolute, or with their folders' links and ".." resolved),
// or, when the target exists (st), the file there now.
bool namesTarget(const std::string& path, const std::string& target, const std::string& absoluteTarget,
                 const std::string& targetPlace, const struct stat* st) {
  if (path.empty()) return false;
  if (equalNoCase1252(path, target) || equalNoCase1252(absolutePath(path), absoluteTarget)) return true;
  struct stat other {};
  if (st && ::stat(path.c_str(), &other) == 0 && sameNode(other, *st)) return true;
  return equalNoCase1252(realPlace(path), targetPlace);
}

// Whether the file at path (st: what is there) is a program or a
// library: an ELF file, or a script the system runs (its first line "#!"
// and a run bit set).
bool isProgramFile(const std::string& path, const struct stat& st) {
  const int fd = openRegularForReading(path);
  if (fd < 0) return false;
  char magic[4] = {};
  const ssize_t got = pread(fd, magic, sizeof magic, 0);
  close(fd);
  if (got == ssize_t(sizeof magic) && std::memcmp(magic, "\x7f" "ELF", 4) == 0) return true;
  return got >= 2 && magic[0] == '#' && magic[1] == '!' && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

// Whether the place (as realPlace gives it) lies directly in the
// program's own folder.
bool inProgramFolder(const std::string& place) {
  const size_t slash = place.find_last_of('/');
  const std::string own = programFolder();
  if (slash == std::string::npos || own.empty()) return false;
  std::string real = realPlace(own);
  if (real.empty() || real.back() != '/') real += '/';
  return equalNoCase1252(place.substr(0, slash + 1), real);
}

bool settingsFile(const std::string& target, const std::string& absoluteTarget, const std::string& targetPlace,
                  const struct stat* st) {
  std::lock_guard<std::mutex> hold(settingsLock);
  for (const std::string& f : settingsFiles())
    if (namesTarget(f, target, absoluteTarget, targetPlace, st)) return true;
  return false;
}

}  // namespace

void noteSettingsFileRead(const std::string& path) {
  if (path.empty()) return;
  std::string noted = absolutePath(path);
  std::lock_guard<std::mutex> hold(settingsLock);
  std::vector<std::string>& files = settingsFiles();
  if (std::find(files.begin(), files.end(), noted) == files.end()) files.push_back(std::move(noted));
}

bool sameFile(const std::string& a, const std::string& b) {
  if (b.empty()) return false;
  struct stat sb {};
  return namesTarget(a, b, absolutePath(b), realPlace(b), ::stat(b.c_str(), &sb) == 0 ? &sb : nullptr);
}

bool systemTakesPath(const std::string& path) {
  if (path.empty() || path.size() > size_t(PATH_MAX - 1)) return false;
  for (size_t from = 0; from < path.size();) {
    size_t slash = path.find('/', from);
    if (slash == std::string::npos) slash = path.size();
    if (slash - from > longestNameIn(path.substr(0, from))) return false;
    from = slash + 1;
  }
  return true;
}

OutputRefusal checkOutputTarget(const std::string& target, const std::vector<std::string>& inputs,
                                OutputWriter writer) {
  if (writer == OutputWriter::Driver ? target.size() + kTemporaryExtra > kOutputPathMost : !systemTakesPath(target))
    return OutputRefusal::NameTooLong;
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return OutputRefusal::NotAFile;
  // The target is looked at once: each file the run reads is compared
  // with what is there.
  const std::string absoluteTarget = absolutePath(target), targetPlace = realPlace(target);
  const struct stat* there = exists ? &st : nullptr;
  auto names = [&](const std::string& path) { return namesTarget(path, target, absoluteTarget, targetPlace, there); };
  for (const std::string& input : inputs)
    if (names(input)) return OutputRefusal::ReadByRun;
  if (settingsFile(target, absoluteTarget, targetPlace, there)) return OutputRefusal::ReadByRun;
  // The settings files of either program, read by this run or not: the
  // other edition reads them, or this one later.
  for (const std::string& settings : programSettingsFiles())
    if (names(settings)) return OutputRefusal::ReadByRun;
  // The libraries loaded on first use, whether loaded yet or not: output
  // over one would break the program when it loads it.
  for (const std::string& library : onDemandLibraryFiles())
    if (names(library)) return OutputRefusal::ReadByRun;
  if (exists && (heldOpen(st) || mapped(st))) return OutputRefusal::ReadByRun;
  if (inProgramFolder(targetPlace)) return OutputRefusal::ProgramFolder;
  if (exists && isProgramFile(target, st)) return OutputRefusal::ProgramFile;
  if (exists && access(target.c_str(), W_OK) != 0) return OutputRefusal::ReadOnly;
  return OutputRefusal::None;
}

std::string refusalReason(OutputRefusal refusal) {
  switch (refusal) {
    case OutputRefusal::None: return {};
    case OutputRefusal::ReadByRun: return "the report reads this file";
    case OutputRefusal::NotAFile: return "it is not a file";
    case OutputRefusal::ProgramFolder: return "it is in the program's own folder";
    case OutputRefusal::ProgramFile: return "it is a program or a library";
    case OutputRefusal::ReadOnly: return std::strerror(EACCES);
    case OutputRefusal::NameTooLong: return std::strerror(ENAMETOOLONG);
  }
  return {};
}

std::string dbtPathBeside(const std::string& table) {
  const size_t dot = table.find_last_of('.');
  const size_t slash = table.find_last_of('/');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string base = hasExtension ? table.substr(0, dot) : table;
  const bool lower = hasExtension && dot + 1 < table.size() && table[dot + 1] >= 'a' && table[dot + 1] <= 'z';
  return base + (lower ? ".dbt" : ".DBT");
}

bool OutputFile::Create(const std::string& target, OutputWriter writer) {
  Discard();
  m_target = target;
  m_writer = writer;
  m_reason.clear();
  m_problem.clear();
  // An existing target is replaced where it stands: through a link, the
  // file it names.
  std::string place = target;
  if (char* real = realpath(target.c_str(), nullptr)) {
    place = real;
    std::free(real);
  }
  std::string temp;
  int fd = createFileBeside(place, &temp, -1, true);
  // The program's own writer takes any path the system takes, even where
  // the folder's path leaves no room for a temporary's longer name: it
  // writes the temporary through the folder held open.
  if (fd < 0 && errno == ENAMETOOLONG && writer == OutputWriter::Program && systemTakesPath(place)) {
    const size_t slash = place.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : place.substr(0, slash);
    const int held = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (held >= 0) {
      m_folders.push_back(held);
      fd = createFileBeside("/proc/self/fd/" + std::to_string(held) + "/" + place.substr(slash + 1), &temp, -1, true);
    }
  }
  if (fd < 0) {
    Fail(errno);
    closeFolders();
    return false;
  }
  if (writer == OutputWriter::Driver && temp.size() > kOutputPathMost) {
    close(fd);
    unlink(temp.c_str());
    Fail(ENAMETOOLONG);
    return false;
  }
  m_fd = fd;
  m_temp = std::move(temp);
  m_place = std::move(place);
  // A process ended at once (a run that did not answer a request to
  // end) removes it still.
  RegisterTemporaryFile(m_temp);
  return true;
}

int OutputFile::TakeDescriptor() {
  const int fd = m_fd;
  m_fd = -1;
  return fd;
}

void OutputFile::AddCompanion(std::string written, std::string target) {
  RegisterTemporaryFile(written);
  m_companions.push_back({std::move(written), std::move(target)});
}

bool OutputFile::WriteAllAndClose(int fd, const char* bytes, size_t size) {
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Fail(n < 0 ? errno : ENOSPC);
      break;
    }
    done += size_t(n);
  }
  if (::close(fd) != 0) Fail(errno);
  return !failed();
}

void OutputFile::HandTo(OutputFile& owner) {
  closeDescriptor();
  if (!active()) return;
  owner.AddCompanion(m_temp, m_place);
  for (Companion& c : m_companions) owner.AddCompanion(std::move(c.written), std::move(c.target));
  owner.m_folders.insert(owner.m_folders.end(), m_folders.begin(), m_folders.end());
  m_folders.clear();
  m_temp.clear();
  m_companions.clear();
}

void OutputFile::Fail(int error) { Fail(std::string_view(std::strerror(error ? error : EIO))); }

void OutputFile::Fail(std::string_view reason) {
  if (m_reason.empty()) m_reason = reason.empty() ? std::string(std::strerror(EIO)) : std::string(reason);
}

void OutputFile::FailWith(std::string_view problem) {
  if (!m_reason.empty()) return;
  Fail(std::string_view(std::strerror(EIO)));
  m_problem = problem;
}

std::string OutputFile::problem() const {
  if (!m_problem.empty()) return m_problem;
  return fileProblem(m_target, m_reason.empty() ? std::strerror(EIO) : m_reason);
}

void OutputFile::closeDescriptor() {
  if (m_fd >= 0 && close(m_fd) != 0) Fail(errno);
  m_fd = -1;
}

void OutputFile::closeFolders() {
  for (const int folder : m_folders) close(folder);
  m_folders.clear();
}

bool OutputFile::Commit() {
  if (!active()) return false;
  closeDescriptor();
  // What the writers wrote reaches the disk before it replaces a file,
  // so that a crash leaves the old file or the new one; a file that
  // replaces nothing is left to the system's own writing back.
  auto settle = [this](const std::string& path, const std::string& replaced) {
    if (!pathExists(replaced)) return;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) Fail(errno);
    if (fd >= 0) close(fd);
  };
  if (!failed()) settle(m_temp, m_place);
  for (const Companion& c : m_companions)
    if (!failed() && pathExists(c.written)) {
      settle(c.written, c.target);
      if (!failed() && rename(c.written.c_str(), c.target.c_str()) != 0) Fail(errno);
    }
  if (!failed() && rename(m_temp.c_str(), m_place.c_str()) != 0) Fail(errno);
  if (failed()) {
    Discard();
    return false;
  }
  ForgetTemporaryFile(m_temp);
  for (const Companion& c : m_companions) ForgetTemporaryFile(c.written);
  m_temp.clear();
  m_companions.clear();
  closeFolders();
  return true;
}

void OutputFile::Discard() {
  closeDescriptor();
  if (!m_temp.empty()) {
    unlink(m_temp.c_str());
    ForgetTemporaryFile(m_temp);
  }
  for (const Companion& c : m_companions) {
    unlink(c.written.c_str());
    ForgetTemporaryFile(c.written);
  }
  m_temp.clear();
  m_companions.clear();
  closeFolders();
}

}  // namespace kes
