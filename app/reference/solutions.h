#pragma once
// Card solutions: which text key a typed card number names, and the
// solutions window's two labels filled from it.

#include <string>
#include <string_view>

#include "platform/window_layer.h"
#include "text/language_resolver.h"

namespace kerrow {

// "introSolution" and the card numbers that have a solution text.
bool IsSolutionKey(std::string_view key);

// The entry lower-cased (ASCII letters), without any "§", " ", "?", "$",
// "&" or "b"; "intro" becomes "introSolution".
std::string SolutionKey(std::string_view entered);

class Solutions {
 public:
  Solutions(platform::WindowLayer& windows, LanguageResolver& lr) : windows_(windows), lr_(lr) {}

  // Shows the solution of the typed card number (or the not-found text) in
  // the topmost solutions window; nothing without one. A solution is
  // revealed in two steps, so that a mistyped number spoils nothing: the
  // first press names the card and asks to press again, a second press for
  // the same card shows its text.
  void ShowSolution(std::string_view entered);
  void ShowIntroSolution();

 private:
  void Reveal(const std::string& key, const std::string& cardNr);
  // The window's two texts, or false without a solutions window.
  bool Shown(std::string& cardNr, std::string& solution);
  void Fill(const std::string& cardNr, const std::string& solution);

  platform::WindowLayer& windows_;
  LanguageResolver& lr_;
};

}  // namespace kerrow
