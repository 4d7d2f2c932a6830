// Mail over SMTP: the service never sends a message over a connection that
// was not upgraded with STARTTLS, and a failed hand-over is reported.

#include <boost/asio.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <thread>

#include "testing/service_fixture.h"

namespace kerrow::testing {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// An SMTP server that greets and accepts EHLO but offers no STARTTLS, and
// notes whether a client went on to send a message in the clear.
class PlainSmtpServer {
 public:
  // Port 0 lets the system pick a free port. The acceptor listens before the thread runs, so an
  // early client simply queues. The thread starts in the body, when the flags declared after it
  // are already initialised.
  PlainSmtpServer() : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    thread_ = std::thread([this] { Serve(); });
  }
  ~PlainSmtpServer() {
    // Set before the wake-up connection, so that Serve sees it as soon as accept returns.
    stop_ = true;
    // Closing the acceptor does not wake a blocked accept; a connection does.
    boost::system::error_code ec;
    tcp::socket wake(io_);
    wake.connect(acceptor_.local_endpoint(), ec);
    thread_.join();
  }
  unsigned short port() const { return acceptor_.local_endpoint().port(); }
  bool sawMessage() const { return sawMessage_; }
  int sessions() const { return sessions_; }

 private:
  void Serve() {
    while (!stop_) {
      boost::system::error_code ec;
      tcp::socket socket(io_);
      acceptor_.accept(socket, ec);
      // The destructor's wake-up connection leaves here and is not counted as a session.
      if (ec || stop_) return;
      ++sessions_;
      asio::write(socket, asio::buffer(std::string("220 test ESMTP\r\n")), ec);
      // Lives as long as the connection, since read_until may take in more than one line and the
      // rest must stay for the next round.
      asio::streambuf in;
      // Ends when the client disconnects, or after 20 lines, so a client that keeps talking cannot
      // hold the thread forever.
      for (int lines = 0; !ec && lines < 20; ++lines) {
        asio::read_until(socket, in, "\r\n", ec);
        if (ec) break;
        std::istream stream(&in);
        std::string line;
        std::getline(stream, line);
        std::string reply = "250 ok\r\n";
        // The hyphen in 250- announces a further line. AUTH is offered but STARTTLS is not, which
        // tempts a careless client to log in unencrypted.
        if (line.rfind("EHLO", 0) == 0) reply = "250-test\r\n250 AUTH PLAIN\r\n";
        // AUTH counts as well as MAIL, because credentials sent in the clear are as bad as the
        // message. Both still get 250, so the client is not stopped by the server.
        if (line.rfind("MAIL", 0) == 0 || line.rfind("AUTH", 0) == 0) sawMessage_ = true;
        if (line.rfind("QUIT", 0) == 0) reply = "221 bye\r\n";
        // Covers a client that tries the upgrade although it was not offered.
        if (line.rfind("STARTTLS", 0) == 0) reply = "502 not here\r\n";
        asio::write(socket, asio::buffer(reply), ec);
      }
    }
  }
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::thread thread_;
  // Atomic because the server thread and the test thread both use them.
  std::atomic<bool> stop_{false}, sawMessage_{false};
  std::atomic<int> sessions_{0};
};

TEST(SmtpTest, NoMailGoesOutWithoutStarttlsAndTheResetSaysSo) {
  // Declared before the service and so destroyed after it: the service process is gone by then,
  // and no open session of its keeps the server thread from being joined.
  PlainSmtpServer smtp;
  RunningService service(StoreKind::kSqlite,
                         {"--smtp-url", "smtp://127.0.0.1:" + std::to_string(smtp.port()),
                          "--smtp-user", "kerrow"});
  ASSERT_EQ(service.client
                ->Post("/userlogin/korbannuserregister",
                       RegisterBody(false, "Ola", "ola@example.org", "pass-word", "EN"))
                .status,
            200);
  HttpResult r = service.client->Post("/userlogin/korbanreset", ResetBody("ola@example.org"));
  EXPECT_EQ(r.status, 502) << r.body;
  EXPECT_TRUE(nlohmann::json::parse(r.body).contains("error"));
  // Without a session the next check would pass for nothing, as a server nobody reached has seen
  // no message.
  EXPECT_EQ(smtp.sessions(), 1) << "the service did talk to the server";
  EXPECT_FALSE(smtp.sawMessage()) << "credentials or mail were sent in the clear";
  // The refused mail must not turn up in the outbox folder instead.
  EXPECT_TRUE(OutboxMails(service.process->outbox()).empty());
}

TEST(SmtpTest, AnUnreachableServerIsAFailureNotASuccess) {
  asio::io_context io;
  // Binding to port 0 and closing again yields a port number where nothing listens, so the
  // service's connection is refused.
  tcp::acceptor closed(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  unsigned short port = closed.local_endpoint().port();
  closed.close();
  RunningService service(StoreKind::kSqlite, {"--smtp-url", "smtp://127.0.0.1:" + std::to_string(port)});
  service.client->Post("/userlogin/korbannuserregister",
                       RegisterBody(false, "Pia", "pia@example.org", "pass-word", "EN"));
  // The same 502 as for a missing STARTTLS: the caller learns that the mail was not handed over,
  // whatever the cause.
  EXPECT_EQ(service.client->Post("/userlogin/korbanreset", ResetBody("pia@example.org")).status, 502);
}

}  // namespace
}  // namespace kerrow::testing
