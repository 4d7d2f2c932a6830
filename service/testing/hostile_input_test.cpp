// Input meant to break the service: metacharacters, broken and oversized
// requests, wrong types, escapes from the recordings folder, floods.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <fstream>
#include <tuple>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include "testing/service_fixture.h"

namespace kerrow::testing {
namespace {

using nlohmann::json;

// Each test runs once for each store kind given at the instantiations below, with a new
// RunningService of its own, so accounts made or limits used up by one test are not carried in
// this object to the next.
class HostileInputTest : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override { service = std::make_unique<RunningService>(GetParam()); }
  HttpClient& client() { return *service->client; }
  // The service still answers normally.
  void ExpectAlive() {
    // A new client is used because the connection of the shared one may have been closed by the
    // requests a test has just sent.
    HttpClient fresh(service->process->port());
    EXPECT_EQ(fresh.Get("/healthz").status, 200);
  }
  std::unique_ptr<RunningService> service;
};

// Sends quotes, comment marks, wildcards and escapes through registration, login, saving, loading
// and deleting, and expects each value back unchanged. A value pasted into SQL text or unescaped
// once too often would show as a changed string, a wrong match or a server error.
TEST_P(HostileInputTest, MetacharactersInEveryFieldAreKeptLiterally) {
  const std::string name = "Rob'); DROP TABLE accounts;-- \"\\ [x] {y} %_ \xC5\xBC\xC3\xB3\xC5\x82w";
  // Quotes and semicolons are no part of a plain address; the rest is.
  const std::string email = "o'hara--%_{x}@exa%mple.org";
  // The password is not returned by any answer checked here, so the two logins below are what
  // shows that it was kept exactly.
  const std::string password = "p'\"\\; OR 1=1 --\t{}[]";
  const std::string lang = "'\";--";
  HttpResult r = client().Post("/userlogin/korbannuserregister",
                               RegisterBody(true, name, email, password, lang));
  ASSERT_EQ(r.status, 200) << r.body;
  json account = json::parse(r.body);
  EXPECT_EQ(account["name"], name);
  EXPECT_EQ(account["email"], email);
  EXPECT_EQ(account["lang"], lang);
  std::string id = account["id"];

  // Both the name and the email work as login, and both have to lead to the same account id.
  for (const std::string& login : {name, email}) {
    HttpResult in = client().Post("/userlogin/korbanuserlogin", LoginBody(login, password));
    EXPECT_EQ(in.status, 200) << login;
    EXPECT_EQ(IdOf(in), id);
  }
  // A LIKE pattern or an injected condition must not match anything.
  for (const std::string& login : {std::string("%"), std::string("' OR '1'='1"), std::string("_")}) {
    // A 401 means the text was compared as a plain value: a match would give another status, and
    // so would a broken query. With the two logins above this makes five attempts, which stays
    // below the burst of 10 that the flood test counts on.
    EXPECT_EQ(client().Post("/userlogin/korbanuserlogin", LoginBody(login, password)).status, 401);
  }

  const std::string lead = "'; DELETE FROM records; -- \"quoted\" \\ back {'a', 'b'} </script>";
  std::string record = RecordBody(id, lead);
  ASSERT_EQ(client().Post("/prod/saveusersettings", record).status, 200);
  HttpResult loaded = client().Post("/prod/loaduser", IdBody(id));
  // The whole body is compared, not its parsed form, so a change in member order, spacing or
  // escaping on the way through the store would fail as well.
  EXPECT_EQ(loaded.body, record);
  EXPECT_EQ(json::parse(loaded.body)["puzzle0lead"]["S"], lead);

  // Identifiers that look like SQL find nothing and break nothing.
  for (const std::string& id2 : {std::string("' OR '1'='1"), std::string("%"), std::string("")}) {
    // The answer is the plain "not found" one. With a condition such as '1'='1' taken as SQL, the
    // delete would have matched rows.
    HttpResult gone = client().Post("/test/deleteuser", IdBody(id2));
    EXPECT_EQ(gone.status, 404) << id2;
  }
  // Loading the record once more shows that neither the DELETE inside its own text nor the
  // deletions just tried removed it.
  EXPECT_EQ(client().Post("/prod/loaduser", IdBody(id)).body, record);
}

TEST_P(HostileInputTest, BrokenAndOversizedBodiesAreRefusedAndTheServiceStaysUp) {
  struct Case {
    const char* what;
    std::string body;
    int status;
  };
  // Size decides between the two statuses. The 60000 brackets stay below 64 KiB (65536 bytes), so
  // they get as far as the JSON parser and test its handling of depth, while the last body has 8 +
  // 70000 + 2 = 70010 bytes and is refused for its length.
  const std::vector<Case> cases = {
      {"truncated object", "{\"id\": \"abc", 400},
      {"array", "[1, 2, 3]", 400},
      {"string", "\"id\"", 400},
      {"number", "42", 400},
      {"null", "null", 400},
      {"empty", "", 400},
      {"trailing garbage", "{\"id\": \"a\"} x", 400},
      {"bytes after a NUL", std::string("{\"id\": \"a\"}\0{\"x\": 1}", 22), 400},
      {"invalid UTF-8", "{\"id\": \"\xff\xfe\"}", 400},
      {"deep nesting", std::string(60000, '['), 400},
      {"over 64 KiB", "{\"id\": \"" + std::string(70000, 'a') + "\"}", 413},
  };
  for (const Case& c : cases) {
    HttpResult r = client().Post("/prod/loaduser", c.body);
    EXPECT_EQ(r.status, c.status) << c.what;
    // With exceptions turned off, an answer that is not JSON becomes a discarded value, and the
    // next check reports it together with its text.
    json body = json::parse(r.body, nullptr, false);
    EXPECT_TRUE(body.is_object() && body.contains("error")) << c.what << ": " << r.body;
    // Clients can tell the cases apart by `code`, so it is checked along with the status.
    EXPECT_EQ(body.value("code", ""), c.status == 413 ? "bodyTooLarge" : "badRequest") << c.what;
  }
  ExpectAlive();
}

TEST_P(HostileInputTest, BrokenHttpIsRefusedWithoutHarm) {
  // A short read time-out, so that the stalled body below is cut off soon.
  service->process->Stop(SIGTERM);
  // The new service is constructed before the assignment destroys the old one, which is why the
  // old process is told to stop first.
  service = std::make_unique<RunningService>(GetParam(), std::vector<std::string>{"--read-timeout", "1"});
  struct Case {
    const char* what;
    std::string bytes;
    int status;  // 0: the connection closes without an answer
  };
  // The 100000000-byte body is refused on its declared length alone, as only one byte of it is
  // sent. The short body declares 50 bytes and sends 5; the other 45 never come, so the one-second
  // read time-out ends the connection and the client sees status 0.
  const std::vector<Case> cases = {
      {"not HTTP", "HELLO THERE\r\n\r\n", 400},
      {"header too large",
       "POST /prod/loaduser HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(20000, 'h') +
           "\r\nContent-Length: 2\r\n\r\n{}",
       431},
      {"declared body too large",
       "POST /prod/loaduser HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000\r\n\r\n{", 413},
      {"body shorter than declared",
       "POST /prod/loaduser HTTP/1.1\r\nHost: x\r\nContent-Length: 50\r\n\r\n{\"id\"", 0},
      {"bad chunk", "POST /prod/loaduser HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
  };
  for (const Case& c : cases) {
    // Each case gets its own connection, because a refused request can leave the one it used
    // closed.
    HttpClient raw(service->process->port(), 5);
    HttpResult r = raw.Raw(c.bytes);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.error;
  }
  ExpectAlive();
}

// Sends well-formed JSON whose members have the wrong type or value, or are missing. A 400 must
// therefore come from the checks on members and not from the parser, and the end of the test looks
// for side effects.
TEST_P(HostileInputTest, WrongMemberTypesAreRefusedAndNothingIsStored) {
  HttpResult reg = client().Post("/userlogin/korbannuserregister",
                                 RegisterBody(false, "Ivy", "ivy@example.org", "pass-word", "EN"));
  std::string id = IdOf(reg);
  ASSERT_FALSE(id.empty());

  // Several requests carry the real id. If the delete request took the first element of its array
  // as the id, the account would be gone and the login at the end would fail.
  const std::vector<std::pair<std::string, std::string>> requests = {
      {"/userlogin/korbanuserlogin", "{\"login\": 5, \"password\": \"pw\"}"},
      {"/userlogin/korbanuserlogin", "{\"login\": \"Ivy\"}"},
      {"/userlogin/korbannuserregister",
       "{\"newsletter\": \"maybe\", \"name\": \"J\", \"email\": \"j@x.org\", \"password\": \"p\", \"lang\": \"EN\"}"},
      {"/userlogin/korbannuserregister",
       "{\"newsletter\": \"True\", \"name\": [\"J\"], \"email\": \"j@x.org\", \"password\": \"p\", \"lang\": \"EN\"}"},
      {"/userlogin/korbanreset", "{\"email\": {\"$ne\": null}}"},
      {"/test/deleteuser", "{\"id\": [\"" + id + "\"]}"},
      {"/prod/loaduser", "{\"id\": null}"},
      {"/userlogin/finishscenario", "{\"id\": \"" + id + "\", \"scenario\": {\"n\": 1}}"},
      {"/userlogin/resetcampaign", "{\"id\": 7}"},
  };
  for (const auto& [path, body] : requests) {
    HttpResult r = client().Post(path, body);
    EXPECT_EQ(r.status, 400) << path << " " << body;
    EXPECT_TRUE(json::parse(r.body).contains("error")) << r.body;
  }

  json good = json::parse(RecordBody(id));
  std::vector<json> records;
  // Each record is a copy of a good one with a single member set or added, so a 400 can only be
  // due to that member.
  auto with = [&](const char* member, json value) {
    json r = good;
    r[member] = std::move(value);
    records.push_back(r);
  };
  // Values in a record are wrapped in an object that names their type, as in {"S": "1"}. These
  // four try a number inside the wrapper, a bare string without it, another type name, and two
  // type names at once.
  with("scenarioID", json{{"S", 1}});
  with("scenarioID", "1");
  with("scenarioID", json{{"N", "1"}});
  with("scenarioID", json{{"S", "1"}, {"SS", "x"}});
  with("Action1", json{{"SS", json::array({1, 2})}});
  with("Puzzle0", json{{"M", json{{"green", json{{"S", "1"}}}, {"purple", json{{"S", "2"}}}}}});
  with("Puzzle0", json{{"M", "12345"}});
  with("Puzzle11", json{{"M", json::object()}});
  with("isAdmin", true);
  with("userID", 42);
  // A record with no members at all has to be refused too, not stored as an empty one.
  records.push_back(json::object());
  for (const json& r : records) {
    HttpResult saved = client().Post("/prod/saveusersettings", r.dump());
    EXPECT_EQ(saved.status, 400) << r.dump();
    EXPECT_TRUE(json::parse(saved.body).contains("error"));
  }
  // The account is still there, untouched, and still has no record.
  EXPECT_EQ(client().Post("/userlogin/korbanuserlogin", LoginBody("Ivy", "pass-word")).status, 200);
  HttpResult loaded = client().Post("/prod/loaduser", IdBody(id));
  EXPECT_EQ(loaded.status, 404);
  // The status alone could also come from an unknown path or account; this text marks the answer
  // for a missing record.
  EXPECT_NE(loaded.body.find("KeyError"), std::string::npos);
}

// Tries 30 wrong passwords in a row against one account and counts the two kinds of refusal: 401
// while attempts are left, 429 once they are used up.
TEST_P(HostileInputTest, FloodOfWrongPasswordsMeetsTheRateLimit) {
  ASSERT_EQ(client()
                .Post("/userlogin/korbannuserregister",
                      RegisterBody(false, "Kim", "kim@example.org", "right-password", "EN"))
                .status,
            200);
  int refused = 0, limited = 0;
  for (int i = 0; i < 30; ++i) {
    HttpResult r = client().Post("/userlogin/korbanuserlogin", LoginBody("Kim", "guess" + std::to_string(i)));
    if (r.status == 401) ++refused;
    if (r.status == 429) {
      ++limited;
      EXPECT_TRUE(json::parse(r.body).contains("error"));
    }
  }
  // The counts are exact, 10 + 20 = 30, so they hold only while no attempt is given back during
  // the loop. A slower login or a faster refill would raise the first number and lower the second.
  EXPECT_EQ(refused, 10) << "the default burst is 10 attempts";
  EXPECT_EQ(limited, 20);
  // Limited means limited: even the right password waits.
  EXPECT_EQ(client().Post("/userlogin/korbanuserlogin", LoginBody("Kim", "right-password")).status, 429);
  // Other endpoints are not affected.
  EXPECT_EQ(client().Get("/healthz").status, 200);
}

// Looks for places where a string is cut at a NUL byte. Each value here is a real one followed by
// NUL and "x", so code that stops at the NUL would take it for the victim's own name, email or id.
TEST_P(HostileInputTest, NulAndControlCharactersNeverStandForAnotherValue) {
  HttpResult reg = client().Post("/userlogin/korbannuserregister",
                                 RegisterBody(false, "Victim", "victim@example.org", "pass-word", "EN"));
  std::string id = IdOf(reg);
  ASSERT_FALSE(id.empty()) << reg.body;
  // The length has to be given, since the constructor without it would stop at the leading NUL and
  // make an empty string.
  const std::string nul("\0x", 2);

  // The password is the right one, so a login cut at the NUL would succeed. The answer is an
  // ordinary failed login, not the 400 that the id and registration checks give.
  for (const std::string& login : {"Victim" + nul, "victim@example.org" + nul}) {
    HttpResult in = client().Post("/userlogin/korbanuserlogin", LoginBody(login, "pass-word"));
    EXPECT_EQ(in.status, 401);
    EXPECT_EQ(in.body, "{\"message\": \"Auth failed\"}");
  }
  // Deletion is tried with the same id because a cut there would remove the victim's account; the
  // login at the end of the test would notice.
  for (const char* path : {"/prod/loaduser", "/test/deleteuser"}) {
    HttpResult r = client().Post(path, IdBody(id + nul));
    EXPECT_EQ(r.status, 400) << path;
    EXPECT_EQ(json::parse(r.body)["code"], "idInvalid") << path;
  }
  // In each case only one member carries the NUL and the other is new and well formed, so the code
  // in the answer has to name the member that is wrong.
  for (const auto& [name, email, code] :
       {std::tuple<std::string, std::string, const char*>{"Victim" + nul, "v2@example.org", "nameInvalid"},
        {"Other", "victim@example.org" + nul, "emailInvalid"}}) {
    HttpResult r = client().Post("/userlogin/korbannuserregister",
                                 RegisterBody(false, name, email, "pass-word", "EN"));
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(json::parse(r.body)["code"], code);
  }
  // A record for an id with a NUL suffix, and one with bytes after a NUL.
  json other = json::parse(RecordBody(id));
  // dump() writes the NUL as an escape, so the request is valid JSON and it is the id itself that
  // must be refused.
  other["userID"] = id + nul;
  EXPECT_EQ(client().Post("/prod/saveusersettings", other.dump()).status, 400);
  std::string record = RecordBody(id, "kept");
  // Here the NUL is a raw byte after the end of the record. The length 19 is the NUL plus the 18
  // characters of the second object; a parser that stopped at the NUL would accept the record.
  std::string tailed = record + std::string("\0{\"injected\": true}", 19);
  EXPECT_EQ(client().Post("/prod/saveusersettings", tailed).status, 400);
  // This has to run before the good save below, after which a record exists and the earlier
  // refusals could no longer be told from a store that had kept something.
  EXPECT_NE(client().Post("/prod/loaduser", IdBody(id)).body.find("KeyError"), std::string::npos)
      << "nothing was stored";
  ASSERT_EQ(client().Post("/prod/saveusersettings", record).status, 200);
  EXPECT_EQ(client().Post("/prod/loaduser", IdBody(id)).body, record);
  // The account is whole and nothing was deleted through a look-alike id.
  EXPECT_EQ(client().Post("/userlogin/korbanuserlogin", LoginBody("Victim", "pass-word")).status, 200);
}

// The two instantiations run the same tests under the prefixes Sqlite and Postgres, so one store
// can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Sqlite, HostileInputTest, ::testing::Values(StoreKind::kSqlite),
                         StoreParamName<::testing::TestParamInfo<StoreKind>>);
INSTANTIATE_TEST_SUITE_P(Postgres, HostileInputTest, ::testing::Values(StoreKind::kPostgres),
                         StoreParamName<::testing::TestParamInfo<StoreKind>>);

// Puts a secret beside the recordings folder, adds links from inside the folder to the outside,
// and asks for it by many spellings of the path. Folders and odd names have to give the same 404
// as a missing file.
TEST(RecordingsEscapeTest, NothingOutsideTheFolderIsServed) {
  TempDir dir;
  std::string root = dir.path() + "/recordings";
  std::filesystem::create_directories(root + "/PL");
  std::filesystem::create_directories(root + "/empty");
  // The literal is split because a hex escape takes in all hex digits that follow: without the
  // break, the 5 and 0 would become part of \xA7.
  std::ofstream(root + "/PL/\xC2\xA7" "50.mp4") << "video";
  std::ofstream(dir.path() + "/secret.txt") << "secret";
  // One link stands for the file itself and one for the folder above, so both the last part of a
  // path and a part in the middle are tried as links.
  std::filesystem::create_symlink(dir.path() + "/secret.txt", root + "/PL/link.mp4");
  std::filesystem::create_symlink(dir.path(), root + "/up");
  RunningService service(StoreKind::kSqlite, {"--recordings", root});

  // This request shows that the folder is served and percent escapes are decoded. Without it, the
  // 404s below would also pass with a service that serves nothing.
  EXPECT_EQ(service.client->Get("/recordings/PL/%C2%A750.mp4").body, "video");
  // The targets climb with plain dots, escaped dots, escaped slashes and backslashes, name
  // absolute paths, follow the two links, and ask for folders. The last one is the existing video
  // with a NUL added, which must not be served as if the name ended there.
  for (const char* target :
       {"/recordings/../secret.txt", "/recordings/PL/../../secret.txt",
        "/recordings/%2e%2e/secret.txt", "/recordings/PL/%2e%2e%2f%2e%2e%2fsecret.txt",
        "/recordings/PL%2f..%2f..%2fsecret.txt", "/recordings/%2Fetc%2Fpasswd",
        "/recordings//etc/passwd", "/recordings/PL/link.mp4", "/recordings/up/secret.txt",
        "/recordings/PL", "/recordings/PL/", "/recordings/empty/", "/recordings/",
        "/recordings/PL/%00.mp4", "/recordings/PL\\..\\..\\secret.txt",
        "/recordings/PL/%C2%A750.mp4%00"}) {
    HttpResult r = service.client->Get(target);
    EXPECT_EQ(r.status, 404) << target;
    // The word is the content of the outside file and also part of its name, so an error answer
    // that repeats the requested path fails here too.
    EXPECT_EQ(r.body.find("secret"), std::string::npos) << target;
    EXPECT_EQ(r.body.find("root:"), std::string::npos) << target;
  }
}

// A file swapped for a link to outside while it is served: whatever moment
// the swap hits, the outside file never goes out.
TEST(RecordingsEscapeTest, ALinkSwappedInWhileServedDoesNotLeadOut) {
  // One thread keeps replacing swap.mp4, by turns with a real file and with a link to the secret,
  // while the main thread requests it. A service that checks the path first and opens it
  // afterwards could be caught between the two steps.
  TempDir dir;
  std::string root = dir.path() + "/recordings";
  std::filesystem::create_directories(root + "/EN");
  std::ofstream(dir.path() + "/secret.txt") << "secret";
  RunningService service(StoreKind::kSqlite, {"--recordings", root});
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    for (int i = 0; !stop; ++i) {
      std::string next = root + "/EN/next";
      // create_symlink fails when the name is taken, so anything left there goes first; removing a
      // name that does not exist is no error.
      std::filesystem::remove(next);
      if (i % 2 == 0) {
        std::ofstream(next) << "video";
      } else {
        std::filesystem::create_symlink(dir.path() + "/secret.txt", next);
      }
      // Renaming replaces the old entry in one step, so after the first round the name always
      // exists and is either the file or the link.
      std::filesystem::rename(next, root + "/EN/swap.mp4");
    }
  });
  int served = 0;
  for (int i = 0; i < 3000; ++i) {
    HttpResult r = service.client->Get("/recordings/EN/swap.mp4");
    ASSERT_EQ(r.body.find("secret"), std::string::npos) << "request " << i;
    // Adds 1 for each 200. Other statuses are expected, since the link may be in place or the
    // first file may not have been made yet.
    served += r.status == 200;
  }
  stop = true;
  swapper.join();
  // If each request had been refused, the loop above would have passed without testing anything.
  EXPECT_GT(served, 0) << "the file itself is still served";
}

// Everything the service sends on one connection for `bytes`, until it closes.
std::string Exchange(unsigned short port, const std::string& bytes) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A server that keeps the connection open would leave recv waiting; after five seconds it fails
  // instead and the bytes received so far are returned. Callers put "Connection: close" in their
  // last request to end sooner.
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string received;
  // A failed connect or partial send gives an empty string, which the callers' checks on the
  // number of answers then catch.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::send(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size())) {
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) received.append(buffer, n);
  }
  ::close(fd);
  return received;
}

TEST(RecordingsEscapeTest, HeadAnswersCarryNoBodyEvenWhenRefused) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() + "/recordings/EN");
  RunningService service(StoreKind::kSqlite, {"--recordings", dir.path() + "/recordings"});
  // Pipelined on one connection: a body after either answer would be read
  // as the start of the next one.
  std::string answers = Exchange(service.process->port(),
                                 "HEAD /recordings/EN/none.mp4 HTTP/1.1\r\nHost: a\r\n\r\n"
                                 "HEAD /nothing HTTP/1.1\r\nHost: a\r\n\r\n"
                                 "HEAD /prod/loaduser HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
  // Error answers have a JSON object as body, so a brace anywhere in the stream means that a body
  // was sent.
  EXPECT_EQ(answers.find('{'), std::string::npos) << answers;
  std::size_t count = 0;
  // Counts status lines over the whole stream. The third request asks for the connection to be
  // closed, so three answers mean that the two before it left the connection usable.
  for (std::size_t at = 0; (at = answers.find("HTTP/1.1 ", at)) != std::string::npos; ++at) ++count;
  EXPECT_EQ(count, 3u) << answers;
  EXPECT_NE(answers.find("HTTP/1.1 404"), std::string::npos) << answers;
  EXPECT_NE(answers.find("HTTP/1.1 405"), std::string::npos) << answers;
}

// The chunked body of a loadable request, then `rest` unfinished.
std::string ChunkedStart(const std::string& rest) {
  // The chunk size b is hexadecimal for the 11 bytes of {"id": "a"}. The caller's `rest` follows
  // where the next chunk-size line belongs, so it can end the body, add trailers or hold a broken
  // line.
  return "POST /prod/loaduser HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
         "b\r\n{\"id\": \"a\"}\r\n" + rest;
}

TEST(TransportAbuseTest, HugeTrailersHeadersAndChunkLinesCloseOneConnectionOnly) {
  // The largest header limit the service takes, to come as near as it
  // allows to the size the HTTP library cannot hold.
  RunningService service(StoreKind::kSqlite, {"--header-limit", "61440", "--read-timeout", "3"});
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Each case goes past the header limit of 61440 bytes, in a trailer, a chunk-size line or a
  // header. Two of them never finish their line, so the service has to refuse on the amount
  // received and cannot wait for the end.
  const std::vector<Case> cases = {
      {"trailer field of 65534 bytes", ChunkedStart("0\r\nX-T: " + std::string(65534, 't') + "\r\n\r\n")},
      {"trailer field of 70000 bytes", ChunkedStart("0\r\nX-T: " + std::string(70000, 't') + "\r\n\r\n")},
      {"unfinished trailer of 1 MB", ChunkedStart("0\r\nX-T: " + std::string(1 << 20, 't'))},
      {"chunk-size line of 1 MB without CRLF", ChunkedStart(std::string(1 << 20, 'f'))},
      {"header field of 65534 bytes",
       "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(65534, 'h') + "\r\n\r\n"},
  };
  for (const Case& c : cases) {
    HttpClient raw(service.process->port(), 10);
    HttpResult r = raw.Raw(c.bytes);
    // The service's error log is added to the message, because a crash would show here only as a
    // missing answer.
    EXPECT_EQ(r.status, 431) << c.what << ": " << r.error << "\n" << service.process->ErrorLog();
    EXPECT_NE(r.body.find("\"code\":\"headerTooLarge\""), std::string::npos) << c.what;
    HttpClient fresh(service.process->port());
    // A service that is down would make the remaining cases fail for the wrong reason, so the test
    // stops here.
    ASSERT_EQ(fresh.Get("/healthz").status, 200) << "after " << c.what;
  }
  // A trailer within the limit is read as part of the request.
  HttpClient raw(service.process->port(), 5);
  // The 404 is the answer for an unknown account, which means that the body was accepted and
  // looked up with the trailer after it.
  EXPECT_EQ(raw.Raw(ChunkedStart("0\r\nX-T: small\r\n\r\n")).status, 404);
  EXPECT_EQ(service.process->ErrorLog().find("length"), std::string::npos)
      << service.process->ErrorLog();
}

TEST(TransportAbuseTest, ARefusedBodySentWholeStillGetsItsAnswer) {
  RunningService service(StoreKind::kSqlite);
  // 2 << 20 is 2097152, so the body is about 2 MiB against a limit of 64 KiB, and much of it is
  // still on its way when the service can already refuse.
  const std::string body = "{\"id\": \"" + std::string(2 << 20, 'a') + "\"}";
  // Most client libraries send the whole body before they read.
  for (int i = 0; i < 20; ++i) {
    // A server that closes with unread bytes waiting makes TCP reset the connection, and the reset
    // can destroy an answer the client has not read yet. Whether this happens depends on timing,
    // hence the repeated tries, each on a new client.
    HttpClient client(service.process->port(), 10);
    HttpResult r = client.Post("/prod/loaduser", body);
    ASSERT_EQ(r.status, 413) << "try " << i << ": " << r.error;
    EXPECT_EQ(json::parse(r.body)["code"], "bodyTooLarge");
  }
  EXPECT_EQ(service.client->Get("/healthz").status, 200);
}

// The status codes of the answers in `stream`, in order.
std::vector<int> Statuses(const std::string& stream) {
  std::vector<int> statuses;
  // "HTTP/1.1 " is 9 characters long, so the code starts at at + 9, and atoi stops at the space
  // after it: "HTTP/1.1 404 Not Found" gives 404. Moving on by 9 finds the next answer.
  for (std::size_t at = 0; (at = stream.find("HTTP/1.1 ", at)) != std::string::npos; at += 9)
    statuses.push_back(std::atoi(stream.c_str() + at + 9));
  return statuses;
}

// How the length of a request body is told (RFC 9112, section 6), each
// case followed on its connection by a second request: a body length in
// doubt is refused and the connection closed, so no byte of that body is
// ever read as a request of its own. An answer without a body (HEAD, 304)
// leaves the next one in place. Every answer carries its Date.
TEST(MessageFramingTest, BodyLengthRules) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() + "/recordings/EN");
  std::ofstream(dir.path() + "/recordings/EN/a.mp4") << "0123456789";
  RunningService service(StoreKind::kSqlite, {"--recordings", dir.path() + "/recordings"});
  const std::string load = "POST /prod/loaduser HTTP/1.1\r\nHost: x\r\n";
  const std::string body = "{\"id\": \"a\"}";  // 11 bytes; no such account: 404
  // The same body as one chunk of b (11) bytes and the closing zero chunk, 3 + 11 + 2 + 5 = 21
  // bytes in all.
  const std::string chunks = "b\r\n" + body + "\r\n0\r\n\r\n";
  // Sent after each case. Its 200 shows that the service found the exact end of the request before
  // it, and its "Connection: close" lets Exchange return without waiting for its time-out.
  const std::string next = "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  std::string tag = service.client->Get("/recordings/EN/a.mp4").header("etag");
  // An empty tag would not match the file, and the 304 case would fail for a reason unrelated to
  // framing.
  ASSERT_FALSE(tag.empty());
  struct Case {
    const char* what;
    std::string request;
    std::vector<int> statuses;  // one status: the connection closed after it
  };
  // {404, 200} means that the length was understood and the second request answered; a lone 400 or
  // 501 means refused and closed. With both length fields, for example, a reader that trusts
  // Content-Length: 11 would take 11 of the 21 chunked bytes and read the other 10 as the start of
  // a new request. Equal repeated lengths leave no such doubt and are accepted; differing ones are
  // not.
  const std::vector<Case> cases = {
      {"Content-Length", load + "Content-Length: 11\r\n\r\n" + body, {404, 200}},
      {"chunked", load + "Transfer-Encoding: chunked\r\n\r\n" + chunks, {404, 200}},
      {"chunked with an extension", load + "Transfer-Encoding: chunked\r\n\r\nb;x=1\r\n" + body + "\r\n0\r\n\r\n",
       {404, 200}},
      {"CHUNKED in capitals", load + "Transfer-Encoding: CHUNKED\r\n\r\n" + chunks, {404, 200}},
      {"no length: an empty body", load + "\r\n", {400, 200}},
      {"Transfer-Encoding, then Content-Length",
       load + "Transfer-Encoding: chunked\r\nContent-Length: 11\r\n\r\n" + chunks, {400}},
      {"Content-Length, then Transfer-Encoding",
       load + "Content-Length: 11\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks, {400}},
      {"another coding and Content-Length", load + "Transfer-Encoding: xchunked\r\nContent-Length: 11\r\n\r\n" + body,
       {400}},
      {"chunked not last", load + "Transfer-Encoding: chunked, gzip\r\n\r\n" + chunks, {400}},
      {"no chunked at all", load + "Transfer-Encoding: gzip\r\n\r\n" + chunks, {400}},
      {"chunked twice in one field", load + "Transfer-Encoding: chunked, chunked\r\n\r\n" + chunks, {400}},
      {"chunked in two fields",
       load + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks, {400}},
      {"a coding not understood before chunked", load + "Transfer-Encoding: gzip, chunked\r\n\r\n" + chunks, {501}},
      {"Transfer-Encoding in HTTP/1.0",
       "POST /prod/loaduser HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks, {400}},
      {"the same Content-Length twice in a list", load + "Content-Length: 11, 11\r\n\r\n" + body, {404, 200}},
      {"the same Content-Length in two fields",
       load + "Content-Length: 11\r\nContent-Length: 11\r\n\r\n" + body, {404, 200}},
      {"differing Content-Length in a list", load + "Content-Length: 11, 5\r\n\r\n" + body, {400}},
      {"differing Content-Length in two fields",
       load + "Content-Length: 5\r\nContent-Length: 11\r\n\r\n" + body, {400}},
      {"Content-Length with a sign", load + "Content-Length: +11\r\n\r\n" + body, {400}},
      {"negative Content-Length", load + "Content-Length: -1\r\n\r\n" + body, {400}},
      {"hexadecimal Content-Length", load + "Content-Length: 0xb\r\n\r\n" + body, {400}},
      {"empty Content-Length", load + "Content-Length: \r\n\r\n" + body, {400}},
      {"Content-Length past 64 bits", load + "Content-Length: 99999999999999999999\r\n\r\n" + body, {400}},
      {"space before the colon", load + "Content-Length : 11\r\n\r\n" + body, {400}},
      {"chunk size past 64 bits", load + "Transfer-Encoding: chunked\r\n\r\nfffffffffffffffffff\r\n", {400}},
      {"HEAD answer", "HEAD /recordings/EN/a.mp4 HTTP/1.1\r\nHost: x\r\n\r\n", {200, 200}},
      {"304 answer", "GET /recordings/EN/a.mp4 HTTP/1.1\r\nHost: x\r\nIf-None-Match: " + tag + "\r\n\r\n",
       {304, 200}},
  };
  for (const Case& c : cases) {
    std::string answers = Exchange(service.process->port(), c.request + next);
    // Comparing the whole list checks number and order together, so an extra answer to bytes left
    // over from a refused body fails as well.
    EXPECT_EQ(Statuses(answers), c.statuses) << c.what << ":\n" << answers;
    // An origin server with a clock dates its answers (RFC 9110, 6.6.1).
    std::size_t dated = 0;
    // The count has to equal the number of answers, which covers refusals made before a handler is
    // chosen as well as normal answers.
    for (std::size_t at = 0; (at = answers.find("\r\nDate: ", at)) != std::string::npos; ++at) ++dated;
    EXPECT_EQ(dated, c.statuses.size()) << c.what << ":\n" << answers;
    // A body-less answer has no body: the next status line follows its head.
    if (c.statuses.size() == 2 && (c.statuses[0] == 304 || c.request.starts_with("HEAD"))) {
      // The blank line that ends the first head must be followed directly by the next status line.
      // The ten bytes of the file sent by mistake would stand between them.
      EXPECT_NE(answers.find("\r\n\r\nHTTP/1.1 200"), std::string::npos) << c.what << ":\n" << answers;
    }
  }
  // The cases closed their own connections, so a new one is needed to see that the service still
  // runs.
  HttpClient fresh(service.process->port());
  EXPECT_EQ(fresh.Get("/healthz").status, 200);
}

// Host and absolute-form targets as HTTP/1.1 has them: one Host field
// exactly, and a full URL as target served as its path.
TEST(RequestTargetTest, HostFieldsAndAbsoluteForm) {
  RunningService service(StoreKind::kSqlite);
  HttpClient client(service.process->port());
  // HTTP/1.0 has no duty to send Host, so its absence is refused only for HTTP/1.1. The absolute
  // targets show that the scheme may be in capitals, that a query does not disturb the path, and
  // that a URL without a path is answered with 404 and not refused as malformed.
  struct Case {
    const char* what;
    std::string bytes;
    int status;
  } cases[] = {
      {"no Host", "GET /healthz HTTP/1.1\r\n\r\n", 400},
      {"two Host", "GET /healthz HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
      {"HTTP/1.0 without Host", "GET /healthz HTTP/1.0\r\n\r\n", 200},
      {"absolute form", "GET http://127.0.0.1/healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 200},
      {"absolute form, upper case", "GET HTTP://x:1/healthz?a=1 HTTP/1.1\r\nHost: x:1\r\n\r\n", 200},
      {"absolute form, no path", "GET http://x HTTP/1.1\r\nHost: x\r\n\r\n", 404},
  };
  for (const Case& c : cases) EXPECT_EQ(client.Raw(c.bytes).status, c.status) << c.what;
}

}  // namespace
}  // namespace kerrow::testing
