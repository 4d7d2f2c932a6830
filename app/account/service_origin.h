#pragma once
// Which account service addresses the app talks to.

#include <string>

namespace kerrow {

// The origin of the account service for `address`: an https URL, or http on
// a loopback host (127.0.0.0/8, ::1, localhost), with no user info, path,
// query or fragment (one trailing "/" is allowed and dropped). Returns ""
// and sets `why` when the address is refused.
std::string CheckedServiceOrigin(const std::string& address, std::string& why);

// Whether `address` is an absolute address on a loopback host (a share
// page could not reach it).
bool IsLoopbackAddress(const std::string& address);

// The base address of the recordings for `address`: the same rules for its
// scheme, host and port, and a path that ends in "/" (the language and the
// code follow it). Returns "" and sets `why` when the address is refused.
std::string CheckedRecordingsBase(const std::string& address, std::string& why);

}  // namespace kerrow
