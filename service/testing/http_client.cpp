/*
 * Runs HTTP/1.1 exchanges against a loopback port by driving asynchronous Beast operations to
 * their end on a private io_context, so callers see plain blocking calls. Requests pass through
 * Connect, Wait and Read, which share one optional stream and its read buffer. An empty stream
 * means that there is no connection, and the next Send opens one. A failed exchange comes back as
 * status 0 with a text in error.
 */
#include "testing/http_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <optional>

namespace kerrow::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct HttpClient::Impl {
  unsigned short port;
  int timeoutSeconds;
  asio::io_context io;
  std::optional<beast::tcp_stream> stream;
  beast::flat_buffer buffer;

  // Runs one asynchronous operation to its end; the stream's expiry bounds
  // it (blocking calls on a beast stream would ignore the expiry).
  template <class Start>
  beast::error_code Wait(Start start) {
    // Remains the result only if the handler never ran; a completed operation overwrites it with
    // success or its own failure.
    beast::error_code result = asio::error::would_block;
    // The deadline is renewed for each operation, so connecting, writing and reading each get the
    // full time.
    stream->expires_after(std::chrono::seconds(timeoutSeconds));
    // The trailing pack swallows the byte count that read and write handlers receive and a connect
    // handler does not.
    start([&result](beast::error_code ec, auto&&...) { result = ec; });
    // An io_context that ran out of work stays stopped, and without the restart the next run()
    // would return at once.
    io.restart();
    io.run();
    return result;
  }

  bool Connect(std::string* error) {
    stream.emplace(io);
    // Bytes left from an earlier connection would otherwise be parsed as the start of the next
    // answer.
    buffer.clear();
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
    beast::error_code ec = Wait([&](auto handler) { stream->async_connect(endpoint, handler); });
    if (ec) {
      *error = "connect: " + ec.message();
      stream.reset();
      return false;
    }
    return true;
  }

  HttpResult Read() {
    HttpResult result;
    http::response_parser<http::string_body> parser;
    // 64u << 20 is 67,108,864 bytes; a longer body ends the read with an error.
    parser.body_limit(64u << 20);
    beast::error_code ec =
        Wait([&](auto handler) { http::async_read(*stream, buffer, parser, handler); });
    // A timeout and an answer cut short both end here: status stays 0 and the parsed part is
    // dropped.
    if (ec) {
      result.error = "read: " + ec.message();
      stream.reset();
      return result;
    }
    auto& response = parser.get();
    result.status = response.result_int();
    result.body = response.body();
    for (const auto& field : response) {
      std::string name(field.name_string());
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // Lower-case keys are what HttpResult::header is asked for; of a repeated field the last
      // value stays.
      result.headers[name] = std::string(field.value());
    }
    if (!response.keep_alive()) stream.reset();
    return result;
  }
};

HttpClient::HttpClient(unsigned short port, int timeoutSeconds) : impl_(new Impl{port, timeoutSeconds, {}, {}, {}}) {}
HttpClient::~HttpClient() = default;

HttpResult HttpClient::Send(const std::string& method, const std::string& target,
                            const std::string& body,
                            const std::map<std::string, std::string>& headers) {
  // A second round happens only after a reused connection failed. The stream is empty by then, so
  // that round connects anew and returns whatever it gets.
  for (int attempt = 0; attempt < 2; ++attempt) {
    HttpResult result;
    bool fresh = !impl_->stream;
    if (fresh && !impl_->Connect(&result.error)) return result;
    http::request<http::string_body> request{http::string_to_verb(method), target, 11};
    request.set(http::field::host, "127.0.0.1");
    for (const auto& [name, value] : headers) request.set(name, value);
    request.body() = body;
    // Done after the caller's headers are set, so the length of the body replaces any framing they
    // gave.
    if (method != "GET" && method != "HEAD") request.prepare_payload();
    beast::error_code ec = impl_->Wait(
        [&](auto handler) { http::async_write(*impl_->stream, request, handler); });
    if (!ec) {
      if (method == "HEAD") {
        http::response_parser<http::empty_body> parser;
        // A HEAD answer may announce a Content-Length without sending a body; without skip the
        // parser would wait for those bytes.
        parser.skip(true);
        ec = impl_->Wait([&](auto handler) {
          http::async_read(*impl_->stream, impl_->buffer, parser, handler);
        });
        if (!ec) {
          result.status = parser.get().result_int();
          for (const auto& field : parser.get()) {
            std::string name(field.name_string());
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            result.headers[name] = std::string(field.value());
          }
          return result;
        }
      } else {
        result = impl_->Read();
        // Writing to a connection the peer has closed can still succeed, so the loss may show only
        // as status 0 here.
        if (result.status != 0 || fresh) return result;
      }
    }
    // A kept-alive connection the server had closed: try once on a new one.
    impl_->stream.reset();
    if (fresh) {
      result.error = "write: " + ec.message();
      return result;
    }
  }
  return HttpResult{0, "", {}, "no answer"};
}

HttpResult HttpClient::Post(const std::string& target, const std::string& body,
                            const std::map<std::string, std::string>& headers) {
  auto all = headers;
  // emplace leaves a Content-Type given by the caller in place, so JSON is just the default.
  all.emplace("Content-Type", "application/json");
  return Send("POST", target, body, all);
}

HttpResult HttpClient::Get(const std::string& target,
                           const std::map<std::string, std::string>& headers) {
  return Send("GET", target, "", headers);
}

HttpResult HttpClient::Raw(const std::string& bytes) {
  HttpResult result;
  impl_->stream.reset();
  if (!impl_->Connect(&result.error)) return result;
  impl_->Wait([&](auto handler) { asio::async_write(*impl_->stream, asio::buffer(bytes), handler); });
  // A server may answer and close before reading everything we wrote.
  result = impl_->Read();
  impl_->stream.reset();
  return result;
}

}  // namespace kerrow::testing
