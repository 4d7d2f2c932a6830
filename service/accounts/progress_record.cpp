#include "accounts/progress_record.h"

#include <array>
#include <string_view>

namespace kerrow::accounts {
namespace {

using nlohmann::json;

enum class Shape { kText, kSet, kPuzzle };

// True when `value` is null or an object whose only member `type` holds a
// string (for "SS" also an array of strings, the database's own set form).
bool IsTyped(const json& value, std::string_view type) {
  if (value.is_null()) return true;
  if (!value.is_object() || value.size() != 1) return false;
  auto it = value.find(type);
  if (it == value.end()) return false;
  if (it->is_null() || it->is_string()) return true;
  if (type == "SS" && it->is_array()) {
    for (const json& item : *it)
      if (!item.is_string()) return false;
    return true;
  }
  return false;
}

bool IsPuzzle(const json& value) {
  static constexpr std::array<std::string_view, 5> kColours = {"green", "yellow", "red", "blue",
                                                               "black"};
  if (value.is_null()) return true;
  if (!value.is_object() || value.size() != 1) return false;
  auto m = value.find("M");
  if (m == value.end()) return false;
  if (m->is_null()) return true;
  if (!m->is_object()) return false;
  for (const auto& [colour, digit] : m->items()) {
    bool known = false;
    for (std::string_view c : kColours) known = known || colour == c;
    if (!known || !IsTyped(digit, "S")) return false;
  }
  return true;
}

// The member's shape, or false when the name is not a record member.
bool ShapeOf(const std::string& name, Shape* shape) {
  if (name == "scenarioID" || name == "missionFinished") {
    *shape = Shape::kText;
    return true;
  }
  if (name.size() == 7 && name.starts_with("Action") && name[6] >= '1' && name[6] <= '4') {
    *shape = Shape::kSet;
    return true;
  }
  for (int i = 0; i <= 10; ++i) {
    if (name == "Puzzle" + std::to_string(i)) {
      *shape = Shape::kPuzzle;
      return true;
    }
    if (name == "puzzle" + std::to_string(i) + "lead") {
      *shape = Shape::kText;
      return true;
    }
  }
  return false;
}

}  // namespace

bool CheckProgressRecord(const json& record, std::string* userId, std::string* error) {
  if (!record.is_object()) {
    *error = "the record must be a JSON object";
    return false;
  }
  auto id = record.find("userID");
  if (id == record.end() || !id->is_string() || id->get_ref<const std::string&>().empty()) {
    *error = "userID must be a non-empty string";
    return false;
  }
  for (const auto& [name, value] : record.items()) {
    if (name == "userID") continue;
    Shape shape;
    if (!ShapeOf(name, &shape)) {
      *error = "unknown member " + json(name).dump();
      return false;
    }
    bool fits = shape == Shape::kText  ? IsTyped(value, "S")
                : shape == Shape::kSet ? IsTyped(value, "SS")
                                       : IsPuzzle(value);
    if (!fits) {
      *error = "member " + json(name).dump() + " is not in its typed form";
      return false;
    }
  }
  *userId = id->get<std::string>();
  return true;
}

}  // namespace kerrow::accounts
