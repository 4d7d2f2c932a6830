// The password-reset page's inputs: the query of the GET and the form of
// the POST, decoded and answered by the real handlers on a real store. The
// page must come out as HTML with every piece of input escaped.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "handlers/reset_page.h"
#include "service_world.h"

namespace {

[[noreturn]] void Fault(const char* what, std::string_view detail) {
  std::fprintf(stderr, "fault: %s\n%.2000s\n", what, std::string(detail).c_str());
  std::abort();
}

void CheckEscaped(std::string_view escaped) {
  for (char c : escaped)
    if (c == '<' || c == '>' || c == '"' || c == '\'') Fault("unescaped HTML", escaped);
}

// Pages the handlers give without any client text in them: a value that
// only repeats their own markup is no leak.
const std::vector<std::string>& PlainPages(kerrow::handlers::Context& context) {
  static const std::vector<std::string> pages = [&context] {
    std::vector<std::string> out;
    for (const char* form : {"", "token=", "token=0&password=0&confirm=1",
                             "token=0&password=password1&confirm=password1"}) {
      out.push_back(kerrow::handlers::ShowResetPage(context, form).body);
      out.push_back(kerrow::handlers::SubmitResetPage(context, form).body);
    }
    return out;
  }();
  return pages;
}

bool InPlainPage(kerrow::handlers::Context& context, const std::string& value) {
  for (const auto& page : PlainPages(context))
    if (page.find(value) != std::string::npos) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto form = kerrow::handlers::DecodeForm(text);
  for (const auto& [name, value] : form) {
    CheckEscaped(kerrow::handlers::EscapeHtml(name));
    CheckEscaped(kerrow::handlers::EscapeHtml(value));
  }
  auto& world = kerrow::fuzz::World();
  auto& context = world.context();
  world.RenewResetToken();
  for (const auto& reply : {kerrow::handlers::ShowResetPage(context, text),
                            kerrow::handlers::SubmitResetPage(context, text)}) {
    if (reply.status < 200 || reply.status > 599) Fault("status out of range", reply.body);
    // Nothing the client sent may reach the page unescaped.
    for (const auto& [name, value] : form)
      if (value.size() > 3 && value.find_first_of("<>\"'") != std::string::npos &&
          reply.body.find(value) != std::string::npos && !InPlainPage(context, value))
        Fault("input reached the page unescaped", value);
  }
  return 0;
}
