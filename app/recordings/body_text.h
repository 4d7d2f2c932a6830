#pragma once
// The body of a stored text bundle read as text.

#include <string>
#include <string_view>

namespace kerrow {

// The body as UTF-8 without a byte-order mark. A leading UTF-8, UTF-16 or
// UTF-32 byte-order mark selects the encoding (units that do not decode
// become U+FFFD); without one the bytes are taken as UTF-8, unchanged.
std::string BodyText(std::string_view bytes);

}  // namespace kerrow
