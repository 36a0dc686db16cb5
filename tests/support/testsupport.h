// Shared test helpers: the per-process settings folder, scratch folders,
// small file helpers, waits for what happens by itself, and a lazily
// created QApplication.
//
// Every test process lives in a private scratch root made on first use
// (the test main makes it before any test runs): the settings folder
// (KES_HOME), the home (HOME), the desktop's folders (XDG_CONFIG_HOME,
// XDG_DATA_HOME, XDG_CACHE_HOME) and the temporary folder (TMPDIR, and
// with it the mail folder and Qt's runtime folder) all lie below it, and
// the programs a test starts inherit them. Nothing a test does reaches
// the user's home or a fixed name of the machine's temporary folder, and
// no other run sees what it leaves.
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QFileDialog;
class QWidget;

namespace kes::test {

// The temporary settings folder of this test process (KES_HOME).
const std::string& home();

// The machine's temporary folder as the process found it, before TMPDIR
// named the private one: the scratch root lies there.
const std::string& machineTempDir();

// A temporary folder every account may reach: the machine's when each
// folder on its path lets others pass, else the first of /tmp, /var/tmp
// and /dev/shm that does. Only for a folder another account must reach
// (the database server's), under a name mkdtemp makes.
const std::string& openTempDir();

// A fresh empty folder below the process's scratch area.
std::string scratchDir(std::string_view name = "t");

void writeFile(const std::string& path, std::string_view bytes);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

// The lines of a text, blanks collapsed, empty lines and form feeds left out.
std::vector<std::string> wordsByLine(const std::string& text);

// The captures of pattern over the lines that match it whole, one row a
// line; a printed figure loses its thousands separators (commas).
std::vector<std::vector<std::string>> lineFigures(const std::vector<std::string>& lines, const std::string& pattern);

// The bound of a wait for something that happens by itself (a window
// shown, a file written, a process ended): only a hang reaches it, so it
// is minutes long; a loaded machine makes a wait longer, never a failure.
inline constexpr std::chrono::minutes kHangBound{3};
inline constexpr int kHangBoundMs = int(std::chrono::milliseconds(kHangBound).count());

// Polls done every pause until it holds, turning the application's event
// loop (when there is one) between polls; false when bound passed first.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = kHangBound,
               std::chrono::milliseconds pause = std::chrono::milliseconds(5));

// Creates the QApplication on first use (offscreen platform).
void ensureApp();

// Once a modal window is active, act runs on it (once); call before the
// code that opens it. act must close the window.
void whenModalShows(std::function<void(QWidget*)> act);

// The same for a file dialog.
void whenFileDialogShows(std::function<void(QFileDialog&)> act);

// Drops the waits of the two above whose window never came, so that they
// cannot act on another test's window (the test main calls it after each
// test).
void dropModalWaits();

// Clears a request to quit made outside any event loop (closing a main
// frame makes one): Qt keeps it, and every later modal loop would return
// at once. One turn of the application's own loop takes it.
void clearQuitRequest();

}  // namespace kes::test
