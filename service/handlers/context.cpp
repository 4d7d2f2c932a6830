#include "handlers/context.h"

namespace kerrow::handlers {

Reply ErrorReply(unsigned status, const std::string& message) {
  return Reply{status, nlohmann::json{{"error", message}}.dump()};
}

Reply StoreFailure(const Context& context, const char* step, const store::Status& status) {
  context.logError(std::string(step) + ": " + status.message());
  return ErrorReply(500, "internal error, please try again");
}

bool StringMember(const nlohmann::json& body, const char* name, std::string* out, Reply* error) {
  auto it = body.find(name);
  if (it == body.end() || !it->is_string()) {
    *error = ErrorReply(400, std::string("\"") + name + "\" must be a string");
    return false;
  }
  *out = it->get<std::string>();
  return true;
}

}  // namespace kerrow::handlers
