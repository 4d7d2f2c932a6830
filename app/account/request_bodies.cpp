/*
 * Builds request bodies by joining fixed JSON text with escaped values. The body functions mark
 * their parts with Lit or Val, and Join runs JsonStringContent over the Val parts only. The
 * progress record is the exception and passes through unchanged.
 */
#include "account/request_bodies.h"

#include <initializer_list>

namespace kerrow {

namespace {

// Joins literal pieces and escaped values; `escaped` marks which is which.
struct Piece {
  // A view, so the text behind it must live until Join has copied it.
  std::string_view text;
  bool escaped;
};

// For text that is already valid JSON: a quotation mark passed this way would end the string
// early.
Piece Lit(std::string_view text) { return {text, false}; }
Piece Val(std::string_view text) { return {text, true}; }

std::string Join(std::initializer_list<Piece> pieces) {
  std::string body;
  for (const Piece& piece : pieces) body += piece.escaped ? JsonStringContent(piece.text) : std::string(piece.text);
  return body;
}

}  // namespace

std::string JsonStringContent(std::string_view value) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for control
    // characters in the comparison below.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += HEX[byte >> 4];
          out += HEX[byte & 0x0f];
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string LogInBody(std::string_view login, std::string_view password) {
  return Join({Lit("{\"login\": \""), Val(login), Lit("\",\"password\":\""), Val(password), Lit("\" }")});
}

std::string RegisterBody(bool newsletter, std::string_view name, std::string_view email,
                         std::string_view password, std::string_view lang) {
  // Sent as a quoted string, not as a JSON boolean.
  return Join({Lit("{\"newsletter\": \""), Lit(newsletter ? "True" : "False"),
               Lit("\",\"name\":\""), Val(name),
               Lit("\",\"email\":\""), Val(email),
               Lit("\",\"password\":\""), Val(password),
               Lit("\",\"lang\":\""), Val(lang), Lit("\" }")});
}

std::string PasswordResetBody(std::string_view email) {
  return Join({Lit("{\"email\": \""), Val(email), Lit("\"}")});
}

std::string DeleteUserBody(std::string_view id) {
  return Join({Lit("{\"id\": \""), Val(id), Lit("\"}")});
}

std::string LoadUserBody(std::string_view id) {
  return Join({Lit("{\"id\": \""), Val(id), Lit("\"}")});
}

// The record is JSON already; escaping it would break its quotation marks.
std::string SaveUserSettingsBody(std::string_view record) { return std::string(record); }

std::string FinishScenarioBody(std::string_view id, int scenario) {
  // Lit holds only a view, so the digits stay in a local until Join is done. Scenario 3 goes out
  // in quotes, as "3".
  const std::string number = std::to_string(scenario);
  return Join({Lit("{\"id\": \""), Val(id), Lit("\",\"scenario\": \""), Lit(number), Lit("\"}")});
}

std::string ResetCampaignBody(std::string_view id) {
  // This body has a space before the colon, unlike the other ID bodies.
  return Join({Lit("{\"id\" : \""), Val(id), Lit("\"}")});
}

}  // namespace kerrow
