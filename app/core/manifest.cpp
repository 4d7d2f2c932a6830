/*
 * Turns the manifest JSON into typed fields and reports the first member of a wrong kind by its
 * path. Parse makes the document and hands it to FromJson, which calls a reader for each part; the
 * readers pass a path down along with the value, and the kind checks throw a Fault carrying it.
 * FromJson catches that Fault, drops the half-built manifest and words the error. Tables pair
 * member names with field pointers, and the template tables serve both the reading and the lookup
 * in Files.
 */
#include "core/manifest.h"

#include <utility>

namespace kerrow {

namespace {

using Json = nlohmann::json;

// A member of the wrong kind: where it is and what it should have been.
struct Fault {
  // Dotted path from the document's root, as in templates.errataDEPrefabs[1].
  std::string member;
  std::string wanted;
  // Points into the document being read, so the Fault must be used up while that document lives;
  // FromJson catches it in time.
  const Json* value;  // null when the member is missing
};

// Words the kind found for the error text. The library splits numbers into three types, joined
// here; in a parsed document the default case is null.
const char* KindName(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string: return "a text";
    case Json::value_t::boolean: return "true/false";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "a number";
    case Json::value_t::array: return "a list";
    case Json::value_t::object: return "an object";
    default: return "null";
  }
}

// An empty path gives the bare name, without a leading dot.
std::string Child(const std::string& path, std::string_view name) {
  return path.empty() ? std::string(name) : path + "." + std::string(name);
}

std::string Item(const std::string& path, std::size_t index) { return path + "[" + std::to_string(index) + "]"; }

// The member `name` of `object`, or null.
const Json* Find(const Json& object, std::string_view name) {
  // On a value that is no object the library's find also gives end, so a wrong kind would pass as
  // a missing member; callers check the kind first.
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

// Returns a reference to the same value, not a copy, so that a loop over its items stays valid.
// Some callers use it for the throw alone.
const Json& Object(const Json& value, const std::string& path) {
  if (!value.is_object()) throw Fault{path, "an object", &value};
  return value;
}

std::string Text(const Json& value, const std::string& path) {
  if (!value.is_string()) throw Fault{path, "a text", &value};
  return value.get<std::string>();
}

// One bad element fails the whole list, with its index, counted from 0, in the path: ["a.ui",
// true] under templates.errataDEPrefabs faults at templates.errataDEPrefabs[1].
std::vector<std::string> Texts(const Json& value, const std::string& path) {
  if (!value.is_array()) throw Fault{path, "a list of texts", &value};
  std::vector<std::string> out;
  for (std::size_t i = 0; i < value.size(); ++i) out.push_back(Text(value[i], Item(path, i)));
  return out;
}

int WholeNumber(const Json& value, const std::string& path) {
  // Tests how the number was written, not its value: 6 passes, while 6.5 and 6.0 are both floats
  // and fail.
  if (!value.is_number_integer()) throw Fault{path, "a whole number", &value};
  return value.get<int>();
}

// The members of the templates object: texts and lists of texts.
using TextMember = std::string ManifestTemplates::*;
using ListMember = std::vector<std::string> ManifestTemplates::*;

// Names as the manifest spells them. A member listed here is both read by ReadTemplates and found
// by Files; a text field left out would stay empty without an error.
constexpr std::pair<std::string_view, TextMember> kTextMembers[] = {
    {"scene0", &ManifestTemplates::scene0},
    {"scene1", &ManifestTemplates::scene1},
    {"recordings", &ManifestTemplates::recordings},
    {"puzzles", &ManifestTemplates::puzzles},
    {"solutions", &ManifestTemplates::solutions},
    {"finalReportPrefab", &ManifestTemplates::finalReportPrefab},
    {"finalReportReviewPrefab", &ManifestTemplates::finalReportReviewPrefab},
    {"puzzlesReportPrefab", &ManifestTemplates::puzzlesReportPrefab},
    {"actionReportPrefab", &ManifestTemplates::actionReportPrefab},
    {"introPrefab", &ManifestTemplates::introPrefab},
    {"winScreenPrefab", &ManifestTemplates::winScreenPrefab},
    {"errataScreenPrefab", &ManifestTemplates::errataScreenPrefab},
    {"errataPLScreenPrefab", &ManifestTemplates::errataPLScreenPrefab},
    {"errataRUprefab", &ManifestTemplates::errataRUprefab},
    {"noInternetOfflineWindow", &ManifestTemplates::noInternetOfflineWindow},
    {"badEntryWindow", &ManifestTemplates::badEntryWindow},
    {"questionWindow", &ManifestTemplates::questionWindow},
    {"videoNotFoundPrefab", &ManifestTemplates::videoNotFoundPrefab},
    {"enterIDPrefab", &ManifestTemplates::enterIDPrefab},
    {"loadingVideoInfoPrefab", &ManifestTemplates::loadingVideoInfoPrefab},
    {"errataInfoPrefab", &ManifestTemplates::errataInfoPrefab},
    {"infoWindowPrefab", &ManifestTemplates::infoWindowPrefab},
    {"recordingsInstructionPrefab", &ManifestTemplates::recordingsInstructionPrefab},
    {"puzzlesInstructionPrefab", &ManifestTemplates::puzzlesInstructionPrefab},
    {"hintsInstructionPrefab", &ManifestTemplates::hintsInstructionPrefab},
    {"loginPrefab", &ManifestTemplates::loginPrefab},
    {"registerPrefab", &ManifestTemplates::registerPrefab},
    {"changeIDPrefab", &ManifestTemplates::changeIDPrefab},
    {"loadingCirclePrefab", &ManifestTemplates::loadingCirclePrefab},
    {"settingsMenuPrefab", &ManifestTemplates::settingsMenuPrefab},
    {"caseFileMenuPrefab", &ManifestTemplates::caseFileMenuPrefab},
};

// Files searches this table after the text members, so a name must not stand in both.
constexpr std::pair<std::string_view, ListMember> kListMembers[] = {
    {"puzzleArray", &ManifestTemplates::puzzleArray},
    {"puzzleArrayPL", &ManifestTemplates::puzzleArrayPL},
    {"puzzleArrayDE", &ManifestTemplates::puzzleArrayDE},
    {"puzzleArrayRU", &ManifestTemplates::puzzleArrayRU},
    {"puzzleArrayES", &ManifestTemplates::puzzleArrayES},
    {"puzzleArrayFR", &ManifestTemplates::puzzleArrayFR},
    {"puzzleArrayIT", &ManifestTemplates::puzzleArrayIT},
    {"puzzleArrayUA", &ManifestTemplates::puzzleArrayUA},
    {"puzzleArrayBR", &ManifestTemplates::puzzleArrayBR},
    {"finalReportQuestionStagePrefabs", &ManifestTemplates::finalReportQuestionStagePrefabs},
    {"finalReportQuestionPrefabRU", &ManifestTemplates::finalReportQuestionPrefabRU},
    {"finalReportQuestionPrefabUA", &ManifestTemplates::finalReportQuestionPrefabUA},
    {"errataDEPrefabs", &ManifestTemplates::errataDEPrefabs},
};

using FamilyMember = std::string FontFamilies::*;
// The families share one JSON object with "files" and "fallbacks", so no family may take either
// name.
constexpr std::pair<std::string_view, FamilyMember> kFamilyMembers[] = {
    {"roughScript", &FontFamilies::roughScript}, {"compressedBold", &FontFamilies::compressedBold},
    {"typewriter", &FontFamilies::typewriter},   {"compressedLight", &FontFamilies::compressedLight},
    {"menuFontRu", &FontFamilies::menuFontRu},   {"likeKorolevBoldFontRu", &FontFamilies::likeKorolevBoldFontRu},
    {"menuFont", &FontFamilies::menuFont},
};

// Both members are optional, so {} gives a description with no colours and no lengths.
PuzzlePageDescription ReadPuzzle(const Json& value, const std::string& path) {
  PuzzlePageDescription d;
  Object(value, path);
  if (const Json* colours = Find(value, "colours")) d.colours = Texts(*colours, Child(path, "colours"));
  if (const Json* lead = Find(value, "lead")) {
    const std::string leadPath = Child(path, "lead");
    for (const auto& [language, length] : Object(*lead, leadPath).items()) {
      d.leadLength[language] = WholeNumber(length, Child(leadPath, language));
    }
  }
  return d;
}

ManifestTemplates ReadTemplates(const Json& value) {
  const std::string path = "templates";
  ManifestTemplates t;
  Object(value, path);
  // Goes through the table, not the manifest, so unknown members are passed over and the order of
  // the table decides which of several faults is reported.
  for (const auto& [name, member] : kTextMembers) {
    if (const Json* found = Find(value, name)) t.*member = Text(*found, Child(path, name));
  }
  for (const auto& [name, member] : kListMembers) {
    if (const Json* found = Find(value, name)) t.*member = Texts(*found, Child(path, name));
  }
  if (const Json* pages = Find(value, "puzzlePages")) {
    const std::string pagesPath = Child(path, "puzzlePages");
    Object(*pages, pagesPath);
    // A page template without its puzzles (or the reverse) is half a member.
    const Json* page = Find(*pages, "template");
    const Json* puzzles = Find(*pages, "puzzles");
    // The null value makes the error say "is missing".
    if (!page) throw Fault{Child(pagesPath, "template"), "a text", nullptr};
    if (!puzzles) throw Fault{Child(pagesPath, "puzzles"), "a list", nullptr};
    t.puzzlePageTemplate = Text(*page, Child(pagesPath, "template"));
    const std::string puzzlesPath = Child(pagesPath, "puzzles");
    // Must come before the loop: indexing an object by number would throw the library's own
    // exception, which FromJson does not catch.
    if (!puzzles->is_array()) throw Fault{puzzlesPath, "a list", puzzles};
    for (std::size_t i = 0; i < puzzles->size(); ++i) {
      // An empty puzzle still adds an entry, so positions here match those in the manifest.
      t.puzzlePages.push_back(ReadPuzzle((*puzzles)[i], Item(puzzlesPath, i)));
    }
  }
  return t;
}

ManifestFonts ReadFonts(const Json& value) {
  const std::string path = "fonts";
  ManifestFonts f;
  Object(value, path);
  if (const Json* files = Find(value, "files")) f.files = Texts(*files, Child(path, "files"));
  for (const auto& [name, member] : kFamilyMembers) {
    if (const Json* found = Find(value, name)) f.families.*member = Text(*found, Child(path, name));
  }
  if (const Json* fallbacks = Find(value, "fallbacks")) {
    const std::string fallbacksPath = Child(path, "fallbacks");
    // The keys are family names, not fixed members, so any key is accepted and enters the error
    // path as it stands.
    for (const auto& [family, stand] : Object(*fallbacks, fallbacksPath).items()) {
      f.fallbacks[family] = Text(stand, Child(fallbacksPath, family));
    }
  }
  return f;
}

}  // namespace

std::vector<std::string> ManifestTemplates::Files(std::string_view name) const {
  for (const auto& [known, member] : kTextMembers) {
    // An empty text means the member is absent or blank, and gives no file rather than one empty
    // name.
    if (known == name) return (this->*member).empty() ? std::vector<std::string>{} : std::vector{this->*member};
  }
  for (const auto& [known, member] : kListMembers) {
    if (known == name) return this->*member;
  }
  return {};
}

std::optional<Manifest> Manifest::Parse(std::string_view text, std::string_view name, std::string& error,
                                        std::string* member) {
  const Json document = Json::parse(text, nullptr, false);
  if (document.is_discarded()) {
    error = std::string(name) + " is not valid JSON";
    if (member) member->clear();
    return std::nullopt;
  }
  return FromJson(document, name, error, member);
}

std::optional<Manifest> Manifest::FromJson(const nlohmann::json& document, std::string_view name, std::string& error,
                                           std::string* member) {
  // Cleared up front, so a success or a fault of the whole document leaves no path from an earlier
  // call.
  if (member) member->clear();
  if (!document.is_object()) {
    error = std::string(name) + " is not a JSON object";
    return std::nullopt;
  }
  try {
    Manifest manifest;
    if (const Json* templates = Find(document, "templates")) manifest.templates = ReadTemplates(*templates);
    if (const Json* fonts = Find(document, "fonts")) manifest.fonts = ReadFonts(*fonts);
    if (const Json* click = Find(document, "click")) manifest.clickSounds = Texts(*click, "click");
    return manifest;
  } catch (const Fault& fault) {
    // For {"templates": {"loginPrefab": 3}} in m.json this gives: m.json: member
    // "templates.loginPrefab" must be a text, but is a number.
    error = std::string(name) + ": member \"" + fault.member + "\" must be " + fault.wanted + ", but " +
            (fault.value ? std::string("is ") + KindName(*fault.value) : std::string("is missing"));
    if (member) *member = fault.member;
    return std::nullopt;
  }
}

}  // namespace kerrow
