#pragma once

#include <memory>
#include <string>

#include "accounts/secrets.h"
#include "store/store.h"
#include "testing/faulty_store.h"
#include "testing/http_client.h"

namespace kerrow::testing {

// The service's own router and listener, served over loopback from this
// process on a real SQLite store that is reached through a FaultyStore,
// so that a test can make the store fail under a running server (which a
// separate binary offers no handle for). Plain HTTP, outbox mail.
class InProcessService {
 public:
  explicit InProcessService(accounts::HashCost hashCost = {1, 8192});
  ~InProcessService();
  InProcessService(const InProcessService&) = delete;
  InProcessService& operator=(const InProcessService&) = delete;

  FaultyStore& faults();
  // The store behind the faults, for preparing what a case needs.
  store::Store& store();
  unsigned short port() const;
  HttpClient& client() { return *client_; }

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
  std::unique_ptr<HttpClient> client_;
};

}  // namespace kerrow::testing
