#include "http/server.h"

#include "http/fields.h"
#include "http/recordings.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <utility>
#include <vector>

namespace kerrow::http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

// End-of-connection conditions that are not worth a log line.
bool IsNormalEnd(const beast::error_code& ec) {
  return ec == beast_http::error::end_of_stream || ec == asio::error::operation_aborted ||
         ec == asio::error::eof || ec == asio::error::connection_reset ||
         ec == beast::error::timeout || ec == asio::ssl::error::stream_truncated ||
         ec == asio::error::broken_pipe || ec == asio::error::not_connected;
}

std::string ClientAddress(const tcp::endpoint& peer, const Request& request,
                          const std::vector<std::string>& trustedProxies) {
  std::string address = peer.address().to_string();
  if (!IsTrustedProxy(address, trustedProxies)) return address;
  auto header = request.find("X-Forwarded-For");
  if (header == request.end()) return address;
  // Anything but an address would be a rate-limit key the proxy never meant.
  return ForwardedClient(header->value()).value_or(address);
}

// The body length of a request must be beyond doubt, or what follows it
// could be read as another request. The HTTP library reads chunked when it
// is the last coding and takes any other Transfer-Encoding for no body;
// chunked is the only coding served here. The answer: status and message.
std::optional<std::pair<unsigned, std::string>> FramingFault(const Request& request) {
  auto fields = request.equal_range(beast_http::field::transfer_encoding);
  if (fields.first == fields.second) return std::nullopt;
  if (request.version() < 11)
    return std::pair<unsigned, std::string>{400, "Transfer-Encoding is not HTTP/1.0"};
  std::vector<std::string_view> codings;
  for (auto it = fields.first; it != fields.second; ++it) {
    std::string_view list = it->value();
    while (!list.empty()) {
      std::size_t comma = list.find(',');
      std::string_view coding = TrimOws(list.substr(0, comma));
      list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
      if (!coding.empty()) codings.push_back(coding);
    }
  }
  auto chunked = [](std::string_view coding) { return beast::iequals(coding, "chunked"); };
  if (codings.empty() || !chunked(codings.back()) ||
      std::count_if(codings.begin(), codings.end(), chunked) > 1 ||
      request.count(beast_http::field::content_length) > 0)
    return std::pair<unsigned, std::string>{400, "the body length cannot be told from Transfer-Encoding"};
  if (codings.size() > 1)
    return std::pair<unsigned, std::string>{501, "no transfer coding but chunked is understood"};
  return std::nullopt;
}

// One HTTP/1.1 connection, plain or TLS. Its I/O runs on the one thread of
// its context; the routing of a slow request runs on the hashing pool, and
// a save is answered once the store's writer has committed it, while the
// thread serves its other connections. A request is read in two steps: waiting for its first byte
// may take the idle time-out, the whole request then has the read time-out.
template <class Derived>
class Session : public SharedState::Connection {
 public:
  explicit Session(SharedState& state)
      : state_(state), buffer_(state.limits.headerBytes + state.limits.bodyBytes) {}
  ~Session() override {
    if (refused_) state_.ReturnRefusal();
    if (watching_) state_.changes->Remove(streamAccount_, hubTicket_);
    state_.metrics.ConnectionClosed();
    if (registered_) state_.Unregister(ticket_);
  }

  void Drain() override {
    auto self = derived().shared_from_this();
    asio::dispatch(derived().stream().get_executor(), [self] {
      self->draining_ = true;
      if (self->idle_) self->lowest().cancel();
      // A stream has no end of its own: its client reconnects elsewhere.
      if (self->streaming_) self->derived().Close();
    });
  }

 protected:
  Derived& derived() { return static_cast<Derived&>(*this); }
  beast::tcp_stream& lowest() { return beast::get_lowest_layer(derived().stream()); }

  void Begin() {
    state_.metrics.ConnectionOpened();
    if (!state_.Register(derived().shared_from_this(), peer_.address().to_string(), &ticket_)) {
      state_.metrics.ConnectionRefused();
      // Told why (503 and close) while few refusals are being answered; in
      // a flood the rest are closed at once, so refusing stays cheap.
      if (!state_.TakeRefusal()) {
        beast::error_code ec;
        lowest().socket().shutdown(tcp::socket::shutdown_both, ec);
        lowest().close();
        return;
      }
      refused_ = true;
      derived().Handshake();
      return;
    }
    registered_ = true;
    derived().Handshake();
  }

  void WaitForRequest() {
    if (refused_) return AnswerRefusal();
    if (draining_ || state_.draining()) return derived().Close();
    if (buffer_.size() > 0) return ReadRequest();
    idle_ = true;
    // A new connection has no claim to the idle time: its first request
    // comes within the read time-out or the slot goes to someone else.
    lowest().expires_after(answered_ == 0 ? state_.limits.readTimeout : state_.limits.idleTimeout);
    derived().stream().async_read_some(
        buffer_.prepare(4096),
        [self = derived().shared_from_this()](beast::error_code ec, std::size_t n) {
          self->Guarded("wait", [&] {
            self->idle_ = false;
            self->buffer_.commit(n);
            if (ec) return self->Fail(ec, "wait");
            self->ReadRequest();
          });
        });
  }

  // The request is fed to the parser by hand rather than through
  // beast_http::async_read: that way the buffer has a ceiling, the bytes
  // of a chunk line or trailer can be capped, and whatever the parser
  // throws stays inside this connection.
  void ReadRequest() {
    parser_.emplace();
    parser_->eager(true);
    parser_->body_limit(state_.limits.bodyBytes);
    parser_->header_limit(static_cast<std::uint32_t>(state_.limits.headerBytes));
    requestBytes_ = 0;
    continueChecked_ = false;
    framingChecked_ = false;
    lowest().expires_after(state_.limits.readTimeout);
    Parse();
  }

  void Parse() {
    beast::error_code ec;
    while (buffer_.size() > 0 && !parser_->is_done()) {
      std::size_t used = parser_->put(buffer_.data(), ec);
      buffer_.consume(used);
      requestBytes_ += used;
      if (ec == beast_http::error::need_more) {
        ec = {};
        break;
      }
      if (ec || used == 0) break;
    }
    if (ec) return OnRead(ec, requestBytes_);
    if (parser_->is_header_done() && !framingChecked_) {
      framingChecked_ = true;
      if (auto fault = FramingFault(parser_->get())) return Refuse(fault->first, fault->second);
    }
    if (parser_->is_done()) return OnRead({}, requestBytes_);
    if (parser_->is_header_done()) {
      // Chunk data is consumed as it comes; what stays unparsed is a
      // chunk-size line or the trailer, held to the header's limit.
      if (buffer_.size() >= state_.limits.headerBytes)
        return Refuse(431, "a chunk line or the trailer is too large");
      if (!continueChecked_) return MaybeContinue();
    }
    ReadMore();
  }

  void ReadMore() {
    std::size_t room = buffer_.max_size() - buffer_.size();
    // Past the header, a read may not take the unparsed bytes beyond the
    // header's limit: the parser would take them all in one piece.
    if (parser_->is_header_done())
      room = std::min(room, state_.limits.headerBytes - std::min(state_.limits.headerBytes, buffer_.size()));
    if (room == 0) return Refuse(431, "the request is too large");
    derived().stream().async_read_some(
        buffer_.prepare(std::min<std::size_t>(room, 16 * 1024)),
        [self = derived().shared_from_this()](beast::error_code ec, std::size_t n) {
          self->Guarded("read", [&] {
            self->buffer_.commit(n);
            if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated) {
              beast::error_code end;
              self->parser_->put_eof(end);
              if (end) return self->OnRead(end, self->requestBytes_);
              return self->OnRead({}, self->requestBytes_);
            }
            if (ec) return self->Fail(ec, "read");
            self->Parse();
          });
        });
  }

  // A client that asks for "100 Continue" (curl does for larger bodies)
  // waits for it before it sends the body.
  void MaybeContinue() {
    continueChecked_ = true;
    auto expect = parser_->get().find(beast_http::field::expect);
    if (expect == parser_->get().end() || !beast::iequals(expect->value(), "100-continue"))
      return ReadMore();
    auto proceed = std::make_shared<beast_http::response<beast_http::empty_body>>(
        beast_http::status::continue_, 11);
    beast_http::async_write(derived().stream(), *proceed,
                            [self = derived().shared_from_this(), proceed](beast::error_code ec,
                                                                           std::size_t) {
                              self->Guarded("write continue", [&] {
                                if (ec) return self->Fail(ec, "write continue");
                                self->lowest().expires_after(self->state_.limits.readTimeout);
                                self->ReadMore();
                              });
                            });
  }

  // Runs one step of the connection; an exception ends this connection
  // only, never the process.
  template <class Step>
  void Guarded(const char* step, Step&& run) {
    try {
      run();
    } catch (const std::exception& e) {
      LogError(std::string(step) + ": " + e.what());
      derived().Close();
    } catch (...) {
      LogError(std::string(step) + ": unknown exception");
      derived().Close();
    }
  }

  void OnRead(beast::error_code ec, std::size_t bytes) {
    if (ec == beast_http::error::body_limit)
      return Refuse(413, "the body is larger than " + std::to_string(state_.limits.bodyBytes) + " bytes");
    if (ec == beast_http::error::header_limit) return Refuse(431, "the header is too large");
    if (ec && ec.category() == beast_http::make_error_code(beast_http::error::bad_target).category() &&
        ec != beast_http::error::end_of_stream && ec != beast_http::error::partial_message)
      return Refuse(400, "the request cannot be read");
    if (ec) return Fail(ec, "read");
    {
      auto& head = parser_->get();
      const auto hosts = head.count(beast_http::field::host);
      if (hosts > 1 || (hosts == 0 && head.version() >= 11))
        return Refuse(400, "a request needs exactly one Host field");
      // An absolute-form target is served as its path and query.
      std::string_view target = head.target();
      for (std::string_view scheme : {"http://", "https://"}) {
        if (target.size() < scheme.size() ||
            !std::equal(scheme.begin(), scheme.end(), target.begin(),
                        [](char a, char b) { return std::tolower(static_cast<unsigned char>(b)) == a; }))
          continue;
        std::string_view rest = target.substr(scheme.size());
        std::size_t slash = rest.find_first_of("/?");
        std::string origin = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
        if (origin.front() == '?') origin.insert(0, "/");
        head.target(origin);
        break;
      }
    }

    started_ = std::chrono::steady_clock::now();
    state_.metrics.RequestStarted();  // finished in Account
    auto request = std::make_shared<Request>(parser_->release());
    if (!state_.router.IsSlow(*request)) return Route(request, bytes);
    asio::post(state_.slowWork, [self = derived().shared_from_this(), request, bytes] {
      self->Route(request, bytes);
    });
  }

  // Routes one request; safe on any thread. The answer is written on the
  // connection's own thread, at once when it is ready at once, else when
  // the router hands it over (a save, after its commit). A handler that
  // throws costs a 500, not the process.
  void Route(const std::shared_ptr<Request>& request, std::size_t bytes) {
    std::string client = ClientAddress(peer_, *request, state_.trustedProxies);
    auto answered = std::make_shared<std::atomic<bool>>(false);
    auto deliver = [self = derived().shared_from_this(), request, bytes, client,
                    answered](Routed routed) {
      if (answered->exchange(true)) return;
      self->Account(*request, routed, client, bytes);
      auto ready = std::make_shared<Routed>(std::move(routed));
      asio::dispatch(self->derived().stream().get_executor(), [self, ready, version = request->version()] {
        self->Guarded("answer", [&] {
          if (!ready->streamAccount.empty() && self->state_.changes) return self->StartStream(*ready, version);
          bool keepAlive = ready->message.keep_alive();
          self->Write(std::move(ready->message), keepAlive);
        });
      });
    };
    try {
      state_.router.RouteAsync(*request, client, !draining_ && !state_.draining(), deliver);
      return;
    } catch (const std::exception& e) {
      LogError(std::string("route: ") + e.what());
    } catch (...) {
      LogError("route: unknown exception");
    }
    deliver(Routed{ReadFailureReply(500, "internal error, please try again", request->version()),
                   500, "other"});
  }

  // ---- change stream: server-sent events over a chunked answer that
  // never ends by itself. The connection holds the newest revision told and
  // at most one event being written, so its memory does not grow with the
  // saves it hears of.

  class StreamWatcher : public live::Watcher {
   public:
    explicit StreamWatcher(std::weak_ptr<Derived> session) : session_(std::move(session)) {}
    void Tell(int64_t revision) override {
      auto session = session_.lock();
      if (!session) return;
      int64_t known = session->told_.load();
      while (known < revision && !session->told_.compare_exchange_weak(known, revision)) {
      }
      // One hand-over waits at a time, however many saves come.
      if (session->handOver_.exchange(true)) return;
      asio::post(session->derived().stream().get_executor(), [session] {
        session->handOver_ = false;
        session->Guarded("event", [&] { session->Pump(); });
      });
    }

   private:
    std::weak_ptr<Derived> session_;
  };

  void StartStream(const Routed& routed, unsigned version) {
    ++answered_;
    streaming_ = true;
    streamAccount_ = routed.streamAccount;
    told_ = routed.streamRevision;
    buffer_.clear();
    buffer_.shrink_to_fit();
    parser_.reset();
    // A client that vanished without closing leaves the heartbeats
    // unacknowledged; the kernel gives the connection up after this long.
    unsigned userTimeoutMs = static_cast<unsigned>(
        std::chrono::duration_cast<std::chrono::milliseconds>(state_.limits.streamHeartbeat * 2).count() + 5000);
    ::setsockopt(lowest().socket().native_handle(), IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs,
                 sizeof userTimeoutMs);
    head_.emplace(beast_http::status::ok, version);
    head_->set(beast_http::field::server, "kerrow-service");
    head_->set(beast_http::field::date, CurrentHttpDate());
    head_->set(beast_http::field::content_type, "text/event-stream");
    head_->set(beast_http::field::cache_control, "no-cache, no-store");
    head_->set("X-Accel-Buffering", "no");  // nginx passes each event on at once
    head_->chunked(true);
    headWriter_.emplace(*head_);
    lowest().expires_after(state_.limits.writeTimeout);
    beast_http::async_write_header(
        derived().stream(), *headWriter_,
        [self = derived().shared_from_this()](beast::error_code ec, std::size_t) {
          self->Guarded("stream", [&] {
            if (ec) return self->Fail(ec, "stream");
            self->headWriter_.reset();
            self->head_.reset();
            self->lowest().expires_never();
            self->watcher_ = std::make_shared<StreamWatcher>(self);
            self->hubTicket_ = self->state_.changes->Add(self->streamAccount_, self->watcher_);
            self->watching_ = true;
            if (self->draining_ || self->state_.draining()) return self->derived().Close();
            self->WatchForClose();
            self->heartbeat_.emplace(self->lowest().get_executor());
            self->Beat();
            self->Pump();
          });
        });
  }

  // The client sends nothing more; a read ends when it closes or the
  // kernel gives the connection up.
  void WatchForClose() {
    derived().stream().async_read_some(
        asio::buffer(sink_), [self = derived().shared_from_this()](beast::error_code ec, std::size_t) {
          self->Guarded("stream", [&] {
            if (ec) return self->EndStream(ec);
            self->WatchForClose();
          });
        });
  }

  void Beat() {
    heartbeat_->expires_after(state_.limits.streamHeartbeat);
    heartbeat_->async_wait([self = derived().shared_from_this()](beast::error_code ec) {
      if (ec) return;
      self->Guarded("heartbeat", [&] {
        self->beatDue_ = true;
        self->Pump();
        self->Beat();
      });
    });
  }

  void Pump() {
    if (!watching_ || writingEvent_ || ended_) return;
    int64_t told = told_.load();
    if (told > sent_) {
      event_ = live::RevisionEvent(told);
      sent_ = told;
    } else if (beatDue_) {
      event_ = live::HeartbeatEvent();
    } else {
      return;
    }
    beatDue_ = false;
    writingEvent_ = true;
    lowest().expires_after(state_.limits.writeTimeout);
    asio::async_write(derived().stream(), beast_http::make_chunk(asio::buffer(event_)),
                      [self = derived().shared_from_this()](beast::error_code ec, std::size_t) {
                        self->Guarded("stream", [&] {
                          self->writingEvent_ = false;
                          if (ec) return self->EndStream(ec);
                          self->lowest().expires_never();
                          self->Pump();
                        });
                      });
  }

  void EndStream(beast::error_code ec) {
    if (ended_) return;
    ended_ = true;
    if (heartbeat_) heartbeat_->cancel();
    Fail(ec, "stream");
  }

  // Metrics and the access log of one answered request; safe on any thread.
  void Account(const Request& request, const Routed& routed, const std::string& client,
               std::size_t bytes) {
    state_.metrics.RequestFinished();
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    std::string_view target = request.target();
    state_.metrics.ObserveRequest(routed.endpoint, routed.status, seconds);
    // The query may carry a reset token: only the path is logged.
    state_.accessLog.Write(client, request.method_string(), target.substr(0, target.find('?')),
                           routed.status, bytes, seconds);
  }

  // The answer to a request that cannot be read to its end. The client
  // may still be sending: closing with unread data would reset the
  // connection and lose the answer, so the rest is read and dropped first.
  void Refuse(unsigned status, const std::string& message) {
    state_.metrics.ObserveRequest("other", status, 0);
    state_.accessLog.Write(peer_.address().to_string(), "-", "-", status, 0, 0);
    lingerAfterWrite_ = true;
    Write(ReadFailureReply(status, message, 11), false);
  }

  // A connection over a limit is answered before any request is read; the
  // request that may follow is read and dropped while lingering.
  void AnswerRefusal() {
    auto busy = ReadFailureReply(503, "the service is busy, please try again", 11);
    busy.set(beast_http::field::retry_after, "1");
    lingerAfterWrite_ = true;
    Write(std::move(busy), false);
  }

  // Written piece by piece, each with the write time-out: a slow reader of
  // a large recording is fine as long as it keeps reading; one that stops
  // is cut off after the time-out.
  void Write(beast_http::message_generator message, bool keepAlive) {
    ++answered_;
    outgoing_.emplace(std::move(message));
    WriteSome(keepAlive);
  }

  void WriteSome(bool keepAlive) {
    beast::error_code ec;
    auto buffers = outgoing_->prepare(ec);
    if (ec) return Fail(ec, "write");
    lowest().expires_after(state_.limits.writeTimeout);
    derived().stream().async_write_some(
        buffers, [self = derived().shared_from_this(), keepAlive](beast::error_code ec, std::size_t n) {
          self->Guarded("write", [&] {
            if (ec) return self->Fail(ec, "write");
            self->outgoing_->consume(n);
            if (!self->outgoing_->is_done()) return self->WriteSome(keepAlive);
            self->outgoing_.reset();
            if (self->lingerAfterWrite_) return self->Linger();
            if (!keepAlive) return self->derived().Close();
            self->WaitForRequest();
          });
        });
  }

  // Ends the sending side, then drops what the client still sends until it
  // closes or the lingering time is over.
  void Linger() {
    beast::error_code ec;
    lowest().socket().shutdown(tcp::socket::shutdown_send, ec);
    if (ec) return lowest().close();
    lingerUntil_ = std::chrono::steady_clock::now() + (refused_ ? kRefusalTime : kLingerTime);
    lowest().expires_at(lingerUntil_);
    Discard();
  }

  void Discard() {
    buffer_.clear();
    lowest().async_read_some(buffer_.prepare(std::min<std::size_t>(buffer_.max_size(), refused_ ? 4096 : 64 * 1024)),
                             [self = derived().shared_from_this()](beast::error_code ec,
                                                                   std::size_t) {
                               self->Guarded("linger", [&] {
                                 if (ec) return self->lowest().close();
                                 self->Discard();
                               });
                             });
  }

  void Fail(beast::error_code ec, const char* step) {
    if (!IsNormalEnd(ec)) LogError(std::string(step) + ": " + ec.message());
    derived().Close();
  }

  static constexpr std::chrono::seconds kLingerTime{5};
  // All a refused connection may take: its TLS handshake, the answer and the linger.
  static constexpr std::chrono::seconds kRefusalTime{2};

  SharedState& state_;
  // Holds at most one request's header and body.
  beast::flat_buffer buffer_;
  std::size_t requestBytes_ = 0;
  bool continueChecked_ = false;
  bool framingChecked_ = false;
  bool lingerAfterWrite_ = false;
  bool refused_ = false;
  std::chrono::steady_clock::time_point lingerUntil_;
  std::optional<beast_http::request_parser<beast_http::string_body>> parser_;
  std::optional<beast_http::message_generator> outgoing_;
  uint64_t answered_ = 0;
  tcp::endpoint peer_;
  bool idle_ = false;
  std::atomic<bool> draining_{false};
  bool registered_ = false;
  uint64_t ticket_ = 0;
  std::chrono::steady_clock::time_point started_;

  bool streaming_ = false;
  bool watching_ = false;
  bool ended_ = false;
  bool writingEvent_ = false;
  bool beatDue_ = false;
  std::string streamAccount_;
  uint64_t hubTicket_ = 0;
  std::atomic<int64_t> told_{0};
  std::atomic<bool> handOver_{false};
  int64_t sent_ = -1;
  std::string event_;
  std::array<char, 64> sink_{};
  std::shared_ptr<StreamWatcher> watcher_;
  std::optional<asio::steady_timer> heartbeat_;
  std::optional<beast_http::response<beast_http::empty_body>> head_;
  std::optional<beast_http::response_serializer<beast_http::empty_body>> headWriter_;
};

class PlainSession : public Session<PlainSession>,
                     public std::enable_shared_from_this<PlainSession> {
 public:
  PlainSession(tcp::socket socket, SharedState& state)
      : Session(state), stream_(std::move(socket)) {
    beast::error_code ec;
    peer_ = stream_.socket().remote_endpoint(ec);
  }
  void Run() {
    asio::dispatch(stream_.get_executor(),
                   [self = shared_from_this()] { self->Guarded("start", [&] { self->Begin(); }); });
  }
  beast::tcp_stream& stream() { return stream_; }
  void Handshake() { WaitForRequest(); }
  void Close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.close();
  }

 private:
  beast::tcp_stream stream_;
};

class TlsSession : public Session<TlsSession>, public std::enable_shared_from_this<TlsSession> {
 public:
  TlsSession(tcp::socket socket, asio::ssl::context& tls, SharedState& state)
      : Session(state), stream_(std::move(socket), tls) {
    beast::error_code ec;
    peer_ = beast::get_lowest_layer(stream_).socket().remote_endpoint(ec);
  }
  void Run() {
    asio::dispatch(stream_.get_executor(),
                   [self = shared_from_this()] { self->Guarded("start", [&] { self->Begin(); }); });
  }
  beast::ssl_stream<beast::tcp_stream>& stream() { return stream_; }
  void Handshake() {
    lowest().expires_after(refused_ ? kRefusalTime : state_.limits.readTimeout);
    stream_.async_handshake(asio::ssl::stream_base::server,
                            [self = shared_from_this()](beast::error_code ec) {
                              self->Guarded("handshake", [&] {
                                if (ec) return self->Fail(ec, "handshake");
                                self->WaitForRequest();
                              });
                            });
  }
  void Close() {
    if (closing_) return;
    closing_ = true;
    lowest().expires_after(std::chrono::seconds(5));
    stream_.async_shutdown([self = shared_from_this()](beast::error_code) {
      beast::get_lowest_layer(self->stream_).close();
    });
  }

 private:
  beast::ssl_stream<beast::tcp_stream> stream_;
  bool closing_ = false;
};

}  // namespace

namespace {

std::optional<asio::ip::address> NormalAddress(std::string_view text) {
  beast::error_code ec;
  asio::ip::address address = asio::ip::make_address(text, ec);
  if (ec) return std::nullopt;
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  return address;
}

}  // namespace

bool IsTrustedProxy(std::string_view peer, const std::vector<std::string>& proxies) {
  std::optional<asio::ip::address> address = NormalAddress(peer);
  if (!address) return false;
  for (const std::string& proxy : proxies)
    if (NormalAddress(proxy) == address) return true;
  return false;
}

bool SharedState::Register(const std::shared_ptr<Connection>& connection, const std::string& peer,
                           uint64_t* ticket) {
  std::lock_guard lock(mutex_);
  if (draining_ || static_cast<int>(open_.size()) >= limits.maxConnections) return false;
  // Behind a proxy every client comes from its address: no cap there.
  bool capped = limits.maxClientConnections > 0 && !IsTrustedProxy(peer, trustedProxies);
  if (capped && perPeer_[peer] >= limits.maxClientConnections) {
    if (perPeer_[peer] == 0) perPeer_.erase(peer);
    return false;
  }
  *ticket = ++next_;
  open_.emplace(*ticket, Open{connection, peer});
  ++perPeer_[peer];
  return true;
}

void SharedState::Unregister(uint64_t ticket) {
  std::function<void()> onEmpty;
  {
    std::lock_guard lock(mutex_);
    auto it = open_.find(ticket);
    if (it != open_.end()) {
      auto peer = perPeer_.find(it->second.peer);
      if (peer != perPeer_.end() && --peer->second <= 0) perPeer_.erase(peer);
      open_.erase(it);
    }
    if (draining_ && open_.empty() && onEmpty_) onEmpty = std::exchange(onEmpty_, nullptr);
  }
  if (onEmpty) onEmpty();
}

void SharedState::Drain(std::function<void()> onEmpty) {
  std::vector<std::shared_ptr<Connection>> live;
  bool empty = false;
  {
    std::lock_guard lock(mutex_);
    draining_ = true;
    for (auto& [ticket, open] : open_)
      if (auto c = open.connection.lock()) live.push_back(std::move(c));
    empty = open_.empty();
    if (!empty) onEmpty_ = std::move(onEmpty);
  }
  for (auto& c : live) c->Drain();
  if (empty && onEmpty) onEmpty();
}

Listener::Listener(std::vector<asio::io_context*> contexts, asio::ssl::context* tls,
                   SharedState& state)
    : contexts_(std::move(contexts)),
      tls_(tls),
      state_(state),
      acceptor_(*contexts_.front()),
      pause_(*contexts_.front()) {}

bool Listener::Listen(const tcp::endpoint& endpoint, std::string* error) {
  beast::error_code ec;
  acceptor_.open(endpoint.protocol(), ec);
  if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_.bind(endpoint, ec);
  if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    *error = "listen on " + endpoint.address().to_string() + ":" + std::to_string(endpoint.port()) +
             ": " + ec.message();
    return false;
  }
  return true;
}

unsigned short Listener::port() const {
  beast::error_code ec;
  return acceptor_.local_endpoint(ec).port();
}

void Listener::Start() { Accept(); }

void Listener::Stop() {
  asio::dispatch(acceptor_.get_executor(), [self = shared_from_this()] {
    beast::error_code ec;
    self->acceptor_.close(ec);
    self->pause_.cancel();
  });
}

void Listener::Accept() {
  asio::io_context& next = *contexts_[next_++ % contexts_.size()];
  acceptor_.async_accept(next, [self = shared_from_this()](
                                                     beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !self->acceptor_.is_open()) return;
    if (ec) {
      // Out of descriptors (or memory) the next accept fails at once as
      // well: wait a little instead of spinning, and log the burst once.
      if (self->failedAccepts_++ == 0) LogError("accept: " + ec.message());
      self->pause_.expires_after(kAcceptPause);
      self->pause_.async_wait([self](beast::error_code waited) {
        if (!waited && self->acceptor_.is_open()) self->Accept();
      });
      return;
    }
    if (self->failedAccepts_ > 0) {
      LogInfo("accept works again after " + std::to_string(self->failedAccepts_) + " failures");
      self->failedAccepts_ = 0;
    }
    {
      socket.set_option(tcp::no_delay(true), ec);
      if (self->tls_)
        std::make_shared<TlsSession>(std::move(socket), *self->tls_, self->state_)->Run();
      else
        std::make_shared<PlainSession>(std::move(socket), self->state_)->Run();
    }
    self->Accept();
  });
}

std::optional<std::string> ForwardedClient(std::string_view value) {
  // The proxy appends the address it saw; earlier entries are the client's word.
  std::size_t comma = value.rfind(',');
  std::string_view last = TrimOws(comma == std::string_view::npos ? value : value.substr(comma + 1));
  if (last.empty() || last.size() > 64) return std::nullopt;
  boost::system::error_code ec;
  asio::ip::address address = asio::ip::make_address(std::string(last), ec);
  if (ec) return std::nullopt;
  return address.to_string();
}

}  // namespace kerrow::http
