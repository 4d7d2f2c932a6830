// The app's handling of a record text from the service: normalisation of
// set arrays, then parsing. A parsed record must print and read back to
// the same record.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "record/kc_item.h"

namespace {

[[noreturn]] void Fault(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fault: %s\n%.2000s\n", what, detail.c_str());
  std::abort();
}

void CheckRoundTrip(std::string_view text) {
  std::optional<kerrow::KCItem> item = kerrow::ParseKCItem(text);
  if (!item) return;
  std::string printed = kerrow::SerializeKCItem(*item);
  std::optional<kerrow::KCItem> again = kerrow::ParseKCItem(printed);
  if (!again) Fault("a printed record does not parse", printed);
  if (kerrow::SerializeKCItem(*again) != printed) Fault("a record changes when read back", printed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckRoundTrip(text);
  std::optional<std::string> normalised = kerrow::CorrrectJson(text);
  if (!normalised) return 0;
  if (text.find('[') == std::string_view::npos && *normalised != text)
    Fault("a text without [ changed", *normalised);
  CheckRoundTrip(*normalised);
  return 0;
}
