#pragma once
// HTTP exchanges, polled from the frame loop.

#include <memory>
#include <string>

namespace kerrow::platform {

class HttpExchange {
 public:
  virtual ~HttpExchange() = default;  // destroying it aborts the exchange
  virtual bool IsDone() = 0;
  virtual std::string Body() = 0;   // UTF-8, "" when nothing came
  virtual std::string Error() = 0;  // transfer error text, "" on success
  virtual int Status() = 0;         // HTTP status, 0 without an answer
  virtual float Progress() = 0;     // 0..1 of the answer body
};

class Http {
 public:
  virtual ~Http() = default;
  Http(const Http&) = delete;
  Http& operator=(const Http&) = delete;

  // POST `body` (UTF-8, no BOM) with the one header Content-Type.
  virtual std::unique_ptr<HttpExchange> Post(const std::string& url, const std::string& body,
                                             const std::string& contentType) = 0;
  virtual std::unique_ptr<HttpExchange> Get(const std::string& url) = 0;

 protected:
  Http() = default;
};

}  // namespace kerrow::platform
