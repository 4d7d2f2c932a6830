/*
 * Runs two threads, each with a database connection of its own. Announce puts a payload into a
 * bounded queue; Send copies a batch from it, notifies the channel in one statement and removes
 * the batch only once that succeeded. Listen waits on the other connection, reads each payload and
 * passes those of another origin to the hub. The threads share the queue under mutex_ and the
 * atomic stopping_, which ends both loops; Stop joins them.
 */
#include "live/postgres_feed.h"

#include <libpq-fe.h>
#include <poll.h>
#include <sodium.h>

#include <chrono>
#include <charconv>
#include <vector>

namespace kerrow::live {
namespace {

// Eight random bytes as 16 hex digits. The result holds no space, which the payload relies on, as
// a space ends the origin there.
std::string RandomOrigin() {
  unsigned char bytes[8];
  randombytes_buf(bytes, sizeof bytes);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

struct Connection {
  PGconn* conn = nullptr;
  ~Connection() { Close(); }
  void Close() {
    if (conn) PQfinish(conn);
    // Nulling the pointer lets Close be called again, by the destructor for one, without finishing
    // the connection twice.
    conn = nullptr;
  }
  bool Ok() const { return conn && PQstatus(conn) == CONNECTION_OK; }
};

bool Run(PGconn* conn, const char* sql) {
  PGresult* result = PQexec(conn, sql);
  bool ok = result && PQresultStatus(result) == PGRES_COMMAND_OK;
  // PQclear accepts the null result that PQexec can return.
  PQclear(result);
  return ok;
}

}  // namespace

PostgresFeed::PostgresFeed(std::string conninfo, ChangeHub& hub, std::function<void()> caughtUp,
                           std::function<void(const std::string&)> logError,
                           std::function<void(const std::string&)> logInfo)
    : conninfo_(std::move(conninfo)),
      hub_(hub),
      caughtUp_(std::move(caughtUp)),
      logError_(std::move(logError)),
      logInfo_(std::move(logInfo)),
      origin_(RandomOrigin()) {}

PostgresFeed::~PostgresFeed() { Stop(); }

void PostgresFeed::Start() {
  listener_ = std::thread([this] { Listen(); });
  sender_ = std::thread([this] { Send(); });
}

// The joins wait until each loop next looks at stopping_, so a connection attempt in progress is
// finished first. A second call, such as the destructor's after an explicit Stop, finds nothing
// joinable and returns.
void PostgresFeed::Stop() {
  stopping_ = true;
  wake_.notify_all();
  if (listener_.joinable()) listener_.join();
  if (sender_.joinable()) sender_.join();
}

std::string PostgresFeed::Payload(const std::string& origin, int64_t revision, const std::string& accountId) {
  return origin + " " + std::to_string(revision) + " " + accountId;
}

// Only the first two spaces separate: "ab12 7 my id" gives origin "ab12", revision 7 and account
// "my id". Refused are an empty account, a negative revision and a number with anything after it,
// such as "7x". *revision may have been written even when the result is false; the two strings are
// set only on success.
bool PostgresFeed::ReadPayload(std::string_view payload, std::string* origin, int64_t* revision,
                               std::string* accountId) {
  auto first = payload.find(' ');
  if (first == std::string_view::npos) return false;
  auto second = payload.find(' ', first + 1);
  if (second == std::string_view::npos || second + 1 >= payload.size()) return false;
  std::string_view number = payload.substr(first + 1, second - first - 1);
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), *revision);
  if (error != std::errc() || end != number.data() + number.size() || *revision < 0) return false;
  *origin = std::string(payload.substr(0, first));
  *accountId = std::string(payload.substr(second + 1));
  return true;
}

void PostgresFeed::Announce(const std::string& accountId, int64_t revision) {
  {
    std::lock_guard lock(mutex_);
    if (queue_.size() >= kLargestQueue) queue_.pop_front();
    queue_.push_back(Payload(origin_, revision, accountId));
  }
  wake_.notify_one();
}

// Pauses between tries grow from 0.2 s to 5 s while the database is away.
static std::chrono::milliseconds NextPause(std::chrono::milliseconds pause) {
  // From 200 ms the pauses go 400, 800, 1600, 3200 and then stay at 5000.
  return std::min(pause * 2, std::chrono::milliseconds(5000));
}

void PostgresFeed::Listen() {
  Connection c;
  auto pause = std::chrono::milliseconds(200);
  bool everListened = false;
  while (!stopping_) {
    if (!c.Ok()) {
      listening_ = false;
      c.Close();
      c.conn = PQconnectdb(conninfo_.c_str());
      if (!c.Ok() || !Run(c.conn, "LISTEN kerrow_changes")) {
        // The pause is 200 only on the first failed try, so an outage is logged once and not on
        // each retry.
        if (pause.count() == 200) logError_("change feed: cannot listen: " + std::string(c.conn ? PQerrorMessage(c.conn) : ""));
        c.Close();
        // Slept in steps of 100 ms, so that Stop need not wait out a pause of 5 s.
        for (auto left = pause; left.count() > 0 && !stopping_; left -= std::chrono::milliseconds(100))
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pause = NextPause(pause);
        continue;
      }
      pause = std::chrono::milliseconds(200);
      listening_ = true;
      // Skipped for the first connection, before which nothing was being listened to. The catch-up
      // comes after LISTEN has taken effect: the other way round, a save between the two would be
      // neither caught up nor notified.
      if (everListened) {
        logInfo_("change feed: listening again");
        if (caughtUp_) caughtUp_();
      }
      everListened = true;
    }
    pollfd p{PQsocket(c.conn), POLLIN, 0};
    // The limit of 200 ms brings the loop back to stopping_ when nothing arrives.
    int ready = ::poll(&p, 1, 200);
    if (ready < 0) continue;
    if (ready > 0 && !PQconsumeInput(c.conn)) {
      logError_("change feed: the listening connection was lost: " + std::string(PQerrorMessage(c.conn)));
      c.Close();
      continue;
    }
    // PQnotifies reads nothing from the socket, it hands out what PQconsumeInput took in. One read
    // can bring several notices, hence the loop until null; each notice must be freed with
    // PQfreemem.
    while (PGnotify* notice = PQnotifies(c.conn)) {
      std::string origin, accountId;
      int64_t revision = 0;
      if (ReadPayload(notice->extra, &origin, &revision, &accountId) && origin != origin_)
        hub_.Deliver(accountId, revision);
      PQfreemem(notice);
    }
    if (PQstatus(c.conn) != CONNECTION_OK) c.Close();
  }
  listening_ = false;
}

void PostgresFeed::Send() {
  Connection c;
  auto pause = std::chrono::milliseconds(200);
  std::vector<std::string> payloads;
  while (!stopping_) {
    payloads.clear();
    {
      std::unique_lock lock(mutex_);
      // Stop sets stopping_ without holding mutex_, so its notify can fall between the test and
      // the wait; the limit of 500 ms ends such a wait.
      wake_.wait_for(lock, std::chrono::milliseconds(500), [this] { return stopping_ || !queue_.empty(); });
      if (stopping_ || queue_.empty()) continue;
      // Whatever waits goes in one statement: one round trip and one
      // commit for many saves.
      for (std::size_t i = 0; i < queue_.size() && i < kLargestBatch; ++i) payloads.push_back(queue_[i]);
    }
    if (!c.Ok()) {
      c.Close();
      c.conn = PQconnectdb(conninfo_.c_str());
      // An announcement is no data to keep: its commit need not wait for
      // the log's sync. A listener that lost one with a crashed server
      // catches up when it connects again.
      if (!c.Ok() || !Run(c.conn, "SET synchronous_commit TO off")) {
        c.Close();
        std::this_thread::sleep_for(pause);
        pause = NextPause(pause);
        continue;
      }
      pause = std::chrono::milliseconds(200);
    }
    // Builds a PostgreSQL array literal: payloads x and a"b become {"x","a\"b"}. The quotes keep
    // commas, braces and spaces inside an element, and the backslash does the same for a quote or
    // another backslash.
    std::string list = "{";
    for (const std::string& payload : payloads) {
      if (list.size() > 1) list += ',';
      list += '"';
      for (char ch : payload) {
        if (ch == '"' || ch == '\\') list += '\\';
        list += ch;
      }
      list += '"';
    }
    list += '}';
    const char* values[] = {kChannel, list.c_str()};
    // The list travels as a parameter, so it needs no SQL quoting. The ordinality keeps the
    // notifications in queue order.
    PGresult* result = PQexecParams(c.conn, "SELECT pg_notify($1, p) FROM unnest($2::text[]) WITH ORDINALITY AS t(p, n) ORDER BY n",
                                    2, nullptr, values, nullptr, nullptr, 0);
    bool ok = result && PQresultStatus(result) == PGRES_TUPLES_OK;
    PQclear(result);
    // If only the answer was lost, the statement may have taken effect, and the same payloads are
    // then announced a second time.
    if (!ok) {
      c.Close();  // tried again on a new connection; the queue keeps them
      continue;
    }
    // Announce may have run during the statement. With A, B and C sent and A dropped since, A does
    // not match the front and is passed over, then B and C match and go.
    std::lock_guard lock(mutex_);
    // The oldest may have been dropped meanwhile; those sent that are
    // still at the front go.
    for (const std::string& payload : payloads)
      if (!queue_.empty() && queue_.front() == payload) queue_.pop_front();
  }
}

}  // namespace kerrow::live
