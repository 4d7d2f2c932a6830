// service/openapi.yaml against the real binary over loopback: every path,
// method and status the description lists is provoked, and each answer has
// the documented type, schema, headers and, for the fixed texts, the exact
// body. Answers the description does not list fail as well. The answers of
// a failing store and of a hash that cannot be made come from the service's
// own router and listener run in this process on a FaultyStore.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "accounts/secrets.h"
#include "numbers.h"
#include "accounts/text_keys.h"
#include "testing/event_stream.h"
#include "testing/in_process_service.h"
#include "testing/service_fixture.h"

namespace kerrow::testing {
namespace {

using nlohmann::json;

// ---- the description, as JSON ----

json FromYaml(const YAML::Node& node) {
  // Recurses over the node, so the whole description becomes one json tree that the checks can
  // walk. Null and undefined nodes take the default branch, so a key with nothing after it becomes
  // JSON null.
  switch (node.Type()) {
    case YAML::NodeType::Map: {
      json out = json::object();
      // Keys are read as text whatever they look like: a bare status key 200 becomes "200", which
      // is what lookups with std::to_string(status) need.
      for (const auto& item : node) out[item.first.as<std::string>()] = FromYaml(item.second);
      return out;
    }
    case YAML::NodeType::Sequence: {
      json out = json::array();
      for (const auto& item : node) out.push_back(FromYaml(item));
      return out;
    }
    case YAML::NodeType::Scalar: {
      const std::string text = node.Scalar();
      // yaml-cpp gives a quoted scalar the tag "!". This has to come before the guesses below: a
      // quoted "true" stays text, while a bare true becomes a boolean.
      if (node.Tag() == "!") return text;  // quoted
      if (text == "true") return true;
      if (text == "false") return false;
      if (text == "null" || text == "~") return nullptr;
      // Only whole numbers are converted: -12 becomes an integer, while 0.5 and 3.1.0 stay text. A
      // number beyond 64 bits makes stoll throw.
      if (std::regex_match(text, std::regex("-?[0-9]+"))) return std::stoll(text);
      return text;
    }
    default:
      return nullptr;
  }
}

const json& Description() {
  // Loaded on first use and kept until the process ends, so the references and pointers that
  // Resolve and Documented return into it stay valid. A file that cannot be read throws and fails
  // the test that asked first.
  static const json doc = FromYaml(YAML::LoadFile(KERROW_OPENAPI_FILE));
  return doc;
}

// Follows a local "$ref" (also a chain of them).
const json& Resolve(const json& node) {
  const json* at = &node;
  while (at->is_object() && at->contains("$ref")) {
    std::string ref = (*at)["$ref"];
    EXPECT_TRUE(ref.starts_with("#/")) << ref;
    // substr(1) drops the "#", so "#/components/x" is looked up as the pointer "/components/x". A
    // target that does not exist makes at() throw. Members standing beside "$ref" are not looked
    // at.
    at = &Description().at(json::json_pointer(ref.substr(1)));
  }
  return *at;
}

// ---- the part of JSON Schema the description uses ----

// Every refusal carries its "code".
constexpr bool kCodeRequired = true;

// An integer passes as "number" too, but a value parsed as 2.0 is a float and no "integer". An
// unknown type name fails the test directly instead of going into a fault list, because there the
// description is at odds with this checker, not the value.
bool HasType(const json& value, const std::string& type) {
  if (type == "object") return value.is_object();
  if (type == "array") return value.is_array();
  if (type == "string") return value.is_string();
  if (type == "boolean") return value.is_boolean();
  if (type == "integer") return value.is_number_integer();
  if (type == "number") return value.is_number();
  if (type == "null") return value.is_null();
  ADD_FAILURE() << "unknown schema type " << type;
  return false;
}

// Faults are appended to a list instead of failing the test, so that oneOf can try an option and
// throw its faults away. No added fault means that the value fits. `where` grows with the
// recursion, as in body.items[2].name. Schema keywords not handled here are ignored, so using a
// new one in the description checks nothing until it is added.
void Validate(const json& schemaRef, const json& value, const std::string& where,
              std::vector<std::string>* faults) {
  const json& schema = Resolve(schemaRef);
  auto fault = [&](const std::string& what) { faults->push_back(where + ": " + what); };
  if (schema.contains("type")) {
    const json& t = schema["type"];
    bool ok = false;
    // A type may be a list, such as ["string", "null"]; fitting one of its entries is enough.
    if (t.is_array()) {
      for (const auto& one : t) ok = ok || HasType(value, one);
    } else {
      ok = HasType(value, t);
    }
    // A value of the wrong type gets this one fault and no more, since the remaining checks would
    // only repeat it in other words.
    if (!ok) return fault("is " + value.dump() + ", not of type " + t.dump());
  }
  if (schema.contains("const") && value != schema["const"])
    fault(value.dump() + " is not " + schema["const"].dump());
  if (schema.contains("enum") &&
      std::find(schema["enum"].begin(), schema["enum"].end(), value) == schema["enum"].end())
    fault(value.dump() + " is none of " + schema["enum"].dump());
  if (schema.contains("oneOf")) {
    // Each option is tried with a fault list of its own, and an empty list counts as a match.
    // Exactly one must match: a value that fits two options is as much a fault as one that fits
    // none.
    int matches = 0;
    for (const auto& option : schema["oneOf"]) {
      std::vector<std::string> inner;
      Validate(option, value, where, &inner);
      matches += inner.empty();
    }
    if (matches != 1) fault(value.dump() + " matches " + std::to_string(matches) + " of oneOf");
  }
  if (value.is_string()) {
    // Patterns are searched for, not matched against the whole text, as JSON Schema has it:
    // "[0-9]+" accepts "a1b", and a pattern for the whole value needs its own ^ and $.
    const std::string& s = value.get_ref<const std::string&>();
    if (schema.contains("pattern") &&
        !std::regex_search(s, std::regex(schema["pattern"].get<std::string>())))
      fault(value.dump() + " does not match " + schema["pattern"].dump());
    if (schema.contains("maxLength") && s.size() > schema["maxLength"].get<std::size_t>())
      fault("longer than " + schema["maxLength"].dump());
    if (schema.contains("minLength") && s.size() < schema["minLength"].get<std::size_t>())
      fault("shorter than " + schema["minLength"].dump());
  }
  if (value.is_object()) {
    // A schema without "required" yields an empty array here, so nothing is missed and the loop
    // does not run.
    for (const auto& name : schema.value("required", json::array()))
      if (!value.contains(name) && (kCodeRequired || name != "code"))
        fault("lacks member " + name.dump());
    const json properties = schema.value("properties", json::object());
    // Goes over the members the value has, not those the schema lists; absent ones were dealt with
    // by "required". A listed member is checked against its own schema. An unlisted one is refused
    // if additionalProperties is false, checked if that is a schema, and accepted if the keyword
    // is absent or true.
    for (const auto& [name, member] : value.items()) {
      if (properties.contains(name)) {
        Validate(properties[name], member, where + "." + name, faults);
      } else if (schema.contains("additionalProperties")) {
        const json& extra = schema["additionalProperties"];
        if (extra == false)
          fault("has undocumented member \"" + name + "\"");
        else if (extra.is_object())
          Validate(extra, member, where + "." + name, faults);
      }
    }
  }
  if (value.is_array() && schema.contains("items"))
    for (std::size_t i = 0; i < value.size(); ++i)
      Validate(schema["items"], value[i], where + "[" + std::to_string(i) + "]", faults);
}

// ---- checking one answer against a documented response ----

std::string MediaType(const std::string& contentType) {
  // "text/html; charset=utf-8" becomes "text/html". Without a semicolon find() gives npos, and
  // substr then keeps the whole text.
  std::string type = contentType.substr(0, contentType.find(';'));
  while (!type.empty() && type.back() == ' ') type.pop_back();
  return type;
}

// Headers are checked first, so a HEAD answer has to carry the documented ones too, and only then
// the body. The ASSERT macros leave just this function: the caller goes on with its next case, and
// the trace names the case that failed.
void CheckAnswer(const json& responseRef, const HttpResult& r, bool head, const std::string& what) {
  SCOPED_TRACE(what);
  const json& response = Resolve(responseRef);
  // A local copy, because items() refers to the object it is called on and value() returns a
  // temporary.
  const json headers = response.value("headers", json::object());
  for (const auto& [name, headerRef] : headers.items()) {
    const json& header = Resolve(headerRef);
    // The description writes names like Content-Type, while HttpResult keeps them in lower case.
    std::string value = r.header([&] {
      std::string lower = name;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return lower;
    }());
    // header() returns an empty text for a missing field, so a field that is absent and one that
    // is empty count alike. If it is optional, neither is checked against the schema.
    if (header.value("required", false)) {
      EXPECT_FALSE(value.empty()) << "no " << name << " header";
    }
    if (!value.empty() && header.contains("schema")) {
      // A header is text; one whose schema is a number is read as one.
      json typed = value;
      // A Content-Length of "16" becomes the number 16 and passes as an integer. Text that does
      // not parse stays a string and is then reported by the type check, so a malformed number is
      // not missed.
      if (Resolve(header["schema"]).value("type", "") == "integer")
        if (auto number = ParseNumber<long long>(value)) typed = *number;
      std::vector<std::string> faults;
      Validate(header["schema"], typed, name, &faults);
      for (const auto& f : faults) ADD_FAILURE() << f;
    }
  }
  if (head) {
    EXPECT_TRUE(r.body.empty()) << "a HEAD answer with a body";
    return;
  }
  // A response documented without content must come without a body, and there is no type or schema
  // left to check.
  if (!response.contains("content")) {
    EXPECT_TRUE(r.body.empty()) << "undocumented body " << r.body;
    return;
  }
  std::string type = MediaType(r.header("content-type"));
  const json& content = response["content"];
  ASSERT_TRUE(content.contains(type)) << "undocumented content type \"" << type << "\"";
  // Compared as text before any parsing, so spacing and the order of members count as well.
  if (response.contains("x-exact-body")) {
    EXPECT_EQ(r.body, response["x-exact-body"]);
  }
  if (type != "application/json") return;
  // With exceptions turned off a syntax error gives a discarded value, which is reported together
  // with the body instead of ending the test by a throw.
  json body = json::parse(r.body, nullptr, false);
  ASSERT_FALSE(body.is_discarded()) << "not JSON: " << r.body;
  std::vector<std::string> faults;
  // A media type without a schema falls back to an empty one, which accepts any JSON.
  Validate(content[type].value("schema", json::object()), body, "body", &faults);
  for (const auto& f : faults) ADD_FAILURE() << f << "\n  in " << r.body;
}

// ---- the services the cases run against ----

constexpr const char* kPassword = "correct horse";
// Its 16 bytes are what the range cases count on: bytes=2-5 lies inside the file and asks for four
// of them, while bytes=100- starts past its end.
const std::string kClip = "0123456789abcdef";

std::string ToLower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Register(HttpClient& client, const std::string& name) {
  HttpResult r = client.Post("/userlogin/korbannuserregister",
                             RegisterBody(false, name, name + "@example.org", kPassword, "EN"));
  EXPECT_EQ(r.status, 200) << r.body;
  return IdOf(r);
}

// Names the client a case is sent through. The tight service is there for the 429 answers and the
// one without mail for the 502; kMetrics is no service of its own but a second client of the main
// one.
enum class Which { kMain, kTightLimits, kNoMail, kMetrics };

// /metrics is served on the main service's metrics listener only.
Which MainFor(const std::string& path) { return path == "/metrics" ? Which::kMetrics : Which::kMain; }

struct Services {
  // `recordings` has to be the first member, since its path goes into the arguments of `main`. The
  // tight service allows a burst of one for each kind of request, so the second of a kind is the
  // one expected to be refused. The last service is pointed at a mail server that does not exist.
  Services()
      : recordings(),
        main(StoreKind::kSqlite, {"--recordings", recordings.path(), "--login-burst", "0",
                                  "--register-burst", "0", "--reset-burst", "0"}),
        tight(StoreKind::kSqlite,
              {"--login-burst", "1", "--register-burst", "1", "--reset-burst", "1"}),
        noMail(StoreKind::kSqlite,
               {"--smtp-url", "smtp://127.0.0.1:" + std::to_string(ClosedPort()), "--mail-from",
                "Kerrow <no-reply@example.org>"}) {
    std::filesystem::create_directories(recordings.path() + "/en");
    // The temporary stream is closed at the end of the statement, so the clip is complete on disk
    // before a request asks for it.
    std::ofstream(recordings.path() + "/en/clip.mp4") << kClip;
  }
  HttpClient& client(Which which) {
    if (which == Which::kMetrics) return *main.metricsClient;
    return *(which == Which::kMain ? main : which == Which::kTightLimits ? tight : noMail).client;
  }
  // A loopback port nobody listens on.
  static unsigned short ClosedPort();

  TempDir recordings;
  RunningService main;
  RunningService tight;
  RunningService noMail;
};

// Binds to port 0 so that the system chooses a free port, reads the number back and closes the
// socket without ever listening. A connection to that port is then refused at once, which makes
// the mail fail quickly and without a network.
unsigned short Services::ClosedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  // getsockname gives the port in network byte order.
  return ntohs(address.sin_port);
}

// ---- the cases ----

struct Case {
  Which service;
  std::string method;
  std::string path;  // as documented
  // What is really sent. It differs from `path` where that is a template or a query is added:
  // /recordings/{file} is asked for as /recordings/en/clip.mp4. Lookups in the description go by
  // `path`.
  std::string target;
  std::string body;
  std::map<std::string, std::string> headers;
  int status;
  std::vector<std::pair<std::string, std::string>> before = {};  // POSTs sent first
};

class OpenApiTest : public ::testing::Test {
 protected:
  // Starting three services is slow, so the suite's tests share them. Accounts and files therefore
  // last from one test to the next, and a name registered in one is taken in the others.
  static void SetUpTestSuite() { services = new Services; }
  static void TearDownTestSuite() {
    delete services;
    services = nullptr;
  }

  HttpResult Send(const Case& c) {
    HttpClient& client = services->client(c.service);
    // These bring the service into the state the case needs, such as a used-up burst or an
    // existing account. Their answers are not checked; a failure shows in the status of the case
    // itself.
    for (const auto& [target, body] : c.before) client.Post(target, body);
    auto headers = c.headers;
    // A case that brings its own type, as the password forms do, keeps it. The lookup is
    // case-sensitive, so cases must spell the name exactly like this.
    if (c.method == "POST" && !headers.contains("Content-Type"))
      headers["Content-Type"] = "application/json";
    // The client would set the body's length over a coding of the case's
    // own: written out by hand, an empty chunked body (HEAD reads no body).
    if (headers.contains("Transfer-Encoding") && c.method != "HEAD") {
      std::string raw = c.method + " " + c.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
      for (const auto& [name, value] : headers) raw += name + ": " + value + "\r\n";
      // The first line break ends the header. The "0" chunk and the empty line after it are a
      // complete chunked body of no bytes, so the server is not left waiting for more.
      return client.Raw(raw + "\r\n0\r\n\r\n");
    }
    // A HEAD case with a Transfer-Encoding comes here as well: HttpClient::Send computes no length
    // for HEAD, so the header goes out as given.
    return client.Send(c.method, c.target, c.body, headers);
  }

  // The documented response of an answer; fails the test when there is none.
  const json* Documented(const std::string& path, const std::string& method, int status) {
    // The levels are tested one by one, so the failure says whether path, method or status is
    // unknown. The tests are also needed for the lookups: operator[] on a const json must not be
    // given a missing key.
    const json& paths = Description()["paths"];
    if (!paths.contains(path)) {
      ADD_FAILURE() << path << " is not documented";
      return nullptr;
    }
    if (!paths[path].contains(ToLower(method))) {
      ADD_FAILURE() << method << " " << path << " is not documented";
      return nullptr;
    }
    const json& responses = paths[path][ToLower(method)]["responses"];
    std::string code = std::to_string(status);
    if (!responses.contains(code)) {
      ADD_FAILURE() << method << " " << path << " answered " << status
                    << ", which is not documented";
      return nullptr;
    }
    return &responses[code];
  }

  static Services* services;
};

Services* OpenApiTest::services = nullptr;

// Statuses the description lists but that only a failing store or an
// exhausted machine gives: TheAnswersOfAFailingStoreAreTheDocumentedOnes.
const std::set<std::string> kNotProvoked = {"500", "503"};

// Works in both directions. Each answer has to be one the description lists, and is remembered as
// "METHOD path status"; afterwards the description is walked to find listed answers that never
// came. A new status in the description therefore needs a case here.
TEST_F(OpenApiTest, EveryDocumentedAnswerIsWhatTheServiceAnswers) {
  HttpClient& main = services->client(Which::kMain);
  // Each account has its own part: "owner" has a saved record and a reset link, "bare" never saves
  // a record, and "doomed" is there to be deleted.
  const std::string owner = Register(main, "owner");
  const std::string bare = Register(main, "bare");
  const std::string doomed = Register(main, "doomed");
  const std::string record = RecordBody(owner, "the gardener lied");
  ASSERT_EQ(main.Post("/prod/saveusersettings", record).status, 200);
  ASSERT_EQ(main.Post("/userlogin/korbanreset", ResetBody("owner@example.org")).status, 200);
  auto mails = OutboxMails(services->main.process->outbox());
  ASSERT_FALSE(mails.empty());
  // The last mail is the one the reset above caused. A case in the table asks for another link for
  // the same address, and the page cases after it still expect this first token to work.
  const std::string token = TokenInMail(mails.back());
  ASSERT_EQ(token.size(), 64u);
  const std::string unknown(32, '0');
  const std::string form = "application/x-www-form-urlencoded";
  // Lies after the clip's own time, so the file counts as unchanged and 304 is due.
  const std::string later = "Fri, 01 Jan 2100 00:00:00 GMT";

  const std::string login = "/userlogin/korbanuserlogin", signUp = "/userlogin/korbannuserregister",
                    reset = "/userlogin/korbanreset", del = "/test/deleteuser",
                    load = "/prod/loaduser", save = "/prod/saveusersettings",
                    finish = "/userlogin/finishscenario", campaign = "/userlogin/resetcampaign",
                    page = "/reset-password", clip = "/recordings/{file}";
  // The order matters, as the rows share accounts. The owner's login needs the first password, so
  // it precedes the form that changes it. Loading must return the record exactly, so it precedes
  // finish and campaign. For the page, differing passwords give 400 and leave the token usable,
  // the matching form gives 200 and spends it, and the same form again gives 404. The two 409 rows
  // take the owner's name and then the owner's address in other letter case.
  std::vector<Case> cases = {
      {Which::kMain, "POST", login, login, LoginBody("owner", kPassword), {}, 200},
      {Which::kMain, "POST", login, login, R"({"login": 5, "password": "x"})", {}, 400},
      {Which::kMain, "POST", login, login, LoginBody("owner", "wrong password"), {}, 401},
      {Which::kTightLimits,
       "POST",
       login,
       login,
       LoginBody("nobody", kPassword),
       {},
       429,
       {{login, LoginBody("nobody", kPassword)}}},
      {Which::kMain,
       "POST",
       signUp,
       signUp,
       RegisterBody(true, "newcomer", "newcomer@example.org", kPassword, "PL"),
       {},
       200},
      {Which::kMain,
       "POST",
       signUp,
       signUp,
       RegisterBody(true, "", "empty@example.org", kPassword, "EN"),
       {},
       400},
      {Which::kMain,
       "POST",
       signUp,
       signUp,
       RegisterBody(true, "owner", "other@example.org", kPassword, "EN"),
       {},
       409},
      {Which::kMain,
       "POST",
       signUp,
       signUp,
       RegisterBody(true, "other", "OWNER@example.org", kPassword, "EN"),
       {},
       409},
      {Which::kTightLimits,
       "POST",
       signUp,
       signUp,
       RegisterBody(true, "second", "second@example.org", kPassword, "EN"),
       {},
       429,
       {{signUp, RegisterBody(true, "first", "first@example.org", kPassword, "EN")}}},
      {Which::kMain, "POST", reset, reset, ResetBody("owner@example.org"), {}, 200},
      {Which::kMain, "POST", reset, reset, R"({"email": 1})", {}, 400},
      {Which::kMain, "POST", reset, reset, ResetBody("nobody@example.org"), {}, 404},
      {Which::kTightLimits,
       "POST",
       reset,
       reset,
       ResetBody("x@example.org"),
       {},
       429,
       {{reset, ResetBody("x@example.org")}}},
      {Which::kNoMail,
       "POST",
       reset,
       reset,
       ResetBody("mailless@example.org"),
       {},
       502,
       {{signUp, RegisterBody(false, "mailless", "mailless@example.org", kPassword, "EN")}}},
      {Which::kMain, "POST", del, del, "{}", {}, 400},
      {Which::kMain, "POST", del, del, IdBody(unknown), {}, 404},
      {Which::kMain, "POST", del, del, IdBody(doomed), {}, 200},
      {Which::kMain, "POST", load, load, IdBody(owner), {}, 200},
      {Which::kMain, "POST", load, load, "[]", {}, 400},
      {Which::kMain, "POST", load, load, IdBody(bare), {}, 404},
      {Which::kMain, "POST", load, load, IdBody(unknown), {}, 404},
      {Which::kMain, "POST", "/prod/watchuser", "/prod/watchuser", "[]", {}, 400},
      {Which::kMain, "POST", "/prod/watchuser", "/prod/watchuser", IdBody(unknown), {}, 404},
      {Which::kMain, "POST", save, save, record, {}, 200},
      {Which::kMain,
       "POST",
       save,
       save,
       R"({"userID": ")" + owner + R"(", "Puzzle99": {"S": "1"}})",
       {},
       400},
      {Which::kMain, "POST", save, save, RecordBody(unknown), {}, 404},
      {Which::kMain, "POST", save, save, record, {{"If-Match", "\"0\""}}, 412},
      {Which::kMain, "POST", finish, finish, FinishScenarioBody(owner, 2), {}, 200},
      {Which::kMain,
       "POST",
       finish,
       finish,
       R"({"id": ")" + owner + R"(", "scenario": true})",
       {},
       400},
      {Which::kMain, "POST", finish, finish, FinishScenarioBody(unknown, 2), {}, 404},
      {Which::kMain, "POST", campaign, campaign, ResetCampaignBody(owner), {}, 200},
      {Which::kMain, "POST", campaign, campaign, R"({"id": 7})", {}, 400},
      {Which::kMain, "POST", campaign, campaign, ResetCampaignBody(unknown), {}, 404},
      {Which::kMain, "GET", page, page + "?token=" + token, "", {}, 200},
      {Which::kMain, "GET", page, page + "?token=" + std::string(64, 'a'), "", {}, 404},
      {Which::kMain,
       "POST",
       page,
       page,
       "token=" + token + "&password=a+new+one&confirm=another",
       {{"Content-Type", form}},
       400},
      {Which::kMain,
       "POST",
       page,
       page,
       "token=" + token + "&password=a+new+one&confirm=a+new+one",
       {{"Content-Type", form}},
       200},
      {Which::kMain,
       "POST",
       page,
       page,
       "token=" + token + "&password=a+new+one&confirm=a+new+one",
       {{"Content-Type", form}},
       404},
      {Which::kMain, "GET", "/healthz", "/healthz", "", {}, 200},
      {Which::kMetrics, "GET", "/metrics", "/metrics", "", {}, 200},
  };
  // HEAD goes through the same rows as GET: the status and headers must be the same kind of
  // answer, and CheckAnswer makes sure that no body comes along.
  for (const char* method : {"GET", "HEAD"}) {
    cases.push_back({Which::kMain, method, clip, "/recordings/en/clip.mp4", "", {}, 200});
    cases.push_back(
        {Which::kMain, method, clip, "/recordings/en/clip.mp4", "", {{"Range", "bytes=2-5"}}, 206});
    cases.push_back({Which::kMain,
                     method,
                     clip,
                     "/recordings/en/clip.mp4",
                     "",
                     {{"If-Modified-Since", later}},
                     304});
    cases.push_back({Which::kMain, method, clip, "/recordings/en/none.mp4", "", {}, 404});
    // The tag is not the clip's, so the precondition fails and 412 is due instead of the file.
    cases.push_back({Which::kMain, method, clip, "/recordings/en/clip.mp4", "", {{"If-Match", "\"other\""}}, 412});
    cases.push_back({Which::kMain,
                     method,
                     clip,
                     "/recordings/en/clip.mp4",
                     "",
                     {{"Range", "bytes=100-"}},
                     416});
  }
  // The transport's refusals, wherever the description lists them.
  for (const auto& [path, item] : Description()["paths"].items()) {
    // These rows are made from the description itself, so a path that newly lists 413, 431 or 501
    // is covered without a new row. The recordings template needs a real file name; the other
    // paths are sent as they are documented.
    std::string target = path == clip ? "/recordings/en/clip.mp4" : path;
    for (const auto& [method, operation] : item.items()) {
      // "parameters" stands beside the methods in a path item but is no operation, so it has no
      // responses to look at.
      if (method == "parameters") continue;
      // Whatever is neither get nor head is taken for POST. A path documented with another method
      // would need a branch here and in the walks further down.
      std::string upper = method == "get" ? "GET" : method == "head" ? "HEAD" : "POST";
      const json& responses = operation["responses"];
      // 70,000 blanks are no valid request body either, so 413 shows that size is judged before
      // content.
      if (responses.contains("413"))
        cases.push_back({MainFor(path), upper, path, target, std::string(70000, ' '), {}, 413});
      if (responses.contains("431"))
        cases.push_back({MainFor(path),
                         upper,
                         path,
                         target,
                         upper == "POST" ? "{}" : "",
                         {{"X-Filler", std::string(9000, 'x')}},
                         431});
      // The body is empty and the coding is all that is wrong. For methods other than HEAD this
      // row takes the handwritten path in Send.
      if (responses.contains("501"))
        cases.push_back({MainFor(path), upper, path, target, "", {{"Transfer-Encoding", "gzip, chunked"}}, 501});
    }
  }

  std::set<std::string> answered;
  {
    // A stream never ends: read its header and first event only.
    EventStream stream;
    // HttpClient reads an answer to its end and would run into its timeout here, hence the
    // separate reader. This stands before the table because the record has been saved once so far
    // and the first event must carry revision 1.
    ASSERT_TRUE(stream.Open(services->main.process->port(), owner));
    EXPECT_EQ(stream.status(), 200);
    EXPECT_NE(stream.head().find("Content-Type: text/event-stream"), std::string::npos) << stream.head();
    EXPECT_EQ(stream.NextRevision(std::chrono::seconds(5)), 1);
    // Entered by hand, since this answer does not pass through the loop that records the others.
    answered.insert("POST /prod/watchuser 200");
  }
  for (const Case& c : cases) {
    std::string what =
        c.method + " " + c.target.substr(0, 80) + " expecting " + std::to_string(c.status);
    // The checks that follow are EXPECTs, so one wrong answer does not hide the rest of the table.
    // Later rows may still fail as a consequence if they build on it.
    HttpResult r = Send(c);
    EXPECT_EQ(r.status, c.status) << what << ": " << r.body.substr(0, 300) << r.error;
    // Looked up by the status that came, not the one expected: a wrong but documented answer is
    // still compared with its own description, and an undocumented one is reported as such.
    if (const json* response = Documented(c.path, c.method, r.status)) {
      CheckAnswer(*response, r, c.method == "HEAD", what);
      answered.insert(c.method + " " + c.path + " " + std::to_string(r.status));
    }
    // Compared byte for byte, so the service may not reorder or reformat what was saved.
    if (c.target == load && r.status == 200) {
      EXPECT_EQ(r.body, record) << "the record as saved";
    }
    // Loading answers 404 both for an account without a record and for an unknown id. Only the
    // body tells them apart: the first must mention KeyError, the second must not.
    if (c.target == load && c.body == IdBody(bare)) {
      EXPECT_NE(r.body.find("KeyError"), std::string::npos);
    }
    if (c.target == load && c.body == IdBody(unknown)) {
      EXPECT_EQ(r.body.find("KeyError"), std::string::npos);
    }
  }

  for (const auto& [path, item] : Description()["paths"].items())
    for (const auto& [method, operation] : item.items()) {
      if (method == "parameters") continue;
      for (const auto& [status, response] : operation["responses"].items()) {
        std::string upper = ToLower(method) == "get"    ? "GET"
                            : ToLower(method) == "head" ? "HEAD"
                                                        : "POST";
        if (kNotProvoked.contains(status)) continue;
        // The key is built from the documented path, just as it was inserted, so the real targets
        // with their queries and file names play no part.
        EXPECT_TRUE(answered.contains(upper + " " + path + " " + status))
            << upper << " " << path << " " << status << " is documented but was not answered";
      }
    }
}

// An account with an unspent reset link, written straight into `store`.
std::string AccountWithResetLink(store::Store& store, const std::string& name, std::string* token) {
  // Bypasses the HTTP interface, since the service that cannot make a hash could not register an
  // account either.
  store::Account account;
  account.id = name + "-id";
  account.name = name;
  account.nameKey = accounts::NameKey(name);
  account.email = name + "@example.org";
  account.emailKey = accounts::EmailKey(account.email);
  // Uses a working cost of its own, independent of the cost the service under test was started
  // with.
  account.passwordHash = accounts::HashPassword("correct horse", accounts::HashCost{1, 8192});
  account.lang = "EN";
  // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void.
  EXPECT_TRUE(store.CreateAccount(account).ok());
  *token = std::string(64, 'c');
  // The store receives only the hash of the token; the plain text goes back to the caller, who
  // puts it into the link or form. The time passed is one hour ahead, long enough for the test to
  // use it.
  EXPECT_TRUE(store.AddResetToken(accounts::HashToken(*token), account.id,
                                  static_cast<int64_t>(std::time(nullptr)) + 3600)
                  .ok());
  return account.id;
}

TEST(OpenApiFailureTest, TheAnswersOfAFailingStoreAreTheDocumentedOnes) {
  InProcessService failing;
  // Below libsodium's least memory: no password hash can be made.
  InProcessService hashless(accounts::HashCost{1, 1});
  std::string token, hashlessToken;
  const std::string id = AccountWithResetLink(failing.store(), "owner", &token);
  // The id is not kept: the cases for this service only register a newcomer and spend the token.
  AccountWithResetLink(hashless.store(), "owner", &hashlessToken);
  const std::string form = "application/x-www-form-urlencoded";
  auto resetForm = [](const std::string& t) { return "token=" + t + "&password=a+new+one&confirm=a+new+one"; };

  // kError makes every store call fail, kSavesWaiting only the queueing of a save, and kPing only
  // the ping. kNone leaves the store working, for the service whose failure comes from hashing.
  enum class Fault { kError, kSavesWaiting, kPing, kNone };
  struct FailureCase {
    InProcessService* service;
    Fault fault;
    std::string method, path, target, body;
    int status;
  };
  // Separates the two kinds of failure. A broken store gives 500, while a busy save queue, a
  // failed ping and a hash that cannot be made give 503. Saving appears with both: 500 when all
  // calls fail, 503 when the queue reports Busy. The reset token can serve two rows because the
  // store fails before it could be spent.
  const std::vector<FailureCase> cases = {
      {&failing, Fault::kError, "POST", "/userlogin/korbanuserlogin", "/userlogin/korbanuserlogin",
       LoginBody("owner", kPassword), 500},
      {&failing, Fault::kError, "POST", "/userlogin/korbannuserregister", "/userlogin/korbannuserregister",
       RegisterBody(false, "newcomer", "newcomer@example.org", kPassword, "EN"), 500},
      {&failing, Fault::kError, "POST", "/userlogin/korbanreset", "/userlogin/korbanreset",
       ResetBody("owner@example.org"), 500},
      {&failing, Fault::kError, "POST", "/test/deleteuser", "/test/deleteuser", IdBody(id), 500},
      {&failing, Fault::kError, "POST", "/prod/loaduser", "/prod/loaduser", IdBody(id), 500},
      {&failing, Fault::kError, "POST", "/prod/watchuser", "/prod/watchuser", IdBody(id), 500},
      {&failing, Fault::kError, "POST", "/prod/saveusersettings", "/prod/saveusersettings", RecordBody(id), 500},
      {&failing, Fault::kError, "POST", "/userlogin/finishscenario", "/userlogin/finishscenario",
       FinishScenarioBody(id, 2), 500},
      {&failing, Fault::kError, "POST", "/userlogin/resetcampaign", "/userlogin/resetcampaign",
       ResetCampaignBody(id), 500},
      {&failing, Fault::kError, "GET", "/reset-password", "/reset-password?token=" + token, "", 500},
      {&failing, Fault::kError, "POST", "/reset-password", "/reset-password", resetForm(token), 500},
      {&failing, Fault::kSavesWaiting, "POST", "/prod/saveusersettings", "/prod/saveusersettings",
       RecordBody(id), 503},
      {&failing, Fault::kPing, "GET", "/healthz", "/healthz", "", 503},
      {&hashless, Fault::kNone, "POST", "/userlogin/korbannuserregister", "/userlogin/korbannuserregister",
       RegisterBody(false, "newcomer", "newcomer@example.org", kPassword, "EN"), 503},
      {&hashless, Fault::kNone, "POST", "/reset-password", "/reset-password", resetForm(hashlessToken), 503},
  };

  std::set<std::string> answered;
  for (const FailureCase& c : cases) {
    const std::string what = c.method + " " + c.path + " expecting " + std::to_string(c.status);
    SCOPED_TRACE(what);
    FaultyStore& faults = c.service->faults();
    // Takes back the fault of the row before. Otherwise a store failing altogether would still do
    // so in the rows that want a single call to fail, and they would get 500 instead of 503.
    faults.Heal();
    if (c.fault == Fault::kError) faults.FailAll(store::Status::Error("disk I/O error"));
    if (c.fault == Fault::kSavesWaiting) faults.Fail("queue_save", store::Status::Busy());
    if (c.fault == Fault::kPing) faults.Fail("ping", store::Status::Error("disk I/O error"));
    std::map<std::string, std::string> headers;
    if (c.method == "POST")
      headers["Content-Type"] = c.path == "/reset-password" ? form : "application/json";
    HttpResult r = c.service->client().Send(c.method, c.target, c.body, headers);
    EXPECT_EQ(r.status, c.status) << r.body << r.error;
    // The injected error text contains "disk", so finding that word in the body would mean that an
    // internal reason reached the client.
    EXPECT_EQ(r.body.find("disk"), std::string::npos) << "the reason stays in the log: " << r.body;
    const json& responses = Description()["paths"][c.path][ToLower(c.method)]["responses"];
    const std::string status = std::to_string(r.status);
    if (!responses.contains(status)) {
      ADD_FAILURE() << what << ": answered " << status << ", which is not documented";
      // Without a documented response there is nothing to compare with; the other rows still run.
      continue;
    }
    CheckAnswer(responses[status], r, false, what);
    answered.insert(c.method + " " + c.path + " " + status);
  }

  // Every 500 and 503 listed but the recordings' (no file descriptor left).
  for (const auto& [path, item] : Description()["paths"].items())
    for (const auto& [method, operation] : item.items()) {
      if (method == "parameters" || path == "/recordings/{file}") continue;
      for (const auto& [status, response] : operation["responses"].items()) {
        // The reverse of the filter in EveryDocumentedAnswerIsWhatTheServiceAnswers: only 500 and
        // 503 are demanded here, so the two tests together account for the listed statuses, apart
        // from the recordings' failures.
        if (!kNotProvoked.contains(status)) continue;
        std::string upper = method == "get" ? "GET" : "POST";
        EXPECT_TRUE(answered.contains(upper + " " + path + " " + status))
            << upper << " " << path << " " << status << " is documented but was not answered";
      }
    }
}

TEST_F(OpenApiTest, OtherMethodsAndPathsAreRefusedAsDocumented) {
  HttpClient& main = services->client(Which::kMain);
  // Taken from the shared components, because a method or path that is not documented has no
  // operation whose responses could be looked up.
  const json& components = Description()["components"]["responses"];
  for (const auto& [path, item] : Description()["paths"].items()) {
    std::string target = path == "/recordings/{file}" ? "/recordings/en/clip.mp4" : path;
    // Holds the method names in lower case, as the description has them, and serves twice: to skip
    // the documented methods and to compare with Allow.
    std::set<std::string> listed;
    for (const auto& [method, operation] : item.items())
      if (method != "parameters") listed.insert(method);
    for (const char* method : {"GET", "POST", "PUT", "DELETE", "PATCH"}) {
      if (listed.contains(ToLower(method))) continue;
      HttpResult r = services->client(MainFor(path)).Send(method, target, "", {});
      // Ends the test at the first wrong status, as an answer other than 405 would make the checks
      // below meaningless.
      ASSERT_EQ(r.status, 405) << method << " " << path;
      CheckAnswer(components["MethodNotAllowed"], r, false, std::string(method) + " " + path);
      // Allow names exactly the documented methods.
      std::set<std::string> allowed;
      std::string allow = r.header("allow");
      std::regex word("[A-Z]+");
      // Picks out the capitalised words, so "GET, HEAD" gives the set {"get", "head"} whatever the
      // separators and the order. A missing Allow header gives an empty set, which differs from
      // the documented methods and fails.
      for (auto it = std::sregex_iterator(allow.begin(), allow.end(), word);
           it != std::sregex_iterator(); ++it)
        allowed.insert(ToLower(it->str()));
      EXPECT_EQ(allowed, listed) << "Allow: " << allow << " on " << path;
    }
  }
  for (const char* target :
       {"/", "/prod", "/prod/loaduser/", "/userlogin/KORBANUSERLOGIN", "/healthz/x", "/metrics"}) {
    // The targets are near misses: a bare prefix, a trailing slash, other letter case and a longer
    // path must not be taken for the real one. /metrics is among them because the main listener
    // does not serve it.
    HttpResult r = main.Post(target, "{}");
    EXPECT_EQ(r.status, 404) << target;
    CheckAnswer(components["NotFound"], r, false, target);
  }
}

TEST_F(OpenApiTest, TheDescriptionsOwnExamplesFitItsSchemas) {
  // Bodies given as text are the app's exact request bodies.
  for (const auto& [path, item] : Description()["paths"].items())
    for (const auto& [method, operation] : item.items()) {
      if (method == "parameters") continue;
      // Serves requests and answers alike, as both keep their media types under "content". Types
      // other than JSON and those without a schema are passed over.
      auto check = [&](const json& content, const std::string& where) {
        for (const auto& [type, media] : content.items()) {
          if (type != "application/json" || !media.contains("schema")) continue;
          // Collects both forms an example can take: the single "example", which is the value
          // itself, and the named "examples", where it stands under "value".
          std::vector<json> examples;
          if (media.contains("example")) examples.push_back(media["example"]);
          const json named = media.value("examples", json::object());
          for (const auto& [name, e] : named.items()) examples.push_back(e["value"]);
          for (json e : examples) {
            // The loop works on a copy, so the text can be replaced by what it parses to. An
            // example that is not valid JSON makes parse throw and so fails the test.
            if (e.is_string()) e = json::parse(e.get<std::string>());
            std::vector<std::string> faults;
            Validate(media["schema"], e, where, &faults);
            for (const auto& f : faults) ADD_FAILURE() << f;
          }
        }
      };
      // A request body may be a reference to a shared one, so it is resolved before its content is
      // read.
      if (operation.contains("requestBody"))
        check(Resolve(operation["requestBody"]).value("content", json::object()),
              method + " " + path + " request");
      for (const auto& [status, response] : operation["responses"].items()) {
        const json& r = Resolve(response);
        if (r.contains("content")) check(r["content"], method + " " + path + " " + status);
        // Holds the fixed text against the schema beside it, so that the two cannot drift apart.
        // Such a response must have an application/json content with a schema, because the lookup
        // below takes both for granted.
        if (r.contains("x-exact-body")) {
          std::vector<std::string> faults;
          Validate(r["content"]["application/json"]["schema"],
                   json::parse(r["x-exact-body"].get<std::string>()), path + " " + status, &faults);
          for (const auto& f : faults) ADD_FAILURE() << f;
        }
      }
    }
  // Version 3.1 is the one whose schemas follow JSON Schema, including "const" and lists of types,
  // which Validate relies on. The bare 3.1.0 is no whole number for FromYaml and so compares as
  // text.
  EXPECT_EQ(Description()["openapi"], "3.1.0");
}

}  // namespace
}  // namespace kerrow::testing
