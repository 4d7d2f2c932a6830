#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kerrow::accounts {

// The forms in which names, e-mail addresses and passwords are kept and
// compared. Texts are UTF-8 (the JSON reader has checked that); every
// function is safe from any thread.

// The way NameKey and EmailKey make keys; LegacyKey was way 1.
inline constexpr int kKeyVersion = 2;

// `text` in Unicode normalisation form C.
std::string Nfc(std::string_view text);

// `text` in form C without leading and trailing white space (any Unicode
// white space, not only ASCII).
std::string Trim(std::string_view text);

// The key on which names are unique: trimmed, in form C, fully case
// folded (so "ANN", " Ann" and "ann" share one key, and so do the composed
// and decomposed forms of "José").
std::string NameKey(std::string_view name);

// The key on which e-mail addresses are unique: the same folding.
std::string EmailKey(std::string_view email);

// The key the service made before keys were normalised: ASCII letters
// folded, everything else byte for byte. Accounts made then keep it, so
// lookups try it after the current key.
std::string LegacyKey(std::string_view text);

// True when `text` holds a control character (C0, DEL or C1).
bool HasControlCharacter(std::string_view text);

// True when `text` holds a control or format character, a line or
// paragraph separator, a private-use or unassigned code point.
bool HasForbiddenCharacter(std::string_view text);

// The number of code points of `text`.
std::size_t CodePoints(std::string_view text);

// True when `email` (already trimmed) is one plain address: one "@" with
// text on both sides, no white space, no commas, angle brackets, quotes,
// parentheses, brackets, semicolons, colons or backslashes, and a domain
// with a dot between non-empty labels.
bool IsOneAddress(std::string_view email);

}  // namespace kerrow::accounts
