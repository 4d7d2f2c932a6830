#pragma once

#include <string>
#include <vector>

namespace kerrow::store {

// One step of the schema. Versions count up from 1; a step runs once, in
// one transaction with the row that records it.
struct Migration {
  int version;
  std::string sql;
};

enum class Dialect { kSqlite, kPostgres };

// The schema steps for a dialect, in version order.
const std::vector<Migration>& Migrations(Dialect dialect);

}  // namespace kerrow::store
