/*
 * Checks a content folder and collects what is wrong as a list of findings with file, line and
 * message. CheckContent reads the text table, the templates and the manifest before it checks
 * anything, so a file that can't be read ends the run with an error and no findings. TableCheck
 * then does its work in its constructor, and the set of keys it leaves behind is what
 * CheckTemplate compares label names with. The remaining checks append to the same list one after
 * the other, so their order is the order of the output. TableAsJsonLines stands apart and only
 * shows how the table reader understood a text.
 */
#include "tools/content_check.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <system_error>

#include <QString>
#include <QXmlStreamReader>
#include <nlohmann/json.hpp>

#include "core/manifest.h"
#include "scene/app.h"
#include "scene/buttons.h"
#include "text/csv_reader.h"
#include "tools/layout_check.h"
#include "tools/term_check.h"

namespace kerrow::tools {

namespace fs = std::filesystem;

namespace {

// CheckContent fills the cells of a key in this order, so a cell's position tells its language; a
// change of order here moves the cells with it.
constexpr std::array<std::string_view, 9> kLanguages = {"EN", "PL", "DE", "RU", "ES",
                                                        "FR", "IT", "UA", "BR"};

// Returns the bytes unchanged, since binary mode keeps CR characters that the line counts of the
// table depend on. On failure `error` is filled and nothing is returned; on success `error` is
// left alone. An empty file counts as read: inserting nothing marks `text` as failed, but the
// tests look at `in`.
std::optional<std::string> ReadFile(const fs::path& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path.string() + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    error = "cannot read " + path.string();
    return std::nullopt;
  }
  return std::move(text).str();
}

// Dumping the text as a JSON string adds the quotes and escapes quotes and control characters, so
// a key with a line break in it still prints as one line of output.
std::string Quoted(std::string_view text) { return nlohmann::json(std::string(text)).dump(); }

std::string LineList(const std::vector<std::size_t>& lines) {
  std::string out;
  for (std::size_t line : lines) out += (out.empty() ? "" : ", ") + std::to_string(line);
  return out;
}

// The constructor does all the checking; afterwards the object only hands out results. Findings()
// returns a modifiable reference so that CheckContent can move the list out, while Keys() and
// HasKeyColumn() stay usable after that.
class TableCheck {
 public:
  TableCheck(std::string file, const std::string& text) : file_(std::move(file)) {
    const CsvTable table = CSVReader::ReadTable(text);
    CheckHeader(table.header, text);
    if (!hasKeyColumn_) return;
    std::map<std::string, std::vector<std::size_t>> linesOfKey;
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
      // The reader's line numbers start at 0, those of a finding at 1.
      const std::size_t line = table.lines[i] + 1;
      const CsvRow& row = table.rows[i];
      auto keyCell = row.find("Key");
      if (keyCell == row.end()) {
        Add(line, "row has no Key cell");
        continue;
      }
      // A cell may have been read as a number, so the key is turned back into text before it is
      // compared or reported.
      const std::string key = CellText(keyCell->second);
      linesOfKey[key].push_back(line);
      for (const std::string& language : languages_) {
        auto cell = row.find(language);
        // An absent cell and an empty one are told apart: a row that ends early has no entry for
        // the later columns, while two separators in a row leave an empty text.
        if (cell == row.end()) {
          Add(line, "key " + Quoted(key) + " has no cell for " + language);
        } else if (CellText(cell->second).empty()) {
          Add(line, "key " + Quoted(key) + " has an empty cell for " + language);
        }
      }
      if (auto french = row.find("FR"); french != row.end()) {
        CheckFrenchSpacing(line, key, CellText(french->second));
      }
    }
    for (const auto& [key, lines] : linesOfKey) {
      keys_.insert(key);
      if (lines.size() < 2) continue;
      for (std::size_t line : lines) {
        Add(line, "duplicate key " + Quoted(key) + " (lines " + LineList(lines) +
                      "; the first one is used)");
      }
    }
    // The duplicate findings were added last and in key order, so the list has to be put back into
    // line order. The sort is stable, which keeps findings on the same line in the order they were
    // added.
    std::stable_sort(findings_.begin(), findings_.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
  }

  bool HasKeyColumn() const { return hasKeyColumn_; }
  const std::set<std::string, std::less<>>& Keys() const { return keys_; }
  std::vector<Finding>& Findings() { return findings_; }

 private:
  // Sets hasKeyColumn_ and fills languages_, so it must run before the rows are looked at. Any
  // named column other than "Key" is taken as a language, even one that kLanguages does not list.
  void CheckHeader(const std::vector<std::string>& header, const std::string& text) {
    if (header.empty()) {
      Add(1, "the table has no data rows");
      return;
    }
    std::set<std::string> seen;
    for (std::size_t j = 0; j < header.size(); ++j) {
      const std::string& name = header[j];
      if (name.empty()) {
        Add(1, "column " + std::to_string(j + 1) + " of the header has no name");
        continue;
      }
      // A repeated name is reported but not added to languages_ again, so a row that lacks this
      // cell gets one finding and not two. For "Key;EN;EN" languages_ holds a single "EN".
      if (!seen.insert(name).second) {
        Add(1, "column " + Quoted(name) + " appears twice in the header; the later one is used");
        continue;
      }
      if (name == "Key") {
        hasKeyColumn_ = true;
      } else {
        languages_.push_back(name);
      }
    }
    if (!hasKeyColumn_) {
      // With a byte order mark still attached, the first column's name would not equal "Key"
      // although it looks the same in an editor, so the message points to the mark.
      const bool bom = text.starts_with("\xEF\xBB\xBF");
      Add(1, std::string("the header has no \"Key\" column") +
                 (bom ? " (the file starts with a UTF-8 byte order mark)" : ""));
    }
    for (std::string_view language : kLanguages) {
      if (!seen.contains(std::string(language))) {
        Add(1, "the header has no column for " + std::string(language));
      }
    }
  }

  // French keeps ? ! : ; » on the line of the word before and « on the line
  // of the word after; a plain space there lets the line break in between.
  void CheckFrenchSpacing(std::size_t line, const std::string& key, std::string_view text) {
    static constexpr std::array<std::string_view, 5> kMarksAfterSpace = {"?", "!", ":", ";",
                                                                         "\u00BB"};
    static constexpr std::string_view kMarkBeforeSpace = "\u00AB";
    // Going byte by byte is enough: in UTF-8 the byte of a plain space is never part of a longer
    // character, so U+00A0 and U+202F do not match. In "Quoi ?" the space at index 4 is followed
    // by "?" and is reported. With two spaces before the mark only the second one is, since the
    // first is followed by a space. A space between « and ? gives two findings.
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != ' ') continue;
      const std::string_view before = text.substr(0, i);
      const std::string_view after = text.substr(i + 1);
      if (before.ends_with(kMarkBeforeSpace)) {
        AddFrenchSpace(line, key, "after", kMarkBeforeSpace);
      }
      for (std::string_view mark : kMarksAfterSpace) {
        if (after.starts_with(mark)) AddFrenchSpace(line, key, "before", mark);
      }
    }
  }

  void AddFrenchSpace(std::size_t line, const std::string& key, std::string_view where,
                      std::string_view mark) {
    Add(line, "key " + Quoted(key) + " has a plain space " + std::string(where) + " " +
                  Quoted(mark) + " in FR; use a no-break space (U+00A0 or U+202F)");
  }

  void Add(std::size_t line, std::string message) {
    findings_.push_back({file_, line, std::move(message)});
  }

  std::string file_;
  bool hasKeyColumn_ = false;
  // The header names other than "Key", once each and in header order; they decide which cells a
  // row must have.
  std::vector<std::string> languages_;
  // One entry per key however many rows it has, with number keys in their text form.
  std::set<std::string, std::less<>> keys_;
  std::vector<Finding> findings_;
};

// Labels the code fills itself keep their text, so they need no key.
bool NeedsKey(const QString& name) {
  // The first four names must match exactly, letter case included, while "PuzzleTXT" may stand
  // anywhere in the name: "PuzzleTXT3" is exempt, "label" is not. The help text of the command
  // line tool lists the same names and has to change with them.
  return name != QLatin1String("Label") && name != QLatin1String("progress") &&
         name != QLatin1String("offlineBar") && name != QLatin1String("textSizeValue") &&
         !name.contains(QLatin1String("PuzzleTXT"));
}

std::size_t LineOf(const QString& text, qsizetype offset) {
  return static_cast<std::size_t>(QStringView(text).left(offset).count(u'\n')) + 1;
}

void CheckTemplate(const std::string& file, const std::string& bytes, const TableCheck& table,
                   std::vector<Finding>& findings) {
  // The reader gets the decoded string and not the bytes, so that its character offsets can be
  // used as positions in `text` further down.
  const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QXmlStreamReader xml(text);
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == QLatin1String("property") &&
        xml.attributes().value(QLatin1String("name")) == QLatin1String("accessibleKey")) {
      // What a screen reader says for a control is a text of the table too.
      const std::size_t line = static_cast<std::size_t>(xml.lineNumber());
      // Moves the reader on to the property's value, which is why the line was taken beforehand. A
      // property that holds something other than a string element is passed over.
      if (xml.readNextStartElement() && xml.name() == QLatin1String("string")) {
        const std::string key = xml.readElementText().toStdString();
        if (!table.Keys().contains(key)) {
          findings.push_back({file, line, "accessible name " + Quoted(key) + " is no key of the text table"});
        }
      }
      continue;
    }
    if (xml.name() != QLatin1String("widget")) continue;
    const auto attributes = xml.attributes();
    if (attributes.value(QLatin1String("class")) != QLatin1String("QLabel")) continue;
    // The reader stands at the end of the start tag; the tag may span lines.
    const qsizetype tagStart = text.lastIndexOf(u'<', xml.characterOffset() - 1);
    const std::size_t line = LineOf(text, tagStart < 0 ? 0 : tagStart);
    const QString name = attributes.value(QLatin1String("name")).toString();
    if (name.isEmpty()) {
      findings.push_back({file, line, "QLabel without a name; its text would be emptied"});
    } else if (NeedsKey(name) && !table.Keys().contains(name.toStdString())) {
      findings.push_back(
          {file, line, "QLabel " + Quoted(name.toStdString()) + " is no key of the text table"});
    }
  }
  // A syntax error also ends the loop above, so findings made before the error are kept and the
  // rest of the template goes unchecked.
  if (xml.hasError()) {
    findings.push_back({file, static_cast<std::size_t>(xml.lineNumber()),
                        "not well-formed XML: " + xml.errorString().toStdString()});
  }
}

// Bindings and behaviours must name what the app has: a misspelt one would
// do nothing when pressed, and say so only in the debug log.
void CheckBindings(const std::string& file, const std::string& bytes, std::vector<Finding>& findings) {
  // Filled on the first call and shared by the later ones, since the names are the same for each
  // template.
  static const std::set<std::string, std::less<>> handlers = [] {
    auto names = Buttons::HandlerNames();
    return std::set<std::string, std::less<>>(names.begin(), names.end());
  }();
  static const std::set<std::string, std::less<>> behaviours = [] {
    auto names = App::BehaviourNames();
    return std::set<std::string, std::less<>>(names.begin(), names.end());
  }();
  static const std::set<QString> kBindings{QStringLiteral("onClick"),   QStringLiteral("onToggle"),
                                           QStringLiteral("onEdit"),    QStringLiteral("onOpen"),
                                           QStringLiteral("onKeyDigit"), QStringLiteral("onKeyUp"),
                                           QStringLiteral("onKeyDown")};
  const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QXmlStreamReader xml(text);
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("property")) continue;
    const QString property = xml.attributes().value(QLatin1String("name")).toString();
    const bool binding = kBindings.contains(property);
    // The two kinds of property differ in their value: a binding holds one handler with an
    // optional argument, "behaviours" holds a list separated by commas.
    if (!binding && property != QLatin1String("behaviours")) continue;
    const std::size_t line = static_cast<std::size_t>(xml.lineNumber());
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("string")) continue;
    const std::string value = xml.readElementText().toStdString();
    if (binding) {
      // The handler's name, then its argument.
      const std::string name = value.substr(0, value.find(' '));
      // For a value such as "open 3" only "open" is looked up. Without a space, find returns npos
      // and substr takes the whole value.
      if (!handlers.contains(name)) {
        findings.push_back({file, line, property.toStdString() + " " + Quoted(value) + " names no handler"});
      }
      continue;
    }
    std::stringstream list(value);
    for (std::string name; std::getline(list, name, ',');) {
      // Trims spaces at both ends. For a blank entry the first erase empties the name; the second
      // then finds nothing, and npos + 1 wraps round to 0, which is a valid position in an empty
      // string. Such entries are skipped below, so "a, ,b" checks just "a" and "b".
      name.erase(0, name.find_first_not_of(' '));
      name.erase(name.find_last_not_of(' ') + 1);
      if (!name.empty() && !behaviours.contains(name)) {
        findings.push_back({file, line, "behaviour " + Quoted(name) + " is none the app makes"});
      }
    }
  }
}

// Objects the code finds by name must be in the templates it finds them in.
void CheckLookups(const ManifestTemplates& templates, const fs::path& templatesDir, std::vector<Finding>& findings) {
  // A lookup pairs a manifest field with an object name, and the object is expected in each file
  // the field names, so one lookup can give several findings.
  for (const App::TemplateLookup& lookup : App::TemplateLookups()) {
    for (const std::string& file : templates.Files(lookup.field)) {
      std::string error;
      const fs::path path = templatesDir / file;
      auto bytes = ReadFile(path, error);
      if (!bytes) continue;  // reported as a manifest entry without a file
      QXmlStreamReader xml(QString::fromStdString(*bytes));
      bool found = false;
      std::size_t rootLine = 1;
      while (!xml.atEnd() && !found) {
        // Only widget elements count; a layout or a property that carries the same name does not
        // satisfy the lookup.
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("widget")) continue;
        if (rootLine == 1) rootLine = static_cast<std::size_t>(xml.lineNumber());
        found = xml.attributes().value(QLatin1String("name")).toString().toStdString() == lookup.object;
      }
      if (!found) {
        findings.push_back({path.string(), rootLine,
                            "no object named " + Quoted(lookup.object) + ", which the app looks up in " +
                                Quoted(lookup.field)});
      }
    }
  }
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  // Keeps the subtraction below from reaching in front of the text when the suffix is the longer
  // one.
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<long>(suffix.size()),
                    [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
}

// `value` is the decoded string, without quotes and escapes, and `isKey` tells a member name from
// a value.
struct JsonString {
  std::size_t line;
  bool isKey;
  std::string value;
};

// The string tokens of a JSON text that has already parsed, in document
// order, with their lines; outside strings JSON holds no quote character.
std::vector<JsonString> StringTokens(const std::string& text) {
  std::vector<JsonString> tokens;
  std::size_t line = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') ++line;
    if (text[i] != '"') continue;
    const std::size_t start = i;
    // Starts behind the opening quote and stops on the closing one. A backslash skips the
    // character after it, so an escaped quote does not end the string.
    for (++i; i < text.size() && text[i] != '"'; ++i) {
      if (text[i] == '\\') ++i;
    }
    const std::string literal = text.substr(start, i - start + 1);
    std::size_t next = text.find_first_not_of(" \t\r\n", i + 1);
    // In JSON a colon follows a string only when that string is a member name, so the next
    // character that is no white space settles it.
    const bool isKey = next != std::string::npos && text[next] == ':';
    // Parsing the literal on its own resolves its escapes, so a name is compared as the app would
    // see it. This would throw on a broken literal, hence the rule that the text has parsed
    // before.
    tokens.push_back({line, isKey, nlohmann::json::parse(literal).get<std::string>()});
  }
  return tokens;
}

// The line of the member at `path` ("templates.puzzlePages.puzzles[2].lead"):
// the first key of its last name, else the first line.
std::size_t MemberLine(const std::string& text, const std::string& path) {
  std::string name = path.substr(path.find_last_of('.') == std::string::npos ? 0 : path.find_last_of('.') + 1);
  // An index is no part of a member name: "templates.pages[2]" is first cut to "pages[2]" and then
  // to "pages".
  name = name.substr(0, name.find('['));
  for (const JsonString& token : StringTokens(text)) {
    if (token.isKey && token.value == name) return token.line;
  }
  return 1;
}

// Parses the text only to learn whether it is JSON, then works on its string tokens, because the
// parsed document no longer knows the lines. File names are recognised by their ending alone,
// wherever in the document they stand.
void CheckManifest(const std::string& file, const std::string& text, const fs::path& contentDir,
                   std::vector<Finding>& findings) {
  try {
    [[maybe_unused]] const auto document = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    // The error's byte position can lie past the last character when the text ends too early, so
    // it is limited to the size before the line breaks up to it are counted.
    const std::size_t end = std::min(e.byte, text.size());
    const std::size_t line =
        static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<long>(end), '\n')) + 1;
    findings.push_back({file, line, std::string("not valid JSON: ") + e.what()});
    return;
  }
  static constexpr std::array<std::string_view, 6> kFileSuffixes = {".ui",  ".svg", ".wav",
                                                                    ".ttf", ".otf", ".png"};
  for (const JsonString& token : StringTokens(text)) {
    if (token.isKey) continue;
    const bool isTemplate = EndsWithNoCase(token.value, ".ui");
    if (!isTemplate && std::none_of(kFileSuffixes.begin(), kFileSuffixes.end(), [&](auto suffix) {
          return EndsWithNoCase(token.value, suffix);
        })) {
      continue;
    }
    const fs::path named(token.value);
    // Compares whole path parts: "a/../b.svg" is rejected even though it would end up inside the
    // folder, while "a..b.svg" is an ordinary name.
    const bool escapes = std::any_of(named.begin(), named.end(),
                                     [](const fs::path& part) { return part == ".."; });
    if (named.is_absolute() || escapes) {
      findings.push_back({file, token.line,
                          Quoted(token.value) + " must be a relative path inside the content"});
      continue;
    }
    const fs::path base = isTemplate ? contentDir / "templates" : contentDir;
    std::error_code ec;
    // This overload reports trouble through `ec` and returns false where the other would throw, so
    // an unreadable path ends up as a finding too.
    if (!fs::is_regular_file(base / named, ec)) {
      findings.push_back({file, token.line,
                          Quoted(token.value) + " names no file in " +
                              (isTemplate ? "templates/" : "the content folder")});
    }
  }
}

// Every text resource the case screens load: texts/<LANG>/<mission>/<name>.txt.
void CheckTextResources(const fs::path& contentDir, std::vector<Finding>& findings) {
  const fs::path textsDir = contentDir / "texts";
  std::error_code ec;
  if (!fs::is_directory(textsDir, ec)) return;  // content without mission texts
  // Hides the list of the same name at the top of the file, so a language added there must be
  // added here as well.
  static constexpr std::array<std::string_view, 9> kLanguages{"EN", "PL", "DE", "RU", "ES", "FR", "IT", "UA", "BR"};
  // The position gives the mission: entry 0 belongs to folder "1", entry 3 to folder "4".
  static const std::array<std::vector<std::string_view>, 4> kNames{{
      {"solvedPuzzle", "FRS1", "gertValden", "cache", "M1A", "M1B", "M1C", "M1D"},
      {"solvedPuzzle", "FRS1", "TORVINA", "ZELTOV", "ODYSSEUS", "M2A", "M2B", "M2C", "M2D"},
      {"solvedPuzzle", "FRS1", "MISSION", "BROWNJACKET", "SCALES", "M3A", "M3B", "M3C", "M3D"},
      {"solvedPuzzle", "FRS1", "KALMIROV", "SOUD", "MUSKETEER", "M4A", "M4B", "M4C", "M4D"},
  }};
  for (std::string_view language : kLanguages) {
    const fs::path languageDir = textsDir / language;
    if (!fs::is_directory(languageDir, ec)) {
      findings.push_back({languageDir.string(), 0, "no text resources of this language"});
      continue;
    }
    for (std::size_t m = 0; m < kNames.size(); ++m) {
      const fs::path missionDir = languageDir / std::to_string(m + 1);
      std::string missing;
      for (std::string_view name : kNames[m]) {
        if (fs::is_regular_file(missionDir / (std::string(name) + ".txt"), ec)) continue;
        missing += (missing.empty() ? "" : ", ") + std::string(name);
      }
      // One finding per mission folder lists the absent names together, for example "M1A, M1C". If
      // the folder itself is absent, all its names are listed.
      if (!missing.empty()) findings.push_back({missionDir.string(), 0, "missing text resources: " + missing});
    }
  }
}

}  // namespace

CheckResult CheckContent(const fs::path& contentDir) {
  CheckResult result;
  const fs::path tablePath = contentDir / "l18n.csv";
  const fs::path templatesDir = contentDir / "templates";
  const fs::path manifestPath = templatesDir / "manifest.json";

  auto table = ReadFile(tablePath, result.error);
  if (!table) return result;
  std::vector<fs::path> templates;
  std::error_code ec;
  // The forms that take `ec` do not throw. A failed open or step leaves the loop with `ec` set,
  // and the test after it turns that into the result's error. Subfolders are not entered, and
  // ".ui" must be in lower case.
  for (fs::directory_iterator it(templatesDir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".ui") templates.push_back(it->path());
  }
  if (ec) {
    result.error = "cannot read folder " + templatesDir.string() + ": " + ec.message();
    return result;
  }
  // A directory is listed in no particular order, so sorting makes the output repeatable. It has
  // to happen before the files are read, because templateTexts[i] belongs to templates[i] from
  // here on.
  std::sort(templates.begin(), templates.end());
  std::vector<std::string> templateTexts;
  for (const fs::path& path : templates) {
    auto text = ReadFile(path, result.error);
    if (!text) return result;
    templateTexts.push_back(std::move(*text));
  }
  auto manifest = ReadFile(manifestPath, result.error);
  if (!manifest) return result;

  TableCheck tableCheck(tablePath.string(), *table);
  result.findings = std::move(tableCheck.Findings());
  // With no keys to compare with, nearly every label would be reported, which would bury the one
  // finding about the header. The bindings below do not depend on the table and are checked either
  // way.
  if (tableCheck.HasKeyColumn()) {
    for (std::size_t i = 0; i < templates.size(); ++i) {
      CheckTemplate(templates[i].string(), templateTexts[i], tableCheck, result.findings);
    }
  }
  for (std::size_t i = 0; i < templates.size(); ++i) {
    CheckBindings(templates[i].string(), templateTexts[i], result.findings);
  }
  // A manifest that is no JSON is reported by CheckManifest; one whose
  // members are of the wrong kind, here.
  const auto document = nlohmann::json::parse(*manifest, nullptr, false);
  // The parse above was told not to throw, so broken JSON shows up as a discarded value.
  if (!document.is_discarded()) {
    std::string error, member;
    const std::string name = manifestPath.string();
    if (auto typed = Manifest::FromJson(document, name, error, &member)) {
      CheckLookups(typed->templates, templatesDir, result.findings);
    } else {
      // The error text may begin with the file name, which FormatFinding prints as well, so that
      // prefix is cut off. For the name "m.json" and the error "m.json: bad" the cut is 6 + 2
      // characters and "bad" remains.
      const std::size_t skip = error.rfind(name + ": ", 0) == 0 ? name.size() + 2 : 0;
      result.findings.push_back({name, member.empty() ? 1 : MemberLine(*manifest, member),
                                 member.empty() ? "the manifest must be a JSON object" : error.substr(skip)});
    }
  }
  CheckManifest(manifestPath.string(), *manifest, contentDir, result.findings);
  CheckTextResources(contentDir, result.findings);
  CheckNames(contentDir, tablePath.string(), *table, result.findings);
  if (tableCheck.HasKeyColumn()) {
    // The first row of a key is the one the app uses.
    TextsByKey texts;
    const CsvTable parsed = CSVReader::ReadTable(*table);
    for (const CsvRow& row : parsed.rows) {
      auto key = row.find("Key");
      // Skipping a key that is already there is what keeps the first row.
      if (key == row.end() || texts.contains(CellText(key->second))) continue;
      std::vector<std::string> cells;
      for (std::string_view language : kLanguages) {
        auto cell = row.find(language);
        // An absent cell is stored as an empty text rather than left out, or the cells after it
        // would move to the wrong language.
        cells.push_back(cell == row.end() ? std::string() : CellText(cell->second));
      }
      texts.emplace(CellText(key->second), std::move(cells));
    }
    CheckLayout(contentDir, templates, templateTexts, texts, result.findings);
  }
  return result;
}

std::string FormatFinding(const Finding& finding) {
  if (finding.line == 0) return finding.file + ": " + finding.message;  // a folder
  return finding.file + ":" + std::to_string(finding.line) + ": " + finding.message;
}

// Uses the ordered JSON type because the plain one sorts its members by name, which would lose the
// header order.
std::string TableAsJsonLines(const std::string& tableText) {
  const CsvTable table = CSVReader::ReadTable(tableText);
  std::string out;
  for (const CsvRow& row : table.rows) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const std::string& name : table.header) {
      auto cell = row.find(name);
      // An absent cell leaves its member out, so a short row gives a shorter object. A name that
      // is twice in the header is written once.
      if (cell == row.end() || object.contains(name)) continue;
      nlohmann::ordered_json member;
      if (const auto* integer = std::get_if<std::int32_t>(&cell->second)) {
        // A braced list of pairs that start with a string becomes a JSON object, here with the
        // members "kind" and "value".
        member = {{"kind", "integer"}, {"value", *integer}};
      } else if (std::holds_alternative<float>(cell->second)) {
        // The printed text, read back as a double, keeps JSON free of the
        // float-to-double noise (0.1 rather than 0.10000000149011612).
        const std::string text = CellText(cell->second);
        double value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        member = {{"kind", "float"}, {"value", value}};
      } else {
        member = {{"kind", "text"}, {"value", std::get<std::string>(cell->second)}};
      }
      object[name] = std::move(member);
    }
    // Without an indent the dump stays on one line and breaks inside a text are escaped, so one
    // row is one line. The replace handler puts U+FFFD for bytes that are no UTF-8, where the
    // default one would throw.
    out += object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  }
  return out;
}

}  // namespace kerrow::tools
