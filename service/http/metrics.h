#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kerrow::http {

// Request and store counters in the Prometheus text format. Endpoint and
// operation names come from a fixed list given at construction, so a client
// cannot grow the label set; unknown names count as "other". Safe from any
// thread without locks.
class Metrics {
 public:
  Metrics(const std::vector<std::string>& endpoints, const std::vector<std::string>& operations);

  void ObserveRequest(std::string_view endpoint, unsigned status, double seconds);
  void ObserveStore(std::string_view operation, double seconds, bool ok);
  void ConnectionOpened() {
    int64_t open = ++openConnections_;
    int64_t peak = peakConnections_.load();
    while (open > peak && !peakConnections_.compare_exchange_weak(peak, open)) {
    }
  }
  // The most connections open at once since the last call, and how many are open now.
  int64_t TakePeakConnections() {
    int64_t open = openConnections_.load();
    return std::max(peakConnections_.exchange(open), open);
  }
  int64_t OpenConnections() const { return openConnections_.load(); }
  void ConnectionClosed() { --openConnections_; }
  void ConnectionRefused() { ++refusedConnections_; }
  // A whole request was read / its answer is ready.
  void RequestStarted() { ++requestsInFlight_; }
  void RequestFinished() { --requestsInFlight_; }
  // The store's writer committed a batch of `saves` saves in `rows` rows.
  void ObserveSaveBatch(std::size_t saves, std::size_t rows);

  // The exposition text of every metric.
  std::string Render() const;

 private:
  static constexpr std::array<double, 12> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                      0.05,   0.1,   0.25,   0.5,   1,    5};
  struct Histogram {
    std::array<std::atomic<uint64_t>, kBuckets.size() + 1> counts{};
    std::atomic<uint64_t> sumMicros{0};
    void Observe(double seconds);
  };
  struct Endpoint {
    std::string name;
    std::array<std::atomic<uint64_t>, 600> byStatus{};
    Histogram latency;
  };
  struct Operation {
    std::string name;
    std::atomic<uint64_t> errors{0};
    Histogram latency;
  };
  template <class T>
  static T& Find(const std::vector<std::unique_ptr<T>>& list, std::string_view name);
  static void RenderHistogram(std::string& out, const char* metric, const std::string& labels,
                              const Histogram& h);

  std::vector<std::unique_ptr<Endpoint>> endpoints_;
  std::vector<std::unique_ptr<Operation>> operations_;
  std::atomic<int64_t> openConnections_{0};
  std::atomic<int64_t> peakConnections_{0};
  std::atomic<uint64_t> refusedConnections_{0};
  std::atomic<int64_t> requestsInFlight_{0};
  // Batches by their number of saves: 1, 2, 3-4, ..., 257-512, more.
  static constexpr std::size_t kBatchBuckets = 11;
  std::array<std::atomic<uint64_t>, kBatchBuckets> batchesBySize_{};
  std::atomic<uint64_t> batches_{0};
  std::atomic<uint64_t> batchSaves_{0};
  std::atomic<uint64_t> batchRows_{0};
};

}  // namespace kerrow::http
