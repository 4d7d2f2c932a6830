/*
 * Decides whether a finished download may become a file of the cache, and clears the cache when
 * the language changes. A body is written under the partial folder, Refusal judges it, and Commit
 * either moves it to its final path or drops it. CommitCaptions does the same beside a film but
 * treats a failure as harmless to the film. Failures to remove a file are logged and do not stop
 * the work.
 */
#include "recordings/video_cache.h"

#include "recordings/captions.h"

namespace kerrow {

std::string VideoCache::PathOf(const std::string& name) const { return files_.DataFolder() + "/" + name; }

std::string VideoCache::PartialFolder() const { return files_.DataFolder() + "/downloading"; }

std::string VideoCache::PartialPathOf(const std::string& name, const std::string& suffix) const {
  return PartialFolder() + "/" + name + suffix;
}

bool VideoCache::MakePartialFolder(std::string& error) { return files_.CreateFolders(PartialFolder(), error); }

void VideoCache::DropPartials() {
  for (const std::string& path : files_.FilesIn(PartialFolder())) Drop(path);
}

void VideoCache::Drop(const std::string& partialPath) {
  std::string error;
  if (!files_.RemoveFile(partialPath, error)) logs_.Error(error);
}

std::string VideoCache::Refusal(platform::FileDownload& download, std::int64_t expectedBytes) {
  // The transfer error comes before the status, because a broken connection may leave status 0 and
  // "HTTP status 0" would hide the cause.
  if (std::string error = download.Error(); !error.empty()) return error;
  int status = download.Status();
  if (status < 200 || status > 299) return "HTTP status " + std::to_string(status);
  // A length the caller already knows outranks the announced one. If both are negative there is
  // nothing to compare, and a body of any length passes.
  std::int64_t expected = expectedBytes >= 0 ? expectedBytes : download.Announced();
  if (expected >= 0 && download.Received() != expected) {
    return "body of " + std::to_string(download.Received()) + " bytes, " + std::to_string(expected) + " announced";
  }
  return {};
}

std::string VideoCache::Commit(platform::FileDownload& download, const std::string& partialPath,
                               const std::string& path, std::int64_t expectedBytes) {
  std::string failure = Refusal(download, expectedBytes);
  // An empty `failure` means success to the callers, so a move that fails without giving a reason
  // must be given one.
  if (failure.empty() && !files_.MoveFile(partialPath, path, failure) && failure.empty()) failure = "not moved";
  // Reached after a refusal as well as after a failed move, so neither leaves a partial body
  // behind.
  if (!failure.empty()) Drop(partialPath);
  return failure;
}

void VideoCache::CommitCaptions(platform::FileDownload& download, const std::string& partialPath,
                                const std::string& filmPath, const std::string& url) {
  std::string captionsPath = CaptionsPath(filmPath);
  std::string failure = Commit(download, partialPath, captionsPath);
  if (failure.empty()) return;
  // The film plays without them; older ones of another film must not stay.
  logs_.Info("no captions for " + url + ": " + failure);
  Drop(captionsPath);
}

void VideoCache::PurgeAfterLanguageSwitch(GameState& gs) {
  if (!gs.GetHasLanguageChanged()) return;
  Purge();
  // Cleared only after the purge, so that the next call does not empty the cache of films in the
  // new language.
  gs.SetHasLanguageChaged(false);
}

void VideoCache::Purge() {
  for (const std::string& path : files_.FilesIn(files_.DataFolder())) {
    std::string error;
    if (files_.RemoveFile(path, error)) logs_.Info(path);
    else logs_.Error(error);
  }
}

}  // namespace kerrow
