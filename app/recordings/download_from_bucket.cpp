/*
 * Copies bucket objects into the data folder as a state machine driven by polling. Start sends the
 * first listing; Frame waits for the outstanding call and passes its answer to OnPage or OnObject.
 * Both continue in HandleEntries, which walks the current page from `position_` until it has to
 * send a read, ask for the next page or finish. One request is in flight at a time, so `request_`,
 * `page_`, `position_` and `keyName_` always belong to the current step.
 */
#include "recordings/download_from_bucket.h"

#include "recordings/body_text.h"

namespace kerrow {

namespace {

// "{0}" takes the message passed along to Console. The tests compare these texts word for word.
constexpr std::string_view kListingServiceError = "Error encountered on server. Message:'{0}' when writing an object";
constexpr std::string_view kListingOtherError = "Unknown encountered on server. Message:'{0}' when writing an object";
constexpr std::string_view kReadServiceError = "Error encountered ***. Message:'{0}' when reading object";
constexpr std::string_view kReadOtherError = "Unknown encountered on server. Message:'{0}' when reading object";

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

DownloadFromBucket::DownloadFromBucket(platform::ObjectStorage& storage, platform::Files& files,
                                       platform::Logs& logs, std::string bucketName, std::string identityPoolId)
    : bucketName(std::move(bucketName)),
      storage_(storage),
      files_(files),
      logs_(logs),
      identityPoolId_(std::move(identityPoolId)) {}

void DownloadFromBucket::Start() {
  if (stage_ != Stage::kIdle) return;
  if (bucketName.empty() || identityPoolId_.empty()) {
    logs_.Info("text bundle sync off: no bucket or identity pool set");
    // Ends at once, so an owner waiting on IsFinished is not left waiting.
    stage_ = Stage::kFinished;
    return;
  }
  // The credentials come first because the client refers to them.
  credentials = storage_.NewGuestCredentials(identityPoolId_, std::string(bucketRegion));
  s3Client = storage_.NewClient(*credentials, std::string(bucketRegion));
  request_ = {};
  request_.bucketName = bucketName;
  request_.maxKeys = kPageSize;
  GetObjectListWithAllVersionsAsync();
}

void DownloadFromBucket::GetObjectListWithAllVersionsAsync() {
  stage_ = Stage::kListing;
  listing_ = s3Client->ListObjectVersions(request_);
}

void DownloadFromBucket::ReadObjectDataAsync(const std::string& keyName) {
  stage_ = Stage::kReading;
  // Kept in a member because the answer arrives in a later frame and OnObject needs the key to
  // save it.
  keyName_ = keyName;
  reading_ = s3Client->GetObject(bucketName, keyName);
}

// Takes at most one answer per call. OnPage and OnObject release the finished call, so they must
// leave with a new request sent or the stage finished; otherwise the next frame would use an empty
// pointer.
void DownloadFromBucket::Frame() {
  if (stage_ == Stage::kListing && listing_->IsDone()) {
    OnPage();
  } else if (stage_ == Stage::kReading && reading_->IsDone()) {
    OnObject();
  }
}

void DownloadFromBucket::Finish() {
  stage_ = Stage::kFinished;
  listing_.reset();
  reading_.reset();
}

void DownloadFromBucket::OnPage() {
  const platform::StorageError& error = listing_->Error();
  if (error.failed()) {
    // Logged before Finish, which releases the call that `error` may refer to.
    logs_.Console(error.kind == platform::StorageError::Kind::kService ? kListingServiceError : kListingOtherError,
                  error.message);
    Finish();
    return;
  }
  // The page is moved out before its call is released, as the walk over it can last many frames.
  page_ = std::move(listing_->Result());
  listing_.reset();
  position_ = 0;
  HandleEntries();
}

void DownloadFromBucket::HandleEntries() {
  const std::chrono::seconds offset = PresentUtcOffset();
  while (position_ < page_.versions.size()) {
    const platform::ObjectVersion& entry = page_.versions[position_];
    if (entry.isDeleteMarker) {  // no content to copy
      ++position_;
      continue;
    }
    // Consoles and upload tools store empty "folder/" objects: nothing to copy.
    if (!entry.key.empty() && entry.key.back() == '/' && IsKeyInsideFolder(entry.key.substr(0, entry.key.size() - 1))) {
      logs_.Info("folder marker skipped: " + entry.key);
      ++position_;
      continue;
    }
    // A marker such as "../" also ends up here: without its slash it is still "..", so it is not
    // skipped as a folder above.
    if (!IsKeyInsideFolder(entry.key)) {
      logs_.Console(kReadOtherError, "the key " + entry.key + " leads outside the Resources folder");
      ++position_;
      continue;
    }
    std::string path = LocalPath(entry.key);
    // This also settles several versions of one key. The newest is listed first and copied; the
    // file then carries a fresh write time, so the older versions do not count as newer and are
    // passed over.
    if (files_.FileExists(path)) {
      logs_.Info("file exist " + path);
      // Both sides at the same offset, so a change of daylight-saving time
      // between the two writes cannot hide a newer object.
      if (ToLocal(entry.lastModified, offset) > GetSaveTime(path)) {
        // `position_` stays on this entry until OnObject has dealt with the answer.
        ReadObjectDataAsync(entry.key);
        return;
      }
      ++position_;
      continue;
    }
    ReadObjectDataAsync(entry.key);
    return;
  }

  if (!page_.isTruncated) {
    Finish();
    return;
  }
  // A page that claims more but does not move the markers would loop forever.
  if (page_.nextKeyMarker.empty() ||
      (page_.nextKeyMarker == request_.keyMarker && page_.nextVersionIdMarker == request_.versionIdMarker)) {
    logs_.Console(kListingOtherError, "the listing is truncated but gives no next marker");
    Finish();
    return;
  }
  // Both markers are needed because a page can end between two versions of the same key. The
  // bucket name and page size in `request_` stay as they are.
  request_.keyMarker = page_.nextKeyMarker;
  request_.versionIdMarker = page_.nextVersionIdMarker;
  GetObjectListWithAllVersionsAsync();
}

void DownloadFromBucket::OnObject() {
  const platform::StorageError& error = reading_->Error();
  if (error.failed()) {
    logs_.Console(error.kind == platform::StorageError::Kind::kService ? kReadServiceError : kReadOtherError,
                  error.message);
  } else {
    // The saved file is therefore UTF-8, whatever marked encoding the object had.
    std::string text = BodyText(reading_->Result());
    std::string saveError;
    if (!SaveToFile(text, keyName_, saveError)) logs_.Console(kReadOtherError, saveError);
  }
  reading_.reset();
  // Moves on after a failure too; otherwise the same entry would be requested again without end.
  ++position_;
  HandleEntries();
}

std::string DownloadFromBucket::LocalPath(const std::string& key) {
  return files_.DataFolder() + "/Resources/" + key;
}

bool DownloadFromBucket::IsKeyInsideFolder(std::string_view key) {
  if (key.empty() || IsSeparator(key.front()) || IsSeparator(key.back())) return false;
  if (key.size() >= 2 && key[1] == ':') return false;  // "C:..." is absolute or drive-relative on Windows
  if (key.find('\0') != std::string_view::npos) return false;
  std::size_t start = 0;
  // Checks the key segment by segment: "EN/../x" passes "EN" and fails at "..". After the last
  // segment `start` is size + 1, which ends the loop.
  while (start <= key.size()) {
    std::size_t end = start;
    while (end < key.size() && !IsSeparator(key[end])) ++end;
    std::string_view segment = key.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    start = end + 1;
  }
  return true;
}

bool DownloadFromBucket::SaveToFile(const std::string& data, const std::string& SampleFileName, std::string& error) {
  // Checked here as well because this method is public and can be called without HandleEntries.
  if (!IsKeyInsideFolder(SampleFileName)) {
    error = "the key " + SampleFileName + " leads outside the Resources folder";
    return false;
  }
  const std::string folder = files_.DataFolder() + "/Resources";
  const std::string path = LocalPath(SampleFileName);
  if (!files_.CreateFolders(folder, error)) return false;
  // A key with "/" names a file in a subfolder, made here as well.
  if (auto slash = path.rfind('/'); slash > folder.size()) {
    // For the key "a.txt" the last slash is the one right after "Resources", at folder.size(), and
    // no subfolder is made. "EN/a.txt" has a later slash and needs "Resources/EN".
    if (!files_.CreateFolders(path.substr(0, slash), error)) return false;
  }
  if (files_.FileExists(path)) {
    logs_.Info("path exist " + path);
  } else {
    if (!files_.CreateEmptyFile(path, error)) return false;
    logs_.Info("created " + path);
  }
  if (!files_.WriteFile(path, data, error)) return false;
  logs_.Info("writed " + path);
  return true;
}

LocalTime DownloadFromBucket::GetSaveTime(const std::string& pathfile) {
  auto written = files_.LastWriteTime(pathfile);
  // With the earliest time, an object with a later date counts as newer and replaces the
  // unreadable copy.
  if (!written) return LocalTime::min();
  return ToLocal(*written, PresentUtcOffset());
}

}  // namespace kerrow
