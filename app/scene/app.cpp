/*
 * Runs the application one scene at a time. App holds what outlasts a scene, such as preferences,
 * game state, the account service and the progress, while App::Scene holds the windows, handlers
 * and behaviours that go with it. LoadScene builds a scene and attaches behaviours to elements by
 * name, and clicks reach the Buttons of the element's window through ButtonsFor. Code inside a
 * scene asks for another one through pendingScene_, which Frame acts on at its start: loading at
 * once would destroy objects still on the call stack.
 */
#include "scene/app.h"

#include "account/service_origin.h"

#include "account/change_watcher.h"
#include "account/kerrow_services_handler.h"
#include "case/answer.h"
#include "case/ui_manager.h"
#include "scene/account_session.h"
#include "scene/buttons.h"
#include "recordings/download_from_bucket.h"
#include "reference/behaviours.h"
#include "recordings/full_screen_player.h"
#include "recordings/offline_recordings.h"
#include "recordings/video_recordings.h"
#include "scene/login_checker.h"

namespace kerrow {

using platform::Element;
using platform::kNoElement;

namespace {

// Splits at commas and trims spaces, but no other white space. Blank items are dropped: " a b ,,
// c" gives "a b" and "c", and an empty text gives an empty list.
std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  std::string item;
  auto flush = [&] {
    auto first = item.find_first_not_of(' ');
    auto last = item.find_last_not_of(' ');
    if (first != std::string::npos) items.push_back(item.substr(first, last - first + 1));
    item.clear();
  };
  for (char c : text) {
    if (c == ',') flush();
    else item += c;
  }
  // The last item has no comma behind it that would have flushed it.
  flush();
  return items;
}

// A download's windows in the case scene: the progress window with its
// behaviour, messages through the window manager.
class SceneDownloadWindows : public DownloadWindows {
 public:
  SceneDownloadWindows(UIManager& ui, platform::WindowLayer& windows, std::function<LoadingVideoInfo*()> progress)
      : ui_(ui), windows_(windows), progress_(std::move(progress)) {}
  void OpenProgress() override { ui_.ShowVideoLoadingInfo(); }
  void ShowProgress(int percent) override {
    // The behaviour is looked up at each call, because its window may have been closed since the
    // last one; without it the progress is dropped.
    if (LoadingVideoInfo* info = progress_()) info->SetProgress(std::to_string(percent));
  }
  void CloseProgress() override {
    if (LoadingVideoInfo* info = progress_()) info->CloseVideoInfo();
  }
  void ShowMessage(const std::string& text) override { ui_.ShowLoginError(text); }
  bool AskedFromOpenWindow() override { return windows_.FindKind("Recordings") != kNoElement; }

 private:
  UIManager& ui_;
  platform::WindowLayer& windows_;
  std::function<LoadingVideoInfo*()> progress_;
};

}  // namespace

// What lives and dies with one scene. Members are destroyed in reverse
// order: handlers and behaviours go before the objects they point at, and
// the account client's tasks go with it, so their completions never run.
struct App::Scene {
  // The callbacks given to ui go through app.scene_, which is still null while this constructor
  // runs. AttachBehaviours and SceneDropdown return early then, so a call during construction does
  // nothing.
  explicit Scene(App& app)
      : ui(*app.platform_.windows, *app.platform_.logs, app.resolver_, app.gameState_, app.progress_,
           *app.platform_.resources, app.content_.Templates(), [&app](Element root) { app.AttachBehaviours(root); },
           [&app] { return app.SceneDropdown(); }),
        session(app.gameState_, app.progress_, ui, app.resolver_),
        ksh(app.service_, app.gameState_, app.resolver_, ui, app.progress_, session) {}

  UIManager ui;
  AccountSession session;
  KerrowServicesHandler ksh;
  std::unique_ptr<LoginChecker> loginChecker;
  Element saveNotice = kNoElement;  // the case scene's "not yet saved" line
  Element offlineBanner = kNoElement;
  Element liveNote = kNoElement;
  double liveNoteLeft = 0;
  std::unique_ptr<ChangeWatcher> watcher;  // the case scene's change stream
  std::unique_ptr<ScreenAwake> awake;  // held by the two players below while they download
  std::unique_ptr<VideoCache> cache;
  std::unique_ptr<SceneDownloadWindows> downloadWindows;
  std::unique_ptr<FullScreenPlayer> player;  // the scene with the recordings window
  std::unique_ptr<RecordingsOfflineWindow> offlineWindow;
  std::unique_ptr<OfflineRecordings> offline;  // every recording at once, same scene
  std::vector<std::unique_ptr<Behaviour>> behaviours;
  // Keyed by the window root, so the elements of one window share one Buttons. ButtonsFor fills it
  // on demand.
  std::map<Element, std::unique_ptr<Buttons>> buttons;
};

App::App(platform::Platform platform, Settings settings, Content content)
    : platform_(platform),
      settings_(std::move(settings)),
      content_(std::move(content)),
      clickSounds_(content_.ClickSounds()),
      prefs_(*platform_.prefs),
      gameState_(prefs_),
      resolver_(content_.textTable, content_.Fonts(), gameState_, prefs_, platform_.windows),
      service_(settings_.Values().accountServiceBaseAddress, *platform_.http, *platform_.logs,
               AccountLimits{settings_.Values().largestAccountAnswerBytes, settings_.Values().largestRecordBytes,
                             static_cast<int>(settings_.Values().accountAnswerSeconds)},
               platform_.outbox),
      sceneWindows_(*platform_.logs),
      progress_(gameState_, resolver_, service_, sceneWindows_, *platform_.logs) {
  std::string refusal;
  recordingsBase_ = CheckedRecordingsBase(settings_.Values().recordingsBaseAddress, refusal);
  if (!refusal.empty()) platform_.logs->Error(refusal + "; no recording is fetched");
  // The query looks at scene_ anew on each call, so it holds across scene changes and gives an
  // empty list between them. Buttons on inactive elements are left out.
  resolver_.SetMenuButtonsQuery([this] {
    std::vector<Element> elements;
    if (!scene_) return elements;
    for (auto& behaviour : scene_->behaviours) {
      Element element = behaviour->ElementId();
      if (behaviour->Name() == "MenuButtons" && platform_.windows->IsActive(element)) elements.push_back(element);
    }
    return elements;
  });
}

App::~App() {
  // sceneWindows_ points at the scene's ui and must let go of it first. The scene is reset here,
  // while the members it holds references to still exist.
  sceneWindows_.SetCurrent(nullptr);
  scene_.reset();
}

void App::Start() { LoadScene(kStartScene); }

bool App::LiveConnected() const { return scene_ && scene_->watcher && scene_->watcher->Connected(); }

UIManager* App::ui() { return scene_ ? &scene_->ui : nullptr; }

std::size_t App::PendingRequests() const { return scene_ ? scene_->ksh.PendingTasks() : 0; }

// The old scene is gone before the new template loads, so this must not be called from within a
// scene's own objects; they set pendingScene_ instead. A template that fails to load is logged and
// the remaining steps still run.
void App::LoadScene(int index) {
  // The progress reports to the window manager through sceneWindows_, so the pointer is cleared
  // before that manager is destroyed and set again once the new one exists.
  sceneWindows_.SetCurrent(nullptr);
  scene_.reset();
  sceneIndex_ = index;
  std::string sceneTemplate = content_.SceneTemplate(index);
  platform_.windows->SetTextSize(prefs_.GetTextSize());
  if (!platform_.windows->LoadSceneTemplate(sceneTemplate)) {
    platform_.logs->Error("scene " + std::to_string(index) + " could not be loaded from \"" + sceneTemplate + "\"");
  }

  scene_ = std::make_unique<Scene>(*this);
  // These elements are optional: ShowSaveRetrying, ShowOfflineBanner and ShowLiveNote return early
  // on kNoElement.
  scene_->saveNotice = platform_.windows->SceneElement("saveRetrying");
  scene_->offlineBanner = platform_.windows->SceneElement("offlineBanner");
  scene_->liveNote = platform_.windows->SceneElement("liveUpdate");
  sceneWindows_.SetCurrent(&scene_->ui);
  // Without a downloader or a movie player, the player and the offline recordings stay null, and
  // the callbacks handed to Buttons pass that null on.
  if (index == kCaseScene && platform_.downloads && platform_.movies) {
    Scene& scene = *scene_;
    scene.awake = std::make_unique<ScreenAwake>(*platform_.device);
    scene.cache = std::make_unique<VideoCache>(*platform_.files, *platform_.logs);
    scene.downloadWindows =
        std::make_unique<SceneDownloadWindows>(scene.ui, *platform_.windows, [this]() -> LoadingVideoInfo* {
          if (!scene_) return nullptr;
          // The newest open progress window, as the window layer finds it.
          Element window = platform_.windows->FindKind("BadEntry");
          if (auto* info = FindBehaviour<LoadingVideoInfo>([&](LoadingVideoInfo& b) { return b.ElementId() == window; })) {
            return info;
          }
          // If no behaviour sits on that window, the first attached one whose element is still
          // alive serves instead.
          return FindBehaviour<LoadingVideoInfo>(
              [this](LoadingVideoInfo& b) { return platform_.windows->IsAlive(b.ElementId()); });
        });
    scene.player = std::make_unique<FullScreenPlayer>(*scene.downloadWindows, gameState_, *scene.cache,
                                                      *platform_.downloads, *platform_.movies, *scene.awake,
                                                      *platform_.logs, prefs_, recordingsBase_, resolver_,
                                                      settings_.Values().largestRecordingBytes);
    scene.offlineWindow = std::make_unique<RecordingsOfflineWindow>(*platform_.windows);
    scene.offline = std::make_unique<OfflineRecordings>(*scene.offlineWindow, gameState_, resolver_, *scene.cache,
                                                        *platform_.downloads, *scene.awake, *platform_.logs,
                                                        recordingsBase_, settings_.Values().largestRecordingBytes);
  }
  // The watcher is made for the user id held at this moment and stays with it until the next
  // LoadScene. Without a signed-in user there is none, and Frame skips it.
  if (index == kCaseScene && settings_.Values().liveUpdates && !gameState_.GetUserID().empty()) {
    scene_->watcher = std::make_unique<ChangeWatcher>(
        service_, *platform_.device, *platform_.logs, gameState_.GetUserID(), [this](const ServiceAnswer& answer) {
          // An answer that brings no change leaves the note as it is.
          if (auto change = progress_.LiveRecordLoaded(answer)) ShowLiveNote(*change);
        });
  }
  if (index == kCaseScene) {
    // The window manager opens the mission and its one intro before the
    // mission drop-down listens; the drop-down then only shows that mission.
    scene_->ui.Start(/*caseScene=*/true);
    AttachBehaviours(platform_.windows->Canvas());
  } else {
    // The window manager starts first: the start-up opens windows with it.
    AttachBehaviours(platform_.windows->Canvas());
    scene_->ui.Start(/*caseScene=*/false);
  }

  if (index == kStartScene) {
    Scene& scene = *scene_;
    // The steps may capture the scene by reference, since the login checker that receives them is
    // itself a member of that scene.
    LoginChecker::Steps steps{
        [this](const std::string& storedId) { ShowNoInternet(storedId); },
        [&scene] { scene.ui.ShowLoginScreen(); },
        [this, &scene](const std::string& id) {
          // What the last run left unsent goes out beside the load.
          service_.HeldRecord(id);
          scene.ksh.LoadUser(id, /*ownAccount=*/true);
        },
    };
    scene.loginChecker = std::make_unique<LoginChecker>(prefs_, resolver_, gameState_, *platform_.device,
                                                        *platform_.logs, std::move(steps));
    scene.loginChecker->Start();
    // Once a run; it goes on across scene changes, as the saver does.
    if (!downloadFromBucket_) {
      downloadFromBucket_ =
          std::make_unique<DownloadFromBucket>(*platform_.storage, *platform_.files, *platform_.logs,
                                               settings_.Values().textBundleBucket, settings_.Values().identityPoolId);
      downloadFromBucket_->Start();
    }
  }
}

// Runs for the canvas when a scene loads and for a window's root through the callback given to the
// window manager. A name that neither this chain nor the reference table knows still gets a plain
// Behaviour, so it can be found by its name.
void App::AttachBehaviours(Element root) {
  if (!scene_) return;
  auto& windows = *platform_.windows;
  bool sceneRoot = root == windows.Canvas();
  for (Element element : windows.Descendants(root)) {
    // Windows opened before the scene's own elements got theirs have them already.
    if (sceneRoot && windows.WindowOf(element) != root) continue;
    for (const std::string& name : SplitList(windows.Property(element, "behaviours"))) {
      std::unique_ptr<Behaviour> behaviour;
      if (name == "InputVideo") behaviour = std::make_unique<InputVideo>(element, windows);
      else if (name == "LoadingVideoInfo") behaviour = std::make_unique<LoadingVideoInfo>(element, windows);
      else if (name == "VideoRecordings") {
        if (!platform_.videos || !platform_.movies) {
          platform_.logs->Info("no video player on this device: the recordings window plays nothing itself");
          // The element is left without this behaviour, so the lookup that ButtonsFor hands out
          // finds no VideoRecordings in the window.
          continue;
        }
        behaviour = std::make_unique<VideoRecordings>(element, windows, *platform_.videos, *platform_.movies,
                                                      *platform_.files, *platform_.logs, prefs_);
      }
      else if (name == "Dropdown")
        behaviour = std::make_unique<Dropdown>(element, windows, resolver_, gameState_, scene_->ui);
      else if (auto made = MakeReferenceBehaviour(name, element, windows, resolver_, frameInput_,
                                                  [this](Element e, const std::string& b) { OnClick(e, b); }))
        behaviour = std::move(made);
      else behaviour = std::make_unique<Behaviour>(name, element);
      scene_->behaviours.push_back(std::move(behaviour));
      // Stored before it starts, so a Start that searches the scene's behaviours finds itself and
      // the earlier ones, but not those still to come. If Start opens a window, more behaviours
      // are appended meanwhile; the objects are held by pointer and do not move when the vector
      // grows.
      scene_->behaviours.back()->Start();
    }
  }
}

// Needs a loaded scene, which OnClick and OnToggle check first. The Buttons of a window is made at
// its first click or toggle and reused until DropDeadObjects finds the window gone.
Buttons& App::ButtonsFor(Element element) {
  Element root = platform_.windows->WindowOf(element);
  auto& buttons = scene_->buttons;
  auto it = buttons.find(root);
  if (it == buttons.end()) {
    Scene& scene = *scene_;
    // What can be absent or change during the life of the Buttons, such as the drop-down, the
    // players and the first input video, goes in as a function that looks it up at each use. What
    // lasts at least as long goes in directly.
    ButtonsContext context{
        scene.ui,
        gameState_,
        prefs_,
        resolver_,
        progress_,
        scene.ksh,
        scene.session,
        *platform_.windows,
        *platform_.device,
        *platform_.documents,
        *platform_.audio,
        *platform_.random,
        *platform_.logs,
        clickSounds_,
        [this] { return FirstInputVideo(); },
        [this](int index) { pendingScene_ = index; },
        [this] { return SceneDropdown(); },
        [this] { startWhenRecordHeld_ = true; },
        *platform_.browser,
        settings_.Values().companionSiteAddress,
        settings_.Values().facebookShareOrigin,
        settings_.Values().twitterShareOrigin,
        [this] { return scene_ ? scene_->player.get() : nullptr; },
        recordingsBase_,
        [this, root](platform::Element) -> VideoRecordings* {
          // The element passed in is ignored: the root captured above already limits the search to
          // players in this Buttons' own window.
          return FindBehaviour<VideoRecordings>(
              [this, root](VideoRecordings& b) { return platform_.windows->WindowOf(b.ElementId()) == root; });
        },
        [this] { return scene_ ? scene_->offline.get() : nullptr; },
        [this] { ShowNoInternet(gameState_.GetUserID().empty() ? prefs_.GetUserID() : gameState_.GetUserID()); },
        [this] { PlayOffline(); },
    };
    it = buttons.emplace(root, std::make_unique<Buttons>(std::move(context))).first;
  }
  return *it->second;
}

void App::OnClick(Element element, const std::string& binding) {
  if (!scene_) return;
  ButtonsFor(element).Dispatch(binding, element);
}

void App::OnToggle(Element element, bool /*on*/, const std::string& binding) {
  // A toggle without a binding ends here, while OnClick passes even an empty binding on. The new
  // on/off state is not handed over either.
  if (!scene_ || binding.empty()) return;
  ButtonsFor(element).Dispatch(binding, element);
}

void App::OnValueChanged(Element dropdown, int /*value*/) {
  // Events from a control other than that of the listening drop-down are ignored, here and in
  // OnDropdownPress.
  if (Dropdown* list = SceneDropdown(); list && list->Control() == dropdown) list->DropdownValueChanged(dropdown);
}

void App::OnDropdownPress(Element dropdown, bool primaryButton) {
  if (Dropdown* list = SceneDropdown(); list && list->Control() == dropdown) list->OnPress(primaryButton);
}

// A save that has waited over a minute is shown, without blocking anything,
// until one lands.
void App::ShowSaveRetrying() {
  auto& windows = *platform_.windows;
  Element notice = scene_->saveNotice;
  if (notice == kNoElement) return;
  // The offline banner says it already.
  bool stuck = service_.UnsavedSeconds() > kSaveNoticeSeconds && !offline_;
  // Acts only when the visibility has to change, so the text is set once per showing and not in
  // each frame.
  if (stuck == windows.IsActive(notice)) return;
  windows.SetActive(notice, stuck);
  if (stuck) windows.SetText(notice, resolver_.FindUIText("saveRetrying"));
}

void App::ShowNoInternet(const std::string& storedId) {
  // The candidate is replaced on each call and emptied when no record is held, so PlayOffline
  // cannot start with an id left over from an earlier call.
  bool held = !storedId.empty() && service_.HeldRecord(storedId).has_value();
  offlineCandidate_ = held ? storedId : std::string();
  scene_->ui.ShowNoInternetError(held);
}

void App::PlayOffline() {
  if (offlineCandidate_.empty()) return;
  // UseHeldRecord takes no id of its own, so the game state has to name the user before it is
  // called.
  gameState_.SetUserID(offlineCandidate_);
  if (!progress_.UseHeldRecord()) return;
  platform_.logs->Info("playing offline on the progress held on this device");
  offline_ = true;
  // Saves that landed earlier must not end offline play. With 3 landed at this point,
  // ShowOfflineBanner ends it once the count reaches 4.
  landedBeforeOffline_ = service_.SavesLanded();
  scene_->ui.CloseAll();
  // The click that led here is still running inside a Buttons of the current scene, so the change
  // waits for the next frame.
  pendingScene_ = kCaseScene;
}

// Offline play ends with the first save the service takes.
void App::ShowOfflineBanner() {
  // Done before the banner is looked at, because ShowSaveRetrying reads the flag too, even in a
  // scene that has no banner.
  if (offline_ && service_.SavesLanded() > landedBeforeOffline_) offline_ = false;
  Element banner = scene_->offlineBanner;
  if (banner == kNoElement) return;
  auto& windows = *platform_.windows;
  if (offline_ == windows.IsActive(banner)) return;
  windows.SetActive(banner, offline_);
  if (offline_) windows.SetText(banner, resolver_.FindUIText("offlineBanner"));
}

// Chooses the most specific text that fits: a single puzzle with nothing else is named, actions
// without puzzles get their own text, and other mixes keep the general one. Two puzzles, for
// example, give the general text.
void App::ShowLiveNote(const AWSResourcesController::LiveChange& change) {
  Element note = scene_->liveNote;
  if (note == kNoElement) return;
  std::string text = resolver_.FindUIText("liveUpdate");
  // The puzzle goes by the name that heads its page.
  if (change.puzzles.size() == 1 && !change.otherwise) {
    // An empty name, too, leaves the general text in place.
    if (std::string name = scene_->ui.PuzzleName(change.puzzles.front()); !name.empty())
      text = FillPlaceholders(resolver_.FindUIText("liveUpdatePuzzle"), {name});
  } else if (change.puzzles.empty() && change.actions) {
    text = resolver_.FindUIText("liveUpdateActions");
  }
  platform_.windows->SetText(note, text);
  platform_.windows->SetActive(note, true);
  // A change that arrives while a note is showing replaces its text and starts the time afresh.
  scene_->liveNoteLeft = kLiveNoteSeconds;
}

void App::FadeLiveNote(double deltaSeconds) {
  // After the note is hidden the time left is 0 or below, so the element is not touched again
  // until the next note.
  if (scene_->liveNoteLeft <= 0) return;
  scene_->liveNoteLeft -= deltaSeconds;
  if (scene_->liveNoteLeft <= 0) platform_.windows->SetActive(scene_->liveNote, false);
}

// Gives the first match in the order of attaching, and asks the predicate only about behaviours of
// type T. The pointer lasts until the behaviour's element is dropped or the scene changes, so
// callers look it up again rather than keep it.
template <typename T, typename Pred>
T* App::FindBehaviour(Pred wanted) {
  if (!scene_) return nullptr;
  for (auto& behaviour : scene_->behaviours) {
    if (auto* typed = dynamic_cast<T*>(behaviour.get()); typed && wanted(*typed)) return typed;
  }
  return nullptr;
}

Dropdown* App::SceneDropdown() {
  if (!scene_) return nullptr;
  // A destroyed element's behaviour stays in the list until DropDeadObjects next runs, so being in
  // the list does not prove it alive.
  return FindBehaviour<Dropdown>(
      [this](Dropdown& list) { return platform_.windows->IsAlive(list.ElementId()) && list.Listening(); });
}

// Pairs a template with an element name. LoadScene asks for "saveRetrying" and "offlineBanner" by
// these same names, so a rename has to be made in both places.
std::vector<App::TemplateLookup> App::TemplateLookups() {
  std::vector<TemplateLookup> lookups{
      {"scene0", "container"},
      {"scene1", "container"},
      {"scene1", "saveRetrying"},
      {"scene1", "offlineBanner"},
      {"loginPrefab", "Nick InputField (TMP)"},
      {"registerPrefab", "Nick InputField (TMP)"},
      {"recordings", "videoScreen"},
      {"recordings", "offlineBar"},
      {"recordings", "offlineButton"},
      {"recordings", "offlineCancelButton"},
      {"finalReportPrefab", "summary"},
      {"finalReportReviewPrefab", "summary"},
      {"puzzlesReportPrefab", "summary"},
      {"actionReportPrefab", "summary"},
  };
  for (const char* field : {"finalReportQuestionStagePrefabs", "finalReportQuestionPrefabRU",
                            "finalReportQuestionPrefabUA"}) {
    lookups.push_back({field, "summary"});
  }
  return lookups;
}

// The first four are the names AttachBehaviours handles itself. A branch added to its chain needs
// its name added here, while rows of the reference table follow on their own.
std::vector<std::string> App::BehaviourNames() {
  std::vector<std::string> names{"InputVideo", "LoadingVideoInfo", "VideoRecordings", "Dropdown"};
  for (auto& name : ReferenceBehaviourNames()) names.push_back(name);
  return names;
}

InputVideo* App::FirstInputVideo() {
  if (!scene_) return nullptr;
  return FindBehaviour<InputVideo>([this](InputVideo& b) { return platform_.windows->IsAlive(b.ElementId()); });
}

// Removes what belonged to closed windows. Frame calls it before the behaviours run, so none whose
// element died since the last frame is stepped. The canvas entry stays whatever IsAlive says of
// it, as it serves the scene's own elements.
void App::DropDeadObjects() {
  auto& windows = *platform_.windows;
  std::erase_if(scene_->behaviours, [&](const auto& b) { return !windows.IsAlive(b->ElementId()); });
  std::erase_if(scene_->buttons, [&](const auto& entry) {
    return entry.first != windows.Canvas() && !windows.IsAlive(entry.first);
  });
}

void App::Frame(double deltaSeconds, const platform::FrameInput& input) {
  // Copied into the member because the circle loaders hold a reference to it and read it in their
  // own Frame further down. It has to be set before the behaviours run.
  frameInput_ = input;
  if (pendingScene_) {
    int index = *pendingScene_;
    // Cleared before the load, so that a scene asked for during LoadScene is kept for the next
    // frame and not wiped afterwards.
    pendingScene_.reset();
    LoadScene(index);
  }
  // Runs ahead of the scene check, since the service outlives scenes and still has saves to send
  // without one.
  service_.Frame(deltaSeconds);
  if (!scene_) return;
  DropDeadObjects();
  scene_->ksh.Frame();
  // The start button's load has ended: in with a record, else stay (the
  // load has said why).
  if (startWhenRecordHeld_ && scene_->ksh.PendingTasks() == 0) {
    // Cleared whether or not a record came, so after a failed load the player has to press again.
    startWhenRecordHeld_ = false;
    // The scene index is checked because the player may have left the start scene while the load
    // was running.
    if (progress_.userSettings && sceneIndex_ == kStartScene) pendingScene_ = kCaseScene;
  }
  // Comes before ShowSaveRetrying, which then sees offline play already ended in the frame where a
  // save lands.
  ShowOfflineBanner();
  ShowSaveRetrying();
  if (scene_->watcher) scene_->watcher->Frame(deltaSeconds);
  FadeLiveNote(deltaSeconds);
  if (downloadFromBucket_) downloadFromBucket_->Frame();
  if (scene_->player) scene_->player->Frame();
  if (scene_->offline) scene_->offline->Frame();
  if (input.backKeyDown && platform_.device->PlatformName() == "Android") {
    platform_.device->Quit();
    return;
  }
  // Goes by index and reads the size anew each turn, because a behaviour can append others while
  // it runs: an opening circle dispatches a click, which may open a window. Iterators would be
  // invalidated by that; this way the newcomers are stepped in the same frame.
  for (std::size_t i = 0; i < scene_->behaviours.size(); ++i) scene_->behaviours[i]->Frame(deltaSeconds);
}

}  // namespace kerrow
