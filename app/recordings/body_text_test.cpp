/*
 * Checks BodyText against a table of byte strings, with and without a mark, including broken
 * units.
 */
#include "recordings/body_text.h"

#include <gtest/gtest.h>

namespace kerrow {
namespace {

using namespace std::string_literals;

TEST(BodyTextTest, ByteOrderMarkSelectsTheEncoding) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  };
  // The `s` suffix keeps zero bytes inside a literal, which a plain C string would end at.
  // Literals are split where a following letter would otherwise be read as part of the hex escape.
  const Case cases[] = {
      {"no mark: UTF-8 kept", "Zażółć §\n", "Zażółć §\n"},
      {"no mark: invalid bytes kept as they are", "a\xFF" "b", "a\xFF" "b"},
      {"UTF-8 mark dropped", "\xEF\xBB\xBFKey;EN", "Key;EN"},
      {"UTF-16 LE with a surrogate pair", "\xFF\xFE" "A\0\xA7\0\x3C\xD8\x0E\xDF"s, "A§\xF0\x9F\x8C\x8E"},
      {"UTF-16 BE", "\xFE\xFF\0A\x04\x16"s, "AЖ"},
      {"UTF-16 lone surrogate and odd byte", "\xFF\xFE\x00\xD8" "A\0" "B"s, "\xEF\xBF\xBD" "A\xEF\xBF\xBD"},
      {"UTF-32 LE", "\xFF\xFE\0\0" "A\0\0\0\x0E\xF3\x01\0"s, "A\xF0\x9F\x8C\x8E"},
      {"UTF-32 BE", "\0\0\xFE\xFF\0\0\0A"s, "A"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(BodyText(c.bytes), c.text) << c.name;
}

}  // namespace
}  // namespace kerrow
