#pragma once
// The members of an account service answer that the completion steps read.

#include <optional>
#include <string>
#include <string_view>

namespace kerrow {

struct Response {
  // Each field is absent when the answer lacks the member, which is not the
  // same as an empty text. A member that is present but not a JSON string
  // (a number, null, an object) also reads as absent: the service sends
  // these as strings only, so anything else carries no usable text.
  std::optional<std::string> error;
  std::optional<std::string> name;
  std::optional<std::string> id;
  // The stable name of a refusal ("emailInvalid", "tooManyAttempts"), which
  // the app turns into a text in the player's language.
  std::optional<std::string> code;
  // False when the body is no JSON object (empty because nothing came, an
  // HTML error page, truncated JSON); the fields are then all absent.
  bool isObject = false;

  // Reads an answer body by member name; other members are ignored.
  static Response FromBody(std::string_view body);
};

}  // namespace kerrow
