#include "handlers/account_handlers.h"

#include "accounts/text_keys.h"
#include "handlers/reset_page.h"

namespace kerrow::handlers {
namespace {

using nlohmann::json;

// The app compares these bodies character for character.
constexpr const char* kAuthFailed = "{\"message\": \"Auth failed\"}";
constexpr const char* kUserNotFound = "{\"message\": \"user not found\"}";
constexpr const char* kDeletionSuccessful = "{\"message\": \"Deletion successful!\"}";

constexpr std::size_t kMaxName = 64;
constexpr std::size_t kMaxEmail = 254;
constexpr std::size_t kMaxPassword = 1024;
constexpr std::size_t kMinPasswordCharacters = 8;
constexpr std::size_t kMaxLang = 8;
constexpr int64_t kResetLinkSeconds = 3600;

Reply TooMany() { return ErrorReply(429, "tooManyAttempts", "too many attempts, please wait a while"); }

std::string_view AsciiTrim(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// Of two lookups, the first that found an account; else the first failure,
// else not found.
store::Status FirstFound(const store::Status& first, const store::Account& a, const store::Status& second,
                         const store::Account& b, store::Account* account) {
  if (first.ok()) {
    *account = a;
    return first;
  }
  if (second.ok()) {
    *account = b;
    return second;
  }
  return first.kind() != store::Status::Kind::kNotFound ? first : second;
}

// Finds by the current key, or by the key accounts made before keys were
// normalised still carry. `text` is the value as the client sent it. Both
// lookups run whatever the first finds, so neither the time nor the store's
// counters tell a known login from an unknown one.
store::Status FindByKey(store::Store& store, bool email, std::string_view text,
                        store::Account* account) {
  auto find = [&](const std::string& key, store::Account* into) {
    return email ? store.FindAccountByEmailKey(key, into) : store.FindAccountByNameKey(key, into);
  };
  std::string key = email ? accounts::EmailKey(text) : accounts::NameKey(text);
  // Those keys folded ASCII letters only; e-mails were trimmed of ASCII
  // white space, names not at all.
  std::string legacy = accounts::LegacyKey(email ? AsciiTrim(text) : text);
  store::Account current, older;
  store::Status s = find(key, &current);
  store::Status t = legacy == key ? store::Status::NotFound() : find(legacy, &older);
  return FirstFound(s, current, t, older, account);
}

// By e-mail, else by name; both always asked (see FindByKey).
store::Status FindByEmailOrName(store::Store& store, std::string_view login, store::Account* account) {
  store::Account byEmail, byName;
  store::Status s = FindByKey(store, true, login, &byEmail);
  store::Status t = FindByKey(store, false, login, &byName);
  return FirstFound(s, byEmail, t, byName, account);
}

// By e-mail when the text looks like one, else by name.
store::Status FindByLogin(store::Store& store, std::string_view login, store::Account* account) {
  if (login.find('@') != std::string::npos) return FindByEmailOrName(store, login, account);
  return FindByKey(store, false, login, account);
}

bool ParseNewsletter(const json& body, bool* newsletter) {
  auto it = body.find("newsletter");
  if (it == body.end() || it->is_null()) {
    *newsletter = false;
    return true;
  }
  if (it->is_boolean()) {
    *newsletter = it->get<bool>();
    return true;
  }
  if (!it->is_string()) return false;
  std::string value = accounts::NameKey(it->get<std::string>());
  if (value != "true" && value != "false") return false;
  *newsletter = value == "true";
  return true;
}

// The rate-limit key of a sign-in: the login as the account lookup folds it.
std::string LoginKey(std::string_view login) {
  return login.find('@') != std::string::npos ? accounts::EmailKey(login) : accounts::NameKey(login);
}

}  // namespace

std::string PublicAccount(const store::Account& a) {
  nlohmann::ordered_json out;
  out["id"] = a.id;
  out["name"] = a.name;
  out["email"] = a.email;
  out["lang"] = a.lang;
  out["newsletter"] = a.newsletter;
  return out.dump();
}

std::optional<Reply> CheckNewPassword(const std::string& password) {
  if (password.empty()) return ErrorReply(400, "passwordMissing", "please enter a password");
  if (password.size() > kMaxPassword)
    return ErrorReply(400, "passwordTooLong", "the password is too long");
  if (accounts::CodePoints(accounts::Nfc(password)) < kMinPasswordCharacters)
    return ErrorReply(400, "passwordTooShort", "the password needs at least 8 characters");
  return std::nullopt;
}

store::Status RenewAccountKeys(store::Store& store, int* renewed, int* kept) {
  *renewed = *kept = 0;
  std::vector<store::Account> stale;
  store::Status s = store.FindAccountsWithOlderKeys(accounts::kKeyVersion, &stale);
  if (!s.ok()) return s;
  // Oldest first, so that of two accounts that now look alike the first
  // made gets the key, unless the other holds it already.
  for (const store::Account& a : stale) {
    s = store.UpdateAccountKeys(a.id, accounts::NameKey(a.name), accounts::EmailKey(a.email),
                                accounts::kKeyVersion);
    if (s.ok()) ++*renewed;
    else if (s.kind() == store::Status::Kind::kNameTaken || s.kind() == store::Status::Kind::kEmailTaken) ++*kept;
    else if (s.kind() != store::Status::Kind::kNotFound) return s;
  }
  return store::Status::Ok();
}

Reply Login(Context& context, const Request& request) {
  Reply bad;
  std::string login, password;
  if (!StringMember(request.body, "login", &login, &bad) ||
      !StringMember(request.body, "password", &password, &bad))
    return bad;
  if (login.size() > kMaxEmail || password.size() > kMaxPassword)
    return ErrorReply(400, "loginTooLong", "login or password too long");
  // A login with a control character names no account; it must not become
  // a fresh rate-limit key either.
  if (accounts::HasControlCharacter(login)) return Reply{401, kAuthFailed};

  // The budgets belong to the account, whichever of its name or e-mail is
  // typed; a login that names no account has a budget of its own.
  store::Account account;
  store::Status found = FindByLogin(context.store, login, &account);
  if (!found.ok() && found.kind() != store::Status::Kind::kNotFound)
    return StoreFailure(context, "login", found);
  const bool known = found.ok();
  RateLimits& limits = context.limits;
  const std::string loginKey = known ? "account\n" + account.id : LoginKey(login);
  const std::string pairKey = request.clientAddress + "\n" + loginKey;
  if (!limits.loginFailuresByClient.CanSpend(request.clientAddress) ||
      !limits.loginFailuresByPair.CanSpend(pairKey) ||
      !limits.loginFailuresByLogin.CanSpend(loginKey))
    return TooMany();
  auto failed = [&] {
    limits.loginFailuresByClient.Spend(request.clientAddress);
    limits.loginFailuresByPair.Spend(pairKey);
    limits.loginFailuresByLogin.Spend(loginKey);
    return Reply{401, kAuthFailed};
  };

  if (!known) {
    // Same work as for a known login, so the time does not tell them apart.
    accounts::VerifyPassword(password, accounts::DecoyHash(context.hashCost));
    return failed();
  }
  const std::string normalised = accounts::Nfc(password);
  bool matched = accounts::VerifyPassword(normalised, account.passwordHash);
  // Hashes made before passwords were normalised hold the bytes as typed.
  bool asTyped = !matched && normalised != password &&
                 accounts::VerifyPassword(password, account.passwordHash);
  if (!matched && !asTyped) return failed();
  limits.loginFailuresByPair.Forget(pairKey);

  if (asTyped || accounts::NeedsRehash(account.passwordHash, context.hashCost)) {
    std::string upgraded = accounts::HashPassword(normalised, context.hashCost);
    if (!upgraded.empty()) {
      store::Status s = context.store.UpdatePasswordHash(account.id, upgraded);
      if (!s.ok()) context.logError("rehash: " + s.message());
    }
  }
  return Reply{200, PublicAccount(account)};
}

Reply Register(Context& context, const Request& request) {
  Reply bad;
  bool newsletter = false;
  std::string name, email, password, lang;
  if (!ParseNewsletter(request.body, &newsletter))
    return ErrorReply(400, "newsletterInvalid", "\"newsletter\" must be \"True\" or \"False\"");
  if (!StringMember(request.body, "name", &name, &bad) ||
      !StringMember(request.body, "email", &email, &bad) ||
      !StringMember(request.body, "password", &password, &bad))
    return bad;
  if (auto it = request.body.find("lang"); it != request.body.end() && !it->is_null()) {
    if (!it->is_string()) return ErrorReply(400, "badRequest", "\"lang\" must be a string");
    lang = it->get<std::string>();
  }
  const std::string givenName = name, givenEmail = email;
  name = accounts::Trim(name);
  email = accounts::Trim(email);
  if (name.empty()) return ErrorReply(400, "nameMissing", "please enter a name");
  if (name.size() > kMaxName) return ErrorReply(400, "nameTooLong", "the name is too long");
  if (accounts::HasForbiddenCharacter(name))
    return ErrorReply(400, "nameInvalid", "the name holds control characters");
  // A name with "@" could stand for another account's e-mail at sign-in.
  if (name.find('@') != std::string::npos)
    return ErrorReply(400, "nameInvalid", "the name may not contain \"@\"");
  if (email.empty()) return ErrorReply(400, "emailMissing", "please enter an e-mail address");
  if (email.size() > kMaxEmail) return ErrorReply(400, "emailTooLong", "the e-mail address is too long");
  if (!accounts::IsOneAddress(email))
    return ErrorReply(400, "emailInvalid", "the e-mail address is not valid");
  if (auto refused = CheckNewPassword(password)) return *refused;
  if (lang.size() > kMaxLang || accounts::HasForbiddenCharacter(lang))
    return ErrorReply(400, "langInvalid", "\"lang\" is not a language code");
  if (!context.limits.registerByClient.Allow(request.clientAddress)) return TooMany();

  store::Account account;
  account.name = name;
  account.nameKey = accounts::NameKey(name);
  account.email = email;
  account.emailKey = accounts::EmailKey(email);
  account.lang = lang;
  account.newsletter = newsletter;
  account.createdAtSeconds = context.nowSeconds();
  account.keyVersion = accounts::kKeyVersion;

  const Reply loginTaken{
      409, json{{"name", "loginTaken"}, {"code", "loginTaken"}, {"error", "this name is taken"}}.dump()};
  const Reply emailTaken{
      409, json{{"name", "emailTaken"}, {"code", "emailTaken"}, {"error", "this e-mail is taken"}}.dump()};
  store::Account existing;
  store::Status s = FindByKey(context.store, false, givenName, &existing);
  if (s.ok()) return loginTaken;
  if (s.kind() != store::Status::Kind::kNotFound) return StoreFailure(context, "register", s);
  s = FindByKey(context.store, true, givenEmail, &existing);
  if (s.ok()) return emailTaken;
  if (s.kind() != store::Status::Kind::kNotFound) return StoreFailure(context, "register", s);

  account.passwordHash = accounts::HashPassword(accounts::Nfc(password), context.hashCost);
  if (account.passwordHash.empty())
    return ErrorReply(503, "serviceBusy", "the service is busy, please try again");
  account.id = accounts::NewAccountId();
  s = context.store.CreateAccount(account);
  // A registration of the same name or e-mail may have won the race.
  if (s.kind() == store::Status::Kind::kNameTaken) return loginTaken;
  if (s.kind() == store::Status::Kind::kEmailTaken) return emailTaken;
  if (!s.ok()) return StoreFailure(context, "register", s);
  return Reply{200, PublicAccount(account)};
}

Reply RequestPasswordReset(Context& context, const Request& request) {
  Reply bad;
  std::string given;
  if (!StringMember(request.body, "email", &given, &bad)) return bad;
  if (given.size() > kMaxEmail) return ErrorReply(400, "emailTooLong", "the e-mail address is too long");
  if (!context.limits.resetByClient.Allow(request.clientAddress)) return TooMany();
  if (accounts::HasControlCharacter(given)) return Reply{404, kUserNotFound};

  // The app's field takes a name or an e-mail.
  store::Account account;
  store::Status s = FindByEmailOrName(context.store, given, &account);
  if (s.kind() == store::Status::Kind::kNotFound) return Reply{404, kUserNotFound};
  if (!s.ok()) return StoreFailure(context, "reset", s);
  // Keyed by the account, so that its name and its e-mail share one budget.
  if (!context.limits.resetByAccount.Allow(account.id)) return TooMany();

  std::string token = accounts::NewResetToken();
  s = context.store.AddResetToken(accounts::HashToken(token), account.id,
                                  context.nowSeconds() + kResetLinkSeconds);
  if (s.kind() == store::Status::Kind::kNotFound) return Reply{404, kUserNotFound};
  if (!s.ok()) return StoreFailure(context, "reset", s);

  std::string error;
  if (!context.mailer.Send(ResetMail(account, context.publicUrl, token), &error)) {
    context.logError("reset mail: " + error);
    return ErrorReply(502, "mailFailed", "the e-mail could not be sent, please try again later");
  }
  return Reply{200, json{{"message", "reset link sent"}}.dump()};
}

Reply DeleteUser(Context& context, const Request& request) {
  Reply bad;
  std::string id;
  if (!IdMember(request.body, "id", &id, &bad)) return bad;
  store::Status s = context.store.DeleteAccount(id);
  if (s.ok()) return Reply{200, kDeletionSuccessful};
  if (s.kind() == store::Status::Kind::kNotFound)
    return ErrorReply(404, "accountNotFound", "account not found");
  return StoreFailure(context, "delete", s);
}

}  // namespace kerrow::handlers
