#pragma once
// The video cache both players share: films and their captions in the top
// level of the data folder, a download's body in "downloading/" below it
// until it is whole. A body enters the cache only when its transfer ended
// without error, with a 2xx status and exactly the length announced.

#include <cstdint>
#include <string>

#include "core/game_state.h"
#include "platform/files.h"
#include "platform/logs.h"
#include "platform/video.h"

namespace kerrow {

class VideoCache {
 public:
  VideoCache(platform::Files& files, platform::Logs& logs) : files_(files), logs_(logs) {}

  platform::Files& files() { return files_; }
  // "<data folder>/<name>".
  std::string PathOf(const std::string& name) const;
  // Where bodies wait until they are whole: below the cache, never in its top level.
  std::string PartialFolder() const;
  // "<partial folder>/<name><suffix>".
  std::string PartialPathOf(const std::string& name, const std::string& suffix) const;
  bool MakePartialFolder(std::string& error);
  // Removes what a run that ended mid-download left: never whole, never played.
  void DropPartials();
  // Removes a partial body, logging a failure.
  void Drop(const std::string& partialPath);

  // Why the finished download may not enter the cache, "" when it may.
  // `expectedBytes` (-1: the announced length) is the length it must have.
  static std::string Refusal(platform::FileDownload& download, std::int64_t expectedBytes = -1);
  // Moves the finished download's body to `path`, or removes it and says why.
  std::string Commit(platform::FileDownload& download, const std::string& partialPath, const std::string& path,
                     std::int64_t expectedBytes = -1);
  // The captions of the film at `filmPath`: as Commit, but a failure also
  // removes older captions there, since they belong to another film.
  void CommitCaptions(platform::FileDownload& download, const std::string& partialPath, const std::string& filmPath,
                      const std::string& url);

  // After a language switch the cache holds the former language's films:
  // every file of its top level goes, each path logged; its subfolders stay.
  void PurgeAfterLanguageSwitch(GameState& gs);
  void Purge();

 private:
  platform::Files& files_;
  platform::Logs& logs_;
};

}  // namespace kerrow
