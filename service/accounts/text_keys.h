#pragma once

#include <string>
#include <string_view>

namespace kerrow::accounts {

// `text` without leading and trailing ASCII white space.
std::string Trim(std::string_view text);

// The key on which names are unique: ASCII letters folded to lower case,
// everything else kept byte for byte.
std::string NameKey(std::string_view name);

// The key on which e-mail addresses are unique: trimmed, then folded.
std::string EmailKey(std::string_view email);

// True when `text` holds a control character (below U+0020 or DEL).
bool HasControlCharacter(std::string_view text);

}  // namespace kerrow::accounts
