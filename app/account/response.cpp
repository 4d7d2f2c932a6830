#include "account/response.h"

#include <nlohmann/json.hpp>

namespace kerrow {

namespace {

std::optional<std::string> TextMember(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

Response Response::FromBody(std::string_view body) {
  const nlohmann::json root = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  Response response;
  if (!root.is_object()) return response;
  response.isObject = true;
  response.error = TextMember(root, "error");
  response.name = TextMember(root, "name");
  response.id = TextMember(root, "id");
  response.code = TextMember(root, "code");
  return response;
}

}  // namespace kerrow
