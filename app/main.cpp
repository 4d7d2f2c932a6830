// The composition root: reads the settings, builds the Qt platform and
// hands it to the app.

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <cstdlib>
#include <iostream>

#include <memory>

#include <nlohmann/json.hpp>

#include "qt/qt_driver.h"
#include "qt/qt_runtime.h"
#include "qt/window_size.h"
#include "record/kc_item.h"
#include "scene/app.h"

namespace {

// Returns the exit code as well as printing, so that a caller can report and leave in one
// statement.
int Fail(const std::string& message) {
  std::cerr << "kerrow: " << message << "\n";
  return 2;
}

// What a driving test looks at.
std::string DriveState(kerrow::App& app) {
  const auto& record = app.progress().userSettings;
  // The record is serialized and parsed again so that it nests as JSON instead of as a quoted
  // string; without a record the member is null.
  nlohmann::json state = {
      {"scene", app.ActiveSceneIndex()},
      {"user", app.gameState().GetUserID()},
      {"savesIdle", app.accountService().SavesIdle()},
      {"requests", app.PendingRequests()},
      {"offline", app.PlayingOffline()},
      {"live", app.LiveConnected()},
      {"record", record ? nlohmann::json::parse(kerrow::SerializeKCItem(*record)) : nlohmann::json()},
  };
  return state.dump();
}

}  // namespace

// The locals are destroyed in reverse order, and that order matters: the driver's callbacks refer
// to the app and the runtime, and the app is built on the runtime's platform, so each is declared
// after what it uses.
int Run(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("kerrow"));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Companion app of the Kerrow investigation campaign."));
  parser.addHelpOption();
  QCommandLineOption settingsOption(QStringLiteral("settings"), QStringLiteral("Settings file (JSON)."),
                                    QStringLiteral("FILE"));
  QCommandLineOption screenshotOption(QStringLiteral("screenshot"),
                                      QStringLiteral("Save the canvas as PNG when quitting."), QStringLiteral("FILE"));
  QCommandLineOption quitAfterOption(QStringLiteral("quit-after"), QStringLiteral("Quit after SECONDS."),
                                     QStringLiteral("SECONDS"));
  QCommandLineOption driveOption(QStringLiteral("drive"),
                                 QStringLiteral("Take commands on standard input (for end-to-end tests)."));
  parser.addOptions({settingsOption, screenshotOption, quitAfterOption, driveOption});
  // Ends the process itself after printing the help or on an unknown option, so the code below
  // sees only a valid command line.
  parser.process(application);

  // Settings: shipped defaults, then the user's file member by member.
  QFile defaultsFile(QStringLiteral(":/content/settings.json"));
  if (!defaultsFile.open(QIODevice::ReadOnly)) return Fail("the built-in settings.json is missing");
  std::string defaults = defaultsFile.readAll().toStdString();
  QString userPath = parser.value(settingsOption);
  // The command line wins over the environment variable. With neither, the overrides stay empty
  // and Parse keeps the defaults; a file that was named but cannot be opened stops the start.
  if (userPath.isEmpty()) userPath = qEnvironmentVariable("KERROW_SETTINGS");
  std::string overrides;
  if (!userPath.isEmpty()) {
    QFile userFile(userPath);
    if (!userFile.open(QIODevice::ReadOnly)) {
      return Fail(userPath.toStdString() + ": cannot be read (" + userFile.errorString().toStdString() + ")");
    }
    overrides = userFile.readAll().toStdString();
  }
  std::string error;
  // Follows whichever text `defaults` holds at the moment, so that a fault found by the last Parse
  // names the right source.
  std::string defaultsName = "settings.json (built in)";
  // A package puts the addresses it was built for beside the binary
  // (<prefix>/share/kerrow/settings.json): they come between the two.
  QString packagedPath = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/kerrow/settings.json");
  if (QFile packagedFile(packagedPath); packagedFile.exists()) {
    if (!packagedFile.open(QIODevice::ReadOnly)) {
      return Fail(packagedPath.toStdString() + ": cannot be read (" + packagedFile.errorString().toStdString() + ")");
    }
    auto packaged = kerrow::Settings::Parse(defaults, defaultsName, packagedFile.readAll().toStdString(),
                                            QFileInfo(packagedPath).canonicalFilePath().toStdString(), error);
    if (!packaged) return Fail(error);
    // The merged result becomes the defaults of the next Parse, which takes text. If the built-in
    // file has muted false and the packaged one true, a user file that leaves muted out gets true.
    // Names the built-in file lacks are refused in both later layers.
    defaults = packaged->Json().dump();
    defaultsName = QFileInfo(packagedPath).canonicalFilePath().toStdString();
  }
  auto settings = kerrow::Settings::Parse(defaults, defaultsName, overrides, userPath.toStdString(), error);
  if (!settings) return Fail(error);

  // The options are filled before the settings are moved into the app below; after that move
  // `settings` must not be read.
  kerrow::qt::RuntimeOptions options;
  options.dataFolder = QString::fromStdString(settings->Values().dataFolder);
  if (options.dataFolder.isEmpty()) {
    // This location depends on the application name set at the top of Run, so changing that name
    // would move the data folder.
    options.dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  }
  options.extraCaFile = QString::fromStdString(settings->Values().extraCaFile);
  options.muted = settings->Values().muted;
  options.s3Endpoint = QString::fromStdString(settings->Values().s3Endpoint);
  options.identityEndpoint = QString::fromStdString(settings->Values().identityEndpoint);
  QDir().mkpath(options.dataFolder);

  kerrow::qt::QtRuntime runtime(options);
  kerrow::qt::QtResourceStore resources;
  auto content = kerrow::Content::Load(resources, error);
  if (!content) return Fail(error);
  // Has to come before the app is built, since `content` is moved into it.
  runtime.RegisterFonts(content->manifest.fonts);

  kerrow::App app(runtime.Platform(), std::move(*settings), std::move(*content));
  // The runtime exists before the app, so what it needs from the app is handed over afterwards: a
  // lookup for names here and the receiver of window events next.
  runtime.Movies().SetNames([&app](const std::string& key) { return app.languageResolver().FindUIText(key); });
  runtime.Windows().SetEvents(&app);
  app.Start();
  runtime.View().setWindowTitle(QString::fromStdString(app.languageResolver().FindUIText("gameTitle")));
  // A desktop window keeps its size from run to run; a phone's fills the screen.
  const QString windowFile = QDir(options.dataFolder).filePath(QStringLiteral("window.json"));
  QScreen* screen = QGuiApplication::primaryScreen();
  const bool phone = QGuiApplication::platformName() == QLatin1String("android");
  // Without a primary screen an invalid QSize is passed as the available size.
  kerrow::qt::ShowAtRememberedSize(runtime.View(), windowFile, screen ? screen->availableGeometry().size() : QSize(),
                                   phone);
  // Runs while exec is ending, when the view still exists. The file path is captured by value, the
  // runtime by reference.
  QObject::connect(&application, &QApplication::aboutToQuit, [&runtime, windowFile] {
    kerrow::qt::RememberWindowSize(runtime.View(), windowFile);
  });
  runtime.Run(app);
  // Declared outside the block so that the driver lives through the event loop; inside, it would
  // be gone before exec starts.
  std::unique_ptr<kerrow::qt::QtDriver> driver;
  if (parser.isSet(driveOption)) {
    driver = std::make_unique<kerrow::qt::QtDriver>(
        runtime.Windows(), [&app] { return DriveState(app); }, [&runtime, &app] { runtime.StepFrame(app, 0); });
  }

  if (parser.isSet(quitAfterOption)) {
    // Seconds may have a fraction: 2.5 gives 2500 ms. Text that is not a number converts to 0,
    // which quits as soon as the event loop runs.
    int ms = static_cast<int>(parser.value(quitAfterOption).toDouble() * 1000);
    QString screenshot = parser.value(screenshotOption);
    QTimer::singleShot(ms, &application, [&runtime, screenshot] {
      // The picture is taken before quitting, while the windows are still up. The screenshot
      // option is read only in this block, so it takes effect only together with quit-after.
      if (!screenshot.isEmpty()) runtime.Windows().Screenshot().save(screenshot);
      QApplication::quit();
    });
  }
  int code = QApplication::exec();
  // The app is destroyed before the runtime, so its pointer is withdrawn first; otherwise the
  // runtime would hold a dangling one while it shuts down.
  runtime.Windows().SetEvents(nullptr);
  return code;
}

int main(int argc, char* argv[]) {
  // Nothing may end the app without a word; the logic itself throws nothing.
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    // By now unwinding has destroyed the locals of Run, so the message must not depend on the app
    // or the runtime.
    return Fail(std::string("stopped by an unexpected fault: ") + e.what());
  } catch (...) {
    return Fail("stopped by an unexpected fault");
  }
}
