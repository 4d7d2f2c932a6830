#pragma once
// Downloads into MemoryFiles whose answers the test writes, by address.
// The file at the path is emptied when the download starts, as the real
// one does, and holds the body that came once it is done; an address with
// no answer scripted keeps running until the test scripts one.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/memory_files.h"
#include "platform/video.h"

namespace kerrow::platform {

struct ScriptedDownload {
  int status = 200;
  std::string body;           // what comes (and is written)
  std::int64_t announced = -2;  // Content-Length; -2 for the body's size, -1 for none
  std::string error;
  DownloadFault fault = DownloadFault::kNone;
  int polls = 0;        // IsDone answers false this many times first
  float progress = 0;   // what Progress says while it runs

  std::int64_t Announced() const { return announced == -2 ? static_cast<std::int64_t>(body.size()) : announced; }
  static ScriptedDownload Status(int status) {
    ScriptedDownload d;
    d.status = status;
    return d;
  }
};

class ScriptedDownloads : public FileDownloads {
 public:
  explicit ScriptedDownloads(MemoryFiles& files) : files_(files) {}

  // The answer of every download of `url` from now on, those running too.
  void Script(const std::string& url, ScriptedDownload answer) {
    answers_[url] = std::make_shared<ScriptedDownload>(std::move(answer));
    for (auto& weak : running_) {
      if (auto state = weak.lock(); state && state->url == url && !state->answer) state->answer = answers_[url];
    }
  }
  // What an address without an answer gets; none keeps it running.
  void ScriptEverything(ScriptedDownload answer) { fallback_ = std::make_shared<ScriptedDownload>(std::move(answer)); }

  std::unique_ptr<FileDownload> Start(const std::string& url, const std::string& path,
                                      std::int64_t largestBytes) override {
    started.push_back(Started{url, path, largestBytes});
    std::string error;
    files_.WriteFile(path, "", error);
    return Begin(url, path);
  }
  std::unique_ptr<FileDownload> Probe(const std::string& url) override {
    probed.push_back(url);
    return Begin(url, {});
  }

  struct Started {
    std::string url;
    std::string path;
    std::int64_t largestBytes;
  };
  std::vector<Started> started;
  std::vector<std::string> probed;
  int aborted = 0;  // downloads dropped while they ran

 private:
  struct State {
    std::string url;
    std::string path;  // "" for a probe
    std::shared_ptr<ScriptedDownload> answer;
  };

  class Download : public FileDownload {
   public:
    Download(std::shared_ptr<State> state, MemoryFiles& files, int& aborted)
        : state_(std::move(state)), files_(files), aborted_(aborted) {}
    ~Download() override {
      if (!done_) ++aborted_;
    }
    bool IsDone() override {
      if (done_) return true;
      if (!state_->answer) return false;
      if (polls_ < state_->answer->polls) {
        ++polls_;
        return false;
      }
      done_ = true;
      std::string error;
      if (!state_->path.empty()) files_.WriteFile(state_->path, state_->answer->body, error);
      return true;
    }
    DownloadFault Fault() override { return done_ ? state_->answer->fault : DownloadFault::kNone; }
    std::string Error() override { return done_ ? state_->answer->error : ""; }
    int Status() override { return done_ ? state_->answer->status : 0; }
    float Progress() override {
      if (done_) return 1;
      return state_->answer ? state_->answer->progress : 0;
    }
    std::int64_t Received() override {
      if (!state_->answer || state_->path.empty()) return 0;
      auto size = static_cast<std::int64_t>(state_->answer->body.size());
      return done_ ? size : static_cast<std::int64_t>(static_cast<float>(size) * state_->answer->progress);
    }
    std::int64_t Announced() override { return state_->answer ? state_->answer->Announced() : -1; }

   private:
    std::shared_ptr<State> state_;
    MemoryFiles& files_;
    int& aborted_;
    int polls_ = 0;
    bool done_ = false;
  };

  std::unique_ptr<FileDownload> Begin(const std::string& url, const std::string& path) {
    auto state = std::make_shared<State>();
    state->url = url;
    state->path = path;
    auto it = answers_.find(url);
    state->answer = it != answers_.end() ? it->second : fallback_;
    running_.push_back(state);
    return std::make_unique<Download>(std::move(state), files_, aborted);
  }

  MemoryFiles& files_;
  std::map<std::string, std::shared_ptr<ScriptedDownload>> answers_;
  std::shared_ptr<ScriptedDownload> fallback_;
  std::vector<std::weak_ptr<State>> running_;
};

}  // namespace kerrow::platform
