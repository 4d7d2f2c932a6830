/*
 * Checks how Settings::Parse lays one JSON text over another and how it words its refusals. The
 * tests hand it literal texts or the shipped settings file, then read the result through Values(),
 * which holds the typed fields, or Json(), which also keeps names AppSettings lacks. They share
 * only the constant defaults text, so their order does not matter.
 */
#include "core/settings.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace kerrow {
namespace {

// Mixes names AppSettings reads with others it lacks (retries, answerSeconds, tls), which show
// only through Json(). The fault table relies on this shape: tls.verify must be a boolean here and
// tls.pin absent.
const char* kDefaults = R"({"accountServiceBaseAddress": "https://127.0.0.1:8443", "muted": false,
                            "retries": 3, "largestRecordBytes": 1048576, "answerSeconds": 60, "tls": {"extraCaFile": "", "verify": true}})";

// The override names one member of tls, so the merge has to go into nested objects: replacing tls
// whole would lose verify.
TEST(SettingsTest, UserFileOverridesMemberByMember) {
  std::string error;
  auto settings = Settings::Parse(kDefaults, "defaults.json", R"({"tls": {"extraCaFile": "/tmp/ca.pem"}})",
                                  "mine.json", error);
  ASSERT_TRUE(settings) << error;
  EXPECT_EQ(settings->Values().accountServiceBaseAddress, "https://127.0.0.1:8443");
  EXPECT_EQ(settings->Json()["tls"]["extraCaFile"], "/tmp/ca.pem");
  EXPECT_EQ(settings->Json()["tls"]["verify"], true);
}

// The JSON library stores 3 as an integer and 2.5 as a floating-point number, yet the override
// passes. The name retries marks no limit, so a fraction is allowed.
TEST(SettingsTest, NumbersOfEitherFormAreOneKind) {
  std::string error;
  auto settings = Settings::Parse(kDefaults, "defaults.json", R"({"retries": 2.5, "muted": true})", "mine.json", error);
  ASSERT_TRUE(settings) << error;
  EXPECT_TRUE(settings->Values().muted);
  EXPECT_EQ(settings->Json()["retries"], 2.5);
}

TEST(SettingsTest, FaultsNameTheFile) {
  struct Case {
    const char* overrides;
    const char* fault;
  } cases[] = {
      {"{\"accountServiceBaseAddress\": ", "not valid JSON"},
      {"[1, 2]", "must be one JSON object"},
      {"{\"accountServiceBaseAdress\": \"x\"}", "unknown setting \"accountServiceBaseAdress\""},
      {"{\"muted\": \"yes\"}", "\"muted\" must be true or false, not a text"},
      {"{\"accountServiceBaseAddress\": 8443}", "must be a text, not a number"},
      {"{\"tls\": \"off\"}", "\"tls\" must be an object"},
      {"{\"tls\": {\"verify\": null}}", "\"tls.verify\" must be true or false, not null"},
      {"{\"tls\": {\"pin\": \"x\"}}", "unknown setting \"tls.pin\""},
      {"{\"muted\": [true]}", "must be true or false, not a list"},
      // A limit of 0, below or a fraction would switch its guard off.
      {"{\"largestRecordBytes\": 0}", "\"largestRecordBytes\" must be a whole number above 0"},
      {"{\"largestRecordBytes\": -1}", "\"largestRecordBytes\" must be a whole number above 0"},
      {"{\"answerSeconds\": 0.5}", "\"answerSeconds\" must be a whole number above 0"},
  };
  // The error text is new for each case, so no message carries over from the one before, and it
  // has to name the user's path, not defaults.json.
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(Settings::Parse(kDefaults, "defaults.json", c.overrides, "/home/ann/kerrow.json", error));
    EXPECT_NE(error.find("/home/ann/kerrow.json"), std::string::npos) << error;
    EXPECT_NE(error.find(c.fault), std::string::npos) << error;
  }
}

TEST(SettingsTest, LimitsReadAsCounts) {
  std::string error;
  auto settings = Settings::Parse(kDefaults, "defaults.json", R"({"largestRecordBytes": 4096})", "mine.json", error);
  ASSERT_TRUE(settings) << error;
  EXPECT_EQ(settings->Values().largestRecordBytes, 4096);
  EXPECT_EQ(settings->Json()["answerSeconds"], 60);
}

TEST(SettingsTest, NoUserFileGivesTheDefaults) {
  std::string error;
  // Empty text is not valid JSON, but as overrides it stands for having no user file.
  auto settings = Settings::Parse(kDefaults, "defaults.json", "", "", error);
  ASSERT_TRUE(settings) << error;
  EXPECT_EQ(settings->Values().accountServiceBaseAddress, "https://127.0.0.1:8443");
  // What the defaults leave out keeps its built-in value.
  EXPECT_EQ(settings->Values().largestRecordingBytes, AppSettings{}.largestRecordingBytes);
  EXPECT_TRUE(settings->Values().liveUpdates);
}

TEST(SettingsTest, TheShippedDefaultsFillEveryValueOfTheApp) {
  std::ifstream file(KERROW_SHIPPED_SETTINGS);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A file that cannot be opened also reads as empty text, so the test stops here in that case
  // too.
  ASSERT_FALSE(text.empty());
  std::string error;
  auto settings = Settings::Parse(text, "settings.json", R"({"muted": true, "largestRecordingBytes": 5})",
                                  "mine.json", error);
  ASSERT_TRUE(settings) << error;
  // Each value of the app is read from the file, none left to its fallback.
  nlohmann::json typed = settings->Values();
  // The conversion to JSON writes the fields listed in the AppSettings macro, so the two loops
  // compare that list with the file in both directions. A new field needs an entry in both.
  for (auto it = typed.begin(); it != typed.end(); ++it) EXPECT_TRUE(settings->Json().contains(it.key())) << it.key();
  for (auto it = settings->Json().begin(); it != settings->Json().end(); ++it) {
    EXPECT_TRUE(typed.contains(it.key())) << it.key() << " is read by nothing";
  }
  EXPECT_TRUE(settings->Values().muted);
  EXPECT_EQ(settings->Values().largestRecordingBytes, 5);
  EXPECT_EQ(settings->Values().accountAnswerSeconds, 60);
}

TEST(SettingsTest, DefaultsOfAnotherKindThanTheAppReadsAreRefused) {
  std::string error;
  // With no overrides to clash with, the refusal comes from reading the text "no" into the boolean
  // field muted.
  EXPECT_FALSE(Settings::Parse(R"({"muted": "no"})", "defaults.json", "", "", error));
  EXPECT_NE(error.find("defaults.json: "), std::string::npos) << error;
}

}  // namespace
}  // namespace kerrow
