/*
 * Changes the user in memory and in the stored preferences together, so that the ID held here
 * matches the one kept for the next start.
 */
#include "core/game_state.h"

#include <nlohmann/json.hpp>

namespace kerrow {

namespace {
std::string StringMember(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return {};
  return it->get<std::string>();
}
}  // namespace

void GameState::SetUserID(const std::string& id) {
  userID = id;
  prefs_.SaveUserID(id);
}

void GameState::ForgetUser() {
  user.reset();
  SetUserID("");
}

bool GameState::SetUser(const std::string& json) {
  auto parsed = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  // Invalid JSON parses to a discarded value, which is no object either, so it leaves here too.
  if (!parsed.is_object()) return false;
  user = User{StringMember(parsed, "id"), StringMember(parsed, "name"), StringMember(parsed, "email")};
  userID = user->id;
  prefs_.SaveUserID(userID);
  return true;
}

}  // namespace kerrow
