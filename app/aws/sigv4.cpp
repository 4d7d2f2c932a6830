#include "aws/sigv4.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <ctime>
#include <stdexcept>

namespace kerrow::aws {

namespace {

std::string Hex(const unsigned char* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 0x0f];
  }
  return out;
}

std::string Hmac(std::string_view key, std::string_view message) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &size)) {
    throw std::runtime_error("HMAC-SHA256 failed");
  }
  return std::string(reinterpret_cast<const char*>(digest), size);
}

// ASCII only: the C library's classes follow the locale.
bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Trims the value and folds every run of white space into one space.
std::string TrimAll(std::string_view value) {
  std::string out;
  bool pendingSpace = false;
  for (char c : value) {
    if (IsSpace(static_cast<unsigned char>(c))) {
      pendingSpace = !out.empty();
      continue;
    }
    if (pendingSpace) out += ' ';
    pendingSpace = false;
    out += c;
  }
  return out;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string AmzDate(std::chrono::system_clock::time_point when) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[17];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

}  // namespace

std::string Sha256Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr)) {
    throw std::runtime_error("SHA-256 failed");
  }
  return Hex(digest, size);
}

std::string UriEncode(std::string_view text, bool keepSlash) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (IsUnreserved(c) || (keepSlash && c == '/')) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 0x0f];
    }
  }
  return out;
}

std::string EncodedPath(const S3Request& request) {
  // S3 takes the path as it is: no removal of "." or "..", no double encoding.
  return request.path.empty() ? "/" : UriEncode(request.path, true);
}

std::string EncodedQuery(const S3Request& request) {
  std::vector<std::pair<std::string, std::string>> encoded;
  for (const auto& [name, value] : request.query) encoded.emplace_back(UriEncode(name, false), UriEncode(value, false));
  std::sort(encoded.begin(), encoded.end());
  std::string out;
  for (const auto& [name, value] : encoded) {
    if (!out.empty()) out += '&';
    out += name + "=" + value;
  }
  return out;
}

SignedHeaders SignS3Request(const S3Request& request, const Credentials& credentials, std::string_view region,
                            std::chrono::system_clock::time_point when) {
  const std::string amzDate = AmzDate(when);
  const std::string day = amzDate.substr(0, 8);
  const std::string payloadHash = Sha256Hex(request.body);

  SignedHeaders result;
  result.headers.emplace_back("X-Amz-Date", amzDate);
  if (!credentials.sessionToken.empty()) result.headers.emplace_back("X-Amz-Security-Token", credentials.sessionToken);
  result.headers.emplace_back("X-Amz-Content-SHA256", payloadHash);

  // Signed headers: lower-case names, sorted; repeated names join with ",".
  std::vector<std::pair<std::string, std::string>> toSign;
  toSign.emplace_back("host", TrimAll(request.host));
  for (const auto& [name, value] : request.headers) toSign.emplace_back(Lower(name), TrimAll(value));
  for (const auto& [name, value] : result.headers) toSign.emplace_back(Lower(name), TrimAll(value));
  std::stable_sort(toSign.begin(), toSign.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string canonicalHeaders;
  std::string signedNames;
  for (std::size_t i = 0; i < toSign.size(); ++i) {
    if (i > 0 && toSign[i].first == toSign[i - 1].first) {
      canonicalHeaders.pop_back();  // the newline of the previous value
      canonicalHeaders += "," + toSign[i].second + "\n";
      continue;
    }
    canonicalHeaders += toSign[i].first + ":" + toSign[i].second + "\n";
    if (!signedNames.empty()) signedNames += ';';
    signedNames += toSign[i].first;
  }

  result.canonicalRequest = request.method + "\n" + EncodedPath(request) + "\n" + EncodedQuery(request) + "\n" +
                            canonicalHeaders + "\n" + signedNames + "\n" + payloadHash;
  const std::string scope = day + "/" + std::string(region) + "/s3/aws4_request";
  const std::string stringToSign =
      "AWS4-HMAC-SHA256\n" + amzDate + "\n" + scope + "\n" + Sha256Hex(result.canonicalRequest);

  std::string key = Hmac("AWS4" + credentials.secretAccessKey, day);
  key = Hmac(key, region);
  key = Hmac(key, "s3");
  key = Hmac(key, "aws4_request");
  std::string signature = Hmac(key, stringToSign);
  result.headers.emplace_back("Authorization",
                              "AWS4-HMAC-SHA256 Credential=" + credentials.accessKeyId + "/" + scope +
                                  ", SignedHeaders=" + signedNames +
                                  ", Signature=" + Hex(reinterpret_cast<const unsigned char*>(signature.data()),
                                                       signature.size()));
  return result;
}

}  // namespace kerrow::aws
