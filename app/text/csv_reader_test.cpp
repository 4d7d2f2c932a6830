/*
 * Checks the reader in two ways. Tables of cases pin what whole inputs, single cells and printed
 * values come to, with Describe spelling out kind and text when a case fails. The two splitters
 * are also run on random text against RegexSplit with the patterns published by CSVReader, which
 * ties the hand-written scans to those patterns. The seeds are fixed, so a run can be repeated
 * with the same library.
 */
#include "text/csv_reader.h"

#include <cmath>
#include <limits>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kerrow {
namespace {

using Entries = std::vector<std::pair<std::string, CellValue>>;

CsvRow Row(const Entries& entries) {
  CsvRow row;
  for (const auto& [name, value] : entries) row.insert_or_assign(name, value);
  return row;
}

// kKinds is indexed by the variant's index, so its order must follow the alternatives of
// CellValue. The kind is printed because integer 7 and text 7 would look the same otherwise.
std::string Describe(const CellValue& v) {
  static const char* const kKinds[] = {"integer", "float", "text"};
  return std::string(kKinds[v.index()]) + " \"" + CellText(v) + "\"";
}

// Columns come out sorted by name, as CsvRow is an ordered map, and not in the order of the
// header.
std::string Describe(const std::vector<CsvRow>& rows) {
  std::string out;
  for (const CsvRow& row : rows) {
    out += "{";
    for (const auto& [name, value] : row) out += " " + name + "=" + Describe(value);
    out += " }\n";
  }
  return out;
}

struct ReadCase {
  const char* name;
  std::string data;
  std::vector<CsvRow> rows;
};

TEST(CsvReaderTest, ReadsTablesAsWritten) {
  // The case with doubled quotes is the least obvious: its cell starts with one quote and ends
  // with three, and the trim takes all four. That leaves He said ""hi, whose inner pair then
  // collapses to one quote, so the expected text has no quote at its end.
  const std::vector<ReadCase> cases = {
      {"empty input", "", {}},
      {"header only", "Key;EN", {}},
      {"header only with line break", "Key;EN\n", {}},
      {"final line break adds no row", "Key;EN\nk;v\n", {Row({{"Key", "k"}, {"EN", "v"}})}},
      {"line starting with a separator is skipped",
       "Key;EN\n;text\nk;v",
       {Row({{"Key", "k"}, {"EN", "v"}})}},
      {"LF CR is one break", "Key\na\n\rb", {Row({{"Key", "a"}}), Row({{"Key", "b"}})}},
      {"CR LF CR LF holds an empty line",
       "Key\na\r\n\r\nb",
       {Row({{"Key", "a"}}), Row({{"Key", "b"}})}},
      {"lone CR breaks", "Key\ra\rb", {Row({{"Key", "a"}}), Row({{"Key", "b"}})}},
      {"LF LF holds an empty line", "Key\n\na", {Row({{"Key", "a"}})}},
      {"quoted cell holds a semicolon",
       "Key;EN\n\"a;b\";c",
       {Row({{"Key", "a;b"}, {"EN", "c"}})}},
      {"unpaired quote hides the separator before it",
       "Key;EN\nx;\"y;z",
       {Row({{"Key", "x;\"y"}, {"EN", "z"}})}},
      {"end quotes stripped before doubled quotes collapse",
       "Key;EN\nk;\"He said \"\"hi\"\"\"",
       {Row({{"Key", "k"}, {"EN", "He said \"hi"}})}},
      {"inner single quotes stay",
       "Key;EN\nk;a\"b\"c",
       {Row({{"Key", "k"}, {"EN", "a\"b\"c"}})}},
      {"backslash n is a line break",
       "Key;EN\nk;line1\\nline2",
       {Row({{"Key", "k"}, {"EN", "line1\nline2"}})}},
      {"other backslashes vanish", "Key;EN\nk;C:\\dir", {Row({{"Key", "k"}, {"EN", "C:dir"}})}},
      {"quotes exposed by a removed backslash are stripped",
       "Key;EN\nk;\\\"a\\\"",
       {Row({{"Key", "k"}, {"EN", "a"}})}},
      {"white space is kept", "Key;EN\nk; a b ", {Row({{"Key", "k"}, {"EN", " a b "}})}},
      {"numbers are typed",
       "Key;A;B;C;D;E\n007;-3; 12 ;1.5;;x",
       {Row({{"Key", 7}, {"A", -3}, {"B", 12}, {"C", 1.5f}, {"D", ""}, {"E", "x"}})}},
      {"short row has only its leading columns",
       "Key;EN;PL;DE\nk;v",
       {Row({{"Key", "k"}, {"EN", "v"}})}},
      {"cells beyond the header are dropped",
       "Key;EN\nk;v;extra;more",
       {Row({{"Key", "k"}, {"EN", "v"}})}},
      {"trailing separator gives an empty cell", "Key;EN\nk;", {Row({{"Key", "k"}, {"EN", ""}})}},
      {"repeated header name keeps the later column",
       "Key;EN;EN\nk;first;second",
       {Row({{"Key", "k"}, {"EN", "second"}})}},
      {"first cell of two quotes is not empty",
       "Key;EN\n\"\";v",
       {Row({{"Key", ""}, {"EN", "v"}})}},
      {"header names stand as written",
       "\"Key\"; EN ;7\nk;v;w",
       {Row({{"\"Key\"", "k"}, {" EN ", "v"}, {"7", "w"}})}},
      {"UTF-8 passes through",
       "Key;RU\nk;\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82",
       {Row({{"Key", "k"}, {"RU", "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"}})}},
  };
  for (const ReadCase& c : cases) {
    const std::vector<CsvRow> rows = CSVReader::Read(c.data);
    // Variants are equal only when they hold the same alternative, so a 12 read as text fails
    // against the integer 12.
    EXPECT_EQ(rows, c.rows) << c.name << "\nread:\n" << Describe(rows) << "expected:\n"
                            << Describe(c.rows);
  }
}

TEST(CsvReaderTest, ReadTableKeepsHeaderAndLineOfEachRow) {
  // By line index: 0 is the header, 1 holds a, 2 is blank, 3 starts with a separator, 4 holds b,
  // and 5 is the empty piece after the last break. Rows come from 1 and 4.
  const CsvTable table = CSVReader::ReadTable("Key;EN;EN\r\na;1\r\n\r\n;skipped\r\nb;2\r\n");
  // The header keeps the repeated EN, although a row can hold that name once.
  EXPECT_THAT(table.header, testing::ElementsAre("Key", "EN", "EN"));
  EXPECT_THAT(table.lines, testing::ElementsAre(1u, 4u));
  EXPECT_EQ(table.rows, CSVReader::Read("Key;EN;EN\r\na;1\r\n\r\n;skipped\r\nb;2\r\n"));
}

struct ConvertCase {
  const char* raw;
  CellValue value;
};

TEST(CsvReaderTest, ConvertsCellsLikeInvariantNumberParsing) {
  // The sign of zero depends on the kind: "-0" is an integer and loses it, "-0.0" is a float and
  // keeps it. In "1,,2," the commas all follow a digit and are dropped, giving 12, while ",5"
  // starts with one and stays text.
  const std::vector<ConvertCase> cases = {
      // integers: white space, one leading sign, decimal digits, 32 bits
      {"0", 0},
      {"+5", 5},
      {"-0", 0},
      {"007", 7},
      {"\t 12 \v", 12},
      {"12\\n", 12},  // the escape becomes a trailing line feed
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      // beyond 32 bits the float parse takes over
      {"2147483648", 2147483648.0f},
      {"-99999999999", -99999999999.0f},
      // floats
      {"1.5", 1.5f},
      {" -1.25 ", -1.25f},
      {".5", 0.5f},
      {"5.", 5.0f},
      {"1e5", 100000.0f},
      {"1E-3", 0.001f},
      {"2.5e+2", 250.0f},
      {"1,000", 1000.0f},
      {"1,000.5", 1000.5f},
      {"1,,2,", 12.0f},
      {"-0.0", -0.0f},
      {"0e99999999999", 0.0f},
      {"1e-40", 1e-40f},  // subnormal, still in range
      {"3.4028235e38", 3.4028235e38f},
      {"0.1000000000000000000000000000001", 0.1f},
      // texts
      {"", std::string("")},
      {" ", std::string(" ")},
      {"-", std::string("-")},
      {"+-1", std::string("+-1")},
      {"- 5", std::string("- 5")},
      {"1 2", std::string("1 2")},
      {".", std::string(".")},
      {",5", std::string(",5")},
      {"1.2,3", std::string("1.2,3")},
      {"1.2.3", std::string("1.2.3")},
      {"1e", std::string("1e")},
      {"1e+", std::string("1e+")},
      {"e5", std::string("e5")},
      {"0x10", std::string("0x10")},
      {"1.5f", std::string("1.5f")},
      {"\xef\xbc\x91", std::string("\xef\xbc\x91")},  // fullwidth digit one
      {"Infinity", std::string("Infinity")},
      {"-Infinity", std::string("-Infinity")},
      {"infinity", std::string("infinity")},
      {"NaN", std::string("NaN")},
      {"nan", std::string("nan")},
      {"1e39", std::string("1e39")},
      {"-1e39", std::string("-1e39")},
      {"1e-50", std::string("1e-50")},
  };
  for (const ConvertCase& c : cases) {
    const CellValue value = CSVReader::ConvertCell(c.raw);
    EXPECT_EQ(value.index(), c.value.index()) << '"' << c.raw << "\" gave " << Describe(value);
    // The kinds must agree before the std::get below, which throws on another alternative. On a
    // mismatch the else branch reports the two values as well.
    if (const auto* real = std::get_if<float>(&value); real && value.index() == c.value.index()) {
      const float expected = std::get<float>(c.value);
      EXPECT_EQ(*real, expected) << c.raw;
      // -0.0f equals 0.0f, so the sign needs its own check.
      EXPECT_EQ(std::signbit(*real), std::signbit(expected)) << c.raw;
    } else {
      EXPECT_EQ(value, c.value) << '"' << c.raw << "\" gave " << Describe(value);
    }
  }
}

TEST(CsvReaderTest, CellTextPrintsShortestRoundTrip) {
  // 123456789.0f is stored as 123456792. Its shortest digits that read back are 12345679, and one
  // zero fills the ninth place, hence 123456790. The cases around 1e9f and 1e-5f sit on both sides
  // of the switch to an exponent.
  const std::vector<std::pair<CellValue, std::string>> cases = {
      {7, "7"},
      {-3, "-3"},
      {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
      {1.5f, "1.5"},
      {2.0f, "2"},
      {0.1f, "0.1"},
      {0.3f, "0.3"},
      {1.0f / 3.0f, "0.33333334"},
      {-1234.5f, "-1234.5"},
      {100000.0f, "100000"},
      {16777216.0f, "16777216"},
      {100000000.0f, "100000000"},
      {123456789.0f, "123456790"},
      {1e9f, "1E+09"},
      {2147483648.0f, "2.1474836E+09"},
      {3.4028235e38f, "3.4028235E+38"},
      {0.0001f, "0.0001"},
      {0.00012f, "0.00012"},
      {1e-5f, "1E-05"},
      {1.5e-5f, "1.5E-05"},
      {std::numeric_limits<float>::denorm_min(), "1E-45"},
      {0.0f, "0"},
      {-0.0f, "-0"},
      {std::string("1.50"), "1.50"},
      {std::string(""), ""},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(CellText(value), text) << Describe(value);
  // Through the reader: a translator's "1.50" is a float and reads "1.5".
  EXPECT_EQ(CellText(CSVReader::Read("Key;EN\nk;1.50")[0].at("EN")), "1.5");
}

// What a regex split gives: every match separates, empty pieces kept.
std::vector<std::string> RegexSplit(const std::string& text, const std::regex& re) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
       ++it) {
    // position() counts from the start of `text`, not from the previous match, so `start` has to
    // be subtracted.
    pieces.push_back(text.substr(start, static_cast<std::size_t>(it->position()) - start));
    start = static_cast<std::size_t>(it->position() + it->length());
  }
  // Added even when empty, so n matches give n + 1 pieces, as the splitters do.
  pieces.push_back(text.substr(start));
  return pieces;
}

std::vector<std::string> Strings(const std::vector<std::string_view>& views) {
  return {views.begin(), views.end()};
}

// Lengths run from 0 to `maxLength` inclusive, so empty text can come up too. `alphabet` must not
// be empty, as its size minus one would wrap.
std::string RandomText(std::mt19937& random, std::string_view alphabet, std::size_t maxLength) {
  std::uniform_int_distribution<std::size_t> length(0, maxLength);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string text(length(random), ' ');
  for (char& c : text) c = alphabet[pick(random)];
  return text;
}

TEST(CsvReaderTest, CellSplitMatchesTheSeparatorRegex) {
  const std::regex separator(CSVReader::SPLIT_RE, std::regex::ECMAScript);
  std::mt19937 random(20240611);
  for (int i = 0; i < 6000; ++i) {
    // The alphabet holds a backslash and the letter n but no real line break, as SplitCells gets
    // one line at a time. With six characters, quotes and semicolons are frequent, and both odd
    // and even counts turn up.
    const std::string line = RandomText(random, "a;\"\\n ", 24);
    ASSERT_EQ(Strings(CSVReader::SplitCells(line)), RegexSplit(line, separator)) << line;
  }
}

TEST(CsvReaderTest, LineSplitMatchesTheLineBreakRegex) {
  const std::regex lineBreak(CSVReader::LINE_SPLIT_RE, std::regex::ECMAScript);
  std::mt19937 random(7);
  for (int i = 0; i < 3000; ++i) {
    // Two of the three characters are breaks, so mixed runs are common. LF CR LF, for one, must
    // split as a pair and then a single LF.
    const std::string data = RandomText(random, "a\r\n", 24);
    ASSERT_EQ(Strings(CSVReader::SplitLines(data)), RegexSplit(data, lineBreak))
        << testing::PrintToString(data);
  }
}

}  // namespace
}  // namespace kerrow
