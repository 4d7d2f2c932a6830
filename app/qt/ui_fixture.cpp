/*
 * Runs the whole app on the real Qt runtime for a test, with its data in a folder of the fixture's
 * own and with a test device and test browser put in place of the runtime's. Preferences and
 * setting overrides have to be in place before StartApp, which reads them while it builds the
 * runtime, the settings and the App in that order. After that a test acts through Click and Type,
 * and Frames moves events and app time forward. Widget is the lookup behind the reading helpers.
 * StopApp takes everything down again and also runs at the end of each test.
 */
#include "qt/ui_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QLabel>
#include <QLineEdit>

#include "case/ui_manager.h"

namespace kerrow::qt {

// A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without its
// folder.
void UiFixture::SetUp() { ASSERT_TRUE(dataFolder_.isValid()); }

void UiFixture::TearDown() { StopApp(); }

// The order matters: the windows let go of the app before it is destroyed, and the app goes before
// the device and runtime it points to. Calling it twice, or without a started app, does nothing
// harmful, which TearDown relies on.
void UiFixture::StopApp() {
  if (runtime_) runtime_->Windows().SetEvents(nullptr);
  app_.reset();
  device_.reset();
  runtime_.reset();
  QApplication::processEvents();
}

// Asks done first, so a condition that already holds returns at once. The limit is real time,
// while the app's own clock advances only by the frames run in between.
bool UiFixture::WaitUntil(const std::function<bool()>& done, double seconds) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > seconds * 1000) return false;
    QThread::msleep(5);
    Frames();
  }
  return true;
}

// Writes through a store that lives for this one statement, on the same file the app is meant to
// find when it starts.
void UiFixture::SeedInt(const std::string& key, int value) {
  QtPreferenceStore(dataFolder_.filePath("preferences.json"), fixtureLogs_).SetInt(key, value);
}

void UiFixture::SeedText(const std::string& key, const std::string& value) {
  QtPreferenceStore(dataFolder_.filePath("preferences.json"), fixtureLogs_).SetString(key, value);
}

// Opens the file afresh and so shows what was stored there, not what a running app holds in
// memory.
QtPreferenceStore UiFixture::ReopenedPrefs() const {
  return QtPreferenceStore(dataFolder_.filePath("preferences.json"), fixtureLogs_);
}

void UiFixture::StartApp() {
  RuntimeOptions options;
  options.dataFolder = dataFolder_.path();
  options.muted = true;
  options.downloadStallMs = downloadStallMs_;
  options.documentsFolder = dataFolder_.filePath("Documents");
  auto text = [&](const char* name) {
    // An override that is not set becomes a null QString.
    return overrides_.contains(name) ? QString::fromStdString(overrides_[name].get<std::string>()) : QString();
  };
  options.extraCaFile = text("extraCaFile");
  options.s3Endpoint = text("s3Endpoint");
  options.identityEndpoint = text("identityEndpoint");
  runtime_ = std::make_unique<QtRuntime>(options);
  QtResourceStore resources;
  std::string error;
  auto content = Content::Load(resources, error);
  ASSERT_TRUE(content) << error;
  ASSERT_TRUE(runtime_->RegisterFonts(content->manifest.fonts));
  QFile defaults(":/content/settings.json");
  ASSERT_TRUE(defaults.open(QIODevice::ReadOnly));
  // The overrides are laid over the app's built-in settings here, so changing them after the start
  // has no effect on this App.
  auto settings = Settings::Parse(defaults.readAll().toStdString(), "settings.json", overrides_.dump(),
                                  "test settings", error);
  ASSERT_TRUE(settings) << error;
  platform::Platform platform = runtime_->Platform();
  // Has to be read before the next line replaces the device: a restart without StopApp keeps the
  // reachability set on the old one, and after StopApp networkReachable_ decides.
  bool reachable = device_ ? device_->reachable : networkReachable_;
  device_ = std::make_unique<platform::TestDevice>(platform.device);
  device_->reachable = reachable;
  // The platform holds plain pointers, and the fixture stays the owner of the device and browser.
  platform.device = device_.get();
  browser_ = std::make_unique<platform::TestBrowser>();
  platform.browser = browser_.get();
  app_ = std::make_unique<App>(platform, std::move(*settings), std::move(*content));
  // The lambda looks up app_ at each call, so names can be asked for only while the app exists.
  runtime_->Movies().SetNames([this](const std::string& key) { return app_->languageResolver().FindUIText(key); });
  runtime_->Windows().SetEvents(app_.get());
  runtime_->View().resize(960, 540);
  runtime_->View().show();
  app_->Start();
  Frames();
}

// Gets into a case without signing in: the language and an account address on this machine are set
// before the start, then the user and a fresh record are filled in by hand. Open windows are
// closed before StartGame is clicked.
void UiFixture::EnterCase(int mission, const std::string& language) {
  SeedText("ln", language);
  OverrideSettings({{"accountServiceBaseAddress", "http://127.0.0.1:9"}});
  StartApp();
  app().gameState().SetUserID("me");
  auto& record = app().progress().userSettings;
  record = FreshKCItem();
  record->userID = "me";
  record->scenarioID = Map{std::to_string(mission)};
  app().gameState().SetCurrentScenario(mission);
  ui().CloseAll();
  Click("StartGame");
  Frames(2);
  ASSERT_EQ(app().ActiveSceneIndex(), App::kCaseScene);
}

// Events are handled before each step, so the step sees fresh input, and once more at the end for
// what the last step queued. Time is counted, not measured: 60 frames are one second for the app.
void UiFixture::Frames(int count) {
  for (int i = 0; i < count; ++i) {
    QApplication::processEvents();
    runtime_->StepFrame(*app_, 1.0 / 60);
  }
  QApplication::processEvents();
}

// A log that cannot be opened reads as empty.
std::string UiFixture::DebugLog() const {
  QFile file(dataFolder_.filePath("debug.log"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

QWidget* UiFixture::Widget(const std::string& name) const {
  QWidget* found = nullptr;
  auto* canvas = runtime_->Windows().CanvasWidget();
  for (QWidget* widget : canvas->findChildren<QWidget*>(QString::fromStdString(name))) {
    if (widget->isVisibleTo(canvas)) found = widget;  // the last, i.e. the topmost window's
  }
  return found;
}

std::vector<QWidget*> UiFixture::Labels() const {
  std::vector<QWidget*> out;
  for (auto element : runtime_->Windows().SceneLabels()) out.push_back(runtime_->Windows().WidgetOf(element));
  return out;
}

// Reads the text from the kerrowText property and not from the label itself. A missing label gives
// a text with its name in it, so a failed comparison tells which one was sought.
std::string UiFixture::LabelText(const std::string& name) const {
  auto* label = qobject_cast<QLabel*>(Widget(name));
  return label ? label->property("kerrowText").toString().toStdString() : std::string("<no label " + name + ">");
}

// The binding must match in full, argument included, as in "PuzzleArrowUp green". Of several
// visible matches the last one found is clicked, as in Widget. This calls the button directly,
// without any pointer or touch event.
void UiFixture::Click(const std::string& binding) {
  QAbstractButton* target = nullptr;
  auto* canvas = runtime_->Windows().CanvasWidget();
  for (auto* button : canvas->findChildren<QAbstractButton*>()) {
    if (button->property("onClick").toString().toStdString() == binding && button->isVisibleTo(canvas)) target = button;
  }
  ASSERT_NE(target, nullptr) << "no visible button bound to " << binding;
  target->click();
  Frames();
}

void UiFixture::Type(const std::string& inputName, const std::string& text) {
  auto* edit = qobject_cast<QLineEdit*>(Widget(inputName));
  ASSERT_NE(edit, nullptr) << "no input named " << inputName;
  // setText replaces the whole content and sends textChanged but not textEdited, and no frame is
  // run afterwards.
  edit->setText(QString::fromStdString(text));
}

void UiFixture::Screenshot(const std::string& name) {
  QDir().mkpath(KERROW_SCREENS_DIR);
  QString path = QStringLiteral(KERROW_SCREENS_DIR "/%1.png").arg(QString::fromStdString(name));
  EXPECT_TRUE(runtime_->Windows().Screenshot().save(path)) << path.toStdString();
}

}  // namespace kerrow::qt
