/*
 * Counts requests, store operations, connections and save batches in atomics and prints them as
 * Prometheus text. The constructor fixes the endpoint and operation lists; after that, observing
 * only looks up an entry and adds to its counters, so no lock is needed. Buckets are counted
 * separately and added up when rendering. Render reads the counters one by one, so its text is not
 * a snapshot of a single instant.
 */
#include "http/metrics.h"

#include <cstdio>

namespace kerrow::http {

// Bounds are inclusive upper limits: 0.003 s passes 0.0005, 0.001 and 0.0025 and lands in the
// 0.005 bucket, index 3. Anything above 5 s ends at index 12, the extra slot that `counts` has
// beyond kBuckets.
void Metrics::Histogram::Observe(double seconds) {
  std::size_t i = 0;
  while (i < kBuckets.size() && seconds > kBuckets[i]) ++i;
  counts[i].fetch_add(1, std::memory_order_relaxed);
  // The sum is kept in whole microseconds so that an integer atomic can hold it; the fraction is
  // cut off.
  sumMicros.fetch_add(static_cast<uint64_t>(seconds * 1e6), std::memory_order_relaxed);
}

Metrics::Metrics(const std::vector<std::string>& endpoints,
                 const std::vector<std::string>& operations) {
  for (const std::string& name : endpoints) {
    // Held by pointer because the atomics inside cannot be moved, which a growing vector of plain
    // entries would need.
    endpoints_.push_back(std::make_unique<Endpoint>());
    endpoints_.back()->name = name;
  }
  // "other" must stay the last entry: Find falls back to list.back(). It also keeps the list from
  // being empty.
  endpoints_.push_back(std::make_unique<Endpoint>());
  endpoints_.back()->name = "other";
  for (const std::string& name : operations) {
    operations_.push_back(std::make_unique<Operation>());
    operations_.back()->name = name;
  }
  operations_.push_back(std::make_unique<Operation>());
  operations_.back()->name = "other";
}

template <class T>
T& Metrics::Find(const std::vector<std::unique_ptr<T>>& list, std::string_view name) {
  for (const auto& item : list)
    if (item->name == name) return *item;
  return *list.back();
}

void Metrics::ObserveRequest(std::string_view endpoint, unsigned status, double seconds) {
  Endpoint& e = Find(endpoints_, endpoint);
  // byStatus has slots 0 to 599; a status of 600 or more is counted in slot 0 and appears as
  // status="0".
  e.byStatus[status < 600 ? status : 0].fetch_add(1, std::memory_order_relaxed);
  e.latency.Observe(seconds);
}

void Metrics::ObserveStore(std::string_view operation, double seconds, bool ok) {
  Operation& o = Find(operations_, operation);
  // A failed operation counts as an error and its time still goes into the latency histogram.
  if (!ok) o.errors.fetch_add(1, std::memory_order_relaxed);
  o.latency.Observe(seconds);
}

void Metrics::RenderHistogram(std::string& out, const char* metric, const std::string& labels,
                              const Histogram& h) {
  // Each printed bucket includes the ones below it, as the format demands: counts of 2, 1 and 0
  // come out as 2, 3 and 3.
  uint64_t cumulative = 0;
  // A bucket line, or the sum and count lines together, has to fit in 255 characters; snprintf
  // cuts off the rest, the newline included.
  char line[256];
  for (std::size_t i = 0; i <= kBuckets.size(); ++i) {
    cumulative += h.counts[i].load(std::memory_order_relaxed);
    if (i < kBuckets.size())
      std::snprintf(line, sizeof line, "%s_bucket{%s,le=\"%g\"} %llu\n", metric, labels.c_str(),
                    kBuckets[i], static_cast<unsigned long long>(cumulative));
    else
      std::snprintf(line, sizeof line, "%s_bucket{%s,le=\"+Inf\"} %llu\n", metric,
                    labels.c_str(), static_cast<unsigned long long>(cumulative));
    out += line;
  }
  // The count is the running total rather than a counter of its own, so it equals the "+Inf"
  // bucket even while other threads are observing.
  std::snprintf(line, sizeof line, "%s_sum{%s} %.6f\n%s_count{%s} %llu\n", metric, labels.c_str(),
                h.sumMicros.load(std::memory_order_relaxed) / 1e6, metric, labels.c_str(),
                static_cast<unsigned long long>(cumulative));
  out += line;
}

std::string Metrics::Render() const {
  std::string out;
  out += "# HELP kerrow_http_requests_total Requests answered, by endpoint and status.\n";
  out += "# TYPE kerrow_http_requests_total counter\n";
  for (const auto& e : endpoints_) {
    for (unsigned status = 0; status < e->byStatus.size(); ++status) {
      uint64_t n = e->byStatus[status].load(std::memory_order_relaxed);
      // Without this, each endpoint would print 600 lines, nearly all of them zero.
      if (n == 0) continue;
      out += "kerrow_http_requests_total{endpoint=\"" + e->name + "\",status=\"" +
             std::to_string(status) + "\"} " + std::to_string(n) + "\n";
    }
  }
  out += "# HELP kerrow_http_errors_total Requests answered with a status of 500 or more.\n";
  out += "# TYPE kerrow_http_errors_total counter\n";
  // Summed from slots 500 to 599 of the same counters. Zeros are printed here, so the series
  // exists before the first error occurs.
  for (const auto& e : endpoints_) {
    uint64_t n = 0;
    for (unsigned status = 500; status < e->byStatus.size(); ++status)
      n += e->byStatus[status].load(std::memory_order_relaxed);
    out += "kerrow_http_errors_total{endpoint=\"" + e->name + "\"} " + std::to_string(n) + "\n";
  }
  out += "# HELP kerrow_http_request_duration_seconds Time from a whole request to its answer.\n";
  out += "# TYPE kerrow_http_request_duration_seconds histogram\n";
  for (const auto& e : endpoints_)
    RenderHistogram(out, "kerrow_http_request_duration_seconds", "endpoint=\"" + e->name + "\"",
                    e->latency);
  out += "# HELP kerrow_store_duration_seconds Time spent in the store, by operation.\n";
  out += "# TYPE kerrow_store_duration_seconds histogram\n";
  for (const auto& o : operations_)
    RenderHistogram(out, "kerrow_store_duration_seconds", "operation=\"" + o->name + "\"",
                    o->latency);
  out += "# HELP kerrow_store_errors_total Store operations that failed.\n";
  out += "# TYPE kerrow_store_errors_total counter\n";
  for (const auto& o : operations_)
    out += "kerrow_store_errors_total{operation=\"" + o->name + "\"} " +
           std::to_string(o->errors.load(std::memory_order_relaxed)) + "\n";
  out += "# HELP kerrow_open_connections Connections open now.\n";
  out += "# TYPE kerrow_open_connections gauge\n";
  out += "kerrow_open_connections " + std::to_string(openConnections_.load()) + "\n";
  out += "# HELP kerrow_requests_in_flight Requests read and not yet answered.\n";
  out += "# TYPE kerrow_requests_in_flight gauge\n";
  out += "kerrow_requests_in_flight " + std::to_string(requestsInFlight_.load()) + "\n";
  out += "# HELP kerrow_refused_connections_total Connections closed at once for the limit.\n";
  out += "# TYPE kerrow_refused_connections_total counter\n";
  out += "kerrow_refused_connections_total " + std::to_string(refusedConnections_.load()) + "\n";
  out += "# HELP kerrow_save_batches Commits of queued saves, by the saves they held.\n";
  out += "# TYPE kerrow_save_batches histogram\n";
  uint64_t cumulative = 0;
  for (std::size_t i = 0; i < kBatchBuckets; ++i) {
    cumulative += batchesBySize_[i].load(std::memory_order_relaxed);
    // Indexes 0 to 9 give the limits 1, 2, 4 up to 512, and the last index, 10, gives "+Inf".
    // These must match the powers of two in ObserveSaveBatch.
    std::string le = i + 1 < kBatchBuckets ? std::to_string(1u << i) : "+Inf";
    out += "kerrow_save_batches_bucket{le=\"" + le + "\"} " + std::to_string(cumulative) + "\n";
  }
  out += "kerrow_save_batches_sum " + std::to_string(batchSaves_.load()) + "\n";
  out += "kerrow_save_batches_count " + std::to_string(batches_.load()) + "\n";
  out += "# HELP kerrow_save_rows_total Rows written by those commits (one per account).\n";
  out += "# TYPE kerrow_save_rows_total counter\n";
  out += "kerrow_save_rows_total " + std::to_string(batchRows_.load()) + "\n";
  return out;
}

void Metrics::ObserveSaveBatch(std::size_t saves, std::size_t rows) {
  // Finds the first power of two that is not below `saves`: 3 passes 1 and 2 and stops at 4,
  // bucket 2. 513 passes 512 and ends in bucket 10, where the first condition stops the search.
  std::size_t bucket = 0;
  while (bucket + 1 < kBatchBuckets && saves > (std::size_t{1} << bucket)) ++bucket;
  batchesBySize_[bucket].fetch_add(1, std::memory_order_relaxed);
  batches_.fetch_add(1, std::memory_order_relaxed);
  batchSaves_.fetch_add(saves, std::memory_order_relaxed);
  batchRows_.fetch_add(rows, std::memory_order_relaxed);
}

}  // namespace kerrow::http
