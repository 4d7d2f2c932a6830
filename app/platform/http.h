#pragma once
// HTTP exchanges, polled from the frame loop.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kerrow::platform {

// What an answer may cost before the exchange is given up: its body's size,
// and the time from the request to its last byte (a trickle that never
// stalls long enough for the transfer time-out still ends).
struct AnswerLimits {
  std::int64_t largestBytes = 64 * 1024;
  int wholeSeconds = 60;
};

// Why an exchange brought no usable answer, beyond the transfer error text.
enum class ExchangeFault {
  kNone,
  kTransfer,    // no connection, TLS failure, reset, stall
  kTooLarge,    // the body went past AnswerLimits::largestBytes
  kTooSlow,     // the answer did not end within AnswerLimits::wholeSeconds
  kRedirected,  // a 3xx answer: never followed, the body would go elsewhere
};

class HttpExchange {
 public:
  virtual ~HttpExchange() = default;  // destroying it aborts the exchange
  virtual bool IsDone() = 0;
  virtual std::string Body() = 0;   // UTF-8, "" when nothing came or the exchange was given up
  virtual std::string Error() = 0;  // transfer error text, "" on success
  virtual int Status() = 0;         // HTTP status, 0 without an answer
  virtual float Progress() = 0;     // 0..1 of the answer body
  virtual ExchangeFault Fault() = 0;
  // A header of the answer by name (any case), "" when it has none.
  virtual std::string Header(const std::string& name) = 0;
};

// A long-lived answer read as it arrives (a stream of events). Destroying
// it ends the exchange.
class HttpStream {
 public:
  virtual ~HttpStream() = default;
  // The bytes that came since the last call.
  virtual std::string Take() = 0;
  // The answer ended or failed; what came before is still taken.
  virtual bool IsDone() = 0;
  virtual int Status() = 0;         // HTTP status once the header came, else 0
  virtual std::string Error() = 0;  // transfer error text, "" while none
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

class Http {
 public:
  virtual ~Http() = default;
  Http(const Http&) = delete;
  Http& operator=(const Http&) = delete;

  // POST `body` (UTF-8, no BOM) with the one header Content-Type and
  // `headers` besides it. Redirects are never followed.
  virtual std::unique_ptr<HttpExchange> Post(const std::string& url, const std::string& body,
                                             const std::string& contentType, const AnswerLimits& limits,
                                             const HttpHeaders& headers = {}) = 0;
  virtual std::unique_ptr<HttpExchange> Get(const std::string& url, const AnswerLimits& limits) = 0;
  // POST `body` and read the answer as a stream: no limit on its length or
  // time, but one on a stall (`stallSeconds` without a byte). Null where
  // the platform has no streams.
  virtual std::unique_ptr<HttpStream> PostStream(const std::string& /*url*/, const std::string& /*body*/,
                                                 const std::string& /*contentType*/, int /*stallSeconds*/) {
    return nullptr;
  }

 protected:
  Http() = default;
};

}  // namespace kerrow::platform
