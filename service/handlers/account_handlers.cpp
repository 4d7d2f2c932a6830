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
constexpr std::size_t kMaxLang = 8;
constexpr int64_t kResetLinkSeconds = 3600;

Reply TooMany() { return ErrorReply(429, "too many attempts, please wait a while"); }

// Sign-in by e-mail when the login looks like one, else (and as a fallback)
// by name.
store::Status FindByLogin(store::Store& store, const std::string& login, store::Account* account) {
  if (login.find('@') != std::string::npos) {
    store::Status s = store.FindAccountByEmailKey(accounts::EmailKey(login), account);
    if (s.kind() != store::Status::Kind::kNotFound) return s;
  }
  return store.FindAccountByNameKey(accounts::NameKey(login), account);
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

Reply Login(Context& context, const Request& request) {
  Reply bad;
  std::string login, password;
  if (!StringMember(request.body, "login", &login, &bad) ||
      !StringMember(request.body, "password", &password, &bad))
    return bad;
  if (login.size() > kMaxEmail || password.size() > kMaxPassword)
    return ErrorReply(400, "login or password too long");
  if (!context.limits.loginByClient.Allow(request.clientAddress) ||
      !context.limits.loginByAccount.Allow(accounts::EmailKey(login)))
    return TooMany();

  store::Account account;
  store::Status found = FindByLogin(context.store, login, &account);
  if (found.kind() == store::Status::Kind::kNotFound) {
    // Same work as for a known login, so the time does not tell them apart.
    accounts::VerifyPassword(password, accounts::DecoyHash(context.hashCost));
    return Reply{401, kAuthFailed};
  }
  if (!found.ok()) return StoreFailure(context, "login", found);
  if (!accounts::VerifyPassword(password, account.passwordHash)) return Reply{401, kAuthFailed};

  if (accounts::NeedsRehash(account.passwordHash, context.hashCost)) {
    std::string upgraded = accounts::HashPassword(password, context.hashCost);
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
    return ErrorReply(400, "\"newsletter\" must be \"True\" or \"False\"");
  if (!StringMember(request.body, "name", &name, &bad) ||
      !StringMember(request.body, "email", &email, &bad) ||
      !StringMember(request.body, "password", &password, &bad))
    return bad;
  if (auto it = request.body.find("lang"); it != request.body.end() && !it->is_null()) {
    if (!it->is_string()) return ErrorReply(400, "\"lang\" must be a string");
    lang = it->get<std::string>();
  }
  email = accounts::Trim(email);
  if (accounts::Trim(name).empty()) return ErrorReply(400, "please enter a name");
  if (name.size() > kMaxName) return ErrorReply(400, "the name is too long");
  if (accounts::HasControlCharacter(name)) return ErrorReply(400, "the name holds control characters");
  if (email.empty()) return ErrorReply(400, "please enter an e-mail address");
  if (email.size() > kMaxEmail) return ErrorReply(400, "the e-mail address is too long");
  if (email.find('@') == std::string::npos || accounts::HasControlCharacter(email))
    return ErrorReply(400, "the e-mail address is not valid");
  if (password.empty()) return ErrorReply(400, "please enter a password");
  if (password.size() > kMaxPassword) return ErrorReply(400, "the password is too long");
  if (lang.size() > kMaxLang || accounts::HasControlCharacter(lang))
    return ErrorReply(400, "\"lang\" is not a language code");
  if (!context.limits.registerByClient.Allow(request.clientAddress)) return TooMany();

  store::Account account;
  account.name = name;
  account.nameKey = accounts::NameKey(name);
  account.email = email;
  account.emailKey = accounts::EmailKey(email);
  account.lang = lang;
  account.newsletter = newsletter;
  account.createdAtSeconds = context.nowSeconds();

  const Reply loginTaken{409, json{{"name", "loginTaken"}, {"error", "this name is taken"}}.dump()};
  const Reply emailTaken{409, json{{"name", "emailTaken"}, {"error", "this e-mail is taken"}}.dump()};
  store::Account existing;
  store::Status s = context.store.FindAccountByNameKey(account.nameKey, &existing);
  if (s.ok()) return loginTaken;
  if (s.kind() != store::Status::Kind::kNotFound) return StoreFailure(context, "register", s);
  s = context.store.FindAccountByEmailKey(account.emailKey, &existing);
  if (s.ok()) return emailTaken;
  if (s.kind() != store::Status::Kind::kNotFound) return StoreFailure(context, "register", s);

  account.passwordHash = accounts::HashPassword(password, context.hashCost);
  if (account.passwordHash.empty()) return ErrorReply(503, "the service is busy, please try again");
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
  std::string email;
  if (!StringMember(request.body, "email", &email, &bad)) return bad;
  if (email.size() > kMaxEmail) return ErrorReply(400, "the e-mail address is too long");
  std::string key = accounts::EmailKey(email);
  if (!context.limits.resetByClient.Allow(request.clientAddress) ||
      !context.limits.resetByAccount.Allow(key))
    return TooMany();

  store::Account account;
  store::Status s = context.store.FindAccountByEmailKey(key, &account);
  if (s.kind() == store::Status::Kind::kNotFound) return Reply{404, kUserNotFound};
  if (!s.ok()) return StoreFailure(context, "reset", s);

  std::string token = accounts::NewResetToken();
  s = context.store.AddResetToken(accounts::HashToken(token), account.id,
                                  context.nowSeconds() + kResetLinkSeconds);
  if (s.kind() == store::Status::Kind::kNotFound) return Reply{404, kUserNotFound};
  if (!s.ok()) return StoreFailure(context, "reset", s);

  std::string error;
  if (!context.mailer.Send(ResetMail(account, context.publicUrl, token), &error)) {
    context.logError("reset mail: " + error);
    return ErrorReply(502, "the e-mail could not be sent, please try again later");
  }
  return Reply{200, json{{"message", "reset link sent"}}.dump()};
}

Reply DeleteUser(Context& context, const Request& request) {
  Reply bad;
  std::string id;
  if (!StringMember(request.body, "id", &id, &bad)) return bad;
  store::Status s = context.store.DeleteAccount(id);
  if (s.ok()) return Reply{200, kDeletionSuccessful};
  if (s.kind() == store::Status::Kind::kNotFound) return ErrorReply(404, "account not found");
  return StoreFailure(context, "delete", s);
}

}  // namespace kerrow::handlers
