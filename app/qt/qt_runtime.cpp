#include "qt/qt_runtime.h"

#include <tuple>

#include <QFontDatabase>
#include <QGuiApplication>
#include <QResource>
#include <QScreen>
#include <cmath>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "scene/app.h"

namespace kerrow::qt {

QtRuntime::QtRuntime(const RuntimeOptions& options)
    : logs_(options.dataFolder + QStringLiteral("/debug.log")),
      windows_(std::make_unique<QtWindowLayer>(view_, logs_)),
      prefs_(options.dataFolder + QStringLiteral("/preferences.json"), logs_),
      device_(&logs_),
      audio_(options.muted),
      http_(options.extraCaFile, logs_),
      files_(options.cacheFolder.isEmpty() ? options.dataFolder + QStringLiteral("/recordings") : options.cacheFolder),
      outbox_(options.dataFolder + QStringLiteral("/outbox")),
      storage_(options.s3Endpoint, options.identityEndpoint),
      documents_(options.documentsFolder),
      browser_(logs_),
      downloads_(options.downloadStallMs),
      movies_(std::make_unique<QtMoviePlayer>(view_)),
      videos_(std::make_unique<QtEmbeddedVideos>(*windows_)) {
#if defined(__GLIBC__)
  // Rendered pictures and window buffers are large and come and go with
  // the windows: in mappings of their own, the memory of a closed one goes
  // back to the system rather than staying in the heap (glibc would raise
  // the threshold after the first such free and keep the later ones).
  mallopt(M_MMAP_THRESHOLD, 512 * 1024);
#endif
}

QtRuntime::~QtRuntime() { frameTimer_.stop(); }

platform::Platform QtRuntime::Platform() {
  platform::Platform p;
  p.windows = windows_.get();
  p.device = &device_;
  p.prefs = &prefs_;
  p.resources = &resources_;
  p.audio = &audio_;
  p.random = &random_;
  p.logs = &logs_;
  p.http = &http_;
  p.files = &files_;
  p.storage = &storage_;
  p.documents = &documents_;
  p.browser = &browser_;
  p.downloads = &downloads_;
  p.movies = movies_.get();
  p.videos = videos_.get();
  p.outbox = &outbox_;
  return p;
}

bool QtRuntime::RegisterFonts(const ManifestFonts& fonts) {
  bool all = true;
  if (!fonts.fallbacks.empty()) {
    QHash<QString, QString> map;
    for (const auto& [family, stand] : fonts.fallbacks) {
      map.insert(QString::fromStdString(family), QString::fromStdString(stand));
    }
    windows_->SetFontFallbacks(std::move(map));
  }
  for (const std::string& file : fonts.files) {
    QString path = QStringLiteral(":/content/") + QString::fromStdString(file);
    QResource resource(path);
    // An uncompressed resource is read where it lies, for the life of the process.
    int id = resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression
                 ? QFontDatabase::addApplicationFontFromData(
                       QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), resource.size()))
                 : QFontDatabase::addApplicationFont(path);
    if (id < 0) {
      logs_.Error("font cannot be loaded: " + path.toStdString());
      all = false;
    }
  }
  return all;
}

void QtRuntime::StepFrame(App& app, double deltaSeconds) {
  platform::FrameInput input;
  input.backKeyDown = view_.TakeBackKey();
  // Held as the same events that gave the edges tell it.
  input.pointerPressed = windows_->PointerHeld();
  std::tie(input.pointerWentDown, input.pointerWentUp) = windows_->TakePointerEdges();
  app.Frame(deltaSeconds, input);
}

void QtRuntime::Run(App& app) {
  double hz = 60;
  if (QScreen* screen = QGuiApplication::primaryScreen(); screen && screen->refreshRate() > 1) {
    hz = screen->refreshRate();
  }
  frameTimer_.setTimerType(Qt::PreciseTimer);
  frameTimer_.setInterval(static_cast<int>(std::lround(1000.0 / hz)));
  clock_.start();
  QObject::connect(&frameTimer_, &QTimer::timeout, &frameTimer_, [this, &app] {
    double seconds = static_cast<double>(clock_.nsecsElapsed()) / 1e9;
    clock_.restart();
    StepFrame(app, seconds);
  });
  frameTimer_.start();
}

}  // namespace kerrow::qt
