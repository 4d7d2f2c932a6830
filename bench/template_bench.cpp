// What one window built ahead costs the event loop, for every template a
// window opens from, on the real Qt layer (offscreen): the slice (the form
// read, its identical sheets shared, every widget polished, as a quiet
// moment does it; a press that comes meanwhile waits for all of it) and the
// take of that copy by the next open (moved into the case scene's canvas
// and shown).
// Thread CPU time beside the wall clock, since the machine may be shared:
// other processes lengthen the wall time but hardly the CPU time. The load
// average is printed before and after.
//
//   kerrow_template_bench [--rounds N] [--only NAME.ui]
//   QT_QPA_PLATFORM=offscreen is set by the program itself.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "qt/qt_runtime.h"
#include "qt/template_loader.h"
#include "scene/content.h"

namespace {

class NoBindings : public kerrow::qt::TemplateBindings {
 public:
  void Clicked(QWidget*, const QString&) override {}
  void Toggled(QWidget*, bool, const QString&) override {}
  void ValueChanged(QWidget*, int) override {}
  void ReturnPressed(QWidget*) override {}
};

class StderrLogs : public kerrow::platform::Logs {
 public:
  void Info(std::string_view) override {}
  void Error(std::string_view line) override { std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data()); }
  void Console(std::string_view, std::string_view) override {}
};

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double WallMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

void PrintLoad(const char* when) {
  char line[128] = {};
  if (FILE* file = std::fopen("/proc/loadavg", "r")) {
    if (!std::fgets(line, sizeof line, file)) line[0] = 0;
    std::fclose(file);
  }
  std::printf("load average %s: %s", when, line[0] ? line : "unknown\n");
}

struct Samples {
  std::vector<double> sliceCpu, sliceWall, takeCpu, takeWall;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QStringList args = QApplication::arguments();
  int rounds = 60;
  QString only;
  for (int i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == "--rounds") rounds = std::max(1, args[i + 1].toInt());
    if (args[i] == "--only") only = args[i + 1];
  }

  // The app's fonts and canvas, as the windows see them.
  QTemporaryDir data;
  kerrow::qt::RuntimeOptions options;
  options.dataFolder = data.path();
  options.muted = true;
  options.documentsFolder = data.filePath("Documents");
  kerrow::qt::QtRuntime runtime(options);
  kerrow::qt::QtResourceStore resources;
  std::string error;
  auto content = kerrow::Content::Load(resources, error);
  if (!content) {
    std::fprintf(stderr, "content: %s\n", error.c_str());
    return 2;
  }
  runtime.RegisterFonts(content->manifest.fonts);
  // Windows open into the case scene's canvas, shown in the view.
  if (!runtime.Windows().LoadSceneTemplate("case_scene.ui")) return 2;
  runtime.View().resize(1920, 1080);
  runtime.View().show();
  QApplication::processEvents();
  QWidget* canvas = runtime.Windows().CanvasWidget();

  StderrLogs logs;
  NoBindings bindings;
  kerrow::qt::TemplateLoader loader(logs, bindings);

  QStringList names = QDir(QStringLiteral(":/content/templates")).entryList({QStringLiteral("*.ui")}, QDir::Files, QDir::Name);
  // The scenes are loaded as top-level trees, never built ahead.
  names.removeIf([&](const QString& name) { return name.endsWith(QLatin1String("_scene.ui")) || (!only.isEmpty() && name != only); });

  std::printf("%d rounds per template, the first left out\n", rounds);
  PrintLoad("before");
  std::printf("%-28s | %-26s | %-17s | %-17s\n", "", "slice, CPU (ms)", "slice, wall (ms)", "take, CPU (ms)");
  std::printf("%-28s | %8s %8s %8s | %8s %8s | %8s %8s\n", "template", "p50", "p99", "max", "p50", "p99", "p50", "p99");
  for (const QString& name : names) {
    Samples s;
    for (int round = 0; round <= rounds; ++round) {
      loader.Want(name);
      double cpu = ThreadCpuMs(), wall = WallMs();
      if (!loader.BuildAhead()) break;
      double sliceCpu = ThreadCpuMs() - cpu, sliceWall = WallMs() - wall;
      cpu = ThreadCpuMs();
      wall = WallMs();
      QWidget* window = loader.Load(name, canvas);
      if (!window) break;
      window->show();
      double takeCpu = ThreadCpuMs() - cpu, takeWall = WallMs() - wall;
      delete window;
      loader.DropReady();
      QApplication::processEvents();
      if (round == 0) continue;  // the form's first read
      s.sliceCpu.push_back(sliceCpu);
      s.sliceWall.push_back(sliceWall);
      s.takeCpu.push_back(takeCpu);
      s.takeWall.push_back(takeWall);
    }
    if (s.sliceCpu.empty()) continue;
    std::printf("%-28s | %8.3f %8.3f %8.3f | %8.3f %8.3f | %8.3f %8.3f\n", qPrintable(name), Percentile(s.sliceCpu, 0.5),
                Percentile(s.sliceCpu, 0.99), *std::max_element(s.sliceCpu.begin(), s.sliceCpu.end()),
                Percentile(s.sliceWall, 0.5), Percentile(s.sliceWall, 0.99), Percentile(s.takeCpu, 0.5),
                Percentile(s.takeCpu, 0.99));
  }
  PrintLoad("after");
  return 0;
}
