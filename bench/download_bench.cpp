// Download of one large recording from the local service: the app's file
// download against curl fetching the same file from the same server in the
// same run, and how far the app's peak memory grows meanwhile. Prints the
// figures; asserts nothing.
//
//   build/bench/kerrow_download_bench [MEGABYTES]   (default 200)

#include <limits>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "qt/qt_video.h"
#include "service_process.h"

namespace {

long StatusKib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  }
  return -1;
}

// Resets the peak resident size (Linux 4.0 and later).
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  const qint64 megabytes = argc > 1 ? std::atoll(argv[1]) : 200;
  const qint64 bytes = megabytes * 1024 * 1024;

  QTemporaryDir store, out;
  QDir().mkpath(store.filePath("EN"));
  {
    QFile file(store.filePath(QString::fromUtf8("EN/\xC2\xA7" "304.mp4")));
    if (!file.open(QIODevice::WriteOnly)) return 1;
    QByteArray block(1 << 20, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
    for (qint64 i = 0; i < megabytes; ++i) file.write(block);
  }
  kerrow::e2e::ServiceProcess service;
  service.recordings = store.path();
  if (!service.Start()) {
    std::fprintf(stderr, "the service did not start:\n%s\n", service.Log().c_str());
    return 1;
  }
  const std::string url = service.Origin().toStdString() + "/recordings/EN/%C2%A7304.mp4";

  auto curl = [&] {
    QElapsedTimer clock;
    clock.start();
    int code = QProcess::execute("curl", {"-s", "-f", "-o", out.filePath("curl.bin"), QString::fromStdString(url)});
    double seconds = clock.nsecsElapsed() / 1e9;
    return code == 0 && QFileInfo(out.filePath("curl.bin")).size() == bytes ? seconds : -1.0;
  };

  kerrow::qt::QtFileDownloads downloads;
  long growthKib = 0;
  auto app = [&] {
    long before = StatusKib("VmRSS:");
    ResetPeak();
    QElapsedTimer clock;
    clock.start();
    auto download = downloads.Start(url, out.filePath("app.bin").toStdString(), std::numeric_limits<std::int64_t>::max());
    // Polled as the frame loop polls it, at 60 frames a second.
    QEventLoop loop;
    QTimer frame;
    QObject::connect(&frame, &QTimer::timeout, &loop, [&] {
      if (download->IsDone()) loop.quit();
    });
    frame.start(16);
    loop.exec();
    double seconds = clock.nsecsElapsed() / 1e9;
    growthKib = std::max(growthKib, StatusKib("VmHWM:") - before);
    bool whole = download->Error().empty() && download->Received() == bytes;
    download.reset();
    return whole && QFileInfo(out.filePath("app.bin")).size() == bytes ? seconds : -1.0;
  };

  curl();  // warms the page cache of the served file
  std::vector<double> appRuns, curlRuns;
  for (int round = 0; round < 3; ++round) {
    curlRuns.push_back(curl());
    appRuns.push_back(app());
  }
  if (std::ranges::count(appRuns, -1.0) || std::ranges::count(curlRuns, -1.0)) {
    std::fprintf(stderr, "a download failed\n");
    return 1;
  }
  std::ranges::sort(appRuns);
  std::ranges::sort(curlRuns);
  double mb = static_cast<double>(megabytes);
  double appRate = mb / appRuns[1], curlRate = mb / curlRuns[1];  // medians of three
  std::printf("download of %lld MB from the local service (median of 3)\n", static_cast<long long>(megabytes));
  std::printf("  app  %8.1f MB/s\n  curl %8.1f MB/s\n  ratio app/curl %.2f (target >= 0.9)\n", appRate, curlRate,
              appRate / curlRate);
  std::printf("  peak memory growth of the app %.1f MB (target < 16)\n", growthKib / 1024.0);
  return 0;
}
