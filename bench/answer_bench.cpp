// Memory under answers that never end: the account client's exchange and a
// recording download against a loopback server (python3) that sends an
// endless chunked body as fast as it is read. For each limit, how long until the
// answer is given up and how far the peak resident size grew meanwhile
// (the aim: the limit plus 50 MB at most). Prints the figures; asserts
// nothing.
//
//   build/bench/kerrow_answer_bench
//
// On the shared 15-core machine (load about 30), peak growth in MB for the
// limits 64 KiB, 1, 64 and 256 MiB: 0.8, 1.2, 66.3, 264.2 (the answer is
// given up after 0.02 to 0.45 s); a recording to a file 2 to 4 MB whatever
// its limit. Before the read-ahead bound reached the network thread of a
// POST and the body was kept in pieces: 42, 108, 774 and 574 MB.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "platform/testing/memory_logs.h"
#include "qt/qt_services.h"
#include "qt/qt_video.h"

namespace {

long StatusKib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  }
  return -1;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Any request: a 200 with a chunked body of 256 KiB chunks, for ever, from
// a process of its own (python3), so that the sender never waits on the
// app's thread.
constexpr const char* kEndless = R"(
import socket, sys, threading
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", 0))
server.listen(16)
print(server.getsockname()[1], flush=True)
chunk = b"%x\r\n" % (256 * 1024) + b" " * (256 * 1024) + b"\r\n"
def answer(c):
    try:
        data = b""
        while b"\r\n\r\n" not in data:
            data += c.recv(65536)
        c.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n")
        while True:
            c.sendall(chunk)
    except OSError:
        c.close()
while True:
    c, _ = server.accept()
    threading.Thread(target=answer, args=(c,), daemon=True).start()
)";

class EndlessServer {
 public:
  EndlessServer() {
    process_.start("python3", {"-c", kEndless});
    process_.waitForReadyRead(10000);
    port_ = process_.readLine().trimmed().toInt();
  }
  ~EndlessServer() {
    process_.kill();
    process_.waitForFinished();
  }
  bool Listening() const { return port_ > 0; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/prod/loaduser"; }

 private:
  QProcess process_;
  int port_ = 0;
};

template <class Done>
double Wait(Done done) {
  QElapsedTimer clock;
  clock.start();
  QEventLoop loop;
  QTimer frame;
  QObject::connect(&frame, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  frame.start(16);
  loop.exec();
  return clock.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  EndlessServer server;
  if (!server.Listening()) {
    std::fprintf(stderr, "python3 could not start the endless server\n");
    return 1;
  }
  kerrow::platform::MemoryLogs logs;
  kerrow::qt::QtHttp http(QString(), logs);
  {
    // The first exchange pays for the network thread and its buffers once.
    long before = StatusKib("VmRSS:");
    auto warm = http.Post(server.Url(), "{}", "application/json", {64 << 10, 600});
    Wait([&] { return warm->IsDone(); });
    std::printf("first exchange (one-time cost of the network stack): %.1f MB\n",
                (StatusKib("VmHWM:") - before) / 1024.0);
  }
  std::printf("endless chunked answer from loopback\n");
  std::printf("  %-22s %12s %10s %16s\n", "exchange", "limit MB", "seconds", "peak growth MB");
  for (std::int64_t limit : {std::int64_t{64} << 10, std::int64_t{1} << 20, std::int64_t{64} << 20,
                             std::int64_t{256} << 20}) {
    long before = StatusKib("VmRSS:");
    ResetPeak();
    auto exchange = http.Post(server.Url(), "{}", "application/json", {limit, 600});
    double seconds = Wait([&] { return exchange->IsDone(); });
    long growth = StatusKib("VmHWM:") - before;
    bool givenUp = exchange->Fault() == kerrow::platform::ExchangeFault::kTooLarge;
    exchange.reset();
    std::printf("  %-22s %12.2f %10.2f %16.1f%s\n", "account answer", limit / 1048576.0, seconds, growth / 1024.0,
                givenUp ? "" : "  (not given up!)");
  }
  QTemporaryDir folder;
  kerrow::qt::QtFileDownloads downloads;
  for (std::int64_t limit : {std::int64_t{64} << 20, std::int64_t{512} << 20}) {
    long before = StatusKib("VmRSS:");
    ResetPeak();
    auto download = downloads.Start(server.Url(), folder.filePath("endless.part").toStdString(), limit);
    double seconds = Wait([&] { return download->IsDone(); });
    long growth = StatusKib("VmHWM:") - before;
    bool givenUp = download->Fault() == kerrow::platform::DownloadFault::kTooLarge;
    download.reset();
    std::printf("  %-22s %12.2f %10.2f %16.1f%s\n", "recording to a file", limit / 1048576.0, seconds,
                growth / 1024.0, givenUp ? "" : "  (not given up!)");
  }
  return 0;
}
