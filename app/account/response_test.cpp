#include "account/response.h"

#include <gtest/gtest.h>

namespace kerrow {
namespace {

TEST(ResponseTest, AbsentIsKeptApartFromEmpty) {
  const Response r = Response::FromBody(R"({"name": "", "error": "Too many tries", "other": 1})");
  EXPECT_TRUE(r.isObject);
  EXPECT_EQ(r.name, "");
  EXPECT_EQ(r.error, "Too many tries");
  EXPECT_EQ(r.id, std::nullopt);

  const Response ok = Response::FromBody(R"({"id": "3f9a", "name": "loginTaken"})");
  EXPECT_EQ(ok.id, "3f9a");
  EXPECT_EQ(ok.name, "loginTaken");
  EXPECT_EQ(ok.error, std::nullopt);
}

TEST(ResponseTest, MembersThatAreNoTextAreAbsent) {
  const Response r = Response::FromBody(R"({"id": 17, "name": null, "error": {"S": "x"}})");
  EXPECT_TRUE(r.isObject);
  EXPECT_EQ(r.id, std::nullopt);
  EXPECT_EQ(r.name, std::nullopt);
  EXPECT_EQ(r.error, std::nullopt);
}

TEST(ResponseTest, BodyThatIsNoObjectFlagsIt) {
  for (const char* body : {"", "KeyError", "<html><h1>502 Bad Gateway</h1></html>",
                           R"({"id": "3f9a", "na)", R"(["id"])", R"("id")", "null"}) {
    const Response r = Response::FromBody(body);
    EXPECT_FALSE(r.isObject) << body;
    EXPECT_FALSE(r.error || r.name || r.id) << body;
  }
}

}  // namespace
}  // namespace kerrow
