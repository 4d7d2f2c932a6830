/*
 * Feeds manifest texts to Parse and compares the typed fields, or the exact error text and member
 * path, with what is expected. One test reads a full sample, one runs a table of accepted and
 * faulty texts, and the last reads a manifest from disk, so that a fault in that data fails here
 * as well as one in the reader.
 */
#include "core/manifest.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace kerrow {
namespace {

// The sample mixes known, absent and unknown members: somethingNew holds an object no table asks
// for, and must be skipped without a fault.
TEST(ManifestTest, ReadsEachPartIntoItsField) {
  std::string error;
  auto manifest = Manifest::Parse(R"({
    "templates": {
      "scene0": "start.ui", "loginPrefab": "login.ui", "errataDEPrefabs": ["de1.ui", "de2.ui"],
      "somethingNew": {"kept": "out"},
      "puzzlePages": {"template": "page.ui", "puzzles": [
        {"colours": ["green", "red"], "lead": {"EN": 6, "DE": 7}},
        {}
      ]}
    },
    "fonts": {"files": ["fonts/a.ttf"], "typewriter": "Courier Prime", "fallbacks": {"Courier Prime": "PT Mono"}},
    "click": ["sounds/click1.wav", "sounds/click2.wav"]
  })",
                                  "manifest.json", error);
  // Later lines dereference the result, so a failed read must stop the test here and print why.
  ASSERT_TRUE(manifest) << error;
  const ManifestTemplates& t = manifest->templates;
  EXPECT_EQ(t.scene0, "start.ui");
  EXPECT_EQ(t.loginPrefab, "login.ui");
  // Absent from the sample, so it stays empty and is no error.
  EXPECT_EQ(t.registerPrefab, "");
  EXPECT_EQ(t.errataDEPrefabs, (std::vector<std::string>{"de1.ui", "de2.ui"}));
  EXPECT_EQ(t.puzzlePageTemplate, "page.ui");
  // The second puzzle is {} and still counts; the size must hold before the entries are indexed.
  ASSERT_EQ(t.puzzlePages.size(), 2u);
  EXPECT_EQ(t.puzzlePages[0].colours, (std::vector<std::string>{"green", "red"}));
  EXPECT_EQ(t.puzzlePages[0].leadLength.at("DE"), 7);
  EXPECT_TRUE(t.puzzlePages[1].colours.empty());
  EXPECT_TRUE(t.puzzlePages[1].leadLength.empty());
  EXPECT_EQ(manifest->fonts.files, (std::vector<std::string>{"fonts/a.ttf"}));
  EXPECT_EQ(manifest->fonts.families.typewriter, "Courier Prime");
  EXPECT_EQ(manifest->fonts.families.menuFont, "");
  EXPECT_EQ(manifest->fonts.fallbacks.at("Courier Prime"), "PT Mono");
  EXPECT_EQ(manifest->clickSounds.size(), 2u);

  // The lookups by member name see the same fields.
  EXPECT_EQ(t.Files("scene0"), (std::vector<std::string>{"start.ui"}));
  EXPECT_EQ(t.Files("errataDEPrefabs"), t.errataDEPrefabs);
  EXPECT_TRUE(t.Files("registerPrefab").empty());
  // Empty because no table knows the name, though the sample has it.
  EXPECT_TRUE(t.Files("somethingNew").empty());
}

TEST(ManifestTest, FaultsNameTheFileAndTheMember) {
  struct Case {
    const char* text;
    const char* member;  // "" for a fault of the whole text
    // The full error text; null marks a text that must be read, and member is then null as well.
    const char* message;
  };
  // Rows with nulls show that empty parts are valid. The other rows hold one fault each, so the
  // expected path and wording can be given in full; 6.5 is called a number because the kind found
  // is worded more broadly than the whole number asked for.
  const Case cases[] = {
      {R"({})", nullptr, nullptr},
      {R"({"templates": {}, "fonts": {}, "click": []})", nullptr, nullptr},
      {R"({"templates": {"puzzlePages": {"template": "page.ui", "puzzles": []}}})", nullptr, nullptr},
      {R"([1, 2])", "", "m.json is not a JSON object"},
      {R"({"templates": )", "", "m.json is not valid JSON"},
      {R"({"templates": ["a.ui"]})", "templates", "m.json: member \"templates\" must be an object, but is a list"},
      {R"({"templates": {"loginPrefab": 3}})", "templates.loginPrefab",
       "m.json: member \"templates.loginPrefab\" must be a text, but is a number"},
      {R"({"templates": {"loginPrefab": null}})", "templates.loginPrefab",
       "m.json: member \"templates.loginPrefab\" must be a text, but is null"},
      {R"({"templates": {"errataDEPrefabs": ["a.ui", true]}})", "templates.errataDEPrefabs[1]",
       "m.json: member \"templates.errataDEPrefabs[1]\" must be a text, but is true/false"},
      {R"({"templates": {"errataDEPrefabs": "a.ui"}})", "templates.errataDEPrefabs",
       "m.json: member \"templates.errataDEPrefabs\" must be a list of texts, but is a text"},
      {R"({"templates": {"puzzlePages": {"puzzles": []}}})", "templates.puzzlePages.template",
       "m.json: member \"templates.puzzlePages.template\" must be a text, but is missing"},
      {R"({"templates": {"puzzlePages": {"template": "page.ui"}}})", "templates.puzzlePages.puzzles",
       "m.json: member \"templates.puzzlePages.puzzles\" must be a list, but is missing"},
      {R"({"templates": {"puzzlePages": {"template": "page.ui", "puzzles": {}}}})", "templates.puzzlePages.puzzles",
       "m.json: member \"templates.puzzlePages.puzzles\" must be a list, but is an object"},
      {R"({"templates": {"puzzlePages": {"template": "p.ui", "puzzles": [{}, {"lead": {"DE": 6.5}}]}}})",
       "templates.puzzlePages.puzzles[1].lead.DE",
       "m.json: member \"templates.puzzlePages.puzzles[1].lead.DE\" must be a whole number, but is a number"},
      {R"({"templates": {"puzzlePages": {"template": "p.ui", "puzzles": ["page"]}}})",
       "templates.puzzlePages.puzzles[0]",
       "m.json: member \"templates.puzzlePages.puzzles[0]\" must be an object, but is a text"},
      {R"({"fonts": {"files": [{"path": "a.ttf"}]}})", "fonts.files[0]",
       "m.json: member \"fonts.files[0]\" must be a text, but is an object"},
      {R"({"fonts": {"menuFontRu": ["PT Sans"]}})", "fonts.menuFontRu",
       "m.json: member \"fonts.menuFontRu\" must be a text, but is a list"},
      {R"({"fonts": {"fallbacks": {"Bebas Neue": 1}}})", "fonts.fallbacks.Bebas Neue",
       "m.json: member \"fonts.fallbacks.Bebas Neue\" must be a text, but is a number"},
      {R"({"click": "sounds/click1.wav"})", "click", "m.json: member \"click\" must be a list of texts, but is a text"},
  };
  for (const Case& c : cases) {
    // Adds the JSON text to a failure's message, which otherwise might not tell the row.
    SCOPED_TRACE(c.text);
    // Starts as "unset" so that a good row proves Parse clears it, not that it was empty all
    // along.
    std::string error, member = "unset";
    auto manifest = Manifest::Parse(c.text, "m.json", error, &member);
    if (!c.message) {
      EXPECT_TRUE(manifest) << error;
      EXPECT_EQ(member, "");
      // Keeps the null message and member away from the comparisons below, which need real
      // strings.
      continue;
    }
    EXPECT_FALSE(manifest);
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(member, c.member);
  }
}

TEST(ManifestTest, TheShippedManifestReads) {
  // Needs the macro to expand to the path of a readable file; the next line stops the test if it
  // cannot be opened.
  std::ifstream file(KERROW_SHIPPED_MANIFEST);
  ASSERT_TRUE(file);
  // The braces keep this from being read as a function declaration, and the buffer iterator copies
  // whitespace too.
  const std::string text{std::istreambuf_iterator<char>(file), {}};
  std::string error;
  auto manifest = Manifest::Parse(text, "manifest.json", error);
  ASSERT_TRUE(manifest) << error;
  EXPECT_FALSE(manifest->templates.scene0.empty());
  EXPECT_FALSE(manifest->templates.scene1.empty());
  // Tied to the data: a manifest with another number of entries in this list needs the 4 changed
  // as well.
  EXPECT_EQ(manifest->templates.finalReportQuestionPrefabRU.size(), 4u);
  EXPECT_FALSE(manifest->templates.puzzlePages.empty());
  EXPECT_FALSE(manifest->fonts.files.empty());
  EXPECT_FALSE(manifest->fonts.families.menuFontRu.empty());
  EXPECT_FALSE(manifest->clickSounds.empty());
}

}  // namespace
}  // namespace kerrow
