/*
 * Runs a private PostgreSQL server for tests by driving initdb and pg_ctl through the shell, with
 * its data, logs and socket in one temporary directory. Start must succeed first: it fills the
 * binary path, directory and start command that the other calls reuse. CreateDatabase then hands
 * out connection strings, while StopServer, StartServer and SignalAll let a test interrupt the
 * server. The destructor shuts it down.
 */
#include "testing/postgres_cluster.h"

#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kerrow::testing {
namespace {

// The newest installed server binaries.
std::string FindBinaries() {
  std::string best;
  // With the error code, a missing directory gives an empty loop instead of an exception, and
  // Start reports the empty result.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
    std::string bin = entry.path().string() + "/bin";
    if (std::filesystem::exists(bin + "/initdb") && bin > best) best = bin;
  }
  return best;
}

std::string Quote(const std::string& text) {
  std::string out = "'";
  // A single quote cannot be escaped inside single quotes, so each one closes the string, adds an
  // escaped quote and reopens it: it's becomes 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A file that cannot be opened reads as an empty string, which SignalAll relies on when a process
// exits during its scan.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// Only the tool path is quoted here; args goes to the shell as is so that redirections work, and
// callers must quote the paths in it.
std::string PostgresCluster::Command(const std::string& tool, const std::string& args) const {
  std::string command = Quote(bin_ + "/" + tool) + " " + args;
  if (!runAs_.empty()) command = "runuser -u " + runAs_ + " -- " + command;
  return command;
}

bool PostgresCluster::Start(std::string* error) {
  bin_ = FindBinaries();
  if (bin_.empty()) {
    *error = "no PostgreSQL server under /usr/lib/postgresql (package postgresql)";
    return false;
  }
  // As root the server runs as "postgres", which may not reach $TMPDIR.
  dir_ = geteuid() == 0 ? std::make_unique<TempDir>("/tmp") : std::make_unique<TempDir>();
  const std::string& dir = dir_->path();
  if (geteuid() == 0) {
    passwd* user = getpwnam("postgres");
    if (!user) {
      *error = "running as root and there is no 'postgres' user to run the server";
      return false;
    }
    runAs_ = "postgres";
    // initdb and the server create their files in here as "postgres", so that user must own the
    // directory.
    if (chown(dir.c_str(), user->pw_uid, user->pw_gid) != 0) {
      *error = "chown " + dir;
      return false;
    }
  }
  chmod(dir.c_str(), 0755);
  std::string data = dir + "/data";
  // Trust authentication lets CreateDatabase connect as "postgres" without a password, whichever
  // system user runs the test.
  std::string init = Command("initdb", "-D " + Quote(data) +
                                           " -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 "
                                           "--no-sync > " + Quote(dir + "/initdb.log") + " 2>&1");
  if (std::system(init.c_str()) != 0) {
    *error = "initdb failed: " + ReadFile(dir + "/initdb.log");
    return false;
  }
  // With no TCP listener, the port only names the socket file, so clusters in different
  // directories do not collide.
  std::string options = "-c listen_addresses='' -k " + dir + " -c max_connections=200";
  std::string start = Command("pg_ctl", "-D " + Quote(data) + " -o " + Quote(options) +
                                            " -l " + Quote(dir + "/server.log") +
                                            " -w -t 60 start > /dev/null 2>&1");
  if (std::system(start.c_str()) != 0) {
    *error = "pg_ctl start failed: " + ReadFile(dir + "/server.log");
    return false;
  }
  // Kept so that StartServer brings the server back on the same data and options. started_ stays
  // true after StopServer, so it means "was set up", not "is running now".
  startCommand_ = start;
  started_ = true;
  return true;
}

bool PostgresCluster::StopServer() {
  std::string stop = Command("pg_ctl", "-D " + Quote(dir_->path() + "/data") +
                                           " -m fast -w -t 30 stop > /dev/null 2>&1");
  return started_ && std::system(stop.c_str()) == 0;
}

bool PostgresCluster::StartServer() { return started_ && std::system(startCommand_.c_str()) == 0; }

// Returns a connection string for the new database, or an empty one with *error set. The host is
// the socket directory, and the built-in "postgres" database serves as the place to issue the
// command from.
std::string PostgresCluster::CreateDatabase(const std::string& name, std::string* error) {
  std::string base = "host=" + dir_->path() + " port=5432 user=postgres";
  PGconn* conn = PQconnectdb((base + " dbname=postgres").c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    *error = PQerrorMessage(conn);
    PQfinish(conn);
    return "";
  }
  PGresult* r = PQexec(conn, ("CREATE DATABASE \"" + name + "\"").c_str());
  bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  // The message belongs to the result, so it is copied before PQclear.
  if (!ok) *error = PQresultErrorMessage(r);
  PQclear(r);
  PQfinish(conn);
  return ok ? base + " dbname=" + name : "";
}

bool PostgresCluster::SignalAll(int signal) {
  if (!started_) return false;
  std::istringstream pidFile(ReadFile(dir_->path() + "/data/postmaster.pid"));
  pid_t server = 0;
  // The first line of the file is the server's pid. Zero or a negative number would make kill
  // address whole process groups.
  if (!(pidFile >> server) || server <= 0) return false;
  // The server first, so that it starts no process while the others are
  // signalled; its children are found by their parent in /proc.
  if (::kill(server, signal) != 0) return false;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = ReadFile(entry.path().string() + "/stat");
    // pid (comm) state ppid ...: comm may hold spaces, so read after its ')'.
    auto close = stat.rfind(')');
    // For "812 (a (b) c) S 700", the last ')' leaves " S 700", giving state S and parent 700. An
    // empty stat has no ')' and is skipped.
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    if (rest >> state >> parent && parent == server) ::kill(std::stoi(name), signal);
  }
  return true;
}

PostgresCluster::~PostgresCluster() {
  if (started_) SignalAll(SIGCONT);  // a frozen server does not stop
  if (started_) {
    // Immediate mode skips the shutdown checkpoint. If StopServer already ran, this command just
    // fails, and its result is ignored.
    std::string stop = Command("pg_ctl", "-D " + Quote(dir_->path() + "/data") +
                                             " -m immediate -w -t 30 stop > /dev/null 2>&1");
    (void)std::system(stop.c_str());
  }
}

}  // namespace kerrow::testing
