#pragma once
// From the code a player types to the address of the recording and the
// name of its file in the video cache.

#include <string>
#include <string_view>
#include <vector>

namespace kerrow {

// The typed text with the slips players make taken out: "§", spaces, "?",
// "$" and "&" go, then "050" becomes "50". Nothing else changes.
std::string NormaliseRecordingCode(std::string typed);
// The eleven codes printed on the cards, in no order a player could use.
const std::vector<std::string>& RecordingCodes();
// One of the eleven codes printed on the cards.
bool IsRecordingCode(std::string_view code);
// base + language + ("/§" for PL and EN, else "/") + code + ".mp4".
std::string RecordingAddress(std::string_view base, std::string_view lang, std::string_view code);
// The address without "§", less the base address, the language and its
// slash: "304.mp4". Empty when that leaves no plain file name.
std::string LocalVideoName(std::string_view address, std::string_view base);
// The address as sent: "§" as its UTF-8 bytes percent-encoded.
std::string RequestAddress(std::string_view address);

}  // namespace kerrow
