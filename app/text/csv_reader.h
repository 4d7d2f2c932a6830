#pragma once
// Reader of the semicolon-separated text table: header line, then one row
// per line, each cell cleaned of its quotes and typed as an integer, a float
// or a text. Stateless; safe to call from any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kerrow {

using CellValue = std::variant<std::int32_t, float, std::string>;
using CsvRow = std::map<std::string, CellValue, std::less<>>;

// A table with what a checker needs beside the rows.
struct CsvTable {
  std::vector<std::string> header;  // column names as they stand, in order
  std::vector<CsvRow> rows;         // exactly CSVReader::Read's rows
  std::vector<std::size_t> lines;   // 0-based line index of each row
};

struct CSVReader {
  // Cell separator: a semicolon followed by an even number of double quotes
  // up to the end of the line.
  static const char* const SPLIT_RE;
  // Line break: CR LF, LF CR, LF or CR, preferred in that order.
  static const char* const LINE_SPLIT_RE;
  static constexpr char TRIM_CHARS[] = "\"";

  // Rows of `data` in table order, keyed by header name; lines whose first
  // raw cell is empty are skipped. Empty for input of at most one line.
  // Linear in the size of `data`.
  //
  // Typing of a cleaned cell:
  // - integer: [white][+|-]digits[white], within 32 bits, where white is
  //   U+0009..U+000D or space;
  // - else float: [white][+|-]digits with ',' group separators after the
  //   first digit, optional '.' and fraction, optional e/E[+|-]digits,
  //   [white]; at least one mantissa digit; rounded to nearest;
  // - else text. "Infinity", "NaN" and the like stay text, and so does a
  //   number whose magnitude overflows a float or whose non-zero value
  //   underflows to zero: the cell then reads back as the translator wrote it.
  static std::vector<CsvRow> Read(std::string_view data);

  // Read, with the header and the line of each row.
  static CsvTable ReadTable(std::string_view data);

  // The lines of `data`, split at LINE_SPLIT_RE; at least one.
  static std::vector<std::string_view> SplitLines(std::string_view data);
  // The raw cells of `line`, split at SPLIT_RE; n separators give n + 1
  // cells, empty ones kept.
  static std::vector<std::string_view> SplitCells(std::string_view line);
  // A raw cell cleaned of quotes and escapes, then typed.
  static CellValue ConvertCell(std::string_view raw);
};

// Text of a cell value: an integer in decimal, a float as the shortest text
// that reads back to it (1.5, 2, 1E+09, 1E-05, -0), a text as itself.
std::string CellText(const CellValue& v);

}  // namespace kerrow
