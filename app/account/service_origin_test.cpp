#include "account/service_origin.h"

#include <gtest/gtest.h>

namespace kerrow {
namespace {

TEST(RecordingsBaseTest, TheRulesOfTheServiceAddressAndATrailingSlash) {
  struct Case {
    const char* address;
    const char* base;  // "" when refused
  } cases[] = {
      {"https://cdn.example.org/recordings/", "https://cdn.example.org/recordings/"},
      {"https://cdn.example.org/", "https://cdn.example.org/"},
      {"http://127.0.0.1:8080/recordings/", "http://127.0.0.1:8080/recordings/"},
      {"http://[::1]:8080/a/b/", "http://[::1]:8080/a/b/"},
      {"https://cdn.example.org/recordings", ""},
      {"https://cdn.example.org", ""},
      {"http://cdn.example.org/recordings/", ""},
      {"http://10.0.0.1/recordings/", ""},
      {"http://127.0.0.1@evil.example/recordings/", ""},
      {"https://user:secret@cdn.example.org/recordings/", ""},
      {"https://cdn.example.org/recordings/?v=1", ""},
      {"https://cdn.example.org/recordings/#top", ""},
      {"ftp://127.0.0.1/recordings/", ""},
      {"/recordings/", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(CheckedRecordingsBase(c.address, why), c.base) << c.address;
    EXPECT_EQ(why.empty(), *c.base != '\0') << c.address << ": " << why;
  }
  std::string why;
  CheckedRecordingsBase("https://cdn.example.org/recordings", why);
  EXPECT_EQ(why, "the recordings address \"https://cdn.example.org/recordings\" is refused: it must end with /");
}

TEST(ServiceOriginTest, HttpsEverywhereHttpOnlyOnLoopback) {
  struct Case {
    const char* address;
    const char* origin;  // "" when refused
  } cases[] = {
      {"https://accounts.example.org", "https://accounts.example.org"},
      {"https://accounts.example.org/", "https://accounts.example.org"},
      {"https://accounts.example.org:8443", "https://accounts.example.org:8443"},
      {"https://accounts.example.org:65535", "https://accounts.example.org:65535"},
      {"https://accounts.example.org:65536", ""},
      {"https://accounts.example.org:0", ""},
      {"https://accounts.example.org:99999999999999999999", ""},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"http://127.1.2.3", "http://127.1.2.3"},
      {"http://localhost:9000", "http://localhost:9000"},
      {"http://LocalHost:9000", "http://LocalHost:9000"},
      {"http://[::1]:9000", "http://[::1]:9000"},
      {"http://accounts.example.org", ""},
      {"http://127.0.0.1.example.org", ""},
      {"http://10.0.0.1:8080", ""},
      {"http://[::2]:8080", ""},
      {"http://[::ffff:10.0.0.1]", ""},
      {"ftp://127.0.0.1", ""},
      {"https://", ""},
      {"", ""},
      {"127.0.0.1:8080", ""},
      // The real host of these is evil.example.
      {"http://localhost:80@evil.example", ""},
      {"http://[::1]@evil.example", ""},
      {"http://127.0.0.1@evil.example", ""},
      {"https://user:secret@accounts.example.org", ""},
      // An origin carries nothing after the authority.
      {"http://127.0.0.1:8080/prod", ""},
      {"https://accounts.example.org/api/", ""},
      {"http://127.0.0.1:8080?to=evil.example", ""},
      {"https://accounts.example.org#top", ""},
      {"http://127.0.0.1:99999", ""},
      {"http://127.0.0.1:", ""},
      {"http://local host", ""},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(CheckedServiceOrigin(c.address, why), c.origin) << c.address;
    EXPECT_EQ(why.empty(), *c.origin != '\0') << c.address << ": " << why;
  }
}

}  // namespace
}  // namespace kerrow
