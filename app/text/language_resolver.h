#pragma once
// Every visible text of the app in the current language, from the UI text
// table, with inline icons and the player's name; and the switching of
// language and fonts. One instance for the run.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/game_state.h"
#include "core/manifest.h"
#include "core/player_prefs_controller.h"
#include "platform/window_layer.h"
#include "text/csv_reader.h"

namespace kerrow {

// Font families the resolver swaps between; they come with the content.
class LanguageResolver {
 public:
  // `table` is the whole UI text table; it is parsed once here. `windows`
  // may be null where no UI exists (then the label operations do nothing).
  LanguageResolver(std::string_view table, FontFamilies fonts, GameState& gameState,
                   PlayerPrefsController& prefs, platform::WindowLayer* windows);

  // The elements carrying the menu-button behaviour, for the Cyrillic swap.
  void SetMenuButtonsQuery(std::function<std::vector<platform::Element>()> query) {
    menuButtons_ = std::move(query);
  }

  // Text of `key` in the current language, tags replaced; "" for an unknown
  // key; the key itself when its row lacks the language.
  std::string FindUIText(std::string_view key) const;
  std::string ReplaceTagBySprite(std::string_view source) const;
  // Refills every active label of the scene by its name.
  void SetupUITXT();

  void SetLanguage(const std::string& ln);
  const std::string& GetLanguage() const { return language; }
  // Gives every label of the scene, and the drop-down list, the font of the
  // current language for its template's font; then the names screen readers say.
  void SetFont();
  // Names every element whose template gives a text key for screen
  // readers with that key's text in the current language.
  void SetAccessibleNames();

  const FontFamilies& Fonts() const { return fonts_; }

 private:
  void ApplyFonts();
  // The family a text designed in `templateFamily` takes in the current language.
  std::string FontForLanguage(const std::string& templateFamily) const;

  std::string language;
  FontFamilies fonts_;
  GameState& gameState_;
  PlayerPrefsController& prefs_;
  platform::WindowLayer* windows_;
  std::function<std::vector<platform::Element>()> menuButtons_;
  std::vector<CsvRow> rows_;
  std::unordered_map<std::string, std::size_t> firstRowOfKey_;
};

}  // namespace kerrow
