// The signer's fixed cases against the installed botocore: catches a case
// whose kept signature no longer matches what botocore signs.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "aws/sigv4_cases.h"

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

TEST(SignatureV4BotocoreTest, BotocoreSignsTheKeptCasesAsKept) {
  const auto& cases = SignedCases();
  nlohmann::json steps = nlohmann::json::array();
  for (const SignedCase& c : cases) {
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
  nlohmann::json answers = Botocore(steps);
  ASSERT_TRUE(answers.is_array()) << "the botocore helper failed";
  ASSERT_EQ(answers.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const SignedCase& c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(answers[i]["url"].get<std::string>(), c.url);
    nlohmann::json theirs = answers[i]["headers"];
    for (const auto& [name, value] : c.request.headers) theirs.erase(name);
    ASSERT_EQ(theirs.size(), c.headers.size()) << theirs.dump();
    for (const auto& [name, value] : c.headers) {
      ASSERT_TRUE(theirs.contains(name)) << name;
      EXPECT_EQ(theirs[name].get<std::string>(), value) << name;
    }
  }
}

}  // namespace
}  // namespace kerrow::aws
