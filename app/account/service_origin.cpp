#include "account/service_origin.h"
#include "core/numbers.h"

#include <algorithm>
#include <boost/url/parse.hpp>
#include <cctype>

namespace kerrow {

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool IsLoopback(const boost::urls::url_view& url) {
  switch (url.host_type()) {
    case boost::urls::host_type::ipv4:
      return url.host_ipv4_address().is_loopback();
    case boost::urls::host_type::ipv6:
      return url.host_ipv6_address().is_loopback();
    case boost::urls::host_type::name:
      return Lower(url.host()) == "localhost";
    default:
      return false;
  }
}

// Why `address` cannot be the service's origin (or, with `base`, the base
// of addresses below it), or "" when it can.
std::string Fault(const std::string& address, std::string& origin, bool base = false) {
  auto parsed = boost::urls::parse_uri(address);
  if (!parsed) return "it is no absolute address";
  const boost::urls::url_view& url = *parsed;
  std::string scheme = Lower(std::string(url.scheme()));
  if (scheme != "https" && scheme != "http") return "it must start with https://";
  if (!url.has_authority() || url.encoded_host().empty()) return "it names no host";
  if (url.has_userinfo()) return "it must not hold a user name or password";
  if (url.has_port()) {
    std::string_view port = url.port();
    auto number = port.size() <= 5 ? WholeNumber<unsigned>(port) : std::nullopt;
    if (!number || *number == 0 || *number > 65535) return "its port is not valid";
  }
  if (base && !url.encoded_path().ends_with("/")) return "it must end with /";
  if (!base && !url.encoded_path().empty() && url.encoded_path() != "/") return "it must not have a path";
  if (url.has_query()) return "it must not have a query";
  if (url.has_fragment()) return "it must not have a fragment";
  if (scheme == "http" && !IsLoopback(url)) return "http:// is allowed only on a loopback address";
  origin = std::string(url.scheme()) + "://" + std::string(url.encoded_authority());
  if (base) origin += std::string(url.encoded_path());
  return {};
}

}  // namespace

std::string CheckedServiceOrigin(const std::string& address, std::string& why) {
  std::string origin;
  std::string fault = Fault(address, origin);
  if (fault.empty()) return origin;
  why = "the account service address \"" + address + "\" is refused: " + fault;
  return {};
}

bool IsLoopbackAddress(const std::string& address) {
  auto parsed = boost::urls::parse_uri(address);
  return parsed && parsed->has_authority() && IsLoopback(*parsed);
}

std::string CheckedRecordingsBase(const std::string& address, std::string& why) {
  std::string base;
  std::string fault = Fault(address, base, /*base=*/true);
  if (fault.empty()) return base;
  why = "the recordings address \"" + address + "\" is refused: " + fault;
  return {};
}

}  // namespace kerrow
