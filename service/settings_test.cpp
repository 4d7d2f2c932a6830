#include "settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "testing/temp_dir.h"

namespace kerrow {
namespace {

int Parse(std::vector<std::string> args, Settings* settings) {
  args.insert(args.begin(), "kerrow-service");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  bool help = false;
  return ParseSettings(static_cast<int>(argv.size()), argv.data(), settings, &help);
}

TEST(SettingsTest, FlagBeatsEnvironmentWhichBeatsTheConfigFile) {
  kerrow::testing::TempDir dir;
  std::string file = dir.path() + "/service.json";
  std::ofstream(file) << R"({"port": 9001, "threads": 3, "data-dir": "/from/file",
                             "trusted-proxies": ["10.0.0.1", "10.0.0.2"]})";
  setenv("KERROW_THREADS", "5", 1);
  setenv("KERROW_DATA_DIR", "/from/env", 1);
  setenv("KERROW_SMTP_PASSWORD", "from-env-only", 1);
  Settings s;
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

TEST(SettingsTest, BadSettingsAreRefused) {
  kerrow::testing::TempDir dir;
  std::string secretInFile = dir.path() + "/bad.json";
  std::ofstream(secretInFile) << R"({"smtp-password": "in a file"})";
  std::string notJson = dir.path() + "/not.json";
  std::ofstream(notJson) << "port = 1";
  const std::vector<std::vector<std::string>> cases = {
      {"--port", "70000"},       {"--port", "80x"},          {"--threads"},
      {"--store", "mysql"},      {"--store", "postgres"},    {"--tls-cert", "c.pem"},
      {"--no-such", "1"},        {"stray"},                  {"--config", secretInFile},
      {"--config", notJson},     {"--config", "/missing"},   {"--login-burst", "-1"},
  };
  for (const auto& args : cases) {
    Settings s;
    EXPECT_EQ(Parse(args, &s), 2) << args[0];
  }
}

}  // namespace
}  // namespace kerrow
