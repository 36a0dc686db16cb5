// A private print server for the tests. A program started with
// CUPS_SERVER set to its socket sees the server's one queue as its
// printers, and that queue as the default printer.
#pragma once

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/paths.h"
#include "tests/support/testsupport.h"

namespace kes::test {

// A private print server: cupsd with its own folders and socket, and one
// queue whose device is a file. Its PPD passes PDF through, so the file
// receives the PDF the program sent. Not started (started() false) where
// the machine has no cupsd.
class PrivateCups {
 public:
  PrivateCups() {
    if (access("/usr/sbin/cupsd", X_OK) != 0 || access("/usr/sbin/lpadmin", X_OK) != 0) return;
    // Not below the test's scratch root, which is closed to others: the
    // server's filters run as its own account.
    std::string folder = openTempDir() + "/kes-cups-XXXXXX";
    if (!mkdtemp(folder.data())) return;
    m_dir = folder;
    socket = m_dir + "/cups.sock";
    output = m_dir + "/out/report.pdf";
    for (const char* sub : {"/spool", "/tmp", "/cache", "/state", "/log", "/ppd", "/out"}) mkdir((m_dir + sub).c_str(), 0755);
    // The filters may run as the server's own account: it passes through
    // the folder (mkdtemp makes it the owner's alone) to write in out/.
    chmod(m_dir.c_str(), 0711);
    chmod((m_dir + "/out").c_str(), 01777);
    writeFile(m_dir + "/cupsd.conf", "Listen " + socket +
                                         "\nLogLevel warn\nWebInterface No\nBrowsing No\n"
                                         "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n");
    writeFile(m_dir + "/cups-files.conf", "ServerRoot " + m_dir + "\nRequestRoot " + m_dir + "/spool\nTempDir " +
                                              m_dir + "/tmp\nCacheDir " + m_dir + "/cache\nStateDir " + m_dir +
                                              "/state\nErrorLog " + m_dir + "/log/error_log\nAccessLog " + m_dir +
                                              "/log/access_log\nPageLog " + m_dir + "/log/page_log\nFileDevice Yes\n" +
                                              adminGroup());
    writeFile(m_dir + "/pdf.ppd",
              "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
              "*LanguageEncoding: ISOLatin1\n*PCFileName: \"KESPDF.PPD\"\n*Manufacturer: \"Test\"\n"
              "*Product: \"(PDF file)\"\n*ModelName: \"PDF file\"\n*ShortNickName: \"PDF file\"\n"
              "*NickName: \"PDF file\"\n*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n"
              "*ColorDevice: True\n*DefaultColorSpace: RGB\n*FileSystem: False\n*Throughput: \"1\"\n"
              "*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n"
              "*cupsFilter2: \"application/vnd.cups-pdf application/pdf 0 -\"\n"
              "*OpenUI *PageSize/Page Size: PickOne\n*DefaultPageSize: Letter\n"
              "*PageSize Letter/Letter: \"<</PageSize[612 792]>>setpagedevice\"\n*CloseUI: *PageSize\n"
              "*DefaultImageableArea: Letter\n*ImageableArea Letter: \"0 0 612 792\"\n"
              "*DefaultPaperDimension: Letter\n*PaperDimension Letter: \"612 792\"\n");
    m_pid = fork();
    if (m_pid == 0) {
      execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", (m_dir + "/cupsd.conf").c_str(), "-s",
            (m_dir + "/cups-files.conf").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Up once it listens; a server that ends instead is not started.
    waitUntil([this] {
      if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) m_pid = -1;
      return m_pid < 0 || pathExists(socket);
    });
    const std::string admin = "CUPS_SERVER='" + socket + "' /usr/sbin/lpadmin -p " + kQueue + " -v 'file://" + output +
                              "' -P '" + m_dir + "/pdf.ppd' -E >/dev/null 2>&1 && CUPS_SERVER='" + socket +
                              "' /usr/sbin/lpadmin -d " + kQueue + " >/dev/null 2>&1";
    m_started = pathExists(socket) && std::system(admin.c_str()) == 0;
  }
  ~PrivateCups() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
    if (!m_dir.empty()) std::system(("rm -rf '" + m_dir + "'").c_str());
  }
  bool started() const { return m_started; }
  static constexpr const char* kQueue = "KesQueue";
  // Only the server's system group may set up a queue; a server run by a
  // user other than the superuser takes that user's group.
  static std::string adminGroup() {
    const group* g = geteuid() == 0 ? nullptr : getgrgid(getegid());
    return g ? "SystemGroup " + std::string(g->gr_name) + "\n" : "";
  }
  std::string socket, output;

 private:
  std::string m_dir;
  pid_t m_pid = -1;
  bool m_started = false;
};


}  // namespace kes::test
