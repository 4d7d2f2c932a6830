#include "account/kerrow_services_handler.h"

#include <gtest/gtest.h>

namespace kerrow {
namespace {

TEST(ServiceOriginTest, HttpsEverywhereHttpOnlyOnLoopback) {
  struct Case {
    const char* address;
    const char* origin;  // "" when refused
  } cases[] = {
      {"https://accounts.example.org", "https://accounts.example.org"},
      {"https://accounts.example.org/", "https://accounts.example.org"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"http://127.1.2.3", "http://127.1.2.3"},
      {"http://localhost:9000", "http://localhost:9000"},
      {"http://[::1]:9000", "http://[::1]:9000"},
      {"http://accounts.example.org", ""},
      {"http://127.0.0.1.example.org", ""},
      {"http://10.0.0.1:8080", ""},
      {"ftp://127.0.0.1", ""},
      {"https://", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(CheckedServiceOrigin(c.address, why), c.origin) << c.address;
    EXPECT_EQ(why.empty(), *c.origin != '\0') << c.address;
  }
}

}  // namespace
}  // namespace kerrow
