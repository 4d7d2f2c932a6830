/*
 * Creates a uniquely named directory on construction and deletes it with its whole tree on
 * destruction.
 */
#include "testing/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace kerrow::testing {

namespace {
std::string DefaultBase() {
  const char* base = std::getenv("TMPDIR");
  return base && *base ? base : "/tmp";
}
}  // namespace

TempDir::TempDir() : TempDir(DefaultBase()) {}

TempDir::TempDir(const std::string& base) {
  std::string pattern = base + "/kerrow-XXXXXX";
  // mkdtemp overwrites the six X's in place, so path_ is copied from pattern only afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace kerrow::testing
