/*
 * Picks the answer to each HTTP request and packs it into a Routed with its status and an endpoint
 * label. Route waits for RouteAsync, which hands the raw body of a queued endpoint to its handler
 * and lets RouteNow answer the rest on the calling thread. RouteNow checks the role first, then
 * the endpoint table, then the health, metrics, reset and recording paths, and ends in a 404.
 * Recording applies the conditional and range headers to a file that is already open. The one
 * endpoint table also drives IsSlow and EndpointNames, so a new row changes all of them.
 */
#include "http/router.h"

#include <boost/beast/core/file.hpp>
#include <sys/stat.h>

#include <future>
#include <optional>
#include <string_view>

#include "handlers/account_handlers.h"
#include "handlers/progress_handlers.h"
#include "handlers/reset_page.h"
#include "http/recordings.h"

namespace kerrow::http {
namespace {

using handlers::Reply;
using StringResponse = beast_http::response<beast_http::string_body>;
using Handler = Reply (*)(handlers::Context&, const handlers::Request&);
// Takes the body unparsed and answers through the callback, maybe later.
using QueuedHandler = void (*)(handlers::Context&, std::string_view body, std::string_view ifMatch,
                               std::string_view ifNoneMatch, std::function<void(Reply)>);

// The lines of a list field as one list (RFC 9110, section 5.3).
std::string ListField(const Request& request, beast_http::field field) {
  // Two lines `"a"` and `"b"` become `"a", "b"`. An absent field gives an empty string, the same
  // as a field with no value.
  std::string list;
  for (auto [it, end] = request.equal_range(field); it != end; ++it) {
    if (!list.empty()) list += ", ";
    list.append(it->value());
  }
  return list;
}

// A row has either a `handler`, which gets the body as a parsed JSON object, or a `queued`
// function, which gets it raw. With `queued` set, RouteAsync takes the POST and IsSlow reports it
// as quick.
struct Endpoint {
  const char* path;
  Handler handler;
  QueuedHandler queued = nullptr;
};

const Endpoint kEndpoints[] = {
    {kLoginPath, handlers::Login},
    {kRegisterPath, handlers::Register},
    {kResetPath, handlers::RequestPasswordReset},
    {kDeletePath, handlers::DeleteUser},
    {kLoadPath, handlers::LoadUser},
    {kSavePath, nullptr, handlers::SaveUserSettings},
    {kWatchPath, handlers::WatchUser},
    {kFinishPath, handlers::FinishScenario},
    {kResetCampaignPath, handlers::ResetCampaign},
};

constexpr std::string_view kHealthPath = "/healthz";
constexpr std::string_view kMetricsPath = "/metrics";

// Fields from reply.headers are set last and replace a fixed one of the same name; of two with the
// same name in the reply, the later one stays.
StringResponse ToResponse(const Reply& reply, unsigned version, bool keepAlive) {
  StringResponse response{static_cast<beast_http::status>(reply.status), version};
  response.set(beast_http::field::server, "kerrow-service");
  response.set(beast_http::field::date, CurrentHttpDate());
  response.set(beast_http::field::content_type, reply.contentType);
  for (const auto& [name, value] : reply.headers) response.set(name, value);
  response.body() = reply.body;
  response.keep_alive(keepAlive);
  // Takes Content-Length from the body, so it must come after the body is filled in.
  response.prepare_payload();
  return response;
}

// The connection stays open only if both the server and the request allow it. The body is cleared
// after ToResponse has set Content-Length, which keeps the length right for HEAD.
Routed Answer(const Reply& reply, const Request& request, bool keepAlive, std::string endpoint) {
  StringResponse response = ToResponse(reply, request.version(), keepAlive && request.keep_alive());
  // A HEAD answer tells the length of the body it leaves out; bytes sent
  // anyway would be read as the start of the next answer.
  if (request.method() == beast_http::verb::head) response.body().clear();
  return Routed{std::move(response), reply.status, std::move(endpoint), reply.streamAccount, reply.streamRevision};
}

// beast's file with its reading window narrowed to one byte range.
class RangeFile {
 public:
  RangeFile() = default;
  // Leaves the file standing at the first byte of the window. For bytes 2-5 of a file, `first` is
  // 2 and `length` is 4, so reading size() bytes from here gives just that part.
  RangeFile(boost::beast::file file, uint64_t first, uint64_t length)
      : file_(std::move(file)), length_(length) {
    boost::beast::error_code ec;
    file_.seek(first, ec);
  }
  bool is_open() const { return file_.is_open(); }
  void close(boost::beast::error_code& ec) { file_.close(ec); }
  // Opening by path makes the whole file the window.
  void open(const char* path, boost::beast::file_mode mode, boost::beast::error_code& ec) {
    file_.open(path, mode, ec);
    if (!ec) length_ = file_.size(ec);
  }
  // The length of the window and not of the file: the body takes its byte count from here.
  uint64_t size(boost::beast::error_code& ec) const {
    ec = {};
    return length_;
  }
  // Positions count from the start of the file, not of the window; seek() counts the same way.
  uint64_t pos(boost::beast::error_code& ec) const { return file_.pos(ec); }
  void seek(uint64_t offset, boost::beast::error_code& ec) { file_.seek(offset, ec); }
  // Does not stop at the end of the window: the reader has to count down from size().
  std::size_t read(void* buffer, std::size_t n, boost::beast::error_code& ec) {
    return file_.read(buffer, n, ec);
  }
  std::size_t write(const void* buffer, std::size_t n, boost::beast::error_code& ec) {
    return file_.write(buffer, n, ec);
  }

 private:
  boost::beast::file file_;
  uint64_t length_ = 0;
};

using FileResponse = beast_http::response<beast_http::basic_file_body<RangeFile>>;

}  // namespace

// Lists the labels a Routed can carry, apart from "other" for unknown paths. It is built once, on
// the first call, and that is thread-safe for a local static.
const std::vector<std::string>& EndpointNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const Endpoint& e : kEndpoints) out.emplace_back(e.path);
    out.emplace_back(kHealthPath);
    out.emplace_back(kMetricsPath);
    out.emplace_back(handlers::kResetPagePath);
    // One label stands for all recordings, so the number of labels does not grow with the number
    // of files.
    out.emplace_back("/recordings");
    return out;
  }();
  return names;
}

// True for requests that should not run on the network thread. A table path with a method other
// than POST is quick, because it gets a 405 without its handler being called.
bool Router::IsSlow(const Request& request) const {
  std::string_view target = request.target();
  std::string_view path = target.substr(0, target.find('?'));
  if (path == handlers::kResetPagePath) return true;
  // A save only checks its record and joins the writer's queue, which
  // refuses rather than waits when full: the network thread can do that.
  for (const Endpoint& endpoint : kEndpoints)
    if (path == endpoint.path) return request.method() == beast_http::verb::post && !endpoint.queued;
  return false;
}

// Answers a request that could not be read in full. It never keeps the connection open, since
// unread bytes of the old request could be taken for the next one. A status not listed keeps its
// number and gets the code "badRequest".
StringResponse ReadFailureReply(unsigned status, const std::string& message, unsigned version) {
  const char* code = status == 413   ? "bodyTooLarge"
                     : status == 431 ? "headerTooLarge"
                     : status == 408 ? "timeout"
                     : status == 500 ? "internalError"
                     : status == 503 ? "serviceBusy"
                     : status == 501 ? "notImplemented"
                                     : "badRequest";
  return ToResponse(handlers::ErrorReply(status, code, message), version, false);
}

// Blocks until the callback has run, which is why the lambda may refer to the local promise. The
// callback must come exactly once: without it get() waits forever, and a second set_value throws.
// A thread that has to run queued callbacks must not wait here.
Routed Router::Route(const Request& request, const std::string& clientAddress, bool keepAlive) {
  std::promise<Routed> answer;
  std::future<Routed> routed = answer.get_future();
  RouteAsync(request, clientAddress, keepAlive,
             [&answer](Routed r) { answer.set_value(std::move(r)); });
  return routed.get();
}

void Router::RouteAsync(const Request& request, const std::string& clientAddress, bool keepAlive,
                        RouteDone done) {
  std::string_view target = request.target();
  std::string_view path = target.substr(0, target.find('?'));
  for (const Endpoint& endpoint : kEndpoints) {
    // Whatever fails one of these tests goes on to RouteNow, which gives the 404, 405 or 400 that
    // fits, so the error answers are written in one place.
    if (role_ != Role::kApi || path != endpoint.path || !endpoint.queued ||
        request.method() != beast_http::verb::post || request.body().find('\0') != std::string::npos)
      continue;
    // Taken out of the request now, because the callback may run after the request is gone.
    const unsigned version = request.version();
    const bool keep = keepAlive && request.keep_alive();
    std::string label = endpoint.path;
    const std::string ifMatch = ListField(request, beast_http::field::if_match);
    const std::string ifNoneMatch = ListField(request, beast_http::field::if_none_match);
    // The two lists are locals and the handler sees them as views, so it must copy what it needs
    // after it returns. `done` is moved away here, so the function has to return without touching
    // it again.
    endpoint.queued(context_, request.body(), ifMatch, ifNoneMatch,
                    [done = std::move(done), version, keep, label](Reply reply) {
                      // Goes to ToResponse directly: only a POST gets here, so there is no HEAD
                      // body to drop.
                      unsigned status = reply.status;
                      done(Routed{ToResponse(reply, version, keep), status, label});
                    });
    return;
  }
  // Here `done` runs before RouteAsync returns, on the caller's thread.
  done(RouteNow(request, clientAddress, keepAlive));
}

Routed Router::RouteNow(const Request& request, const std::string& clientAddress, bool keepAlive) {
  // Hides the function of the same name to fill in keepAlive, hence the full name inside.
  auto Answer = [&](const Reply& reply, const Request& request, std::string endpoint) {
    return kerrow::http::Answer(reply, request, keepAlive, std::move(endpoint));
  };
  auto MethodNotAllowed = [&](const Request& request, const char* allow, std::string endpoint) {
    Reply reply = handlers::ErrorReply(405, "methodNotAllowed", "method not allowed");
    reply.headers.emplace_back("Allow", allow);
    return Answer(reply, request, std::move(endpoint));
  };
  std::string_view target = request.target();
  std::string_view path = target.substr(0, target.find('?'));
  // A path shorter than the target means a "?" follows it. For "/x?" the query starts at the very
  // end and is empty.
  std::string_view query =
      path.size() < target.size() ? target.substr(path.size() + 1) : std::string_view();
  const auto method = request.method();

  // Beyond this line the metrics role has only these two paths left, so it cannot reach an account
  // endpoint.
  if (role_ == Role::kMetrics && path != kMetricsPath && path != kHealthPath)
    return Answer(handlers::ErrorReply(404, "notFound", "no such endpoint"), request, "other");
  for (const Endpoint& endpoint : kEndpoints) {
    if (path != endpoint.path) continue;
    // A known path with the wrong method is a 405, not a 404.
    if (method != beast_http::verb::post) return MethodNotAllowed(request, "POST", endpoint.path);
    // The JSON reader takes a NUL byte for the end of its input; valid JSON
    // never holds a raw one, so a body with one would be checked only in part.
    if (request.body().find('\0') != std::string::npos)
      return Answer(handlers::ErrorReply(400, "badRequest", "the body holds bytes after the JSON"),
                    request, endpoint.path);
    // The last argument turns exceptions off; bad input comes back as a discarded value, tested
    // next.
    nlohmann::json body = nlohmann::json::parse(request.body(), nullptr, false);
    if (body.is_discarded())
      return Answer(handlers::ErrorReply(400, "badRequest", "the body is not valid JSON"), request,
                    endpoint.path);
    // Numbers, strings and arrays are valid JSON as well. With them refused here, a handler can
    // look up members without testing the type first.
    if (!body.is_object())
      return Answer(handlers::ErrorReply(400, "badRequest", "the body must be a JSON object"),
                    request, endpoint.path);
    const std::string ifMatch = ListField(request, beast_http::field::if_match);
    const std::string ifNoneMatch = ListField(request, beast_http::field::if_none_match);
    handlers::Request in{body, request.body(), clientAddress, ifMatch, ifNoneMatch};
    if (!endpoint.handler) break;  // answered by RouteAsync
    return Answer(endpoint.handler(context_, in), request, endpoint.path);
  }

  if (path == kHealthPath) {
    if (method != beast_http::verb::get) return MethodNotAllowed(request, "GET", std::string(path));
    // Answered for both roles. The client gets a fixed text on failure, while the store's own
    // message goes to the log.
    store::Status s = probe_.Check(healthWait_);
    Reply reply = s.ok() ? Reply{200, "{\"status\":\"ok\"}"}
                         : handlers::ErrorReply(503, "serviceBusy", "the store does not answer");
    if (!s.ok()) context_.logError("health: " + s.message());
    return Answer(reply, request, std::string(path));
  }
  // For the API role this path falls through to the 404 at the end.
  if (path == kMetricsPath && role_ == Role::kMetrics) {
    if (method != beast_http::verb::get) return MethodNotAllowed(request, "GET", std::string(path));
    return Answer(Reply{200, metrics_.Render(), "text/plain; version=0.0.4; charset=utf-8"},
                  request, std::string(path));
  }
  // Works on the raw query and the raw form body, so it stays clear of the JSON checks above.
  if (path == handlers::kResetPagePath) {
    std::string label(handlers::kResetPagePath);
    if (method == beast_http::verb::get)
      return Answer(handlers::ShowResetPage(context_, query), request, label);
    if (method == beast_http::verb::post)
      return Answer(handlers::SubmitResetPage(context_, request.body()), request, label);
    return MethodNotAllowed(request, "GET, POST", label);
  }
  // An empty root turns recordings off, and their paths then end in the 404. The query is already
  // cut from `path`, so only the encoded name is passed on.
  if (path.starts_with(kRecordingsPrefix) && !recordingsRoot_.empty()) {
    if (method != beast_http::verb::get && method != beast_http::verb::head)
      return MethodNotAllowed(request, "GET, HEAD", "/recordings");
    return Recording(request, path.substr(kRecordingsPrefix.size()), keepAlive);
  }
  return Answer(handlers::ErrorReply(404, "notFound", "no such endpoint"), request, "other");
}

// Opens first and decides afterwards: preconditions, then 304, then the range, then HEAD or body.
// Size, date and tag all come from the open descriptor's status, so they describe the file that is
// sent even if the name now leads to another.
Routed Router::Recording(const Request& request, std::string_view encodedPath, bool keepAlive) {
  const std::string label = "/recordings";
  auto Answer = [&](const Reply& reply, const Request& request, std::string endpoint) {
    return kerrow::http::Answer(reply, request, keepAlive, std::move(endpoint));
  };
  int fd = -1;
  struct stat info {};
  switch (OpenRecording(recordingsRoot_, encodedPath, &fd, &info)) {
    case OpenResult::kOpened:
      break;
    case OpenResult::kNotFound:
      return Answer(handlers::ErrorReply(404, "notFound", "no such recording"), request, label);
    case OpenResult::kNoDescriptors: {
      // Not the recording's fault: the client may try again shortly.
      context_.logError("recordings: no file descriptor left to open a recording");
      Reply reply = handlers::ErrorReply(503, "serviceBusy", "the service is busy, please try again");
      reply.headers.emplace_back("Retry-After", "1");
      return Answer(reply, request, label);
    }
  }
  boost::beast::file opened;
  // Must come before any return that follows a successful open: from here each early answer closes
  // the descriptor through `opened`.
  opened.native_handle(fd);  // owned from here on, closed with `opened`
  const uint64_t size = static_cast<uint64_t>(info.st_size);
  const int64_t modified = static_cast<int64_t>(info.st_mtime);
  const std::string lastModified = FormatHttpDate(modified);
  const std::string tag = EntityTag(info);

  // A generic lambda, because the 304, HEAD and file answers are three different response types.
  auto common = [&](auto& response) {
    response.set(beast_http::field::server, "kerrow-service");
    response.set(beast_http::field::date, CurrentHttpDate());
    response.set(beast_http::field::last_modified, lastModified);
    response.set(beast_http::field::etag, tag);
    response.set(beast_http::field::accept_ranges, "bytes");
    response.keep_alive(keepAlive && request.keep_alive());
  };
  // Tells an absent field from an empty one: an empty If-Match is present, matches no tag and
  // leads to a 412.
  auto header = [&](beast_http::field field) -> std::optional<std::string_view> {
    auto it = request.find(field);
    if (it == request.end()) return std::nullopt;
    return it->value();
  };
  auto precondition = [&] {
    Reply reply = handlers::ErrorReply(412, "preconditionFailed", "the recording is not the one asked for");
    return Answer(reply, request, label);
  };

  // The preconditions in the order of RFC 9110, section 13.2.2.
  if (auto match = header(beast_http::field::if_match)) {
    if (!TagListMatches(*match, tag, /*weak=*/false)) return precondition();
  } else if (auto since = header(beast_http::field::if_unmodified_since)) {
    int64_t t = ParseHttpDate(*since);
    // A date that cannot be read gives -1 and is ignored, as if the field were not there. When
    // If-Match is present, this date is not looked at.
    if (t >= 0 && modified > t) return precondition();
  }
  bool notModified = false;
  if (auto none = header(beast_http::field::if_none_match)) {
    notModified = TagListMatches(*none, tag, /*weak=*/true);
  } else if (auto since = header(beast_http::field::if_modified_since)) {
    int64_t t = ParseHttpDate(*since);
    // Equal counts as unmodified: the client sends back the Last-Modified it was given, in whole
    // seconds.
    notModified = t >= 0 && modified <= t;
  }
  if (notModified) {
    StringResponse response{beast_http::status::not_modified, request.version()};
    common(response);
    return Routed{std::move(response), 304, label};
  }

  // For an empty file size - 1 would wrap to the largest number, so the range stays 0-0; the
  // length below then comes from `size`.
  ByteRange range{0, size == 0 ? 0 : size - 1};
  RangeKind kind = RangeKind::kWhole;
  if (auto asked = header(beast_http::field::range)) {
    // If-Range: the part is sent only of the very file the client holds the
    // rest of; for any other the whole body comes, so nothing is mixed.
    bool sameFile = true;
    if (auto ifRange = header(beast_http::field::if_range)) {
      // A tag starts with a quote or W/, an HTTP date with neither. A weak tag cannot equal `tag`,
      // which starts with a quote, so it brings the whole body.
      if (ifRange->starts_with("\"") || ifRange->starts_with("W/")) {
        sameFile = *ifRange == tag;
      } else {
        // Must be the same second: an older or a newer date means another file. An unreadable date
        // gives -1 and so differs from any time since 1970.
        sameFile = ParseHttpDate(*ifRange) == modified;
      }
    }
    if (sameFile) kind = ParseRange(*asked, size, &range);
  }
  if (kind == RangeKind::kUnsatisfiable) {
    Reply reply = handlers::ErrorReply(416, "rangeNotSatisfiable", "range not satisfiable");
    reply.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    return Answer(reply, request, label);
  }
  // Both ends are inclusive: 2-5 is 5 - 2 + 1 = 4 bytes, sent with "bytes 2-5/10" for a file of
  // 10.
  const uint64_t length = kind == RangeKind::kWhole ? size : range.last - range.first + 1;
  const unsigned status = kind == RangeKind::kPartial ? 206 : 200;
  const std::string contentRange = "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) +
                                   "/" + std::to_string(size);

  // Sends the status and headers a GET would get, with the length set by hand because the body
  // type is empty. The file is closed unread on return.
  if (request.method() == beast_http::verb::head) {
    beast_http::response<beast_http::empty_body> response{
        static_cast<beast_http::status>(status), request.version()};
    common(response);
    response.set(beast_http::field::content_type, ContentTypeFor(std::filesystem::path(encodedPath)));
    if (kind == RangeKind::kPartial) response.set(beast_http::field::content_range, contentRange);
    response.content_length(length);
    return Routed{std::move(response), status, label};
  }

  boost::beast::error_code ec;
  FileResponse response{static_cast<beast_http::status>(status), request.version()};
  common(response);
  // The type follows the name in the request, not the file a symbolic link leads to.
  response.set(beast_http::field::content_type, ContentTypeFor(std::filesystem::path(encodedPath)));
  if (kind == RangeKind::kPartial) response.set(beast_http::field::content_range, contentRange);
  // Moves the descriptor into the response body, so the file stays open as long as the response
  // lives and `opened` no longer owns it.
  response.body().reset(RangeFile(std::move(opened), kind == RangeKind::kWhole ? 0 : range.first, length), ec);
  response.content_length(length);
  return Routed{std::move(response), status, label};
}

}  // namespace kerrow::http
