#pragma once
// A bucket of versioned objects in memory, for tests of the logic. Listings
// page as S3's ListObjectVersions does: keys in order, each key's newest
// version first, `maxKeys` entries a page, the markers naming the last
// entry given. A test can make a listing or a read fail, or tamper with a
// page, and sees every request that came.

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/object_storage.h"

namespace kerrow::platform {

class MemoryObjectStorage : public ObjectStorage {
 public:
  // Stores a new version of `key`, written at `when`.
  void Put(const std::string& key, std::string body, std::chrono::system_clock::time_point when) {
    Add(key, std::move(body), when, false);
  }
  void Delete(const std::string& key, std::chrono::system_clock::time_point when) { Add(key, {}, when, true); }

  std::unique_ptr<GuestCredentials> NewGuestCredentials(const std::string& identityPoolId,
                                                        const std::string& region) override {
    poolIds.push_back(identityPoolId);
    regions.push_back(region);
    return std::make_unique<Credentials>();
  }
  std::unique_ptr<StorageClient> NewClient(GuestCredentials& /*credentials*/, const std::string& region) override {
    regions.push_back(region);
    return std::make_unique<Client>(*this);
  }

  std::string bucketName = "bundles";
  // The listing with this number (0 the first) fails with the error.
  std::map<int, StorageError> listingErrors;
  // Reads of these keys fail as a missing object does.
  std::set<std::string> failingKeys;
  // Changes a page before it is answered.
  std::function<void(VersionPage&)> tamper;
  // Each call says it is done only after this many polls.
  int polls = 0;

  std::vector<ListVersionsRequest> listings;
  std::vector<std::string> reads;
  std::vector<std::string> poolIds;
  std::vector<std::string> regions;

 private:
  struct Stored {
    ObjectVersion version;
    std::string body;
  };

  class Credentials : public GuestCredentials {};

  template <typename Value>
  class Call : public StorageCall<Value> {
   public:
    Call(StorageError error, Value value, int polls) : error_(std::move(error)), value_(std::move(value)), polls_(polls) {}
    bool IsDone() override { return polls_-- <= 0; }
    const StorageError& Error() override { return error_; }
    Value& Result() override { return value_; }

   private:
    StorageError error_;
    Value value_;
    int polls_;
  };

  class Client : public StorageClient {
   public:
    explicit Client(MemoryObjectStorage& storage) : storage_(storage) {}
    std::unique_ptr<StorageCall<VersionPage>> ListObjectVersions(const ListVersionsRequest& request) override {
      return storage_.List(request);
    }
    std::unique_ptr<StorageCall<std::string>> GetObject(const std::string& bucketName, const std::string& key) override {
      return storage_.Get(bucketName, key);
    }

   private:
    MemoryObjectStorage& storage_;
  };

  void Add(const std::string& key, std::string body, std::chrono::system_clock::time_point when, bool deletion) {
    for (Stored& stored : objects_) {
      if (stored.version.key == key) stored.version.isLatest = false;
    }
    Stored stored{ObjectVersion{key, "v" + std::to_string(++versions_), when, true, deletion}, std::move(body)};
    // Keys in order, the newest version of a key first.
    auto at = std::find_if(objects_.begin(), objects_.end(), [&](const Stored& s) { return s.version.key >= key; });
    objects_.insert(at, std::move(stored));
  }

  std::unique_ptr<StorageCall<VersionPage>> List(const ListVersionsRequest& request) {
    int number = static_cast<int>(listings.size());
    listings.push_back(request);
    VersionPage page;
    if (request.bucketName != bucketName) {
      return std::make_unique<Call<VersionPage>>(StorageError{StorageError::Kind::kService, "NoSuchBucket", "no bucket"},
                                                 page, polls);
    }
    if (auto error = listingErrors.find(number); error != listingErrors.end()) {
      return std::make_unique<Call<VersionPage>>(error->second, page, polls);
    }
    std::size_t first = 0;
    if (!request.keyMarker.empty()) {
      first = objects_.size();
      for (std::size_t i = 0; i < objects_.size(); ++i) {
        const ObjectVersion& v = objects_[i].version;
        bool after = request.versionIdMarker.empty()
                         ? v.key > request.keyMarker
                         : (i > 0 && objects_[i - 1].version.key == request.keyMarker &&
                            objects_[i - 1].version.versionId == request.versionIdMarker);
        if (after) {
          first = i;
          break;
        }
      }
    }
    std::size_t end = std::min(objects_.size(), first + static_cast<std::size_t>(std::max(request.maxKeys, 1)));
    for (std::size_t i = first; i < end; ++i) page.versions.push_back(objects_[i].version);
    page.isTruncated = end < objects_.size();
    if (page.isTruncated) {
      page.nextKeyMarker = page.versions.back().key;
      page.nextVersionIdMarker = page.versions.back().versionId;
    }
    if (tamper) tamper(page);
    return std::make_unique<Call<VersionPage>>(StorageError{}, std::move(page), polls);
  }

  std::unique_ptr<StorageCall<std::string>> Get(const std::string& bucket, const std::string& key) {
    reads.push_back(key);
    StorageError missing{StorageError::Kind::kService, "NoSuchKey", "The specified key does not exist."};
    if (bucket != bucketName || failingKeys.contains(key)) {
      return std::make_unique<Call<std::string>>(missing, std::string(), polls);
    }
    for (const Stored& stored : objects_) {
      if (stored.version.key == key && stored.version.isLatest && !stored.version.isDeleteMarker) {
        return std::make_unique<Call<std::string>>(StorageError{}, stored.body, polls);
      }
    }
    return std::make_unique<Call<std::string>>(missing, std::string(), polls);
  }

  std::vector<Stored> objects_;
  int versions_ = 0;
};

}  // namespace kerrow::platform
