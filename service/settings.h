#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kerrow {

// Everything the service can be told. Each setting has a flag (--name),
// an environment variable (KERROW_NAME, dashes as underscores) and a member
// of the optional JSON config file; a flag beats the environment, which
// beats the file, which beats the default.
struct Settings {
  std::string listen = "127.0.0.1";
  int port = 8080;
  std::string portFile;  // written with the bound port once listening
  // /metrics is served here only, never on the API port; "off" for none.
  std::string metricsListen = "127.0.0.1";
  int metricsPort = 9464;  // 0: any free one (its port is the port file's second line)
  int threads = 0;       // 0: one per core
  std::string dataDir = "data";
  std::string store = "sqlite";  // or "postgres"
  std::string postgres;          // libpq connection string
  int storeConnections = 0;      // 0: twice the threads
  int storeTimeoutSeconds = 5;   // a store call (connect or statement) waits this long at most
  std::string tlsCert;
  std::string tlsKey;
  std::string recordings;
  std::string publicUrl;  // base of links in mails; default from listen/port
  std::string outbox;     // default <data-dir>/outbox
  std::string smtpUrl;
  std::string smtpUser;
  std::string smtpPassword;  // from KERROW_SMTP_PASSWORD only
  std::string mailFrom = "Kerrow <no-reply@localhost>";
  unsigned long long argon2Ops = 2;
  std::size_t argon2MemKib = 19456;  // 19 MiB, t=2: the OWASP baseline for Argon2id
  std::size_t bodyLimit = 64 * 1024;
  std::size_t headerLimit = 8 * 1024;
  int readTimeoutSeconds = 15;
  int idleTimeoutSeconds = 60;
  int writeTimeoutSeconds = 15;  // a stall, however long the whole answer takes
  int streamHeartbeatSeconds = 20;  // within what proxies let an idle answer wait
  int maxClientConnections = 64;  // per peer address; 0: no cap
  int maxConnections = 0;  // 0: from the limit of open files
  int drainSeconds = 10;
  int saveQueue = 2048;   // saves waiting for a commit at most
  int saveWriters = 4;    // PostgreSQL writer connections
  double loginBurst = 10, loginRefillSeconds = 6;  // failures per login and client address
  double loginAccountBurst = 100, loginAccountRefillSeconds = 36;  // failures per login
  double loginClientBurst = 30, loginClientRefillSeconds = 6;  // failures per client address
  double registerBurst = 5, registerRefillSeconds = 60;
  double resetBurst = 3, resetRefillSeconds = 300;
  std::size_t rateLimitKeys = 100000;  // per limiter
  std::vector<std::string> trustedProxies;  // peers whose X-Forwarded-For is believed
  std::string accessLog = "-";              // "-" stdout, "off", or a file
};

// Parses `argv` (and reads the environment and --config file). Returns 0
// with *settings filled to go on; otherwise an exit code to end with, after
// printing help (code 0 with *helpShown) or an error to stderr (code 2).
int ParseSettings(int argc, char** argv, Settings* settings, bool* helpShown);

}  // namespace kerrow
