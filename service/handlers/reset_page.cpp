#include "handlers/reset_page.h"

#include <array>
#include <cctype>

#include "accounts/secrets.h"

namespace kerrow::handlers {
namespace {

struct PageTexts {
  const char* lang;
  const char* title;
  const char* password;
  const char* confirm;
  const char* submit;
  const char* done;
  const char* invalid;
  const char* mismatch;
  const char* empty;
  const char* mailSubject;
  const char* mailBody;  // the link follows on its own line
};

const std::array<PageTexts, 9> kTexts = {{
    {"EN", "Set a new password", "New password", "Repeat the password", "Save",
     "Your password has been changed. You can sign in with it in the app now.",
     "This link is no longer valid. Ask for a new one in the app.",
     "The two passwords differ.", "Please enter a password.", "Your new Kerrow password",
     "Someone asked to reset the password of your Kerrow account. To set a new one, open this "
     "link within an hour. If it was not you, ignore this mail."},
    {"PL", "Ustaw nowe hasło", "Nowe hasło", "Powtórz hasło", "Zapisz",
     "Hasło zostało zmienione. Możesz się nim teraz zalogować w aplikacji.",
     "Ten link jest już nieważny. Poproś w aplikacji o nowy.", "Hasła się różnią.",
     "Wpisz hasło.", "Twoje nowe hasło do Kerrow",
     "Ktoś poprosił o zmianę hasła do Twojego konta Kerrow. Aby ustawić nowe, otwórz ten link "
     "w ciągu godziny. Jeśli to nie Ty, zignoruj tę wiadomość."},
    {"DE", "Neues Passwort festlegen", "Neues Passwort", "Passwort wiederholen", "Speichern",
     "Dein Passwort wurde geändert. Du kannst dich jetzt in der App damit anmelden.",
     "Dieser Link ist nicht mehr gültig. Fordere in der App einen neuen an.",
     "Die beiden Passwörter sind verschieden.", "Bitte gib ein Passwort ein.",
     "Dein neues Kerrow-Passwort",
     "Jemand hat verlangt, das Passwort deines Kerrow-Kontos zurückzusetzen. Öffne diesen Link "
     "innerhalb einer Stunde, um ein neues festzulegen. Warst du es nicht, ignoriere diese Mail."},
    {"FR", "Choisir un nouveau mot de passe", "Nouveau mot de passe", "Répéter le mot de passe",
     "Enregistrer",
     "Votre mot de passe a été changé. Vous pouvez maintenant vous connecter dans l'application.",
     "Ce lien n'est plus valable. Demandez-en un nouveau dans l'application.",
     "Les deux mots de passe diffèrent.", "Veuillez saisir un mot de passe.",
     "Votre nouveau mot de passe Kerrow",
     "Quelqu'un a demandé la réinitialisation du mot de passe de votre compte Kerrow. Ouvrez ce "
     "lien dans l'heure pour en choisir un nouveau. Si ce n'était pas vous, ignorez ce message."},
    {"ES", "Establecer una contraseña nueva", "Contraseña nueva", "Repite la contraseña",
     "Guardar", "Tu contraseña ha cambiado. Ya puedes iniciar sesión con ella en la aplicación.",
     "Este enlace ya no es válido. Pide uno nuevo en la aplicación.",
     "Las dos contraseñas no coinciden.", "Escribe una contraseña.",
     "Tu nueva contraseña de Kerrow",
     "Alguien ha pedido restablecer la contraseña de tu cuenta de Kerrow. Abre este enlace "
     "antes de una hora para elegir una nueva. Si no has sido tú, ignora este correo."},
    {"IT", "Imposta una nuova password", "Nuova password", "Ripeti la password", "Salva",
     "La password è stata cambiata. Ora puoi accedere con essa nell'app.",
     "Questo link non è più valido. Richiedine uno nuovo nell'app.",
     "Le due password sono diverse.", "Inserisci una password.", "La tua nuova password Kerrow",
     "Qualcuno ha chiesto di reimpostare la password del tuo account Kerrow. Apri questo link "
     "entro un'ora per impostarne una nuova. Se non sei stato tu, ignora questo messaggio."},
    {"RU", "Новый пароль", "Новый пароль", "Повторите пароль", "Сохранить",
     "Пароль изменён. Теперь вы можете войти с ним в приложении.",
     "Эта ссылка больше не действует. Запросите новую в приложении.", "Пароли не совпадают.",
     "Введите пароль.", "Ваш новый пароль Kerrow",
     "Кто-то запросил сброс пароля вашей учётной записи Kerrow. Чтобы задать новый, откройте "
     "эту ссылку в течение часа. Если это были не вы, просто проигнорируйте письмо."},
    {"UA", "Новий пароль", "Новий пароль", "Повторіть пароль", "Зберегти",
     "Пароль змінено. Тепер ви можете увійти з ним у застосунку.",
     "Це посилання більше не дійсне. Попросіть нове у застосунку.", "Паролі не збігаються.",
     "Введіть пароль.", "Ваш новий пароль Kerrow",
     "Хтось попросив скинути пароль вашого облікового запису Kerrow. Щоб задати новий, відкрийте "
     "це посилання протягом години. Якщо це були не ви, просто ігноруйте лист."},
    {"BR", "Definir uma nova senha", "Nova senha", "Repita a senha", "Salvar",
     "Sua senha foi alterada. Agora você pode entrar com ela no aplicativo.",
     "Este link não é mais válido. Peça um novo no aplicativo.", "As duas senhas são diferentes.",
     "Digite uma senha.", "Sua nova senha do Kerrow",
     "Alguém pediu para redefinir a senha da sua conta Kerrow. Abra este link dentro de uma hora "
     "para definir uma nova. Se não foi você, ignore este e-mail."},
}};

const PageTexts& TextsFor(std::string_view lang) {
  for (const PageTexts& t : kTexts)
    if (lang == t.lang) return t;
  return kTexts[0];
}

constexpr std::size_t kMaxPassword = 1024;

std::string HtmlLang(std::string_view code) {
  if (code == "BR") return "pt-BR";
  if (code == "UA") return "uk";
  std::string lang(code);
  for (char& c : lang) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lang;
}

// Nothing external may run in or frame the page, and the token in its
// address must not leak through a referrer or a cache.
Reply Page(unsigned status, const PageTexts& t, const std::string& content) {
  std::string html = "<!DOCTYPE html>\n<html lang=\"" + HtmlLang(t.lang) +
                     "\"><head><meta charset=\"utf-8\">"
                     "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                     "<title>" + EscapeHtml(t.title) + "</title><style>"
                     "body{font-family:sans-serif;max-width:28em;margin:3em auto;padding:0 1em}"
                     "label{display:block;margin-top:1em}input{width:100%;padding:.4em}"
                     "button{margin-top:1.5em;padding:.5em 2em}.error{color:#b00}"
                     "</style></head><body><h1>" + EscapeHtml(t.title) + "</h1>" + content +
                     "</body></html>\n";
  Reply reply{status, std::move(html), "text/html; charset=utf-8"};
  reply.headers = {
      {"Content-Security-Policy",
       "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'"},
      {"Referrer-Policy", "no-referrer"},
      {"X-Frame-Options", "DENY"},
      {"X-Content-Type-Options", "nosniff"},
      {"Cache-Control", "no-store"},
  };
  return reply;
}

Reply Form(unsigned status, const PageTexts& t, const std::string& token, const char* error) {
  std::string content;
  if (error) content += "<p class=\"error\">" + EscapeHtml(error) + "</p>";
  content += "<form method=\"post\" action=\"" + std::string(kResetPagePath) + "\">"
             "<input type=\"hidden\" name=\"token\" value=\"" + EscapeHtml(token) + "\">"
             "<label>" + EscapeHtml(t.password) +
             "<input type=\"password\" name=\"password\" autocomplete=\"new-password\" required>"
             "</label><label>" + EscapeHtml(t.confirm) +
             "<input type=\"password\" name=\"confirm\" autocomplete=\"new-password\" required>"
             "</label><button type=\"submit\">" + EscapeHtml(t.submit) + "</button></form>";
  return Page(status, t, content);
}

Reply Invalid(const PageTexts& t) {
  return Page(404, t, "<p>" + EscapeHtml(t.invalid) + "</p>");
}

// A token is 64 hex digits; anything else is not looked up at all.
bool LooksLikeToken(const std::string& token) {
  if (token.size() != 64) return false;
  for (char c : token)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string DecodeComponent(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() &&
               HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::map<std::string, std::string> DecodeForm(std::string_view text) {
  std::map<std::string, std::string> fields;
  while (!text.empty()) {
    std::size_t amp = text.find('&');
    std::string_view pair = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    if (pair.empty()) continue;
    std::size_t eq = pair.find('=');
    std::string name = DecodeComponent(pair.substr(0, eq));
    std::string value = eq == std::string_view::npos ? "" : DecodeComponent(pair.substr(eq + 1));
    fields.emplace(std::move(name), std::move(value));
  }
  return fields;
}

std::string EscapeHtml(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

mail::Message ResetMail(const store::Account& account, const std::string& publicUrl,
                        const std::string& token) {
  const PageTexts& t = TextsFor(account.lang);
  std::string link = publicUrl + std::string(kResetPagePath) + "?token=" + token;
  return mail::Message{account.email, t.mailSubject,
                       std::string(t.mailBody) + "\n\n" + link + "\n"};
}

Reply ShowResetPage(Context& context, std::string_view query) {
  auto fields = DecodeForm(query);
  std::string token = fields["token"];
  if (!LooksLikeToken(token)) return Invalid(TextsFor("EN"));
  store::Account account;
  store::Status s =
      context.store.PeekResetToken(accounts::HashToken(token), context.nowSeconds(), &account);
  if (s.kind() == store::Status::Kind::kNotFound) return Invalid(TextsFor("EN"));
  if (!s.ok()) return StoreFailure(context, "reset page", s);
  return Form(200, TextsFor(account.lang), token, nullptr);
}

Reply SubmitResetPage(Context& context, std::string_view formBody) {
  auto fields = DecodeForm(formBody);
  const std::string& token = fields["token"];
  if (!LooksLikeToken(token)) return Invalid(TextsFor("EN"));
  std::string tokenHash = accounts::HashToken(token);
  store::Account account;
  store::Status s = context.store.PeekResetToken(tokenHash, context.nowSeconds(), &account);
  if (s.kind() == store::Status::Kind::kNotFound) return Invalid(TextsFor("EN"));
  if (!s.ok()) return StoreFailure(context, "reset page", s);
  const PageTexts& t = TextsFor(account.lang);

  const std::string& password = fields["password"];
  if (password.empty() || password.size() > kMaxPassword) return Form(400, t, token, t.empty);
  if (password != fields["confirm"]) return Form(400, t, token, t.mismatch);
  std::string hash = accounts::HashPassword(password, context.hashCost);
  if (hash.empty()) return ErrorReply(503, "the service is busy, please try again");
  std::string accountId;
  s = context.store.UseResetToken(tokenHash, context.nowSeconds(), hash, &accountId);
  // Another submission of the same link may have been first.
  if (s.kind() == store::Status::Kind::kNotFound) return Invalid(t);
  if (!s.ok()) return StoreFailure(context, "reset page", s);
  return Page(200, t, "<p>" + EscapeHtml(t.done) + "</p>");
}

}  // namespace kerrow::handlers
