#include <gtest/gtest.h>

#include "http/server.h"

namespace kerrow::http {
namespace {

TEST(ForwardedForTest, TheLastEntryCountsAndOnlyAsAnAddress) {
  struct Case {
    const char* header;
    std::optional<std::string> client;
  };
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

}  // namespace
}  // namespace kerrow::http
