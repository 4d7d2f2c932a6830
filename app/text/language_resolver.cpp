/*
 * Looks up UI texts for the current language, fills in icons and the player's name, and hands
 * texts, fonts and accessible names to the window layer. The constructor parses the table and
 * indexes its keys. SetLanguage sets `language`, which FindUIText and FontForLanguage read, before
 * it refreshes fonts, accessible names and labels. Without a window layer those refreshes do
 * nothing, while lookups still work.
 */
#include "text/language_resolver.h"

#include <array>
#include <set>
#include <utility>

namespace kerrow {

namespace {

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  // An empty `from` would match again and again and the loop would never end. Moving past the
  // inserted text below keeps a name that contains [name] from being expanded again.
  if (from.empty()) return;
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

// One pass runs per entry, in this order. No markup contains a tag, so a later pass cannot change
// what an earlier one inserted; a new entry should keep to that.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kTags{{
    {"[green]", "<sprite=\"iconGreen\" index=0>"},
    {"[blue]", "<sprite=\"iconBlue\" index=0>"},
    {"[red]", "<sprite=\"iconRed\" index=0>"},
    {"[yellow]", "<sprite=\"iconYellow\" index=0>"},
    {"[black]", "<sprite=\"iconBlack\" index=0>"},
    {"*", "<sprite=\"iconDot\" index=0>"},
    {"[bottle]", "<sprite=\"iconBottle\" index=0>"},
    {"[shield]", "<sprite=\"iconShield\" index=0>"},
    {"[dollar]", "<sprite=\"iconMoney\" index=0>"},
    {"[redStar]", "<sprite=\"iconUSRR\" index=0>"},
}};

std::string_view MissionSuffix(int mission) {
  switch (mission) {
    case 1: return " I";
    case 2: return " II";
    case 3: return " III";
    case 4: return " IV";
    default: return "";
  }
}

bool IsCyrillic(const std::string& ln) { return ln == "RU" || ln == "UA"; }

}  // namespace

LanguageResolver::LanguageResolver(std::string_view table, FontFamilies fonts, GameState& gameState,
                                   PlayerPrefsController& prefs, platform::WindowLayer* windows)
    : fonts_(std::move(fonts)),
      gameState_(gameState),
      prefs_(prefs),
      windows_(windows),
      rows_(CSVReader::Read(table)) {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    // Key cells are typed like the others, so a key written as 007 is stored under "7".
    auto key = rows_[i].find("Key");
    // A row without a "Key" cell matches no key; emplace keeps the first row.
    if (key != rows_[i].end()) firstRowOfKey_.emplace(CellText(key->second), i);
  }
}

std::string LanguageResolver::FindUIText(std::string_view key) const {
  auto found = firstRowOfKey_.find(std::string(key));
  if (found == firstRowOfKey_.end()) return {};
  const CsvRow& row = rows_[found->second];
  auto cell = row.find(language);
  // This is for a row without the column, and it returns the key with its tags untouched. An empty
  // cell counts as present, so the key is not shown for it.
  if (cell == row.end()) return std::string(key);
  std::string text = CellText(cell->second);
  if (key == "mission") text += MissionSuffix(gameState_.GetCurrentScenario());
  return ReplaceTagBySprite(text);
}

std::string LanguageResolver::ReplaceTagBySprite(std::string_view source) const {
  std::string text(source);
  for (const auto& [tag, markup] : kTags) ReplaceAll(text, tag, markup);
  // The name goes in after the tags, so an asterisk in it stays as typed.
  if (source.find("[name]") != std::string_view::npos) {
    ReplaceAll(text, "[name]", gameState_.GetUserName());
  }
  return text;
}

void LanguageResolver::SetupUITXT() {
  if (!windows_) return;
  for (auto label : windows_->SceneLabels()) {
    std::string name = windows_->NameOf(label);
    if (name.find("PuzzleTXT") != std::string::npos || name == "Label") continue;
    // A label whose name is not a key is blanked, as FindUIText returns empty text for it.
    windows_->SetText(label, FindUIText(name));
  }
}

void LanguageResolver::SetLanguage(const std::string& ln) {
  language = ln;
  prefs_.SaveLanguage(ln);
  SetFont();
  SetupUITXT();
}

void LanguageResolver::SetFont() {
  ApplyFonts();
  SetAccessibleNames();
}

void LanguageResolver::SetAccessibleNames() {
  if (!windows_) return;
  std::string blank = FindUIText("accessibleBlank");
  for (const auto& [element, key] : windows_->AccessibleKeys()) windows_->SetAccessibleName(element, FindUIText(key), blank);
}

std::string LanguageResolver::FontForLanguage(const std::string& templateFamily) const {
  if (!IsCyrillic(language)) return templateFamily;
  if (templateFamily == fonts_.roughScript || templateFamily == fonts_.compressedBold) return fonts_.menuFontRu;
  if (templateFamily == fonts_.typewriter || templateFamily == fonts_.compressedLight) {
    return fonts_.likeKorolevBoldFontRu;
  }
  return templateFamily;
}

void LanguageResolver::ApplyFonts() {
  if (!windows_) return;
  // Each text goes from its template's font, so that leaving a language
  // restores what the one before it swapped.
  auto give = [this](platform::Element element, const std::string& family) {
    if (!family.empty() && windows_->FontOf(element) != family) windows_->SetFont(element, family);
  };
  std::set<platform::Element> menuLabels;
  // The set stays empty for other languages, so menu labels fall back to their template's font
  // below.
  if (menuButtons_ && IsCyrillic(language)) {
    for (auto button : menuButtons_()) {
      auto label = windows_->LabelOf(button);
      if (label == platform::kNoElement) {
        auto labels = windows_->LabelsOf(button);
        if (!labels.empty()) label = labels.front();
      }
      if (label != platform::kNoElement) menuLabels.insert(label);
    }
  }
  for (auto label : windows_->SceneLabels()) {
    // Menu labels take the Cyrillic menu font whatever font their template has.
    give(label, menuLabels.count(label) ? fonts_.menuFontRu : FontForLanguage(windows_->TemplateFontOf(label)));
  }
  if (auto list = windows_->FirstDropdown(platform::kNoElement); list != platform::kNoElement) {
    give(list, FontForLanguage(windows_->TemplateFontOf(list)));
  }
}

}  // namespace kerrow
