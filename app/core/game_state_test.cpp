/*
 * Runs the game state and the preferences over an in-memory store, checking both the getters and
 * the stored keys.
 */
#include "core/game_state.h"

#include <gtest/gtest.h>

#include "platform/testing/memory_preference_store.h"

namespace kerrow {
namespace {

class GameStateTest : public ::testing::Test {
 protected:
  // Order matters: prefs refers to store and state to prefs, so each must be built before the next
  // and destroyed after it.
  platform::MemoryPreferenceStore store;
  PlayerPrefsController prefs{store};
  GameState state{prefs};
};

TEST_F(GameStateTest, SignInKeepsTheIdAsTextAndSignOutForgetsIt) {
  ASSERT_TRUE(state.SetUser(R"({"id": "a1", "name": "Ann", "email": "ann@example.org"})"));
  EXPECT_EQ(state.GetUserID(), "a1");
  EXPECT_EQ(state.GetUserName(), "Ann");
  EXPECT_EQ(state.GetUserEmail(), "ann@example.org");
  EXPECT_EQ(store.GetString("uid"), "a1");
  EXPECT_EQ(store.GetInt("uid"), 0) << "the ID is kept as text";

  state.ForgetUser();
  EXPECT_EQ(state.GetUserID(), "");
  EXPECT_EQ(state.GetUserName(), "");
  EXPECT_EQ(state.GetUserEmail(), "");
  EXPECT_EQ(store.GetString("uid"), "");
}

TEST_F(GameStateTest, AnAnswerThatIsNoObjectChangesNothing) {
  state.SetUserID("kept");
  // Broken JSON and valid JSON of another kind must fail alike, leaving memory and store
  // untouched.
  for (const char* body : {"", "[]", "\"a1\"", "{\"id\": ", "<html>"}) {
    EXPECT_FALSE(state.SetUser(body)) << body;
    EXPECT_EQ(state.GetUserID(), "kept") << body;
    EXPECT_EQ(store.GetString("uid"), "kept") << body;
  }
}

TEST_F(GameStateTest, SoundIsOnUntilSwitchedOff) {
  EXPECT_TRUE(prefs.GetSoundOn());
  prefs.SaveSoundOn(false);
  EXPECT_FALSE(prefs.GetSoundOn());
  // The stored flag is inverted: 1 means sound off, so an absent key reads as sound on.
  EXPECT_EQ(store.GetInt("mute"), 1);
  prefs.SaveSoundOn(true);
  EXPECT_TRUE(prefs.GetSoundOn());
}

}  // namespace
}  // namespace kerrow
