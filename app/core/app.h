#pragma once
// The app: owns the objects that live for the whole run and the current
// scene with its window manager, behaviours and button handlers. Driven by
// the platform's frame loop and the window layer's events, on one thread.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/behaviour.h"
#include "core/buttons.h"
#include "core/game_state.h"
#include "core/login_checker.h"
#include "core/player_prefs_controller.h"
#include "core/settings.h"
#include "progress/aws_resources_controller.h"
#include "progress/cloud_saver.h"
#include "platform/device.h"
#include "platform/platform.h"
#include "text/language_resolver.h"

namespace kerrow {

class UIManager;

// What the app reads from its content at start.
struct Content {
  nlohmann::json manifest;  // templates/manifest.json
  std::string textTable;    // l18n.csv
  // Reads the manifest and the text table from the resource store; false
  // with `error` set when either is missing or malformed.
  static std::optional<Content> Load(platform::ResourceStore& resources, std::string& error);
  FontFamilies Fonts() const;
};

class App : public platform::WindowEvents {
 public:
  static constexpr int kStartScene = 0;
  static constexpr int kCaseScene = 1;

  App(platform::Platform platform, Settings settings, Content content);
  ~App() override;

  // Loads the start scene.
  void Start();
  // One frame: a pending scene change, then behaviours.
  void Frame(double deltaSeconds, const platform::FrameInput& input);

  // Loads the scene on the next frame, so the handler that asks for it
  // finishes in the scene it started in.
  void RequestScene(int index) { pendingScene_ = index; }
  int ActiveSceneIndex() const { return sceneIndex_; }

  void OnClick(platform::Element element, const std::string& binding) override;
  void OnToggle(platform::Element element, bool on, const std::string& binding) override;
  void OnValueChanged(platform::Element element, int value, const std::string& binding) override;

  const platform::Platform& platform() const { return platform_; }
  const Settings& settings() const { return settings_; }
  const Content& content() const { return content_; }
  PlayerPrefsController& prefs() { return prefs_; }
  GameState& gameState() { return gameState_; }
  LanguageResolver& languageResolver() { return resolver_; }
  UIManager* ui() { return ui_.get(); }
  LoginChecker* loginChecker() { return loginChecker_.get(); }
  AWSResourcesController* aws() { return &aws_; }
  AWSResourcesController& awsController() { return aws_; }
  KerrowServicesHandler* ksh() { return ksh_.get(); }
  CloudSaver& cloudSaver() { return cloudSaver_; }

  // The first live behaviour of the scene with this name, or null.
  Behaviour* FindBehaviour(const std::string& name);
  InputVideo* FirstInputVideo();

  // The start-up found a stored account ID; loads its progress.
  void LoadStoredUser(const std::string& id);

 private:
  void LoadScene(int index);
  void DestroyScene();
  void AttachBehaviours(platform::Element root);
  void DropDeadObjects();
  Buttons& ButtonsFor(platform::Element element);

  platform::Platform platform_;
  Settings settings_;
  Content content_;
  PlayerPrefsController prefs_;
  GameState gameState_;
  LanguageResolver resolver_;
  CloudSaver cloudSaver_;
  AWSResourcesController aws_;

  int sceneIndex_ = -1;
  std::optional<int> pendingScene_;
  std::unique_ptr<UIManager> ui_;
  std::unique_ptr<KerrowServicesHandler> ksh_;
  std::unique_ptr<LoginChecker> loginChecker_;
  std::vector<std::unique_ptr<Behaviour>> behaviours_;
  std::map<platform::Element, std::unique_ptr<Buttons>> buttons_;
};

}  // namespace kerrow
