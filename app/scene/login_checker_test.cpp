/*
 * Drives LoginChecker::Start with in-memory preferences, a scripted device and recorded logs. The
 * fixture turns whichever step was called into a short outcome text, and the tests compare that
 * text together with what the start-up left in the game state and in the store. Rows of a table
 * share one fixture, so each row clears the store first.
 */
#include "scene/login_checker.h"

#include <gtest/gtest.h>

#include "platform/testing/memory_logs.h"
#include "platform/testing/memory_preference_store.h"
#include "platform/testing/test_device.h"

namespace kerrow {
namespace {

class LoginCheckerTest : public ::testing::Test {
 protected:
  // Runs the start-up and tells where it led.
  std::string Start() {
    std::string outcome;
    // The lambdas fill Steps by position: showNoInternet, showLoginScreen, loadUser.
    LoginChecker checker(prefs, resolver, gameState, device, logs,
                         {[&](const std::string&) { outcome = "no internet"; }, [&] { outcome = "sign-in"; },
                          [&](const std::string& id) { outcome = "load " + id; }});
    checker.Start();
    return outcome;
  }

  // Declaration order matters: members are constructed from top to bottom, and prefs, gameState
  // and resolver each take members declared above them.
  platform::MemoryPreferenceStore store;
  platform::TestDevice device;
  platform::MemoryLogs logs;
  PlayerPrefsController prefs{store};
  GameState gameState{prefs};
  LanguageResolver resolver{"Key;EN;DE\n", FontFamilies{}, gameState, prefs, nullptr};
};

TEST_F(LoginCheckerTest, StoredIdIsLoadedWhenTheNetworkIsUp) {
  struct Case {
    const char* name;
    std::function<void(platform::PreferenceStore&)> seed;
    std::string outcome;
    std::string id;
  } cases[] = {
      {"text id", [](auto& s) { s.SetString("uid", "a1b2"); }, "load a1b2", "a1b2"},
      {"integer id of an older version", [](auto& s) { s.SetInt("uid", 1234); }, "load 1234", "1234"},
      {"integer 0", [](auto& s) { s.SetInt("uid", 0); }, "sign-in", ""},
      {"empty text", [](auto& s) { s.SetString("uid", ""); }, "sign-in", ""},
      {"nothing stored", [](auto&) {}, "sign-in", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store.Clear();
    // The game state outlives a row, so the ID of the previous one is dropped here, before
    // seeding, where it cannot disturb the new row's stored ID.
    gameState.SetUserID("");
    c.seed(store);
    EXPECT_EQ(Start(), c.outcome);
    EXPECT_EQ(gameState.GetUserID(), c.id);
    // Also holds for the integer row: 1234 must be readable as the text "1234" under the same key
    // afterwards.
    EXPECT_EQ(store.GetString("uid"), c.id);
  }
  EXPECT_TRUE(logs.Has("ERROR THIS IS STARTA"));
}

TEST_F(LoginCheckerTest, WithoutNetworkNoAccountIsTaken) {
  store.SetString("uid", "a1b2");
  device.reachable = false;
  EXPECT_EQ(Start(), "no internet");
  EXPECT_EQ(gameState.GetUserID(), "");
  EXPECT_EQ(store.GetString("ln"), "EN") << "the language is settled first";
}

TEST_F(LoginCheckerTest, LanguageComesFromTheStoreElseFromTheDevice) {
  struct Case {
    const char* stored;
    const char* device;
    const char* expected;
  } cases[] = {
      {"", "German", "DE"}, {"", "Portuguese", "BR"}, {"", "Czech", "EN"}, {"FR", "German", "FR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + "/" + c.device);
    store.Clear();
    // An empty `stored` leaves the key unset, so the device language decides: "German" gives DE,
    // and "Czech", which has no code, gives EN. With FR stored, "German" is ignored.
    if (*c.stored) store.SetString("ln", c.stored);
    device.languageName = c.device;
    Start();
    EXPECT_EQ(resolver.GetLanguage(), c.expected);
    EXPECT_EQ(store.GetString("ln"), c.expected);
  }
}

}  // namespace
}  // namespace kerrow
