// Text lookup of the resolver on a small table of its own.

#include "text/language_resolver.h"

#include <gtest/gtest.h>

#include "core/game_state.h"
#include "platform/testing/memory_preference_store.h"

namespace kerrow {
namespace {

const char* kTable =
    "Key;EN;PL\n"
    "title;Case file;Akta\n"
    "mission;Mission;Misja\n"
    "title;Second title;Drugi\n"
    "short;Only English\n"
    "icons;[green] and *;[green] i *\n"
    "star;[redStar] [red];[redStar]\n"
    "hello;Hi [name]!;Czesc [name]!\n"
    "number;12;1.50\n"
    "[green];tagged key\n";

class ResolverTest : public ::testing::Test {
 protected:
  // Members are built in the order they are declared and each later one takes references to
  // earlier ones, so the store must stay first and the resolver last.
  platform::MemoryPreferenceStore store_;
  PlayerPrefsController prefs_{store_};
  GameState gameState_{prefs_};
  LanguageResolver resolver_{kTable, FontFamilies{}, gameState_, prefs_, nullptr};

  void SetUp() override { resolver_.SetLanguage("EN"); }
};

TEST_F(ResolverTest, LooksUpKeysByLanguage) {
  struct Case {
    const char* language;
    const char* key;
    // An unknown key gives an empty text, but a known key without a cell in the current language
    // gives the key itself: "short" in PL, and "title" in DE, which the table has no column for.
    std::string expected;
  } cases[] = {
      {"EN", "title", "Case file"},
      {"PL", "title", "Akta"},
      {"EN", "nothing", ""},
      {"PL", "short", "short"},
      {"PL", "[green]", "[green]"},
      {"EN", "icons", "<sprite=\"iconGreen\" index=0> and <sprite=\"iconDot\" index=0>"},
      {"EN", "star", "<sprite=\"iconUSRR\" index=0> <sprite=\"iconRed\" index=0>"},
      {"EN", "number", "12"},
      {"PL", "number", "1.5"},
      {"DE", "title", "title"},
  };
  for (const auto& c : cases) {
    resolver_.SetLanguage(c.language);
    EXPECT_EQ(resolver_.FindUIText(c.key), c.expected) << c.language << " " << c.key;
  }
}

TEST_F(ResolverTest, MissionKeyCarriesTheMissionNumeral) {
  // Missions 1 to 4 add a numeral; 0 and 5 lie just outside that range and leave the bare text.
  const std::pair<int, std::string> cases[] = {{0, "Mission"}, {1, "Mission I"}, {2, "Mission II"},
                                               {3, "Mission III"}, {4, "Mission IV"}, {5, "Mission"}};
  for (const auto& [mission, expected] : cases) {
    gameState_.SetCurrentScenario(mission);
    EXPECT_EQ(resolver_.FindUIText("mission"), expected);
  }
}

TEST_F(ResolverTest, NameTagTakesTheSignedInName) {
  // Nobody is signed in yet, so the tag is replaced by an empty name and "Hi [name]!" becomes "Hi
  // !".
  EXPECT_EQ(resolver_.FindUIText("hello"), "Hi !");
  ASSERT_TRUE(gameState_.SetUser(R"({"id": "42", "name": "user1", "email": "x@y"})"));
  EXPECT_EQ(resolver_.FindUIText("hello"), "Hi user1!");
  EXPECT_EQ(gameState_.GetUserID(), "42");
  EXPECT_EQ(prefs_.GetUserID(), "42");
  // A bracket that is not closed is no tag and stays as it is.
  EXPECT_EQ(resolver_.ReplaceTagBySprite("no tag [name"), "no tag [name");
}

TEST_F(ResolverTest, SetLanguageStoresTheCode) {
  resolver_.SetLanguage("PL");
  EXPECT_EQ(resolver_.GetLanguage(), "PL");
  // Reads the store directly, past the resolver and the preferences, to show that the code was
  // written through under "ln".
  EXPECT_EQ(store_.GetString("ln"), "PL");
}

}  // namespace
}  // namespace kerrow
