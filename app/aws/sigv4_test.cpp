/*
 * Runs the signer over the recorded cases and compares URL and headers with the expected ones,
 * then signs one request with two secrets to see where the secret has an effect. Times are fixed,
 * so the results do not depend on the clock.
 */
#include "aws/sigv4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "aws/sigv4_cases.h"

namespace kerrow::aws {
namespace {

TEST(SignatureV4Test, SignsAsBotocoreSigned) {
  for (const SignedCase& c : SignedCases()) {
    SCOPED_TRACE(c.name);
    auto when = std::chrono::system_clock::from_time_t(static_cast<std::time_t>(c.epochSeconds));
    SignedHeaders signedHeaders = SignS3Request(c.request, c.credentials, c.region, when);
    std::string query = EncodedQuery(c.request);
    EXPECT_EQ(c.scheme + "://" + c.request.host + EncodedPath(c.request) + (query.empty() ? "" : "?" + query),
              c.url);
    // Both lists are sorted because only their content counts, not the order in which the signer
    // adds headers.
    Pairs ours = signedHeaders.headers, theirs = c.headers;
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    EXPECT_EQ(ours, theirs);
  }
}

TEST(SignatureV4Test, SecretChangesOnlyTheSignature) {
  S3Request request{"GET", "127.0.0.1:1", "/b/k", {}, {}, ""};
  auto when = std::chrono::system_clock::from_time_t(1798032000);
  auto a = SignS3Request(request, {"AKIA1", "one", ""}, "us-east-1", when);
  auto b = SignS3Request(request, {"AKIA1", "two", ""}, "us-east-1", when);
  EXPECT_EQ(a.canonicalRequest, b.canonicalRequest);
  // Relies on Authorization being the last header of the list.
  EXPECT_NE(a.headers.back().second, b.headers.back().second);
  EXPECT_EQ(a.canonicalRequest.find("one"), std::string::npos);
}

}  // namespace
}  // namespace kerrow::aws
