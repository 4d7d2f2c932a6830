/*
 * Turns raw bytes into UTF-8 text. BodyText looks at the leading mark, cuts it off and hands the
 * rest to FromUtf16 or FromUtf32 with the byte order. Both build numbers with Unit and encode them
 * through AppendUtf8.
 */
#include "recordings/body_text.h"

#include <cstdint>

namespace kerrow {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
  // Surrogates and values past 0x10FFFF have no UTF-8 form, so they are replaced before the length
  // is chosen.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The caller must make sure that `at + size` stays within `bytes`. The bytes 3C D8 read
// little-endian give 0xD83C.
std::uint32_t Unit(std::string_view bytes, std::size_t at, int size, bool bigEndian) {
  std::uint32_t value = 0;
  for (int i = 0; i < size; ++i) {
    // Without the unsigned cast a byte above 0x7F could sign-extend and overwrite the higher bits.
    auto byte = static_cast<unsigned char>(bytes[at + (bigEndian ? i : size - 1 - i)]);
    value = (value << 8) | byte;
  }
  return value;
}

std::string FromUtf16(std::string_view bytes, bool bigEndian) {
  std::string out;
  std::size_t at = 0;
  for (; at + 2 <= bytes.size(); at += 2) {
    char32_t unit = Unit(bytes, at, 2, bigEndian);
    if (unit >= 0xD800 && unit <= 0xDBFF && at + 4 <= bytes.size()) {
      char32_t low = Unit(bytes, at + 2, 2, bigEndian);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83C DF0E gives 0x10000 + (0x3C << 10) + 0x30E = 0x1F30E.
        AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        // Skips the low half; the loop's own step skips the high half.
        at += 2;
        continue;
      }
    }
    AppendUtf8(out, unit);  // a lone surrogate becomes U+FFFD
  }
  if (at < bytes.size()) AppendUtf8(out, kReplacement);  // an odd last byte
  return out;
}

std::string FromUtf32(std::string_view bytes, bool bigEndian) {
  std::string out;
  std::size_t at = 0;
  for (; at + 4 <= bytes.size(); at += 4) AppendUtf8(out, Unit(bytes, at, 4, bigEndian));
  if (at < bytes.size()) AppendUtf8(out, kReplacement);
  return out;
}

// substr stops at the end, so input shorter than the mark compares unequal.
bool StartsWith(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

}  // namespace

std::string BodyText(std::string_view bytes) {
  using namespace std::string_view_literals;
  // UTF-32 first: its little-endian mark begins with the UTF-16 one.
  if (StartsWith(bytes, "\xFF\xFE\x00\x00"sv)) return FromUtf32(bytes.substr(4), false);
  if (StartsWith(bytes, "\x00\x00\xFE\xFF"sv)) return FromUtf32(bytes.substr(4), true);
  if (StartsWith(bytes, "\xEF\xBB\xBF"sv)) return std::string(bytes.substr(3));
  if (StartsWith(bytes, "\xFF\xFE"sv)) return FromUtf16(bytes.substr(2), false);
  if (StartsWith(bytes, "\xFE\xFF"sv)) return FromUtf16(bytes.substr(2), true);
  return std::string(bytes);
}

}  // namespace kerrow
