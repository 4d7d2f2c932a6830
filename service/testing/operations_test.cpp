// Running the service: health, metrics, access log, recordings, limits,
// TLS, drain on SIGTERM, and several processes on one PostgreSQL.

#include <curl/curl.h>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <utime.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <vector>
#include <memory>
#include <future>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "testing/service_fixture.h"

namespace kerrow::testing {
namespace {

using nlohmann::json;

// Asks `done` every 20 ms until it holds or `limit` has passed; true when it
// held.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  // The steady clock keeps the limit right if the wall clock is changed. The condition is asked
  // before the time is checked, so it runs at least once and once more after the last sleep. A
  // condition that blocks, such as a request, can overrun the limit, because time is looked at
  // only between calls.
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A file that cannot be opened gives an empty string and no error, so a caller can poll a log that
// does not exist yet.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The counts expected below come from the requests made before the scrape: two loads of an unknown
// id, one request to a path that is not served, and one health check. A request added above the
// scrape changes these numbers; the checks further down come after it for that reason.
TEST(OperationsTest, HealthAndMetricsReportRequestsAndStoreTime) {
  RunningService service(StoreKind::kSqlite);
  HttpClient& client = *service.client;
  EXPECT_EQ(client.Get("/healthz").body, "{\"status\":\"ok\"}");
  // An unknown id is an ordinary 404: the lookup itself works, so the store error counter and the
  // HTTP error counter for this endpoint are both expected to stay at 0.
  client.Post("/prod/loaduser", IdBody("nobody"));
  client.Post("/prod/loaduser", IdBody("nobody"));
  client.Post("/nowhere", "{}");
  HttpResult metrics = service.metricsClient->Get("/metrics");
  ASSERT_EQ(metrics.status, 200);
  EXPECT_NE(metrics.header("content-type").find("text/plain"), std::string::npos);
  // The line break at the end of each entry is part of the match. Without it a value of 2 would
  // also be found in 20 or 2.5. The unserved path is expected under "other", not under its own
  // name.
  for (const char* line :
       {"kerrow_http_requests_total{endpoint=\"/prod/loaduser\",status=\"404\"} 2\n",
        "kerrow_http_requests_total{endpoint=\"other\",status=\"404\"} 1\n",
        "kerrow_http_requests_total{endpoint=\"/healthz\",status=\"200\"} 1\n",
        "kerrow_http_request_duration_seconds_count{endpoint=\"/prod/loaduser\"} 2\n",
        "kerrow_store_duration_seconds_count{operation=\"load_record\"} 2\n",
        "kerrow_store_errors_total{operation=\"load_record\"} 0\n",
        "kerrow_http_errors_total{endpoint=\"/prod/loaduser\"} 0\n",
        "# TYPE kerrow_http_request_duration_seconds histogram\n"}) {
    EXPECT_NE(metrics.body.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(client.Post("/healthz", "{}").status, 405);
  // The counters are not for the clients of the API, and the metrics
  // listener serves nothing else.
  EXPECT_EQ(client.Get("/metrics").status, 404);
  EXPECT_EQ(service.metricsClient->Post("/prod/loaduser", IdBody("nobody")).status, 404);
  EXPECT_EQ(service.metricsClient->Get("/healthz").status, 200);
}

// Whether a login names an account shows neither in the answer nor in the
// store's counters: the same lookups run for both.
TEST(OperationsTest, TheCountersDoNotTellAKnownLoginFromAnUnknownOne) {
  RunningService service(StoreKind::kSqlite, {"--login-burst", "0"});
  HttpClient& client = *service.client;
  ASSERT_EQ(client.Post("/userlogin/korbannuserregister",
                        RegisterBody(false, "Nat", "nat@example.org", "pass-word", "EN")).status, 200);
  // Keeps just the count lines of the store histogram. Its sums and buckets depend on how long a
  // query took, so they would differ between two equal sign-ins.
  auto lookups = [&] {
    std::string body = service.metricsClient->Get("/metrics").body;
    std::string counts;
    std::istringstream lines(body);
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with("kerrow_store_duration_seconds_count")) counts += line + "\n";
    return counts;
  };
  // Three snapshots enclose two failed sign-ins: the known login lies between the first and the
  // second, the unknown one between the second and the third.
  const std::string before = lookups();
  EXPECT_EQ(client.Post("/userlogin/korbanuserlogin", LoginBody("nat@example.org", "wrong")).status, 401);
  const std::string known = lookups();
  EXPECT_EQ(client.Post("/userlogin/korbanuserlogin", LoginBody("nobody@example.org", "wrong")).status, 401);
  const std::string unknown = lookups();
  // Guards the comparison below. If the filter matched nothing or sign-ins moved no counter, both
  // differences would be equal and the test would pass without having shown anything.
  EXPECT_NE(before, known);
  // Each sign-in moved every counter by the same amount.
  auto moved = [](const std::string& from, const std::string& to) {
    // A metric line is cut at its last space, so a line ending in {operation="load_record"} 2
    // gives the part up to the brace as the key and 2 as the value. Cutting at the last space
    // keeps a label value with spaces in it whole.
    std::map<std::string, long> a, b;
    auto read = [](const std::string& text, std::map<std::string, long>& out) {
      std::istringstream lines(text);
      for (std::string line; std::getline(lines, line);)
        out[line.substr(0, line.rfind(' '))] = std::stol(line.substr(line.rfind(' ') + 1));
    };
    read(from, a);
    read(to, b);
    std::map<std::string, long> delta;
    // A counter missing from the earlier snapshot reads as 0 through a[name], so a series that
    // first appears in the later one counts in full. Unmoved counters stay in the result with 0; a
    // series that only the unknown login brings up therefore makes the two maps differ.
    for (const auto& [name, value] : b) delta[name] = value - a[name];
    return delta;
  };
  EXPECT_EQ(moved(before, known), moved(known, unknown));
}

TEST(OperationsTest, AccessLogHasALinePerRequestAndNoSecrets) {
  RunningService service(StoreKind::kSqlite);
  HttpClient& client = *service.client;
  const std::string password = "hunter2-very-secret";
  std::string id = IdOf(client.Post("/userlogin/korbannuserregister",
                                    RegisterBody(false, "Lou", "lou@example.org", password, "EN")));
  client.Post("/userlogin/korbanuserlogin", LoginBody("Lou", password));
  client.Post("/prod/saveusersettings", RecordBody(id, "private lead text"));
  client.Post("/userlogin/korbanreset", ResetBody("lou@example.org"));
  // The mail is read without waiting, so the test relies on it being in the outbox by the time the
  // reset request is answered.
  std::string token = TokenInMail(OutboxMails(service.process->outbox()).at(0));
  client.Get("/reset-password?token=" + token);

  // Lines are written from a thread of their own, just after the answers.
  std::string log;
  // The result is not checked here: on a time-out `log` keeps the last text read and the count
  // below fails. Asking for at least five lines, and later for exactly five, lets a surplus line
  // show up as a failure too.
  WaitUntil([&] {
    log = ReadAll(service.process->accessLogPath());
    return std::count(log.begin(), log.end(), '\n') >= 5;
  });
  std::string errors = service.process->ErrorLog();
  // Besides the password, the reset token and the stored text, "argon2" is looked for because an
  // encoded hash of that kind carries the name at its start. Both the access log and the error log
  // are searched.
  for (const std::string& secret : {password, token, std::string("private lead text"),
                                    std::string("argon2")}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    EXPECT_EQ(errors.find(secret), std::string::npos) << secret;
  }
  std::istringstream lines(log);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    // Text that is not JSON throws here and fails the test. A missing member is created as null by
    // operator[], so it fails the type check instead of reading something invalid.
    json entry = json::parse(line);
    EXPECT_TRUE(entry["path"].is_string() && entry["status"].is_number() && entry["ms"].is_number())
        << line;
  }
  EXPECT_EQ(count, 5);
  // The quote right after the path shows that the query string, which held the token, was left out
  // of the entry.
  EXPECT_NE(log.find("\"path\":\"/reset-password\",\"status\":200"), std::string::npos) << log;
}

// An access log nobody reads (a full stdout pipe) costs log lines, not
// answers.
TEST(OperationsTest, AnUnreadStdoutDoesNotStopTheAnswers) {
  // The process is set up by hand here because reading of stdout has to be turned off between
  // construction and Start. By the estimate below, 3000 requests write about six times what the
  // pipe holds, so a service that logged with a blocking write would stall well before the end.
  // ASSERT ends the loop at the first request that fails.
  TempDir dir;
  ServiceProcess service(dir.path() + "/service", {"--access-log", "-"});
  service.LeaveStdoutUnread();
  std::string error;
  ASSERT_TRUE(service.Start(&error)) << error;
  HttpClient client(service.port(), 5);
  // A pipe holds 64 KiB, some 500 lines.
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(client.Get("/healthz").status, 200) << "request " << i;
  EXPECT_EQ(client.Post("/prod/loaduser", IdBody("nobody")).status, 404);
}

TEST(OperationsTest, RecordingsAreServedWithRangesAndDates) {
  TempDir dir;
  std::string root = dir.path() + "/rec";
  std::filesystem::create_directories(root + "/EN");
  std::string content;
  // The byte at offset i is the letter i % 26, so a range that is off by a few bytes gives other
  // text. Offset 10 is 'k', and offset 990 is 'c' because 990 - 38 * 26 = 2.
  for (int i = 0; i < 1000; ++i) content += static_cast<char>('a' + i % 26);
  // The literal is split because a hex escape takes in the digits that follow it: "\xA7304" would
  // be read as one escape. The two bytes are the UTF-8 form of the section sign, requested below
  // as %C2%A7. The temporary stream is closed at the end of this statement, so no later write can
  // move the modification time set next.
  std::ofstream(root + "/EN/\xC2\xA7" "304.mp4", std::ios::binary) << content;
  // Access time, then modification time, in seconds since 1970. 1700000000 is 22:13:20 GMT on 14
  // November 2023, the date that the Last-Modified and conditional checks below spell out.
  utimbuf times{1700000000, 1700000000};
  utime((root + "/EN/\xC2\xA7" "304.mp4").c_str(), &times);
  RunningService service(StoreKind::kSqlite, {"--recordings", root});
  HttpClient& client = *service.client;
  const std::string target = "/recordings/EN/%C2%A7304.mp4";

  HttpResult whole = client.Get(target);
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, content);
  EXPECT_EQ(whole.header("content-length"), "1000");
  EXPECT_EQ(whole.header("content-type"), "video/mp4");
  EXPECT_EQ(whole.header("last-modified"), "Tue, 14 Nov 2023 22:13:20 GMT");
  EXPECT_EQ(whole.header("accept-ranges"), "bytes");

  // One Range header and the answer it must get. `first` and `length` say which part of the
  // content is the body; they are not used for 416. An empty `contentRange` goes with the cases
  // that are answered with the whole file.
  struct Case {
    const char* range;
    int status;
    uint64_t first, length;
    const char* contentRange;
  };
  // An end past the file is cut: 900-5000 becomes 900-999, 100 bytes. Ranges that overlap or lie
  // close together become one: 0-1 and 5-6 give 0-6, seven bytes including the gap, in either
  // order. Parts outside the file are dropped, and 416 comes when none is left. Ranges far apart,
  // a malformed part, another unit or a list of 17 ranges give the whole file with 200.
  for (const Case& c : {Case{"bytes=10-19", 206, 10, 10, "bytes 10-19/1000"},
                        Case{"bytes=990-", 206, 990, 10, "bytes 990-999/1000"},
                        Case{"bytes=-5", 206, 995, 5, "bytes 995-999/1000"},
                        Case{"bytes=900-5000", 206, 900, 100, "bytes 900-999/1000"},
                        Case{"bytes=1000-", 416, 0, 0, "bytes */1000"},
                        Case{"bytes=0-1,5-6", 206, 0, 7, "bytes 0-6/1000"},
                        Case{"bytes=5-6, 0-1", 206, 0, 7, "bytes 0-6/1000"},
                        Case{"bytes=0-9,,5-19", 206, 0, 20, "bytes 0-19/1000"},
                        Case{"bytes=2000-,-0,0-4", 206, 0, 5, "bytes 0-4/1000"},
                        Case{"Bytes=1-1", 206, 1, 1, "bytes 1-1/1000"},
                        Case{"bytes=0-1,500-501", 200, 0, 1000, ""},
                        Case{"bytes=2000-3000,5000-", 416, 0, 0, "bytes */1000"},
                        Case{"bytes=0-1,x", 200, 0, 1000, ""},
                        Case{"bytes=0-0,1-1,2-2,3-3,4-4,5-5,6-6,7-7,8-8,9-9,10-10,11-11,12-12,13-13,14-14,15-15,16-16",
                             200, 0, 1000, ""},
                        Case{"lines=1-2", 200, 0, 1000, ""}}) {
    HttpResult r = client.Get(target, {{"Range", c.range}});
    EXPECT_EQ(r.status, c.status) << c.range;
    EXPECT_EQ(r.header("content-range"), c.contentRange) << c.range;
    // A 416 answer has no part of the recording to compare; its Content-Range, checked above,
    // gives the size instead.
    if (c.status != 416) {
      EXPECT_EQ(r.body, content.substr(c.first, c.length)) << c.range;
    }
  }

  // Conditional requests: a resumed download names the file it holds the
  // start of; any other file comes whole, so nothing is mixed.
  const std::string tag = whole.header("etag");
  // The cases below build their headers from this tag. With an empty one they would test something
  // else, so the test stops here.
  ASSERT_FALSE(tag.empty());
  const std::string date = "Tue, 14 Nov 2023 22:13:20 GMT";
  // A set of request headers with the status and body expected for it. An ordered map is enough
  // because no case sends the same header twice.
  struct Conditional {
    std::map<std::string, std::string> headers;
    int status;
    std::string body;
  };
  // The cases fix how conditions are compared and which one wins. If-Range and If-Match do not
  // accept the tag marked weak with W/, while If-None-Match does. A tag condition outranks its
  // date counterpart: If-None-Match with a foreign tag gives 200 although the date alone would
  // give 304. A date that cannot be read is ignored, the two older date forms are understood, and
  // a 304 wins over a Range header.
  for (const Conditional& c : std::vector<Conditional>{
           {{{"Range", "bytes=990-"}, {"If-Range", tag}}, 206, content.substr(990)},
           {{{"Range", "bytes=990-"}, {"If-Range", "\"other\""}}, 200, content},
           {{{"Range", "bytes=990-"}, {"If-Range", "W/" + tag}}, 200, content},
           {{{"Range", "bytes=990-"}, {"If-Range", date}}, 206, content.substr(990)},
           {{{"Range", "bytes=990-"}, {"If-Range", "Mon, 13 Nov 2023 22:13:20 GMT"}}, 200, content},
           {{{"If-None-Match", tag}}, 304, ""},
           {{{"If-None-Match", "\"x\", W/" + tag}}, 304, ""},
           {{{"If-None-Match", "\"x\""}, {"If-Modified-Since", date}}, 200, content},
           {{{"If-Match", tag}, {"Range", "bytes=0-1"}}, 206, content.substr(0, 2)},
           {{{"If-Match", "\"x\""}}, 412, ""},
           {{{"If-Match", "W/" + tag}}, 412, ""},
           {{{"If-Unmodified-Since", "Mon, 13 Nov 2023 22:13:20 GMT"}}, 412, ""},
           {{{"If-Unmodified-Since", date}}, 200, content},
           {{{"If-Unmodified-Since", "soon"}}, 200, content},
           {{{"If-Match", tag}, {"If-Unmodified-Since", "Mon, 13 Nov 2023 22:13:20 GMT"}}, 200, content},
           {{{"If-Match", "*"}}, 200, content},
           {{{"If-None-Match", "*"}}, 304, ""},
           {{{"If-Modified-Since", "Tuesday, 14-Nov-23 22:13:20 GMT"}}, 304, ""},
           {{{"If-Modified-Since", "Tue Nov 14 22:13:20 2023"}}, 304, ""},
           {{{"If-Modified-Since", "Mon Nov 13 22:13:20 2023"}}, 200, content},
           {{{"If-Modified-Since", "14 Nov 2023"}}, 200, content},
           {{{"Range", "bytes=0-1"}, {"If-None-Match", tag}}, 304, ""},
       }) {
    HttpResult r = client.Get(target, c.headers);
    // The map is sorted by name and "If-..." comes before "Range", so the label names a condition
    // and not the range sent with it.
    std::string what = c.headers.begin()->first + ": " + c.headers.begin()->second;
    EXPECT_EQ(r.status, c.status) << what;
    if (c.status != 412) {
      EXPECT_EQ(r.body, c.body) << what;
    }
    // The tag on a 304 tells the client which of its stored copies is confirmed.
    if (c.status == 304) {
      EXPECT_EQ(r.header("etag"), tag);
    }
  }
  // HEAD must give the headers that GET would give for the same range, so the length is that of
  // the part, 10, and not 1000.
  HttpResult headPart = client.Send("HEAD", target, "", {{"Range", "bytes=10-19"}});
  EXPECT_EQ(headPart.status, 206);
  EXPECT_EQ(headPart.header("content-range"), "bytes 10-19/1000");
  EXPECT_EQ(headPart.header("content-length"), "10");

  EXPECT_EQ(client.Get(target, {{"If-Modified-Since", "Tue, 14 Nov 2023 22:13:20 GMT"}}).status, 304);
  EXPECT_EQ(client.Get(target, {{"If-Modified-Since", "Mon, 13 Nov 2023 22:13:20 GMT"}}).status, 200);
  HttpResult head = client.Send("HEAD", target, "", {});
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("content-length"), "1000");
  EXPECT_EQ(client.Send("POST", target, "{}", {}).status, 405);
  // The connection is still usable after all of that.
  EXPECT_EQ(client.Get("/healthz").status, 200);
}

// The order of steps matters: an idle connection is opened, a slow registration is seen in flight,
// the signal is sent, the service reports that it is draining, and only then does a new client
// try. Leaving out one of the waits would let the request finish before the signal or the new
// client arrive ahead of it.
TEST(OperationsTest, SigtermLetsTheOpenRequestFinishAndRefusesNewOnes) {
  // A slow hash keeps the registration in flight for a while.
  RunningService service(StoreKind::kSqlite, {"--argon2-ops", "12", "--argon2-mem-kib", "65536"});
  unsigned short port = service.process->port();
  HttpClient idle(port);
  ASSERT_EQ(idle.Get("/healthz").status, 200);  // stays open, kept alive
  HttpClient counters(service.process->metricsPort());

  // Runs on a thread of its own with its own client, so the test can go on while the hash is
  // computed. The future is declared after the service and its destructor waits for the thread, so
  // an early return from a failed ASSERT does not take the service away under a running request.
  auto registration = std::async(std::launch::async, [port] {
    HttpClient client(port, 30);
    return client.Post("/userlogin/korbannuserregister",
                       RegisterBody(false, "Max", "max@example.org", "pass-word", "EN"));
  });
  // In flight: the registration and the metrics request that asks.
  ASSERT_TRUE(WaitUntil([&] {
    return counters.Get("/metrics").body.find("kerrow_requests_in_flight 2\n") != std::string::npos;
  }));
  auto start = std::chrono::steady_clock::now();
  // Stop hands back the exit status, so it runs on another thread; calling it here would leave no
  // chance to look at the service while it drains.
  auto stopped = std::async(std::launch::async, [&] { return service.process->Stop(SIGTERM, 20); });
  ASSERT_TRUE(WaitUntil([&] {
    return service.process->ErrorLog().find("draining") != std::string::npos;
  })) << "SIGTERM landed";
  // A new connection is used on purpose: the check is about clients that arrive after the signal,
  // not about the one that is already open.
  HttpClient late(port, 2);
  // Status 0 stands for a request that got no HTTP answer, as it does for plain HTTP on the TLS
  // port further down.
  EXPECT_EQ(late.Get("/healthz").status, 0) << "no new request after SIGTERM";

  HttpResult answered = registration.get();
  EXPECT_EQ(answered.status, 200) << answered.error;
  int status = stopped.get();
  // Checked first because -1 is not a wait status and the macros below would give no meaningful
  // result for it.
  ASSERT_NE(status, -1);
  // The process must have ended by itself with code 0. A process killed by a signal, be it SIGTERM
  // without a handler or a later SIGKILL, fails WIFEXITED.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The idle kept-alive connection did not hold the process up to the deadline.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

TEST(OperationsTest, IdleAndSurplusConnectionsAreClosed) {
  RunningService service(StoreKind::kSqlite, {"--idle-timeout", "1", "--max-connections", "2"});
  unsigned short port = service.process->port();
  // These two clients stay in scope with their connections open and so take up both slots. The
  // third client has to come before the idle time-out of one second frees them.
  HttpClient first(port), second(port);
  ASSERT_EQ(first.Get("/healthz").status, 200);
  ASSERT_EQ(second.Get("/healthz").status, 200);
  HttpClient third(port, 2);
  EXPECT_EQ(third.Get("/healthz").status, 503) << "over the connection limit";

  // Once the idle ones are closed there is room again; each try before
  // that is refused and counted.
  int refused = 1;
  std::unique_ptr<HttpClient> fourth;
  ASSERT_TRUE(WaitUntil([&] {
    // A new client for each try, because a refused connection is closed. The pointer lives outside
    // the lambda, so the accepted connection stays open after the wait.
    fourth = std::make_unique<HttpClient>(port, 2);
    int status = fourth->Get("/healthz").status;
    if (status == 200) return true;
    // Until there is room the answer has to be a proper 503. A dropped connection, status 0, fails
    // here even if a later try succeeds.
    EXPECT_EQ(status, 503);
    ++refused;
    return false;
  }));
  EXPECT_NE(HttpClient(service.process->metricsPort()).Get("/metrics").body.find("kerrow_refused_connections_total " +
                                              std::to_string(refused) + "\n"),
            std::string::npos);
}

// Connections that are opened and then left alone, as a flood would.
std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> OpenConnections(
    boost::asio::io_context& io, unsigned short port, int count) {
  // Failed connects are left out, so the result can be shorter than `count`. Clearing or
  // destroying the vector closes the sockets, which is how the tests end a flood. The sockets must
  // not outlive `io`, so callers declare it first.
  std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> sockets;
  boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address("127.0.0.1"), port);
  for (int i = 0; i < count; ++i) {
    auto socket = std::make_unique<boost::asio::ip::tcp::socket>(io);
    boost::system::error_code ec;
    socket->connect(endpoint, ec);
    if (!ec) sockets.push_back(std::move(socket));
  }
  return sockets;
}

// A connection to 127.0.0.1:port from the loopback address `from`, so one
// test can be several clients.
std::unique_ptr<boost::asio::ip::tcp::socket> ConnectFrom(boost::asio::io_context& io, const char* from,
                                                          unsigned short port) {
  auto socket = std::make_unique<boost::asio::ip::tcp::socket>(io);
  boost::system::error_code ec;
  socket->open(boost::asio::ip::tcp::v4(), ec);
  socket->bind({boost::asio::ip::make_address(from), 0}, ec);
  socket->connect({boost::asio::ip::make_address("127.0.0.1"), port}, ec);
  if (ec) return nullptr;
  return socket;
}

// Sends a GET on `socket` and reads the answer's status line, or "" when
// the connection ends first.
std::string StatusLineOf(boost::asio::ip::tcp::socket& socket, const std::string& target) {
  // HTTP/1.1 without a Connection header leaves the connection open after the answer, which lets a
  // caller use the socket again.
  std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  boost::system::error_code ec;
  boost::asio::write(socket, boost::asio::buffer(request), ec);
  std::string answer;
  char buffer[512];
  // Reads until a line end has arrived, since the status line may come in pieces. What was read
  // beyond it is dropped, so reusing the socket relies on the short answer having arrived with its
  // first line. After an error n is 0 and nothing is appended.
  while (!ec && answer.find("\r\n") == std::string::npos) {
    std::size_t n = socket.read_some(boost::asio::buffer(buffer), ec);
    answer.append(buffer, n);
  }
  return answer.substr(0, answer.find("\r\n"));
}

// A new connection that sends nothing holds its slot for the read time-out,
// not the idle one; one address cannot take every slot; and the others are
// served meanwhile.
TEST(OperationsTest, IdleSocketsOfOneAddressLockNobodyElseOut) {
  // The time-outs are far apart, 1 and 60 seconds, so the moment a connection closes tells which
  // of them applied. Ten connections per address out of 40 leave room for other addresses.
  RunningService service(StoreKind::kSqlite, {"--read-timeout", "1", "--idle-timeout", "60",
                                              "--max-connections", "40", "--max-client-connections", "10"});
  const unsigned short port = service.process->port();
  boost::asio::io_context io;
  std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> idle;
  // A hundred attempts are more than the 40 slots there are. Without the cap per address they
  // would fill them all, and the second address would be refused.
  for (int i = 0; i < 100; ++i)
    if (auto socket = ConnectFrom(io, "127.0.0.1", port)) idle.push_back(std::move(socket));
  auto other = ConnectFrom(io, "127.0.0.2", port);
  ASSERT_TRUE(other);
  EXPECT_EQ(StatusLineOf(*other, "/healthz"), "HTTP/1.1 200 OK") << "another address is served";

  // The silent ones are closed after the read time-out.
  auto start = std::chrono::steady_clock::now();
  char byte;
  boost::system::error_code ec;
  // The first socket was opened while its address was still under the cap, so it is closed by the
  // time-out and not by a refusal. The read blocks until then; less than 5 seconds fits the read
  // time-out and rules out the idle one.
  idle.front()->read_some(boost::asio::buffer(&byte, 1), ec);
  EXPECT_TRUE(ec) << "the server closed the silent connection";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // After a first answer a kept-alive connection may wait the idle time.
  auto kept = ConnectFrom(io, "127.0.0.3", port);
  ASSERT_EQ(StatusLineOf(*kept, "/healthz"), "HTTP/1.1 200 OK");
  // 1.5 seconds is past the read time-out of 1 and well under the idle time-out of 60. The second
  // answer on the same socket shows that the longer one holds after a first request.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(StatusLineOf(*kept, "/healthz"), "HTTP/1.1 200 OK");
}

// Write callback for libcurl. `out` is the string given as CURLOPT_WRITEDATA and must live until
// the transfer ends. The data is not null-terminated, so its length is passed on. Returning a
// number other than size * n would make curl abort the transfer.
std::size_t Collect(char* data, std::size_t size, std::size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// A connection over the cap of its address or over the service's limit is
// told so before it is closed, over plain HTTP and TLS alike.
TEST(OperationsTest, ARefusedConnectionIsAnswered503AndClosed) {
  // The numbers keep the two limits apart. Two connections fill the first address's cap while one
  // slot of the service is free, so the third client is refused for its address. A second address
  // then takes the last slot, and a third address, which has no connection yet, can be refused
  // only for the total.
  RunningService service(StoreKind::kSqlite, {"--max-connections", "3", "--max-client-connections", "2"});
  const unsigned short port = service.process->port();
  HttpClient first(port), second(port);
  ASSERT_EQ(first.Get("/healthz").status, 200);
  ASSERT_EQ(second.Get("/healthz").status, 200);
  auto expectRefused = [](const HttpResult& r, const char* what) {
    EXPECT_EQ(r.status, 503) << what << ": " << r.error;
    EXPECT_EQ(r.header("connection"), "close") << what;
    EXPECT_EQ(r.header("retry-after"), "1") << what;
    EXPECT_EQ(json::parse(r.body, nullptr, false).value("code", ""), "serviceBusy") << what << ": " << r.body;
  };
  HttpClient third(port, 3);
  expectRefused(third.Get("/healthz"), "over the address's cap");

  boost::asio::io_context io;
  auto other = ConnectFrom(io, "127.0.0.2", port);
  ASSERT_EQ(StatusLineOf(*other, "/healthz"), "HTTP/1.1 200 OK") << "another address is served";
  auto fourth = ConnectFrom(io, "127.0.0.3", port);
  ASSERT_TRUE(fourth);
  EXPECT_EQ(StatusLineOf(*fourth, "/healthz"), "HTTP/1.1 503 Service Unavailable") << "over the service's limit";
  // Then the service closes it.
  std::string rest;
  char buffer[512];
  boost::system::error_code ec;
  while (!ec) rest.append(buffer, fourth->read_some(boost::asio::buffer(buffer), ec));
  // End of file means an orderly close. A reset instead could cost the client the 503 before it
  // was read.
  EXPECT_EQ(ec, boost::asio::error::eof) << ec.message();

  TempDir dir;
  std::string cert = dir.path() + "/cert.pem", key = dir.path() + "/key.pem";
  // The certificate is self-signed and is also given to curl as its CA file, so verification stays
  // on. It names the IP address because the URL does and curl compares the two. The key has no
  // passphrase, so the service can load it without asking.
  std::string command =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
      "-subj /CN=localhost -addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert +
      " > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << "openssl could not make a certificate";
  RunningService tls(StoreKind::kSqlite, {"--tls-cert", cert, "--tls-key", key, "--max-connections", "1"});
  const std::string health = "https://127.0.0.1:" + std::to_string(tls.process->port()) + "/healthz";
  // Makes one request on the given handle and returns curl's result, with the HTTP status in
  // `status`. The string for the body lives for this call only, and its address is set again on
  // each call. A handle keeps its connection for reuse after the transfer, so `holder` goes on
  // using the single slot until its cleanup.
  auto get = [&](CURL* c, long* status) {
    std::string ignored;
    curl_easy_setopt(c, CURLOPT_URL, health.c_str());
    curl_easy_setopt(c, CURLOPT_CAINFO, cert.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &ignored);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 10L);
    CURLcode rc = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, status);
    return rc;
  };
  // The first handle keeps its connection open.
  CURL* holder = curl_easy_init();
  CURL* refused = curl_easy_init();
  long held = 0, status = 0;
  EXPECT_EQ(get(holder, &held), CURLE_OK);
  EXPECT_EQ(held, 200);
  // CURLE_OK is required although the connection is refused: the handshake has to be completed
  // first, or the client would see a TLS error and not the 503.
  CURLcode rc = get(refused, &status);
  EXPECT_EQ(rc, CURLE_OK) << curl_easy_strerror(rc);
  EXPECT_EQ(status, 503);
  curl_easy_cleanup(refused);
  curl_easy_cleanup(holder);
}

// The write time-out measures stalls: a reader that takes its time over a
// large recording gets all of it, one that stops reading is let go.
TEST(OperationsTest, ASlowReaderGetsTheWholeRecordingAStoppedOneIsLetGo) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() + "/rec/EN");
  // 12 MiB, or 12,582,912 bytes. At 3 bytes per microsecond the paced reader needs about 4.2
  // seconds, against a write time-out of 1.
  const std::size_t size = 12 << 20;
  {
    // The block around this stream closes it, so the file is complete before the service starts.
    std::ofstream out(dir.path() + "/rec/EN/big.mp4", std::ios::binary);
    std::string block(1 << 20, 'v');
    for (std::size_t i = 0; i < size / block.size(); ++i) out << block;
  }
  RunningService service(StoreKind::kSqlite, {"--recordings", dir.path() + "/rec", "--read-timeout", "1",
                                              "--write-timeout", "1"});
  boost::asio::io_context io;
  // Fetches the recording at a limited pace and returns the bytes received, response head
  // included. With `stopHalfway` it pauses once for three seconds after the first MiB, then reads
  // on until the service's close shows up as an error.
  auto reader = [&](bool stopHalfway) {
    auto socket = ConnectFrom(io, "127.0.0.1", service.process->port());
    // A small window, so that the service waits on this reader.
    socket->set_option(boost::asio::socket_base::receive_buffer_size(64 * 1024));
    std::string request = "GET /recordings/EN/big.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    boost::asio::write(*socket, boost::asio::buffer(request));
    std::size_t received = 0;
    std::vector<char> buffer(64 * 1024);
    boost::system::error_code ec;
    auto start = std::chrono::steady_clock::now();
    while (!ec) {
      received += socket->read_some(boost::asio::buffer(buffer), ec);
      // Past what the socket buffers of both ends can hold.
      if (stopHalfway && received > (1 << 20)) {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        // Clearing the flag makes this a single pause. The reads after it collect what was already
        // on the way, so the result is more than 1 MiB but must stay below the full size.
        stopHalfway = false;
      }
      // About 3 MB/s: the whole answer takes four times the time-out.
      auto due = start + std::chrono::microseconds(static_cast<long>(received / 3));
      // The pace is measured from the start and not per read: after 3,000,000 bytes the next read
      // waits until one second has passed. A reader that is behind, as after the long pause, does
      // not wait here at all.
      std::this_thread::sleep_until(due);
      if (received >= size) break;
    }
    return received;
  };
  EXPECT_GE(reader(false), size) << "cut although bytes kept moving";
  EXPECT_LT(reader(true), size) << "a reader that stopped for three times the time-out is let go";
}

// The search goes on one character after the start of the last match, so overlapping matches
// count: "aa" is found twice in "aaa".
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(OperationsTest, OutOfDescriptorsTheAcceptLoopWaitsAndLogsOnce) {
  TempDir dir;
  // The connection cap is set far above the 64 descriptors allowed below, so it cannot step in
  // first and accept really runs out.
  ServiceProcess service(dir.path() + "/service", {"--max-connections", "1000"});
  service.LimitOpenFiles(64);
  std::string error;
  ASSERT_TRUE(service.Start(&error)) << error;
  boost::asio::io_context io;
  {
    // 80 connections against 64 descriptors. The connects can succeed without being accepted,
    // because the kernel completes the handshake for connections waiting in the listen queue.
    auto flood = OpenConnections(io, service.port(), 80);
    ASSERT_TRUE(WaitUntil([&] { return service.ErrorLog().find("\"accept: ") != std::string::npos; }))
        << service.ErrorLog();
    // Time for a spinning loop to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Count(service.ErrorLog(), "\"accept: "), 1u) << "one line for the whole burst";
  }
  // The flood went out of scope with the block above, which closed its sockets. The service needs
  // a moment to notice and free its descriptors, so a new client tries until one gets through.
  ASSERT_TRUE(WaitUntil([&] {
    HttpClient client(service.port(), 2);
    return client.Get("/healthz").status == 200;
  })) << "it accepts again once descriptors are free";
  EXPECT_NE(service.ErrorLog().find("accept works again"), std::string::npos);
}

// Out of descriptors, a recording cannot be opened: that is a busy
// service, not a missing recording.
TEST(OperationsTest, OutOfDescriptorsARecordingIsBusyNotMissing) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() + "/rec/EN");
  std::ofstream(dir.path() + "/rec/EN/1.mp4") << "video";
  ServiceProcess service(dir.path() + "/service", {"--max-connections", "1000", "--recordings", dir.path() + "/rec"});
  service.LimitOpenFiles(64);
  std::string error;
  ASSERT_TRUE(service.Start(&error)) << error;
  // This client has to connect before the flood. Its open connection already has a descriptor, so
  // its next request reaches the service when no new connection can be accepted.
  HttpClient client(service.port(), 5);
  // Shows that the recording can be served, so that the 503 further down can come only from the
  // lack of descriptors.
  ASSERT_EQ(client.Get("/recordings/EN/1.mp4").status, 200);
  boost::asio::io_context io;
  auto flood = OpenConnections(io, service.port(), 80);
  ASSERT_TRUE(WaitUntil([&] { return service.ErrorLog().find("\"accept: ") != std::string::npos; }))
      << service.ErrorLog();
  HttpResult busy = client.Get("/recordings/EN/1.mp4");
  EXPECT_EQ(busy.status, 503) << busy.body;
  EXPECT_EQ(busy.header("retry-after"), "1");
  flood.clear();
  EXPECT_TRUE(WaitUntil([&] { return client.Get("/recordings/EN/1.mp4").status == 200; }));
}

TEST(OperationsTest, TheDefaultConnectionCapLeavesDescriptorsToSpare) {
  TempDir dir;
  // No connection limit is given here, unlike in the two tests above, so the service has to derive
  // one from the descriptors it may open.
  ServiceProcess service(dir.path() + "/service");
  service.LimitOpenFiles(128);
  std::string error;
  ASSERT_TRUE(service.Start(&error)) << error;
  boost::asio::io_context io;
  auto flood = OpenConnections(io, service.port(), 100);
  // The cap (128 less the reserve) turns the surplus away, with a 503 while
  // few refusals are being answered; accept never fails.
  ASSERT_TRUE(WaitUntil([&] {
    HttpClient client(service.port(), 2);
    int status = client.Get("/healthz").status;
    return status == 0 || status == 503;
  }));
  // An accept error in the log would mean that the descriptors ran out before the cap took effect.
  EXPECT_EQ(service.ErrorLog().find("\"accept: "), std::string::npos) << service.ErrorLog();
  flood.clear();
  ASSERT_TRUE(WaitUntil([&] {
    HttpClient client(service.metricsPort(), 2);
    HttpResult metrics = client.Get("/metrics");
    // The status is checked as well because an empty body from a failed request does not contain
    // the zero line either and would pass for a counted refusal.
    return metrics.status == 200 && metrics.body.find("kerrow_refused_connections_total 0\n") == std::string::npos;
  }));
}

TEST(OperationsTest, AConfigMemberOfTheWrongTypeStopsTheServiceWithAMessage) {
  TempDir dir;
  std::string config = dir.path() + "/service.json";
  // The member holds a number where addresses are expected as text. The temporary stream closes at
  // the end of the statement, so the file is complete when the service reads it.
  std::ofstream(config) << R"({"trusted-proxies": [1]})";
  ServiceProcess service(dir.path() + "/service", {"--config", config});
  std::string error;
  EXPECT_FALSE(service.Start(&error));
  EXPECT_NE(error.find(config), std::string::npos) << error;
  EXPECT_NE(error.find("trusted-proxies"), std::string::npos) << error;
  // The C++ runtime prints "terminate" for an uncaught exception. Its absence shows that the
  // service reported the error itself.
  EXPECT_EQ(error.find("terminate"), std::string::npos) << error;
}

TEST(OperationsTest, ForwardedForCountsOnlyFromATrustedProxy) {
  // The number makes name and mail address different for each call, so a registration is not
  // refused as a duplicate and the status shows just the limit per client address.
  auto registerFrom = [](HttpClient& client, const std::string& forwarded, int n) {
    std::string name = "f" + std::to_string(n);
    return client
        .Post("/userlogin/korbannuserregister",
              RegisterBody(false, name, name + "@example.org", "pass-word", "EN"),
              {{"X-Forwarded-For", forwarded}})
        .status;
  };
  {
    // The test client connects from the loopback address, which makes it the trusted proxy in this
    // part.
    RunningService behindProxy(StoreKind::kSqlite, {"--trusted-proxies", "127.0.0.1"});
    int n = 0;
    // The proxy appends what it saw; what the client wrote before does not count.
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(registerFrom(*behindProxy.client, "10.9.9." + std::to_string(i) + ", 203.0.113.1", ++n), 200);
    // The sixth registration for this address. The five before it had different first entries and
    // the same last one, so 429 shows that the last entry is the one counted.
    EXPECT_EQ(registerFrom(*behindProxy.client, "203.0.113.1", ++n), 429);
    // Another address still has its full allowance. This call uses one of its five, which matters
    // for the next check.
    EXPECT_EQ(registerFrom(*behindProxy.client, "203.0.113.2", ++n), 200);
    // An entry that is no address counts as the proxy itself.
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(registerFrom(*behindProxy.client, "203.0.113.2, bogus-" + std::to_string(i), ++n), 200);
    // Five registrations with an unreadable last entry went through and the sixth is refused, so
    // they share one allowance. It is not that of the address before the entry: with one use
    // already made, the fifth would have been refused. Nor does each unreadable text count as a
    // client of its own, or this one would pass.
    EXPECT_EQ(registerFrom(*behindProxy.client, "203.0.113.2, bogus-x", ++n), 429);
    EXPECT_TRUE(WaitUntil([&] {
      return ReadAll(behindProxy.process->accessLogPath()).find("\"client\":\"203.0.113.2\"") != std::string::npos;
    }));
  }
  {
    // On "::" the proxy's IPv4 address arrives IPv4-mapped and is still the one trusted.
    RunningService dualStack(StoreKind::kSqlite, {"--listen", "::", "--trusted-proxies", "127.0.0.1"});
    EXPECT_EQ(registerFrom(*dualStack.client, "203.0.113.9", 100), 200);
    // The log has to show the forwarded address, which it would not if the mapped form of the
    // proxy's address failed to match the trusted one.
    EXPECT_TRUE(WaitUntil([&] {
      return ReadAll(dualStack.process->accessLogPath()).find("\"client\":\"203.0.113.9\"") != std::string::npos;
    }));
  }
  // Here no proxy is named, so the six requests count against the address they connect from,
  // although their headers name six different ones.
  RunningService direct(StoreKind::kSqlite);
  int n = 0;
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(registerFrom(*direct.client, "198.51.100." + std::to_string(i), ++n), 200);
  EXPECT_EQ(registerFrom(*direct.client, "198.51.100.99", ++n), 429)
      << "without a trusted proxy the header is ignored";
}

TEST(OperationsTest, AClientWaitingFor100ContinueGetsIt) {
  RunningService service(StoreKind::kSqlite);
  HttpClient raw(service.process->port(), 3);
  // Headers only: the body would follow the interim answer.
  HttpResult r = raw.Raw("POST /prod/loaduser HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\n"
                         "Content-Type: application/json\r\nContent-Length: 11\r\n\r\n");
  // The 11 bytes announced are not sent. A service that waited for them before answering would
  // leave this client without an answer until its time-out.
  EXPECT_EQ(r.status, 100);
}

TEST(OperationsTest, ServesHttpsWithTheGivenCertificate) {
  TempDir dir;
  std::string cert = dir.path() + "/cert.pem", key = dir.path() + "/key.pem";
  std::string command =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
      "-subj /CN=localhost -addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert +
      " > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << "openssl could not make a certificate";
  RunningService service(StoreKind::kSqlite, {"--tls-cert", cert, "--tls-key", key});
  std::string url = "https://127.0.0.1:" + std::to_string(service.process->port()) +
                    "/userlogin/korbanuserlogin";

  CURL* curl = curl_easy_init();
  // Both strings have to outlive the transfer: curl keeps a pointer to the POST data without
  // copying it and writes the answer into `body` through Collect.
  std::string body, request = LoginBody("nobody", "x");
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, cert.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
  CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  // The status has to be read before the cleanup, which ends the handle. The header list is freed
  // after the transfer because curl uses it without a copy.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  // Asserted after the cleanup, so that leaving the test early leaks neither the handle nor the
  // list.
  ASSERT_EQ(rc, CURLE_OK) << curl_easy_strerror(rc);
  EXPECT_EQ(status, 401);
  EXPECT_EQ(body, "{\"message\": \"Auth failed\"}");
  // Plain HTTP on the TLS port gets no answer.
  HttpClient plain(service.process->port(), 3);
  EXPECT_EQ(plain.Get("/healthz").status, 0);

  // TLS 1.2 only with forward secrecy and AEAD; TLS 1.3 as offered.
  struct Suite {
    const char* ciphers;
    long version;
    bool accepted;
  };
  const std::string health = "https://127.0.0.1:" + std::to_string(service.process->port()) + "/healthz";
  // The certificate has an EC key, so the suites named are ECDSA ones. The three refused also use
  // ECDHE and so have forward secrecy; what they lack is AEAD, as they pair CBC with an HMAC.
  for (const Suite& suite : {Suite{"ECDHE-ECDSA-AES128-GCM-SHA256", CURL_SSLVERSION_MAX_TLSv1_2, true},
                             Suite{"ECDHE-ECDSA-CHACHA20-POLY1305", CURL_SSLVERSION_MAX_TLSv1_2, true},
                             Suite{"ECDHE-ECDSA-AES128-SHA", CURL_SSLVERSION_MAX_TLSv1_2, false},
                             Suite{"ECDHE-ECDSA-AES256-SHA384", CURL_SSLVERSION_MAX_TLSv1_2, false},
                             Suite{"ECDHE-ECDSA-AES128-SHA256", CURL_SSLVERSION_MAX_TLSv1_2, false},
                             Suite{nullptr, CURL_SSLVERSION_MAX_DEFAULT, true}}) {
    // A new handle for each suite, so that no connection agreed on with an earlier suite is
    // reused.
    CURL* c = curl_easy_init();
    std::string ignored;
    curl_easy_setopt(c, CURLOPT_URL, health.c_str());
    curl_easy_setopt(c, CURLOPT_CAINFO, cert.c_str());
    // The option takes the lowest and the highest version combined. With both at 1.2 the cipher
    // list decides the outcome; if 1.3 were allowed, a connection could succeed without using the
    // listed suite.
    curl_easy_setopt(c, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2 | suite.version);
    if (suite.ciphers) curl_easy_setopt(c, CURLOPT_SSL_CIPHER_LIST, suite.ciphers);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &ignored);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 10L);
    CURLcode result = curl_easy_perform(c);
    curl_easy_cleanup(c);
    EXPECT_EQ(result == CURLE_OK, suite.accepted)
        << (suite.ciphers ? suite.ciphers : "default") << ": " << curl_easy_strerror(result);
  }
}

TEST(PostgresTwoProcessesTest, BothProcessesServeTheSameAccounts) {
  RunningService first(StoreKind::kPostgres);
  // Built from the first service so that both work on the same accounts. Declared after it, it is
  // also destroyed before it.
  RunningService second(first, "");
  HttpClient& a = *first.client;
  HttpClient& b = *second.client;

  std::string id = IdOf(a.Post("/userlogin/korbannuserregister",
                               RegisterBody(true, "Nia", "nia@example.org", "pass-word", "EN")));
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(IdOf(b.Post("/userlogin/korbanuserlogin", LoginBody("nia@example.org", "pass-word"))), id);
  // Another mail address and the same name in capitals: the conflict is therefore about the name,
  // compared without regard to case, and it is found although the other process registered it.
  EXPECT_EQ(json::parse(b.Post("/userlogin/korbannuserregister",
                               RegisterBody(true, "NIA", "x@example.org", "pass-word", "EN"))
                            .body)["name"],
            "loginTaken");

  std::string record = RecordBody(id, "seen through the other process");
  ASSERT_EQ(a.Post("/prod/saveusersettings", record).status, 200);
  EXPECT_EQ(b.Post("/prod/loaduser", IdBody(id)).body, record);
  // The write now goes through the second process and the read through the first. A copy that the
  // first process had kept from its own save would come back here as the older record.
  std::string newer = RecordBody(id, "and back");
  ASSERT_EQ(b.Post("/prod/saveusersettings", newer).status, 200);
  EXPECT_EQ(a.Post("/prod/loaduser", IdBody(id)).body, newer);

  // Deleted through one process, the account must be gone in the other at once, with no wait in
  // between.
  EXPECT_EQ(b.Post("/test/deleteuser", IdBody(id)).body, "{\"message\": \"Deletion successful!\"}");
  HttpResult gone = a.Post("/prod/loaduser", IdBody(id));
  EXPECT_EQ(gone.status, 404);
  EXPECT_EQ(gone.body.find("KeyError"), std::string::npos);
}

}  // namespace
}  // namespace kerrow::testing
