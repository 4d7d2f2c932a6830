#pragma once
// The service's objects, wired as main.cpp wires them, on a real SQLite
// store and outbox in a fresh folder (under /dev/shm when there is one, so
// that the store's syncs stay cheap). Built once per fuzzing process.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "accounts/secrets.h"
#include "handlers/context.h"
#include "http/metrics.h"
#include "http/router.h"
#include "mail/outbox_mailer.h"
#include "store/sqlite_store.h"

namespace kerrow::fuzz {

class ServiceWorld {
 public:
  ServiceWorld() {
    if (!accounts::InitSecrets()) Fail("libsodium cannot be initialised");
    std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/kerrow-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) Fail("no temporary folder");
    dir_ = pattern;
    std::filesystem::create_directories(dir_ + "/recordings/en");
    std::ofstream(dir_ + "/recordings/en/clip.mp4") << kClip;
    std::ofstream(dir_ + "/outside.txt") << "a file beside the recordings folder";

    std::string error;
    store_ = store::SqliteStore::Open(dir_ + "/kerrow.sqlite3", 2, &error);
    if (!store_) Fail("store: " + error);
    mailer_ =
        std::make_unique<mail::OutboxMailer>(dir_ + "/outbox", "Kerrow <no-reply@example.org>");
    // No rate limits: every input starts from the same state.
    limits_.reset(new handlers::RateLimits{{0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}});
    context_ = std::make_unique<handlers::Context>(handlers::Context{
        *store_, *mailer_, *limits_, accounts::HashCost{1, 8192}, "http://127.0.0.1:8080"});
    metrics_ =
        std::make_unique<http::Metrics>(http::EndpointNames(), std::vector<std::string>{"ping"});
    probe_ = std::make_unique<store::StoreProbe>(*store_);
    router_ = std::make_unique<http::Router>(*context_, *metrics_, *probe_, dir_ + "/recordings");
  }
  ~ServiceWorld() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // The one file of the recordings folder: every byte a recording answer
  // serves must come from it.
  static constexpr std::string_view kClip = "not really a clip, but bytes to serve";

  handlers::Context& context() { return *context_; }
  store::Store& store() { return *store_; }

  // An account whose reset link holds kResetToken, so that the fuzzer can
  // reach the form and the password change.
  static constexpr const char* kResetToken = "fuzz-reset-token";
  void RenewResetToken() {
    if (resetAccount_.empty()) {
      store::Account account;
      account.id = accounts::NewAccountId();
      account.name = account.nameKey = "reset-fuzz";
      account.email = account.emailKey = "reset-fuzz@example.org";
      account.passwordHash = accounts::HashPassword("old password", context_->hashCost);
      account.lang = "PL";
      account.createdAtSeconds = context_->nowSeconds();
      if (!store_->CreateAccount(account).ok()) Fail("the reset account cannot be made");
      resetAccount_ = account.id;
    }
    (void)store_->AddResetToken(accounts::HashToken(kResetToken), resetAccount_,
                                context_->nowSeconds() + 3600);
  }
  http::Router& router() { return *router_; }

 private:
  [[noreturn]] static void Fail(const std::string& why) {
    std::fprintf(stderr, "fuzz set-up: %s\n", why.c_str());
    std::abort();
  }
  std::string dir_;
  std::string resetAccount_;
  std::unique_ptr<store::SqliteStore> store_;
  std::unique_ptr<mail::OutboxMailer> mailer_;
  std::unique_ptr<handlers::RateLimits> limits_;
  std::unique_ptr<handlers::Context> context_;
  std::unique_ptr<http::Metrics> metrics_;
  std::unique_ptr<store::StoreProbe> probe_;
  std::unique_ptr<http::Router> router_;
};

// One per process; the folder goes when the process ends normally.
inline ServiceWorld& World() {
  static ServiceWorld* world = [] {
    static ServiceWorld w;
    return &w;
  }();
  return *world;
}

}  // namespace kerrow::fuzz
