/*
 * Runs ParseSettings on made-up command lines and judges it by the exit code, the Settings it
 * fills and the text on stderr. The tests go through Parse, which turns a list of strings into
 * argc and argv. Where a config file is needed, the test first writes it into a temporary
 * directory and passes its path with --config. Environment variables belong to the whole process,
 * so the test that sets them also removes them.
 */
#include "settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "testing/temp_dir.h"

namespace kerrow {
namespace {

// `args` is a copy because argv needs writable strings that outlive the call. The pointers are
// taken only after the program name is inserted, as inserting moves the strings. No null pointer
// ends the array, so argc alone bounds it. The help flag is dropped: a 0 from printed help would
// look like success here.
int Parse(std::vector<std::string> args, Settings* settings) {
  args.insert(args.begin(), "kerrow-service");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  bool help = false;
  return ParseSettings(static_cast<int>(argv.size()), argv.data(), settings, &help);
}

// Each setting stops at a different source: port is only in the file (9001), threads is 3 in the
// file and 5 in the environment (5 wins), and data-dir is in all three, so the flag wins.
TEST(SettingsTest, FlagBeatsEnvironmentWhichBeatsTheConfigFile) {
  kerrow::testing::TempDir dir;
  std::string file = dir.path() + "/service.json";
  std::ofstream(file) << R"({"port": 9001, "threads": 3, "data-dir": "/from/file",
                             "trusted-proxies": ["10.0.0.1", "10.0.0.2"]})";
  setenv("KERROW_THREADS", "5", 1);
  setenv("KERROW_DATA_DIR", "/from/env", 1);
  setenv("KERROW_SMTP_PASSWORD", "from-env-only", 1);
  Settings s;
  // EXPECT, not ASSERT: a failed parse must still reach the unsetenv calls, or the variables would
  // leak into later tests.
  EXPECT_EQ(Parse({"--config", file, "--data-dir=/from/flag"}, &s), 0);
  unsetenv("KERROW_THREADS");
  unsetenv("KERROW_DATA_DIR");
  unsetenv("KERROW_SMTP_PASSWORD");
  EXPECT_EQ(s.port, 9001);
  EXPECT_EQ(s.threads, 5);
  EXPECT_EQ(s.dataDir, "/from/flag");
  EXPECT_EQ(s.smtpPassword, "from-env-only");
  EXPECT_EQ(s.trustedProxies, (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
}

TEST(SettingsTest, NumbersInTheFileMayBeWrittenAsJsonNumbers) {
  kerrow::testing::TempDir dir;
  std::string file = dir.path() + "/service.json";
  // The temporary stream closes at the end of the statement, so the file is complete before Parse
  // reads it.
  std::ofstream(file) << R"({"login-burst": 2.5, "register-refill": 60, "rate-limit-keys": 500,
                             "header-limit": 61440})";
  Settings s;
  EXPECT_EQ(Parse({"--config", file}, &s), 0);
  EXPECT_EQ(s.loginBurst, 2.5);
  EXPECT_EQ(s.registerRefillSeconds, 60);
  EXPECT_EQ(s.rateLimitKeys, 500u);
  // 61440 is the largest header limit taken; BadSettingsAreRefused has 61441 refused.
  EXPECT_EQ(s.headerLimit, 61440u);
  EXPECT_EQ(s.maxConnections, 0) << "derived from the file limit at start";
}

TEST(SettingsTest, BadSettingsAreRefused) {
  kerrow::testing::TempDir dir;
  std::string secretInFile = dir.path() + "/bad.json";
  std::ofstream(secretInFile) << R"({"smtp-password": "in a file"})";
  std::string notJson = dir.path() + "/not.json";
  std::ofstream(notJson) << "port = 1";
  // Members of the wrong type, each with the type its default has.
  std::vector<std::string> wrongTypes;
  for (const char* member :
       {R"({"trusted-proxies": [1]})", R"({"trusted-proxies": "10.0.0.1"})", R"({"port": "8080"})",
        R"({"threads": 1.5})", R"({"login-burst": "10"})", R"({"access-log": 5})",
        R"({"listen": ["127.0.0.1"]})", R"({"max-connections": null})", R"({"store": true})"}) {
    // The name uses the size before the push: wrong0.json, wrong1.json and so on.
    wrongTypes.push_back(dir.path() + "/wrong" + std::to_string(wrongTypes.size()) + ".json");
    std::ofstream(wrongTypes.back()) << member;
  }
  // Some are wrong only for what is absent: --threads has no value, postgres no connection string,
  // the certificate no key.
  std::vector<std::vector<std::string>> cases = {
      {"--port", "70000"},       {"--port", "80x"},          {"--threads"},
      {"--store", "mysql"},      {"--store", "postgres"},    {"--tls-cert", "c.pem"},
      {"--no-such", "1"},        {"stray"},                  {"--config", secretInFile},
      {"--config", notJson},     {"--config", "/missing"},   {"--login-burst", "-1"},
      {"--header-limit", "65536"}, {"--header-limit", "61441"}, {"--max-connections", "-1"},
      {"--rate-limit-keys", "0"},
  };
  for (const std::string& file : wrongTypes) cases.push_back({"--config", file});
  for (const auto& args : cases) {
    Settings s;
    ::testing::internal::CaptureStderr();
    // A case may be a lone argument, hence the size check before args[1].
    EXPECT_EQ(Parse(args, &s), 2) << args[0] << " " << (args.size() > 1 ? args[1] : "");
    std::string message = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(message.empty());
    if (args.size() > 1 && args[1].starts_with(dir.path() + "/wrong")) {
      EXPECT_NE(message.find(args[1]), std::string::npos) << "names the file: " << message;
    }
  }
}

TEST(SettingsTest, ANumberIsTheWholeTextAndARefusalSaysWhatIsWanted) {
  struct Case {
    const char* flag;
    const char* value;
    const char* said;
  };
  // `said` need only occur within the message. The twenty nines overflow 64 bits, and 1e999
  // overflows a double.
  const Case refused[] = {
      {"--port", "abc", "whole number from 0 to 65535"},
      {"--port", " 80", "whole number"},
      {"--port", "+80", "whole number"},
      {"--port", "80 ", "whole number"},
      {"--port", "99999999999999999999", "whole number"},
      {"--port", "", "whole number"},
      {"--login-burst", "inf", "number >= 0"},
      {"--login-burst", "nan", "number >= 0"},
      {"--login-burst", "1e999", "number >= 0"},
      {"--login-burst", "2,5", "number >= 0"},
  };
  for (const Case& c : refused) {
    Settings s;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Parse({c.flag, c.value}, &s), 2) << c.flag << " '" << c.value << "'";
    std::string message = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find(c.said), std::string::npos) << message;
  }
  Settings s;
  // Port 0 is the low end of the range and must pass.
  EXPECT_EQ(Parse({"--port", "0", "--login-burst", "0.25", "--threads", "4"}, &s), 0);
  EXPECT_EQ(s.loginBurst, 0.25);
  EXPECT_EQ(s.threads, 4);
}

}  // namespace
}  // namespace kerrow
