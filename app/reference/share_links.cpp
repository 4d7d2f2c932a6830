/*
 * Builds the two share addresses by plain joining, so the origin must come without a slash at its
 * end.
 */
#include "reference/share_links.h"

namespace kerrow {

std::string FacebookShareAddress(std::string_view origin, std::string_view site) {
  return std::string(origin) + "/sharer/sharer.php?u=" + std::string(site);
}

std::string TwitterShareAddress(std::string_view origin, std::string_view site) {
  return std::string(origin) + "/share?text=Kerrow&url=" + std::string(site) + "&hashtags=kerrow,korbannconnection";
}

}  // namespace kerrow
