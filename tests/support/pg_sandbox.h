// A private PostgreSQL server for the data-access tests: a cluster made by
// initdb in a private folder of the machine's temporary folder, listening
// only on a Unix socket in that folder, reached through psqlODBC as the
// data source "KesPg" of the test's private ODBC set-up (odbc_sandbox.h).
// Started on first use, stopped and removed when the test process ends.
// Where the server or the driver is not installed, `available` is false
// and `why` says which is missing: the tests then skip with that text.
//
// Run as root, the cluster belongs to the "postgres" account (initdb and
// the server refuse root); the test process reaches it through the socket.
#pragma once
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "samples/sample_data.h"
#include "tests/support/odbc_sandbox.h"
#include "tests/support/program_run.h"
#include "tests/support/testsupport.h"

namespace kes::test {

struct PgSandbox {
  bool available = false;
  std::string why;
  std::string dsn = "KesPg";
  std::string dir;      // the private folder: socket, cluster, log
  std::string bin;      // the server's program folder
  uid_t owner = 0;      // the account the cluster belongs to
  gid_t group = 0;
};

namespace pgdetail {

inline std::string findServerBin() {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::string best;
  for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    std::string bin = e.path().string() + "/bin";
    if (fs::exists(bin + "/initdb") && fs::exists(bin + "/pg_ctl") && bin > best) best = bin;
  }
  return best;
}

inline std::string findOdbcDriver() {
  for (const char* p : {"/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so", "/usr/lib/aarch64-linux-gnu/odbc/psqlodbca.so",
                        "/usr/lib/odbc/psqlodbca.so"})
    if (std::filesystem::exists(p)) return p;
  return {};
}

// Runs a program without a shell as the cluster's owner, its output into
// the log; answers its exit status (-1 when it could not run).
inline int run(const PgSandbox& box, const std::vector<std::string>& args, const std::string& input = {}) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int pipeFd[2] = {-1, -1};
  if (!input.empty() && pipe(pipeFd) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int log = open((box.dir + "/log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (log >= 0) {
      dup2(log, 1);
      dup2(log, 2);
    }
    if (pipeFd[0] >= 0) {
      dup2(pipeFd[0], 0);
      close(pipeFd[1]);
    }
    if (getuid() == 0 && box.owner != 0) {
      if (setgroups(0, nullptr) != 0 || setgid(box.group) != 0 || setuid(box.owner) != 0) _exit(126);
    }
    // The test's own folder may be closed to the cluster's account, and the
    // server's programs look where they are run from.
    if (chdir(box.dir.c_str()) != 0 && chdir("/") != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (pipeFd[0] >= 0) {
    close(pipeFd[0]);
    size_t done = 0;
    while (done < input.size()) {
      ssize_t n = write(pipeFd[1], input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    close(pipeFd[1]);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A new cluster in data. initdb takes seconds, and every test program's
// process needs a cluster: the first one makes it once, under a lock, and
// keeps a copy in the build folder; each later one copies that. The test
// process makes the copies (the superuser's copy keeps the cluster's
// owner), so the cluster's account never enters the build folder, which
// may lie where only its owner may go.
inline bool initCluster(const PgSandbox& box, const std::string& data) {
  return run(box, {box.bin + "/initdb", "-D", data, "-A", "trust", "-U", "kes", "-E", "UTF8", "--locale=C",
                   "--no-sync"}) == 0;
}

inline bool copyCluster(const std::string& from, const std::string& to) {
  Command copy;
  copy.program = "/bin/cp";
  copy.args = {"-a", from, to};
  return test::run(copy) == 0;
}

inline bool makeCluster(const PgSandbox& box, const std::string& data) {
  namespace fs = std::filesystem;
#ifdef KES_BINARY_DIR
  const std::string shared = std::string(KES_BINARY_DIR) + "/pg-cluster-" +
                             std::to_string(std::hash<std::string>{}(box.bin + ":" + std::to_string(box.owner)));
  const int lock = open((shared + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0 || flock(lock, LOCK_EX) != 0) {
    if (lock >= 0) close(lock);
    return initCluster(box, data);
  }
  std::error_code ec;
  bool made = false;
  if (fs::exists(shared + "/made", ec)) {
    made = copyCluster(shared + "/data", data);
  } else {
    fs::remove_all(shared, ec);
    made = initCluster(box, data);
    if (made && mkdir(shared.c_str(), 0700) == 0 && copyCluster(data, shared + "/data")) writeFile(shared + "/made", "");
  }
  flock(lock, LOCK_UN);
  close(lock);
  if (made) return true;
  fs::remove_all(data, ec);
#endif
  return initCluster(box, data);
}

struct Server {
  PgSandbox box;
  ~Server() {
    if (box.dir.empty()) return;
    if (box.available) run(box, {box.bin + "/pg_ctl", "-D", box.dir + "/data", "-m", "immediate", "-s", "stop"});
    std::error_code ec;
    if (!std::getenv("KES_KEEP_TEST_FILES")) std::filesystem::remove_all(box.dir, ec);
  }
};

inline std::string sqlText(const std::string& s) {
  if (s.empty()) return "NULL";
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

}  // namespace pgdetail

// Runs SQL text through psql against the sandbox's database "kes"; answers
// true when every statement succeeded.
inline bool pgExecute(const PgSandbox& box, const std::string& sql, const std::string& database = "kes") {
  return pgdetail::run(box, {box.bin + "/psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", box.dir, "-U", "kes", "-d",
                             database, "-f", "-"},
                       sql) == 0;
}

inline const PgSandbox& pgSandbox() {
  static pgdetail::Server server = [] {
    pgdetail::Server s;
    PgSandbox& b = s.box;
    b.bin = pgdetail::findServerBin();
    std::string driver = pgdetail::findOdbcDriver();
    if (b.bin.empty()) {
      b.why = "the PostgreSQL server (Debian package postgresql) is not installed";
      return s;
    }
    if (driver.empty()) {
      b.why = "the PostgreSQL ODBC driver (Debian package odbc-postgresql) is not installed";
      return s;
    }
    if (getuid() == 0) {
      const passwd* pw = getpwnam("postgres");
      if (!pw) {
        b.why = "running as root and no account \"postgres\" owns the cluster";
        return s;
      }
      b.owner = pw->pw_uid;
      b.group = pw->pw_gid;
    }
    // Not below the test's scratch root, which is closed to the cluster's
    // account: a folder of its own in a temporary folder it may reach.
    std::string tmpl = openTempDir() + "/kes-pg-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
      b.why = "no private temporary folder for the cluster";
      return s;
    }
    b.dir = buf.data();
    if (b.owner != 0 && chown(b.dir.c_str(), b.owner, b.group) != 0) {
      b.why = "cannot hand the cluster's folder to the postgres account";
      return s;
    }
    const std::string data = b.dir + "/data";
    if (!pgdetail::makeCluster(b, data)) {
      b.why = "initdb failed (see " + b.dir + "/log)";
      return s;
    }
    // No TCP at all: the socket lies in the private folder.
    if (pgdetail::run(b, {b.bin + "/pg_ctl", "-D", data, "-w", "-s", "-l", b.dir + "/server.log", "-o",
                          "-k " + b.dir + " -c listen_addresses= -c fsync=off", "start"}) != 0) {
      b.why = "the server did not start (see " + b.dir + "/server.log)";
      return s;
    }
    if (!pgExecute(b, "CREATE DATABASE kes;", "postgres")) {
      b.why = "cannot create the test database (see " + b.dir + "/log)";
      pgdetail::run(b, {b.bin + "/pg_ctl", "-D", data, "-m", "immediate", "-s", "stop"});
      return s;
    }
    b.available = true;
    const OdbcSandbox& odbc = odbcSandbox();
    writeOdbcFile(odbc.dir + "/odbcinst.ini", readFile(odbc.dir + "/odbcinst.ini") +
                                              "\n[PostgreSQL]\nDescription=PostgreSQL ODBC driver\nDriver=" + driver +
                                              "\n");
    writeOdbcFile(odbc.odbcIni, readFile(odbc.odbcIni) + "\n[" + b.dsn + "]\nDriver=PostgreSQL\nServername=" + b.dir +
                                "\nPort=5432\nDatabase=kes\nUsername=kes\n");
    return s;
  }();
  return server.box;
}

// The samples' customer, orders and lines tables with `orders` orders, the
// same rows the sample generator writes into its SQLite database.
inline bool pgLoadSamples(const PgSandbox& box, int orders) {
  using namespace kes::samples;
  std::string sql =
      "DROP TABLE IF EXISTS lines; DROP TABLE IF EXISTS orders; DROP TABLE IF EXISTS customer;\n"
      "CREATE TABLE customer (custno INTEGER PRIMARY KEY, name VARCHAR(30), city VARCHAR(20),"
      " since DATE, credit NUMERIC(10,2), active INTEGER);\n"
      "CREATE TABLE orders (ordno CHAR(" + std::to_string(kOrderKeyWidth) + ") PRIMARY KEY,"
      " custno INTEGER REFERENCES customer, orddate DATE, shipped INTEGER, total NUMERIC(12,2), notes TEXT);\n"
      "CREATE TABLE lines (ordno CHAR(" + std::to_string(kOrderKeyWidth) + ") REFERENCES orders, lineno INTEGER,"
      " item VARCHAR(24), qty INTEGER, price NUMERIC(9,2), PRIMARY KEY (ordno, lineno));\nBEGIN;\n";
  char num[64];
  auto money = [&](double v) {
    std::snprintf(num, sizeof num, "%.2f", v);
    return std::string(num);
  };
  const int customers = customerCount(orders);
  for (int n = 1; n <= customers; ++n) {
    Customer k = makeCustomer(n);
    sql += "INSERT INTO customer VALUES (" + std::to_string(k.number) + "," + pgdetail::sqlText(k.name) + "," +
           pgdetail::sqlText(k.city) + ",'" + isoDate(k.since) + "'," + money(k.credit) + "," +
           std::to_string(int(k.active)) + ");\n";
  }
  for (int n = 1; n <= orders; ++n) {
    Order r = makeOrder(n, customers);
    sql += "INSERT INTO orders VALUES ('" + orderKey(n) + "'," + std::to_string(r.customer) + ",'" + isoDate(r.date) +
           "'," + std::to_string(int(r.shipped)) + "," + money(r.total) + "," + pgdetail::sqlText(r.notes) + ");\n";
    for (const Line& x : r.lines)
      sql += "INSERT INTO lines VALUES ('" + orderKey(n) + "'," + std::to_string(x.lineNo) + "," +
             pgdetail::sqlText(x.item) + "," + std::to_string(x.quantity) + "," + money(x.price) + ");\n";
  }
  sql += "COMMIT;\n";
  return pgExecute(box, sql);
}

}  // namespace kes::test
