/*
 * Turns semicolon-separated text into typed rows, and typed values back into text. ForEachRow
 * drives the reading for both Read and ReadTable, so their rows agree: SplitLines cuts the data,
 * SplitCells cuts a line, and ConvertCell cleans and types a cell. The splitters return views into
 * the caller's buffer, which must outlive them, while finished rows and headers own their strings.
 * CellText goes the other way, through FloatText for floats.
 */
#include "text/csv_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>

namespace kerrow {

// The scanners below do not run these two patterns. They state the rules that SplitCells and
// SplitLines follow by hand, so a change to one side needs the same change to the other.
const char* const CSVReader::SPLIT_RE = ";(?=(?:[^\"]*\"[^\"]*\")*(?![^\"]*\"))";
const char* const CSVReader::LINE_SPLIT_RE = "\\r\\n|\\n\\r|\\n|\\r";

namespace {

constexpr char kQuote = CSVReader::TRIM_CHARS[0];

bool IsWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Strips the whole run of quotes at both ends, not one pair, and gives an empty view for text that
// is all quotes or empty. The result points into `s`.
std::string_view TrimQuotes(std::string_view s) {
  std::size_t first = s.find_first_not_of(kQuote);
  if (first == std::string_view::npos) return {};
  std::size_t last = s.find_last_not_of(kQuote);
  return s.substr(first, last - first + 1);
}

// Left to right, without overlaps, as string replacement commonly goes:
// four quotes give two.
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(s.size());
  std::size_t at = 0;
  while (true) {
    std::size_t found = s.find(from, at);
    if (found == std::string_view::npos) break;
    out.append(s.substr(at, found - at));
    out.append(to);
    at = found + from.size();
  }
  out.append(s.substr(at));
  return out;
}

// The order matters: "\n" becomes a line break before stray backslashes go,
// and quotes exposed by either step are stripped again.
std::string CleanCell(std::string_view raw) {
  // Most cells hold neither quotes nor backslashes, and no step touches them.
  if (std::none_of(raw.begin(), raw.end(), [](char c) { return c == kQuote || c == '\\'; })) {
    return std::string(raw);
  }
  std::string text = ReplaceAll(TrimQuotes(raw), "\\n", "\n");
  text = std::string(TrimQuotes(text));
  text = ReplaceAll(text, "\\", "");
  // For the cell \"a\" the first trim takes the last quote, dropping the backslashes leaves "a,
  // and this trim leaves a. The copy is made before the assignment because the view points into
  // `text`.
  text = std::string(TrimQuotes(text));
  return ReplaceAll(text, "\"\"", "\"");
}

std::optional<std::int32_t> ParseInteger(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n && IsWhite(s[i])) ++i;
  bool negative = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == n || !IsDigit(s[i])) return std::nullopt;
  // Magnitude of INT32_MIN; anything above fails early, so no overflow here.
  constexpr std::int64_t kLimit = 2147483648LL;
  std::int64_t value = 0;
  for (; i < n && IsDigit(s[i]); ++i) {
    value = value * 10 + (s[i] - '0');
    if (value > kLimit) return std::nullopt;
  }
  while (i < n && IsWhite(s[i])) ++i;
  if (i != n) return std::nullopt;
  if (negative) value = -value;
  // 2147483648 passes the limit in the loop because it fits with a minus sign. Without one it is
  // turned away here, and ConvertCell tries it as a float.
  if (value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// Copies mantissa and exponent into `plain` without the sign and the commas, and lets from_chars
// round it. For "-1,000.5" `plain` is "1000.5"; the sign is put back at the end, which also keeps
// -0.0 negative.
std::optional<float> ParseFloat(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n && IsWhite(s[i])) ++i;
  bool negative = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // Rebuilt without group separators for from_chars.
  std::string plain;
  // `digits` demands a mantissa digit, `nonZero` tells a written zero from an underflow, and
  // `decimal` bars a second point and commas in the fraction.
  bool digits = false, nonZero = false, decimal = false;
  for (; i < n; ++i) {
    const char c = s[i];
    if (IsDigit(c)) {
      digits = true;
      nonZero = nonZero || c != '0';
      plain += c;
    } else if (c == '.' && !decimal) {
      decimal = true;
      plain += c;
    } else if (c == ',' && digits && !decimal) {
      // group separator: allowed anywhere in the integer part after a digit
    } else {
      break;
    }
  }
  if (!digits) return std::nullopt;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    // An exponent marker without digits is not consumed, so it fails below.
    std::size_t j = i + 1;
    std::string exponent = "e";
    if (j < n && (s[j] == '+' || s[j] == '-')) exponent += s[j++];
    if (j < n && IsDigit(s[j])) {
      while (j < n && IsDigit(s[j])) exponent += s[j++];
      plain += exponent;
      i = j;
    }
  }
  while (i < n && IsWhite(s[i])) ++i;
  if (i != n) return std::nullopt;
  if (plain.front() == '.') plain.insert(plain.begin(), '0');
  float value = 0;
  auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (ec != std::errc() || end != plain.data() + plain.size()) return std::nullopt;
  // Zero is accepted when the mantissa was written as zero: 0.00 is a float, while 1e-50 stays
  // text.
  if (std::isinf(value) || (nonZero && value == 0)) return std::nullopt;
  return negative ? -value : value;
}

template <typename OnRow>
void ForEachRow(std::string_view data, std::vector<std::string>& header, OnRow onRow) {
  const std::vector<std::string_view> lines = CSVReader::SplitLines(data);
  // Returns before the header is filled, so a table of one line leaves the header empty too.
  if (lines.size() <= 1) return;
  for (std::string_view name : CSVReader::SplitCells(lines[0])) header.emplace_back(name);
  for (std::size_t line = 1; line < lines.size(); ++line) {
    const std::vector<std::string_view> cells = CSVReader::SplitCells(lines[line]);
    // The raw cell is tested, so a first cell of two quotes keeps its row although it cleans to
    // empty text. Blank lines go here too, including the one after a final line break.
    if (cells.empty() || cells[0].empty()) continue;
    CsvRow row;
    for (std::size_t j = 0; j < header.size() && j < cells.size(); ++j) {
      // Assignment: a repeated header name keeps the later column.
      row.insert_or_assign(header[j], CSVReader::ConvertCell(cells[j]));
    }
    onRow(line, std::move(row));
  }
}

}  // namespace

std::vector<std::string_view> CSVReader::SplitLines(std::string_view data) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < data.size()) {
    const char c = data[i];
    if (c != '\r' && c != '\n') {
      ++i;
      continue;
    }
    lines.push_back(data.substr(start, i - start));
    // Two break characters form one break only when they differ: CR LF is one, while LF LF is two
    // with an empty line between.
    const bool pair = i + 1 < data.size() && (data[i + 1] == '\r' || data[i + 1] == '\n') &&
                      data[i + 1] != c;
    i += pair ? 2 : 1;
    start = i;
  }
  lines.push_back(data.substr(start));
  return lines;
}

std::vector<std::string_view> CSVReader::SplitCells(std::string_view line) {
  // A semicolon separates iff an even number of quotes follows it on the
  // line; counting from the total keeps this one pass.
  std::size_t quotesAfter = 0;
  for (char c : line) quotesAfter += c == kQuote;
  std::vector<std::string_view> cells;
  std::size_t start = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == kQuote) {
      // In x;"y;z the count starts at 1, so the first semicolon is kept as text. Past the quote it
      // is 0 and the second one splits, giving x;"y and z.
      --quotesAfter;
    } else if (line[i] == ';' && quotesAfter % 2 == 0) {
      cells.push_back(line.substr(start, i - start));
      start = i + 1;
    }
  }
  cells.push_back(line.substr(start));
  return cells;
}

CellValue CSVReader::ConvertCell(std::string_view raw) {
  std::string text = CleanCell(raw);
  // The integer is tried first, since ParseFloat would accept the same digits. Text that is
  // neither comes back cleaned but with its white space.
  if (auto integer = ParseInteger(text)) return *integer;
  if (auto real = ParseFloat(text)) return *real;
  return text;
}

std::vector<CsvRow> CSVReader::Read(std::string_view data) {
  std::vector<CsvRow> rows;
  std::vector<std::string> header;
  ForEachRow(data, header, [&](std::size_t, CsvRow&& row) { rows.push_back(std::move(row)); });
  return rows;
}

CsvTable CSVReader::ReadTable(std::string_view data) {
  CsvTable table;
  ForEachRow(data, table.header, [&](std::size_t line, CsvRow&& row) {
    table.rows.push_back(std::move(row));
    table.lines.push_back(line);
  });
  return table;
}

namespace {

// General format of the shortest round-trip digits: positional while the
// decimal exponent lies in [-5, 9), else d.dddE+XX with at least two
// exponent digits.
std::string FloatText(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  std::string out;
  // signbit rather than a comparison, since -0 is not less than 0 and must print its sign.
  if (std::signbit(value)) out += '-';
  value = std::fabs(value);
  if (value == 0) return out + "0";

  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::string_view exponentText = sci.substr(e + 1);
  // from_chars takes a minus sign but no plus.
  if (exponentText.front() == '+') exponentText.remove_prefix(1);
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

  // Digits never exceed nine for a float, so the positional limit is nine.
  constexpr int kMaxDigits = 9;
  const int scale = exponent + 1;  // value = 0.digits * 10^scale
  // 0.0001 has scale -3 and stays positional, 0.00001 has -4 and prints 1E-05. At the other end
  // 100000000 has 9 and stays, 1000000000 has 10 and prints 1E+09.
  if (scale > kMaxDigits || scale < -3) {
    out += digits[0];
    if (digits.size() > 1) out += '.' + digits.substr(1);
    out += exponent < 0 ? "E-" : "E+";
    std::string magnitude = std::to_string(exponent < 0 ? -exponent : exponent);
    if (magnitude.size() < 2) magnitude.insert(magnitude.begin(), '0');
    return out + magnitude;
  }
  if (scale <= 0) {
    // 0.00012 has digits 12 and scale -3, so three zeros follow the point.
    return out + "0." + std::string(static_cast<std::size_t>(-scale), '0') + digits;
  }
  const auto whole = static_cast<std::size_t>(scale);
  if (digits.size() <= whole) return out + digits + std::string(whole - digits.size(), '0');
  return out + digits.substr(0, whole) + '.' + digits.substr(whole);
}

}  // namespace

std::string CellText(const CellValue& v) {
  if (const auto* integer = std::get_if<std::int32_t>(&v)) return std::to_string(*integer);
  if (const auto* real = std::get_if<float>(&v)) return FloatText(*real);
  return std::get<std::string>(v);
}

}  // namespace kerrow
