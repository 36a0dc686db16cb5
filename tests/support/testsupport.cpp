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
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kes::test {

namespace {

std::string machineTemp() {
  std::error_code ec;
  const fs::path tmp = fs::temp_directory_path(ec);
  return ec ? std::string("/tmp") : tmp.string();
}

// The scratch root and the environment that points into it; set before
// anything reads it (Qt, fontconfig, the mail folder, child programs).
std::string makeRoot() {
  std::string base = machineTempDir() + "/kes-test-XXXXXX";
  std::vector<char> buf(base.begin(), base.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) std::abort();
  const std::string dir(buf.data());
  const std::string user = dir + "/user";
  const struct {
    const char* variable;
    std::string folder;
  } folders[] = {
      {"KES_HOME", dir + "/home"},
      {"HOME", user},
      {"XDG_CONFIG_HOME", user + "/.config"},
      {"XDG_DATA_HOME", user + "/.local/share"},
      {"XDG_CACHE_HOME", user + "/.cache"},
      {"TMPDIR", dir + "/tmp"},
  };
  for (const auto& f : folders) {
    fs::create_directories(f.folder);
    setenv(f.variable, f.folder.c_str(), 1);
  }
  // No desktop session's runtime folder or message bus: Qt makes its
  // runtime folder in TMPDIR. (A runtime folder of our own, set here,
  // made the leak checker crash at exit after Qt's image plugins ran.)
  unsetenv("XDG_RUNTIME_DIR");
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  return dir;
}

struct Root {
  std::string dir = makeRoot();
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

const std::string& machineTempDir() {
  static const std::string dir = machineTemp();
  return dir;
}

namespace {

// Whether every folder from the root down to dir lets others pass.
bool othersReach(const std::string& dir) {
  std::error_code ec;
  const fs::path real = fs::canonical(dir, ec);
  if (ec) return false;
  fs::path at = "/";
  for (const fs::path& part : real.relative_path()) {
    at /= part;
    struct stat st {};
    if (stat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !(st.st_mode & S_IXOTH)) return false;
  }
  return true;
}

}  // namespace

const std::string& openTempDir() {
  static const std::string dir = [] {
    for (const std::string& d : {machineTempDir(), std::string("/tmp"), std::string("/var/tmp"), std::string("/dev/shm")})
      if (othersReach(d) && access(d.c_str(), W_OK) == 0) return d;
    return machineTempDir();
  }();
  return dir;
}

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

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound, std::chrono::milliseconds pause) {
  const auto end = std::chrono::steady_clock::now() + bound;
  for (;;) {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(pause);
  }
}

void ensureApp() {
  if (QCoreApplication::instance()) return;
  home();  // the private folders, before Qt reads where they are
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char arg0[] = "kes-test";
  static char* argv[] = {arg0, nullptr};
  new QApplication(argc, argv);  // lives until the process ends
}

namespace {

// The polls still waiting, dropped together by dropModalWaits.
QObject*& modalWaits() {
  static QObject* owner = nullptr;
  return owner;
}

// Polls for an active modal window that fits; act runs on the first, once
// (the poll stops before: act may open windows of its own).
void pollModal(std::function<bool(QWidget&)> fits, std::function<void(QWidget&)> act) {
  if (!modalWaits()) modalWaits() = new QObject;
  auto* poll = new QTimer(modalWaits());
  QObject::connect(poll, &QTimer::timeout, [poll, fits = std::move(fits), act = std::move(act)] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !fits(*w)) return;
    poll->stop();
    act(*w);
    poll->deleteLater();
  });
  poll->start(20);
}

}  // namespace

void whenModalShows(std::function<void(QWidget*)> act) {
  pollModal([](QWidget&) { return true; }, [act = std::move(act)](QWidget& w) { act(&w); });
}

void whenFileDialogShows(std::function<void(QFileDialog&)> act) {
  pollModal([](QWidget& w) { return qobject_cast<QFileDialog*>(&w) != nullptr; },
            [act = std::move(act)](QWidget& w) { act(*qobject_cast<QFileDialog*>(&w)); });
}

void dropModalWaits() {
  delete modalWaits();
  modalWaits() = nullptr;
}

void clearQuitRequest() {
  if (!QCoreApplication::instance()) return;
  QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
}

}  // namespace kes::test
