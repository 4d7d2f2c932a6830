#pragma once
// Object storage in the manner of Amazon S3, reached with the temporary
// credentials of a guest identity of an identity pool. Calls are polled from
// the frame loop like HTTP exchanges; all on the UI thread.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace kerrow::platform {

struct StorageError {
  enum class Kind {
    kNone,
    kService,  // the storage service answered with an error
    kOther,    // transfer, credentials, a malformed answer, a bad setting
  };
  Kind kind = Kind::kNone;
  std::string code;     // the service's error code ("NoSuchKey"), "" otherwise
  std::string message;  // human-readable; never holds credentials
  bool failed() const { return kind != Kind::kNone; }
};

// One storage request. Destroying it aborts the request.
template <typename Value>
class StorageCall {
 public:
  virtual ~StorageCall() = default;
  virtual bool IsDone() = 0;
  // Valid once done: the error, and the value when there is none.
  virtual const StorageError& Error() = 0;
  virtual Value& Result() = 0;
};

struct ListVersionsRequest {
  std::string bucketName;
  int maxKeys = 1000;
  std::string keyMarker;        // "" for none
  std::string versionIdMarker;  // "" for none
};

struct ObjectVersion {
  std::string key;
  std::string versionId;
  std::chrono::system_clock::time_point lastModified;  // UTC
  bool isLatest = false;
  bool isDeleteMarker = false;  // a deletion, not stored content
};

struct VersionPage {
  std::vector<ObjectVersion> versions;  // in the order of the answer
  bool isTruncated = false;
  std::string nextKeyMarker;
  std::string nextVersionIdMarker;
};

// Temporary credentials of a guest identity, fetched when a client first
// needs them and renewed before they expire. They stay in memory.
class GuestCredentials {
 public:
  virtual ~GuestCredentials() = default;
  GuestCredentials(const GuestCredentials&) = delete;
  GuestCredentials& operator=(const GuestCredentials&) = delete;

 protected:
  GuestCredentials() = default;
};

// A client that signs every request with the credentials it was made with.
class StorageClient {
 public:
  virtual ~StorageClient() = default;
  StorageClient(const StorageClient&) = delete;
  StorageClient& operator=(const StorageClient&) = delete;

  virtual std::unique_ptr<StorageCall<VersionPage>> ListObjectVersions(const ListVersionsRequest& request) = 0;
  // The current version's body, as bytes.
  virtual std::unique_ptr<StorageCall<std::string>> GetObject(const std::string& bucketName,
                                                              const std::string& key) = 0;

 protected:
  StorageClient() = default;
};

class ObjectStorage {
 public:
  virtual ~ObjectStorage() = default;
  ObjectStorage(const ObjectStorage&) = delete;
  ObjectStorage& operator=(const ObjectStorage&) = delete;

  // `identityPoolId`: region, ":", UUID. Sends nothing yet.
  virtual std::unique_ptr<GuestCredentials> NewGuestCredentials(const std::string& identityPoolId,
                                                                const std::string& region) = 0;
  // `credentials` must come from this object and outlive the client.
  virtual std::unique_ptr<StorageClient> NewClient(GuestCredentials& credentials, const std::string& region) = 0;

 protected:
  ObjectStorage() = default;
};

}  // namespace kerrow::platform
