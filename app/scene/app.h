#pragma once
// The app: composes the objects that live for the whole run and, for each
// scene, its window manager, account client, behaviours and button
// handlers. Driven by the platform's frame loop and the window layer's
// events, on one thread.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/account_service.h"
#include "case/behaviour.h"
#include "case/dropdown.h"
#include "core/game_state.h"
#include "core/player_prefs_controller.h"
#include "core/settings.h"
#include "platform/platform.h"
#include "progress/aws_resources_controller.h"
#include "scene/content.h"
#include "scene/scene_windows.h"
#include "text/language_resolver.h"

namespace kerrow {

class Buttons;
class DownloadFromBucket;

class App : public platform::WindowEvents {
 public:
  static constexpr int kStartScene = 0;
  static constexpr int kCaseScene = 1;
  static constexpr double kSaveNoticeSeconds = 60;
  static constexpr double kLiveNoteSeconds = 6;

  // Every pointer of `platform` must outlive the app.
  App(platform::Platform platform, Settings settings, Content content);
  // Every name a template's `behaviours` may give, for the content check.
  static std::vector<std::string> BehaviourNames();
  // Objects the code finds by name, by the manifest field of the templates
  // that must hold them (every file of an array field).
  struct TemplateLookup {
    std::string field;
    std::string object;
  };
  static std::vector<TemplateLookup> TemplateLookups();
  ~App() override;

  // Loads the start scene.
  void Start();
  // One frame: a pending scene change, the saves and requests, then behaviours.
  void Frame(double deltaSeconds, const platform::FrameInput& input);

  void OnClick(platform::Element element, const std::string& binding) override;
  void OnToggle(platform::Element element, bool on, const std::string& binding) override;
  void OnValueChanged(platform::Element dropdown, int value) override;
  void OnDropdownPress(platform::Element dropdown, bool primaryButton) override;

  // Whether the case is played on the held record, its saves not yet taken.
  bool PlayingOffline() const { return offline_; }
  // Whether the case scene holds an open change stream.
  bool LiveConnected() const;
  // What the composition root and the tests look at.
  int ActiveSceneIndex() const { return sceneIndex_; }
  GameState& gameState() { return gameState_; }
  LanguageResolver& languageResolver() { return resolver_; }
  AWSResourcesController& progress() { return progress_; }
  AccountService& accountService() { return service_; }
  // The running scene's window manager (null between scenes).
  UIManager* ui();
  // Requests of the running scene whose completion has not run yet.
  std::size_t PendingRequests() const;

 private:
  struct Scene;

  void LoadScene(int index);
  void AttachBehaviours(platform::Element root);
  void DropDeadObjects();
  Buttons& ButtonsFor(platform::Element element);
  InputVideo* FirstInputVideo();
  // The first behaviour of the scene of type T for which `wanted` holds.
  template <typename T, typename Pred>
  T* FindBehaviour(Pred wanted);
  Dropdown* SceneDropdown();
  void ShowSaveRetrying();
  void ShowOfflineBanner();
  // Says for a moment, without blocking anything, what another phone changed.
  void ShowLiveNote(const AWSResourcesController::LiveChange& change);
  void FadeLiveNote(double deltaSeconds);
  // The no-internet window; with a record held for `storedId` it offers offline play.
  void ShowNoInternet(const std::string& storedId);
  void PlayOffline();

  platform::Platform platform_;
  Settings settings_;
  std::string recordingsBase_;  // "" when the setting is refused
  std::unique_ptr<DownloadFromBucket> downloadFromBucket_;  // the text bundle sync, from the first start scene on
  Content content_;
  std::vector<std::string> clickSounds_;
  PlayerPrefsController prefs_;
  GameState gameState_;
  LanguageResolver resolver_;
  AccountService service_;
  SceneWindows sceneWindows_;
  AWSResourcesController progress_;

  int sceneIndex_ = -1;
  std::optional<int> pendingScene_;
  bool startWhenRecordHeld_ = false;
  std::string offlineCandidate_;  // the stored account the no-internet window offered
  bool offline_ = false;          // playing on the held record until a save lands
  int landedBeforeOffline_ = 0;
  std::unique_ptr<Scene> scene_;
  platform::FrameInput frameInput_;  // of the running frame, for the pointer widgets
};

}  // namespace kerrow
