/*
 * Turns the command line, the environment and an optional JSON file into a Settings. One table of
 * options drives it all: the help text, the check for unknown names, the type check of file
 * members and the conversion of values. Whatever its source, a value becomes text first and then
 * goes through the same setter, so a range holds for a flag, a variable and a file member alike.
 * ParseSettings collects flags and file members into maps, refuses unknown names, and only then
 * applies the values option by option. Rules that span two settings come last, once the sources
 * are merged.
 */
#include "settings.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "numbers.h"

namespace kerrow {
namespace {

// What a member of the config file must be: the JSON type of the setting's
// default.
enum class Type { kText, kInteger, kNumber, kList };

// One setting. The name serves as the flag, as the JSON member and, through EnvName, as the
// environment variable, so renaming it changes all three.
struct Option {
  const char* name;
  const char* help;
  // Converts the text and stores it; throws std::invalid_argument for a bad value, which
  // ParseSettings turns into a message and exit code 2.
  std::function<void(Settings&, const std::string&)> set;
  // Checked for file members only, as flags and variables are text anyway. It has to suit the
  // setter: an entry that parses with Integer but keeps the default kText would refuse 8080 in the
  // file and accept "8080".
  Type type = Type::kText;
};

// Completes the sentence "must be ..." in the message about a config file member.
const char* TypeName(Type type) {
  switch (type) {
    case Type::kText: return "a string";
    case Type::kInteger: return "a whole number";
    case Type::kNumber: return "a number";
    case Type::kList: return "an array of strings";
  }
  return "";
}

// No conversion between JSON types: for kInteger 8080 fits, but 8080.0 and "8080" do not. kNumber
// takes both 6 and 0.5. JSON null fits none of them.
bool Fits(const nlohmann::json& value, Type type) {
  switch (type) {
    case Type::kText: return value.is_string();
    case Type::kInteger: return value.is_number_integer();
    case Type::kNumber: return value.is_number();
    // An empty array fits and later gives an empty list.
    case Type::kList:
      if (!value.is_array()) return false;
      for (const auto& item : value)
        if (!item.is_string()) return false;
      return true;
  }
  return false;
}

// Both bounds are allowed values. ParseNumber wants the whole text to be the number, so "80x", "
// 80", "+80" and an empty text are refused, and so is a number too large for long long.
long long Integer(const std::string& text, long long min, long long max) {
  std::optional<long long> v = ParseNumber<long long>(text);
  if (!v || *v < min || *v > max)
    throw std::invalid_argument("must be a whole number from " + std::to_string(min) + " to " +
                                std::to_string(max));
  return *v;
}

// For settings that may have a fraction; "0.5" and "1e3" are both accepted. Zero must pass,
// because the burst settings use it for no limit.
double Number(const std::string& text) {
  std::optional<double> v = ParseNumber<double>(text);
  // ParseNumber also reads "inf" and "nan" as doubles, and a comparison with 0 would let both
  // through, hence the test for a finite value.
  if (!v || !std::isfinite(*v) || *v < 0) throw std::invalid_argument("must be a number >= 0");
  return *v;
}

// Splits at commas and drops empty items: "a,,b," gives a and b, and an empty text gives an empty
// list. Spaces are kept, so "a, b" has " b" as its second item.
std::vector<std::string> List(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');)
    if (!item.empty()) out.push_back(item);
  return out;
}

// Built on the first call and shared by later ones. The order here is the order of the help and
// the order in which ParseSettings applies values. A new setting needs just an entry here and its
// field in Settings. The defaults named in the help are plain text: the values in force are those
// Settings already holds, so the two must be changed together.
const std::vector<Option>& Options() {
  static const std::vector<Option> options = {
      {"listen", "address to listen on (default 127.0.0.1)",
       [](Settings& s, const std::string& v) { s.listen = v; }},
      {"port", "TCP port, 0 for any free one (default 8080)",
       [](Settings& s, const std::string& v) { s.port = Integer(v, 0, 65535); }, Type::kInteger},
      {"port-file", "write the bound port into this file once listening (the metrics port on a second line)",
       [](Settings& s, const std::string& v) { s.portFile = v; }},
      {"metrics-listen", "address of the /metrics listener, or off (default 127.0.0.1)",
       [](Settings& s, const std::string& v) { s.metricsListen = v; }},
      {"metrics-port", "TCP port of /metrics, 0 for any free one (default 9464)",
       [](Settings& s, const std::string& v) { s.metricsPort = Integer(v, 0, 65535); }, Type::kInteger},
      {"threads", "network threads, 0 for a quarter of the usable CPUs (at least 2) on SQLite, one per usable CPU on PostgreSQL (default 0)",
       [](Settings& s, const std::string& v) { s.threads = Integer(v, 0, 1024); }, Type::kInteger},
      {"data-dir", "folder of the SQLite database and the outbox (default ./data)",
       [](Settings& s, const std::string& v) { s.dataDir = v; }},
      {"store", "sqlite or postgres (default sqlite)",
       [](Settings& s, const std::string& v) {
         // OpenStore in main.cpp takes any name other than postgres for SQLite, so a misspelt one
         // has to be stopped here.
         if (v != "sqlite" && v != "postgres") throw std::invalid_argument("must be sqlite or postgres");
         s.store = v;
       }},
      {"postgres", "libpq connection string, e.g. 'host=db dbname=kerrow user=kerrow'",
       [](Settings& s, const std::string& v) { s.postgres = v; }},
      {"store-connections", "database connections, 0 for twice the threads (default 0)",
       [](Settings& s, const std::string& v) { s.storeConnections = Integer(v, 0, 1024); }, Type::kInteger},
      {"store-timeout", "seconds a database connect or statement may take (default 5)",
       [](Settings& s, const std::string& v) { s.storeTimeoutSeconds = Integer(v, 2, 600); }, Type::kInteger},
      {"tls-cert", "PEM certificate chain; with --tls-key serves HTTPS",
       [](Settings& s, const std::string& v) { s.tlsCert = v; }},
      {"tls-key", "PEM private key of --tls-cert",
       [](Settings& s, const std::string& v) { s.tlsKey = v; }},
      {"recordings", "serve the files of this folder under /recordings/",
       [](Settings& s, const std::string& v) { s.recordings = v; }},
      {"public-url", "origin of the links in e-mails, e.g. https://accounts.example.org",
       [](Settings& s, const std::string& v) { s.publicUrl = v; }},
      {"outbox", "folder for outgoing mail as .eml files (default <data-dir>/outbox)",
       [](Settings& s, const std::string& v) { s.outbox = v; }},
      {"smtp-url", "send mail over SMTP instead: smtp://host:587 (STARTTLS) or smtps://host:465",
       [](Settings& s, const std::string& v) { s.smtpUrl = v; }},
      {"smtp-user", "SMTP user; the password is read from KERROW_SMTP_PASSWORD",
       [](Settings& s, const std::string& v) { s.smtpUser = v; }},
      {"mail-from", "sender of outgoing mail",
       [](Settings& s, const std::string& v) { s.mailFrom = v; }},
      {"argon2-ops", "Argon2id passes (default 2)",
       [](Settings& s, const std::string& v) { s.argon2Ops = Integer(v, 1, 64); }, Type::kInteger},
      {"argon2-mem-kib", "Argon2id memory in KiB (default 19456)",
       [](Settings& s, const std::string& v) { s.argon2MemKib = Integer(v, 8, 4 << 20); }, Type::kInteger},
      {"body-limit", "largest request body in bytes (default 65536)",
       [](Settings& s, const std::string& v) { s.bodyLimit = Integer(v, 1024, 16 << 20); }, Type::kInteger},
      // The HTTP library cannot hold a header field of 64 KiB or more.
      {"header-limit", "largest request header in bytes, at most 61440 (default 8192)",
       [](Settings& s, const std::string& v) { s.headerLimit = Integer(v, 512, 60 << 10); }, Type::kInteger},
      {"read-timeout", "seconds to receive one request (default 15)",
       [](Settings& s, const std::string& v) { s.readTimeoutSeconds = Integer(v, 1, 3600); }, Type::kInteger},
      {"idle-timeout", "seconds a kept-alive connection may wait (default 60)",
       [](Settings& s, const std::string& v) { s.idleTimeoutSeconds = Integer(v, 1, 3600); }, Type::kInteger},
      {"write-timeout", "seconds an answer may stall without a byte taken (default 15)",
       [](Settings& s, const std::string& v) { s.writeTimeoutSeconds = Integer(v, 1, 3600); }, Type::kInteger},
      {"stream-heartbeat", "seconds between keep-alive lines of an idle change stream (default 20)",
       [](Settings& s, const std::string& v) { s.streamHeartbeatSeconds = Integer(v, 1, 300); }, Type::kInteger},
      {"max-client-connections", "open connections per client address at most, 0 for no cap (default 64)",
       [](Settings& s, const std::string& v) { s.maxClientConnections = Integer(v, 0, 1000000); }, Type::kInteger},
      {"max-connections", "open connections at most, 0 to derive it from the file limit (default 0)",
       [](Settings& s, const std::string& v) { s.maxConnections = Integer(v, 0, 1000000); }, Type::kInteger},
      {"drain-seconds", "on SIGTERM, seconds to finish open requests (default 10)",
       [](Settings& s, const std::string& v) { s.drainSeconds = Integer(v, 0, 3600); }, Type::kInteger},
      {"save-queue", "record saves waiting for their commit at most; more answer 503 (default 2048)",
       [](Settings& s, const std::string& v) { s.saveQueue = Integer(v, 1, 1 << 20); }, Type::kInteger},
      {"save-writers", "PostgreSQL connections that commit record saves (default 4)",
       [](Settings& s, const std::string& v) { s.saveWriters = Integer(v, 1, 64); }, Type::kInteger},
      {"login-burst", "failed sign-ins per login and client address at once, 0 for no limit (default 10)",
       [](Settings& s, const std::string& v) { s.loginBurst = Number(v); }, Type::kNumber},
      {"login-refill", "seconds to regain one of them (default 6)",
       [](Settings& s, const std::string& v) { s.loginRefillSeconds = Number(v); }, Type::kNumber},
      {"login-account-burst", "failed sign-ins per login from all addresses, 0 for no limit (default 100)",
       [](Settings& s, const std::string& v) { s.loginAccountBurst = Number(v); }, Type::kNumber},
      {"login-account-refill", "seconds to regain one of them (default 36)",
       [](Settings& s, const std::string& v) { s.loginAccountRefillSeconds = Number(v); }, Type::kNumber},
      {"login-client-burst", "failed sign-ins per client address over all logins, 0 for no limit (default 30)",
       [](Settings& s, const std::string& v) { s.loginClientBurst = Number(v); }, Type::kNumber},
      {"login-client-refill", "seconds to regain one of them (default 6)",
       [](Settings& s, const std::string& v) { s.loginClientRefillSeconds = Number(v); }, Type::kNumber},
      {"register-burst", "registrations per client at once, 0 for no limit (default 5)",
       [](Settings& s, const std::string& v) { s.registerBurst = Number(v); }, Type::kNumber},
      {"register-refill", "seconds to regain one registration (default 60)",
       [](Settings& s, const std::string& v) { s.registerRefillSeconds = Number(v); }, Type::kNumber},
      {"reset-burst", "reset requests per client and per e-mail at once, 0 for no limit (default 3)",
       [](Settings& s, const std::string& v) { s.resetBurst = Number(v); }, Type::kNumber},
      {"reset-refill", "seconds to regain one reset request (default 300)",
       [](Settings& s, const std::string& v) { s.resetRefillSeconds = Number(v); }, Type::kNumber},
      {"rate-limit-keys", "keys each rate limit remembers; the oldest go first (default 100000)",
       [](Settings& s, const std::string& v) { s.rateLimitKeys = Integer(v, 1, 100000000); }, Type::kInteger},
      {"trusted-proxies", "comma list of proxy addresses whose X-Forwarded-For is used",
       [](Settings& s, const std::string& v) { s.trustedProxies = List(v); }, Type::kList},
      {"access-log", "'-' for stdout, 'off', or a file to append to (default -)",
       [](Settings& s, const std::string& v) { s.accessLog = v; }},
  };
  return options;
}

// For example, "tls-cert" becomes KERROW_TLS_CERT.
std::string EnvName(const std::string& name) {
  std::string env = "KERROW_";
  for (char c : name) env += c == '-' ? '_' : static_cast<char>(std::toupper(c));
  return env;
}

void PrintHelp() {
  std::cout << "kerrow-service: the account service of the Kerrow companion app.\n\n"
               "usage: kerrow-service [--config FILE] [--NAME VALUE | --NAME=VALUE]...\n\n"
               "Each setting may also come from the environment (KERROW_NAME, dashes as\n"
               "underscores) or from a member \"NAME\" of the JSON config file; a flag wins\n"
               "over the environment, which wins over the file.\n\n"
               "  --config FILE            JSON file of settings (also KERROW_CONFIG)\n";
  for (const Option& o : Options()) {
    std::string flag = std::string("  --") + o.name + " V";
    // Pads to the column where the text of --config starts. The test matters because resize would
    // cut the end off a longer flag.
    if (flag.size() < 27) flag.resize(27, ' ');
    std::cout << flag << o.help << "\n";
  }
  std::cout << "  --help                   show this text\n\n"
               "The SMTP password is read from KERROW_SMTP_PASSWORD only.\n";
}

}  // namespace

// Expects the defaults in *settings and overwrites only what a source names. Returns 0 when the
// settings are usable or the help was shown, which *helpShown tells apart, and 2 after a message
// on stderr. After a 2, *settings may be partly filled and must not be used.
int ParseSettings(int argc, char** argv, Settings* settings, bool* helpShown) {
  *helpShown = false;
  std::map<std::string, std::string> flags;
  std::string configFile;
  // Read before the flags, so that --config replaces it. An empty name, as from --config=, means
  // no file.
  if (const char* env = std::getenv("KERROW_CONFIG")) configFile = env;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      // Ends the parsing at once: arguments after it are not looked at, while a mistake before it
      // has already returned 2.
      PrintHelp();
      *helpShown = true;
      return 0;
    }
    // A value is consumed together with its flag below, so a bare word here belongs to no setting,
    // like 9090 in "--port 8080 9090".
    if (!arg.starts_with("--")) {
      std::cerr << "kerrow-service: unexpected argument '" << arg << "' (see --help)\n";
      return 2;
    }
    std::string name = arg.substr(2), value;
    // Only the first '=' separates: "--postgres=host=db dbname=kerrow" gives the name postgres and
    // the value "host=db dbname=kerrow".
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    } else if (i + 1 < argc) {
      // Takes the next argument whatever it looks like, which lets "--access-log -" work.
      value = argv[++i];
    } else {
      std::cerr << "kerrow-service: --" << name << " needs a value\n";
      return 2;
    }
    // Not in Options, since it is needed before the other sources can be merged; left in flags, it
    // would be reported as unknown.
    if (name == "config") {
      configFile = value;
      continue;
    }
    // A flag given twice keeps its last value. Names are checked later, together with those from
    // the file.
    flags[name] = value;
  }

  std::map<std::string, std::string> fromFile;
  if (!configFile.empty()) {
    std::ifstream in(configFile);
    // With exceptions turned off, a missing, empty or malformed file comes back as a discarded
    // value and gets the message below. A valid file whose top level is an array, say, is caught
    // by is_object.
    nlohmann::json file = nlohmann::json::parse(in, nullptr, false);
    if (!in || file.is_discarded() || !file.is_object()) {
      std::cerr << "kerrow-service: config file " << configFile
                << " cannot be read as a JSON object\n";
      return 2;
    }
    for (const auto& [name, value] : file.items()) {
      const Option* option = nullptr;
      for (const Option& o : Options())
        if (name == o.name) option = &o;
      if (!option) {
        fromFile[name] = "";  // reported with the unknown flags below
        continue;
      }
      // Checked while the JSON type is still known; after this the value is only text.
      if (!Fits(value, option->type)) {
        std::cerr << "kerrow-service: config file " << configFile << ": \"" << name
                  << "\" must be " << TypeName(option->type) << "\n";
        return 2;
      }
      // A string is taken without its quotes, which dump would keep.
      if (value.is_string()) {
        fromFile[name] = value.get<std::string>();
      } else if (value.is_array()) {
        std::string joined;
        for (const auto& item : value) joined += (joined.empty() ? "" : ",") + item.get<std::string>();
        fromFile[name] = joined;
      } else {
        // Only numbers get here, since Fits has refused the rest; 8080 becomes "8080" for the
        // setter to parse.
        fromFile[name] = value.dump();
      }
    }
  }

  // Variables are not checked this way: the environment is only asked for known names, so an
  // unknown KERROW_ variable is ignored.
  for (const auto& source : {&flags, &fromFile}) {
    for (const auto& [name, value] : *source) {
      bool known = false;
      for (const Option& o : Options()) known = known || name == o.name;
      if (!known) {
        std::cerr << "kerrow-service: unknown setting '" << name << "' (see --help)\n";
        return 2;
      }
    }
  }

  // The first source that has the option wins: flag, variable, file. The losing values are not
  // parsed, so a bad number in the file does no harm under a valid flag.
  for (const Option& o : Options()) {
    const std::string* value = nullptr;
    // Lives outside the if chain because value may point to it until the setter has run. A
    // variable that is set but empty counts as a value: it hides the file's member, and a numeric
    // setting refuses it.
    std::string env;
    if (auto it = flags.find(o.name); it != flags.end()) value = &it->second;
    else if (const char* e = std::getenv(EnvName(o.name).c_str())) value = &(env = e);
    else if (auto it = fromFile.find(o.name); it != fromFile.end()) value = &it->second;
    // Named nowhere: the default stays.
    if (!value) continue;
    try {
      o.set(*settings, *value);
    } catch (const std::exception& e) {
      // Shows the flag's name even when the value came from the environment or the file.
      std::cerr << "kerrow-service: --" << o.name << " '" << *value << "': " << e.what() << "\n";
      return 2;
    }
  }
  // Having no entry in Options, the password cannot come from a flag or the file; --smtp-password
  // is refused as unknown.
  if (const char* password = std::getenv("KERROW_SMTP_PASSWORD")) settings->smtpPassword = password;
  // Must follow the loop: the two settings may come from different sources, and store is applied
  // before postgres.
  if (settings->store == "postgres" && settings->postgres.empty()) {
    std::cerr << "kerrow-service: --store postgres needs --postgres (a connection string)\n";
    return 2;
  }
  // True when exactly one of the two is set. LoadTls in main.cpp decides by the certificate alone,
  // so a key without one would otherwise start a plain HTTP listener with no message.
  if (settings->tlsCert.empty() != settings->tlsKey.empty()) {
    std::cerr << "kerrow-service: --tls-cert and --tls-key go together\n";
    return 2;
  }
  return 0;
}

}  // namespace kerrow
