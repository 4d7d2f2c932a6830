#pragma once
// HTTP exchanges whose answers the test writes, for tests of the logic.
// Each request takes the oldest answer scripted and not yet taken; a
// request that finds none stays open until the test scripts one. Every
// request is kept with its headers, so a test sees what went out.

#include <algorithm>
#include <cctype>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/http.h"

namespace kerrow::platform {

struct ScriptedAnswer {
  int status = 200;
  std::string body;
  HttpHeaders headers;
  std::string error;  // a transfer error: no status, no body
  ExchangeFault fault = ExchangeFault::kNone;
  int polls = 0;  // IsDone answers false this many times first
};

struct SentRequest {
  std::string method;  // "POST" or "GET"
  std::string url;
  std::string body;
  std::string contentType;
  HttpHeaders headers;
  AnswerLimits limits;

  // A header of the request by name, "" when it has none.
  std::string Header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
      if (key == name) return value;
    }
    return {};
  }
};

class ScriptedHttp : public Http {
 public:
  ScriptedHttp() = default;

  // The answer of the oldest open request without one, else of the next
  // request to come.
  void Script(ScriptedAnswer answer) {
    while (!open_.empty()) {
      std::shared_ptr<State> state = open_.front().lock();
      open_.pop_front();
      if (state) {
        state->answer = std::move(answer);
        state->answered = true;
        return;
      }
    }
    scripted_.push_back(std::move(answer));
  }
  void Script(int status, std::string body, HttpHeaders headers = {}) {
    Script(ScriptedAnswer{status, std::move(body), std::move(headers)});
  }
  void ScriptTransferError(std::string error) {
    ScriptedAnswer answer;
    answer.status = 0;
    answer.error = std::move(error);
    answer.fault = ExchangeFault::kTransfer;
    Script(std::move(answer));
  }

  std::unique_ptr<HttpExchange> Post(const std::string& url, const std::string& body, const std::string& contentType,
                                     const AnswerLimits& limits, const HttpHeaders& headers) override {
    sent.push_back(SentRequest{"POST", url, body, contentType, headers, limits});
    return Begin();
  }
  std::unique_ptr<HttpExchange> Get(const std::string& url, const AnswerLimits& limits) override {
    sent.push_back(SentRequest{"GET", url, {}, {}, {}, limits});
    return Begin();
  }

  // Requests still open whose owner has not dropped them.
  int OpenCount() const {
    return static_cast<int>(std::count_if(open_.begin(), open_.end(), [](const auto& s) { return !s.expired(); }));
  }
  // Exchanges dropped before their answer was read as done.
  int aborted = 0;
  std::vector<SentRequest> sent;

 private:
  struct State {
    ScriptedAnswer answer;
    bool answered = false;
  };

  class Exchange : public HttpExchange {
   public:
    Exchange(std::shared_ptr<State> state, int& aborted) : state_(std::move(state)), aborted_(aborted) {}
    ~Exchange() override {
      if (!done_) ++aborted_;
    }
    bool IsDone() override {
      if (!state_->answered) return false;
      if (state_->answer.polls > 0) {
        --state_->answer.polls;
        return false;
      }
      return done_ = true;
    }
    std::string Body() override { return done_ && state_->answer.error.empty() ? state_->answer.body : ""; }
    std::string Error() override { return done_ ? state_->answer.error : ""; }
    int Status() override { return done_ ? state_->answer.status : 0; }
    float Progress() override { return done_ ? 1.0f : 0.0f; }
    ExchangeFault Fault() override { return done_ ? state_->answer.fault : ExchangeFault::kNone; }
    std::string Header(const std::string& name) override {
      if (!done_) return {};
      for (const auto& [key, value] : state_->answer.headers) {
        if (std::equal(key.begin(), key.end(), name.begin(), name.end(),
                       [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                   std::tolower(static_cast<unsigned char>(b)); })) {
          return value;
        }
      }
      return {};
    }

   private:
    std::shared_ptr<State> state_;
    int& aborted_;
    bool done_ = false;
  };

  std::unique_ptr<HttpExchange> Begin() {
    auto state = std::make_shared<State>();
    if (!scripted_.empty()) {
      state->answer = std::move(scripted_.front());
      state->answered = true;
      scripted_.pop_front();
    } else {
      open_.push_back(state);
    }
    return std::make_unique<Exchange>(std::move(state), aborted);
  }

  std::deque<ScriptedAnswer> scripted_;
  std::deque<std::weak_ptr<State>> open_;
};

}  // namespace kerrow::platform
