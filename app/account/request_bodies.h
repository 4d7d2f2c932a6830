#pragma once
// The paths of the account service and the request bodies its eight
// operations post. Each body is built character for character, spacing
// included, since the service reads exactly these texts; every value is
// escaped as the content of a JSON string, so a body is always one JSON
// object that holds the values as given.
//
// Pure functions; any thread.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace kerrow {

enum class AccountOperation : std::size_t {
  LogIn,
  RegisterKSO,
  PasswordReset,
  DeleteUser,
  LoadUser,
  SaveUserSettings,
  FinishScenario,
  ResetCampaign,
};

// Path of each operation under the account service base address, indexed
// by AccountOperation.
inline constexpr std::array<std::string_view, 8> ACCOUNT_PATHS = {
    "/userlogin/korbanuserlogin",      // LogIn
    "/userlogin/korbannuserregister",  // RegisterKSO
    "/userlogin/korbanreset",          // PasswordReset
    "/test/deleteuser",                // DeleteUser
    "/prod/loaduser",                  // LoadUser
    "/prod/saveusersettings",          // SaveUserSettings
    "/userlogin/finishscenario",       // FinishScenario
    "/userlogin/resetcampaign",        // ResetCampaign
};

constexpr std::string_view AccountPath(AccountOperation operation) {
  return ACCOUNT_PATHS[static_cast<std::size_t>(operation)];
}

// `value` as the content of a JSON string (without the enclosing quotes):
// quotation mark and reverse solidus get a reverse solidus, U+0000..U+001F
// become \b \f \n \r \t or \u00xx; every other byte, non-ASCII UTF-8
// included, is kept as it is.
std::string JsonStringContent(std::string_view value);

std::string LogInBody(std::string_view login, std::string_view password);
// `lang` is the language code, e.g. "EN"; newsletter goes out as "True" or "False".
std::string RegisterBody(bool newsletter, std::string_view name, std::string_view email,
                         std::string_view password, std::string_view lang);
std::string PasswordResetBody(std::string_view email);
std::string DeleteUserBody(std::string_view id);
std::string LoadUserBody(std::string_view id);
// The serialised progress record, sent unchanged.
std::string SaveUserSettingsBody(std::string_view record);
// `scenario` is the mission number (1..4), written in decimal.
std::string FinishScenarioBody(std::string_view id, int scenario);
std::string ResetCampaignBody(std::string_view id);

}  // namespace kerrow
