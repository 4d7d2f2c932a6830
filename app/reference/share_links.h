#pragma once
// The share pages' addresses. The companion site goes into the query as it
// is: the share pages take it unencoded.

#include <string>
#include <string_view>

namespace kerrow {

// `origin` is scheme and host ("https://www.facebook.com"); `site` the
// companion site's address.
std::string FacebookShareAddress(std::string_view origin, std::string_view site);
std::string TwitterShareAddress(std::string_view origin, std::string_view site);

}  // namespace kerrow
