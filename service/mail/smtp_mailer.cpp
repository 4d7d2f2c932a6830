/*
 * Hands a mail to an SMTP server through libcurl. Each Send makes, sets up, runs and frees its own
 * curl handle, and curl pulls the formatted text piece by piece through ReadChunk. Calls share
 * only settings_, which Send just reads.
 */
#include "mail/smtp_mailer.h"

#include <curl/curl.h>

#include <cstring>
#include <mutex>

namespace kerrow::mail {
namespace {

// Borrows the text, which must outlive the transfer; offset is how much curl has taken so far.
struct Upload {
  const std::string* text;
  std::size_t offset = 0;
};

// Called by curl until it returns 0, which marks the end of the mail: 10 bytes with room for 4 go
// as 4, 4, 2 and 0.
std::size_t ReadChunk(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  std::size_t left = upload->text->size() - upload->offset;
  std::size_t n = std::min(left, size * count);
  std::memcpy(buffer, upload->text->data() + upload->offset, n);
  upload->offset += n;
  return n;
}

// The address inside "Name <addr>", or the text itself.
std::string Address(const std::string& from) {
  auto open = from.find('<');
  auto close = from.find('>');
  if (open != std::string::npos && close != std::string::npos && close > open)
    return from.substr(open + 1, close - open - 1);
  return from;
}

}  // namespace

SmtpMailer::SmtpMailer(SmtpSettings settings) : settings_(std::move(settings)) {
  // The global set-up of curl is done once per process, however many mailers are made; a second
  // constructor running at the same time waits for it.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool SmtpMailer::Send(const Message& message, std::string* error) {
  CURL* curl = curl_easy_init();
  if (!curl) {
    *error = "smtp: curl init failed";
    return false;
  }
  std::string text = FormatMessage(message, settings_.from);
  Upload upload{&text};
  std::string from = "<" + Address(settings_.from) + ">";
  std::string to = "<" + message.to + ">";
  curl_slist* recipients = curl_slist_append(nullptr, to.c_str());
  char errorBuffer[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl, CURLOPT_URL, settings_.url.c_str());
  // With this level curl gives up when the server offers no TLS, instead of going on in plain
  // text. The next two options check the certificate and that it names the host.
  curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // Without a user no login is set up, as for a relay that asks for none.
  if (!settings_.user.empty()) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, settings_.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, settings_.password.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
  // Curl keeps the pointer to this list and does not copy it, so it is freed only after the
  // transfer.
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadChunk);
  curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, settings_.timeoutSeconds);
  // Keeps curl from using signals for its timeouts, which would be unsuitable with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  CURLcode rc = curl_easy_perform(curl);
  curl_slist_free_all(recipients);
  curl_easy_cleanup(curl);
  // The buffer starts out empty; when curl left no detail in it, the general text for the code is
  // used.
  if (rc != CURLE_OK) {
    *error = std::string("smtp: ") + (errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc));
    return false;
  }
  return true;
}

}  // namespace kerrow::mail
