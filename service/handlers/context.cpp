/*
 * Builds the error replies that handlers share and checks members of a parsed body. The member
 * checks follow one pattern: true with *out filled, or false with *error ready to be returned, so
 * that a handler can stop at the first bad member.
 */
#include "handlers/context.h"

namespace kerrow::handlers {

Reply ErrorReply(unsigned status, std::string_view code, const std::string& message) {
  return Reply{status, nlohmann::json{{"error", message}, {"code", code}}.dump()};
}

Reply StoreFailure(const Context& context, const char* step, const store::Status& status) {
  context.logError(std::string(step) + ": " + status.message());
  return ErrorReply(500, "internalError", "internal error, please try again");
}

bool StringMember(const nlohmann::json& body, const char* name, std::string* out, Reply* error) {
  auto it = body.find(name);
  if (it == body.end() || !it->is_string()) {
    *error = ErrorReply(400, "badRequest", std::string("\"") + name + "\" must be a string");
    return false;
  }
  *out = it->get<std::string>();
  return true;
}

bool IsPossibleId(std::string_view id) {
  // Length and bytes are all that is judged, so an empty id passes.
  if (id.size() > 64) return false;
  for (unsigned char c : id)
    if (c < 0x20 || c > 0x7e) return false;
  return true;
}

bool IdMember(const nlohmann::json& body, const char* name, std::string* out, Reply* error) {
  if (!StringMember(body, name, out, error)) return false;
  // *out already holds the refused text here, so callers must not use it after false.
  if (!IsPossibleId(*out)) {
    *error = ErrorReply(400, "idInvalid", std::string("\"") + name + "\" is no account id");
    return false;
  }
  return true;
}

}  // namespace kerrow::handlers
