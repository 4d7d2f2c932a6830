/*
 * Brings texts into the forms in which they are stored and compared, and checks which characters
 * they hold, using ICU for the Unicode rules. A folded key is made in a fixed order: UTF-8 to
 * UTF-16, form C, trimming, case folding, form C again, and back to UTF-8. IsOneAddress builds on
 * HasForbiddenCharacter, while LegacyKey, HasControlCharacter and CodePoints work on the bytes
 * alone.
 */
#include "accounts/text_keys.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace kerrow::accounts {
namespace {

icu::UnicodeString FromUtf8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string ToUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

icu::UnicodeString NfcOf(const icu::UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return text;
  icu::UnicodeString out = nfc->normalize(text, status);
  return U_SUCCESS(status) ? out : text;
}

// Steps by whole code points, so a surrogate pair is not split. A text of white space alone moves
// begin up to end, the second loop does not run, and the result is empty.
icu::UnicodeString Trimmed(const icu::UnicodeString& text) {
  int32_t begin = 0, end = text.length();
  while (begin < end && u_isUWhiteSpace(text.char32At(begin))) begin = text.moveIndex32(begin, 1);
  while (end > begin) {
    int32_t last = text.moveIndex32(end, -1);
    if (!u_isUWhiteSpace(text.char32At(last))) break;
    end = last;
  }
  return icu::UnicodeString(text, begin, end - begin);
}

std::string FoldedKey(std::string_view text) {
  icu::UnicodeString key = Trimmed(NfcOf(FromUtf8(text)));
  // For example, U+01F0 folds to j followed by U+030C, and the second normalisation joins them
  // again.
  key.foldCase(U_FOLD_CASE_DEFAULT);
  // Folding may leave a text that is no longer in form C.
  return ToUtf8(NfcOf(key));
}

}  // namespace

std::string Nfc(std::string_view text) { return ToUtf8(NfcOf(FromUtf8(text))); }

std::string Trim(std::string_view text) { return ToUtf8(Trimmed(NfcOf(FromUtf8(text)))); }

std::string NameKey(std::string_view name) { return FoldedKey(name); }

std::string EmailKey(std::string_view email) { return FoldedKey(email); }

std::string LegacyKey(std::string_view text) {
  std::string key(text);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

bool HasControlCharacter(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) return true;
    // U+0080 to U+009F are 0xC2 0x80 to 0xC2 0x9F.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9f &&
        static_cast<unsigned char>(text[i + 1]) >= 0x80)
      return true;
  }
  return false;
}

bool HasForbiddenCharacter(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return true;  // not UTF-8
    switch (u_charType(c)) {
      case U_CONTROL_CHAR:
      case U_FORMAT_CHAR:
      case U_LINE_SEPARATOR:
      case U_PARAGRAPH_SEPARATOR:
      case U_PRIVATE_USE_CHAR:
      case U_SURROGATE:
      case U_UNASSIGNED:
        return true;
      default:
        break;
    }
  }
  return false;
}

std::size_t CodePoints(std::string_view text) {
  std::size_t n = 0;
  // Bytes of the form 10xxxxxx continue a code point and are not counted, so "é", 0xC3 0xA9, adds
  // 1.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

bool IsOneAddress(std::string_view email) {
  std::size_t at = email.find('@');
  if (at == std::string_view::npos || at == 0 || email.find('@', at + 1) != std::string_view::npos)
    return false;
  if (HasForbiddenCharacter(email)) return false;
  icu::UnicodeString text = FromUtf8(email);
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    UChar32 c = text.char32At(i);
    if (u_isUWhiteSpace(c) || u_isspace(c)) return false;
    // The range test has to come before the cast: U+012C cut to one byte would be 0x2C, a comma.
    if (c < 0x80 && std::string_view(",<>\"()[]\\;:").find(static_cast<char>(c)) != std::string_view::npos)
      return false;
  }
  std::string_view domain = email.substr(at + 1);
  if (domain.find('.') == std::string_view::npos || domain.front() == '.' || domain.back() == '.' ||
      domain.find("..") != std::string_view::npos)
    return false;
  return true;
}

}  // namespace kerrow::accounts
