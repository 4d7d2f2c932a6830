/*
 * Turns typed text into a recording code, a code into the address of its film, and that address
 * into a file name for the cache or the form sent over the network. The functions keep no state
 * and pass plain strings along. An address carries "§" as raw UTF-8 until RequestAddress encodes
 * it, while LocalVideoName takes the sign out.
 */
#include "recordings/recording_lookup.h"

#include <array>
#include <algorithm>

namespace kerrow {

namespace {

constexpr std::string_view kSection = "\xC2\xA7";  // "§" in UTF-8

constexpr std::array<std::string_view, 11> kCodes{"50",  "115", "120", "196", "204", "206",
                                                  "213", "216", "270", "304", "311"};

// The search resumes where the piece was cut, since the text after it has moved there. `piece`
// must not be empty, or the loop would not end.
void RemoveAll(std::string& text, std::string_view piece) {
  for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at)) text.erase(at, piece.size());
}

// Resumes behind the inserted text, so a replacement is not examined again: "0050" becomes "050"
// and stays so.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

std::string NormaliseRecordingCode(std::string typed) {
  for (std::string_view piece : {kSection, std::string_view(" "), std::string_view("?"), std::string_view("$"),
                                 std::string_view("&")}) {
    RemoveAll(typed, piece);
  }
  // Must follow the removals: "0 50" holds "050" only once its space is gone.
  ReplaceAll(typed, "050", "50");
  return typed;
}

const std::vector<std::string>& RecordingCodes() {
  static const std::vector<std::string> codes(kCodes.begin(), kCodes.end());
  return codes;
}

bool IsRecordingCode(std::string_view code) { return std::ranges::find(kCodes, code) != kCodes.end(); }

std::string RecordingAddress(std::string_view base, std::string_view lang, std::string_view code) {
  std::string address(base);
  address += lang;
  address += (lang == "PL" || lang == "EN") ? "/\xC2\xA7" : "/";
  address += code;
  address += ".mp4";
  return address;
}

std::string LocalVideoName(std::string_view address, std::string_view base) {
  std::string plain(address);
  // The sign goes first, as its two bytes would otherwise end up in the file name.
  RemoveAll(plain, kSection);
  // Two letters of language and a slash follow the base: with a base of 55 characters the name
  // starts at 58.
  const std::size_t cut = base.size() + 3;
  if (plain.size() <= cut) return {};
  std::string name = plain.substr(cut);
  // The name goes into a path: it must stay a file of the cache folder.
  if (name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return {};
  }
  return name;
}

std::string RequestAddress(std::string_view address) {
  std::string sent(address);
  ReplaceAll(sent, kSection, "%C2%A7");
  return sent;
}

}  // namespace kerrow
