#pragma once

#include <map>
#include <memory>
#include <string>

namespace kerrow::testing {

struct HttpResult {
  int status = 0;  // 0 when no answer came
  std::string body;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string error;
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

// A blocking HTTP/1.1 client for tests, on one kept-alive connection to
// 127.0.0.1:port (opened again when the server closed it). Every exchange
// gives up after `timeoutSeconds`.
class HttpClient {
 public:
  explicit HttpClient(unsigned short port, int timeoutSeconds = 10);
  ~HttpClient();

  HttpResult Post(const std::string& target, const std::string& body,
                  const std::map<std::string, std::string>& headers = {});
  HttpResult Get(const std::string& target, const std::map<std::string, std::string>& headers = {});
  HttpResult Send(const std::string& method, const std::string& target, const std::string& body,
                  const std::map<std::string, std::string>& headers);
  // Writes `bytes` as they are on a new connection and reads one answer
  // (or what came before the server closed it).
  HttpResult Raw(const std::string& bytes);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kerrow::testing
