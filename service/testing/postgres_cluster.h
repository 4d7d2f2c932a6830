#pragma once

#include <memory>
#include <string>

#include "testing/temp_dir.h"

namespace kerrow::testing {

// A throwaway PostgreSQL cluster in a temporary folder, reached over a
// unix socket in that folder only (no TCP port). When the tests run as
// root the server runs as the "postgres" user, since initdb refuses root.
// Stopped and removed when the object goes.
class PostgresCluster {
 public:
  PostgresCluster() = default;
  ~PostgresCluster();
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

  // initdb and start. False and *error when that fails.
  bool Start(std::string* error);
  // Creates an empty database and returns its libpq connection string.
  std::string CreateDatabase(const std::string& name, std::string* error);
  // Stops the server (clients see their connections end) and starts it
  // again on the same data. False when pg_ctl fails.
  bool StopServer();
  bool StartServer();
  // Sends `signal` to the server and every process it started (SIGSTOP
  // freezes the whole server, SIGCONT wakes it). False when none was found.
  bool SignalAll(int signal);

 private:
  std::unique_ptr<TempDir> dir_;
  std::string bin_;
  std::string runAs_;  // empty: the current user
  bool started_ = false;
  std::string startCommand_;
  std::string Command(const std::string& tool, const std::string& args) const;
};

}  // namespace kerrow::testing
