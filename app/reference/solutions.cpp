/*
 * Turns a typed card number into a text key and reveals its solution in two presses. How far the
 * reveal has come is kept in the window's own labels, not in a field: Reveal reads them through
 * Shown, compares them with what a first press would have written, and writes the next step
 * through Fill. Another card or a not-found text in between starts the question over.
 */
#include "reference/solutions.h"

#include <algorithm>
#include <array>

namespace kerrow {

namespace {

constexpr std::array<std::string_view, 25> kSolutionKeys{
    "introSolution", "100", "101", "104", "108", "115", "121", "123", "205", "206", "208", "210", "212",
    "215",           "304", "311", "314", "401", "402", "403", "404", "405", "407", "411", "416"};

void RemoveAll(std::string& text, std::string_view what) {
  // Searching on from the cut, not behind it, removes runs such as two spaces in a row. An empty
  // `what` would be found at the same place forever.
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
}

}  // namespace

bool IsSolutionKey(std::string_view key) {
  return std::find(kSolutionKeys.begin(), kSolutionKeys.end(), key) != kSolutionKeys.end();
}

std::string SolutionKey(std::string_view entered) {
  std::string key(entered);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // The order matters only for "§": its UTF-8 bytes go before the rest.
  for (std::string_view what : {"\xC2\xA7", " ", "?", "$", "&", "b"}) RemoveAll(key, what);
  // Comes after the removal, so that "in tro?" is already "intro" here. A typed "introSolution"
  // has been lower-cased by now and matches no key.
  if (key == "intro") key = "introSolution";
  return key;
}

void Solutions::ShowSolution(std::string_view entered) {
  std::string key = SolutionKey(entered);
  if (IsSolutionKey(key)) Reveal(key, "#" + key);
  else Fill("#" + key, lr_.FindUIText("solutionNotFound"));
}

void Solutions::ShowIntroSolution() { Reveal("introSolution", "#" + lr_.FindUIText("showIntroSolution")); }

void Solutions::Reveal(const std::string& key, const std::string& cardNr) {
  // The window itself holds the first step: the card named, the question asked.
  const std::string ask = lr_.FindUIText("solutionAskAgain");
  std::string shownNr, shownText;
  if (!Shown(shownNr, shownText)) return;
  // Once the solution is shown the label no longer holds the question, so a third press for the
  // same card asks again.
  if (shownNr == cardNr && shownText == ask) Fill(cardNr, lr_.FindUIText("solution") + " " + lr_.FindUIText(key));
  else Fill(cardNr, ask);
}

bool Solutions::Shown(std::string& cardNr, std::string& solution) {
  platform::Element window = windows_.FindKind("Solution");
  if (window == platform::kNoElement) return false;
  for (auto label : windows_.LabelsOf(window)) {
    std::string name = windows_.NameOf(label);
    if (name == "cardNr") cardNr = windows_.Text(label);
    else if (name == "solution") solution = windows_.Text(label);
  }
  return true;
}

void Solutions::Fill(const std::string& cardNr, const std::string& solution) {
  platform::Element window = windows_.FindKind("Solution");
  if (window == platform::kNoElement) return;
  for (auto label : windows_.LabelsOf(window)) {
    std::string name = windows_.NameOf(label);
    if (name == "cardNr") windows_.SetText(label, cardNr);
    else if (name == "solution") windows_.SetText(label, solution);
  }
}

}  // namespace kerrow
