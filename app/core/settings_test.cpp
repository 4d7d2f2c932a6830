#include "core/settings.h"

#include <gtest/gtest.h>

namespace kerrow {
namespace {

const char* kDefaults = R"({"accountServiceBaseAddress": "https://127.0.0.1:8443",
                            "tls": {"extraCaFile": "", "verify": true}})";

TEST(SettingsTest, UserFileOverridesMemberByMember) {
  std::string error;
  auto settings = Settings::Parse(kDefaults, "defaults.json", R"({"tls": {"extraCaFile": "/tmp/ca.pem"}})",
                                  "mine.json", error);
  ASSERT_TRUE(settings) << error;
  EXPECT_EQ(settings->Text("accountServiceBaseAddress"), "https://127.0.0.1:8443");
  EXPECT_EQ(settings->Json()["tls"]["extraCaFile"], "/tmp/ca.pem");
  EXPECT_EQ(settings->Json()["tls"]["verify"], true);
}

TEST(SettingsTest, FaultsNameTheFile) {
  struct Case {
    const char* overrides;
    const char* fault;
  } cases[] = {
      {"{\"accountServiceBaseAddress\": ", "not valid JSON"},
      {"[1, 2]", "must be one JSON object"},
      {"{\"accountServiceBaseAdress\": \"x\"}", "unknown setting \"accountServiceBaseAdress\""},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(Settings::Parse(kDefaults, "defaults.json", c.overrides, "/home/ann/kerrow.json", error));
    EXPECT_NE(error.find("/home/ann/kerrow.json"), std::string::npos) << error;
    EXPECT_NE(error.find(c.fault), std::string::npos) << error;
  }
}

TEST(SettingsTest, NoUserFileGivesTheDefaults) {
  std::string error;
  auto settings = Settings::Parse(kDefaults, "defaults.json", "", "", error);
  ASSERT_TRUE(settings) << error;
  EXPECT_EQ(settings->Text("accountServiceBaseAddress"), "https://127.0.0.1:8443");
  EXPECT_EQ(settings->Text("tls"), "");
}

}  // namespace
}  // namespace kerrow
