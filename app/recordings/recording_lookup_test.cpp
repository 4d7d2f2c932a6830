/*
 * Checks the path from typed text to code, address, local name and request form. Most tests run a
 * table of inputs through the functions and compare plain strings. Bases of several lengths show
 * that the local name depends on the base passed in and not on a fixed offset.
 */
#include "recordings/recording_lookup.h"

#include <gtest/gtest.h>

namespace kerrow {
namespace {

const std::string kBase = "https://recordings.example.test/kerrow-recording-store/";  // 55 characters

TEST(RecordingLookupTest, TypedTextsGiveTheCodeThatRemains) {
  struct Case {
    std::string typed;
    std::string code;  // "" when no known code remains
  };
  const Case cases[] = {
      {"304", "304"},
      {"050", "50"},
      {"50", "50"},
      {"0050", ""},  // one pass: "050" stays
      {" 3 0 4 ", "304"},
      {"\xC2\xA7" "120", "120"},
      {"?2$1&6", "216"},
      {"0 50", "50"},  // removals first, then the leading zero
      {"\xC2\xA7" "050", "50"},
      {"0" "\xC2\xA7" "50", "50"},
      {"3\t04", ""},  // tabs are not spaces
      {"3O4", ""},    // a letter O
      {"0304", ""},
      {"304a", ""},
      {"", ""},
      {"  ", ""},
      {"999", ""},
  };
  for (const auto& c : cases) {
    std::string code = NormaliseRecordingCode(c.typed);
    // NormaliseRecordingCode returns whatever text is left, known or not, so IsRecordingCode
    // decides here; a leftover such as "3O4" counts as "".
    EXPECT_EQ(IsRecordingCode(code) ? code : std::string(), c.code) << '"' << c.typed << '"';
  }
  for (const char* code : {"50", "115", "120", "196", "204", "206", "213", "216", "270", "304", "311"}) {
    EXPECT_TRUE(IsRecordingCode(code)) << code;
  }
}

TEST(RecordingLookupTest, AddressesCarryTheSectionSignOnlyInPolishAndEnglish) {
  // Guards the length that the short and empty names below depend on: 55 + 3 characters come
  // before a name.
  ASSERT_EQ(kBase.size(), 55u);
  // The literal is split after the sign because a hex escape takes in all hex digits that follow,
  // and would swallow the "304".
  EXPECT_EQ(RecordingAddress(kBase, "PL", "304"), kBase + "PL/\xC2\xA7" "304.mp4");
  EXPECT_EQ(RecordingAddress(kBase, "EN", "50"), kBase + "EN/\xC2\xA7" "50.mp4");
  for (const char* lang : {"DE", "RU", "ES", "FR", "IT", "UA", "BR"}) {
    EXPECT_EQ(RecordingAddress(kBase, lang, "304"), kBase + lang + "/304.mp4") << lang;
  }
  EXPECT_EQ(RequestAddress(RecordingAddress(kBase, "PL", "304")), kBase + "PL/%C2%A7304.mp4");
  // An address without the sign passes through unchanged.
  EXPECT_EQ(RequestAddress(kBase + "DE/304.mp4"), kBase + "DE/304.mp4");
}

TEST(RecordingLookupTest, LocalNameDropsTheBaseAddressOfAnyLength) {
  struct Case {
    std::string base;
    std::string lang;
    std::string code;
  };
  const Case cases[] = {
      {kBase, "PL", "304"},
      {kBase, "DE", "50"},
      {"http://127.0.0.1:8080/", "EN", "311"},
      {"http://127.0.0.1:41234/recordings/", "UA", "120"},
      {"https://a.b/", "FR", "206"},
      {"https://cdn.example.test/a/much/longer/path/to/the/recordings/of/the/game/", "BR", "213"},
  };
  // A round trip: the address built from base, language and code must give back just the code and
  // ".mp4", with or without a "§" in between.
  for (const auto& c : cases) {
    EXPECT_EQ(LocalVideoName(RecordingAddress(c.base, c.lang, c.code), c.base), c.code + ".mp4")
        << c.base << " " << c.lang;
  }
  // What would not be a file of the cache folder gives no name.
  EXPECT_EQ(LocalVideoName(kBase + "EN/", kBase), "");
  // Shorter than the part to be cut off, so the length check has to answer before substr, which
  // would throw for a start beyond the end.
  EXPECT_EQ(LocalVideoName("short", kBase), "");
  // What remains here is "../x.mp4", refused for its slash; the next case leaves a bare "..",
  // which has no slash and needs a check of its own.
  EXPECT_EQ(LocalVideoName(kBase + "EN/../x.mp4", kBase), "");
  EXPECT_EQ(LocalVideoName(kBase + "EN/..", kBase), "");
}

}  // namespace
}  // namespace kerrow
