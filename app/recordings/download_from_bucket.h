#pragma once
// The text bundle sync: copies every object of the text bundle bucket whose
// local copy under "Resources/" of the data folder is missing or older. It
// runs in the background of the scene that owns it, one storage request at
// a time, and tells only the debug log and the console. UI thread only.

#include <memory>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/logs.h"
#include "platform/object_storage.h"
#include "recordings/local_time.h"

namespace kerrow {

class DownloadFromBucket {
 public:
  static constexpr std::string_view bucketRegion = "us-east-1";
  static constexpr int kPageSize = 2;

  // The three platform objects must outlive this one. An empty bucket name
  // or identity pool identifier leaves the sync off.
  DownloadFromBucket(platform::ObjectStorage& storage, platform::Files& files, platform::Logs& logs,
                     std::string bucketName, std::string identityPoolId);

  // Creates the credentials and the client and sends the first listing
  // request; returns at once. Only the first call does anything.
  void Start();
  // Takes the answer of the outstanding request when it has come and sends
  // the next one. Call once per frame; cheap while waiting.
  void Frame();
  // True once the sync has ended, normally or after a failure.
  bool IsFinished() const { return stage_ == Stage::kFinished; }

  // Writes `data` into the local copy of the object `SampleFileName`.
  // False with `error` set when the key would leave "Resources/" or a file
  // operation fails.
  bool SaveToFile(const std::string& data, const std::string& SampleFileName, std::string& error);
  // The file's last write time on the local clock, at the present offset
  // from UTC; the earliest time when it cannot be read.
  LocalTime GetSaveTime(const std::string& pathfile);

  // "Resources/" under the data folder, then `key`.
  std::string LocalPath(const std::string& key);
  // False for a key that could name a file outside "Resources/": empty,
  // absolute, with a drive, a "." or ".." segment, or ending in a separator.
  // "\" counts as a separator on every platform.
  static bool IsKeyInsideFolder(std::string_view key);

  const std::string bucketName;

 private:
  enum class Stage { kIdle, kListing, kReading, kFinished };

  void GetObjectListWithAllVersionsAsync();
  void ReadObjectDataAsync(const std::string& keyName);
  void OnPage();
  void OnObject();
  // Goes through the page from `position_` until a copy is sent or the page
  // is done; then asks for the next page or ends.
  void HandleEntries();
  void Finish();

  platform::ObjectStorage& storage_;
  platform::Files& files_;
  platform::Logs& logs_;
  const std::string identityPoolId_;

  std::unique_ptr<platform::GuestCredentials> credentials;
  std::unique_ptr<platform::StorageClient> s3Client;  // after the credentials: it refers to them

  Stage stage_ = Stage::kIdle;
  platform::ListVersionsRequest request_;
  platform::VersionPage page_;
  std::size_t position_ = 0;
  std::unique_ptr<platform::StorageCall<platform::VersionPage>> listing_;
  std::string keyName_;
  std::unique_ptr<platform::StorageCall<std::string>> reading_;
};

}  // namespace kerrow
