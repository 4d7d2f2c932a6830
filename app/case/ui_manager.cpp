/*
 * Opens, fills, refreshes and closes the case screen's windows, from the mission intro and puzzle
 * entry to reports, notices and account screens. Open() puts a template on the canvas or in the
 * container and yields kNoElement when nothing opened. A label's name doubles as its text key, so
 * a rename must come before the fill that should use it. Digits, leads and ticks are read through
 * aws_, the current puzzle and mission through gs_, and the answer key decides what counts as
 * solved. Start() has to run first, because it loads that key and finds the container.
 * RefreshPuzzle and RefreshReport update open windows around what the player has entered
 * meanwhile.
 */
#include "case/ui_manager.h"
#include "core/numbers.h"

#include "case/dropdown.h"

#include <tuple>

namespace kerrow {

using platform::Element;
using platform::kNoElement;

// The references are kept, not copied, so the objects behind them must outlive this manager. An
// empty windowOpened or sceneDropdown is allowed: both are tested before they are called.
UIManager::UIManager(platform::WindowLayer& windows, platform::Logs& logs, LanguageResolver& resolver,
                     GameState& gameState, AWSResourcesController& aws, platform::ResourceStore& resources,
                     const ManifestTemplates& templates, std::function<void(Element)> windowOpened,
                     std::function<Dropdown*()> sceneDropdown)
    : windows_(windows),
      logs_(logs),
      lr_(resolver),
      gs_(gameState),
      aws_(aws),
      resources_(resources),
      templates_(templates),
      windowOpened_(std::move(windowOpened)),
      sceneDropdown_(std::move(sceneDropdown)) {
  // Reads templates_, so it can run only after the member initialisers. The page arrays are then
  // ready before Start().
  SetPuzzlePages();
}

// The nine page arrays hold names "<template>#<puzzle>/<language>": one
// template serves all 99 pages, shaped by the puzzle's description. Without
// one, the page lists the manifest names stand.
void UIManager::SetPuzzlePages() {
  const ManifestTemplates& t = templates_;
  // The code in the first column becomes the part after the slash in a page name. OpenPuzzlePage
  // reads it back to choose the length of the lead.
  const std::tuple<const char*, std::vector<std::string>*, const std::vector<std::string>*> arrays[] = {
      {"EN", &puzzleArray, &t.puzzleArray},     {"PL", &puzzleArrayPL, &t.puzzleArrayPL},
      {"DE", &puzzleArrayDE, &t.puzzleArrayDE}, {"RU", &puzzleArrayRU, &t.puzzleArrayRU},
      {"ES", &puzzleArrayES, &t.puzzleArrayES}, {"FR", &puzzleArrayFR, &t.puzzleArrayFR},
      {"IT", &puzzleArrayIT, &t.puzzleArrayIT}, {"UA", &puzzleArrayUA, &t.puzzleArrayUA},
      {"BR", &puzzleArrayBR, &t.puzzleArrayBR}};
  // Without a shared template puzzlePages is left alone. Manifest names that carry no '#' never
  // reach the descriptions.
  if (!t.puzzlePageTemplate.empty()) puzzlePages = t.puzzlePages;
  for (auto [language, array, named] : arrays) {
    if (t.puzzlePageTemplate.empty()) {
      *array = *named;
      continue;
    }
    // Emptied first, so that a second call replaces the names instead of appending them again.
    array->clear();
    for (std::size_t n = 0; n < puzzlePages.size(); ++n) {
      // With the template "Page", puzzle 7 and "PL" this gives "Page#7/PL". The number is the
      // index into puzzlePages, so the order of the descriptions must match the puzzle numbers.
      array->push_back(t.puzzlePageTemplate + "#" + std::to_string(n) + "/" + language);
    }
  }
}

void UIManager::Start(bool caseScene) {
  // While this table is empty no puzzle counts as solved, so it is filled before any window can
  // ask.
  answers = AnswerKey();
  // Content and Screen windows take their position from this element, so it must be known before
  // the first of them opens.
  container = windows_.SceneElement("container");
  lr_.SetFont();
  if (caseScene) {
    LoadScenarioID(std::to_string(gs_.GetCurrentScenario()));
    ShowIntro();
  }
}

// ---- missions

void UIManager::LoadScenarioID(const std::string& scenarioID) {
  // Text that yields no number counts as mission 0.
  int m = WholeNumber<int>(scenarioID).value_or(0);
  // Set ahead of the drop-down test, so the puzzle follows the mission even in a scene that has no
  // drop-down.
  gs_.SetCurrentPuzzle(FirstPuzzleOfScenarioText(scenarioID));
  Dropdown* dropdown = sceneDropdown_ ? sceneDropdown_() : nullptr;
  if (!dropdown) return;
  // The list holds the mission number minus 1. For mission 3 with the list at 0, 3 differs from 1,
  // so the list is set to 2 and its change event leads to ChangeMission(3). That call does the
  // remaining work, hence the return.
  if (m != windows_.DropdownValue(dropdown->Control()) + 1) {
    dropdown->SetDropdownValue(m - 1);
    return;
  }
  // Reached only when the list already shows this mission, so there is no new value to announce
  // and the mission is set directly.
  gs_.SetCurrentScenario(m);
  ShowIntro();
}

void UIManager::ChangeMission(int missionID) {
  // A negative result means no first puzzle was found for the mission; the current puzzle then
  // stays.
  if (int first = FirstPuzzleOfMission(missionID); first >= 0) gs_.SetCurrentPuzzle(first);
  // The mission must be stored before ShowIntro(), which reads it from gs_ to name the intro's
  // labels and to choose the windows to prepare.
  gs_.SetCurrentScenario(missionID);
  aws_.SetScenarioID(std::to_string(missionID));
  CloseAll();
  ShowIntro();
}

// Changes names only, not texts. Callers run it before the labels are filled, otherwise the window
// would show the texts of the template's own mission.
void UIManager::RenameForMission(Element window, std::initializer_list<std::string_view> prefixes) {
  int mission = gs_.GetCurrentScenario();
  if (mission < 1 || mission > 4) return;  // the template's own (mission I) texts stay
  for (auto label : windows_.LabelsOf(window)) {
    std::string name = windows_.NameOf(label);
    for (std::string_view prefix : prefixes) {
      // Exactly one character, '1' to '4', may follow the prefix. In mission 3 "introTitle1"
      // becomes "introTitle3", while "introTitle12" and "introTitle5" keep their names.
      if (name.size() == prefix.size() + 1 && name.starts_with(prefix) && name.back() >= '1' && name.back() <= '4') {
        windows_.Rename(label, std::string(prefix) + std::to_string(mission));
      }
    }
  }
}

void UIManager::Prepare(const std::string& templateName) {
  // An empty name is dropped here, so callers may pass the result of QuestionStageTemplate() even
  // for a mission that has no template.
  if (!templateName.empty()) windows_.Prepare(templateName);
}

void UIManager::PrepareCaseWindows() {
  // What the case screen leads to, the last named built first: the
  // puzzles, their pages and the notices soonest; the report the report
  // button may open, the screens after it and the menus later.
  int mission = gs_.GetCurrentScenario();
  for (const std::string* name : {&templates_.caseFileMenuPrefab, &templates_.questionWindow, &templates_.introPrefab,
                                  &templates_.winScreenPrefab, &templates_.actionReportPrefab,
                                  &templates_.finalReportReviewPrefab, &templates_.puzzlesReportPrefab}) {
    Prepare(*name);
  }
  Prepare(QuestionStageTemplate(mission));
  Prepare(templates_.puzzles);
  Prepare(templates_.badEntryWindow);
  // Only the part before '#' names a template. A name without '#' passes whole, because substr(0,
  // npos) takes the full string.
  for (const std::string& page : PuzzlePagesOfLanguage()) Prepare(page.substr(0, page.find('#')));
}

void UIManager::ShowIntro() {
  // The windows that follow are prepared only once the intro is up; if it fails to open, nothing
  // is prepared.
  Element intro = Open(templates_.introPrefab, Placement::Content);
  if (intro == kNoElement) return;
  PrepareCaseWindows();
  // One template for every mission: its labels take the mission's keys.
  RenameForMission(intro, {"introTitle", "introText"});
  // Comes after the renaming, so that the labels are looked up under the current mission's keys.
  lr_.SetFont();
  lr_.SetupUITXT();
  // In German the errata notice opens as a message over the intro, so it has to be opened after
  // it.
  if (lr_.GetLanguage() == "DE") ShowErrataInfo();
}


// ---- puzzle entry

void UIManager::ShowPuzzles() {
  Element window = Open(templates_.puzzles, Placement::Content);
  if (window == kNoElement) return;
  lr_.SetFont();
  for (auto label : windows_.LabelsOf(window)) {
    std::string name = windows_.NameOf(label);
    // The skipped labels are not text keys: those with "PuzzleTXT" hold the player's digits and
    // "Label" holds the puzzle's name. The puzzle page code writes them later.
    if (name.find("PuzzleTXT") == std::string::npos && name != "Label") windows_.SetText(label, lr_.FindUIText(name));
  }
  // Needs the window opened above: ShowPuzzle() finds it by its kind and logs an error when there
  // is none.
  ShowPuzzle();
}

// Returns a reference to a member array, which stays usable only until SetPuzzlePages() fills the
// arrays anew.
const std::vector<std::string>& UIManager::PuzzlePagesOfLanguage() const {
  const std::string language = lr_.GetLanguage();
  const std::pair<const char*, const std::vector<std::string>*> arrays[] = {
      {"PL", &puzzleArrayPL}, {"DE", &puzzleArrayDE}, {"RU", &puzzleArrayRU}, {"ES", &puzzleArrayES},
      {"FR", &puzzleArrayFR}, {"IT", &puzzleArrayIT}, {"UA", &puzzleArrayUA}, {"BR", &puzzleArrayBR}};
  // English is the fallback for any language code the table lacks, "EN" itself included.
  const std::vector<std::string>* array = &puzzleArray;
  for (auto [code, candidate] : arrays) {
    if (language == code) array = candidate;
  }
  return *array;
}

void UIManager::ShowPuzzle() {
  const std::vector<std::string>* array = &PuzzlePagesOfLanguage();
  int puzzle = gs_.GetCurrentPuzzle();
  Element puzzlesWindow = windows_.FindKind("Puzzles");
  // The sign is tested before the cast to size_t, which would turn -1 into a huge index. A missing
  // Puzzles window ends in the same log line.
  if (puzzle < 0 || puzzle >= static_cast<int>(array->size()) || puzzlesWindow == kNoElement) {
    logs_.Error("no puzzle page " + std::to_string(puzzle) + " to show");
    return;
  }
  if (OpenPuzzlePage((*array)[static_cast<std::size_t>(puzzle)], puzzlesWindow) == kNoElement) return;
  lr_.SetFont();
  // Runs after the page is open, since it finds the digit labels and lead boxes by searching the
  // scene.
  LoadPuzzlesValues();
}

// Opens the template named before '#' and shapes it by the puzzle's description. A page is
// returned even when the name has no usable number; it then stays as the template built it.
Element UIManager::OpenPuzzlePage(const std::string& pageName, Element puzzlesWindow) {
  auto hash = pageName.find('#');
  // If '#' is missing, the search starts at npos and finds nothing, so both positions are npos and
  // the shaping below is skipped.
  auto slash = pageName.find('/', hash);
  Element page = windows_.Open(pageName.substr(0, hash), windows_.PositionOf(puzzlesWindow), puzzlesWindow,
                               platform::WindowLayer::Input::Shared);
  if (page == kNoElement) return page;
  // This path does not go through Open(), so the hook for new windows has to be called here as
  // well.
  if (windowOpened_) windowOpened_(page);
  if (hash == std::string::npos || slash == std::string::npos) return page;
  // For "Page#12/PL" hash is 4 and slash is 7, so the number is the 7 - 4 - 1 = 2 characters "12"
  // and the language is "PL".
  auto number = WholeNumber<std::size_t>(std::string_view(pageName).substr(hash + 1, slash - hash - 1));
  std::string language = pageName.substr(slash + 1);
  // The description is indexed by this number, so one past the end, or text that is no number,
  // must stop here.
  if (!number || *number >= puzzlePages.size()) return page;
  std::size_t puzzle = *number;
  const PuzzlePageDescription& d = puzzlePages[puzzle];
  // Colours the puzzle lacks go with their whole column.
  std::vector<std::pair<Element, std::string>> columns;
  for (Element element : windows_.Descendants(page)) {
    if (std::string name = windows_.NameOf(element); name.ends_with("Column")) columns.emplace_back(element, name);
  }
  // This loop only ever hides. An active column whose colour is present is set active again, which
  // changes nothing.
  for (const char* colour : kDigitColours) {
    bool present = std::find(d.colours.begin(), d.colours.end(), colour) != d.colours.end();
    for (const auto& [element, name] : columns) {
      // What is hidden already (with a column around it) stays so.
      if (name == std::string(colour) + "Column" && windows_.IsActive(element)) windows_.SetActive(element, present);
    }
  }
  // The lead word can differ in length between languages. One without its own entry uses the
  // English length; with neither, the boxes stay as they are.
  auto length = d.leadLength.find(language);
  if (length == d.leadLength.end()) length = d.leadLength.find("EN");
  Element lead = windows_.FindKind("PuzzleLead");
  if (length != d.leadLength.end() && lead != kNoElement) {
    auto boxes = windows_.InputBoxes(lead);
    // A negative length counts as 0 before the cast, and a length beyond the row is cut to the
    // boxes there are. With length 6 and 10 boxes, boxes 6 to 9 are hidden.
    const std::size_t shown = std::min(static_cast<std::size_t>(std::max(length->second, 0)), boxes.size());
    for (std::size_t i = shown; i < boxes.size(); ++i) windows_.SetActive(boxes[i], false);
    // The word's boxes stand in the middle of the row, under the caption.
    if (shown > 0 && shown < boxes.size()) {
      // Example: the row is at x 100 with width 400, the first box at 110, and the last shown box
      // at 260 with width 30. Then used is 260 + 30 - 110 = 180 and dx is 100 + (400 - 180) / 2 -
      // 110 = 100. The boxes now span 210 to 390, centred on the row's middle, 300.
      const float first = windows_.PositionOf(boxes.front()).x;
      const float used = windows_.PositionOf(boxes[shown - 1]).x + windows_.SizeOf(boxes[shown - 1]).width - first;
      const float dx = windows_.PositionOf(lead).x + (windows_.SizeOf(lead).width - used) / 2 - first;
      for (std::size_t i = 0; i < shown; ++i) windows_.MoveBy(boxes[i], dx, 0);
    }
  }
  // The puzzle's name heads the page; the colour names are texts.
  for (auto label : windows_.LabelsOf(page)) {
    std::string name = windows_.NameOf(label);
    // Labels with "PuzzleTXT" in their name are passed over, because they take the stored digits
    // from LoadPuzzlesValues() and not a translated text.
    if (name == "Label") windows_.SetText(label, PuzzleName(static_cast<int>(puzzle)));
    else if (name.find("PuzzleTXT") == std::string::npos) windows_.SetText(label, lr_.FindUIText(name));
  }
  return page;
}

// Looks up the key "puzzleName" plus the number, such as "puzzleName4". If that text is empty, the
// answer key's row at that position supplies the name; beyond the last row the result is empty.
std::string UIManager::PuzzleName(int puzzle) const {
  if (puzzle < 0) return {};
  // As the language writes it; the key's own otherwise.
  std::string written = lr_.FindUIText("puzzleName" + std::to_string(puzzle));
  if (!written.empty()) return written;
  return static_cast<std::size_t>(puzzle) < answers.size() ? answers[static_cast<std::size_t>(puzzle)].name : "";
}

void UIManager::LoadPuzzlesValues() {
  auto digits = aws_.GetPuzzle(gs_.GetCurrentPuzzle());
  // Fewer stored digits are padded with empty strings, so digits[i] exists for each colour and a
  // missing digit clears its label.
  digits.resize(5);
  for (auto label : windows_.SceneLabels()) {
    std::string name = windows_.NameOf(label);
    for (std::size_t i = 0; i < kDigitColours.size(); ++i) {
      if (name == std::string(kDigitColours[i]) + "PuzzleTXT") windows_.SetText(label, digits[i]);
    }
  }
  LoadLeadValues(aws_.PuzzleLeadLoader(gs_.GetCurrentPuzzle()));
  // Accepts kNoElement, so no test is needed here when no page is open.
  ShowSolvedState(windows_.FindKind("Puzzle"));
}

// The two arguments are the stored values from before the change. A field that still shows its
// former value was not edited and may take the new one; anything else is the player's and stays.
void UIManager::RefreshPuzzle(const std::vector<std::string>& digitsBefore, const std::string& leadBefore) {
  Element page = windows_.FindKind("Puzzle");
  if (page == kNoElement) return;
  auto digits = aws_.GetPuzzle(gs_.GetCurrentPuzzle());
  digits.resize(5);
  // What the player is at stays as it is, changed or not.
  Element focused = windows_.Focused();
  // If "3" was stored before and "5" is stored now, a label showing "3" becomes "5", while one
  // where the player has typed "4" keeps it.
  for (auto label : windows_.SceneLabels()) {
    std::string name = windows_.NameOf(label);
    if (label == focused) continue;
    // digitsBefore is not padded as digits is, so its own size bounds the loop too.
    for (std::size_t i = 0; i < kDigitColours.size() && i < digitsBefore.size(); ++i) {
      if (name == std::string(kDigitColours[i]) + "PuzzleTXT" && windows_.Text(label) == digitsBefore[i]) {
        windows_.SetText(label, digits[i]);
      }
    }
  }
  // The lead boxes go together: one typed into keeps them all.
  if (Element lead = windows_.FindKind("PuzzleLead"); lead != kNoElement) {
    auto boxes = windows_.InputBoxes(lead);
    auto before = BoxTextsOfLead(leadBefore);
    // A lead never typed is stored without boxes: every box was empty.
    if (before.empty()) before.assign(boxes.size(), "");
    // With more boxes than former texts the rest cannot be compared, so the lead counts as edited
    // and is left alone.
    bool untouched = boxes.size() <= before.size();
    // The first box that differs ends this loop and also keeps the next one from writing anything.
    for (std::size_t i = 0; untouched && i < boxes.size(); ++i) untouched = windows_.InputText(boxes[i]) == before[i];
    // The box the player is at keeps what it shows; the others follow.
    auto texts = BoxTextsOfLead(aws_.PuzzleLeadLoader(gs_.GetCurrentPuzzle()));
    // Boxes beyond the newly stored texts keep what they show.
    for (std::size_t i = 0; untouched && i < boxes.size() && i < texts.size(); ++i) {
      if (boxes[i] != focused) windows_.SetInputText(boxes[i], texts[i]);
    }
  }
  // The stamp follows the stored digits, so it is brought up to date even when each field was left
  // alone.
  ShowSolvedState(page);
}

void UIManager::LoadLeadValues(const std::string& leadText) {
  auto texts = BoxTextsOfLead(leadText);
  Element lead = windows_.FindKind("PuzzleLead");
  // A lead without box texts writes nothing; the boxes keep what the template gave them.
  if (texts.empty() || lead == kNoElement) return;
  auto boxes = windows_.InputBoxes(lead);
  for (std::size_t i = 0; i < boxes.size() && i < texts.size(); ++i) windows_.SetInputText(boxes[i], texts[i]);
}

// Compares the entry with the answer key and shows a notice either way. Nothing is stored here or
// in ConfirmSavePuzzle(); the return value tells the caller whether the entry was accepted.
bool UIManager::ValidatePuzzle(const std::string& green, const std::string& yellow, const std::string& blue,
                               const std::string& red, const std::string& black) {
  int wrong = 0;
  // The names fix the order green, yellow, blue, red, black, in which the digits are compared and
  // handed on.
  const std::array<std::string, 5> entered{green, yellow, blue, red, black};
  for (const Answer& row : answers) {
    // A puzzle without a row in the key leaves wrong at 0. The entry is accepted, and
    // ConfirmSavePuzzle() answers with the plain "puzzleSaved" text.
    if (row.id == gs_.GetCurrentPuzzle()) wrong = WrongDigits(row, entered);
  }
  if (wrong == 0) {
    ConfirmSavePuzzle(entered);
    return true;
  }
  OpenMessage(templates_.badEntryWindow, EntryText{});
  return false;
}

void UIManager::ConfirmSavePuzzle(const std::array<std::string, 5>& entered) {
  const Answer* key = nullptr;
  for (const Answer& row : answers) {
    if (row.id == gs_.GetCurrentPuzzle()) key = &row;
  }
  // With no key there is nothing to judge the digits by, so the notice says only that they are
  // saved.
  if (!key) {
    OpenMessage(templates_.badEntryWindow, EntryText::SpecialKey("puzzleSaved"));
    return;
  }
  SaveNoticeTexts texts{lr_.FindUIText("puzzleSaved"), lr_.FindUIText("puzzleSolved"),
                        lr_.FindUIText("puzzleDigitsEmpty")};
  // The notice is already composed and translated. Passed as a key, it would be looked up instead
  // of shown.
  OpenMessage(templates_.badEntryWindow, EntryText::Verbatim(SavedPuzzleNotice(*key, entered, texts)));
}

void UIManager::ShowSolvedState(Element page) {
  if (page == kNoElement) return;
  int puzzle = gs_.GetCurrentPuzzle();
  if (Element stamp = windows_.ChildByName(page, "puzzleSolvedStamp"); stamp != kNoElement) {
    windows_.SetText(stamp, lr_.FindUIText("puzzleSolvedStamp"));
    // Set both ways, so the stamp disappears again once the stored digits no longer match the key.
    windows_.SetActive(stamp, CheckPuzzleComplete(puzzle));
  }
  if (Element counts = windows_.ChildByName(page, "puzzleCountsIn"); counts != kNoElement) {
    // The space before "{0}" is treated while the placeholder is still in the text; once the
    // numeral is filled in, there would be nothing left to find.
    windows_.SetText(counts, FillPlaceholders(KeepWithWordBefore(lr_.FindUIText("puzzleCountsIn"), "{0}"),
                                              {MissionNumeral(ReportMissionOfPuzzle(puzzle))}));
  }
}

// ---- answer key and final report

bool UIManager::CheckPuzzleComplete(int v) {
  // Solved is worked out from the stored digits on each call and not kept as a flag, so a changed
  // digit counts at once. A puzzle without a row is never solved.
  auto stored = aws_.GetPuzzle(v);
  for (const Answer& row : answers) {
    if (row.id == v) return DifferingDigits(row, stored) == 0;
  }
  return false;
}

// One solved puzzle is enough for true. A mission without puzzles gives false.
bool UIManager::PuzzlesCheck(int sid) {
  for (const MissionPuzzle& p : PuzzlesOfMission(sid)) {
    if (CheckPuzzleComplete(p.puzzle)) return true;
  }
  return false;
}

std::string UIManager::TextResource(const std::string& path) {
  auto text = resources_.LoadTextResource(path);
  // A missing text is logged and becomes an empty string, so a report loses one paragraph but is
  // still built.
  if (!text) {
    logs_.Error("text resource " + path + " is missing");
    return {};
  }
  return *text;
}

std::string UIManager::MissionText(int mission, const std::string& name) {
  // For language "PL", mission 2 and the name "solvedPuzzle" the path is "PL/2/solvedPuzzle".
  return TextResource(lr_.GetLanguage() + "/" + std::to_string(mission) + "/" + name);
}

platform::CaseFile UIManager::CaseFileOf(int mission) {
  platform::CaseFile file;
  file.title = lr_.FindUIText("caseFileTitle");
  file.mission = lr_.FindUIText("missionOption" + std::to_string(mission));
  file.language = lr_.GetLanguage();
  std::string solved;
  for (const MissionPuzzle& p : PuzzlesOfMission(mission)) {
    if (!CheckPuzzleComplete(p.puzzle)) continue;
    // The separator goes in front of each text but the first, so the section neither begins nor
    // ends with a blank line.
    solved += (solved.empty() ? "" : "\n\n") + lr_.ReplaceTagBySprite(MissionText(mission, p.textName));
  }
  // A section with nothing in it is left out altogether, heading included.
  if (!solved.empty()) {
    file.sections.push_back({lr_.FindUIText("caseFileSolved"), MissionText(mission, "solvedPuzzle") + "\n\n" + solved});
  }
  auto [first, second] = aws_.GetAnswers(mission);
  std::string actions;
  // Mission 4 has a single action, so its second answer is replaced by an empty one, which the
  // next line skips. The stored ids double as the names of the text resources.
  for (const std::string& id : {first, mission == 4 ? std::string() : second}) {
    if (!id.empty()) actions += (actions.empty() ? "" : "\n\n") + lr_.ReplaceTagBySprite(MissionText(mission, id));
  }
  if (!actions.empty()) file.sections.push_back({lr_.FindUIText("caseFileActions"), actions});
  return file;
}

void UIManager::ShowFinalReport(int scenarioID, const std::string& finalStageID) {
  // The default for the stages not named below: they all get the puzzles report.
  const std::string* templateName = &templates_.puzzlesReportPrefab;
  if (finalStageID == "final") templateName = &templates_.finalReportPrefab;
  else if (finalStageID == "actions") templateName = &templates_.actionReportPrefab;
  else if (finalStageID == "review") templateName = &templates_.finalReportReviewPrefab;
  Element window = Open(*templateName, Placement::Content);
  if (window == kNoElement) return;
  Element bar = windows_.FirstScrollBar(window);
  if (bar != kNoElement) windows_.SetScrollValueSilently(bar, 1);
  lr_.SetFont();
  lr_.SetupUITXT();
  // Kept so that RefreshReport() can rebuild this window's text after stored data has changed.
  report_ = window;
  reportMission_ = scenarioID;
  reportStage_ = finalStageID;
  for (auto label : windows_.LabelsOf(window)) {
    std::string name = windows_.NameOf(label);
    if (name == "summary") {
      // Read before the label is overwritten. A refresh needs the bare heading; built from the
      // composed text, the report would contain itself.
      reportHeading_ = windows_.Text(label);
      windows_.SetText(label, ReportSummary(scenarioID, finalStageID, reportHeading_));
    } else if (name == "nextCase" && scenarioID == 4) {
      windows_.Rename(label, "exit");
    }
  }
}

// For "final" with solved puzzles and two actions the text is the solved heading, the puzzle
// texts, the report's own heading and both action texts, one blank line apart, with three line
// breaks at the end. With no puzzle solved it begins with the report's own heading.
std::string UIManager::ReportSummary(int mission, const std::string& stage, const std::string& heading) {
  std::string text = heading;
  // The actions report leaves the puzzles out, solved or not.
  const bool puzzles = stage != "actions" && PuzzlesCheck(mission);
  if (puzzles) {
    text = MissionText(mission, "solvedPuzzle");
    for (const MissionPuzzle& p : PuzzlesOfMission(mission)) {
      if (CheckPuzzleComplete(p.puzzle)) text += "\n\n" + lr_.ReplaceTagBySprite(MissionText(mission, p.textName));
    }
    text += "\n\n\n";
  }
  // The puzzles report comes before any action is chosen.
  if (stage != "final" && stage != "actions" && stage != "review") return text;
  auto [a0, a1] = aws_.GetAnswers(mission);
  // No first action means none was chosen, so the text ends with the puzzles or the heading.
  if (a0.empty()) return text;
  // One blank line between the solved puzzles and the actions; the bottom
  // margin comes once, at the end.
  while (!text.empty() && text.back() == '\n') text.pop_back();
  // The puzzles' heading took the top: the actions get theirs back.
  if (puzzles && !heading.empty()) text += "\n\n" + heading;
  text += "\n\n" + lr_.ReplaceTagBySprite(MissionText(mission, a0));
  // Mission 4 asks for one action only, so there is no second text to load.
  if (mission != 4) text += "\n\n" + lr_.ReplaceTagBySprite(MissionText(mission, a1));
  return text + "\n\n\n";
}

void UIManager::RefreshReport(const std::array<std::string, 2>& ticksBefore) {
  // report_ is not reset when its window closes, so the element must also be checked for being
  // alive.
  if (report_ == kNoElement || !windows_.IsAlive(report_)) return;
  if (reportStage_ == "questions") {
    auto ticks = aws_.GetAnswers(reportMission_);
    // What the player ticked or unticked stands; stored ticks that stayed leave the toggles alone.
    if (ticks == ticksBefore || TicksShown() != ticksPut_) return;
    for (Element toggle : windows_.Toggles()) {
      if (windows_.WindowOf(toggle) != report_) continue;
      std::string name = windows_.NameOf(toggle);
      // An unused answer is an empty string. Without the test for an empty name, a nameless toggle
      // would match it and be ticked.
      windows_.SetOn(toggle, !name.empty() && (name == ticks[0] || name == ticks[1]));
    }
    // The new state becomes the baseline; otherwise the next refresh would take these ticks for
    // the player's and stop.
    ticksPut_ = TicksShown();
    // Whether the other toggles accept a tick depends on how many are on, so this is worked out
    // again after the change.
    countTicked();
    return;
  }
  for (auto label : windows_.LabelsOf(report_)) {
    if (windows_.NameOf(label) != "summary") continue;
    std::string text = ReportSummary(reportMission_, reportStage_, reportHeading_);
    if (text != windows_.Text(label)) windows_.SetText(label, text);
  }
}

// The names come in the order of Toggles(). ticksPut_ is filled by this same method, so the two
// lists can be compared directly.
std::vector<std::string> UIManager::TicksShown() {
  std::vector<std::string> on;
  for (Element toggle : windows_.Toggles()) {
    if (windows_.WindowOf(toggle) == report_ && windows_.IsOn(toggle)) on.push_back(windows_.NameOf(toggle));
  }
  return on;
}

std::string UIManager::QuestionStageTemplate(int scenarioID) const {
  auto pick = [scenarioID](const std::vector<std::string>& array) {
    // Missions count from 1 and the array from 0: mission 2 takes entry 1. Out of range gives an
    // empty name.
    return scenarioID >= 1 && scenarioID <= static_cast<int>(array.size()) ? array[static_cast<std::size_t>(scenarioID - 1)]
                                                                           : std::string();
  };
  if (lr_.GetLanguage() == "RU") return pick(templates_.finalReportQuestionPrefabRU);
  if (lr_.GetLanguage() == "UA") return pick(templates_.finalReportQuestionPrefabUA);
  return pick(templates_.finalReportQuestionStagePrefabs);
}

void UIManager::FinalReportQuestionsStage(int scenarioID, const std::string& ln) {
  Element window = Open(QuestionStageTemplate(scenarioID), Placement::Content);
  if (window == kNoElement) return;
  lr_.SetFont();
  // The question comes in the language passed as ln, while the template was chosen by the
  // resolver's own language.
  std::string question = TextResource(ln + "/" + std::to_string(scenarioID) + "/FRS1");
  lr_.SetupUITXT();
  for (auto label : windows_.LabelsOf(window)) {
    // Written after SetupUITXT(), so that the question is what remains in the label.
    if (windows_.NameOf(label) == "summary") windows_.SetText(label, question);
  }
  report_ = window;
  reportMission_ = scenarioID;
  reportStage_ = "questions";
  // The baseline for RefreshReport(): as long as the toggles still match it, the player has not
  // touched them.
  ticksPut_ = TicksShown();
}

// ---- action ticks

int UIManager::countTicked() {
  auto toggles = windows_.Toggles();
  int on = 0;
  for (auto toggle : toggles) on += windows_.IsOn(toggle) ? 1 : 0;
  // With a requirement of 2, the second tick makes this true and the unticked toggles are
  // disabled. Unticking one brings the count to 1 and enables them again.
  bool full = on >= RequiredTicks(gs_.GetCurrentScenario());
  // Ticked toggles stay enabled at the limit, or the player could not take a choice back.
  for (auto toggle : toggles) windows_.SetEnabled(toggle, !full || windows_.IsOn(toggle));
  // The toggles that take no more ticks say why.
  if (Element stage = windows_.FindKind("FinalReport"); stage != kNoElement) {
    for (const char* name : {"tickLimit", "tick1Limit"}) {
      Element note = windows_.ChildByName(stage, name);
      // A template need not carry both notes; the one it lacks is skipped.
      if (note == kNoElement) continue;
      windows_.SetText(note, lr_.FindUIText(name));
      windows_.SetActive(note, full);
    }
  }
  return on;
}

void UIManager::ShowTickedInfo() {
  OpenMessage(templates_.badEntryWindow, EntryText::SpecialKey(gs_.GetCurrentScenario() == 4 ? "tick1More" : "tickMore"));
}

void UIManager::SaveTicked() {
  std::vector<std::string> ticked;
  for (auto toggle : windows_.Toggles()) {
    // A toggle's name is the id of its action. The same id later picks the action's text and finds
    // the toggle again in RefreshReport().
    if (windows_.IsOn(toggle)) ticked.push_back(windows_.NameOf(toggle));
  }
  int mission = gs_.GetCurrentScenario();
  auto [first, second] = TickedIds(mission, ticked);
  aws_.SaveTickedAWS(std::to_string(mission), first, second);
  // Closed last, because the ticks are read from the toggles in this window.
  CloseFirst("FinalReport");
}

// ---- case end

void UIManager::ShowWinScreen() {
  CloseAll();
  Element window = Open(templates_.winScreenPrefab, Placement::Content);
  if (window == kNoElement) return;
  // Must come before SetupUITXT() below, so that title and text are those of the mission just
  // finished.
  RenameForMission(window, {"winTitle", "winText"});
  lr_.SetFont();
  // There is no mission after the last one.
  if (gs_.GetCurrentScenario() == 4) {
    Element next = windows_.ChildByName(window, "Button");
    if (next != kNoElement) windows_.Destroy(next);
  }
  lr_.SetupUITXT();
}

// The one place that maps a placement to parent, position and input. Screen and Content share the
// container's position, but a Screen becomes a child of the canvas and a Content window a child of
// the container.
Element UIManager::Open(const std::string& templateName, Placement placement) {
  using Input = platform::WindowLayer::Input;
  Element canvas = windows_.Canvas();
  Element root = kNoElement;
  switch (placement) {
    // A message asks for an answer: nothing beneath it may react meanwhile.
    case Placement::Message:
      root = windows_.Open(templateName, windows_.PositionOf(canvas), canvas, Input::Exclusive);
      break;
    case Placement::Screen:
      root = windows_.Open(templateName, windows_.PositionOf(container), canvas, Input::Shared);
      break;
    case Placement::Content:
      root = windows_.Open(templateName, windows_.PositionOf(container), container, Input::Shared);
      break;
  }
  // The hook runs before the caller fills the labels, so it sees the window with the template's
  // own names and texts.
  if (root != kNoElement && windowOpened_) windowOpened_(root);
  return root;
}

// Overwrites each label, including those that hold a number or a name, so special texts have to be
// written after this call.
void UIManager::FillByName(Element window) {
  for (auto label : windows_.LabelsOf(window)) windows_.SetText(label, lr_.FindUIText(windows_.NameOf(label)));
}

Element UIManager::OpenMessage(const std::string& templateName, const EntryText& entry,
                               const std::function<void(Element, bool)>& beforeFill) {
  Element window = Open(templateName, Placement::Message);
  if (window == kNoElement) return window;
  lr_.SetFont();
  for (auto label : windows_.LabelsOf(window)) {
    std::string name = windows_.NameOf(label);
    // Only the "entryError" label takes the entry. In the ByName form it falls through and is
    // filled like the other labels.
    if (name == "entryError" && entry.form != EntryText::Form::ByName) {
      // Called before the text is set, so the callback still sees what the template holds.
      if (beforeFill) beforeFill(label, true);
      switch (entry.form) {
        case EntryText::Form::SpecialKey:
          // The label keeps its name here, so a later fill by name would replace this text. The
          // Rename form below avoids that by giving the label the key as its name.
          windows_.SetText(label, lr_.FindUIText(entry.value));
          break;
        case EntryText::Form::Rename:
          windows_.Rename(label, entry.value);
          windows_.SetText(label, lr_.FindUIText(entry.value));
          break;
        case EntryText::Form::Verbatim:
          windows_.SetText(label, entry.value);
          break;
        case EntryText::Form::ByName:
          // Cannot be reached because of the test above; it is listed so that the switch covers
          // the form.
          break;
      }
      continue;
    }
    if (beforeFill) beforeFill(label, false);
    windows_.SetText(label, lr_.FindUIText(name));
  }
  return window;
}

Element UIManager::OpenScreen(const std::string& templateName) {
  // An account screen replaces what is open, unlike a message, which lies over it.
  CloseAll();
  Element window = Open(templateName, Placement::Screen);
  if (window == kNoElement) return window;
  lr_.SetFont();
  lr_.SetupUITXT();
  return window;
}

void UIManager::CloseFirst(std::string_view kind) {
  // Having no such window is normal: CloseAll() asks for several kinds that may not be open.
  Element window = windows_.FindKind(kind);
  if (window != kNoElement) windows_.Destroy(window);
}

void UIManager::CloseEvery(std::string_view kind) {
  for (auto window : windows_.FindAllKind(kind)) windows_.Destroy(window);
}

// Over the whole canvas, taking all input: while a request runs, nothing
// may start another one or wipe the form its answer belongs to.
void UIManager::ShowLoadingCircle() { Open(templates_.loadingCirclePrefab, Placement::Message); }

// Each ShowLoadingCircle() opens another circle, so closing just the first could leave one that
// still takes the input.
void UIManager::CloseLoadingCircle() { CloseEvery("CircleLoader"); }

// Closes the kinds listed and no others. A loading circle is not among them, so the circle of a
// running request is not closed from here.
void UIManager::CloseAll() {
  CloseEvery("FinalReport");
  CloseFirst("Puzzles");
  CloseFirst("Recordings");
  CloseFirst("Solution");
  CloseEvery("BadEntry");
  CloseEvery("CaseFileMenu");
}

void UIManager::ShowLoginScreen() { OpenScreen(templates_.loginPrefab); }
void UIManager::ShowRegisterScreen() { OpenScreen(templates_.registerPrefab); }
void UIManager::ShowChangeIDScreen() {
  Element screen = OpenScreen(templates_.changeIDPrefab);
  // The ID of this device's account, to be read off and typed on another one.
  for (auto box : windows_.InputBoxes(screen)) {
    if (windows_.NameOf(box) == "playerIDDisplay") windows_.SetInputText(box, gs_.GetUserID());
  }
  FillAccountLines(screen);
  // With nobody signed in there is no account to delete.
  if (gs_.GetUserID().empty()) {
    for (Element element : windows_.Descendants(screen)) {
      // The delete button is recognised by its click action, not by its name, so this string must
      // equal the one in the template exactly.
      if (windows_.Property(element, "onClick") == "ClickButton delete user") windows_.SetActive(element, false);
    }
  }
}

void UIManager::FillAccountLines(Element screen) {
  // Who is signed in, as far as the sign-in answer told; after a restart only the ID is known.
  const std::string name = gs_.GetUserName(), email = gs_.GetUserEmail();
  std::string holder = name.empty() || email.empty() || name == email ? name + email : name + " \u00B7 " + email;
  for (Element label : windows_.LabelsOf(screen)) {
    const std::string labelName = windows_.NameOf(label);
    if (labelName == "signedInAs") {
      // With nobody known the line is emptied; the text would otherwise read as a sentence without
      // a holder.
      windows_.SetText(label, holder.empty() ? std::string() : FillPlaceholders(lr_.FindUIText("signedInAs"), {holder}));
    } else if (labelName == "backToLogin" && !gs_.GetUserID().empty()) {
      // The label keeps its name, so a fill by name puts the usual wording back until this method
      // runs again.
      windows_.SetText(label, lr_.FindUIText("useAnotherAccount"));
    }
  }
}

void UIManager::RefreshAccountLines() {
  // A language switch fills every label by its name, which would leave the placeholder bare.
  for (Element label : windows_.SceneLabels()) {
    // The "signedInAs" label marks a screen with account lines; its whole window is done again,
    // the "backToLogin" label included.
    if (windows_.NameOf(label) == "signedInAs") FillAccountLines(windows_.WindowOf(label));
  }
}

void UIManager::ShowSettingsMenu(bool soundOn) {
  // Closed first, so that a second call leaves one menu with the current sound state and not two
  // on top of each other.
  CloseSettingsMenu();
  Element menu = Open(templates_.settingsMenuPrefab, Placement::Message);
  if (menu == kNoElement) return;
  lr_.SetFont();
  FillByName(menu);
  for (Element toggle : windows_.Toggles()) {
    // Toggles() is not limited to this menu. Without the window test, the action ticks of a
    // question stage beneath it would be switched as well.
    if (windows_.WindowOf(toggle) == menu) windows_.SetOn(toggle, soundOn);
  }
}

void UIManager::ShowCaseFileMenu() {
  // Over what is open, which stays until an entry is chosen.
  CloseCaseFileMenu();
  Element menu = Open(templates_.caseFileMenuPrefab, Placement::Message);
  if (menu == kNoElement) return;
  lr_.SetFont();
  FillByName(menu);
}

// Does nothing unless the settings menu is open. It has to follow ShowSettingsMenu(), whose fill
// by name writes to the value label too.
void UIManager::ShowTextSize(int percent) {
  Element menu = windows_.FindKind("SettingsMenu");
  if (menu == kNoElement) return;
  for (Element label : windows_.LabelsOf(menu)) {
    // A no-break space keeps the sign with its number.
    if (windows_.NameOf(label) == "textSizeValue") windows_.SetText(label, std::to_string(percent) + "\u00A0%");
  }
}

void UIManager::ShowNoInternetError(bool offerOffline) {
  OpenMessage(offerOffline ? templates_.noInternetOfflineWindow : templates_.badEntryWindow, EntryText::SpecialKey("noInternet"), [this](Element label, bool isEntry) {
    // The entry is logged as fixed words, the other labels with their name and the text they had
    // before the fill.
    logs_.Info(isEntry ? std::string("NO INTERNET") : windows_.NameOf(label) + windows_.Text(label));
  });
}

void UIManager::ShowLoginError(const std::string& errorText) {
  OpenMessage(templates_.badEntryWindow, EntryText::Verbatim(errorText));
}
void UIManager::PasswordNotMatch() { OpenMessage(templates_.badEntryWindow, EntryText::Rename("passwordNotMatch")); }
void UIManager::ShowIDNotValid() { OpenMessage(templates_.badEntryWindow, EntryText::SpecialKey("idNotValid")); }
void UIManager::ShowEnterIDInfo() { OpenMessage(templates_.badEntryWindow, EntryText::SpecialKey("whereIsID")); }
void UIManager::ShowEnterIDPopup() { OpenMessage(templates_.enterIDPrefab, EntryText::SpecialKey("enterPlayerInfo")); }
void UIManager::NoAccesToFinalReport() { OpenMessage(templates_.badEntryWindow, EntryText::Rename("noFinalReport")); }
void UIManager::ShowLinkNotOpened(const std::string& address) {
  // The address is put into the translated sentence first, so the result is passed as finished
  // text and not as a key.
  OpenMessage(templates_.badEntryWindow, EntryText::Verbatim(FillPlaceholders(lr_.FindUIText("linkNotOpened"), {address})));
}

void UIManager::ShowLoginConfirm(const std::string& text) {
  OpenMessage(templates_.infoWindowPrefab, EntryText::Verbatim(text));
}

void UIManager::DeleteUserQuestion() {
  Element window = Open(templates_.questionWindow, Placement::Message);
  if (window == kNoElement) return;
  lr_.SetFont();
  for (auto label : windows_.LabelsOf(window)) {
    // The same question window serves several questions. The new name must be set before
    // FillByName(), which looks the text up by it.
    if (windows_.NameOf(label) == "areYouSure") windows_.Rename(label, "noWayOut");
  }
  FillByName(window);
}

void UIManager::ResetQuestion() {
  Element window = Open(templates_.questionWindow, Placement::Message);
  if (window == kNoElement) return;
  lr_.SetFont();
  // "Are you sure?" alone would not say what is lost.
  for (auto label : windows_.LabelsOf(window)) {
    if (windows_.NameOf(label) == "areYouSure") windows_.Rename(label, "resetCampaignQuestion");
  }
  FillByName(window);
}

// ---- reference windows

void UIManager::OpenSolutions() {
  Element window = Open(templates_.solutions, Placement::Content);
  if (window == kNoElement) return;
  lr_.SetFont();
  for (auto label : windows_.LabelsOf(window)) {
    // "cardNr" is emptied and "solution" keeps the template's content; the remaining labels are
    // filled by name.
    std::string name = windows_.NameOf(label);
    // Nothing is named before a number is typed.
    if (name == "cardNr") windows_.SetText(label, "");
    else if (name != "solution") windows_.SetText(label, lr_.FindUIText(name));
  }
}

void UIManager::ShowInstructions(const std::string& type) {
  // Any type other than "puzzles" or "hints" gets the recordings instructions.
  const std::string* chosen = &templates_.recordingsInstructionPrefab;
  if (type == "puzzles") chosen = &templates_.puzzlesInstructionPrefab;
  else if (type == "hints") chosen = &templates_.hintsInstructionPrefab;
  // A link in one instruction window leads to the next in its place.
  CloseEvery("Instructions");
  Element window = Open(*chosen, Placement::Message);
  if (window == kNoElement) return;
  lr_.SetFont();
  FillByName(window);
}

void UIManager::ShowErrataScreen() {
  CloseAll();
  const std::string language = lr_.GetLanguage();
  const std::string* chosen = &templates_.errataScreenPrefab;
  if (language == "PL") chosen = &templates_.errataPLScreenPrefab;
  else if (language == "RU") chosen = &templates_.errataRUprefab;
  else if (language == "DE") {
    // German has one errata screen per mission, so mission 1 takes entry 0; the other languages
    // use one screen for all missions.
    int entry = gs_.GetCurrentScenario() - 1;
    // A mission without a screen is logged and nothing opens; the windows closed above stay
    // closed.
    if (entry < 0 || entry >= static_cast<int>(templates_.errataDEPrefabs.size())) {
      logs_.Error("no errata screen for mission " + std::to_string(entry + 1) + " in DE");
      return;
    }
    chosen = &templates_.errataDEPrefabs[static_cast<std::size_t>(entry)];
  }
  if (Open(*chosen, Placement::Content) == kNoElement) return;
  lr_.SetupUITXT();
  lr_.SetFont();
}

void UIManager::ShowErrataCard(int cardIndex) {
  Element window = Open(templates_.badEntryWindow, Placement::Message);
  if (window == kNoElement) return;
  for (auto label : windows_.LabelsOf(window)) {
    std::string name = windows_.NameOf(label);
    // For card 3 the entry takes the key "errataTXT3", while the other labels are filled by their
    // own names.
    windows_.SetText(label, lr_.FindUIText(name == "entryError" ? "errataTXT" + std::to_string(cardIndex) : name));
  }
  lr_.SetFont();
}

void UIManager::ShowErrataInfo() {
  Element window = Open(templates_.errataInfoPrefab, Placement::Message);
  if (window == kNoElement) return;
  lr_.SetFont();
  FillByName(window);
}

// ---- recordings

void UIManager::ShowRecordings() {
  Element window = Open(templates_.recordings, Placement::Content);
  if (window == kNoElement) return;
  lr_.SetFont();
  FillByName(window);
}

// Opens a small notice as a child of the Recordings window, moved by `down` from its position.
// Returns kNoElement when that window is not open or the template does not open.
Element UIManager::OpenInRecordings(const std::string& templateName, float down) {
  Element owner = windows_.FindKind("Recordings");
  if (owner == kNoElement) {
    logs_.Error("no templates_.recordings window to open " + templateName + " in");
    return kNoElement;
  }
  platform::Position at = windows_.PositionOf(owner);
  at.y += down;
  at.z = 0;
  // The field stays usable beside it: the player may type the next code.
  Element window = windows_.Open(templateName, at, owner, platform::WindowLayer::Input::Shared);
  if (window == kNoElement) return window;
  // Opened without Open(), so the hook is called here, as in OpenPuzzlePage().
  if (windowOpened_) windowOpened_(window);
  lr_.SetFont();
  // The root's label is named by its key ("recordNotFound", "loadingVideo");
  // the percentage is written by the window's own behaviour.
  for (Element label : windows_.LabelsOf(window)) {
    std::string name = windows_.NameOf(label);
    if (name != "progress") windows_.SetText(label, lr_.FindUIText(name));
  }
  return window;
}

void UIManager::ShowVideoNotFound() { OpenInRecordings(templates_.videoNotFoundPrefab, 800); }

void UIManager::ShowVideoLoadingInfo() { OpenInRecordings(templates_.loadingVideoInfoPrefab, 840); }



}  // namespace kerrow
