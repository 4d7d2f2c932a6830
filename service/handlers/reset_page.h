#pragma once

#include <map>
#include <string>
#include <string_view>

#include "handlers/context.h"

namespace kerrow::handlers {

// The path of the password-reset page; the mail links to it.
inline constexpr std::string_view kResetPagePath = "/reset-password";

// The mail with the reset link for `token`, in the account's language.
mail::Message ResetMail(const store::Account& account, const std::string& publicUrl,
                        const std::string& token);

// GET of the page: the form for a valid token (in the account's language,
// English where there is no translation), else a page saying the link no
// longer works. `query` is the part of the target after "?".
Reply ShowResetPage(Context& context, std::string_view query);

// POST of the form (application/x-www-form-urlencoded: token, password,
// confirm): sets the new password and spends the token.
Reply SubmitResetPage(Context& context, std::string_view formBody);

// Decodes "a=1&b=%20x+y" into its pairs; malformed escapes are kept as
// written. A repeated name keeps its first value.
std::map<std::string, std::string> DecodeForm(std::string_view text);

// `text` with &, <, >, " and ' escaped for HTML.
std::string EscapeHtml(std::string_view text);

}  // namespace kerrow::handlers
