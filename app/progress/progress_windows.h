#pragma once
// What the progress record operations show, implemented by the window
// manager of the running scene.

#include <string>

namespace kerrow {

class ProgressWindows {
 public:
  virtual ~ProgressWindows() = default;
  virtual void CloseAll() = 0;
  virtual void CloseLoadingCircle() = 0;
  // A message window showing `text` as it is.
  virtual void ShowLoginError(const std::string& text) = 0;
  virtual void ShowIDNotValid() = 0;
  virtual void NoAccesToFinalReport() = 0;
};

}  // namespace kerrow
