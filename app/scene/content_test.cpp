/*
 * Runs Content::Load against an in-memory resource store, one table row per combination of files.
 * Each row builds a fresh store, and a row with an expected error must yield no content and
 * exactly that message, while a row without one must yield the values written in its manifest.
 */
#include "scene/content.h"

#include <map>

#include <gtest/gtest.h>

namespace kerrow {
namespace {

// Serves texts from a map and gives nullopt for a path it lacks, which is how a missing file is
// played. The transparent std::less<> lets find take the string_view without building a string.
class MapResources : public platform::ResourceStore {
 public:
  explicit MapResources(std::map<std::string, std::string, std::less<>> files) : files_(std::move(files)) {}
  std::optional<std::string> LoadText(std::string_view path) override {
    auto it = files_.find(path);
    if (it == files_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::map<std::string, std::string, std::less<>> files_;
};

TEST(ContentTest, TheStartTakesTheTypedManifestOrSaysWhichFileAndMemberIsWrong) {
  const char* kTable = "Key;EN\nhello;Hello\n";
  struct Case {
    std::optional<std::string> manifest;
    std::optional<std::string> table;
    const char* error;  // null when the content loads
  };
  // In the last row the empty `templates` object still parses, so Load gets as far as the absent
  // table.
  const Case cases[] = {
      {R"({"templates": {"scene0": "start.ui", "scene1": "case.ui"}, "click": ["sounds/a.wav"]})", kTable, nullptr},
      {std::nullopt, kTable, "templates/manifest.json is missing from the content"},
      {R"("start.ui")", kTable, "templates/manifest.json is not a JSON object"},
      {R"({"templates": {"scene1": ["case.ui"]}})", kTable,
       "templates/manifest.json: member \"templates.scene1\" must be a text, but is a list"},
      {R"({"templates": {}})", std::nullopt, "l18n.csv is missing from the content"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manifest.value_or("(no manifest)"));
    std::map<std::string, std::string, std::less<>> files;
    if (c.manifest) files["templates/manifest.json"] = *c.manifest;
    if (c.table) files["l18n.csv"] = *c.table;
    MapResources resources(files);
    std::string error;
    auto content = Content::Load(resources, error);
    if (c.error) {
      EXPECT_FALSE(content);
      EXPECT_EQ(error, c.error);
      continue;
    }
    // Stops the test here on a failed load, since the lines below dereference the optional.
    ASSERT_TRUE(content) << error;
    EXPECT_EQ(content->SceneTemplate(0), "start.ui");
    EXPECT_EQ(content->SceneTemplate(1), "case.ui");
    EXPECT_EQ(content->SceneTemplate(2), "");
    EXPECT_EQ(content->ClickSounds(), (std::vector<std::string>{"sounds/a.wav"}));
    EXPECT_EQ(content->textTable, kTable);
  }
}

}  // namespace
}  // namespace kerrow
