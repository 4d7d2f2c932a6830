/*
 * Table tests for two address helpers: ForwardedClient picks the client from a forwarding header,
 * and IsTrustedProxy matches a peer against the configured proxies. In both, text counts only if
 * it parses as an IP address, and spelling does not matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/server.h"

namespace kerrow::http {
namespace {

TEST(ForwardedForTest, TheLastEntryCountsAndOnlyAsAnAddress) {
  struct Case {
    const char* header;
    std::optional<std::string> client;
  };
  // A bad last entry gives no client at all; the valid address before it is not used instead.
  // Accepted addresses come back in normal form, so "2001:DB8:0:0::1" becomes "2001:db8::1".
  const Case cases[] = {
      {"203.0.113.7", "203.0.113.7"},
      {"10.0.0.1, 203.0.113.7", "203.0.113.7"},
      {"10.0.0.1,203.0.113.7 \t", "203.0.113.7"},
      {"203.0.113.7, 2001:DB8:0:0::1", "2001:db8::1"},
      {"::ffff:203.0.113.7", "::ffff:203.0.113.7"},
      // What the client wrote before the proxy's entry never counts.
      {"203.0.113.7, not an address", std::nullopt},
      {"203.0.113.7, ", std::nullopt},
      {"", std::nullopt},
      {"203.0.113.7:5555", std::nullopt},
      {"[2001:db8::1]", std::nullopt},
      {"unknown", std::nullopt},
      {"203.0.113.300", std::nullopt},
      {"' OR 1=1 --", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ForwardedClient(c.header), c.client) << c.header;
}

TEST(TrustedProxyTest, PeerAndSettingAreComparedAsAddresses) {
  struct Case {
    const char* peer;
    std::vector<std::string> proxies;
    bool trusted;
  };
  const Case cases[] = {
      {"10.0.0.1", {"10.0.0.1"}, true},
      // An IPv4 proxy seen by a listener on "::", and the setting written either way.
      {"::ffff:10.0.0.1", {"10.0.0.1"}, true},
      {"10.0.0.1", {"::ffff:10.0.0.1"}, true},
      {"::ffff:10.0.0.2", {"10.0.0.1"}, false},
      {"2001:db8::1", {"2001:DB8:0:0::1"}, true},
      {"2001:db8::2", {"2001:db8::1"}, false},
      {"::1", {"127.0.0.1"}, false},
      {"::10.0.0.1", {"10.0.0.1"}, false},  // IPv4-compatible is not mapped
      {"10.0.0.1", {"not an address", "10.0.0.1"}, true},
      {"10.0.0.1", {"10.0.0.1/8"}, false},
      {"10.0.0.1", {}, false},
      {"", {""}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsTrustedProxy(c.peer, c.proxies), c.trusted) << c.peer;
}

}  // namespace
}  // namespace kerrow::http
