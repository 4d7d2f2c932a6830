#pragma once
// What the account client shows, implemented by the window manager of the
// running scene.

#include <string>

namespace kerrow {

class AccountWindows {
 public:
  virtual ~AccountWindows() = default;
  // A message window showing `text` as it is.
  virtual void ShowLoginError(const std::string& text) = 0;
  // The window that confirms a sign-in, showing `text`.
  virtual void ShowLoginConfirm(const std::string& text) = 0;
  virtual void ShowLoginScreen() = 0;
  virtual void CloseLoadingCircle() = 0;
};

}  // namespace kerrow
