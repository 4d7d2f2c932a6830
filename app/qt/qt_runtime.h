#pragma once
// Builds the Qt platform for the app and drives its frame loop. Used by the
// executable and by the UI tests alike.

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <memory>

#include "core/manifest.h"

#include "platform/platform.h"
#include "qt/canvas_view.h"
#include "qt/qt_browser.h"
#include "qt/qt_documents.h"
#include "qt/qt_files.h"
#include "qt/qt_object_storage.h"
#include "qt/qt_services.h"
#include "qt/qt_video.h"
#include "qt/qt_window_layer.h"

namespace kerrow {
class App;
}

namespace kerrow::qt {

struct RuntimeOptions {
  QString dataFolder;   // preferences and the debug log
  QString cacheFolder;  // recordings cache with the text bundles in Resources/; "" for <dataFolder>/recordings
  int downloadStallMs = QtFileDownloads::kStallMs;
  QString extraCaFile;  // PEM file trusted besides the system CAs
  bool muted = false;
  QString s3Endpoint;        // "" for the real services
  QString identityEndpoint;
  QString documentsFolder;  // "" for the user's documents folder
};

class QtRuntime {
 public:
  explicit QtRuntime(const RuntimeOptions& options);
  ~QtRuntime();

  platform::Platform Platform();
  CanvasView& View() { return view_; }
  QtWindowLayer& Windows() { return *windows_; }
  QtMoviePlayer& Movies() { return *movies_; }

  // Registers the font files the manifest lists; false if one fails.
  bool RegisterFonts(const ManifestFonts& fonts);
  // Starts the frame loop at the display's refresh rate.
  void Run(App& app);
  // One frame by hand (tests), with the time since the last one.
  void StepFrame(App& app, double deltaSeconds);

 private:
  CanvasView view_;
  QtLogs logs_;
  std::unique_ptr<QtWindowLayer> windows_;
  QtPreferenceStore prefs_;
  QtResourceStore resources_;
  QtDevice device_;
  QtAudio audio_;
  QtRandom random_;
  QtHttp http_;
  QtFiles files_;
  QtDurableFiles outbox_;
  QtObjectStorage storage_;
  QtDocuments documents_;
  QtBrowser browser_;
  QtFileDownloads downloads_;
  std::unique_ptr<QtMoviePlayer> movies_;
  std::unique_ptr<QtEmbeddedVideos> videos_;
  QTimer frameTimer_;
  QElapsedTimer clock_;
};

}  // namespace kerrow::qt
