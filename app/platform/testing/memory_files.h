#pragma once
// The data folder in memory, for tests of the logic: files and folders as
// the real store keeps them (a file needs its folder, a move needs its
// source), a clock that ticks one second per write so the newest file is
// known, and faults on the paths a test names.

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>

#include "platform/files.h"

namespace kerrow::platform {

class MemoryFiles : public Files {
 public:
  explicit MemoryFiles(std::string dataFolder = "/data") : dataFolder_(std::move(dataFolder)) {
    AddFolders(dataFolder_);
  }

  std::string DataFolder() override { return dataFolder_; }
  bool FileExists(const std::string& path) override { return files.contains(path); }
  bool CreateFolders(const std::string& path, std::string& error) override {
    if (Fails(path, error)) return false;
    if (files.contains(path)) {
      error = "a file is in the way of " + path;
      return false;
    }
    AddFolders(path);
    return true;
  }
  bool CreateEmptyFile(const std::string& path, std::string& error) override { return WriteFile(path, "", error); }
  bool WriteFile(const std::string& path, std::string_view bytes, std::string& error) override {
    if (Fails(path, error) || !HasFolderOf(path, error)) return false;
    files[path] = std::string(bytes);
    written[path] = Tick();
    return true;
  }
  std::vector<std::string> FilesIn(const std::string& folder) override {
    std::vector<std::string> paths;
    for (const auto& [path, bytes] : files) {
      if (Parent(path) == folder) paths.push_back(path);
    }
    return paths;
  }
  bool RemoveFile(const std::string& path, std::string& error) override {
    if (!files.contains(path)) return true;
    if (Fails(path, error)) return false;
    files.erase(path);
    written.erase(path);
    return true;
  }
  bool MoveFile(const std::string& from, const std::string& to, std::string& error) override {
    if (Fails(from, error) || Fails(to, error) || !HasFolderOf(to, error)) return false;
    auto it = files.find(from);
    if (it == files.end()) {
      error = "cannot move " + from + ": no such file";
      return false;
    }
    std::string bytes = std::move(it->second);
    files.erase(it);
    written.erase(from);
    files[to] = std::move(bytes);
    written[to] = Tick();
    return true;
  }
  std::optional<std::string> ReadFile(const std::string& path, std::size_t maxBytes, std::string& error) override {
    if (Fails(path, error)) return std::nullopt;
    auto it = files.find(path);
    if (it == files.end()) {
      error = "cannot read " + path + ": no such file";
      return std::nullopt;
    }
    if (it->second.size() > maxBytes) {
      error = path + " is larger than " + std::to_string(maxBytes) + " bytes";
      return std::nullopt;
    }
    return it->second;
  }
  std::int64_t FreeBytes(const std::string& /*folder*/) override { return freeBytes; }
  std::optional<std::chrono::system_clock::time_point> LastWriteTime(const std::string& path) override {
    auto it = written.find(path);
    if (it == written.end()) return std::nullopt;
    return it->second;
  }

  // Puts a file (and its folders) in place without counting as a call.
  void Put(const std::string& path, std::string bytes) {
    AddFolders(Parent(path));
    files[path] = std::move(bytes);
    written[path] = Tick();
  }
  std::string At(const std::string& path) const {
    auto it = files.find(path);
    return it == files.end() ? std::string() : it->second;
  }
  static std::string Parent(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
  }

  std::map<std::string, std::string> files;  // by path
  std::map<std::string, std::chrono::system_clock::time_point> written;
  std::set<std::string> folders;
  // Every call that touches one of these paths fails, as a full or
  // read-only disk would make it.
  std::set<std::string> failing;
  std::int64_t freeBytes = -1;
  std::chrono::system_clock::time_point now{std::chrono::hours(24 * 365 * 50)};

 private:
  std::chrono::system_clock::time_point Tick() { return now += std::chrono::seconds(1); }
  bool Fails(const std::string& path, std::string& error) const {
    if (!failing.contains(path)) return false;
    error = "injected fault at " + path;
    return true;
  }
  bool HasFolderOf(const std::string& path, std::string& error) const {
    if (folders.contains(Parent(path))) return true;
    error = "no folder for " + path;
    return false;
  }
  void AddFolders(std::string path) {
    while (!path.empty() && folders.insert(path).second) path = Parent(path);
  }

  std::string dataFolder_;
};

}  // namespace kerrow::platform
