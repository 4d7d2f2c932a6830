#pragma once
// AWS Signature Version 4 for Amazon S3 requests, on OpenSSL's SHA-256 and
// HMAC. Plain functions, no state, any thread.

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kerrow::aws {

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct Credentials {
  std::string accessKeyId;
  std::string secretAccessKey;
  std::string sessionToken;  // "" for long-term keys
};

struct S3Request {
  std::string method = "GET";
  std::string host;  // the Host header exactly as sent: name, and ":port" unless the default
  std::string path;  // decoded, starting with "/" ("/bucket/key with space")
  Pairs query;       // decoded names and values, any order
  Pairs headers;     // further headers to sign (not Host, not the X-Amz ones)
  std::string body;
};

struct SignedHeaders {
  // X-Amz-Date, X-Amz-Security-Token (with a session token),
  // X-Amz-Content-SHA256 and Authorization, to send with the request.
  Pairs headers;
  std::string canonicalRequest;  // for diagnostics; holds no secret
};

// Percent-encodes all but the unreserved characters A-Z a-z 0-9 - _ . ~
// (and "/" when `keepSlash`), byte by byte of the UTF-8 text.
std::string UriEncode(std::string_view text, bool keepSlash);
// The path as it goes on the wire and into the signature.
std::string EncodedPath(const S3Request& request);
// The query sorted and encoded as the signature wants it; the same string
// serves as the request's query so the two cannot differ.
std::string EncodedQuery(const S3Request& request);

SignedHeaders SignS3Request(const S3Request& request, const Credentials& credentials, std::string_view region,
                            std::chrono::system_clock::time_point when);

std::string Sha256Hex(std::string_view data);

}  // namespace kerrow::aws
