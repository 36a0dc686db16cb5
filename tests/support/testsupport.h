// Shared test helpers: the per-process settings folder, scratch folders,
// small file helpers and a lazily created QApplication.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QFileDialog;

namespace kes::test {

// The temporary settings folder of this test process (KES_HOME).
const std::string& home();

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

// Creates the QApplication on first use (offscreen platform).
void ensureApp();

// Once a file dialog is the active modal window, act runs on it (once);
// call before the code that opens the dialog. act must close the dialog.
void whenFileDialogShows(std::function<void(QFileDialog&)> act);

}  // namespace kes::test
