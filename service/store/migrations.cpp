#include "store/migrations.h"

namespace kerrow::store {
namespace {

// Both dialects keep the same tables; only types and key generation differ.
const std::vector<Migration> kSqlite = {
    {1, R"sql(
CREATE TABLE accounts (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  name_key TEXT NOT NULL UNIQUE,
  email TEXT NOT NULL,
  email_key TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  lang TEXT NOT NULL,
  newsletter INTEGER NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE records (
  account_id TEXT PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
  body TEXT NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE events (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  detail TEXT NOT NULL,
  at INTEGER NOT NULL
);
CREATE INDEX events_account ON events(account_id);
CREATE TABLE reset_tokens (
  token_hash TEXT PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  expires_at INTEGER NOT NULL
);
CREATE INDEX reset_tokens_account ON reset_tokens(account_id);
)sql"},
    // Expired reset links are swept by their expiry.
    {2, "CREATE INDEX reset_tokens_expiry ON reset_tokens(expires_at);"},
    // Rows made before keys were normalised keep version 1 until renewed.
    {3, "ALTER TABLE accounts ADD COLUMN key_version INTEGER NOT NULL DEFAULT 1;"},
    // Saves over a known revision; records saved before count as revision 1.
    {4, "ALTER TABLE records ADD COLUMN revision INTEGER NOT NULL DEFAULT 1;"},
};

const std::vector<Migration> kPostgres = {
    {1, R"sql(
CREATE TABLE accounts (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  name_key TEXT NOT NULL CONSTRAINT accounts_name_key_unique UNIQUE,
  email TEXT NOT NULL,
  email_key TEXT NOT NULL CONSTRAINT accounts_email_key_unique UNIQUE,
  password_hash TEXT NOT NULL,
  lang TEXT NOT NULL,
  newsletter BOOLEAN NOT NULL,
  created_at BIGINT NOT NULL
);
CREATE TABLE records (
  account_id TEXT PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
  body TEXT NOT NULL,
  updated_at BIGINT NOT NULL
);
CREATE TABLE events (
  seq BIGSERIAL PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  detail TEXT NOT NULL,
  at BIGINT NOT NULL
);
CREATE INDEX events_account ON events(account_id);
CREATE TABLE reset_tokens (
  token_hash TEXT PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  expires_at BIGINT NOT NULL
);
CREATE INDEX reset_tokens_account ON reset_tokens(account_id);
)sql"},
    {2, "CREATE INDEX reset_tokens_expiry ON reset_tokens(expires_at);"},
    {3, "ALTER TABLE accounts ADD COLUMN key_version INTEGER NOT NULL DEFAULT 1;"},
    {4, "ALTER TABLE records ADD COLUMN revision BIGINT NOT NULL DEFAULT 1;"},
    // The rate limits of every process. Unlogged: after a crash the budgets
    // start full, which costs nothing worth a write-ahead log.
    {5, R"sql(
CREATE UNLOGGED TABLE rate_buckets (
  limit_name TEXT NOT NULL,
  key TEXT NOT NULL,
  tokens DOUBLE PRECISION NOT NULL,
  updated DOUBLE PRECISION NOT NULL,
  PRIMARY KEY (limit_name, key)
);
)sql"},
};

}  // namespace

const std::vector<Migration>& Migrations(Dialect dialect) {
  return dialect == Dialect::kSqlite ? kSqlite : kPostgres;
}

}  // namespace kerrow::store
