// The case screens' handlers on the real Qt layer (offscreen): a scripted
// campaign run many times, timing each handler from the button press to
// the window shown (the click and the paint it causes), with the widgets
// alive and the heap after 1, 5 and 20 campaigns and the peak memory; and
// the cold start of the app to its first frame against a bare Qt window
// that loads one form, each in fresh processes (to the first frame on the
// screen and to the process's end), with what the scene background's
// picture costs of it. Each press is one pass of
// the running event loop, as a click is in the app: between two presses
// control goes back to the loop, which deletes the windows closed by
// deleteLater. A press counts as painted when the view has painted what
// the press changed, through its own updates.
//
//   kerrow_case_bench [--campaigns N] [--starts N] [--think-ms MS]
//   (--campaigns 0 for the cold start alone)
//   (a player's pause between presses, 120 ms by default: the Qt layer
//   builds the next windows in such pauses; 0 presses without any)
//   QT_QPA_PLATFORM=offscreen is set by the program itself.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUiLoader>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>
#include <vector>

#include "case/ui_manager.h"
#include "qt/pictures.h"
#include "qt/qt_runtime.h"
#include "progress/aws_resources_controller.h"
#include "record/kc_item.h"
#include "scene/app.h"
#include "scene/content.h"

namespace {

using Clock = QElapsedTimer;

// CLOCK_MONOTONIC in nanoseconds: one clock for the bench and its children.
qint64 MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<qint64>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Notes when the first frame of a widget is on the screen (its first paint
// and the flush after it) and then quits the event loop.
class FirstPaint : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !painted) {
      painted = true;
      QTimer::singleShot(0, QApplication::instance(), [this] {
        framedNs = MonotonicNs();
        QApplication::quit();
      });
    }
    return false;
  }
  // For the parent: the time of the first frame on the monotonic clock.
  int Report() const {
    if (!painted) return 3;
    std::printf("%lld\n", static_cast<long long>(framedNs));
    std::fflush(stdout);
    return 0;
  }
  bool painted = false;
  qint64 framedNs = 0;
};

std::unique_ptr<kerrow::App> MakeApp(kerrow::qt::QtRuntime& runtime, const QString& dataFolder) {
  kerrow::qt::QtResourceStore resources;
  std::string error;
  auto content = kerrow::Content::Load(resources, error);
  if (!content) return nullptr;
  runtime.RegisterFonts(content->manifest.fonts);
  QFile defaults(":/content/settings.json");
  defaults.open(QIODevice::ReadOnly);
  auto settings = kerrow::Settings::Parse(defaults.readAll().toStdString(), "settings.json",
                                          R"({"accountServiceBaseAddress": "http://127.0.0.1:9", "muted": true, "dataFolder": ")" +
                                              dataFolder.toStdString() + "\"}",
                                          "bench", error);
  if (!settings) return nullptr;
  auto app = std::make_unique<kerrow::App>(runtime.Platform(), std::move(*settings), std::move(*content));
  runtime.Windows().SetEvents(app.get());
  return app;
}

// The window of every cold start.
constexpr int kColdStartWidth = 960, kColdStartHeight = 540;

// ---- cold start (child side): prints the time of its first frame; exits after it.

int ChildApp() {
  QTemporaryDir data;
  kerrow::qt::RuntimeOptions options;
  options.dataFolder = data.path();
  options.muted = true;
  kerrow::qt::QtRuntime runtime(options);
  auto app = MakeApp(runtime, data.path());
  if (!app) return 2;
  FirstPaint first;
  runtime.View().resize(kColdStartWidth, kColdStartHeight);
  runtime.View().viewport()->installEventFilter(&first);
  runtime.View().show();
  app->Start();
  runtime.Run(*app);
  QApplication::exec();
  runtime.Windows().SetEvents(nullptr);
  return first.Report();
}

int ChildBare() {
  QFile form(":/content/templates/start_scene.ui");
  if (!form.open(QIODevice::ReadOnly)) return 2;
  QUiLoader loader;
  QWidget* window = loader.load(&form);
  if (!window) return 2;
  FirstPaint first;
  window->installEventFilter(&first);
  window->resize(kColdStartWidth, kColdStartHeight);
  window->show();
  QApplication::exec();
  delete window;
  return first.Report();
}

// What the start scene's background costs the app's first frame: its
// picture rendered from the SVG by the app's own renderer, at the scale
// of the children's window. Prints the milliseconds.

int ChildCover() {
  QFile form(":/content/templates/start_scene.ui");
  if (!form.open(QIODevice::ReadOnly)) return 2;
  QUiLoader loader;
  std::unique_ptr<QWidget> scene(loader.load(&form));
  if (!scene) return 2;
  QList<QWidget*> widgets = scene->findChildren<QWidget*>();
  widgets.prepend(scene.get());
  for (QWidget* widget : widgets) {
    QString cover = widget->property("coverPicture").toString();
    if (cover.isEmpty()) continue;
    QImage screen(kColdStartWidth, kColdStartHeight, QImage::Format_RGB32);
    QPainter painter(&screen);
    painter.scale(static_cast<double>(kColdStartWidth) / widget->width(),
                  static_cast<double>(kColdStartHeight) / widget->height());
    kerrow::qt::Pictures pictures;
    Clock clock;
    clock.start();
    pictures.Draw(painter, widget, QStringLiteral(":/content/") + cover, kerrow::qt::PictureFit::Cover);
    double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    painter.end();
    std::printf("%.3f\n", ms);
    return 0;
  }
  return 2;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

struct ColdStart {
  std::vector<double> framed;  // ms from the start of the child to its first frame
  std::vector<double> ended;   // ms from the start of the child to its end
};

ColdStart ColdStarts(const QString& mode, int count) {
  ColdStart runs;
  for (int i = 0; i < count; ++i) {
    QProcess child;
    qint64 started = MonotonicNs();
    child.start(QApplication::applicationFilePath(), {QStringLiteral("--child"), mode});
    bool finished = child.waitForFinished(30000);
    qint64 ended = MonotonicNs();
    bool parsed = false;
    qint64 framed = child.readAllStandardOutput().trimmed().toLongLong(&parsed);
    if (!finished || child.exitCode() != 0 || !parsed) {
      std::fprintf(stderr, "child %s failed: %d\n%s", qPrintable(mode), child.exitCode(),
                   child.readAllStandardError().constData());
      continue;
    }
    runs.framed.push_back(static_cast<double>(framed - started) / 1e6);
    runs.ended.push_back(static_cast<double>(ended - started) / 1e6);
  }
  return runs;
}

// The load average beside each figure: on a shared machine it says how
// much the figure is worth.
std::string LoadAverage() {
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) != 3) return "unknown";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
  return text;
}

void ColdStartFigures(int starts) {
  std::string loadBefore = LoadAverage();
  // Alternated, so that a change of the machine's load weighs on both alike.
  ColdStart bare, app;
  std::vector<double> cover;
  for (int i = 0; i < starts; ++i) {
    ColdStart b = ColdStarts("bare", 1), a = ColdStarts("app", 1);
    bare.framed.insert(bare.framed.end(), b.framed.begin(), b.framed.end());
    bare.ended.insert(bare.ended.end(), b.ended.begin(), b.ended.end());
    app.framed.insert(app.framed.end(), a.framed.begin(), a.framed.end());
    app.ended.insert(app.ended.end(), a.ended.begin(), a.ended.end());
    QProcess child;
    child.start(QApplication::applicationFilePath(), {QStringLiteral("--child"), QStringLiteral("cover")});
    bool parsed = false;
    double ms = child.waitForFinished(30000) ? child.readAllStandardOutput().trimmed().toDouble(&parsed) : 0;
    if (parsed) cover.push_back(ms);
  }
  auto line = [](const char* what, const std::vector<double>& bare, const std::vector<double>& app) {
    double b = Percentile(bare, 0.5), a = Percentile(app, 0.5);
    std::printf("  %-14s bare form %6.1f ms (%6.1f-%6.1f), app %6.1f ms (%6.1f-%6.1f), ratio %.2f\n", what, b,
                Percentile(bare, 0), Percentile(bare, 1), a, Percentile(app, 0), Percentile(app, 1), b > 0 ? a / b : 0.0);
  };
  std::printf("\ncold start, median of %d (min-max), load average %s before, %s after:\n", starts,
              loadBefore.c_str(), LoadAverage().c_str());
  line("to first frame", bare.framed, app.framed);
  line("to exit", bare.ended, app.ended);
  std::printf("  of the app's first frame, the scene background rendered from its SVG: %.1f ms (median)\n",
              Percentile(cover, 0.5));
}

// ---- handlers

class CampaignRun {
 public:
  CampaignRun(kerrow::qt::QtRuntime& runtime, kerrow::App& app) : runtime_(runtime), app_(app) {}

  QWidget* Widget(const QString& name) {
    QWidget* found = nullptr;
    QWidget* canvas = runtime_.Windows().CanvasWidget();
    for (QWidget* w : canvas->findChildren<QWidget*>(name)) {
      if (w->isVisibleTo(canvas)) found = w;
    }
    return found;
  }
  QAbstractButton* Button(const QString& binding) {
    QAbstractButton* found = nullptr;
    QWidget* canvas = runtime_.Windows().CanvasWidget();
    for (auto* b : canvas->findChildren<QAbstractButton*>()) {
      if (b->property("onClick").toString() == binding && b->isVisibleTo(canvas)) found = b;
    }
    return found;
  }
  void Frame() {
    QApplication::processEvents();
    runtime_.StepFrame(app_, 1.0 / 60);
  }
  // Lets the event loop deliver what the press changed until the view has
  // painted it (the region the view itself chose), or nothing more comes.
  void AwaitPaint() {
    int before = paints_.count;
    for (int i = 0; i < 20 && paints_.count == before; ++i) QApplication::processEvents();
  }
  // A paint counts from its start to the end of the view's paint, when the
  // frame goes to the screen; what the loop does after it in the same pass
  // (deleting closed windows) holds up no frame.
  void WatchPaints() {
    runtime_.View().viewport()->installEventFilter(&paints_);
    runtime_.View().OnPainted([this] {
      ++paints_.count;
      paints_.ended = paints_.clock.nsecsElapsed();
    });
  }
  // To the end of the paint that followed the press (or until now, when none came).
  double SincePress(qint64 pressed) const {
    qint64 end = paints_.ended >= pressed ? paints_.ended : paints_.clock.nsecsElapsed();
    return static_cast<double>(end - pressed) / 1e6;
  }
  double LastPaint() const { return static_cast<double>(paints_.ended - paints_.started) / 1e6; }
  // Times one press: the handler and the paint of what it opened.
  void Press(const QString& binding, QAbstractButton* button = nullptr) {
    if (!button) button = Button(binding);
    if (!button) {
      std::fprintf(stderr, "no button %s\n", qPrintable(binding));
      return;
    }
    Clock clock;
    clock.start();
    const qint64 pressed = paints_.clock.nsecsElapsed();
    button->click();
    double handled = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    AwaitPaint();
    std::string name = binding.section(' ', 0, 0).toStdString();
    handler_[name].push_back(handled);
    times_[name].push_back(SincePress(pressed));
    paint_[name].push_back(LastPaint());
    Frame();
  }
  void Choose(int index) {
    auto* list = qobject_cast<QComboBox*>(Widget("missionList"));
    Clock clock;
    clock.start();
    const qint64 pressed = paints_.clock.nsecsElapsed();
    list->setCurrentIndex(index);
    handler_["Dropdown (ChangeMission)"].push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    AwaitPaint();
    times_["Dropdown (ChangeMission)"].push_back(SincePress(pressed));
    paint_["Dropdown (ChangeMission)"].push_back(LastPaint());
    Frame();
  }
  void Tick(const QString& id) {
    auto* box = qobject_cast<QAbstractButton*>(Widget(id));
    if (box) Press("ToggleTick", box);
  }

  // The script: steps queued now and run one per pass of the event loop.
  void Step(std::function<void()> step) { steps_.push_back(std::move(step)); }
  void Mission(int mission, const std::vector<QString>& ticks) {
    auto press = [this](const char* binding) { Step([this, binding] { Press(binding); }); };
    press("ShowPuzzles");
    for (int i = 0; i < 3; ++i) press("PuzzleArrowUp green");
    press("PuzzleArrowDown yellow");
    press("SavePuzzle");  // a wrong or partial code
    press("CloseBadEntryWindow");
    press("NextPuzzle");
    press("PreviousPuzzle");
    press("FinalReportStage1");
    Step([this] {
      if (Button("FinalReportStage2")) Press("FinalReportStage2");
    });
    press("FinalReport");  // too few ticks
    press("CloseBadEntryWindow");
    for (const QString& id : ticks) Step([this, id] { Tick(id); });
    press("FinalReport");
    press("ShowWinScreen");
    if (mission < 4) press("NextMissionButton");
  }
  void Campaign(int number) {
    Mission(1, {"M1A", "M1B"});
    Mission(2, {"M2A", "M2C"});
    Mission(3, {"M3B", "M3D"});
    Mission(4, {"M4A"});
    Step([this] { Choose(1); });
    Step([this] { Press("FinalReportStage1"); });  // review
    Step([this] { Press("ShowCaseFileMenu"); });
    Step([this] { Press("ShowIntro"); });
    Step([this] { Press("ResetCampaignQuestion"); });
    Step([this] { Press("ClickButton confirm"); });
    // Counted one pass later, once the loop has deleted what was closed.
    Step([] {});
    Step([this, number] { Census(number); });
  }
  // Runs the queued steps inside the event loop; returns when all ran.
  void Run() {
    QTimer::singleShot(0, [this] { Next(); });
    QApplication::exec();
  }

  struct Count {
    int campaigns;
    int widgets;
    int objects;
    double heapMiB;
    double residentMiB;
  };
  void Census(int campaigns) {
    struct mallinfo2 heap = mallinfo2();
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
      std::fclose(statm);
    }
    counts_.push_back({campaigns, static_cast<int>(QApplication::allWidgets().size()),
                       static_cast<int>(runtime_.Windows().CanvasWidget()->findChildren<QObject*>().size()),
                       static_cast<double>(heap.uordblks + heap.hblkhd) / (1 << 20),  // mapped blocks too
                       static_cast<double>(resident) * 4096.0 / (1 << 20)});
  }
  const std::vector<Count>& Counts() const { return counts_; }
  const std::map<std::string, std::vector<double>>& Times() const { return times_; }

  const std::map<std::string, std::vector<double>>& HandlerTimes() const { return handler_; }
  const std::map<std::string, std::vector<double>>& PaintTimes() const { return paint_; }

 private:
  void Next() {
    if (steps_.empty()) return QApplication::quit();
    std::function<void()> step = std::move(steps_.front());
    steps_.pop_front();
    step();
    QTimer::singleShot(thinkMs, [this] { Next(); });
  }

  kerrow::qt::QtRuntime& runtime_;
  kerrow::App& app_;
  struct PaintCount : QObject {
    PaintCount() { clock.start(); }
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) started = clock.nsecsElapsed();
      return false;
    }
    int count = 0;  // paints ended
    Clock clock;
    qint64 started = 0;  // of the last paint, on `clock`
    qint64 ended = 0;
  } paints_;
  std::deque<std::function<void()>> steps_;

 public:
  int thinkMs = 0;  // between two presses, as a player pauses

 private:
  std::vector<Count> counts_;
  std::map<std::string, std::vector<double>> times_;    // press to painted
  std::map<std::string, std::vector<double>> handler_;  // press to the handler's return
  std::map<std::string, std::vector<double>> paint_;    // the view's paint of it alone
};

int Handlers(int campaigns, int thinkMs) {
  QTemporaryDir data;
  kerrow::qt::RuntimeOptions options;
  options.dataFolder = data.path();
  options.muted = true;
  options.documentsFolder = data.filePath("Documents");
  kerrow::qt::QtRuntime runtime(options);
  auto app = MakeApp(runtime, data.path());
  if (!app) return 2;
  runtime.View().resize(1920, 1080);
  runtime.View().show();
  app->Start();
  app->gameState().SetUserID("bench");
  app->progress().userSettings = kerrow::FreshKCItem();
  app->progress().userSettings->userID = "bench";
  app->gameState().SetCurrentScenario(1);
  app->ui()->CloseAll();
  CampaignRun run(runtime, *app);
  run.thinkMs = thinkMs;
  run.WatchPaints();
  run.Step([&run] { run.Press("StartGame"); });
  run.Step([&run] { run.Frame(); });
  run.Step([&run] { run.Frame(); });
  run.Step([&run] { run.Census(0); });
  for (int i = 1; i <= campaigns; ++i) run.Campaign(i);
  run.Run();

  std::printf("%-26s %5s | %-28s | %-28s | %-17s\n", "", "", "handler returns (ms)", "window painted (ms)",
              "the paint (ms)");
  std::printf("%-26s %5s | %8s %8s %8s | %8s %8s %8s | %8s %8s\n", "handler", "n", "p50", "p99", "max", "p50", "p99",
              "max", "p50", "p99");
  for (const auto& [name, shown] : run.Times()) {
    const auto& handled = run.HandlerTimes().at(name);
    const auto& painting = run.PaintTimes().at(name);
    std::printf("%-26s %5zu | %8.3f %8.3f %8.3f | %8.3f %8.3f %8.3f | %8.3f %8.3f\n", name.c_str(), shown.size(),
                Percentile(handled, 0.5), Percentile(handled, 0.99), *std::max_element(handled.begin(), handled.end()),
                Percentile(shown, 0.5), Percentile(shown, 0.99), *std::max_element(shown.begin(), shown.end()),
                Percentile(painting, 0.5), Percentile(painting, 0.99));
  }
  std::printf("\n%9s %8s %8s %10s %10s\n", "campaigns", "widgets", "objects", "heap MiB", "RSS MiB");
  for (const auto& c : run.Counts()) {
    if (c.campaigns > 1 && c.campaigns != 5 && c.campaigns != 20 && c.campaigns != campaigns) continue;
    std::printf("%9d %8d %8d %10.1f %10.1f\n", c.campaigns, c.widgets, c.objects, c.heapMiB, c.residentMiB);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory: %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  runtime.Windows().SetEvents(nullptr);
  app.reset();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QStringList args = QApplication::arguments();
  if (args.size() >= 3 && args[1] == "--child") {
    if (args[2] == "app") return ChildApp();
    if (args[2] == "cover") return ChildCover();
    return ChildBare();
  }
  int campaigns = 20, starts = 15, thinkMs = 120;
  for (int i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == "--campaigns") campaigns = args[i + 1].toInt();
    if (args[i] == "--think-ms") thinkMs = args[i + 1].toInt();
    if (args[i] == "--starts") starts = args[i + 1].toInt();
  }
  std::printf("%d campaigns, %d ms between presses, load average %s\n", campaigns, thinkMs, LoadAverage().c_str());
  int status = Handlers(campaigns, thinkMs);
  if (status != 0) return status;
  std::printf("load average after the campaigns %s\n", LoadAverage().c_str());
  ColdStartFigures(starts);
  return 0;
}
