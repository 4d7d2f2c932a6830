// The text table reader on any bytes: both readers must agree, every row
// must have its line, and every cell must type and print.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "text/csv_reader.h"

namespace {

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "fault: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  kerrow::CsvTable table = kerrow::CSVReader::ReadTable(text);
  if (table.rows.size() != table.lines.size()) Fault("a row without its line");
  if (kerrow::CSVReader::Read(text) != table.rows) Fault("Read and ReadTable differ");
  std::size_t lineCount = kerrow::CSVReader::SplitLines(text).size();
  if (lineCount == 0) Fault("no line at all");
  for (std::size_t i = 0; i < table.lines.size(); ++i) {
    if (table.lines[i] == 0 || table.lines[i] >= lineCount) Fault("a row on an impossible line");
    if (i > 0 && table.lines[i] <= table.lines[i - 1]) Fault("rows out of table order");
  }
  for (const auto& row : table.rows)
    for (const auto& [name, value] : row) (void)kerrow::CellText(value);
  (void)kerrow::CellText(kerrow::CSVReader::ConvertCell(text));
  return 0;
}
