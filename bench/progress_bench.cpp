// What keeping progress costs on the device: the three-way merge of two
// full records, and one outbox write per save with its fsync (on the
// folder given, by default a temporary one beside the build): the time the
// frame loop spends handing it over, and the time until it is on the disk.
// Prints percentiles; asserts nothing.
//
//   kerrow_progress_bench [--merges N] [--writes N] [--folder DIR]

#include <QCoreApplication>
#include <QTemporaryDir>
#include <thread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "account/outbox.h"
#include "platform/logs.h"
#include "qt/qt_files.h"
#include "record/kc_item.h"
#include "record/record_merge.h"

namespace {

using Clock = std::chrono::steady_clock;

class QuietLogs : public kerrow::platform::Logs {
 public:
  void Info(std::string_view) override {}
  void Error(std::string_view line) override { std::fprintf(stderr, "%.*s\n", int(line.size()), line.data()); }
  void Console(std::string_view, std::string_view) override {}
};

// A record well into the campaign: every digit, lead and tick set.
kerrow::KCItem FullRecord(int seed) {
  kerrow::KCItem item = kerrow::FreshKCItem();
  item.userID = "0123456789abcdef0123456789abcdef";
  item.scenarioID = kerrow::Map{"3"};
  item.missionFinished = kerrow::Map{"2"};
  for (int m = 1; m <= 4; ++m) *item.Action(m) = kerrow::ActionMap{kerrow::SetText("toggleWitness", "toggleArchive")};
  for (int p = 0; p < kerrow::KCItem::PUZZLE_COUNT; ++p) {
    auto& digits = *(*item.Puzzle(p))->M;
    for (auto* digit : {&digits.green, &digits.yellow, &digits.red, &digits.blue, &digits.black}) {
      *digit = kerrow::Map{std::to_string((p + seed) % 10)};
    }
    *item.Lead(p) = kerrow::Map{"the gardener lied about the night of the storm " + std::to_string(seed)};
  }
  return item;
}

struct Percentiles {
  double p50, p99, max;
};

Percentiles Of(std::vector<double> micros) {
  std::sort(micros.begin(), micros.end());
  auto at = [&](double q) { return micros[static_cast<std::size_t>(q * static_cast<double>(micros.size() - 1))]; };
  return {at(0.50), at(0.99), micros.back()};
}

double Micros(Clock::time_point from) {
  return std::chrono::duration<double, std::micro>(Clock::now() - from).count();
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  int merges = 100000, writes = 500;
  QString folder;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--merges")) merges = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--writes")) writes = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--folder")) folder = QString::fromLocal8Bit(argv[i + 1]);
  }

  // Both sides changed half of the fields each, a quarter of them the same.
  kerrow::KCItem base = FullRecord(0), local = FullRecord(0), remote = FullRecord(0);
  for (int p = 0; p < kerrow::KCItem::PUZZLE_COUNT; ++p) {
    if (p % 2 == 0) (*local.Puzzle(p))->M->green = kerrow::Map{"7"};
    if (p % 4 < 2) (*remote.Puzzle(p))->M->red = kerrow::Map{"8"};
    if (p % 4 == 0) *remote.Lead(p) = kerrow::Map{"the butler"};
    if (p % 3 == 0) *local.Lead(p) = kerrow::Map{"the cook"};
  }
  std::vector<double> mergeTimes;
  mergeTimes.reserve(static_cast<std::size_t>(merges));
  std::size_t conflicts = 0;
  for (int i = 0; i < merges; ++i) {
    auto start = Clock::now();
    kerrow::MergedRecord merged = kerrow::MergeKCItem(base, local, remote);
    mergeTimes.push_back(Micros(start));
    conflicts += merged.conflicts.size();
  }
  Percentiles merge = Of(mergeTimes);
  std::printf("merge of two full records: %d runs, p50 %.2f us, p99 %.2f us, max %.2f us (%zu conflicts each)\n",
              merges, merge.p50, merge.p99, merge.max, conflicts / static_cast<std::size_t>(std::max(merges, 1)));

  QTemporaryDir temporary(folder.isEmpty() ? QDir::currentPath() + "/outbox-bench-XXXXXX" : folder + "/outbox-bench-XXXXXX");
  kerrow::qt::QtDurableFiles files(temporary.path());
  QuietLogs logs;
  kerrow::Outbox outbox(&files, logs);
  std::vector<double> handOver, durable;
  for (int i = 0; i < writes; ++i) {
    kerrow::OutboxEntry entry{"0123456789abcdef0123456789abcdef", FullRecord(i), base, "\"" + std::to_string(i) + "\""};
    auto start = Clock::now();
    outbox.Put(entry);
    handOver.push_back(Micros(start));
    while (!outbox.Kept(entry.accountId)) std::this_thread::yield();
    durable.push_back(Micros(start));
  }
  outbox.Poll();
  Percentiles frame = Of(handOver), disk = Of(durable);
  std::printf("outbox write per save in %s, %d writes:\n"
              "  on the frame loop (serialise and queue): p50 %.1f us, p99 %.1f us, max %.1f us\n"
              "  until on the disk (temporary file, fsync, rename, fsync of the folder): p50 %.2f ms, p99 %.2f ms, "
              "max %.2f ms\n",
              temporary.path().toLocal8Bit().constData(), writes, frame.p50, frame.p99, frame.max, disk.p50 / 1000,
              disk.p99 / 1000, disk.max / 1000);
  return 0;
}
