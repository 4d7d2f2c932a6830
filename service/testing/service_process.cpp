/*
 * Runs the service binary as a child process and follows it from fork to reaping. Start forks, the
 * child redirects its streams and execs, and the parent polls the port file until the service has
 * written its port. Stop signals the child and reaps it. A positive pid_ marks a child not yet
 * reaped, so Start must not be called again before Stop, or the first child would be lost.
 */
#include "testing/service_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace kerrow::testing {

ServiceProcess::ServiceProcess(std::string dataDir, std::vector<std::string> extraArgs)
    : dataDir_(std::move(dataDir)), extraArgs_(std::move(extraArgs)) {}

ServiceProcess::~ServiceProcess() {
  // SIGKILL skips the drain, so a test that ends early does not wait for it.
  if (pid_ > 0) Stop(SIGKILL, 10);
  for (int end : stdoutPipe_)
    if (end >= 0) ::close(end);
}

std::string ServiceProcess::ErrorLog() const {
  std::ifstream in(dataDir_ + "/service.err");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool ServiceProcess::Start(std::string* error) {
  std::filesystem::create_directories(dataDir_);
  std::string portFile = dataDir_ + "/port";
  // A port file left by an earlier run would be read below as the new port before the new process
  // listens.
  std::filesystem::remove(portFile);
  ++run_;
  std::vector<std::string> args = {
      KERROW_SERVICE_BINARY, "--listen", "127.0.0.1", "--port", "0", "--port-file", portFile,
      "--data-dir", dataDir_, "--argon2-ops", "1", "--argon2-mem-kib", "8",
      "--threads", "2", "--access-log", accessLogPath(), "--drain-seconds", "5",
      "--metrics-port", "0"};
  args.insert(args.end(), extraArgs_.begin(), extraArgs_.end());
  // The pointers lead into the strings of args, which must not change from here on. Building them
  // before fork also keeps allocation out of the child.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::string errPath = dataDir_ + "/service.err";
  // The pipe is made once and kept over restarts. The parent holds its read end open, so a full
  // pipe blocks the writer instead of raising SIGPIPE.
  if (unreadStdout_ && stdoutPipe_[0] < 0 && ::pipe(stdoutPipe_) != 0) {
    *error = "pipe failed";
    return false;
  }
  pid_ = fork();
  if (pid_ < 0) {
    *error = "fork failed";
    return false;
  }
  if (pid_ == 0) {
    // Appending keeps the output of earlier runs, so ErrorLog covers restarts as well.
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(unreadStdout_ ? stdoutPipe_[1] : null, 1);
    dup2(err, 2);
    if (fileLimit_ > 0) {
      rlimit limit{fileLimit_, fileLimit_};
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit avoids running the test process's exit handlers and
    // flushing its buffers a second time.
    _exit(127);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(portFile);
    unsigned port = 0;
    unsigned metrics = 0;
    // A missing or still empty file fails the read, and the loop tries again 20 ms later.
    if (in >> port && port > 0) {
      port_ = static_cast<unsigned short>(port);
      if (in >> metrics) metricsPort_ = static_cast<unsigned short>(metrics);
      return true;
    }
    int status = 0;
    // Notices a child that died early, such as on a bad flag, without waiting out the 20 seconds.
    // It is reaped here, so pid_ is cleared and no later signal can hit a reused pid.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      *error = "the service ended at start: " + ErrorLog();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  *error = "the service did not start listening: " + ErrorLog();
  Stop(SIGKILL);
  return false;
}

int ServiceProcess::Stop(int signal, int timeoutSeconds) {
  if (pid_ <= 0) return -1;
  kill(pid_, signal);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // After the deadline the child is killed and reaped, so the blocking wait can end. The result is
  // still -1, which tells a forced end from an exit in time.
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return -1;
}

}  // namespace kerrow::testing
