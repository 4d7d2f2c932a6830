/*
 * Sends two mails through a real OutboxMailer into a temporary folder, then checks their text and
 * the files on disk. The first carries line breaks in its header values, the second a subject
 * outside ASCII.
 */
#include "mail/outbox_mailer.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "accounts/secrets.h"
#include "testing/service_fixture.h"
#include "testing/temp_dir.h"

namespace kerrow::mail {
namespace {

TEST(OutboxMailerTest, WritesOnePrivateMessageFilePerMail) {
  ASSERT_TRUE(accounts::InitSecrets());
  kerrow::testing::TempDir dir;
  OutboxMailer mailer(dir.path() + "/out", "Kerrow <no-reply@example.org>");
  std::string error;
  Message m{"ann@example.org\r\nBcc: victim@example.org", "Hello\nInjected: yes",
            "line one\nline two\n"};
  ASSERT_TRUE(mailer.Send(m, &error)) << error;
  ASSERT_TRUE(mailer.Send(Message{"bob@example.org", "Zażółć", "x"}, &error)) << error;

  auto mails = kerrow::testing::OutboxMails(dir.path() + "/out");
  ASSERT_EQ(mails.size(), 2u);
  // The order in which the mails come back is not relied on: the one naming ann@ is the first.
  const std::string& first = mails[0].find("ann@") != std::string::npos ? mails[0] : mails[1];
  const std::string& second = &first == &mails[0] ? mails[1] : mails[0];
  EXPECT_NE(first.find("From: Kerrow <no-reply@example.org>\r\n"), std::string::npos);
  // The words "Bcc:" do remain, inside the To line, so the search includes the line break that
  // would make them a header.
  EXPECT_EQ(first.find("\r\nBcc:"), std::string::npos) << "no header from a value";
  EXPECT_EQ(first.find("\r\nInjected:"), std::string::npos);
  EXPECT_NE(first.find("\r\n\r\nline one\r\nline two\r\n"), std::string::npos);
  EXPECT_NE(second.find("Subject: =?UTF-8?B?WmHFvMOzxYLEhw==?="), std::string::npos);

  for (const auto& entry : std::filesystem::directory_iterator(dir.path() + "/out")) {
    struct stat info {};
    ASSERT_EQ(stat(entry.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << entry.path();
    // The iterator also lists dot files, so a leftover temporary would show up here with the
    // extension .tmp.
    EXPECT_EQ(entry.path().extension(), ".eml") << "no temporary file left";
  }
}

}  // namespace
}  // namespace kerrow::mail
