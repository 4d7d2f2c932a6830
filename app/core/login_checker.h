#pragma once
// Start of the start scene: settles the language, tests the network, and
// either opens the sign-in screen or takes the stored account.

#include <string>

namespace kerrow {

class App;

class LoginChecker {
 public:
  explicit LoginChecker(App& app) : app_(app) {}
  void Start();

  std::string id;

 private:
  void SetLanguage();
  void SetID();

  App& app_;
};

// The code of one of the nine languages for a device language named in
// English; "EN" for any other.
std::string LanguageCodeForDevice(const std::string& languageName);

}  // namespace kerrow
