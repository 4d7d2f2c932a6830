/*
 * Runs the program from the platform's frame calls and window events. A scene is built from a
 * window template, a window manager, behaviours and button handlers, which are replaced together,
 * while settings, content, saved values and the text resolver outlive it. An event carries a
 * binding to the Buttons object of the window it came from, and a scene change asked for there
 * waits for the next frame. A frame makes that change first, then drops what belonged to destroyed
 * windows, and lets the behaviours run last.
 */
#include "core/app.h"

#include "account/kerrow_services_handler.h"
#include "case/ui_manager.h"

namespace kerrow {

using platform::Element;
using platform::kNoElement;

namespace {

// Cuts at commas, trims spaces and drops blank items: "MenuButtons, ,InputVideo" gives two names.
// No comma follows the last item, so it needs the flush after the loop.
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
  flush();
  return items;
}

// Callers can't tell a missing name from an empty text or from a value that is not a string: each
// gives "".
std::string ManifestText(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::optional<Content> Content::Load(platform::ResourceStore& resources, std::string& error) {
  Content content;
  auto manifest = resources.LoadText("templates/manifest.json");
  if (!manifest) {
    error = "templates/manifest.json is missing from the content";
    return std::nullopt;
  }
  // With exceptions off, malformed JSON comes back as a discarded value, which is not an object,
  // so the test below catches it too.
  content.manifest = nlohmann::json::parse(*manifest, nullptr, false);
  if (!content.manifest.is_object()) {
    error = "templates/manifest.json is not a JSON object";
    return std::nullopt;
  }
  auto table = resources.LoadText("l18n.csv");
  if (!table) {
    error = "l18n.csv is missing from the content";
    return std::nullopt;
  }
  content.textTable = std::move(*table);
  return content;
}

FontFamilies Content::Fonts() const {
  FontFamilies fonts;
  auto it = manifest.find("fonts");
  if (it == manifest.end() || !it->is_object()) return fonts;
  fonts.roughScript = ManifestText(*it, "roughScript");
  fonts.compressedBold = ManifestText(*it, "compressedBold");
  fonts.typewriter = ManifestText(*it, "typewriter");
  fonts.compressedLight = ManifestText(*it, "compressedLight");
  fonts.menuFontRu = ManifestText(*it, "menuFontRu");
  fonts.likeKorolevBoldFontRu = ManifestText(*it, "likeKorolevBoldFontRu");
  fonts.menuFont = ManifestText(*it, "menuFont");
  return fonts;
}

// Members are built in the order the class declares them, not the order of this list. content_,
// prefs_ and gameState_ must stay declared before resolver_, which is given all three.
App::App(platform::Platform platform, Settings settings, Content content)
    : platform_(platform),
      settings_(std::move(settings)),
      content_(std::move(content)),
      prefs_(*platform_.prefs),
      gameState_(prefs_),
      resolver_(content_.textTable, content_.Fonts(), gameState_, prefs_, platform_.windows),
      cloudSaver_(*platform_.http, *platform_.logs),
      aws_(*this) {
  // The query walks behaviours_ at the time it is asked, so it follows scene changes and is set
  // only once.
  resolver_.SetMenuButtonsQuery([this] {
    std::vector<Element> elements;
    for (auto& behaviour : behaviours_) {
      Element element = behaviour->ElementId();
      if (behaviour->Name() == "MenuButtons" && platform_.windows->IsActive(element)) elements.push_back(element);
    }
    return elements;
  });
}

// Defined here because the unique_ptr members need the full types of UIManager and
// KerrowServicesHandler. Members die in reverse order of declaration, which gives the same order
// as DestroyScene; keep the two in step.
App::~App() = default;

void App::Start() { LoadScene(kStartScene); }

void App::DestroyScene() {
  // Handlers and behaviours first: they point at the window manager.
  buttons_.clear();
  behaviours_.clear();
  loginChecker_.reset();
  ksh_.reset();  // its tasks go with it; their completions never run
  ui_.reset();
}

void App::LoadScene(int index) {
  DestroyScene();
  sceneIndex_ = index;
  auto templates = content_.manifest.value("templates", nlohmann::json::object());
  std::string sceneTemplate = ManifestText(templates, ("scene" + std::to_string(index)).c_str());
  // A failed load is logged and the set-up goes on, so ui_ and ksh_ exist for the handlers either
  // way.
  if (!platform_.windows->LoadSceneTemplate(sceneTemplate)) {
    platform_.logs->Error("scene " + std::to_string(index) + " could not be loaded from \"" + sceneTemplate + "\"");
  }

  // The window manager starts first: the start-up opens windows with it.
  ui_ = std::make_unique<UIManager>(*platform_.windows, *platform_.logs, resolver_, gameState_);
  ui_->SetTemplates(templates);
  ui_->SetWindowOpenedHook([this](Element root) { AttachBehaviours(root); });
  // The canvas is scanned before ui_->Start, so a window opened by Start gets its behaviours
  // through the hook and not a second time from this scan.
  AttachBehaviours(platform_.windows->Canvas());
  ui_->Start();
  aws_.ui = ui_.get();
  ui_->SetAWS(&aws_);
  ksh_ = std::make_unique<KerrowServicesHandler>(*this);

  // Comes after ksh_ is made, because LoadStoredUser, the way to load a stored account, calls
  // straight into it.
  if (index == kStartScene) {
    loginChecker_ = std::make_unique<LoginChecker>(*this);
    loginChecker_->Start();
  }
}

void App::AttachBehaviours(Element root) {
  auto& windows = *platform_.windows;
  for (Element element : windows.Descendants(root)) {
    for (const std::string& name : SplitList(windows.Property(element, "behaviours"))) {
      std::unique_ptr<Behaviour> behaviour;
      if (name == "InputVideo") behaviour = std::make_unique<InputVideo>(element, windows);
      else behaviour = std::make_unique<Behaviour>(name, element);
      // Stored before its Start runs, so FindBehaviour can already find it from there.
      behaviours_.push_back(std::move(behaviour));
      behaviours_.back()->Start();
    }
  }
}

// Handlers are made on the first event of a window and kept under its root, so controls of one
// window share one Buttons object.
Buttons& App::ButtonsFor(Element element) {
  Element root = platform_.windows->WindowOf(element);
  auto it = buttons_.find(root);
  if (it == buttons_.end()) it = buttons_.emplace(root, std::make_unique<Buttons>(*this)).first;
  return *it->second;
}

void App::OnClick(Element element, const std::string& binding) {
  // Events that arrive while no scene is loaded are ignored.
  if (!ui_) return;
  ButtonsFor(element).Dispatch(binding);
}

void App::OnToggle(Element element, bool /*on*/, const std::string& binding) {
  // Toggles without a binding are normal and stay silent; a click with an empty binding goes on to
  // Dispatch, which logs it.
  if (!ui_ || binding.empty()) return;
  ButtonsFor(element).Dispatch(binding);
}

void App::OnValueChanged(Element element, int /*value*/, const std::string& binding) {
  if (!ui_ || binding.empty()) return;
  ButtonsFor(element).Dispatch(binding);
}

Behaviour* App::FindBehaviour(const std::string& name) {
  for (auto& behaviour : behaviours_) {
    // Behaviours of a destroyed window stay in the list until the next frame's sweep, so each
    // match is checked for life.
    if (behaviour->Name() == name && platform_.windows->IsAlive(behaviour->ElementId())) return behaviour.get();
  }
  return nullptr;
}

// The cast holds only while whatever answers to this name is an InputVideo, as AttachBehaviours
// arranges.
InputVideo* App::FirstInputVideo() { return static_cast<InputVideo*>(FindBehaviour("InputVideo")); }

void App::LoadStoredUser(const std::string& id) { ksh_->LoadUser(id, /*ownAccount=*/true); }

// Called from Frame and not when a window closes: a handler may destroy its own window, and its
// Buttons object must last until it returns.
void App::DropDeadObjects() {
  auto& windows = *platform_.windows;
  std::erase_if(behaviours_, [&](const auto& b) { return !windows.IsAlive(b->ElementId()); });
  std::erase_if(buttons_, [&](const auto& entry) {
    return entry.first != windows.Canvas() && !windows.IsAlive(entry.first);
  });
}

void App::Frame(double deltaSeconds, const platform::FrameInput& input) {
  if (pendingScene_) {
    int index = *pendingScene_;
    // Cleared before loading, so a request made while the scene loads is kept for the next frame.
    pendingScene_.reset();
    LoadScene(index);
  }
  DropDeadObjects();
  cloudSaver_.Frame(deltaSeconds);
  if (ksh_) ksh_->Frame();
  if (input.backKeyDown && platform_.device->PlatformName() == "Android") {
    platform_.device->Quit();
    return;
  }
  // Goes by index because a behaviour that opens a window adds to behaviours_, which would
  // invalidate iterators. Those added on the way also run in this frame.
  for (std::size_t i = 0; i < behaviours_.size(); ++i) behaviours_[i]->Frame(deltaSeconds);
}

}  // namespace kerrow
