#include "tests/support/testsupport.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kes::test {

namespace {
std::string makeHome() {
  std::string base = fs::temp_directory_path().string() + "/kes-test-XXXXXX";
  std::vector<char> buf(base.begin(), base.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) std::abort();
  std::string dir(buf.data());
  fs::create_directories(dir + "/home");
  setenv("KES_HOME", (dir + "/home").c_str(), 1);
  return dir;
}

struct Root {
  std::string dir = makeHome();
  ~Root() {
    std::error_code ec;
    if (!std::getenv("KES_KEEP_TEST_FILES")) fs::remove_all(dir, ec);
  }
};

Root& root() {
  static Root r;
  return r;
}
}  // namespace

const std::string& home() {
  static std::string h = root().dir + "/home";
  return h;
}

std::string scratchDir(std::string_view name) {
  static std::atomic<int> counter{0};
  std::string dir = root().dir + "/" + std::string(name) + "-" + std::to_string(++counter);
  fs::create_directories(dir);
  return dir;
}

void writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool fileExists(const std::string& path) { return fs::exists(path); }

std::vector<std::string> wordsByLine(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::replace(line.begin(), line.end(), '\f', ' ');
    std::istringstream words(line);
    std::string w, joined;
    while (words >> w) joined += (joined.empty() ? "" : " ") + w;
    if (!joined.empty()) out.push_back(joined);
  }
  return out;
}

std::vector<std::vector<std::string>> lineFigures(const std::vector<std::string>& lines, const std::string& pattern) {
  const std::regex re(pattern);
  std::vector<std::vector<std::string>> out;
  for (const std::string& line : lines) {
    std::smatch m;
    if (!std::regex_match(line, m, re)) continue;
    std::vector<std::string> row;
    for (size_t i = 1; i < m.size(); ++i) {
      std::string figure = m[i];
      std::erase(figure, ',');
      row.push_back(figure);
    }
    out.push_back(row);
  }
  return out;
}

void ensureApp() {
  if (QCoreApplication::instance()) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char arg0[] = "kes-test";
  static char* argv[] = {arg0, nullptr};
  new QApplication(argc, argv);  // lives until the process ends
}

void whenFileDialogShows(std::function<void(QFileDialog&)> act) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, act = std::move(act)] {
    auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!fd) return;
    poll->stop();
    act(*fd);
    poll->deleteLater();
  });
  poll->start(20);
}

}  // namespace kes::test
