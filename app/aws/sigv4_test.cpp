#include "aws/sigv4.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace kerrow::aws {
namespace {

// Runs the botocore helper on `steps` and returns its answer.
nlohmann::json Botocore(const nlohmann::json& steps) {
  std::string input = ::testing::TempDir() + "sigv4_steps.json";
  std::ofstream(input) << steps.dump();
  std::string command = std::string(KERROW_PYTHON) + " " + KERROW_AWS_TEST_HELPER + " < " + input;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return nullptr;
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  if (pclose(pipe) != 0) return nullptr;
  return nlohmann::json::parse(output, nullptr, false);
}

struct Case {
  const char* name;
  std::string scheme;
  S3Request request;
  Credentials credentials;
  std::string region;
  std::int64_t epochSeconds;
};

TEST(SignatureV4Test, AgreesWithBotocore) {
  const Credentials guest{"ASIAEXAMPLEGUEST", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", "IQoJb3JpZ2luX2VjE+/token=="};
  const Credentials longTerm{"AKIAEXAMPLE", "secret/with+chars", ""};
  // Query pairs are given in the signer's sorted order, so the URLs compare whole.
  const std::vector<Case> cases = {
      {"listing with markers of reserved characters", "http",
       {"GET", "127.0.0.1:39123", "/kerrow-texts",
        {{"key-marker", "a b/§!*'()&=+,;:@$%~.txt"}, {"max-keys", "2"},
         {"version-id-marker", "3/L4kqtJl40Nr8X8gd+RQBpUMLUo"}, {"versions", ""}},
        {}, ""},
       guest, "us-east-1", 1798032000},
      {"object key with spaces, § and a subfolder", "http",
       {"GET", "[::1]:8080", "/kerrow-texts/EN/mission 1/§intro.txt", {}, {}, ""}, guest, "us-east-1", 1798030799},
      {"no session token, default port, virtual host", "https",
       {"GET", "kerrow-texts.s3.us-east-1.amazonaws.com", "/a.txt", {}, {}, ""}, longTerm, "us-east-1", 1767225599},
      {"body and an extra header with spare white space", "http",
       {"PUT", "localhost:9000", "/b/k", {{"tagging", ""}}, {{"Content-Type", "  text/plain;   charset=utf-8 "}},
        "Grüße\n"},
       guest, "eu-central-1", 1798070400},
      {"empty path", "http", {"GET", "127.0.0.1:1", "/", {{"list-type", "2"}}, {}, ""}, longTerm, "us-east-1", 0},
  };

  nlohmann::json steps = nlohmann::json::array();
  for (const Case& c : cases) {
    nlohmann::json query = nlohmann::json::array();
    for (const auto& [name, value] : c.request.query) query.push_back({name, value});
    nlohmann::json headers = nlohmann::json::array();
    for (const auto& [name, value] : c.request.headers) headers.push_back({name, value});
    steps.push_back({{"op", "sign"},
                     {"scheme", c.scheme},
                     {"host", c.request.host},
                     {"method", c.request.method},
                     {"path", c.request.path},
                     {"query", query},
                     {"headers", headers},
                     {"body", c.request.body},
                     {"accessKeyId", c.credentials.accessKeyId},
                     {"secretAccessKey", c.credentials.secretAccessKey},
                     {"sessionToken", c.credentials.sessionToken},
                     {"region", c.region},
                     {"epochSeconds", c.epochSeconds}});
  }
  nlohmann::json expected = Botocore(steps);
  ASSERT_TRUE(expected.is_array()) << "the botocore helper failed";
  ASSERT_EQ(expected.size(), cases.size());

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    auto when = std::chrono::system_clock::from_time_t(static_cast<std::time_t>(c.epochSeconds));
    SignedHeaders signedHeaders = SignS3Request(c.request, c.credentials, c.region, when);
    std::string query = EncodedQuery(c.request);
    std::string url = c.scheme + "://" + c.request.host + EncodedPath(c.request) + (query.empty() ? "" : "?" + query);
    EXPECT_EQ(url, expected[i]["url"].get<std::string>());
    const nlohmann::json& theirs = expected[i]["headers"];
    for (const auto& [name, value] : signedHeaders.headers) {
      ASSERT_TRUE(theirs.contains(name)) << name;
      EXPECT_EQ(value, theirs[name].get<std::string>()) << name;
    }
    EXPECT_EQ(theirs.contains("X-Amz-Security-Token"), !c.credentials.sessionToken.empty());
  }
}

TEST(SignatureV4Test, SecretChangesOnlyTheSignature) {
  S3Request request{"GET", "127.0.0.1:1", "/b/k", {}, {}, ""};
  auto when = std::chrono::system_clock::from_time_t(1798032000);
  auto a = SignS3Request(request, {"AKIA1", "one", ""}, "us-east-1", when);
  auto b = SignS3Request(request, {"AKIA1", "two", ""}, "us-east-1", when);
  EXPECT_EQ(a.canonicalRequest, b.canonicalRequest);
  EXPECT_NE(a.headers.back().second, b.headers.back().second);
  EXPECT_EQ(a.canonicalRequest.find("one"), std::string::npos);
}

}  // namespace
}  // namespace kerrow::aws
