/*
 * Builds the full text of one mail: header lines, a blank line, then the body with CRLF line ends.
 * Text from the message or the sender goes through HeaderValue before it enters a header.
 */
#include "mail/mailer.h"

#include <sodium.h>

#include <ctime>

#include "accounts/secrets.h"

namespace kerrow::mail {
namespace {

// A line break in a header value would start a header of its own.
std::string HeaderValue(std::string value) {
  for (char& c : value)
    if (c == '\r' || c == '\n') c = ' ';
  return value;
}

bool IsAscii(const std::string& text) {
  // The loop variable must be unsigned: as a signed char, a UTF-8 byte would be negative and pass
  // the test.
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

std::string Base64(const std::string& in) {
  std::string out(sodium_base64_encoded_len(in.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(in.data()),
                    in.size(), sodium_base64_VARIANT_ORIGINAL);
  // The encoded length from libsodium includes a terminating NUL, which must not end up in the
  // header.
  out.pop_back();
  return out;
}

}  // namespace

std::string FormatMessage(const Message& message, const std::string& from) {
  char date[64];
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &tm);
  std::string subject = HeaderValue(message.subject);
  // Line breaks are replaced before this step; once encoded, they could no longer be found.
  if (!IsAscii(subject)) subject = "=?UTF-8?B?" + Base64(subject) + "?=";
  std::string domain = from.substr(from.find('@') == std::string::npos ? from.size() : from.find('@') + 1);
  // A sender without "@" leaves the domain empty, and one in the form "Name <addr>" leaves a ">"
  // at its end, which would close the Message-ID too early.
  if (domain.empty() || domain.find('>') != std::string::npos) domain = "localhost";
  std::string text;
  text += "From: " + HeaderValue(from) + "\r\n";
  text += "To: " + HeaderValue(message.to) + "\r\n";
  text += "Subject: " + subject + "\r\n";
  text += std::string("Date: ") + date + "\r\n";
  text += "Message-ID: <" + accounts::RandomHex(16) + "@" + HeaderValue(domain) + ">\r\n";
  text += "MIME-Version: 1.0\r\n";
  text += "Content-Type: text/plain; charset=UTF-8\r\n";
  text += "Content-Transfer-Encoding: 8bit\r\n\r\n";
  // Bare LF in the body become CRLF, as SMTP requires.
  for (std::size_t i = 0; i < message.textBody.size(); ++i) {
    char c = message.textBody[i];
    if (c == '\n' && (i == 0 || message.textBody[i - 1] != '\r')) text += '\r';
    text += c;
  }
  // A body "x" gets its line end here; an empty body adds nothing, as the headers already end in
  // CRLF.
  if (!text.ends_with("\r\n")) text += "\r\n";
  return text;
}

}  // namespace kerrow::mail
