#pragma once
// The template manifest (templates/manifest.json): the window templates, the
// fonts and the click sounds, read once into types.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kerrow {

// The font families of the texts, by the part they play.
struct FontFamilies {
  std::string roughScript;  // Latin menu fonts
  std::string compressedBold;
  std::string typewriter;  // Latin text fonts
  std::string compressedLight;
  std::string menuFontRu;             // Cyrillic menu font
  std::string likeKorolevBoldFontRu;  // Cyrillic text font
  std::string menuFont;               // Latin menu font
};

struct ManifestFonts {
  std::vector<std::string> files;  // resource paths of the font files
  FontFamilies families;
  // Family to the family that stands in for it where it lacks a glyph.
  std::map<std::string, std::string> fallbacks;
};

// How the puzzle pages are made: one page template, and per puzzle the
// digit colours it has and the number of lead boxes in each language.
struct PuzzlePageDescription {
  std::vector<std::string> colours;
  std::map<std::string, int, std::less<>> leadLength;  // by language code; "EN" for any other
};

// The window templates, by the manifest's member names.
struct ManifestTemplates {
  std::string scene0, scene1;
  std::string recordings, puzzles, solutions;
  std::vector<std::string> puzzleArray, puzzleArrayPL, puzzleArrayDE, puzzleArrayRU, puzzleArrayES, puzzleArrayFR,
      puzzleArrayIT, puzzleArrayUA, puzzleArrayBR;
  std::string finalReportPrefab, finalReportReviewPrefab, puzzlesReportPrefab, actionReportPrefab;
  std::vector<std::string> finalReportQuestionStagePrefabs, finalReportQuestionPrefabRU, finalReportQuestionPrefabUA;
  std::string introPrefab, winScreenPrefab, errataScreenPrefab, errataPLScreenPrefab, errataRUprefab;
  std::vector<std::string> errataDEPrefabs;
  std::string noInternetOfflineWindow;
  std::string badEntryWindow, questionWindow, videoNotFoundPrefab, enterIDPrefab, loadingVideoInfoPrefab,
      errataInfoPrefab, infoWindowPrefab, recordingsInstructionPrefab, puzzlesInstructionPrefab, hintsInstructionPrefab,
      loginPrefab, registerPrefab, changeIDPrefab, loadingCirclePrefab, settingsMenuPrefab, caseFileMenuPrefab;
  // "puzzlePages": the one page template ("" when the member is absent)
  // and the puzzles it is shaped for.
  std::string puzzlePageTemplate;
  std::vector<PuzzlePageDescription> puzzlePages;

  // The files of the member `name`: one for a text, each of a list, none
  // for a member the manifest lacks or a name it does not have.
  std::vector<std::string> Files(std::string_view name) const;
};

struct Manifest {
  ManifestTemplates templates;
  ManifestFonts fonts;
  std::vector<std::string> clickSounds;  // "click": resource paths

  // Reads the manifest text of the file `name`. Members it does not know
  // are left alone and missing ones stay empty; a text that is no JSON
  // object, or a known member of the wrong kind, gives nothing, with
  // `error` naming the file and the member (and `member` set to its path,
  // as in "templates.puzzlePages.puzzles[2].lead.DE", when given).
  static std::optional<Manifest> Parse(std::string_view text, std::string_view name, std::string& error,
                                       std::string* member = nullptr);
  static std::optional<Manifest> FromJson(const nlohmann::json& document, std::string_view name, std::string& error,
                                          std::string* member = nullptr);
};

}  // namespace kerrow
