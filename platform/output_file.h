/*
** The file an output run writes: a print to a file or to the PDF
** printer, an export's file and the memo file beside it, a picture of an
** HTML export. Two rules hold for every one of them.
**
** A target is checked before anything is written: a folder, a device, a
** FIFO or a socket never takes output (writing would block, fill a device
** or replace a node of the system), nor does a file the run reads (the
** report, its library, a table, memo or index file, which the caller
** names; any file the process holds open; the settings files it read,
** by the paths they were found at, which readers note with
** noteSettingsFileRead, and every settings file of either program, read
** or not (programSettingsFiles); every library and file the process has mapped,
** and every library the program loads on first use or one that library
** needs, loaded yet or not), nor any file in the program's own folder
** (where its libraries, plug-ins, helper programs and support files live:
** a file there, new or not, would be taken for one of them), nor any
** program or library anywhere (an ELF file), nor a file its owner keeps
** read-only. A link, a linked
** folder or ".." reaches the same file and is refused alike.
**
** Nothing is written under the target's name until the output is
** complete: the run writes into a fresh temporary file in the target's
** folder (hidden, with the target's extension, so that a table's memo
** file written beside it takes the matching name), and Commit renames it
** over the target. A file the program writes itself takes any path the
** system takes: where the folder leaves no room for the temporary's
** name, the temporary is reached through the folder held open
** (/proc/self/fd). A run that fails or is cancelled discards it: the old
** file stays as it was and no partial file is left. The first failure a
** writer reports is kept, as the system's reason, for the message that
** names the file.
*/
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kes {

// Why a target takes no output.
enum class OutputRefusal {
  None,
  ReadByRun,    // one of the files the run reads
  NotAFile,     // a folder, a device, a FIFO or a socket
  ProgramFolder,  // in the program's own folder, beside its libraries and helpers
  ProgramFile,  // a program or a library (an ELF file)
  ReadOnly,     // a file its owner may not write
  NameTooLong,  // the name (with the temporary's) does not fit a path field
};

// The longest path an output file (or its temporary) may have when a
// driver writes it: the path fields the drivers are handed hold 259
// characters.
inline constexpr size_t kOutputPathMost = 259;

// Who writes an output file, which sets how long its path may be.
enum class OutputWriter {
  Driver,   // an output driver, handed the temporary's path (kOutputPathMost)
  Program,  // the program itself (the PDF printer): any path the system takes
};

// Whether the system takes path as a file's name: at most PATH_MAX - 1
// bytes, no part longer than the longest name its folder's file system
// takes.
bool systemTakesPath(const std::string& path);

// Whether two paths name one file: equal ignoring case (as they stand,
// made absolute, or with the links and ".." of their folders resolved),
// or both existing as the same file.
bool sameFile(const std::string& a, const std::string& b);

// The first reason target may not take output; inputs are the files the
// run reads (besides them, any file the process holds open or has mapped,
// every settings file noted as read and every settings file of the
// programs).
// A target too long for its writer is refused too.
OutputRefusal checkOutputTarget(const std::string& target, const std::vector<std::string>& inputs,
                                OutputWriter writer = OutputWriter::Driver);

// Notes a settings file the process has read and closed (an ini file, the
// data sources' set-up): the path, and whatever reaches the file there,
// take no output for the life of the process.
void noteSettingsFileRead(const std::string& path);

// The reason a message gives for a refusal ("it is not a file", "the
// report reads this file", the system's text for the others).
std::string refusalReason(OutputRefusal refusal);

// The dBASE III memo file written beside a table: the table's path with
// the extension DBT (dbt when the table's extension begins in lower case).
std::string dbtPathBeside(const std::string& table);

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() { Discard(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Makes the temporary for target in its folder (an existing target is
  // replaced where it stands: a link is followed). False, with the
  // reason, when it cannot be made (or its path is too long for writer).
  bool Create(const std::string& target, OutputWriter writer = OutputWriter::Driver);
  OutputWriter writer() const { return m_writer; }
  bool active() const { return !m_temp.empty(); }
  const std::string& target() const { return m_target; }
  // The temporary the output is written into.
  const std::string& path() const { return m_temp; }
  // The descriptor open on the temporary, handed to the caller once
  // (-1 after); Commit and Discard close it when nobody took it.
  int TakeDescriptor();
  // A file a writer makes beside the temporary (a table's memo file):
  // renamed over its own target with the temporary, removed with it.
  void AddCompanion(std::string written, std::string target);

  // Writes the whole of bytes through the descriptor (TakeDescriptor) and
  // closes it; false, with the reason, when a write or the close failed.
  bool WriteAllAndClose(int fd, const char* bytes, size_t size);

  // Hands what was written (the temporary and its companions) to owner:
  // each replaces its target when owner commits and is removed when owner
  // is discarded; this output holds nothing after. The pictures of an
  // HTML page go with the page so.
  void HandTo(OutputFile& owner);

  // A writer failed: the first reason is kept.
  void Fail(int error);
  void Fail(std::string_view reason);
  // A file written with it failed (an HTML page's picture): its own
  // problem ("FILE (REASON)") is the output's.
  void FailWith(std::string_view problem);
  bool failed() const { return !m_reason.empty(); }
  const std::string& reason() const { return m_reason; }
  // "TARGET (REASON)", as messages name a failed file.
  std::string problem() const;

  // Renames the temporary (and its companions) over the targets; false,
  // with the reason, when a writer failed or a rename did. Either way the
  // temporary is gone afterwards.
  bool Commit();
  // Removes the temporary and its companions.
  void Discard();

 private:
  struct Companion {
    std::string written, target;
  };
  void closeDescriptor();
  void closeFolders();

  std::string m_target, m_temp, m_reason;
  std::string m_place;    // the file the temporary replaces: the target, a link followed
  std::string m_problem;  // set by FailWith
  std::vector<Companion> m_companions;
  int m_fd = -1;
  // Folders held open while a temporary is reached through them (a
  // program's file whose folder leaves no room for a longer name).
  std::vector<int> m_folders;
  OutputWriter m_writer = OutputWriter::Driver;
};

}  // namespace kes
