/*
 * Serves the password reset page behind a mailed link and takes its form, in the language of the
 * account. ResetMail puts the token into the link, ShowResetPage peeks at it and draws the form
 * with the token in a hidden field, and SubmitResetPage checks the passwords before it spends the
 * token. The store is asked by the token's hash. Until a token has led to an account the language
 * is unknown, so refusals up to that point are in English.
 */
#include "handlers/reset_page.h"

#include <array>
#include <cctype>

#include "accounts/secrets.h"
#include "accounts/text_keys.h"

namespace kerrow::handlers {
namespace {

// The texts of one language, for the page and the mail. kTexts fills the members by position and
// all have one type, so texts in the wrong order still compile, and a value left out at the end
// becomes a null pointer. A new member needs its text at the same place in every row.
struct PageTexts {
  // Compared exactly by TextsFor. It is not always a proper language tag; HtmlLang makes one of
  // it.
  const char* lang;
  const char* title;
  const char* password;
  const char* confirm;
  const char* submit;
  const char* done;
  const char* invalid;
  const char* mismatch;
  const char* empty;
  const char* tooShort;
  const char* tooLong;
  const char* mailSubject;
  // The texts name one hour, so they must change along with the lifetime of a token.
  const char* mailBody;  // the link follows on its own line
  const char* notText;   // the password is no valid UTF-8
};

// Well-formed UTF-8 (RFC 3629): no overlong form, no surrogate, nothing
// past U+10FFFF.
bool IsUtf8(std::string_view text) {
  // Steps by whole characters: `i` stands on a first byte at the start of each round.
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The high bits of the first byte give the length: 110 means 2, 1110 means 3, 11110 means 4. A
    // continuation byte (10) or one from 0xF8 up gives 0 and is refused.
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // The second test refuses a character cut off by the end of the text, and keeps the reads of
    // text[i + k] below within it.
    if (length == 0 || i + length > text.size()) return false;
    // Leaves the payload bits of the first byte; for length 2 the mask is 0xFF >> 3 = 0x1F. The
    // bytes C3 A9 give 3, then (3 << 6) | 0x29 = 0xE9, which is "é".
    std::uint32_t point = length == 1 ? c : c & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next >> 6) != 0x2) return false;
      point = (point << 6) | (next & 0x3F);
    }
    // The smallest code point that needs each length, indexed by that length. C0 AF decodes to
    // 0x2F, below the 0x80 of length 2, and is refused as overlong.
    static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < kSmallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// English must stay first, as TextsFor falls back to row 0. The size must match the rows: a row
// too few would leave null pointers, which TextsFor would then compare with.
const std::array<PageTexts, 9> kTexts = {{
    {"EN", "Set a new password", "New password", "Repeat the password", "Save",
     "Your password has been changed. You can sign in with it in the app now.",
     "This link is no longer valid. Ask for a new one in the app.",
     "The two passwords differ.", "Please enter a password.",
     "The password needs at least 8 characters.", "The password is too long.",
     "Reset your Kerrow password",
     "Someone asked to reset the password of your Kerrow account. To set a new one, open this "
     "link within an hour. If it was not you, ignore this mail.",
     "The password holds bytes that are not text. Please type it again."},
    {"PL", "Ustaw nowe hasło", "Nowe hasło", "Powtórz hasło", "Zapisz",
     "Hasło zostało zmienione. Możesz się nim teraz zalogować w aplikacji.",
     "Ten link jest już nieważny. Poproś w aplikacji o nowy.", "Hasła się różnią.",
     "Wpisz hasło.", "Hasło musi mieć co najmniej 8 znaków.", "Hasło jest za długie.",
     "Zresetuj hasło do konta Kerrow",
     "Ktoś poprosił o zmianę hasła do Twojego konta Kerrow. Aby ustawić nowe, otwórz ten link "
     "w ciągu godziny. Jeśli to nie Ty, zignoruj tę wiadomość.",
     "Hasło zawiera bajty, które nie są tekstem. Wpisz je ponownie."},
    {"DE", "Neues Passwort festlegen", "Neues Passwort", "Passwort wiederholen", "Speichern",
     "Dein Passwort wurde geändert. Du kannst dich jetzt in der App damit anmelden.",
     "Dieser Link ist nicht mehr gültig. Fordere in der App einen neuen an.",
     "Die beiden Passwörter sind verschieden.", "Bitte gib ein Passwort ein.",
     "Das Passwort muss mindestens 8 Zeichen haben.", "Das Passwort ist zu lang.",
     "Setze dein Kerrow-Passwort zurück",
     "Jemand hat verlangt, das Passwort deines Kerrow-Kontos zurückzusetzen. Öffne diesen Link "
     "innerhalb einer Stunde, um ein neues festzulegen. Warst du es nicht, ignoriere diese Mail.",
     "Das Passwort enthält Bytes, die kein Text sind. Bitte gib es erneut ein."},
    {"FR", "Choisir un nouveau mot de passe", "Nouveau mot de passe", "Répéter le mot de passe",
     "Enregistrer",
     "Votre mot de passe a été changé. Vous pouvez maintenant vous connecter dans l'application.",
     "Ce lien n'est plus valable. Demandez-en un nouveau dans l'application.",
     "Les deux mots de passe diffèrent.", "Veuillez saisir un mot de passe.",
     "Le mot de passe doit contenir au moins 8 caractères.", "Le mot de passe est trop long.",
     "Réinitialisez votre mot de passe Kerrow",
     "Quelqu'un a demandé la réinitialisation du mot de passe de votre compte Kerrow. Ouvrez ce "
     "lien dans l'heure pour en choisir un nouveau. Si ce n'était pas vous, ignorez ce message.",
     "Le mot de passe contient des octets qui ne sont pas du texte. Saisissez-le de nouveau."},
    {"ES", "Establecer una contraseña nueva", "Contraseña nueva", "Repite la contraseña",
     "Guardar", "Tu contraseña ha cambiado. Ya puedes iniciar sesión con ella en la aplicación.",
     "Este enlace ya no es válido. Pide uno nuevo en la aplicación.",
     "Las dos contraseñas no coinciden.", "Escribe una contraseña.",
     "La contraseña debe tener al menos 8 caracteres.", "La contraseña es demasiado larga.",
     "Restablece tu contraseña de Kerrow",
     "Alguien ha pedido restablecer la contraseña de tu cuenta de Kerrow. Abre este enlace "
     "antes de una hora para elegir una nueva. Si no has sido tú, ignora este correo.",
     "La contraseña contiene bytes que no son texto. Escríbela de nuevo."},
    {"IT", "Imposta una nuova password", "Nuova password", "Ripeti la password", "Salva",
     "La password è stata cambiata. Ora puoi accedere con essa nell'app.",
     "Questo link non è più valido. Richiedine uno nuovo nell'app.",
     "Le due password sono diverse.", "Inserisci una password.",
     "La password deve avere almeno 8 caratteri.", "La password è troppo lunga.",
     "Reimposta la tua password Kerrow",
     "Qualcuno ha chiesto di reimpostare la password del tuo account Kerrow. Apri questo link "
     "entro un'ora per impostarne una nuova. Se non sei stato tu, ignora questo messaggio.",
     "La password contiene byte che non sono testo. Digitala di nuovo."},
    {"RU", "Новый пароль", "Новый пароль", "Повторите пароль", "Сохранить",
     "Пароль изменён. Теперь вы можете войти с ним в приложении.",
     "Эта ссылка больше не действует. Запросите новую в приложении.", "Пароли не совпадают.",
     "Введите пароль.", "Пароль должен содержать не менее 8 символов.",
     "Пароль слишком длинный.", "Сброс пароля Kerrow",
     "Кто-то запросил сброс пароля вашей учётной записи Kerrow. Чтобы задать новый, откройте "
     "эту ссылку в течение часа. Если это были не вы, просто проигнорируйте письмо.",
     "Пароль содержит байты, которые не являются текстом. Введите его ещё раз."},
    {"UA", "Новий пароль", "Новий пароль", "Повторіть пароль", "Зберегти",
     "Пароль змінено. Тепер ви можете увійти з ним у застосунку.",
     "Це посилання більше не дійсне. Попросіть нове у застосунку.", "Паролі не збігаються.",
     "Введіть пароль.", "Пароль має містити щонайменше 8 символів.", "Пароль задовгий.",
     "Скидання пароля Kerrow",
     "Хтось попросив скинути пароль вашого облікового запису Kerrow. Щоб задати новий, відкрийте "
     "це посилання протягом години. Якщо це були не ви, просто ігноруйте лист.",
     "Пароль містить байти, які не є текстом. Введіть його ще раз."},
    {"BR", "Definir uma nova senha", "Nova senha", "Repita a senha", "Salvar",
     "Sua senha foi alterada. Agora você pode entrar com ela no aplicativo.",
     "Este link não é mais válido. Peça um novo no aplicativo.", "As duas senhas são diferentes.",
     "Digite uma senha.", "A senha precisa ter pelo menos 8 caracteres.", "A senha é longa demais.",
     "Redefina sua senha do Kerrow",
     "Alguém pediu para redefinir a senha da sua conta Kerrow. Abra este link dentro de uma hora "
     "para definir uma nova. Se não foi você, ignore este e-mail.",
     "A senha contém bytes que não são texto. Digite-a de novo."},
}};

// Upper and lower case differ here, and an unknown or empty code gets English. The reference
// points into the constant table, so callers may keep it.
const PageTexts& TextsFor(std::string_view lang) {
  for (const PageTexts& t : kTexts)
    if (lang == t.lang) return t;
  return kTexts[0];
}

// Counted in bytes of the password as sent, before it is normalized.
constexpr std::size_t kMaxPassword = 1024;
// Counted in code points after normalizing. The tooShort texts and the minlength in Form name the
// same 8 and must change with it.
constexpr std::size_t kMinPasswordCharacters = 8;

// Lower case is enough for most codes ("PL" gives "pl"), but "br" is the tag of Breton, and
// Ukrainian is "uk", so these two are mapped by hand.
std::string HtmlLang(std::string_view code) {
  if (code == "BR") return "pt-BR";
  if (code == "UA") return "uk";
  std::string lang(code);
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  for (char& c : lang) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lang;
}

// The look of the game: a case file on a dark detective's desk, typewriter
// text, a muted red for headings, the button and errors. Every pair of
// colours keeps a contrast of at least 7:1.
constexpr const char* kPageStyle =
    "body{margin:0;min-height:100vh;box-sizing:border-box;display:flex;align-items:center;"
    "justify-content:center;padding:1em;background:#16100c;"
    "background-image:radial-gradient(circle at 50% 35%,#3b2b1f 0,#16100c 75%);color:#2a2019;"
    "font-family:\"Courier Prime\",\"Courier New\",Courier,monospace;line-height:1.5}"
    "main{width:100%;max-width:27em;padding:2em 2.2em;background:#efe4c8;border:1px solid #c8b68e;"
    "box-shadow:0 .7em 2em rgba(0,0,0,.65)}"
    "h1{margin:0 0 1em;padding-bottom:.35em;font-size:1.35em;letter-spacing:.05em;"
    "text-transform:uppercase;color:#7d1b1b;border-bottom:2px solid #7d1b1b}"
    "label{display:block;margin-top:1.1em;font-weight:bold}"
    "input{display:block;width:100%;box-sizing:border-box;margin-top:.35em;padding:.55em;"
    "font:inherit;color:#1d1611;background:#fbf6e9;border:1px solid #6f604c}"
    "input:focus,button:focus{outline:3px solid #7d1b1b;outline-offset:2px}"
    "button{margin-top:1.6em;padding:.6em 2em;font:inherit;font-weight:bold;letter-spacing:.08em;"
    "text-transform:uppercase;color:#fbf6e9;background:#7d1b1b;border:0;cursor:pointer}"
    "button:hover{background:#5f1414}"
    ".error{padding-left:.6em;font-weight:bold;color:#7d1b1b;border-left:4px solid #7d1b1b}";

// Nothing external may run in or frame the page, and the token in its
// address must not leak through a referrer or a cache.
Reply Page(unsigned status, const PageTexts& t, const std::string& content) {
  // `content` goes in as markup, unescaped, so callers must escape every text they put into it.
  std::string html = "<!DOCTYPE html>\n<html lang=\"" + HtmlLang(t.lang) +
                     "\"><head><meta charset=\"utf-8\">"
                     "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                     "<title>" + EscapeHtml(t.title) + "</title><style>" + kPageStyle +
                     "</style></head><body><main><h1>" + EscapeHtml(t.title) + "</h1>" + content +
                     "</main></body></html>\n";
  Reply reply{status, std::move(html), "text/html; charset=utf-8"};
  // With default-src 'none', scripts, images and fonts are not loaded, so adding one to the page
  // needs a change here too. Inline style is allowed because kPageStyle sits in the page itself,
  // and form-action 'self' lets the form post to its own origin.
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

// `error` is null when the form is first shown. After a refusal the token is filled in again but
// the typed passwords are not, so they never appear in the page. The browser may enforce minlength
// and required, but a request can come without one, so SubmitResetPage checks for itself.
Reply Form(unsigned status, const PageTexts& t, const std::string& token, const char* error) {
  std::string content;
  if (error) content += "<p class=\"error\" role=\"alert\">" + EscapeHtml(error) + "</p>";
  content += "<form method=\"post\" action=\"" + std::string(kResetPagePath) + "\">"
             "<input type=\"hidden\" name=\"token\" value=\"" + EscapeHtml(token) + "\">"
             "<label for=\"password\">" + EscapeHtml(t.password) +
             "</label><input type=\"password\" id=\"password\" name=\"password\" "
             "autocomplete=\"new-password\" minlength=\"8\" required>"
             "<label for=\"confirm\">" + EscapeHtml(t.confirm) +
             "</label><input type=\"password\" id=\"confirm\" name=\"confirm\" "
             "autocomplete=\"new-password\" minlength=\"8\" required>"
             "<button type=\"submit\">" + EscapeHtml(t.submit) + "</button></form>";
  return Page(status, t, content);
}

// One answer for a malformed token and for one the store does not find, so the reply does not tell
// which it was.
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

// -1 marks a character that is no hex digit; DecodeComponent tests for it before it uses the
// value.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes one name or value of a form: "%41+b" becomes "A b". A '%' without two hex digits after
// it stays as it is, so "100%" and "%4G" come out unchanged.
std::string DecodeComponent(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() &&
               HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      // Skips the two digits; the loop itself passes the '%'. What was decoded is not read again,
      // so "%2541" becomes "%41" and not "A".
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

// The text is split before its parts are decoded, so that an encoded %26 or %3D within a value is
// not taken for a separator.
std::map<std::string, std::string> DecodeForm(std::string_view text) {
  std::map<std::string, std::string> fields;
  while (!text.empty()) {
    std::size_t amp = text.find('&');
    // Without another '&', `amp` is npos and substr takes all the rest.
    std::string_view pair = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    if (pair.empty()) continue;
    // The first '=' divides the pair and later ones belong to the value: "a=b=c" gives "b=c" for
    // a. Without any, the whole pair is the name and the value is empty.
    std::size_t eq = pair.find('=');
    std::string name = DecodeComponent(pair.substr(0, eq));
    std::string value = eq == std::string_view::npos ? "" : DecodeComponent(pair.substr(eq + 1));
    // emplace does not overwrite, so the first of several equal names counts: "a=1&a=2" gives 1.
    fields.emplace(std::move(name), std::move(value));
  }
  return fields;
}

// Fits element text and quoted attribute values, with either kind of quote. Apply it once only: a
// second pass would turn "&lt;" into "&amp;lt;".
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
  // The token goes in without percent-encoding, which holds for the hex digits that LooksLikeToken
  // demands.
  std::string link = publicUrl + std::string(kResetPagePath) + "?token=" + token;
  return mail::Message{account.email, t.mailSubject,
                       std::string(t.mailBody) + "\n\n" + link + "\n"};
}

Reply ShowResetPage(Context& context, std::string_view query) {
  auto fields = DecodeForm(query);
  // A missing token reads as "" and is refused by its length.
  std::string token = fields["token"];
  if (!LooksLikeToken(token)) return Invalid(TextsFor("EN"));
  store::Account account;
  // Only peeks, so opening or reloading the page does not spend the link.
  store::Status s =
      context.store.PeekResetToken(accounts::HashToken(token), context.nowSeconds(), &account);
  if (s.kind() == store::Status::Kind::kNotFound) return Invalid(TextsFor("EN"));
  if (!s.ok()) return StoreFailure(context, "reset page", s);
  return Form(200, TextsFor(account.lang), token, nullptr);
}

Reply SubmitResetPage(Context& context, std::string_view formBody) {
  auto fields = DecodeForm(formBody);
  // A reference into the map. The later fields[...] may insert members, but std::map keeps
  // references to its elements valid.
  const std::string& token = fields["token"];
  if (!LooksLikeToken(token)) return Invalid(TextsFor("EN"));
  std::string tokenHash = accounts::HashToken(token);
  store::Account account;
  // Peeked at first, to learn the language and to let the user correct a refused form with the
  // same link.
  store::Status s = context.store.PeekResetToken(tokenHash, context.nowSeconds(), &account);
  if (s.kind() == store::Status::Kind::kNotFound) return Invalid(TextsFor("EN"));
  if (!s.ok()) return StoreFailure(context, "reset page", s);
  const PageTexts& t = TextsFor(account.lang);

  // Bytes that are no UTF-8 would be read as U+FFFD, and many different
  // passwords would become one.
  if (!IsUtf8(fields["password"]) || !IsUtf8(fields["confirm"])) return Form(400, t, token, t.notText);
  // One password can be typed in different code points, such as "é" as one or as "e" with a
  // combining accent. Normalizing makes them equal, so both lead to the same password.
  const std::string password = accounts::Nfc(fields["password"]);
  if (password.empty()) return Form(400, t, token, t.empty);
  if (fields["password"].size() > kMaxPassword) return Form(400, t, token, t.tooLong);
  // Both sides are normalized, or two entries that look the same could count as different.
  if (password != accounts::Nfc(fields["confirm"])) return Form(400, t, token, t.mismatch);
  // Not bytes: six Cyrillic letters are 12 bytes but 6 characters, and are refused.
  if (accounts::CodePoints(password) < kMinPasswordCharacters) return Form(400, t, token, t.tooShort);
  // Made before the token is used: when it fails, which an empty string tells, the link still
  // works for another try.
  std::string hash = accounts::HashPassword(password, context.hashCost);
  if (hash.empty()) return ErrorReply(503, "serviceBusy", "the service is busy, please try again");
  std::string accountId;
  // This call spends the token and sets the new hash. The time is read again, since it has moved
  // on while the password was hashed.
  s = context.store.UseResetToken(tokenHash, context.nowSeconds(), hash, &accountId);
  // Another submission of the same link may have been first.
  if (s.kind() == store::Status::Kind::kNotFound) return Invalid(t);
  if (!s.ok()) return StoreFailure(context, "reset page", s);
  return Page(200, t, "<p>" + EscapeHtml(t.done) + "</p>");
}

}  // namespace kerrow::handlers
