#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kerrow::testing {

// The real kerrow-service binary, started on a free loopback port with
// cheap Argon2id settings and its own data folder. Killed when the object
// goes, if still running.
class ServiceProcess {
 public:
  // `dataDir` holds the database, the outbox, the port file and the logs.
  // `extraArgs` are passed after the defaults and so override them.
  ServiceProcess(std::string dataDir, std::vector<std::string> extraArgs = {});
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  // Starts the process and waits until it listens. False and *error
  // (with the end of its log) otherwise.
  bool Start(std::string* error);
  // Sends `signal` and waits for the end; returns the exit status as
  // waitpid gives it, or -1 when it did not end within `timeoutSeconds`.
  int Stop(int signal, int timeoutSeconds = 20);
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Starts the process with at most `files` open file descriptors.
  void LimitOpenFiles(unsigned long files) { fileLimit_ = files; }

  unsigned short port() const { return port_; }
  unsigned short metricsPort() const { return metricsPort_; }
  // Gives the process a pipe for stdout that nobody reads (before Start).
  void LeaveStdoutUnread() { unreadStdout_ = true; }
  const std::string& dataDir() const { return dataDir_; }
  std::string outbox() const { return dataDir_ + "/outbox"; }
  std::string accessLogPath() const { return dataDir_ + "/access.log"; }
  // What the process wrote to stderr so far.
  std::string ErrorLog() const;

 private:
  std::string dataDir_;
  std::vector<std::string> extraArgs_;
  pid_t pid_ = -1;
  unsigned short port_ = 0;
  unsigned short metricsPort_ = 0;
  bool unreadStdout_ = false;
  int stdoutPipe_[2] = {-1, -1};
  int run_ = 0;
  unsigned long fileLimit_ = 0;
};

}  // namespace kerrow::testing
