// Bytes off the wire, read as the server reads them (same parser, same
// limits), each complete request routed to the real handlers and its
// answer written out and read back. Every answer must be well formed HTTP,
// JSON when it says so, and a recording answer may only carry bytes of the
// one file in the recordings folder.

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http.hpp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "service_world.h"

namespace {

namespace beast = boost::beast;
namespace beast_http = boost::beast::http;

constexpr std::size_t kBodyLimit = 64 * 1024;
constexpr std::uint32_t kHeaderLimit = 8 * 1024;
constexpr int kMaxRequests = 4;

[[noreturn]] void Fault(const char* what, const std::string& answer) {
  std::fprintf(stderr, "fault: %s\n--- answer ---\n%.2000s\n", what, answer.c_str());
  std::abort();
}

std::string Serialize(beast_http::message_generator& message) {
  std::string out;
  beast::error_code ec;
  while (!message.is_done()) {
    auto buffers = message.prepare(ec);
    if (ec) Fault("the answer cannot be written", out);
    std::size_t n = beast::buffer_bytes(buffers);
    out += beast::buffers_to_string(buffers);
    message.consume(n);
  }
  return out;
}

void CheckAnswer(const std::string& wire, bool head, bool recording) {
  beast_http::response_parser<beast_http::string_body> parser;
  parser.body_limit(1 << 26);
  parser.eager(true);
  if (head) parser.skip(true);
  beast::error_code ec;
  parser.put(boost::asio::buffer(wire), ec);
  if (ec || !parser.is_done()) {
    // A body without a length ends at the end of the stream.
    if (ec == beast_http::error::need_more) parser.put_eof(ec);
    if (ec || !parser.is_done()) Fault("the answer is no complete HTTP message", wire);
  }
  const auto& response = parser.get();
  unsigned status = response.result_int();
  if (status < 200 || status > 599) Fault("status out of range", wire);
  std::string_view type = response[beast_http::field::content_type];
  if (!head && type.starts_with("application/json") && !nlohmann::json::accept(response.body()))
    Fault("a JSON answer that is no JSON", wire);
  if (recording && !head && (status == 200 || status == 206) &&
      kerrow::fuzz::ServiceWorld::kClip.find(response.body()) == std::string_view::npos)
    Fault("a recording answer with bytes from elsewhere than the recordings folder", wire);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& world = kerrow::fuzz::World();
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  for (int i = 0; i < kMaxRequests && !rest.empty(); ++i) {
    beast_http::request_parser<beast_http::string_body> parser;
    parser.body_limit(kBodyLimit);
    parser.header_limit(kHeaderLimit);
    parser.eager(true);
    beast::error_code ec;
    std::size_t used = parser.put(boost::asio::buffer(rest.data(), rest.size()), ec);
    if (ec == beast_http::error::need_more && !parser.is_done()) {
      parser.put_eof(ec);
    }
    if (ec) {
      // The server answers a request it could not read, then closes.
      unsigned status = ec == beast_http::error::body_limit     ? 413
                        : ec == beast_http::error::header_limit ? 431
                                                                : 400;
      auto reply = kerrow::http::ReadFailureReply(status, "unreadable request", 11);
      beast_http::message_generator message(std::move(reply));
      CheckAnswer(Serialize(message), false, false);
      return 0;
    }
    if (!parser.is_done()) return 0;
    rest.remove_prefix(used);
    kerrow::http::Request request = parser.release();
    bool head = request.method() == beast_http::verb::head;
    world.router().IsSlow(request);
    kerrow::http::Routed routed = world.router().Route(request, "192.0.2.7", i % 2 == 0);
    CheckAnswer(Serialize(routed.message), head, routed.endpoint == "/recordings");
  }
  return 0;
}
