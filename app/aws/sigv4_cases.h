/*
 * Holds a fixed table of S3 requests, each with the credentials, region and time it is signed with
 * and the URL and headers expected back. A test walks the table through SignedCases(), passes the
 * inputs of each row to the signer and compares the outcome with the expected fields. The rows
 * cover reserved characters, a missing session token, a body with an extra header, and the epoch
 * itself.
 */
#pragma once

// Requests with the signatures botocore 1.43.11 gave them (S3SigV4Auth,
// through aws_test_helper.py), kept so that the signer is checked without
// Python; sigv4_botocore_test.cpp checks them against botocore itself.

#include <cstdint>
#include <string>
#include <vector>

#include "aws/sigv4.h"

namespace kerrow::aws {

// Rows are filled by position, so moving or inserting a field shifts the values of every row.
struct SignedCase {
  const char* name;
  // Needed only to compare the whole URL; the signer is not given it.
  std::string scheme;
  // Path and query stand here unencoded. A slash stays in the path but becomes %2F in a query
  // value; a space becomes %20 in both.
  S3Request request;
  Credentials credentials;
  std::string region;
  // UTC seconds since 1970, which fix X-Amz-Date and the day in the credential scope: 1767225599
  // gives 20251231T235959Z, one second before the year turns, so a zone east of UTC would show as
  // another day.
  std::int64_t epochSeconds;
  // What botocore sent.
  std::string url;
  // A Content-Type of the request is signed too, but is not repeated here.
  Pairs headers;  // X-Amz-* and Authorization
};

// The statics are built on the first call and live until the program ends, so the reference stays
// valid. Credentials and hash must stand before the cases, whose initialiser copies them.
inline const std::vector<SignedCase>& SignedCases() {
  // Its token adds X-Amz-Security-Token to the headers and to the signed names.
  static const Credentials guest{"ASIAEXAMPLEGUEST", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY",
                                 "IQoJb3JpZ2luX2VjE+/token=="};
  // With an empty token, that header and its signed name must both be absent.
  static const Credentials longTerm{"AKIAEXAMPLE", "secret/with+chars", ""};
  // Expected content hash of the four rows with an empty body; the PUT row has its own.
  static const std::string emptyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  // Query pairs are given in the signer's sorted order, so the URLs compare whole.
  static const std::vector<SignedCase> cases = {
      {"listing with markers of reserved characters", "http",
       {"GET", "127.0.0.1:39123", "/kerrow-texts",
        {{"key-marker", "a b/§!*'()&=+,;:@$%~.txt"}, {"max-keys", "2"},
         {"version-id-marker", "3/L4kqtJl40Nr8X8gd+RQBpUMLUo"}, {"versions", ""}},
        {}, ""},
       guest, "us-east-1", 1798032000,
       "http://127.0.0.1:39123/kerrow-texts?key-marker=a%20b%2F%C2%A7%21%2A%27%28%29%26%3D%2B%2C%3B%3A%40%24%25~.txt"
       "&max-keys=2&version-id-marker=3%2FL4kqtJl40Nr8X8gd%2BRQBpUMLUo&versions=",
       {{"X-Amz-Date", "20261223T132000Z"},
        {"X-Amz-Security-Token", "IQoJb3JpZ2luX2VjE+/token=="},
        {"X-Amz-Content-SHA256", emptyHash},
        {"Authorization",
         "AWS4-HMAC-SHA256 Credential=ASIAEXAMPLEGUEST/20261223/us-east-1/s3/aws4_request, "
         "SignedHeaders=host;x-amz-content-sha256;x-amz-date;x-amz-security-token, "
         "Signature=2e3d87de5502da4297702a73ecc64344b509a494ecfbb14b2d0141a4032c22d0"}}},
      {"object key with spaces, § and a subfolder", "http",
       {"GET", "[::1]:8080", "/kerrow-texts/EN/mission 1/§intro.txt", {}, {}, ""}, guest, "us-east-1", 1798030799,
       "http://[::1]:8080/kerrow-texts/EN/mission%201/%C2%A7intro.txt",
       {{"X-Amz-Date", "20261223T125959Z"},
        {"X-Amz-Security-Token", "IQoJb3JpZ2luX2VjE+/token=="},
        {"X-Amz-Content-SHA256", emptyHash},
        {"Authorization",
         "AWS4-HMAC-SHA256 Credential=ASIAEXAMPLEGUEST/20261223/us-east-1/s3/aws4_request, "
         "SignedHeaders=host;x-amz-content-sha256;x-amz-date;x-amz-security-token, "
         "Signature=675d474d5ddc3bc17cf01a8f64124082333ffd493a95e5617071f33111ab4a61"}}},
      {"no session token, default port, virtual host", "https",
       {"GET", "kerrow-texts.s3.us-east-1.amazonaws.com", "/a.txt", {}, {}, ""}, longTerm, "us-east-1", 1767225599,
       "https://kerrow-texts.s3.us-east-1.amazonaws.com/a.txt",
       {{"X-Amz-Date", "20251231T235959Z"},
        {"X-Amz-Content-SHA256", emptyHash},
        {"Authorization",
         "AWS4-HMAC-SHA256 Credential=AKIAEXAMPLE/20251231/us-east-1/s3/aws4_request, "
         "SignedHeaders=host;x-amz-content-sha256;x-amz-date, "
         "Signature=dd4504db9676a2dcf02d0643b5b264f922fde297bcc46220b327aeb1bc334674"}}},
      {"body and an extra header with spare white space", "http",
       {"PUT", "localhost:9000", "/b/k", {{"tagging", ""}}, {{"Content-Type", "  text/plain;   charset=utf-8 "}},
        "Grüße\n"},
       guest, "eu-central-1", 1798070400, "http://localhost:9000/b/k?tagging=",
       {{"X-Amz-Date", "20261224T000000Z"},
        {"X-Amz-Security-Token", "IQoJb3JpZ2luX2VjE+/token=="},
        {"X-Amz-Content-SHA256", "b1de61b8108f15d9913e0fa2e6371ed737fbe2be84e63a89ca8ae7a370322371"},
        {"Authorization",
         "AWS4-HMAC-SHA256 Credential=ASIAEXAMPLEGUEST/20261224/eu-central-1/s3/aws4_request, "
         "SignedHeaders=content-type;host;x-amz-content-sha256;x-amz-date;x-amz-security-token, "
         "Signature=55c4f8b7569cd05e70d6d3c0c78f0f6883a1748887d4450e2b85f9668bbf424e"}}},
      {"empty path", "http", {"GET", "127.0.0.1:1", "/", {{"list-type", "2"}}, {}, ""}, longTerm, "us-east-1", 0,
       "http://127.0.0.1:1/?list-type=2",
       {{"X-Amz-Date", "19700101T000000Z"},
        {"X-Amz-Content-SHA256", emptyHash},
        {"Authorization",
         "AWS4-HMAC-SHA256 Credential=AKIAEXAMPLE/19700101/us-east-1/s3/aws4_request, "
         "SignedHeaders=host;x-amz-content-sha256;x-amz-date, "
         "Signature=46f4cb26e3e13a0297b313da876800a735f1cb77aaa7565798a9841d527019c3"}}},
  };
  return cases;
}

}  // namespace kerrow::aws
